// The ASCII form of array values: "*N {", an indented "a: " and the values
// separated by commas, the line broken once it runs past the wrap column.

#include <cinttypes>
#include <cstring>
#include <type_traits>

#include "core/number_format.h"
#include "io/fbx/array_source.h"
#include "io/fbx/field_file_impl.h"

namespace orvan {
namespace {

constexpr size_t kNumberTextSize = 1024;
constexpr int64_t kAsciiWrapColumn = 2048;
// Values are taken from the source this many bytes at a time.
constexpr size_t kRunBytes = 4096;

// The text of one value, per element type.
template <typename T>
struct ValueText;

template <>
struct ValueText<signed char> {
    static int Format(char* text, signed char v) { return FbxFormat(text, kNumberTextSize, "%d", v); }
};
template <>
struct ValueText<unsigned char> {
    static int Format(char* text, unsigned char v) { return FbxFormat(text, kNumberTextSize, "%u", v); }
};
template <>
struct ValueText<bool> {
    // The stored byte itself, as the binary form has it.
    static int Format(char* text, unsigned char byte) { return FbxFormat(text, kNumberTextSize, "%d", byte); }
};
template <>
struct ValueText<int16_t> {
    static int Format(char* text, int16_t v) { return FbxFormat(text, kNumberTextSize, "%hd", v); }
};
template <>
struct ValueText<uint16_t> {
    static int Format(char* text, uint16_t v) { return FbxFormat(text, kNumberTextSize, "%hu", v); }
};
template <>
struct ValueText<int32_t> {
    static int Format(char* text, int32_t v) { return FbxFormat(text, kNumberTextSize, "%" PRId32, v); }
};
template <>
struct ValueText<uint32_t> {
    static int Format(char* text, uint32_t v) { return FbxFormat(text, kNumberTextSize, "%" PRIu32, v); }
};
template <>
struct ValueText<float> {
    static int Format(char* text, float v) {
        return FbxFormat(text, kNumberTextSize, "%.7g", static_cast<double>(v));
    }
};
template <>
struct ValueText<int64_t> {
    static int Format(char* text, int64_t v) { return FbxFormat(text, kNumberTextSize, "%" PRId64, v); }
};
template <>
struct ValueText<uint64_t> {
    static int Format(char* text, uint64_t v) { return FbxFormat(text, kNumberTextSize, "%" PRIu64, v); }
};
template <>
struct ValueText<double> {
    static int Format(char* text, double v) { return FbxFormat(text, kNumberTextSize, "%.15g", v); }
};

}  // namespace

template <typename T>
void FbxFieldFileImpl::WriteArrayText(int32_t count, const FbxArraySource& source, int32_t valuesPerElement) {
    const int64_t values = static_cast<int64_t>(count) * valuesPerElement;
    char text[kNumberTextSize];
    // The column runs on from the field's line: the header's line feed and
    // the tabs are not taken off, as the wrap rule counts them.
    int64_t column = mColumn;

    if (mValueCount > 1) WriteBytes(",", 1);
    int length = FbxFormat(text, sizeof text, "*%" PRId64 " {\n", values);
    WriteBytes(text, static_cast<size_t>(length));
    column += length;
    WriteIndent(1);
    WriteBytes("a: ", 3);
    column += 3;
    if (column > kAsciiWrapColumn) {
        WriteBytes("\n", 1);
        column = 0;
    }

    // Bool values are read as the bytes they are stored as.
    using Stored = std::conditional_t<std::is_same<T, bool>::value, unsigned char, T>;
    constexpr int64_t kPerRun = static_cast<int64_t>(kRunBytes / sizeof(T));
    Stored run[kPerRun];
    for (int64_t first = 0; first < values; first += kPerRun) {
        const int64_t n = values - first < kPerRun ? values - first : kPerRun;
        source.Fill(first, n, run);
        for (int64_t k = 0; k < n; ++k) {
            const int64_t v = first + k;
            length = ValueText<T>::Format(text, run[k]);
            if (length < 0) length = 0;
            WriteBytes(text, static_cast<size_t>(length));
            column += length;
            if (v + 1 < values) {
                WriteBytes(",", 1);
                column += 1;
            }
            // The wrap is checked after each whole element.
            if ((v + 1) % valuesPerElement == 0 && column > kAsciiWrapColumn) {
                WriteBytes("\n", 1);
                column = 0;
            }
        }
    }
    if (column > 0) WriteBytes("\n", 1);
    WriteIndent(0);
    WriteBytes("} ", 2);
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
