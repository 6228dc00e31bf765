/*
 * Converts text between UTF-8 and UTF-16, and wraps bounded formatting and text searches with null
 * checks. Decoding runs through FbxUTF8DecodeOne and encoding through NextUtf16 and PutUtf8, so
 * strict and lenient callers agree on what is well-formed. The allocating converters are strict:
 * one bad sequence empties the whole result. FbxUTF8ToUTF16Units and FbxUTF16ToUTF8Bytes
 * substitute U+FFFD instead and write into the caller's buffer, or only count when it is null.
 */
#include "core/text_conversion.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/alloc.h"
#include "core/number_format.h"

namespace orvan {
namespace {

// Counts units, not characters, so a surrogate pair adds 2. The text must not be null.
size_t WideLength(const char16_t* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Stores `code` as UTF-16 at `out` (when given); returns the units it takes.
size_t PutUtf16(uint32_t code, char16_t* out) {
    if (code < 0x10000) {
        if (out) out[0] = static_cast<char16_t>(code);
        return 1;
    }
    // U+1F600 leaves 0xF600 here; its upper ten bits 0x3D give 0xD83D and its lower ten bits 0x200
    // give 0xDE00.
    code -= 0x10000;
    if (out) {
        out[0] = static_cast<char16_t>(0xD800 + (code >> 10));
        out[1] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
    return 2;
}

// Decodes `length` bytes of UTF-8 into `out`, which holds at least `length`
// units (no sequence yields more units than bytes). Returns the units
// written, or SIZE_MAX for input that is not well-formed UTF-8 when `strict`;
// otherwise each ill-formed sequence becomes U+FFFD. Never reads at or past
// `length`.
size_t DecodeUtf8(const char* text, size_t length, char16_t* out, bool strict = true) {
    size_t units = 0;
    for (size_t i = 0; i < length;) {
        char32_t code;
        bool valid;
        // At least one byte is taken while any remain, so the loop always ends.
        i += FbxUTF8DecodeOne(text + i, length - i, &code, &valid);
        // Units decoded before the bad sequence are already in `out`; a caller that keeps the
        // block has to clear them.
        if (!valid && strict) return SIZE_MAX;
        units += PutUtf16(code, out ? out + units : nullptr);
    }
    return units;
}

// The UTF-8 bytes of one code point at `out` (when given); returns their count.
size_t PutUtf8(uint32_t code, char* out) {
    // One to four bytes carry 7, 11, 16 and 21 bits. Surrogates are not refused here, so callers
    // filter them out through NextUtf16 first.
    const size_t need = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    if (!out) return need;
    unsigned char* o = reinterpret_cast<unsigned char*>(out);
    switch (need) {
        case 1:
            o[0] = static_cast<unsigned char>(code);
            break;
        case 2:
            o[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
            o[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
            break;
        case 3:
            // U+20AC becomes E2 82 AC: the top 4 bits, then 6, then 6.
            o[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
            o[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
            o[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
            break;
        default:
            o[0] = static_cast<unsigned char>(0xF0 | (code >> 18));
            o[1] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
            o[2] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
            o[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
            break;
    }
    return need;
}

// The code point of the UTF-16 unit(s) at text[i]; `i` moves past them.
// An unpaired surrogate gives SIZE_MAX's stand-in 0xFFFFFFFF.
uint32_t NextUtf16(const char16_t* text, size_t units, size_t& i) {
    uint32_t code = text[i++];
    if (code >= 0xD800 && code <= 0xDBFF) {
        // Only the high surrogate has been passed at this point, so the unit that failed to pair
        // with it is read afresh by the next call.
        if (i >= units || text[i] < 0xDC00 || text[i] > 0xDFFF) return 0xFFFFFFFFu;
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        return 0x10000 + ((code - 0xD800) << 10) + (text[i++] - 0xDC00u);
    }
    return code >= 0xDC00 && code <= 0xDFFF ? 0xFFFFFFFFu : code;
}

// Encodes `units` UTF-16 units as UTF-8 into `out` of `capacity` bytes.
// Returns the bytes written, or SIZE_MAX for an unpaired surrogate or a
// result that would not fit.
size_t EncodeUtf8(const char16_t* text, size_t units, char* out, size_t capacity) {
    size_t bytes = 0;
    for (size_t i = 0; i < units;) {
        const uint32_t code = NextUtf16(text, units, i);
        if (code == 0xFFFFFFFFu) return SIZE_MAX;
        const size_t need = PutUtf8(code, nullptr);
        // `bytes` never exceeds `capacity`, so the subtraction cannot wrap, whereas a sum could.
        if (need > capacity - bytes) return SIZE_MAX;
        bytes += PutUtf8(code, out + bytes);
    }
    return bytes;
}

template <typename Unit>
Unit* AllocateUnits(size_t units) {
    // Without this check the product could wrap and yield a block far smaller than asked for.
    if (units > SIZE_MAX / sizeof(Unit)) return nullptr;
    return static_cast<Unit*>(FbxMalloc(units * sizeof(Unit)));
}

void SetSize(size_t* size, size_t value) {
    if (size) *size = value;
}

// UTF-16 from UTF-8 into a zeroed block of length + 1 units.
void Utf8ToWide(const char* text, char16_t*& out, size_t* count) {
    // The outputs are reset before the first return, so each early exit leaves null and 0.
    out = nullptr;
    SetSize(count, 0);
    if (!text) return;
    const size_t length = std::strlen(text);
    char16_t* wide = AllocateUnits<char16_t>(length + 1);
    if (!wide) return;
    std::memset(wide, 0, (length + 1) * sizeof(char16_t));
    // The first clearing supplies the terminator. A failed decode may have left a converted
    // prefix, so the block is cleared again to read as empty.
    if (DecodeUtf8(text, length, wide) == SIZE_MAX) std::memset(wide, 0, (length + 1) * sizeof(char16_t));
    out = wide;
    // This is the size of the block, not of the text: a two-byte character makes one unit, but the
    // count is 3.
    SetSize(count, length + 1);
}

// UTF-8 from UTF-16 into a block of (units + 1) × `factor` bytes.
void WideToUtf8(const char16_t* text, char*& out, size_t* size, size_t factor) {
    out = nullptr;
    SetSize(size, 0);
    if (!text) return;
    const size_t units = WideLength(text);
    if (units + 1 > SIZE_MAX / factor) return;
    const size_t bytes = (units + 1) * factor;
    char* result = static_cast<char*>(FbxMalloc(bytes));
    if (!result) return;
    // One byte is held back for the terminator. A factor of 3 is enough, since a single unit needs
    // at most 3 bytes and a pair needs 4 for its two units.
    const size_t written = EncodeUtf8(text, units, result, bytes - 1);
    // On failure the terminator goes to the front and hides whatever was already encoded.
    result[written == SIZE_MAX ? 0 : written] = '\0';
    out = result;
    SetSize(size, bytes);
}

}  // namespace

void FbxUTF8ToWide(const char* text, char16_t*& out, size_t* count) { Utf8ToWide(text, out, count); }

void FbxWideToUTF8(const char16_t* text, char*& out, size_t* size) { WideToUtf8(text, out, size, 8); }

void FbxLocalToWide(const char* text, char16_t*& out, size_t* count) { Utf8ToWide(text, out, count); }

void FbxWideToLocal(const char16_t* text, char*& out, size_t* size) { WideToUtf8(text, out, size, 3); }

void FbxLocalToUTF8(const char* text, char*& out, size_t* size) {
    out = nullptr;
    SetSize(size, 0);
    if (!text) return;
    const size_t length = std::strlen(text);
    // The UTF-8 form of valid local text is the text itself.
    const bool valid = DecodeUtf8(text, length, nullptr) != SIZE_MAX;
    // Validity is settled before allocating, so malformed text gets a block of a single byte,
    // unlike in FbxUTF8ToLocal, whose block size depends on the length alone.
    const size_t bytes = valid ? length + 1 : 1;
    char* result = static_cast<char*>(FbxMalloc(bytes));
    if (!result) return;
    if (valid) std::memcpy(result, text, bytes);
    else result[0] = '\0';
    out = result;
    SetSize(size, bytes);
}

void FbxUTF8ToLocal(const char* text, char*& out, size_t* size) {
    out = nullptr;
    SetSize(size, 0);
    if (!text) return;
    const size_t length = std::strlen(text);
    char* result = static_cast<char*>(FbxMalloc(length + 1));
    if (!result) return;
    if (DecodeUtf8(text, length, nullptr) != SIZE_MAX) std::memcpy(result, text, length + 1);
    else std::memset(result, 0, length + 1);
    out = result;
    SetSize(size, length + 1);
}

int FormatString(char* buffer, size_t size, const char* format, ...) {
    if (!buffer || size == 0) return 0;
    if (!format) {
        buffer[0] = '\0';
        return 0;
    }
    va_list args;
    va_start(args, format);
    const int written = FbxFormatV(buffer, size, format, args);
    va_end(args);
    // A failed format may leave anything in the buffer, so it is reset to the empty text.
    if (written < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // A result of `size` or more means the text was cut: 12 characters into a buffer of 8 report
    // 7.
    if (static_cast<size_t>(written) >= size) return static_cast<int>(size - 1);
    return written;
}

// The overloads come in pairs so that the result is as const as the text passed in. As in the C
// library, searching for 0 finds the terminator.
const char* FbxStrChr(const char* text, int character) { return text ? std::strchr(text, character) : nullptr; }
char* FbxStrChr(char* text, int character) { return text ? std::strchr(text, character) : nullptr; }
const char* FbxStrRChr(const char* text, int character) { return text ? std::strrchr(text, character) : nullptr; }
char* FbxStrRChr(char* text, int character) { return text ? std::strrchr(text, character) : nullptr; }
const char* FbxStrPBrk(const char* text, const char* set) { return text && set ? std::strpbrk(text, set) : nullptr; }
char* FbxStrPBrk(char* text, const char* set) { return text && set ? std::strpbrk(text, set) : nullptr; }
const char* FbxStrStr(const char* text, const char* find) { return text && find ? std::strstr(text, find) : nullptr; }
char* FbxStrStr(char* text, const char* find) { return text && find ? std::strstr(text, find) : nullptr; }

const char16_t* FbxWcsChr(const char16_t* text, char16_t unit) {
    if (!text) return nullptr;
    for (;; ++text) {
        // The match is tested before the end, which is what lets a search for unit 0 succeed.
        if (*text == unit) return text;
        if (*text == 0) return nullptr;
    }
}

char16_t* FbxWcsChr(char16_t* text, char16_t unit) {
    // The cast to const selects the other overload; without it this function would call itself
    // without end.
    return const_cast<char16_t*>(FbxWcsChr(static_cast<const char16_t*>(text), unit));
}

const char16_t* FbxWcsRChr(const char16_t* text, char16_t unit) {
    const char16_t* found = nullptr;
    if (!text) return nullptr;
    for (;; ++text) {
        // Later matches replace earlier ones, and the terminator itself is compared before the
        // scan stops.
        if (*text == unit) found = text;
        if (*text == 0) return found;
    }
}

char16_t* FbxWcsRChr(char16_t* text, char16_t unit) {
    return const_cast<char16_t*>(FbxWcsRChr(static_cast<const char16_t*>(text), unit));
}

// Adds no terminator; `buffer` must have room for `count` units.
char16_t* FbxFillWide(char16_t* buffer, char16_t value, size_t count) {
    if (!buffer) return buffer;
    for (size_t i = 0; i < count; ++i) buffer[i] = value;
    return buffer;
}

size_t FbxUTF8DecodeOne(const char* text, size_t length, char32_t* code, bool* valid) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    // These defaults describe an ill-formed sequence of one byte, and the branches below change
    // them only where the input proves better.
    char32_t result = 0xFFFD;
    size_t used = 1;
    bool ok = false;
    if (!text || length == 0) {
        used = 0;
    } else if (in[0] < 0x80) {
        result = in[0];
        ok = true;
    } else {
        size_t extra = 0;
        uint32_t value = 0;
        // The allowed range of the second byte excludes overlong forms,
        // surrogates and values past U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        const unsigned char lead = in[0];
        // Bytes 80 to C1 and F5 to FF match no branch and keep `extra` at 0. C0 and C1 could only
        // begin overlong forms.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            value = lead & 0x0F;
            // E0 9F BF would be U+07FF, which fits in two bytes.
            if (lead == 0xE0) low = 0xA0;
            // ED A0 80 would be the surrogate U+D800.
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            value = lead & 0x07;
            // F0 8F BF BF would be U+FFFF, which fits in three bytes.
            if (lead == 0xF0) low = 0x90;
            // F4 90 80 80 would be U+110000.
            if (lead == 0xF4) high = 0x8F;
        }
        // The longest valid start of the sequence is consumed as one
        // replacement, so the byte that broke it starts the next one.
        size_t k = 1;
        // For E2 82 41 the loop stops at k = 2, so two bytes become one U+FFFD and 41 is decoded
        // by the next call. Input that ends after E2 82 stops at the same place.
        for (; k <= extra && k < length; ++k) {
            const unsigned char byte = in[k];
            const bool fits = k == 1 ? byte >= low && byte <= high : IsContinuation(byte);
            if (!fits) break;
            value = (value << 6) | (byte & 0x3F);
        }
        used = k;
        // A bad lead byte also arrives with k equal to extra + 1, so `extra` has to be tested as
        // well.
        if (extra > 0 && k == extra + 1) {
            result = value;
            ok = true;
        }
    }
    if (code) *code = result;
    if (valid) *valid = ok;
    return used;
}

size_t FbxUTF8ToUTF16Units(const char* text, size_t length, char16_t* out) {
    return text ? DecodeUtf8(text, length, out, false) : 0;
}

size_t FbxUTF16ToUTF8Bytes(const char16_t* text, size_t units, char* out) {
    if (!text) return 0;
    size_t bytes = 0;
    for (size_t i = 0; i < units;) {
        uint32_t code = NextUtf16(text, units, i);
        // The replacement takes three bytes. No capacity is checked, so the buffer must be sized
        // by an earlier call with a null `out`.
        if (code == 0xFFFFFFFFu) code = 0xFFFD;
        bytes += PutUtf8(code, out ? out + bytes : nullptr);
    }
    return bytes;
}

}  // namespace orvan
