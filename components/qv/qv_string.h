#pragma once

// The in-house libraries' strings: qvString holds UTF-16 text and hands out
// narrow forms (local or UTF-8) that it caches; qvNarrowString holds bytes.
// Storage comes from the allocation hooks and nothing throws: positions past
// the end are clamped to it, and a change that would grow the text past
// MaxLength, or for which no storage can be had, leaves the value as it was.

#include <cstdarg>
#include <cstdint>
#include <type_traits>

#include "components/qv/qv_text.h"
#include "core/number_format.h"
#include "core/typed_array.h"

namespace orvan {

/// The narrow encoding a qvString converts to and from. Any value other than
/// qvEncodingUtf8 converts as qvEncodingLocal (the C library's locale).
enum qvTextEncoding : int32_t { qvEncodingLocal = 0, qvEncodingUtf8 = 1 };

/// What both string classes answer. Sizes, positions and counts are unsigned
/// 32-bit; `npos` finds nothing, counts to the end, or searches from the end.
class qvStringBase {
public:
    static constexpr uint32_t npos = 0xFFFFFFFFu;

    virtual ~qvStringBase() = default;
    virtual bool IsEmpty() const { return Length() == 0; }
    virtual bool IsNullOrEmpty() const { return IsEmpty(); }
    virtual uint32_t Length() const = 0;
    virtual uint32_t FirstIndex() const { return 0; }
    virtual uint32_t LastIndex() const { return IsEmpty() ? 0 : Length() - 1; }
    /// Characters the text holds without growing.
    virtual uint32_t Capacity() const = 0;
    /// Room for at least `n` characters; answers the capacity afterwards. `n`
    /// below the length, equal to the capacity or past MaxLength changes nothing.
    virtual uint32_t Reserve(uint32_t n) = 0;
    virtual uint32_t MaxLength() const = 0;
    /// Appends `other` when it is a string of the same class; nothing otherwise.
    virtual qvStringBase& Append(const qvStringBase& other) = 0;

protected:
    qvStringBase() = default;
    qvStringBase(const qvStringBase&) = default;
    qvStringBase& operator=(const qvStringBase&) = default;
};

namespace qv_detail {

/// An owned text of `Char` units, terminated, in one block from the
/// allocation hooks (none while the capacity is 0). It never points into
/// itself, so it survives being moved byte for byte inside an array.
template <typename Char>
class TextBuffer {
public:
    TextBuffer() = default;
    ~TextBuffer();
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    const Char* Text() const;
    Char* Data() { return mData; }
    uint32_t Length() const { return mLength; }
    uint32_t Capacity() const { return mCapacity; }

    /// Replaces `count` units from `position` with `length` units of `text`
    /// (which may lie in this buffer); both are clamped to the text. False,
    /// nothing changed, when the result would pass `max` or no storage came.
    bool Splice(uint32_t position, uint32_t count, const Char* text, uint32_t length, uint32_t max);
    bool Assign(const Char* text, uint32_t length, uint32_t max) { return Splice(0, mLength, text, length, max); }
    /// Storage for exactly `length` units, the length set, the units left for
    /// the caller to fill; null (nothing changed) as Splice fails.
    Char* Prepare(uint32_t length, uint32_t max);
    /// Capacity exactly `n` (not below the length); false when no storage came.
    bool Reallocate(uint32_t n);
    void Truncate(uint32_t length);
    void Swap(TextBuffer& other);

private:
    Char* mData = nullptr;
    uint32_t mLength = 0;
    uint32_t mCapacity = 0;
};

/// What qvNarrowString and qvString share, on their own character type.
/// `Self` is the string class; its OnChange runs after every change.
template <typename Char, typename Self>
class qvStringOf : public qvStringBase {
public:
    uint32_t Length() const override { return mValue.Length(); }
    uint32_t Capacity() const override { return mValue.Capacity(); }
    uint32_t Reserve(uint32_t n) override;
    qvStringBase& Append(const qvStringBase& other) override;

    /// Bytes of the text with its terminator.
    uint32_t ByteSize() const { return (Length() + 1) * static_cast<uint32_t>(sizeof(Char)); }
    bool IsValidIndex(uint32_t index) const { return index < Length(); }
    /// `position` inside the text and `count` characters from it (npos: to
    /// the end) inside it too.
    bool IsValidRange(uint32_t position, uint32_t count) const;
    /// The character at `index`; 0 past the end.
    Char CharAt(uint32_t index) const { return index < Length() ? mValue.Text()[index] : Char(0); }
    /// Writable address of a character; null past the end.
    Char* CharPointerAt(uint32_t index) { return index < Length() ? mValue.Data() + index : nullptr; }
    /// A copy of the text with its terminator from the allocation hooks, for
    /// the caller to free with FbxFree; null when no block came.
    Char* Duplicate() const;
    /// Every character below 128 (true when empty).
    bool IsAscii() const;

    Self& Append(const Self& other) { return Splice(Length(), 0, other.mValue.Text(), other.Length()); }
    Self& Append(const Char* text) { return Splice(Length(), 0, text, TextLength(text)); }
    Self& Append(Char c) { return Splice(Length(), 0, &c, 1); }
    Self& Insert(uint32_t position, const Self& other) { return Splice(position, 0, other.mValue.Text(), other.Length()); }
    Self& Insert(uint32_t position, const Char* text) { return Splice(position, 0, text, TextLength(text)); }
    Self& Insert(uint32_t position, Char c) { return Splice(position, 0, &c, 1); }
    Self& Prepend(const Self& other) { return Insert(0, other); }
    Self& Prepend(const Char* text) { return Insert(0, text); }
    Self& Prepend(Char c) { return Insert(0, c); }
    /// Up to `count` characters from `position` by the text (both clamped).
    Self& Replace(uint32_t position, uint32_t count, const Self& other) {
        return Splice(position, count, other.mValue.Text(), other.Length());
    }
    Self& Replace(uint32_t position, uint32_t count, const Char* text) {
        return Splice(position, count, text, TextLength(text));
    }
    Self& Replace(uint32_t position, uint32_t count, Char c) { return Splice(position, count, &c, 1); }
    /// Removes up to `count` characters from `position`; nothing on an empty
    /// string or for a position past the end.
    Self& Erase(uint32_t position, uint32_t count = npos);
    Self& TrimLeading(Char c);
    Self& TrimLeadingSpace();
    Self& TrimTrailing(Char c);
    Self& TrimTrailingSpace();
    Self& ToLower();
    Self& ToUpper();
    void Swap(Self& other);

    /// First occurrence beginning at or after `start`; npos when either text
    /// is empty or there is none.
    uint32_t Find(const Self& what, uint32_t start = 0) const { return Find(what.mValue.Text(), what.Length(), start); }
    uint32_t Find(const Char* what, uint32_t start = 0) const { return Find(what, TextLength(what), start); }
    uint32_t Find(Char c, uint32_t start = 0) const { return Find(&c, 1, start); }
    /// Last occurrence beginning at or before `start` (npos: from the end).
    uint32_t ReverseFind(const Self& what, uint32_t start = npos) const {
        return ReverseFind(what.mValue.Text(), what.Length(), start);
    }
    uint32_t ReverseFind(const Char* what, uint32_t start = npos) const {
        return ReverseFind(what, TextLength(what), start);
    }
    uint32_t ReverseFind(Char c, uint32_t start = npos) const { return ReverseFind(&c, 1, start); }
    /// First index at or after `start` whose character (as an unsigned value)
    /// makes `predicate` true; npos when none.
    template <typename Predicate>
    uint32_t FindFirstMatching(Predicate predicate, uint32_t start = 0) const {
        for (uint32_t i = start; i < Length(); ++i)
            if (predicate(Unsigned(mValue.Text()[i]))) return i;
        return npos;
    }
    /// From `start` (npos: the last index) down to 0, the first index whose
    /// character makes `predicate` true; npos when none.
    template <typename Predicate>
    uint32_t FindLastMatching(Predicate predicate, uint32_t start = npos) const {
        if (IsEmpty()) return npos;
        for (uint32_t i = start < Length() ? start + 1 : Length(); i-- > 0;)
            if (predicate(Unsigned(mValue.Text()[i]))) return i;
        return npos;
    }

    /// Negative, 0 or positive, character by character as unsigned values; a
    /// prefix is smaller than the text it starts. Null text compares as empty.
    int Compare(const Self& other) const { return Compare(other.mValue.Text(), other.Length()); }
    int Compare(const Char* text) const { return Compare(text, TextLength(text)); }
    /// The C library's collation in the current locale.
    int Collate(const Self& other) const;
    /// Compare and Collate of lower-cased copies; the strings do not change.
    int CompareNoCase(const Self& other) const;
    int CollateNoCase(const Self& other) const;

    /// `count` characters from `position`, both clamped; empty past the end.
    Self Substring(uint32_t position, uint32_t count = npos) const;

    /// Units before the terminator of a zero-terminated text; 0 for null.
    static uint32_t TextLength(const Char* text);

protected:
    qvStringOf() = default;
    qvStringOf(const qvStringOf& other);
    qvStringOf& operator=(const qvStringOf& other);
    ~qvStringOf() override = default;

    static uint32_t Unsigned(Char c) { return static_cast<std::make_unsigned_t<Char>>(c); }
    /// The one road of every edit: a splice of the value, then OnChange.
    Self& Splice(uint32_t position, uint32_t count, const Char* text, uint32_t length);
    void Changed() { static_cast<Self*>(this)->OnChange(); }
    uint32_t Find(const Char* what, uint32_t length, uint32_t start) const;
    uint32_t ReverseFind(const Char* what, uint32_t length, uint32_t start) const;
    int Compare(const Char* text, uint32_t length) const;

    TextBuffer<Char> mValue;
};

}  // namespace qv_detail

/// Plain byte text: owner and group names, temporaries, narrow arguments.
class qvNarrowString : public qv_detail::qvStringOf<char, qvNarrowString> {
public:
    qvNarrowString() = default;
    qvNarrowString(const char* text);  // NOLINT: stands for the text it holds
    qvNarrowString(const char* text, uint32_t count);
    explicit qvNarrowString(char c);
    qvNarrowString(uint32_t count, char fill);
    qvNarrowString(const qvNarrowString& other) = default;
    qvNarrowString(qvNarrowString&& other) noexcept;
    ~qvNarrowString() override = default;
    qvNarrowString& operator=(const qvNarrowString& other);
    qvNarrowString& operator=(qvNarrowString&& other) noexcept;
    qvNarrowString& operator=(const char* text);

    /// A new string from the allocation hooks (null when none came); give it
    /// back with Release, which ignores null.
    static qvNarrowString* Create();
    static qvNarrowString* Create(const qvNarrowString& other);
    static qvNarrowString* Create(const char* text);
    static void Release(qvNarrowString* string);

    uint32_t MaxLength() const override { return 4294967294u; }
    /// The zero-terminated text, never null.
    const char* GetText() const { return mValue.Text(); }

    /// Replaces the value by printf-style output (the kit's formatter, "C"
    /// numbers), starting with a buffer of `size` characters (256 by default)
    /// that doubles while the output does not fit. Answers the new length;
    /// npos, the value unchanged, for no output or a formatting error.
    uint32_t Format(const char* format, ...) ORVAN_PRINTF_FORMAT(2, 3);
    uint32_t Format(uint32_t size, const char* format, ...) ORVAN_PRINTF_FORMAT(3, 4);
    uint32_t FormatV(const char* format, va_list arguments);
    uint32_t FormatV(uint32_t size, const char* format, va_list arguments);

private:
    friend class qv_detail::qvStringOf<char, qvNarrowString>;
    void OnChange() {}
};

/// UTF-16 text with a cached narrow form. The cache is rebuilt only after the
/// value changed or for another encoding; writing through CharPointerAt does
/// not mark it stale, so such a caller calls InvalidateNarrow.
class qvString : public qv_detail::qvStringOf<char16_t, qvString> {
public:
    qvString() = default;
    qvString(const char16_t* text);  // NOLINT: stands for the text it holds
    qvString(const char16_t* text, uint32_t count);
    explicit qvString(char16_t c);
    qvString(uint32_t count, char16_t fill);
    /// Narrow text decoded as SetNarrow does (null gives the empty string).
    qvString(const char* text, qvTextEncoding encoding);
    qvString(const qvNarrowString& text, qvTextEncoding encoding);
    qvString(char c, qvTextEncoding encoding);
    qvString(uint32_t count, char fill, qvTextEncoding encoding);
    qvString(const qvString& other);
    qvString(qvString&& other) noexcept;
    ~qvString() override = default;
    qvString& operator=(const qvString& other);
    qvString& operator=(qvString&& other) noexcept;
    qvString& operator=(const char16_t* text);
    /// The decoded narrow text; text that does not decode assigns the empty string.
    qvString& Assign(const char* text, qvTextEncoding encoding);
    qvString& Assign(const qvNarrowString& text, qvTextEncoding encoding);

    /// A new string from the allocation hooks (null when none came); give it
    /// back with Release, which ignores null.
    static qvString* Create();
    static qvString* Create(const qvString& other);
    static qvString* Create(const char* text, qvTextEncoding encoding);
    static void Release(qvString* string);

    uint32_t MaxLength() const override { return 2147483646u; }
    /// The zero-terminated UTF-16 text, never null.
    const char16_t* GetWide() const { return mValue.Text(); }

    /// The narrow form in `encoding`, converted when the cache does not hold
    /// it; never null, valid until the value changes or another encoding is
    /// asked for. In the local form every character the locale cannot
    /// express is '?'.
    const char* GetNarrow(qvTextEncoding encoding);
    /// Bytes of that narrow form with its terminator.
    uint32_t GetNarrowByteSize(qvTextEncoding encoding);
    const char* GetUtf8() { return GetNarrow(qvEncodingUtf8); }
    uint32_t GetUtf8ByteSize() { return GetNarrowByteSize(qvEncodingUtf8); }
    const char* GetLocal() { return GetNarrow(qvEncodingLocal); }
    /// A copy of the narrow form with its terminator, for the caller to free
    /// with FbxFree; null when no block came.
    char* DuplicateNarrow(qvTextEncoding encoding);
    /// The UTF-8 form as a narrow string.
    qvNarrowString ToNarrowString();
    /// Replaces the value by the decoded text (a leading UTF-8 signature is
    /// skipped); empty or null text empties it, text that decodes to nothing
    /// leaves it as it was.
    void SetNarrow(const char* text, qvTextEncoding encoding);
    void InvalidateNarrow() { mStale = true; }

    /// Replaces every occurrence of `find`, searching on after each inserted
    /// replacement, so a replacement that holds `find` is not replaced again.
    qvString& ReplaceAll(const qvString& find, const qvString& replacement);
    qvString& ReplaceAll(const char16_t* find, const char16_t* replacement);

    /// As qvNarrowString::Format, on UTF-16 output through qvVsnwprintf: in
    /// the format %s and %c take narrow (UTF-8) arguments, %S and %C wide
    /// ones. A narrow format is first decoded from the locale.
    uint32_t Format(const char16_t* format, ...);
    uint32_t Format(uint32_t size, const char16_t* format, ...);
    uint32_t FormatV(const char16_t* format, va_list arguments);
    uint32_t FormatV(uint32_t size, const char16_t* format, va_list arguments);
    uint32_t Format(const char* format, ...) ORVAN_PRINTF_FORMAT(2, 3);
    uint32_t Format(uint32_t size, const char* format, ...) ORVAN_PRINTF_FORMAT(3, 4);
    uint32_t FormatV(const char* format, va_list arguments);
    uint32_t FormatV(uint32_t size, const char* format, va_list arguments);

private:
    friend class qv_detail::qvStringOf<char16_t, qvString>;
    void OnChange() { mStale = true; }

    bool mStale = true;
    qvTextEncoding mCachedEncoding = qvEncodingLocal;
    qv_detail::TextBuffer<char> mNarrow;
};

/// Free forms of Append and Swap.
qvStringBase& Append(qvStringBase& target, const qvStringBase& other);
void Swap(qvNarrowString& a, qvNarrowString& b);
void Swap(qvString& a, qvString& b);

bool operator==(const qvNarrowString& a, const qvNarrowString& b);
bool operator!=(const qvNarrowString& a, const qvNarrowString& b);
bool operator<(const qvNarrowString& a, const qvNarrowString& b);
bool operator>(const qvNarrowString& a, const qvNarrowString& b);
bool operator<=(const qvNarrowString& a, const qvNarrowString& b);
bool operator>=(const qvNarrowString& a, const qvNarrowString& b);
bool operator==(const qvNarrowString& a, const char* b);
bool operator==(const qvString& a, const qvString& b);
bool operator!=(const qvString& a, const qvString& b);
bool operator<(const qvString& a, const qvString& b);
bool operator>(const qvString& a, const qvString& b);
bool operator<=(const qvString& a, const qvString& b);
bool operator>=(const qvString& a, const qvString& b);
bool operator==(const qvString& a, const char16_t* b);
bool operator!=(const qvString& a, const char16_t* b);
bool operator==(const qvString& a, char16_t b);

qvNarrowString operator+(const qvNarrowString& a, const qvNarrowString& b);
qvString operator+(const qvString& a, const qvString& b);
qvString operator+(const qvString& a, const char16_t* b);
qvString operator+(const qvString& a, char16_t b);

/// The element type of FbxTypedArray arrays of qvString (copies made and
/// destroyed through the class).
const FbxTypedArrayType* qvStringArrayType();
/// Appends a copy of `value`; false, the array unchanged, when the storage or
/// the copy's text could not be had.
bool qvStringArrayPush(FbxTypedArray& array, const qvString& value);
inline qvString& qvStringArrayAt(const FbxTypedArray& array, int index) {
    return *static_cast<qvString*>(array.At(index));
}

extern template class qv_detail::TextBuffer<char>;
extern template class qv_detail::TextBuffer<char16_t>;
extern template class qv_detail::qvStringOf<char, qvNarrowString>;
extern template class qv_detail::qvStringOf<char16_t, qvString>;

}  // namespace orvan
