#include "core/fbx_string.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/alloc.h"
#include "core/number_format.h"

namespace orvan {
namespace {

// Every empty string points here. Operations never write it or free it; it is
// writable memory only so that a caller's stray terminator write is harmless.
char gEmptyText[1] = {'\0'};

// "%d" of any 32-bit int fits in 12 bytes.
constexpr size_t kIntTextSize = 20;
// "%f" of -DBL_MAX needs 317 characters plus the terminator; a smaller buffer
// would cut the text of very large values.
constexpr size_t kDoubleTextSize = 352;

// Bytes written to `buffer`, which is always terminated.
size_t StoreFormatted(int written, size_t size) {
    if (written < 0) return 0;
    return static_cast<size_t>(written) < size ? static_cast<size_t>(written) : size - 1;
}

size_t FormatInt(char (&buffer)[kIntTextSize], int value) {
    const int written = FbxFormat(buffer, sizeof buffer, "%d", value);
    if (written < 0) buffer[0] = '\0';
    return StoreFormatted(written, sizeof buffer);
}

// Always "C" rules: a host that set a comma locale still gets "1.500000".
size_t FormatDouble(char (&buffer)[kDoubleTextSize], double value) {
    const int written = FbxFormat(buffer, sizeof buffer, "%f", value);
    if (written < 0) buffer[0] = '\0';
    return StoreFormatted(written, sizeof buffer);
}

size_t TextLength(const char* text) {
    return text ? std::strlen(text) : 0;
}

// Length of `text` up to `maximum` bytes, never reading past either bound.
size_t BoundedLength(const char* text, size_t maximum) {
    size_t n = 0;
    while (n < maximum && text[n] != '\0') ++n;
    return n;
}

// True when `pointer` lies inside the `size` bytes at `block`.
bool PointsInto(const char* pointer, const char* block, size_t size) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
    const uintptr_t b = reinterpret_cast<uintptr_t>(block);
    return p >= b && p - b < size;
}

// White space and case follow the "C" single-byte rules: bytes of 0x80 and
// above are neither letters nor white space, whatever the locale.
bool IsAsciiSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// -1, 0 or 1 in unsigned byte order; null counts as the empty text.
int CompareTexts(const char* a, const char* b) {
    const int r = std::strcmp(a ? a : "", b ? b : "");
    return (r > 0) - (r < 0);
}

// One exact-size block holding `a` then `b`; the shared empty text when both
// are empty, and the empty string when no block could be had.
FbxString Concat(const char* a, size_t aCount, const char* b, size_t bCount) {
    FbxString result;
    if (aCount > static_cast<size_t>(INT_MAX) || bCount > static_cast<size_t>(INT_MAX) - aCount)
        return result;
    const size_t total = aCount + bCount;
    if (total == 0 || !result.ReserveBuffer(static_cast<int>(total))) return result;
    if (aCount) std::memcpy(result.Buffer(), a, aCount);
    if (bCount) std::memcpy(result.Buffer() + aCount, b, bCount);
    return result;
}

FbxString ConcatDoubleText(const FbxString& string, double value, bool before) {
    char text[kDoubleTextSize];
    const size_t n = FormatDouble(text, value);
    const size_t length = std::strlen(string.Buffer());
    return before ? Concat(text, n, string.Buffer(), length) : Concat(string.Buffer(), length, text, n);
}

FbxString ConcatIntText(const FbxString& string, int value, bool before) {
    char text[kIntTextSize];
    const size_t n = FormatInt(text, value);
    const size_t length = std::strlen(string.Buffer());
    return before ? Concat(text, n, string.Buffer(), length) : Concat(string.Buffer(), length, text, n);
}

}  // namespace

const char* FbxEmptyText() {
    return gEmptyText;
}

// ---- construction -----------------------------------------------------------

FbxString::FbxString() : mData(gEmptyText) {}

FbxString::FbxString(const char* text) : mData(gEmptyText) {
    if (text) AssignBuffer(std::strlen(text), text);
}

FbxString::FbxString(const char* buffer, size_t count) : mData(gEmptyText) {
    if (buffer && count) AssignBuffer(count, buffer);
}

FbxString::FbxString(const FbxString& other) : mData(gEmptyText) {
    AssignBuffer(std::strlen(other.mData), other.mData);
}

FbxString::FbxString(char character, size_t count) : mData(gEmptyText) {
    if (count == 0 || count == SIZE_MAX) return;
    char* block = static_cast<char*>(FbxMalloc(count + 1));
    if (!block) return;
    std::memset(block, character, count);
    block[count] = '\0';
    mData = block;
}

FbxString::FbxString(int value) : mData(gEmptyText) {
    char text[kIntTextSize];
    AssignBuffer(FormatInt(text, value), text);
}

FbxString::FbxString(float value) : FbxString(static_cast<double>(value)) {}

FbxString::FbxString(double value) : mData(gEmptyText) {
    char text[kDoubleTextSize];
    AssignBuffer(FormatDouble(text, value), text);
}

FbxString::~FbxString() {
    SetEmptyAndFree();
}

void FbxString::SetEmptyAndFree() {
    // The shared empty text goes in first so that the string is valid even
    // while the old block is being given back.
    char* old = mData;
    mData = gEmptyText;
    if (old && old != gEmptyText) FbxFree(old);
}

// ---- assignment -------------------------------------------------------------

bool FbxString::AssignBuffer(size_t count, const char* buffer) {
    if (count == 0 || !buffer) {
        SetEmptyAndFree();
        return true;
    }
    if (count == SIZE_MAX) {
        SetEmptyAndFree();
        return false;
    }
    if (mData == gEmptyText) {
        char* block = static_cast<char*>(FbxMalloc(count + 1));
        if (!block) return false;
        std::memcpy(block, buffer, count);
        block[count] = '\0';
        mData = block;
        return true;
    }
    const size_t length = std::strlen(mData);
    if (length == count) {
        // Same length: the block is kept, and the source may overlap it.
        std::memmove(mData, buffer, count);
    } else if (PointsInto(buffer, mData, length + 1)) {
        // The source lives in the block that a reallocation could move or
        // cut, so it is copied into a fresh block first.
        char* block = static_cast<char*>(FbxMalloc(count + 1));
        if (!block) {
            SetEmptyAndFree();
            return false;
        }
        std::memcpy(block, buffer, count);
        char* old = mData;
        mData = block;
        FbxFree(old);
    } else {
        char* block = static_cast<char*>(FbxRealloc(mData, count + 1));
        if (!block) {
            SetEmptyAndFree();
            return false;
        }
        mData = block;
        std::memcpy(mData, buffer, count);
    }
    mData[count] = '\0';
    return true;
}

FbxString& FbxString::operator=(const FbxString& other) {
    if (this != &other) AssignBuffer(std::strlen(other.mData), other.mData);
    return *this;
}

FbxString& FbxString::operator=(const char* text) {
    AssignBuffer(TextLength(text), text);
    return *this;
}

FbxString& FbxString::operator=(char character) {
    char* block = static_cast<char*>(FbxMalloc(2));
    if (!block) {
        SetEmptyAndFree();
        return *this;
    }
    block[0] = character;
    block[1] = '\0';
    char* old = mData;
    mData = block;
    if (old != gEmptyText) FbxFree(old);
    return *this;
}

FbxString& FbxString::operator=(int value) {
    char text[kIntTextSize];
    AssignBuffer(FormatInt(text, value), text);
    return *this;
}

FbxString& FbxString::operator=(float value) {
    return *this = static_cast<double>(value);
}

FbxString& FbxString::operator=(double value) {
    char text[kDoubleTextSize];
    AssignBuffer(FormatDouble(text, value), text);
    return *this;
}

FbxString& FbxString::AssignTextMax(const char* text, size_t maximum) {
    if (!text) {
        SetEmptyAndFree();
        return *this;
    }
    AssignBuffer(BoundedLength(text, maximum), text);
    return *this;
}

void FbxString::Clear() {
    SetEmptyAndFree();
}

void FbxString::Swap(FbxString& other) {
    char* mine = mData;
    mData = other.mData;
    other.mData = mine;
}

void FbxString::Detach(char** out) {
    // Without a place to hand the block to, giving it up would leak it.
    if (!out) return;
    *out = mData == gEmptyText ? nullptr : mData;
    mData = gEmptyText;
}

bool FbxString::ReserveBuffer(int count) {
    if (count <= 0) {
        SetEmptyAndFree();
        return count == 0;
    }
    const size_t size = static_cast<size_t>(count) + 1;
    char* block = static_cast<char*>(FbxMalloc(size));
    if (!block) {
        SetEmptyAndFree();
        return false;
    }
    block[count] = '\0';
    char* old = mData;
    mData = block;
    if (old != gEmptyText) FbxFree(old);
    return true;
}

// ---- appending --------------------------------------------------------------

FbxString& FbxString::AppendBuffer(size_t count, const char* buffer) {
    if (count == 0 || !buffer) return *this;
    const size_t length = std::strlen(mData);
    if (count > SIZE_MAX - length - 1) {
        SetEmptyAndFree();
        return *this;
    }
    if (mData == gEmptyText) {
        char* block = static_cast<char*>(FbxMalloc(count + 1));
        if (!block) return *this;
        std::memcpy(block, buffer, count);
        block[count] = '\0';
        mData = block;
        return *this;
    }
    // A source inside this string (s.AppendString(s)) is found again by its
    // offset once the reallocation has moved the block.
    const bool alias = PointsInto(buffer, mData, length + 1);
    const size_t offset = alias ? static_cast<size_t>(buffer - mData) : 0;
    char* block = static_cast<char*>(FbxRealloc(mData, length + count + 1));
    if (!block) {
        SetEmptyAndFree();
        return *this;
    }
    mData = block;
    std::memmove(mData + length, alias ? mData + offset : buffer, count);
    mData[length + count] = '\0';
    return *this;
}

FbxString& FbxString::AppendText(const char* text) {
    return AppendBuffer(TextLength(text), text);
}

FbxString& FbxString::AppendString(const FbxString& other) {
    return AppendBuffer(std::strlen(other.mData), other.mData);
}

FbxString& FbxString::AppendChar(char character) {
    return AppendBuffer(1, &character);
}

FbxString& FbxString::AppendInt(int value) {
    char text[kIntTextSize];
    return AppendBuffer(FormatInt(text, value), text);
}

FbxString& FbxString::AppendFloat(float value) {
    return AppendDouble(static_cast<double>(value));
}

FbxString& FbxString::AppendDouble(double value) {
    char text[kDoubleTextSize];
    return AppendBuffer(FormatDouble(text, value), text);
}

FbxString& FbxString::AppendTextMax(const char* text, size_t maximum) {
    // A null text or a maximum of 0 appends nothing.
    if (!text || maximum == 0) return *this;
    return AppendBuffer(BoundedLength(text, maximum), text);
}

// ---- access -----------------------------------------------------------------

int FbxString::GetLen() const {
    return static_cast<int>(std::strlen(mData));
}

bool FbxString::IsEmpty() const {
    return !mData || mData == gEmptyText || mData[0] == '\0';
}

char& FbxString::CharAt(int index) {
    // Out of range: a per-thread zero byte, reset on every call, so a write
    // through the reference changes no string and no later answer.
    thread_local char tScratch;
    if (index < 0 || index >= GetLen()) {
        tScratch = '\0';
        return tScratch;
    }
    return mData[index];
}

char FbxString::GetCharAt(int index) const {
    if (index < 0 || index >= GetLen()) return '\0';
    return mData[index];
}

// ---- search -----------------------------------------------------------------

namespace {
// A start index is taken as unsigned and clamped to the length, so a negative
// start searches from the end.
size_t ClampStart(int start, size_t length) {
    const size_t s = static_cast<unsigned int>(start);
    return s > length ? length : s;
}
}  // namespace

int FbxString::FindChar(char character, int start) const {
    const size_t from = ClampStart(start, std::strlen(mData));
    const char* found = std::strchr(mData + from, character);
    return found ? static_cast<int>(found - mData) : -1;
}

int FbxString::ReverseFindChar(char character) const {
    const char* found = std::strrchr(mData, character);
    return found ? static_cast<int>(found - mData) : -1;
}

int FbxString::FindOneOf(const char* set, int start) const {
    if (!set) return -1;
    const size_t from = ClampStart(start, std::strlen(mData));
    const char* found = std::strpbrk(mData + from, set);
    return found ? static_cast<int>(found - mData) : -1;
}

int FbxString::FindText(const char* text, int start) const {
    if (!text) return 0;
    const size_t from = ClampStart(start, std::strlen(mData));
    const char* found = std::strstr(mData + from, text);
    return found ? static_cast<int>(found - mData) : -1;
}

bool FbxString::IsCharInSet(char character, const char* set) {
    if (!set) return false;
    for (; *set; ++set)
        if (*set == character) return true;
    return false;
}

// ---- comparison -------------------------------------------------------------

int FbxString::Compare(const char* text) const {
    return CompareTexts(mData, text);
}

namespace {

int CompareNoCaseTexts(const char* left, const char* right) {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(left ? left : "");
    const unsigned char* b = reinterpret_cast<const unsigned char*>(right ? right : "");
    for (;; ++a, ++b) {
        const int ca = static_cast<unsigned char>(AsciiLower(static_cast<char>(*a)));
        const int cb = static_cast<unsigned char>(AsciiLower(static_cast<char>(*b)));
        if (ca != cb || ca == 0) return ca - cb;
    }
}

}  // namespace

int FbxString::CompareNoCase(const char* text) const { return CompareNoCaseTexts(mData, text); }

bool FbxEqualsNoCase(const char* a, const char* b) { return CompareNoCaseTexts(a, b) == 0; }

bool operator==(const FbxString& a, const FbxString& b) {
    return a.Compare(b.Buffer()) == 0;
}
bool operator!=(const FbxString& a, const FbxString& b) {
    return a.Compare(b.Buffer()) != 0;
}
bool operator<(const FbxString& a, const FbxString& b) {
    return a.Compare(b.Buffer()) < 0;
}
bool operator<=(const FbxString& a, const FbxString& b) {
    return a.Compare(b.Buffer()) <= 0;
}
bool operator>(const FbxString& a, const FbxString& b) {
    return a.Compare(b.Buffer()) > 0;
}
bool operator>=(const FbxString& a, const FbxString& b) {
    return a.Compare(b.Buffer()) >= 0;
}
bool operator==(const FbxString& a, const char* b) {
    return a.Compare(b) == 0;
}
bool operator!=(const FbxString& a, const char* b) {
    return a.Compare(b) != 0;
}
bool operator<(const FbxString& a, const char* b) {
    return a.Compare(b) < 0;
}
bool operator<=(const FbxString& a, const char* b) {
    return a.Compare(b) <= 0;
}
bool operator>(const FbxString& a, const char* b) {
    return a.Compare(b) > 0;
}
bool operator>=(const FbxString& a, const char* b) {
    return a.Compare(b) >= 0;
}
bool operator==(const char* a, const FbxString& b) {
    return CompareTexts(a, b.Buffer()) == 0;
}
bool operator!=(const char* a, const FbxString& b) {
    return CompareTexts(a, b.Buffer()) != 0;
}
bool operator<(const char* a, const FbxString& b) {
    return CompareTexts(a, b.Buffer()) < 0;
}
bool operator<=(const char* a, const FbxString& b) {
    return CompareTexts(a, b.Buffer()) <= 0;
}
bool operator>(const char* a, const FbxString& b) {
    return CompareTexts(a, b.Buffer()) > 0;
}
bool operator>=(const char* a, const FbxString& b) {
    return CompareTexts(a, b.Buffer()) >= 0;
}

// ---- derived strings --------------------------------------------------------

FbxString FbxString::Mid(int start, int count) const {
    const int length = GetLen();
    if (count <= 0 || start < 0 || start >= length) return FbxString();
    const int n = count < length - start ? count : length - start;
    return FbxString(mData + start, static_cast<size_t>(n));
}

FbxString FbxString::MidToEnd(int start) const {
    const int length = GetLen();
    if (start < 0 || start >= length) return FbxString();
    return FbxString(mData + start, static_cast<size_t>(length - start));
}

FbxString FbxString::Left(int count) const {
    const int length = GetLen();
    if (count <= 0) return FbxString();
    return FbxString(mData, static_cast<size_t>(count < length ? count : length));
}

FbxString FbxString::Right(int count) const {
    const int length = GetLen();
    if (count <= 0) return FbxString();
    const int n = count < length ? count : length;
    return FbxString(mData + (length - n), static_cast<size_t>(n));
}

FbxString FbxString::Upper() const {
    FbxString result(*this);
    for (char* p = result.mData; *p; ++p) *p = AsciiUpper(*p);
    return result;
}

FbxString FbxString::Lower() const {
    FbxString result(*this);
    for (char* p = result.mData; *p; ++p) *p = AsciiLower(*p);
    return result;
}

FbxString FbxString::Strip(int mode, char character) const {
    const auto strips = [character](char c) {
        return character == '\0' ? IsAsciiSpace(static_cast<unsigned char>(c)) : c == character;
    };
    size_t begin = 0;
    size_t end = std::strlen(mData);
    // The trailing pass runs first; the leading pass stops where it stopped.
    if (mode != eLeading)
        while (end > 0 && strips(mData[end - 1])) --end;
    if (mode != eTrailing)
        while (begin < end && strips(mData[begin])) ++begin;
    return FbxString(mData + begin, end - begin);
}

FbxString FbxString::Pad(int mode, int length, char fill) const {
    FbxString result;
    if (length <= 0) return result;
    // The text is cut to `length` bytes, then filled up to `length`; the cut
    // is taken straight from this string so that no intermediate copy can fail
    // into a text of fill bytes only.
    const int textLength = GetLen();
    const int kept = textLength < length ? textLength : length;
    const bool fills = kept < length && mode >= eRight && mode <= eBothSides;
    const int missing = fills ? length - kept : 0;
    const int before = mode == eRight ? 0 : mode == eLeft ? missing : missing / 2;
    const int after = missing - before;
    if (!result.ReserveBuffer(kept + missing)) return result;
    std::memset(result.mData, fill, static_cast<size_t>(before));
    std::memcpy(result.mData + before, mData, static_cast<size_t>(kept));
    std::memset(result.mData + before + kept, fill, static_cast<size_t>(after));
    return result;
}

int FbxString::CountTokens(const char* delimiters) const {
    const char* set = delimiters ? delimiters : "";
    int count = 0;
    const char* p = mData;
    for (;;) {
        p += std::strspn(p, set);
        if (!*p) return count;
        ++count;
        p += std::strcspn(p, set);
    }
}

FbxString FbxString::GetToken(int index, const char* delimiters) const {
    if (index < 0) return FbxString();
    const char* set = delimiters ? delimiters : "";
    // Walks the tokens as CountTokens does: no copy of the text, no platform
    // tokenizer.
    const char* p = mData;
    for (int i = 0;; ++i) {
        p += std::strspn(p, set);
        if (!*p) return FbxString();
        const size_t length = std::strcspn(p, set);
        if (i == index) return FbxString(p, length);
        p += length;
    }
}

// ---- changes in place -------------------------------------------------------

bool FbxString::ReplaceChar(char find, char replace) {
    bool replaced = false;
    for (char* p = mData; *p; ++p) {
        if (*p == find) {
            *p = replace;
            replaced = true;
        }
    }
    return replaced;
}

bool FbxString::FindAndReplaceFrom(const char* find, const char* replace, int& position) {
    if (!find || !*find) return false;
    const int index = FindText(find, position);
    if (index < 0) return false;
    if (!replace) replace = "";
    const size_t length = std::strlen(mData);
    const size_t findLength = std::strlen(find);
    const size_t replaceLength = std::strlen(replace);
    const size_t at = static_cast<size_t>(index);
    // Built apart from the string, so find and replace may point into it.
    char* work = static_cast<char*>(FbxMalloc(length + replaceLength + 1));
    bool assigned = false;
    if (work) {
        std::memcpy(work, mData, at);
        std::memcpy(work + at, replace, replaceLength);
        std::memcpy(work + at + replaceLength, mData + at + findLength, length - at - findLength);
        assigned = AssignBuffer(length - findLength + replaceLength, work);
        FbxFree(work);
    }
    if (!assigned) {
        // Out of memory: the string is left empty and the position goes back
        // to 0 so that ReplaceAll does not report a success.
        SetEmptyAndFree();
        position = 0;
        return false;
    }
    position = index + static_cast<int>(replaceLength);
    return true;
}

bool FbxString::FindAndReplace(const char* find, const char* replace, int start) {
    return FindAndReplaceFrom(find, replace, start);
}

bool FbxString::ReplaceAll(const char* find, const char* replace) {
    int position = 0;
    while (FindAndReplaceFrom(find, replace, position)) {
    }
    return position != 0;
}

// ---- concatenation ----------------------------------------------------------

FbxString operator+(const FbxString& a, const FbxString& b) {
    return Concat(a.Buffer(), std::strlen(a.Buffer()), b.Buffer(), std::strlen(b.Buffer()));
}

FbxString operator+(const FbxString& string, const char* text) {
    return Concat(string.Buffer(), std::strlen(string.Buffer()), text, TextLength(text));
}

FbxString operator+(const char* text, const FbxString& string) {
    return Concat(text, TextLength(text), string.Buffer(), std::strlen(string.Buffer()));
}

FbxString operator+(const FbxString& string, char character) {
    return Concat(string.Buffer(), std::strlen(string.Buffer()), &character, 1);
}

FbxString operator+(char character, const FbxString& string) {
    return Concat(&character, 1, string.Buffer(), std::strlen(string.Buffer()));
}

FbxString operator+(const FbxString& string, int value) {
    return ConcatIntText(string, value, false);
}
FbxString operator+(int value, const FbxString& string) {
    return ConcatIntText(string, value, true);
}
FbxString operator+(const FbxString& string, float value) {
    return ConcatDoubleText(string, static_cast<double>(value), false);
}
FbxString operator+(float value, const FbxString& string) {
    return ConcatDoubleText(string, static_cast<double>(value), true);
}
FbxString operator+(const FbxString& string, double value) {
    return ConcatDoubleText(string, value, false);
}

}  // namespace orvan
