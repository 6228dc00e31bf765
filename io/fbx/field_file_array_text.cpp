// The ASCII form of array values: "*N {", an indented "a: " and the values
// separated by commas, the line broken once it runs past the wrap column.

#include <cstring>
#include <type_traits>

#include "core/number_format.h"
#include "io/fbx/array_source.h"
#include "io/fbx/field_file_impl.h"

namespace orvan {
namespace {

constexpr int64_t kAsciiWrapColumn = 2048;
// Values are taken from the source this many bytes at a time.
constexpr size_t kRunBytes = 4096;
// The text is gathered here and handed to the stream this many bytes at a
// time: a write down the stream chain per value cost more than the value's
// digits. Kept on the stack, small enough for the short stacks of host
// threads.
constexpr size_t kTextBytes = 8192;

// The text of one value, per element type, and the most bytes it takes.
template <typename T>
struct ValueText {
    static constexpr size_t kRoom = kFbxDecimalTextRoom;
    static size_t Format(char* out, T v) { return FbxFormatDecimal(out, v); }
};
template <>
struct ValueText<bool> {
    // The stored byte itself, as the binary form has it.
    static constexpr size_t kRoom = kFbxDecimalTextRoom;
    static size_t Format(char* out, unsigned char byte) { return FbxFormatDecimal(out, byte); }
};
template <>
struct ValueText<float> {
    static constexpr size_t kRoom = FbxGeneralTextRoom(7);
    static size_t Format(char* out, float v) { return FbxFormatGeneral(out, static_cast<double>(v), 7); }
};
template <>
struct ValueText<double> {
    static constexpr size_t kRoom = FbxGeneralTextRoom(15);
    static size_t Format(char* out, double v) { return FbxFormatGeneral(out, v, 15); }
};

/// The bytes of one array's text on their way to the file, written out
/// whenever the next piece would not fit.
class TextBuffer {
public:
    explicit TextBuffer(FbxFieldFileImpl& file) : mFile(file), mUsed(0) {}
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    /// Where the next `size` bytes (at most kTextBytes) go; hand the end of
    /// what was stored to Commit.
    char* Reserve(size_t size) {
        if (kTextBytes - mUsed < size) Flush();
        return mText + mUsed;
    }
    void Commit(const char* end) { mUsed = static_cast<size_t>(end - mText); }
    void Append(const char* bytes, size_t size) {
        char* at = Reserve(size);
        std::memcpy(at, bytes, size);
        Commit(at + size);
    }
    void Repeat(char c, int count) {
        for (int i = 0; i < count; ++i) Append(&c, 1);
    }
    void Flush() {
        mFile.WriteBytes(mText, mUsed);
        mUsed = 0;
    }

private:
    FbxFieldFileImpl& mFile;
    size_t mUsed;
    char mText[kTextBytes];
};

}  // namespace

template <typename T>
void FbxFieldFileImpl::WriteArrayText(int32_t count, const FbxArraySource& source, int32_t valuesPerElement) {
    const int64_t values = static_cast<int64_t>(count) * valuesPerElement;
    TextBuffer text(*this);
    // The column runs on from the field's line: the header's line feed and
    // the tabs are not taken off, as the wrap rule counts them.
    int64_t column = mColumn;

    if (mValueCount > 1) text.Append(",", 1);
    char* const header = text.Reserve(kFbxDecimalTextRoom + 4);
    char* at = header;
    *at++ = '*';
    at += FbxFormatSignedDecimal(at, values);
    std::memcpy(at, " {\n", 3);
    at += 3;
    column += at - header;
    text.Commit(at);
    // The caller checked that the file can write, which no byte written
    // since changes: the indent is the block depth's tabs, as WriteIndent has it.
    text.Repeat('\t', mBlockDepth + 1);
    text.Append("a: ", 3);
    column += 3;
    if (column > kAsciiWrapColumn) {
        text.Append("\n", 1);
        column = 0;
    }

    // Bool values are read as the bytes they are stored as.
    using Stored = std::conditional_t<std::is_same<T, bool>::value, unsigned char, T>;
    constexpr int64_t kPerRun = static_cast<int64_t>(kRunBytes / sizeof(T));
    // A value, its comma and a line feed.
    constexpr size_t kValueRoom = ValueText<T>::kRoom + 2;
    Stored run[kPerRun];
    // Values still to come in the current element: the wrap is checked
    // after each whole element.
    int32_t inElement = valuesPerElement;
    for (int64_t first = 0; first < values; first += kPerRun) {
        const int64_t n = values - first < kPerRun ? values - first : kPerRun;
        source.Fill(first, n, run);
        for (int64_t k = 0; k < n; ++k) {
            char* const start = text.Reserve(kValueRoom);
            char* end = start + ValueText<T>::Format(start, run[k]);
            if (first + k + 1 < values) *end++ = ',';
            column += end - start;
            if (--inElement == 0) {
                inElement = valuesPerElement;
                if (column > kAsciiWrapColumn) {
                    *end++ = '\n';
                    column = 0;
                }
            }
            text.Commit(end);
        }
    }
    if (column > 0) text.Append("\n", 1);
    text.Repeat('\t', mBlockDepth);
    text.Append("} ", 2);
    text.Flush();
    mColumn = 2;
}

template void FbxFieldFileImpl::WriteArrayText<signed char>(int32_t, const FbxArraySource&, int32_t);
template void FbxFieldFileImpl::WriteArrayText<unsigned char>(int32_t, const FbxArraySource&, int32_t);
template void FbxFieldFileImpl::WriteArrayText<bool>(int32_t, const FbxArraySource&, int32_t);
template void FbxFieldFileImpl::WriteArrayText<int16_t>(int32_t, const FbxArraySource&, int32_t);
template void FbxFieldFileImpl::WriteArrayText<uint16_t>(int32_t, const FbxArraySource&, int32_t);
template void FbxFieldFileImpl::WriteArrayText<int32_t>(int32_t, const FbxArraySource&, int32_t);
template void FbxFieldFileImpl::WriteArrayText<uint32_t>(int32_t, const FbxArraySource&, int32_t);
template void FbxFieldFileImpl::WriteArrayText<float>(int32_t, const FbxArraySource&, int32_t);
template void FbxFieldFileImpl::WriteArrayText<int64_t>(int32_t, const FbxArraySource&, int32_t);
template void FbxFieldFileImpl::WriteArrayText<uint64_t>(int32_t, const FbxArraySource&, int32_t);
template void FbxFieldFileImpl::WriteArrayText<double>(int32_t, const FbxArraySource&, int32_t);

}  // namespace orvan
