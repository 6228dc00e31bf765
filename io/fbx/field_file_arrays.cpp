// Array values of the field file: validation, the binary header with its
// raw or deflated data, and the ASCII value list.

#include "io/fbx/field_file.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/number_format.h"
#include "io/fbx/array_compressor.h"
#include "io/fbx/field_file_impl.h"
#include "io/field_stream.h"
#include "io/status.h"

namespace orvan {
namespace {

static_assert(sizeof(bool) == 1, "bool arrays are stored one byte per value");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "array values are written in memory order, little-endian");

constexpr size_t kNumberTextSize = 1024;
constexpr int64_t kMaxArrayValues = 0x40000000;
// The byte length and the record lengths are 32-bit fields; raw data is
// capped like raw values so that no length can wrap.
constexpr int64_t kMaxArrayBytes = INT32_MAX;
constexpr int64_t kAsciiWrapColumn = 2048;
constexpr uint32_t kArrayHeaderSize = 12;
const char kCompressError[] = "Error writing compressed array data";

// Type code and ASCII text of one value, per element type.
template <typename T>
struct ArrayElement;

template <>
struct ArrayElement<signed char> {
    static constexpr char kCode = 'c';
    static int Format(char* text, signed char v) { return FbxFormat(text, kNumberTextSize, "%d", v); }
};
template <>
struct ArrayElement<unsigned char> {
    static constexpr char kCode = 'c';
    static int Format(char* text, unsigned char v) { return FbxFormat(text, kNumberTextSize, "%u", v); }
};
template <>
struct ArrayElement<bool> {
    static constexpr char kCode = 'b';
    // The stored byte itself, as the binary form has it.
    static int Format(char* text, bool v) {
        unsigned char byte;
        std::memcpy(&byte, &v, 1);
        return FbxFormat(text, kNumberTextSize, "%d", byte);
    }
};
template <>
struct ArrayElement<int16_t> {
    static constexpr char kCode = 'h';
    static int Format(char* text, int16_t v) { return FbxFormat(text, kNumberTextSize, "%hd", v); }
};
template <>
struct ArrayElement<uint16_t> {
    static constexpr char kCode = 'h';
    static int Format(char* text, uint16_t v) { return FbxFormat(text, kNumberTextSize, "%hu", v); }
};
template <>
struct ArrayElement<int32_t> {
    static constexpr char kCode = 'i';
    static int Format(char* text, int32_t v) { return FbxFormat(text, kNumberTextSize, "%" PRId32, v); }
};
template <>
struct ArrayElement<uint32_t> {
    static constexpr char kCode = 'i';
    static int Format(char* text, uint32_t v) { return FbxFormat(text, kNumberTextSize, "%" PRIu32, v); }
};
template <>
struct ArrayElement<float> {
    static constexpr char kCode = 'f';
    static int Format(char* text, float v) {
        return FbxFormat(text, kNumberTextSize, "%.7g", static_cast<double>(v));
    }
};
template <>
struct ArrayElement<int64_t> {
    static constexpr char kCode = 'l';
    static int Format(char* text, int64_t v) { return FbxFormat(text, kNumberTextSize, "%" PRId64, v); }
};
template <>
struct ArrayElement<uint64_t> {
    static constexpr char kCode = 'l';
    static int Format(char* text, uint64_t v) { return FbxFormat(text, kNumberTextSize, "%" PRIu64, v); }
};
template <>
struct ArrayElement<double> {
    static constexpr char kCode = 'd';
    static int Format(char* text, double v) { return FbxFormat(text, kNumberTextSize, "%.15g", v); }
};

// Strided elements need not be aligned for their type.
template <typename T>
T LoadValue(const unsigned char* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

// The distance between two elements: a stride of 0 means packed.
int64_t ElementStep(int32_t valuesPerElement, int32_t stride, size_t width) {
    return stride == 0 ? static_cast<int64_t>(valuesPerElement) * static_cast<int64_t>(width) : stride;
}

}  // namespace

bool FbxFieldFileImpl::CheckArrayWrite(int32_t count, const void* data, int32_t valuesPerElement) {
    if (!CanWrite()) return false;
    const char* message = nullptr;
    if (mValueCount == 0)
        message = "Write field error : Field not opened";
    else if (count < 0)
        message = "Write Array Count : negative count";
    else if (count > 0 && !data)
        message = "Write Field Error : NULL pointer received";
    else if (!mFbx7Features)
        message = "Write field error : Arrays are not supported in FBX files versions prior to 7.0";
    else if (valuesPerElement < 1)
        message = "Write Array Error : Size must be at least one";
    // A 64-bit product: in 32 bits 2^30 × 4 wraps to 0 and would pass.
    else if (static_cast<int64_t>(count) * valuesPerElement > kMaxArrayValues)
        message = "Write Array Error : Attempt to write too many entries in the array";
    if (message) {
        ReportError(FbxStatus::InvalidParameter, message);
        return false;
    }
    return true;
}

template <typename T>
void FbxFieldFileImpl::WriteArray(int32_t count, const T* data, int32_t valuesPerElement, int32_t stride,
                                  char typeCode) {
    if (!CheckArrayWrite(count, data, valuesPerElement)) return;
    const int64_t values = static_cast<int64_t>(count) * valuesPerElement;
    const int64_t rawLength = values * static_cast<int64_t>(sizeof(T));
    if (rawLength > kMaxArrayBytes) {
        ReportError(FbxStatus::InvalidParameter, "Write Array Error : Array data too large for the file");
        return;
    }

    if (!mBinary) {
        WriteArrayText(count, data, valuesPerElement, stride);
    } else {
        WriteUInt8(static_cast<uint8_t>(typeCode ? typeCode : ArrayElement<T>::kCode));
        const bool compress = mCompressArrays && rawLength >= mCompressMinSize &&
                              FbxArrayCompressor::ShouldCompress(data, count, valuesPerElement, stride, sizeof(T));
        const uint32_t encoding = compress ? 1 : 0;
        // The header is written with the raw length first and patched when
        // the data came out at another length (deflated, or cut short).
        const int64_t headerPosition = mStream->Tell();
        if (headerPosition < 0) {
            mWriteFailed = true;
            ReportError(FbxStatus::UnknownError);
            return;
        }
        WriteUInt32(static_cast<uint32_t>(values));
        WriteUInt32(encoding);
        WriteUInt32(static_cast<uint32_t>(rawLength));
        // Data behind a header that did not reach the stream would only
        // misplace the bytes that follow.
        if (StreamFailed()) {
            CheckStream();
            return;
        }
        const int64_t dataLength = WriteArrayData(count, data, valuesPerElement, stride, compress);
        if (dataLength != rawLength) {
            const int64_t end = mStream->Tell();
            if (end < 0 || mStream->Seek(headerPosition, 0) != 0) {
                mWriteFailed = true;
            } else {
                WriteUInt32(static_cast<uint32_t>(values));
                WriteUInt32(encoding);
                WriteUInt32(static_cast<uint32_t>(dataLength));
                if (mStream->Seek(end, 0) != 0) mWriteFailed = true;
            }
        }
        FbxFieldFileLevel& level = mLevels[mRecordDepth];
        ++level.mPropertyCount;
        level.mPropertyLength += 1 + kArrayHeaderSize + static_cast<uint32_t>(dataLength);
    }
    ++mValueCount;
    CheckStream();
}

template <typename T>
int64_t FbxFieldFileImpl::WriteArrayData(int32_t count, const T* data, int32_t valuesPerElement, int32_t stride,
                                         bool compress) {
    const int64_t width = static_cast<int64_t>(sizeof(T));
    const int64_t elementBytes = valuesPerElement * width;
    const int64_t step = ElementStep(valuesPerElement, stride, sizeof(T));
    const int64_t rawLength = elementBytes * count;
    if (rawLength == 0) return 0;

    if (compress) {
        FbxArrayCompressor compressor;
        FbxStreamCompressSink sink(mStream);
        int64_t result = 0;
        if (compressor.SetLevel(mCompressLevel)) {
            // A packed array is at hand as one block of bytes: the buffer
            // compressor takes it whole (in blocks on worker threads when
            // large); strided values go through zlib's streaming deflate.
            if (step == elementBytes)
                result = compressor.CompressPacked(sink, data, rawLength);
            else
                result = compressor.CompressArray(sink, data, count, valuesPerElement, static_cast<int32_t>(step),
                                                  static_cast<int32_t>(width));
        }
        if (result < 1) {
            if (compressor.OutOfMemory())
                ReportError(FbxStatus::InsufficientMemory);
            else
                ReportError(FbxStatus::UnknownError, kCompressError);
            return -result;
        }
        return result;
    }

    if (step == elementBytes) {
        const size_t written = mStream->Write(data, static_cast<size_t>(rawLength));
        if (written != static_cast<size_t>(rawLength)) mWriteFailed = true;
        return static_cast<int64_t>(written);
    }
    const unsigned char* element = reinterpret_cast<const unsigned char*>(data);
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i, element += step) {
        const size_t written = mStream->Write(element, static_cast<size_t>(elementBytes));
        total += static_cast<int64_t>(written);
        if (written != static_cast<size_t>(elementBytes)) {
            mWriteFailed = true;
            break;
        }
    }
    return total;
}

template <typename T>
void FbxFieldFileImpl::WriteArrayText(int32_t count, const T* data, int32_t valuesPerElement, int32_t stride) {
    const int64_t step = ElementStep(valuesPerElement, stride, sizeof(T));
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

    const unsigned char* element = reinterpret_cast<const unsigned char*>(data);
    for (int32_t i = 0; i < count; ++i, element += step) {
        for (int32_t v = 0; v < valuesPerElement; ++v) {
            length = ArrayElement<T>::Format(text, LoadValue<T>(element + v * sizeof(T)));
            if (length < 0) length = 0;
            WriteBytes(text, static_cast<size_t>(length));
            column += length;
            if (v + 1 < valuesPerElement) {
                WriteBytes(",", 1);
                column += 1;
            }
        }
        if (i + 1 < count) {
            WriteBytes(",", 1);
            column += 1;
        }
        if (column > kAsciiWrapColumn) {
            WriteBytes("\n", 1);
            column = 0;
        }
    }
    if (column > 0) WriteBytes("\n", 1);
    WriteIndent(0);
    WriteBytes("} ", 2);
    mColumn = 2;
}

// ---------------------------------------------------------------------------
// The entry points of the file object.

void FbxFieldFile::FieldWriteArrayByte(int count, const signed char* data, int valuesPerElement, int stride) {
    if (mImpl) mImpl->WriteArray(count, data, valuesPerElement, stride, 0);
}
void FbxFieldFile::FieldWriteArrayUByte(int count, const unsigned char* data, int valuesPerElement, int stride) {
    if (mImpl) mImpl->WriteArray(count, data, valuesPerElement, stride, 0);
}
void FbxFieldFile::FieldWriteArrayBool(int count, const bool* data, int valuesPerElement, int stride) {
    if (mImpl) mImpl->WriteArray(count, data, valuesPerElement, stride, 0);
}
void FbxFieldFile::FieldWriteArrayShort(int count, const int16_t* data, int valuesPerElement, int stride) {
    if (mImpl) mImpl->WriteArray(count, data, valuesPerElement, stride, 0);
}
void FbxFieldFile::FieldWriteArrayUShort(int count, const uint16_t* data, int valuesPerElement, int stride) {
    if (mImpl) mImpl->WriteArray(count, data, valuesPerElement, stride, 0);
}
void FbxFieldFile::FieldWriteArrayInt(int count, const int32_t* data, int valuesPerElement, int stride) {
    if (mImpl) mImpl->WriteArray(count, data, valuesPerElement, stride, 0);
}
void FbxFieldFile::FieldWriteArrayUInt(int count, const uint32_t* data, int valuesPerElement, int stride) {
    if (mImpl) mImpl->WriteArray(count, data, valuesPerElement, stride, 0);
}
void FbxFieldFile::FieldWriteArrayFloat(int count, const float* data, int valuesPerElement, int stride) {
    if (mImpl) mImpl->WriteArray(count, data, valuesPerElement, stride, 0);
}
void FbxFieldFile::FieldWriteArrayLongLong(int count, const int64_t* data, int valuesPerElement, int stride) {
    if (mImpl) mImpl->WriteArray(count, data, valuesPerElement, stride, 0);
}
void FbxFieldFile::FieldWriteArrayULongLong(int count, const uint64_t* data, int valuesPerElement, int stride) {
    if (mImpl) mImpl->WriteArray(count, data, valuesPerElement, stride, 0);
}
void FbxFieldFile::FieldWriteArrayDouble(int count, const double* data, int valuesPerElement, int stride) {
    if (mImpl) mImpl->WriteArray(count, data, valuesPerElement, stride, 0);
}

}  // namespace orvan
