/*
 * Classifies and case-maps single characters, converts text between UTF-8, UTF-16 and the bytes of
 * the current locale, and formats into counted buffers. The locale conversions run on two helpers
 * that handle one character at a time and carry the C library's shift state from call to call.
 * Conversions measure first and store second; a destination that is too small is refused, except
 * in qvMbsToWcs, which stores what fits. UTF-8 conversion and the formatting itself are left to
 * the core routines, with size checks added here.
 */
#include "components/qv/qv_text.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "core/alloc.h"
#include "core/text_conversion.h"

namespace orvan {
namespace {

// Units the wide classes take for letters, ascending, ended by 0.
constexpr char16_t kLetterLike[] = {0x2103, 0x3005, 0x309B, 0x309C, 0x309D, 0x309E, 0x30FC, 0x30FD, 0x30FE, 0};

// A plain char may be signed, and the <cctype> functions are undefined for negative values other
// than EOF. The byte 0xE9 has to reach them as 233, not as -23.
int Byte(char c) { return static_cast<unsigned char>(c); }
wint_t Unit(char16_t c) { return static_cast<wint_t>(c); }
bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// A mapped character, or the original one when the mapping leaves UTF-16's
// single units (only where wint_t is wider than them).
template <typename Wide>
char16_t Mapped(Wide mapped, char16_t original) {
    // With a 16-bit wint_t the test could never hold, so it is compiled only where the type is
    // wider. Without it the cast would drop the high bits and give an unrelated character.
    if constexpr (sizeof(Wide) > sizeof(char16_t)) {
        if (mapped > 0xFFFF) return original;
    }
    return static_cast<char16_t>(mapped);
}

// `text` must be non-null and terminated; the callers here test for null first.
size_t WideLength(const char16_t* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

// What the counted formatters answer: the length when it leaves room for
// the terminator and one character more, else -1.
int Counted(int written, size_t n) {
    // The sum is made in unsigned long long so that it cannot overflow at INT_MAX. With n = 8, 6
    // written characters pass (7 < 8) and 7 do not (8 < 8); n = 0 gives -1 for every result.
    return written >= 0 && static_cast<unsigned long long>(written) + 1 < n ? written : -1;
}

// One character of local text at `text` (`left` bytes before the
// terminator), as one or two UTF-16 units in `out`. Answers the bytes it
// takes, 0 when no character starts there.
size_t DecodeLocalOne(const char* text, size_t left, std::mbstate_t& state, char16_t out[2], size_t& units) {
    wchar_t wide = 0;
    const size_t used = std::mbrtowc(&wide, text, left, &state);
    // mbrtowc answers 0 for a null character, (size_t)-1 for an invalid sequence and (size_t)-2
    // for one cut short by `left`. The state is reset because a failed or partial sequence would
    // otherwise spoil the next call.
    if (used == 0 || used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2)) {
        state = std::mbstate_t();
        return 0;
    }
    const unsigned long code = static_cast<unsigned long>(wide);
    if (sizeof(wchar_t) >= 4 && code >= 0x10000) {
        // U+1F600 less 0x10000 is 0xF600: the upper ten bits (0x3D) give 0xD83D, the lower ten
        // (0x200) give 0xDE00.
        out[0] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
        out[1] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        units = 2;
    } else {
        out[0] = static_cast<char16_t>(code);
        units = 1;
    }
    return used;
}

// Units the whole local text decodes to, or SIZE_MAX when some sequence
// does not decode. Stores them at `out` when given.
size_t DecodeLocal(const char* text, size_t length, char16_t* out) {
    std::mbstate_t state = std::mbstate_t();
    size_t units = 0;
    for (size_t i = 0; i < length;) {
        char16_t pair[2];
        size_t n = 0;
        const size_t used = DecodeLocalOne(text + i, length - i, state, pair, n);
        if (used == 0) return SIZE_MAX;
        if (out) std::memcpy(out + units, pair, n * sizeof(char16_t));
        units += n;
        i += used;
    }
    return units;
}

// The local bytes of the character that starts at text[i] (a surrogate pair
// is one character where wchar_t holds it); `i` moves past it. Answers the
// byte count, or SIZE_MAX when the locale has no form for it.
size_t EncodeLocalOne(const char16_t* text, size_t units, size_t& i, std::mbstate_t& state, char* out) {
    // `i` moves on even when the character fails. `out` needs room for the longest character of
    // the locale, as wcrtomb is given no size.
    unsigned long code = text[i++];
    // The pair D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600. The test of `i` against
    // `units` keeps a high surrogate at the very end from reading past the text.
    if (sizeof(wchar_t) >= 4 && code >= 0xD800 && code <= 0xDBFF && i < units && text[i] >= 0xDC00 &&
        text[i] <= 0xDFFF)
        code = 0x10000 + ((code - 0xD800) << 10) + (text[i++] - 0xDC00u);
    // A surrogate still here has no partner. It is refused before wcrtomb sees it, so the outcome
    // does not depend on how the library treats such values.
    if (sizeof(wchar_t) >= 4 && code >= 0xD800 && code <= 0xDFFF) return SIZE_MAX;
    const size_t used = std::wcrtomb(out, static_cast<wchar_t>(code), &state);
    if (used == static_cast<size_t>(-1)) {
        state = std::mbstate_t();
        return SIZE_MAX;
    }
    return used;
}

}  // namespace

char qvGetNarrowReplacement() { return kQvNarrowReplacement; }
char16_t qvGetWideReplacement() { return kQvWideReplacement; }

// Byte matters here too: where char is signed, 0x80 is -128 and would pass as below 128.
bool qvIsAscii(char c) { return Byte(c) < 128; }
bool qvIsAscii(char16_t c) { return c < 128; }
bool qvIsUpper(char c) { return std::isupper(Byte(c)) != 0; }
bool qvIsUpper(char16_t c) { return std::iswupper(Unit(c)) != 0; }
bool qvIsLower(char c) { return std::islower(Byte(c)) != 0; }
bool qvIsLower(char16_t c) { return std::iswlower(Unit(c)) != 0; }
bool qvIsDigit(char c) { return std::isdigit(Byte(c)) != 0; }
bool qvIsDigit(char16_t c) { return std::iswdigit(Unit(c)) != 0; }
bool qvIsHexDigit(char c) { return std::isxdigit(Byte(c)) != 0; }
bool qvIsHexDigit(char16_t c) { return std::iswxdigit(Unit(c)) != 0; }
bool qvIsSpace(char c) { return std::isspace(Byte(c)) != 0; }
bool qvIsSpace(char16_t c) { return std::iswspace(Unit(c)) != 0; }
bool qvIsControl(char c) { return std::iscntrl(Byte(c)) != 0; }
bool qvIsControl(char16_t c) { return std::iswcntrl(Unit(c)) != 0; }
bool qvIsNewline(char c) { return c == '\n' || c == '\r'; }
bool qvIsNewline(char16_t c) { return c == u'\n' || c == u'\r'; }
bool qvIsTab(char c) { return c == '\t'; }
bool qvIsTab(char16_t c) { return c == u'\t'; }
bool qvIsLetterLike(char) { return false; }

bool qvIsLetterLike(char16_t c) {
    // The scan stops at the first entry above `c`, so new entries must keep the table ascending.
    // An ASCII unit ends it at the first comparison.
    for (const char16_t* p = kLetterLike; *p && *p <= c; ++p)
        if (*p == c) return true;
    return false;
}

bool qvIsAlnum(char c) { return std::isalnum(Byte(c)) != 0; }
// qvIsPunct leaves out the same letter-like units that are added here, so U+30FC is alphanumeric
// and not punctuation, even if the C library says otherwise.
bool qvIsAlnum(char16_t c) { return std::iswalnum(Unit(c)) != 0 || qvIsLetterLike(c); }
bool qvIsPunct(char c) { return std::ispunct(Byte(c)) != 0; }
bool qvIsPunct(char16_t c) { return std::iswpunct(Unit(c)) != 0 && !qvIsLetterLike(c); }
bool qvIsPrint(char c) { return std::isprint(Byte(c)) != 0; }
// The tab is ruled out before the library is asked, since C libraries differ on whether it is
// printable.
bool qvIsPrint(char16_t c) { return c != u'\t' && (std::iswprint(Unit(c)) != 0 || qvIsLetterLike(c)); }
bool qvIsGraph(char c) { return std::isgraph(Byte(c)) != 0; }
bool qvIsGraph(char16_t c) { return std::iswgraph(Unit(c)) != 0 || qvIsLetterLike(c); }
bool qvIsAlpha(char c) { return qvIsAlnum(c) && !qvIsDigit(c); }
// Building on qvIsAlnum brings the letter-like units in as letters, which a direct iswalpha call
// would not ensure.
bool qvIsAlpha(char16_t c) { return qvIsAlnum(c) && std::iswdigit(Unit(c)) == 0; }

char qvToUpper(char c) { return static_cast<char>(std::toupper(Byte(c))); }
char qvToLower(char c) { return static_cast<char>(std::tolower(Byte(c))); }
// Half of a pair is not a character by itself, so mapping it could break the pair. Letters above
// U+FFFF therefore keep their case.
char16_t qvToUpper(char16_t c) { return IsSurrogate(c) ? c : Mapped(std::towupper(Unit(c)), c); }
char16_t qvToLower(char16_t c) { return IsSurrogate(c) ? c : Mapped(std::towlower(Unit(c)), c); }

int qvVsnprintf(char* buffer, size_t n, const char* format, va_list arguments) {
    // A null buffer is refused even when n is 0, so the C idiom of measuring with a null buffer
    // does not work here.
    if (!buffer || !format) return -1;
    return Counted(FbxFormatV(buffer, n, format, arguments), n);
}

int qvSnprintf(char* buffer, size_t n, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int written = qvVsnprintf(buffer, n, format, arguments);
    va_end(arguments);
    return written;
}

int qvVsnwprintf(char16_t* buffer, size_t n, const char16_t* format, va_list arguments) {
    if (!buffer) return -1;
    char16_t* swapped = qvSwapFormatWidth(format);
    // A null format and a failed allocation both end here. The buffer is made an empty string if
    // it has room for the terminator.
    if (!swapped) {
        if (n > 0) buffer[0] = 0;
        return -1;
    }
    const int written = FbxFormatWideV(buffer, n, swapped, arguments);
    // The copy belongs to this function and is freed before the result is judged, so a cut result
    // releases it as well.
    FbxFree(swapped);
    return Counted(written, n);
}

int qvSnwprintf(char16_t* buffer, size_t n, const char16_t* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int written = qvVsnwprintf(buffer, n, format, arguments);
    va_end(arguments);
    return written;
}

char16_t* qvSwapFormatWidth(const char16_t* format) {
    char16_t* copy = FbxStrDupWide(format);
    if (!copy) return nullptr;
    auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    // Each exchange replaces one unit by one, so the copy is edited in place and keeps its length.
    // For example u"%-8.3s %5d %S" becomes u"%-8.3S %5d %s".
    for (char16_t* p = copy; *p;) {
        if (*p != u'%') {
            ++p;
            continue;
        }
        ++p;
        // Both signs of "%%" are passed over together. Otherwise the second would start a
        // conversion, and the plain s in "%%s" would be changed.
        if (*p == u'%') {
            ++p;
            continue;
        }
        if (*p == u'-') ++p;
        while (isDigit(*p)) ++p;
        if (*p == u'.') ++p;
        while (isDigit(*p)) ++p;
        // A format that ends inside a conversion, such as u"%5", has its terminator here. It
        // matches no case and the loop then ends.
        switch (*p) {
            case u'S': *p++ = u's'; break;
            case u's': *p++ = u'S'; break;
            case u'C': *p++ = u'c'; break;
            case u'c': *p++ = u'C'; break;
            default: break;  // the next '%' is searched from here
        }
    }
    return copy;
}

int qvUtf8ToWide(const char* text, int count, char16_t* destination, int capacity, bool keepSignature) {
    if (!text) return 0;
    size_t bytes = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
    if (!keepSignature) {
        // The signature length is 0 for a count below 3, so the subtraction below cannot wrap.
        const int signature = qvUtf8SignatureLength(text, count);
        text += signature;
        bytes -= static_cast<size_t>(signature);
    }
    const size_t units = FbxUTF8ToUTF16Units(text, bytes, nullptr);
    // When there is nothing to store, the result is 0 and the destination stays untouched, without
    // a terminator.
    if (units == 0 || units > static_cast<size_t>(INT_MAX)) return 0;
    if (!destination) return static_cast<int>(units);
    // An exact fit succeeds without a terminator: 5 units in a capacity of 5 return 5, and a
    // capacity of 6 adds the zero. The sign is tested first because a negative capacity would turn
    // into a huge size_t.
    if (capacity < 0 || static_cast<size_t>(capacity) < units) return 0;
    FbxUTF8ToUTF16Units(text, bytes, destination);
    if (static_cast<size_t>(capacity) > units) destination[units] = 0;
    return static_cast<int>(units);
}

int qvWideToUtf8(const char16_t* text, int count, char* destination, int capacity) {
    if (!text) return 0;
    // With a count given, the text needs no terminator, and zeros inside the count are passed to
    // the encoder.
    const size_t units = count < 0 ? WideLength(text) : static_cast<size_t>(count);
    const size_t bytes = FbxUTF16ToUTF8Bytes(text, units, nullptr);
    if (bytes == 0 || bytes > static_cast<size_t>(INT_MAX)) return 0;
    if (!destination) return static_cast<int>(bytes);
    if (capacity < 0 || static_cast<size_t>(capacity) < bytes) return 0;
    FbxUTF16ToUTF8Bytes(text, units, destination);
    if (static_cast<size_t>(capacity) > bytes) destination[bytes] = '\0';
    return static_cast<int>(bytes);
}

int qvUtf8SignatureLength(const char* text, int count) {
    if (!text || (count >= 0 && count < 3)) return 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    // With a negative count the tests stop at the first byte that differs, so a terminated text
    // shorter than three bytes is not read beyond its terminator.
    return bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
}

int qvLocalToWide(const char* text, int count, char16_t* destination, int capacity) {
    if (!text) return 0;
    const size_t length = std::strlen(text);
    const size_t decoded = DecodeLocal(text, length, nullptr);
    const bool valid = decoded != SIZE_MAX;
    const size_t needed = valid ? decoded : count < 0 ? length : static_cast<size_t>(count);
    if (needed > static_cast<size_t>(INT_MAX)) return 0;
    if (!destination) return static_cast<int>(needed);
    // This asks for more than qvUtf8ToWide does, as the terminator must fit too: 3 units need a
    // capacity of 4.
    if (capacity <= 0 || needed >= static_cast<size_t>(capacity)) return 0;
    if (valid) {
        DecodeLocal(text, length, destination);
        destination[decoded] = 0;
        return static_cast<int>(decoded);
    }
    // Character by character: what decodes is kept, every byte that starts
    // no character becomes one replacement.
    std::mbstate_t state = std::mbstate_t();
    // The fallback is bounded by the capacity, not by `needed`, because a caller's `count` may
    // differ from what the decoding produces.
    const size_t room = static_cast<size_t>(capacity) - 1;
    size_t produced = 0;
    for (size_t i = 0; i < length && produced < room;) {
        char16_t pair[2];
        size_t units = 0;
        const size_t used = DecodeLocalOne(text + i, length - i, state, pair, units);
        if (used == 0) {
            destination[produced++] = kQvWideReplacement;
            // Moving on by a single byte lets the next one start a character of its own. In a
            // UTF-8 locale the bytes 61 FF 62 give "a?b".
            ++i;
            continue;
        }
        // A character of two units is not split: with one unit of room left, the loop ends before
        // it.
        if (produced + units > room) break;
        std::memcpy(destination + produced, pair, units * sizeof(char16_t));
        produced += units;
        i += used;
    }
    destination[produced] = 0;
    return static_cast<int>(produced);
}

int qvWideToLocal(const char16_t* text, int, char* destination, int capacity, bool* exact) {
    // Set before the null test, so null text also reports that nothing was replaced.
    if (exact) *exact = true;
    if (!text) return 0;
    const size_t units = WideLength(text);
    std::mbstate_t state = std::mbstate_t();
    char bytes[MB_LEN_MAX];
    size_t needed = 0;
    bool representable = true;
    // EncodeLocalOne advances `i`, so the loop has no step of its own. This pass encodes into a
    // scratch array only to add up the sizes.
    for (size_t i = 0; i < units && representable;) {
        const size_t used = EncodeLocalOne(text, units, i, state, bytes);
        if (used == SIZE_MAX)
            representable = false;
        else
            needed += used;
    }
    if (!representable) {
        needed = units;
        if (exact) *exact = false;
    }
    if (needed > static_cast<size_t>(INT_MAX)) return 0;
    if (!destination) return static_cast<int>(needed);
    if (capacity <= 0 || needed >= static_cast<size_t>(capacity)) return 0;
    if (representable) {
        state = std::mbstate_t();
        size_t written = 0;
        // The first pass encoded this same text from the same fresh state, so no call fails here
        // and the total is `needed`, which is below the capacity.
        for (size_t i = 0; i < units;) written += EncodeLocalOne(text, units, i, state, destination + written);
        destination[written] = '\0';
        return static_cast<int>(written);
    }
    // Unit by unit: a unit with a one-byte form gives that byte, any other '?'.
    const size_t room = static_cast<size_t>(capacity) - 1;
    size_t written = 0;
    for (size_t i = 0; i < units && written < room; ++i) {
        size_t used = SIZE_MAX;
        if (!IsSurrogate(text[i])) {
            size_t at = 0;
            // Each unit starts from a fresh state, so its form does not depend on the units before
            // it.
            state = std::mbstate_t();
            used = EncodeLocalOne(text + i, 1, at, state, bytes);
        }
        // In a UTF-8 locale U+00E9 takes two bytes, so once another character has forced this path
        // it also becomes '?'. A surrogate pair gives two of them.
        destination[written++] = used == 1 ? bytes[0] : kQvNarrowReplacement;
    }
    destination[written] = '\0';
    // `needed` is the unit count here, and the capacity test left room for all of them, so it
    // equals `written`.
    return static_cast<int>(needed);
}

size_t qvMbsToWcs(char16_t* destination, const char* text, size_t capacity) {
    if (!text) return static_cast<size_t>(-1);
    const size_t length = std::strlen(text);
    const size_t units = DecodeLocal(text, length, nullptr);
    if (units == SIZE_MAX) return static_cast<size_t>(-1);
    if (!destination) return units;
    if (capacity >= units) {
        DecodeLocal(text, length, destination);
        if (capacity > units) destination[units] = 0;
        return units;
    }
    // Only what fits, never half of a surrogate pair.
    std::mbstate_t state = std::mbstate_t();
    size_t produced = 0;
    for (size_t i = 0; i < length;) {
        char16_t pair[2];
        size_t n = 0;
        const size_t used = DecodeLocalOne(text + i, length - i, state, pair, n);
        // The whole text has decoded once already, so `used` is not 0 and the loop advances. With
        // a capacity of 2, a letter followed by a two-unit character stores the letter and returns
        // 1.
        if (produced + n > capacity) break;
        std::memcpy(destination + produced, pair, n * sizeof(char16_t));
        produced += n;
        i += used;
    }
    return produced;
}

}  // namespace orvan
