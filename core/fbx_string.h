#pragma once

#include <cstddef>

namespace orvan {

/// The kit's text: one pointer to an owned, exact-size, null-terminated byte
/// buffer, or to the shared empty text that is never written or freed. The
/// length is not stored. Every block comes from the allocation hooks; an
/// allocation failure leaves the string empty. A null text argument counts as
/// the empty text unless a function says otherwise.
class FbxString {
public:
    /// Strip and Pad modes.
    enum EStripMode { eTrailing = 0, eLeading = 1, eBoth = 2 };
    enum EPaddingType { eRight = 0, eLeft = 1, eBothSides = 2 };

    FbxString();
    FbxString(const char* text);  // NOLINT: implicit like the texts it replaces
    FbxString(const char* buffer, size_t count);
    FbxString(const FbxString& other);
    FbxString(char character, size_t count);
    explicit FbxString(int value);
    explicit FbxString(float value);
    explicit FbxString(double value);
    ~FbxString();

    /// The core setter: copies `count` bytes of `buffer` and a terminator,
    /// reusing the block when the length is unchanged. `buffer` may point into
    /// this string. False only when no block could be had (string left empty).
    bool AssignBuffer(size_t count, const char* buffer);
    FbxString& operator=(const FbxString& other);
    FbxString& operator=(const char* text);
    /// A fresh 2-byte buffer holding the character (length 0 for '\0').
    FbxString& operator=(char character);
    FbxString& operator=(int value);
    FbxString& operator=(float value);
    FbxString& operator=(double value);
    /// At most `maximum` bytes of `text`; null empties the string.
    FbxString& AssignTextMax(const char* text, size_t maximum);

    void Clear();
    void Swap(FbxString& other);
    /// Hands the heap buffer to the caller (null for the shared empty text)
    /// and leaves this string empty; the caller frees it with FbxFree. A null
    /// `out` changes nothing, since the block would be lost.
    void Detach(char** out);
    /// A fresh block of count + 1 bytes, terminator in place, for the caller
    /// to fill. False (string left empty) for a negative count or no memory.
    bool ReserveBuffer(int count);

    FbxString& AppendBuffer(size_t count, const char* buffer);
    FbxString& AppendText(const char* text);
    FbxString& AppendString(const FbxString& other);
    FbxString& AppendChar(char character);
    FbxString& AppendInt(int value);
    FbxString& AppendFloat(float value);
    FbxString& AppendDouble(double value);
    /// Appends at most `maximum` bytes, stopping at the text's terminator.
    FbxString& AppendTextMax(const char* text, size_t maximum);
    FbxString& operator+=(const FbxString& other) { return AppendString(other); }
    FbxString& operator+=(const char* text) { return AppendText(text); }
    FbxString& operator+=(char character) { return AppendChar(character); }
    FbxString& operator+=(int value) { return AppendInt(value); }
    FbxString& operator+=(float value) { return AppendFloat(value); }
    FbxString& operator+=(double value) { return AppendDouble(value); }

    char* Buffer() { return mData; }
    const char* Buffer() const { return mData; }
    const char* BufferConst() const { return mData; }
    const char* ToText() const { return mData; }
    operator const char*() const { return mData; }  // NOLINT: texts travel as both
    int GetLen() const;
    size_t Size() const { return static_cast<size_t>(GetLen()); }
    bool IsEmpty() const;
    /// Out-of-range indices give a scratch zero byte that belongs to no string.
    char& CharAt(int index);
    char GetCharAt(int index) const;
    char& operator[](int index) { return CharAt(index); }
    char operator[](int index) const { return GetCharAt(index); }

    /// Searches return a byte index or -1; a start index is taken as unsigned
    /// and clamped to the length.
    int FindChar(char character, int start = 0) const;
    int ReverseFindChar(char character) const;
    int FindOneOf(const char* set, int start = 0) const;
    int FindText(const char* text, int start = 0) const;
    static bool IsCharInSet(char character, const char* set);

    /// -1, 0 or 1 in unsigned byte order.
    int Compare(const char* text) const;
    /// Negative, 0 or positive, ignoring ASCII case.
    int CompareNoCase(const char* text) const;
    bool EqualsText(const char* text) const { return Compare(text) == 0; }
    bool EqualsString(const FbxString& other) const { return Compare(other.mData) == 0; }

    FbxString Mid(int start, int count) const;
    FbxString MidToEnd(int start) const;
    FbxString Left(int count) const;
    FbxString Right(int count) const;
    FbxString Upper() const;
    FbxString Lower() const;
    /// Mode 0 trailing, 1 leading, other both; character 0 strips white space.
    FbxString Strip(int mode = eBoth, char character = 0) const;
    /// Mode 0 fills after, 1 before, 2 half before and the rest after.
    FbxString Pad(int mode, int length, char fill = ' ') const;
    int CountTokens(const char* delimiters) const;
    FbxString GetToken(int index, const char* delimiters) const;

    /// True when at least one byte was replaced.
    bool ReplaceChar(char find, char replace);
    /// Replaces the first occurrence at or after `start`; true when found.
    bool FindAndReplace(const char* find, const char* replace, int start = 0);
    /// Replaces every occurrence; false when the final position stayed at 0.
    bool ReplaceAll(const char* find, const char* replace);

private:
    bool FindAndReplaceFrom(const char* find, const char* replace, int& position);
    void SetEmptyAndFree();

    char* mData;
};

FbxString operator+(const FbxString& a, const FbxString& b);
FbxString operator+(const FbxString& string, const char* text);
FbxString operator+(const char* text, const FbxString& string);
FbxString operator+(const FbxString& string, char character);
FbxString operator+(char character, const FbxString& string);
FbxString operator+(const FbxString& string, int value);
FbxString operator+(int value, const FbxString& string);
FbxString operator+(const FbxString& string, float value);
FbxString operator+(float value, const FbxString& string);
FbxString operator+(const FbxString& string, double value);

bool operator==(const FbxString& a, const FbxString& b);
bool operator!=(const FbxString& a, const FbxString& b);
bool operator<(const FbxString& a, const FbxString& b);
bool operator<=(const FbxString& a, const FbxString& b);
bool operator>(const FbxString& a, const FbxString& b);
bool operator>=(const FbxString& a, const FbxString& b);
bool operator==(const FbxString& a, const char* b);
bool operator!=(const FbxString& a, const char* b);
bool operator<(const FbxString& a, const char* b);
bool operator<=(const FbxString& a, const char* b);
bool operator>(const FbxString& a, const char* b);
bool operator>=(const FbxString& a, const char* b);
bool operator==(const char* a, const FbxString& b);
bool operator!=(const char* a, const FbxString& b);
bool operator<(const char* a, const FbxString& b);
bool operator<=(const char* a, const FbxString& b);
bool operator>(const char* a, const FbxString& b);
bool operator>=(const char* a, const FbxString& b);

/// The shared empty text every empty string points at.
const char* FbxEmptyText();

/// Whether the two texts are equal ignoring ASCII case, whatever the host's
/// locale (bytes of 0x80 and above compare as they are); null reads as "".
bool FbxEqualsNoCase(const char* a, const char* b);
/// Whether a copy of `original` got all its text (a copy that finds no
/// memory is empty).
inline bool FbxIsWholeCopy(const FbxString& copy, const FbxString& original) {
    return copy.GetLen() == original.GetLen();
}

}  // namespace orvan
