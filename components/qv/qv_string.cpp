/*
 * Holds counted, zero-terminated text in two widths, with one template body for char and char16_t.
 * TextBuffer owns the block and does the length and capacity arithmetic; qvStringOf builds
 * searching, comparing and editing on it and calls Changed() after an edit. qvString also keeps
 * one narrow copy of its wide text, converted by GetNarrow on request and reused while mStale is
 * false and the encoding is the same. Failed storage shows up as a false or null result, or as
 * unchanged or empty text, so code that must know checks for it. The callbacks at the end let an
 * FbxTypedArray hold qvString elements.
 */
#include "components/qv/qv_string.h"

#include <cstring>
#include <cwchar>
#include <new>
#include <utility>

#include "core/alloc.h"

namespace orvan {
namespace qv_detail {
namespace {

template <typename Char>
const Char* EmptyText() {
    static const Char kEmpty[1] = {Char(0)};
    return kEmpty;
}

template <typename Char>
Char* AllocateUnits(uint64_t units) {
    // The division undoes the product and so reveals a 64-bit overflow; the SIZE_MAX test matters
    // where size_t is narrower.
    const uint64_t bytes = units * sizeof(Char);
    if (units == 0 || bytes / sizeof(Char) != units || bytes > SIZE_MAX) return nullptr;
    return static_cast<Char*>(FbxMalloc(static_cast<size_t>(bytes)));
}

// Capacity for `length` units: half as much again as now, so that a run of
// appends copies the text a bounded number of times per unit.
uint32_t GrownCapacity(uint32_t capacity, uint64_t length, uint32_t max) {
    // From a capacity of 15, a 16th unit leads to 22 (15 + 7), while a jump to 40 gets 40. The sum
    // is 64-bit so that it cannot wrap close to `max`; the caller has already checked that
    // `length` is within `max`.
    uint64_t grown = static_cast<uint64_t>(capacity) + capacity / 2;
    if (grown < 15) grown = 15;
    if (grown < length) grown = length;
    return static_cast<uint32_t>(grown > max ? max : grown);
}

}  // namespace

template <typename Char>
TextBuffer<Char>::~TextBuffer() {
    FbxFree(mData);
}

template <typename Char>
const Char* TextBuffer<Char>::Text() const {
    return mData ? mData : EmptyText<Char>();
}

// Replaces `count` units at `position` with `text`; inserting, appending and erasing are cases of
// it. Out-of-range arguments are clipped, so a position past the end appends. On "abcdef",
// position 1, count 2 and "XYZW" give a new length of 6 - 2 + 4 = 8, a tail of 3 and "aXYZWdef".
// False means that the result would be too long or that memory ran out, and the old text is then
// untouched.
template <typename Char>
bool TextBuffer<Char>::Splice(uint32_t position, uint32_t count, const Char* text, uint32_t length, uint32_t max) {
    if (position > mLength) position = mLength;
    if (count > mLength - position) count = mLength - position;
    if (!text) length = 0;
    const uint64_t newLength = static_cast<uint64_t>(mLength) - count + length;
    if (newLength > max) return false;
    const uint32_t tail = mLength - position - count;
    // A text inside this block is read before the block changes.
    const bool inside = length > 0 && mData && text >= mData && text <= mData + mCapacity;
    if (newLength > mCapacity || inside) {
        const uint32_t capacity = newLength > mCapacity ? GrownCapacity(mCapacity, newLength, max) : mCapacity;
        Char* block = AllocateUnits<Char>(static_cast<uint64_t>(capacity) + 1);
        if (!block) return false;
        if (position > 0) std::memcpy(block, mData, position * sizeof(Char));
        if (length > 0) std::memcpy(block + position, text, length * sizeof(Char));
        if (tail > 0) std::memcpy(block + position + length, mData + position + count, tail * sizeof(Char));
        block[newLength] = Char(0);
        // Freed only after the copying, because `text` may point into this block. That is also why
        // such a call takes a new block even when the capacity is enough.
        FbxFree(mData);
        mData = block;
        mCapacity = capacity;
        mLength = static_cast<uint32_t>(newLength);
        return true;
    }
    if (!mData) return true;  // empty and staying empty
    // The tail has to move before the new text is written over its old place. The two ranges may
    // overlap, hence memmove.
    if (tail > 0 && length != count)
        std::memmove(mData + position + length, mData + position + count, tail * sizeof(Char));
    if (length > 0) std::memcpy(mData + position, text, length * sizeof(Char));
    mLength = static_cast<uint32_t>(newLength);
    mData[mLength] = Char(0);
    return true;
}

// Makes room for `length` units and sets length and terminator, but does not carry the old text
// over to a new block; the caller has to fill the units. Null, for a length of 0 or over `max` or
// for lack of memory, leaves the buffer as it was.
template <typename Char>
Char* TextBuffer<Char>::Prepare(uint32_t length, uint32_t max) {
    if (length == 0 || length > max) return nullptr;
    if (length > mCapacity) {
        Char* block = AllocateUnits<Char>(static_cast<uint64_t>(length) + 1);
        if (!block) return nullptr;
        FbxFree(mData);
        mData = block;
        mCapacity = length;
    }
    mLength = length;
    mData[length] = Char(0);
    return mData;
}

// Sets the capacity to exactly `n`, up or down, keeping the text. A capacity below the length is
// refused, so 0 gets past that test only with an empty text, and the block is then given up.
template <typename Char>
bool TextBuffer<Char>::Reallocate(uint32_t n) {
    if (n < mLength) return false;
    if (n == mCapacity) return true;
    if (n == 0) {
        FbxFree(mData);
        mData = nullptr;
        mCapacity = 0;
        return true;
    }
    Char* block = AllocateUnits<Char>(static_cast<uint64_t>(n) + 1);
    if (!block) return false;
    if (mLength > 0) std::memcpy(block, mData, mLength * sizeof(Char));
    block[mLength] = Char(0);
    FbxFree(mData);
    mData = block;
    mCapacity = n;
    return true;
}

template <typename Char>
void TextBuffer<Char>::Truncate(uint32_t length) {
    // Also covers a buffer without a block, whose length is 0 and whose mData must not be written
    // to.
    if (length >= mLength) return;
    mLength = length;
    mData[length] = Char(0);
}

template <typename Char>
void TextBuffer<Char>::Swap(TextBuffer& other) {
    std::swap(mData, other.mData);
    std::swap(mLength, other.mLength);
    std::swap(mCapacity, other.mCapacity);
}

// ---------------------------------------------------------------------------

namespace {

template <typename Char>
constexpr uint32_t kMaxLength = sizeof(Char) == 1 ? 4294967294u : 2147483646u;

// The text as the C library's wide functions take it, from the allocation
// hooks: UTF-16 units as they are where wchar_t has 16 bits, else code
// points with surrogate pairs joined.
wchar_t* ToWchar(const char16_t* text, uint32_t length) {
    wchar_t* out = static_cast<wchar_t*>(FbxMalloc((static_cast<size_t>(length) + 1) * sizeof(wchar_t)));
    if (!out) return nullptr;
    size_t n = 0;
    for (uint32_t i = 0; i < length; ++i) {
        unsigned long code = text[i];
        // 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and ++i
        // consumes the second unit. A surrogate without its partner is passed on unchanged. Pairs
        // only shorten the output, so length + 1 characters are enough.
        if (sizeof(wchar_t) >= 4 && code >= 0xD800 && code <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00u);
        out[n++] = static_cast<wchar_t>(code);
    }
    out[n] = 0;
    return out;
}

}  // namespace

// A copy that finds no memory reports nothing; code that has to know compares the lengths
// afterwards, as ReplaceAll and qvStringArrayPush do.
template <typename Char, typename Self>
qvStringOf<Char, Self>::qvStringOf(const qvStringOf& other) : qvStringBase(other) {
    mValue.Assign(other.mValue.Text(), other.Length(), kMaxLength<Char>);
}

template <typename Char, typename Self>
qvStringOf<Char, Self>& qvStringOf<Char, Self>::operator=(const qvStringOf& other) {
    if (this != &other && mValue.Assign(other.mValue.Text(), other.Length(), kMaxLength<Char>)) Changed();
    return *this;
}

// A request below the length, over the limit or without memory changes nothing, so the caller
// learns from the returned capacity whether it was met. A smaller `n` that still holds the text
// shrinks the block.
template <typename Char, typename Self>
uint32_t qvStringOf<Char, Self>::Reserve(uint32_t n) {
    if (n >= Length() && n != Capacity() && n <= kMaxLength<Char>) mValue.Reallocate(n);
    return Capacity();
}

template <typename Char, typename Self>
qvStringBase& qvStringOf<Char, Self>::Append(const qvStringBase& other) {
    // The cast succeeds only for a string of the same width; text of the other width is ignored,
    // not converted.
    if (const Self* same = dynamic_cast<const Self*>(&other)) Append(*same);
    return *this;
}

template <typename Char, typename Self>
bool qvStringOf<Char, Self>::IsValidRange(uint32_t position, uint32_t count) const {
    // The range must end inside the text too, not only be no longer than it.
    return position < Length() && (count == npos || static_cast<uint64_t>(position) + count <= Length());
}

template <typename Char, typename Self>
Char* qvStringOf<Char, Self>::Duplicate() const {
    // The extra unit is the terminator, so an empty string also gets a real block and null means
    // that none could be allocated. The caller owns the block.
    Char* copy = AllocateUnits<Char>(static_cast<uint64_t>(Length()) + 1);
    if (copy) std::memcpy(copy, mValue.Text(), (static_cast<size_t>(Length()) + 1) * sizeof(Char));
    return copy;
}

template <typename Char, typename Self>
bool qvStringOf<Char, Self>::IsAscii() const {
    // Unsigned matters where char is signed: there 0xE9 is -23 and would pass as below 128.
    for (uint32_t i = 0; i < Length(); ++i)
        if (Unsigned(mValue.Text()[i]) >= 128) return false;
    return true;
}

template <typename Char, typename Self>
Self& qvStringOf<Char, Self>::Splice(uint32_t position, uint32_t count, const Char* text, uint32_t length) {
    // The returned reference does not tell whether the edit happened; a failed one leaves the text
    // unchanged and skips Changed().
    if (mValue.Splice(position, count, text, length, kMaxLength<Char>)) Changed();
    return static_cast<Self&>(*this);
}

// The early return keeps an erase that removes nothing from calling Changed(); the trim functions
// rely on it when there is nothing to trim. A count past the end is cut by TextBuffer::Splice, and
// since the text gets no longer, no allocation is needed.
template <typename Char, typename Self>
Self& qvStringOf<Char, Self>::Erase(uint32_t position, uint32_t count) {
    if (position >= Length() || count == 0) return static_cast<Self&>(*this);
    return Splice(position, count, nullptr, 0);
}

template <typename Char, typename Self>
Self& qvStringOf<Char, Self>::TrimLeading(Char c) {
    uint32_t n = 0;
    while (n < Length() && mValue.Text()[n] == c) ++n;
    return Erase(0, n);
}

template <typename Char, typename Self>
Self& qvStringOf<Char, Self>::TrimLeadingSpace() {
    uint32_t n = 0;
    while (n < Length() && qvIsSpace(mValue.Text()[n])) ++n;
    return Erase(0, n);
}

template <typename Char, typename Self>
Self& qvStringOf<Char, Self>::TrimTrailing(Char c) {
    uint32_t n = Length();
    while (n > 0 && mValue.Text()[n - 1] == c) --n;
    return Erase(n);
}

template <typename Char, typename Self>
Self& qvStringOf<Char, Self>::TrimTrailingSpace() {
    uint32_t n = Length();
    while (n > 0 && qvIsSpace(mValue.Text()[n - 1])) --n;
    return Erase(n);
}

// Works in place, one unit for one unit, so the length cannot change.
template <typename Char, typename Self>
Self& qvStringOf<Char, Self>::ToLower() {
    for (uint32_t i = 0; i < Length(); ++i) mValue.Data()[i] = qvToLower(mValue.Data()[i]);
    Changed();
    return static_cast<Self&>(*this);
}

template <typename Char, typename Self>
Self& qvStringOf<Char, Self>::ToUpper() {
    for (uint32_t i = 0; i < Length(); ++i) mValue.Data()[i] = qvToUpper(mValue.Data()[i]);
    Changed();
    return static_cast<Self&>(*this);
}

// Exchanges the values only. What else a Self holds stays behind, such as the narrow cache of
// qvString, so both sides are told that their text changed.
template <typename Char, typename Self>
void qvStringOf<Char, Self>::Swap(Self& other) {
    mValue.Swap(other.mValue);
    Changed();
    other.Changed();
}

template <typename Char, typename Self>
uint32_t qvStringOf<Char, Self>::Find(const Char* what, uint32_t length, uint32_t start) const {
    const uint32_t size = Length();
    // An empty `what` is not found anywhere. `start` is compared with the size before the
    // subtraction, which would otherwise wrap round.
    if (size == 0 || length == 0 || start >= size || length > size - start) return npos;
    const Char* text = mValue.Text();
    for (uint32_t i = start; i <= size - length; ++i)
        if (std::memcmp(text + i, what, length * sizeof(Char)) == 0) return i;
    return npos;
}

// `start` is the highest index at which a match may begin, cut to the last place where `what`
// still fits: in "a.b.c" a dot is found at 3, or at 1 with a start of 2. The index is unsigned, so
// 0 is tested before the decrement.
template <typename Char, typename Self>
uint32_t qvStringOf<Char, Self>::ReverseFind(const Char* what, uint32_t length, uint32_t start) const {
    const uint32_t size = Length();
    if (size == 0 || length == 0 || length > size) return npos;
    const Char* text = mValue.Text();
    for (uint32_t i = start < size - length ? start : size - length;; --i) {
        if (std::memcmp(text + i, what, length * sizeof(Char)) == 0) return i;
        if (i == 0) return npos;
    }
}

// Orders by unsigned unit values and then by length, so "ab" comes before "abc". For UTF-16 this
// is unit order, not code point order.
template <typename Char, typename Self>
int qvStringOf<Char, Self>::Compare(const Char* text, uint32_t length) const {
    const Char* mine = mValue.Text();
    const uint32_t common = Length() < length ? Length() : length;
    for (uint32_t i = 0; i < common; ++i)
        if (mine[i] != text[i]) return Unsigned(mine[i]) < Unsigned(text[i]) ? -1 : 1;
    return Length() == length ? 0 : Length() < length ? -1 : 1;
}

// Orders by the collation rules of the C locale in force, and only the sign of the result has
// meaning. The C functions stop at the first zero, so text behind an embedded zero is not
// compared.
template <typename Char, typename Self>
int qvStringOf<Char, Self>::Collate(const Self& other) const {
    if constexpr (sizeof(Char) == 1) {
        return std::strcoll(mValue.Text(), other.mValue.Text());
    } else {
        wchar_t* a = ToWchar(mValue.Text(), Length());
        wchar_t* b = a ? ToWchar(other.mValue.Text(), other.Length()) : nullptr;
        // Without storage for the wide copies, the plain order is the answer.
        const int result = a && b ? std::wcscoll(a, b) : Compare(other);
        FbxFree(a);
        FbxFree(b);
        return result;
    }
}

template <typename Char, typename Self>
int qvStringOf<Char, Self>::CompareNoCase(const Self& other) const {
    // Mapping character by character keeps the lengths, so comparing the
    // mapped characters in place is comparing lower-cased copies.
    const uint32_t common = Length() < other.Length() ? Length() : other.Length();
    for (uint32_t i = 0; i < common; ++i) {
        const uint32_t a = Unsigned(qvToLower(mValue.Text()[i]));
        const uint32_t b = Unsigned(qvToLower(other.mValue.Text()[i]));
        if (a != b) return a < b ? -1 : 1;
    }
    return Length() == other.Length() ? 0 : Length() < other.Length() ? -1 : 1;
}

template <typename Char, typename Self>
int qvStringOf<Char, Self>::CollateNoCase(const Self& other) const {
    // Collation needs whole texts, so unlike CompareNoCase this lower-cases two copies and leaves
    // the operands alone.
    Self a(static_cast<const Self&>(*this));
    Self b(other);
    a.ToLower();
    b.ToLower();
    return a.Collate(b);
}

// A count past the end is cut to the rest, and a position at or past the end gives an empty
// string: of "C:\dir", position 2 with a count of 100 gives the 4 units "\dir".
template <typename Char, typename Self>
Self qvStringOf<Char, Self>::Substring(uint32_t position, uint32_t count) const {
    Self result;
    if (position < Length()) {
        const uint32_t rest = Length() - position;
        result.mValue.Assign(mValue.Text() + position, count < rest ? count : rest, kMaxLength<Char>);
    }
    return result;
}

template <typename Char, typename Self>
uint32_t qvStringOf<Char, Self>::TextLength(const Char* text) {
    if (!text) return 0;
    uint32_t n = 0;
    while (text[n] && n < npos) ++n;
    return n;
}

// The member templates are defined here and not in the header, so they exist for these instances
// alone; a further character type needs its own lines.
template class TextBuffer<char>;
template class TextBuffer<char16_t>;
template class qvStringOf<char, qvNarrowString>;
template class qvStringOf<char16_t, qvString>;

}  // namespace qv_detail

// ---------------------------------------------------------------------------

namespace {

using qv_detail::TextBuffer;

template <typename Char>
using Formatter = int (*)(Char* buffer, size_t n, const Char* format, va_list arguments);
template <typename Char>
using Measure = int (*)(const Char* format, va_list arguments);

int MeasureNarrow(const char* format, va_list arguments) { return FbxFormatV(nullptr, 0, format, arguments); }

int MeasureWide(const char16_t* format, va_list arguments) {
    char16_t* swapped = qvSwapFormatWidth(format);
    // Reported like a formatting error, which makes FormatInto give up.
    if (!swapped) return -1;
    const int length = FbxFormatWideV(nullptr, 0, swapped, arguments);
    FbxFree(swapped);
    return length;
}

// The formatting loop of both classes: a buffer of `size` characters, the
// formatter offered one less; while the output does not fit, the buffer
// doubles. The length the formatter measures tells how often, so a second
// pass always fits and a formatting error ends the loop at once.
template <typename Char>
uint32_t FormatInto(TextBuffer<Char>& value, uint32_t size, uint32_t max, const Char* format, va_list arguments,
                    Formatter<Char> formatter, Measure<Char> measure, bool& changed) {
    changed = false;
    if (!format) return qvStringBase::npos;
    // At least 2, because s - 1 is offered to the formatter and because doubling a 0 would go on
    // for ever.
    uint64_t s = size < 2 ? 2 : size;
    for (int pass = 0; pass < 2; ++pass) {
        if (s >= max) return qvStringBase::npos;
        Char* buffer = static_cast<Char*>(FbxMalloc(static_cast<size_t>(s) * sizeof(Char)));
        if (!buffer) return qvStringBase::npos;
        va_list copy;
        // A formatter uses up the va_list it is given, and up to three calls read the same
        // arguments, so each gets a copy.
        va_copy(copy, arguments);
        const int written = formatter(buffer, static_cast<size_t>(s - 1), format, copy);
        va_end(copy);
        if (written >= 0) {
            // The value changes only here, after the output is complete, so the arguments may
            // point into its own text. Empty output counts as no change: the value keeps its text
            // and the result is npos.
            changed = written > 0 && value.Assign(buffer, static_cast<uint32_t>(written), max);
            FbxFree(buffer);
            return changed ? value.Length() : qvStringBase::npos;
        }
        FbxFree(buffer);
        if (pass == 1) break;
        va_copy(copy, arguments);
        // An output of 300 with s at 256 leads to 512 for the second pass. If the doubling reaches
        // `max`, the check at the top of the loop refuses the size.
        const int needed = measure(format, copy);
        va_end(copy);
        if (needed < 0) break;
        // A success needs the output and two characters more.
        while (s < max && static_cast<uint64_t>(needed) + 2 >= s) s *= 2;
    }
    return qvStringBase::npos;
}

}  // namespace

// ---------------------------------------------------------------------------

qvNarrowString::qvNarrowString(const char* text) { mValue.Assign(text, TextLength(text), MaxLength()); }

// `count` is taken as given, without looking for a terminator, so `text` must have that many
// characters, and zeros among them become part of the string.
qvNarrowString::qvNarrowString(const char* text, uint32_t count) {
    if (text) mValue.Assign(text, count, MaxLength());
}

qvNarrowString::qvNarrowString(char c) { mValue.Assign(&c, 1, MaxLength()); }

qvNarrowString::qvNarrowString(uint32_t count, char fill) {
    // Prepare leaves the units unset, so they must be filled; for a count of 0 it returns null and
    // the string stays empty.
    if (char* data = mValue.Prepare(count, MaxLength())) std::memset(data, fill, count);
}

// Swapping needs no allocation, which lets the move be noexcept.
qvNarrowString::qvNarrowString(qvNarrowString&& other) noexcept { mValue.Swap(other.mValue); }

qvNarrowString& qvNarrowString::operator=(const qvNarrowString& other) {
    qvStringOf::operator=(other);
    return *this;
}

qvNarrowString& qvNarrowString::operator=(qvNarrowString&& other) noexcept {
    if (this != &other) mValue.Swap(other.mValue);
    return *this;
}

// Replaces the whole text through Splice, which allows `text` to point into this string's own
// block. Null empties the string.
qvNarrowString& qvNarrowString::operator=(const char* text) { return Splice(0, Length(), text, TextLength(text)); }

qvNarrowString* qvNarrowString::Create() { return FbxConstructNew<qvNarrowString>(); }
qvNarrowString* qvNarrowString::Create(const qvNarrowString& other) { return FbxConstructNew<qvNarrowString>(other); }
qvNarrowString* qvNarrowString::Create(const char* text) { return FbxConstructNew<qvNarrowString>(text); }
void qvNarrowString::Release(qvNarrowString* string) { FbxDestroyAndFree(string); }

uint32_t qvNarrowString::Format(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // 256 is the first buffer size to try, not a limit on the output.
    const uint32_t length = FormatV(256, format, arguments);
    va_end(arguments);
    return length;
}

uint32_t qvNarrowString::Format(uint32_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const uint32_t length = FormatV(size, format, arguments);
    va_end(arguments);
    return length;
}

uint32_t qvNarrowString::FormatV(const char* format, va_list arguments) { return FormatV(256, format, arguments); }

uint32_t qvNarrowString::FormatV(uint32_t size, const char* format, va_list arguments) {
    bool changed = false;
    const uint32_t length =
        FormatInto<char>(mValue, size, MaxLength(), format, arguments, qvVsnprintf, MeasureNarrow, changed);
    if (changed) Changed();
    return length;
}

// ---------------------------------------------------------------------------

qvString::qvString(const char16_t* text) { mValue.Assign(text, TextLength(text), MaxLength()); }

qvString::qvString(const char16_t* text, uint32_t count) {
    if (text) mValue.Assign(text, count, MaxLength());
}

qvString::qvString(char16_t c) { mValue.Assign(&c, 1, MaxLength()); }

qvString::qvString(uint32_t count, char16_t fill) {
    if (char16_t* data = mValue.Prepare(count, MaxLength()))
        for (uint32_t i = 0; i < count; ++i) data[i] = fill;
}

qvString::qvString(const char* text, qvTextEncoding encoding) { SetNarrow(text, encoding); }

qvString::qvString(const qvNarrowString& text, qvTextEncoding encoding) { SetNarrow(text.GetText(), encoding); }

qvString::qvString(char c, qvTextEncoding encoding) {
    // SetNarrow reads up to a terminator, so the character needs one behind it; a `c` of zero
    // gives an empty string.
    const char text[2] = {c, '\0'};
    SetNarrow(text, encoding);
}

qvString::qvString(uint32_t count, char fill, qvTextEncoding encoding) {
    const qvNarrowString text(count, fill);
    SetNarrow(text.GetText(), encoding);
}

qvString::qvString(const qvString& other) : qvStringOf(other) {}

// The narrow cache moves along with its flag and encoding: it still matches the text, and
// separating the four would pair a cache with the wrong text.
qvString::qvString(qvString&& other) noexcept {
    mValue.Swap(other.mValue);
    mNarrow.Swap(other.mNarrow);
    std::swap(mStale, other.mStale);
    std::swap(mCachedEncoding, other.mCachedEncoding);
}

qvString& qvString::operator=(const qvString& other) {
    qvStringOf::operator=(other);
    return *this;
}

qvString& qvString::operator=(qvString&& other) noexcept {
    if (this != &other) {
        mValue.Swap(other.mValue);
        mNarrow.Swap(other.mNarrow);
        std::swap(mStale, other.mStale);
        std::swap(mCachedEncoding, other.mCachedEncoding);
    }
    return *this;
}

qvString& qvString::operator=(const char16_t* text) { return Splice(0, Length(), text, TextLength(text)); }

// Decoding into a separate string first allows `text` to be this string's own narrow cache. When
// decoding fails, the new string is empty and so is the result, unlike SetNarrow, which keeps the
// old text.
qvString& qvString::Assign(const char* text, qvTextEncoding encoding) {
    qvString decoded(text, encoding);
    mValue.Swap(decoded.mValue);
    Changed();
    return *this;
}

qvString& qvString::Assign(const qvNarrowString& text, qvTextEncoding encoding) {
    return Assign(text.GetText(), encoding);
}

qvString* qvString::Create() { return FbxConstructNew<qvString>(); }
qvString* qvString::Create(const qvString& other) { return FbxConstructNew<qvString>(other); }
qvString* qvString::Create(const char* text, qvTextEncoding encoding) {
    return FbxConstructNew<qvString>(text, encoding);
}
void qvString::Release(qvString* string) { FbxDestroyAndFree(string); }

// Both encodings share one buffer, so the returned pointer holds only until the text changes or
// the other encoding is asked for. The converter runs twice, first to measure and then to write;
// an encoding other than UTF-8 is taken as local.
const char* qvString::GetNarrow(qvTextEncoding encoding) {
    const qvTextEncoding wanted = encoding == qvEncodingUtf8 ? qvEncodingUtf8 : qvEncodingLocal;
    if (!mStale && mCachedEncoding == wanted) return mNarrow.Text();
    const int units = static_cast<int>(Length());
    const int bytes = units == 0                ? 0
                      : wanted == qvEncodingUtf8 ? qvWideToUtf8(GetWide(), units, nullptr, 0)
                                                 : qvWideToLocal(GetWide(), units, nullptr, 0);
    if (bytes <= 0) {
        mNarrow.Truncate(0);
    } else {
        // Prepare reserves one unit beyond the length for the terminator, which is why bytes + 1
        // can be offered below.
        char* data = mNarrow.Prepare(static_cast<uint32_t>(bytes), qv_detail::kMaxLength<char>);
        const int written = !data                     ? 0
                            : wanted == qvEncodingUtf8 ? qvWideToUtf8(GetWide(), units, data, bytes + 1)
                                                       : qvWideToLocal(GetWide(), units, data, bytes + 1);
        if (written <= 0) {
            // Nothing to show for it: the next call tries again.
            mNarrow.Truncate(0);
            return mNarrow.Text();
        }
        mNarrow.Truncate(static_cast<uint32_t>(written));
    }
    mCachedEncoding = wanted;
    mStale = false;
    return mNarrow.Text();
}

// The conversion has to run first, since it sets the length read next. The result is at least 1
// for the terminator, and 1 for a non-empty string means that the conversion gave nothing.
uint32_t qvString::GetNarrowByteSize(qvTextEncoding encoding) {
    GetNarrow(encoding);
    return mNarrow.Length() + 1;
}

char* qvString::DuplicateNarrow(qvTextEncoding encoding) {
    const char* text = GetNarrow(encoding);
    char* copy = static_cast<char*>(FbxMalloc(static_cast<size_t>(mNarrow.Length()) + 1));
    if (copy) std::memcpy(copy, text, static_cast<size_t>(mNarrow.Length()) + 1);
    return copy;
}

qvNarrowString qvString::ToNarrowString() {
    // Comes before mNarrow.Length() is read, as it may convert the text again.
    const char* text = GetUtf8();
    return qvNarrowString(text, mNarrow.Length());
}

void qvString::SetNarrow(const char* text, qvTextEncoding encoding) {
    // Null and empty input empty the string, whereas input that cannot be decoded leaves it as it
    // was.
    if (!text || !*text) {
        if (!IsEmpty()) Erase(0);
        return;
    }
    const bool utf8 = encoding == qvEncodingUtf8;
    const int length = static_cast<int>(std::strlen(text));
    const int units = utf8 ? qvUtf8ToWide(text, -1, nullptr, 0) : qvLocalToWide(text, length, nullptr, 0);
    if (units <= 0) return;
    // Decoded aside first, so that a failure leaves the value as it was.
    TextBuffer<char16_t> decoded;
    char16_t* data = decoded.Prepare(static_cast<uint32_t>(units), MaxLength());
    if (!data) return;
    const int written = utf8 ? qvUtf8ToWide(text, -1, data, units + 1) : qvLocalToWide(text, length, data, units + 1);
    if (written <= 0) return;
    decoded.Truncate(static_cast<uint32_t>(written));
    mValue.Swap(decoded);
    Changed();
}

qvString& qvString::ReplaceAll(const qvString& find, const qvString& replacement) {
    // The texts are read while this string changes: copies of this one.
    if (&find == this || &replacement == this) {
        const qvString findCopy(find);
        const qvString replacementCopy(replacement);
        // A copy that failed is shorter than its source, and going on would search for or insert
        // the wrong text. The call below does not come back here, as neither copy is this string.
        if (findCopy.Length() != find.Length() || replacementCopy.Length() != replacement.Length()) return *this;
        return ReplaceAll(findCopy, replacementCopy);
    }
    const uint32_t findLength = find.Length();
    const uint32_t replacementLength = replacement.Length();
    if (IsEmpty() || findLength == 0) return *this;
    // The search goes on behind each replacement, so inserted text is not searched: "aa" with "a"
    // replaced by "ab" becomes "aba", is searched from 2 and ends as "abab". Replacements already
    // made stay when a later one fails.
    for (uint32_t i = Find(find, 0); i != npos;) {
        // A replacement that cannot be stored ends the walk rather than
        // finding the same place again.
        if (!mValue.Splice(i, findLength, replacement.GetWide(), replacementLength, MaxLength())) break;
        Changed();
        if (static_cast<uint64_t>(i) + replacementLength >= Length() || IsEmpty()) break;
        i = Find(find, i + replacementLength);
    }
    return *this;
}

qvString& qvString::ReplaceAll(const char16_t* find, const char16_t* replacement) {
    // The copies allow both arguments to point into this string, whose block may change during the
    // replacing.
    const qvString findText(find);
    const qvString replacementText(replacement);
    if (findText.Length() != TextLength(find) || replacementText.Length() != TextLength(replacement)) return *this;
    return ReplaceAll(findText, replacementText);
}

uint32_t qvString::Format(const char16_t* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const uint32_t length = FormatV(256, format, arguments);
    va_end(arguments);
    return length;
}

uint32_t qvString::Format(uint32_t size, const char16_t* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const uint32_t length = FormatV(size, format, arguments);
    va_end(arguments);
    return length;
}

uint32_t qvString::FormatV(const char16_t* format, va_list arguments) { return FormatV(256, format, arguments); }

uint32_t qvString::FormatV(uint32_t size, const char16_t* format, va_list arguments) {
    bool changed = false;
    const uint32_t length =
        FormatInto<char16_t>(mValue, size, MaxLength(), format, arguments, qvVsnwprintf, MeasureWide, changed);
    if (changed) Changed();
    return length;
}

uint32_t qvString::Format(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const uint32_t length = FormatV(256, format, arguments);
    va_end(arguments);
    return length;
}

uint32_t qvString::Format(uint32_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const uint32_t length = FormatV(size, format, arguments);
    va_end(arguments);
    return length;
}

uint32_t qvString::FormatV(const char* format, va_list arguments) { return FormatV(256, format, arguments); }

uint32_t qvString::FormatV(uint32_t size, const char* format, va_list arguments) {
    if (!format) return npos;
    // The arguments are read by the wide formatter although the format came in narrow. `wide` has
    // to live until that call returns, since just its pointer is passed on.
    const qvString wide(format, qvEncodingLocal);
    return FormatV(size, wide.GetWide(), arguments);
}

// ---------------------------------------------------------------------------

qvStringBase& Append(qvStringBase& target, const qvStringBase& other) { return target.Append(other); }
void Swap(qvNarrowString& a, qvNarrowString& b) { a.Swap(b); }
void Swap(qvString& a, qvString& b) { a.Swap(b); }

// The ordering operators rest on Compare and so follow unit values; an order that suits the locale
// needs Collate.
bool operator==(const qvNarrowString& a, const qvNarrowString& b) { return a.Compare(b) == 0; }
bool operator!=(const qvNarrowString& a, const qvNarrowString& b) { return a.Compare(b) != 0; }
bool operator<(const qvNarrowString& a, const qvNarrowString& b) { return a.Compare(b) < 0; }
bool operator>(const qvNarrowString& a, const qvNarrowString& b) { return a.Compare(b) > 0; }
bool operator<=(const qvNarrowString& a, const qvNarrowString& b) { return a.Compare(b) <= 0; }
bool operator>=(const qvNarrowString& a, const qvNarrowString& b) { return a.Compare(b) >= 0; }
bool operator==(const qvNarrowString& a, const char* b) { return a.Compare(b) == 0; }
bool operator==(const qvString& a, const qvString& b) { return a.Compare(b) == 0; }
bool operator!=(const qvString& a, const qvString& b) { return a.Compare(b) != 0; }
bool operator<(const qvString& a, const qvString& b) { return a.Compare(b) < 0; }
bool operator>(const qvString& a, const qvString& b) { return a.Compare(b) > 0; }
bool operator<=(const qvString& a, const qvString& b) { return a.Compare(b) <= 0; }
bool operator>=(const qvString& a, const qvString& b) { return a.Compare(b) >= 0; }
bool operator==(const qvString& a, const char16_t* b) { return a.Compare(b) == 0; }
bool operator!=(const qvString& a, const char16_t* b) { return a.Compare(b) != 0; }
// True only for a text of exactly one unit; a longer text that starts with `b` is not equal.
bool operator==(const qvString& a, char16_t b) { return a.Length() == 1 && a.CharAt(0) == b; }

qvNarrowString operator+(const qvNarrowString& a, const qvNarrowString& b) {
    qvNarrowString result(a);
    result.Append(b);
    return result;
}

qvString operator+(const qvString& a, const qvString& b) {
    qvString result(a);
    result.Append(b);
    return result;
}

qvString operator+(const qvString& a, const char16_t* b) {
    qvString result(a);
    result.Append(b);
    return result;
}

qvString operator+(const qvString& a, char16_t b) {
    qvString result(a);
    result.Append(b);
    return result;
}

namespace {

// `destination` is taken as raw storage: a live string there would be overwritten without its
// destructor and leak its block.
void* CopyOneString(void* destination, const void* source) {
    return new (destination) qvString(*static_cast<const qvString*>(source));
}

void* CopyStringRange(void* destination, const void* source, int count) {
    qvString* to = static_cast<qvString*>(destination);
    const qvString* from = static_cast<const qvString*>(source);
    for (int i = 0; i < count; ++i) new (to + i) qvString(from[i]);
    return destination;
}

// Ends the element's life but leaves its storage to the array.
void* DestroyOneString(void* element) {
    static_cast<qvString*>(element)->~qvString();
    return element;
}

void* DestroyStringRange(void* first, int count) {
    qvString* strings = static_cast<qvString*>(first);
    for (int i = 0; i < count; ++i) strings[i].~qvString();
    return first;
}

// Counts in elements, not bytes, and is defined only for pointers into one block.
int StringDistance(const void* end, const void* begin) {
    return static_cast<int>(static_cast<const qvString*>(end) - static_cast<const qvString*>(begin));
}

// Gives the array, which works on untyped pointers, the means to copy, destroy and count qvString
// elements.
const FbxTypedArrayType kStringArrayType = {CopyOneString,      CopyStringRange, DestroyOneString,
                                            DestroyStringRange, StringDistance,  sizeof(qvString)};

}  // namespace

const FbxTypedArrayType* qvStringArrayType() { return &kStringArrayType; }

// A string copy fails without notice, so success needs three signs: PushCopy agrees, the count
// grew by one, and the new element has the full length. A text of 10 units stored with length 0 is
// popped again and false returned. `before` doubles as the index of the new element.
bool qvStringArrayPush(FbxTypedArray& array, const qvString& value) {
    const int before = array.GetCount();
    if (!array.PushCopy(&value) || array.GetCount() != before + 1) return false;
    if (qvStringArrayAt(array, before).Length() != value.Length()) {
        array.PopBack();
        return false;
    }
    return true;
}

}  // namespace orvan
