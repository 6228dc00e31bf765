// The field write interface: fields, blocks, comments and typed scalar values
// in their binary and ASCII forms.

#include "io/fbx/field_file.h"

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "core/number_format.h"
#include "io/fbx/array_compressor.h"
#include "io/fbx/array_element.h"
#include "io/fbx/array_source.h"
#include "io/fbx/array_workspace.h"
#include "io/fbx/field_file_impl.h"
#include "io/fbx/ordered_stream.h"
#include "io/field_stream.h"
#include "io/status.h"

namespace orvan {
namespace {

constexpr size_t kNumberTextSize = 1024;
constexpr size_t kRecordHeaderSize = 13;
constexpr size_t kMaxBinaryNameLength = 255;
const char kWriteError[] = "Write error";
const char kFieldNotOpened[] = "Write field error : Field not opened";
const char kNullValue[] = "Write field error : NULL value";
// A binary string stores its length in 32 bits; lengths are capped as those
// of arrays and raw data are, in both forms of the file.
constexpr size_t kMaxStringBytes = INT32_MAX;
// A binary string of up to this many bytes with its code and length is
// written in one go.
constexpr size_t kShortStringBytes = 256;

// "%f" with its trailing zeros and a bare trailing point removed, so 2.0
// reads 2 and -0.0 reads -0. Texts without a point (nan, inf) stay whole.
size_t FormatFloat(char* buffer, float value) {
    int length = FbxFormat(buffer, kNumberTextSize, "%f", static_cast<double>(value));
    if (length < 0) length = 0;
    if (std::strchr(buffer, '.')) {
        while (length > 0 && buffer[length - 1] == '0') --length;
        if (length > 0 && buffer[length - 1] == '.') --length;
        buffer[length] = '\0';
    }
    return static_cast<size_t>(length);
}

size_t FormatDouble(char* buffer, double value) {
    const int length = FbxFormat(buffer, kNumberTextSize, "%.15g", value);
    return length < 0 ? 0 : static_cast<size_t>(length);
}

uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

uint64_t DoubleBits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

// ---------------------------------------------------------------------------
// Output primitives of the record.

bool FbxFieldFileImpl::IsStreamOpen() const { return mStream && mStream->IsOpen(); }

bool FbxFieldFileImpl::CanWrite() const { return !mStatus->Error() && IsStreamOpen(); }

void FbxFieldFileImpl::ReportError(int code, const char* message) {
    if (mStatus->Error()) return;
    mFailedWriting = StreamFailed();
    if (message)
        mStatus->SetCode(code, "%s", message);
    else
        mStatus->SetCodeDefaultText(code);
}

bool FbxFieldFileImpl::StreamFailed() const {
    return mWriteFailed || (mOrdered && mOrdered->Failed()) || (mStream && mStream->HasError());
}

void FbxFieldFileImpl::CheckStream(const char* message) {
    if (!StreamFailed()) return;
    // A queued array whose bytes did not reach the file fails as the array
    // writer fails when it writes them itself.
    if (mOrdered && mOrdered->FailedInArray()) message = kFbxArrayCompressError;
    ReportError(FbxStatus::UnknownError, message);
}

void FbxFieldFileImpl::WriteBytes(const void* bytes, size_t size) {
    if (!mStream || size == 0) return;
    if (mStream->Write(bytes, size) != size) mWriteFailed = true;
}

void FbxFieldFileImpl::WriteUInt8(uint8_t value) { WriteBytes(&value, 1); }

void FbxFieldFileImpl::WriteUInt16(uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    WriteBytes(bytes, sizeof bytes);
}

void FbxFieldFileImpl::WriteUInt32(uint32_t value) {
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    WriteBytes(bytes, sizeof bytes);
}

void FbxFieldFileImpl::WriteUInt64(uint64_t value) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    WriteBytes(bytes, sizeof bytes);
}

int64_t FbxFieldFileImpl::Position() {
    if (!mStream) return -1;
    return mOrdered ? mOrdered->Position() : mStream->Tell();
}

bool FbxFieldFileImpl::RecordPosition(int64_t& position) {
    const int64_t p = Position();
    if (p < 0) {
        mWriteFailed = true;
        ReportError(FbxStatus::UnknownError);
        return false;
    }
    // End offsets are 32-bit: a record past 4 GiB cannot be pointed at. The
    // ordered stream's positions count queued arrays at their raw length,
    // which the file's lengths exceed only by a few bytes per array, so only
    // far up is the file's own position needed.
    const int64_t file = mOrdered && p > INT32_MAX ? mOrdered->FilePosition(p) : p;
    if (file > static_cast<int64_t>(UINT32_MAX)) {
        ReportError(FbxStatus::UnknownError, "Write error : file too large for its record offsets");
        return false;
    }
    position = p;
    return true;
}

void FbxFieldFileImpl::PatchValues(int64_t at, const FbxStreamSpan* values, int count) {
    if (mOrdered) {
        mOrdered->Patch(at, values, count);
        return;
    }
    const int64_t current = mStream->Tell();
    // A stream that cannot seek back would get the values at its end.
    if (current < 0 || mStream->Seek(at, 0) != 0) {
        mWriteFailed = true;
        return;
    }
    for (int i = 0; i < count; ++i)
        WriteUInt32(values[i].mConstant + static_cast<uint32_t>(static_cast<uint64_t>(values[i].mTo - values[i].mFrom)));
    if (mStream->Seek(current, 0) != 0) mWriteFailed = true;
}

// ---------------------------------------------------------------------------
// Structure.

void FbxFieldFileImpl::WriteIndent(int delta) {
    if (mBinary || !CanWrite()) return;
    for (int i = 0; i < mBlockDepth + delta; ++i) WriteBytes("\t", 1);
}

namespace {

// Which quotes the ASCII form of a name gets: 1 in front, 2 behind.
int NameQuotes(const char* name, size_t length) {
    const bool startsQuoted = length > 0 && name[0] == '"';
    // A lone quote only starts a name.
    const bool endsQuoted = length > 1 && name[length - 1] == '"';
    if (startsQuoted && !endsQuoted) return 2;
    if (endsQuoted && !startsQuoted) return 1;
    if (!startsQuoted && !endsQuoted && std::strpbrk(name, "@:;, \t\n\r")) return 3;
    return 0;
}

}  // namespace

FbxString FbxFieldFileImpl::QuoteName(const char* name) const {
    if (!name) return FbxString();
    const int quotes = NameQuotes(name, std::strlen(name));
    FbxString quoted;
    if (quotes & 1) quoted += '"';
    quoted += name;
    if (quotes & 2) quoted += '"';
    return quoted;
}

void FbxFieldFileImpl::WriteQuotedName(const char* name) {
    // Written piece by piece: no block to allocate, so no allocation can fail here.
    const size_t length = std::strlen(name);
    const int quotes = NameQuotes(name, length);
    if (quotes & 1) WriteBytes("\"", 1);
    WriteBytes(name, length);
    if (quotes & 2) WriteBytes("\"", 1);
}

void FbxFieldFileImpl::PatchRecordHeader(int64_t endOffset) {
    FbxFieldFileLevel& level = mLevels[mRecordDepth];
    if (level.mStart == 0) return;
    // The end offset is a file position, the value-list length the distance
    // in the file from the list's start to its end.
    const FbxStreamSpan values[3] = {{0, endOffset, 0},
                                     {0, 0, level.mPropertyCount},
                                     {level.mValuesStart, level.mValuesStart + level.mPropertyLength, 0}};
    PatchValues(level.mStart, values, 3);
    level.mEnd = endOffset;
}

void FbxFieldFileImpl::WriteNullRecord() {
    if (!IsStreamOpen()) return;
    int64_t position;
    if (!RecordPosition(position)) return;
    PatchRecordHeader(position);
    mLevels[mRecordDepth] = FbxFieldFileLevel{position, 0, 0, 0, position + static_cast<int64_t>(kRecordHeaderSize)};
    const uint8_t zeros[kRecordHeaderSize] = {};
    WriteBytes(zeros, sizeof zeros);
}

void FbxFieldFileImpl::FieldWriteBegin(const char* name) {
    if (!CanWrite()) return;
    if (!name) {
        ReportError(FbxStatus::InvalidParameter, kNullValue);
        return;
    }
    if (mValueCount != 0) ReportError(FbxStatus::UnknownError, "Begin Field error: last field not closed");
    if (mBinary) {
        // A quoted name is stored without its quotes; a name with only an
        // opening quote loses just that one.
        const char* stored = name;
        size_t length = std::strlen(name);
        if (length > 0 && stored[0] == '"') {
            ++stored;
            --length;
            if (length > 0 && stored[length - 1] == '"') --length;
        }
        if (length > kMaxBinaryNameLength) {
            ReportError(FbxStatus::InvalidParameter, "Write field error : field name longer than 255 bytes");
            return;
        }
        mValueCount = 1;
        int64_t position;
        if (!RecordPosition(position)) return;
        PatchRecordHeader(position);
        mLevels[mRecordDepth] =
            FbxFieldFileLevel{position, 0, 0, 0, position + static_cast<int64_t>(kRecordHeaderSize + length)};
        // The header, patched later, and the name in one write.
        uint8_t header[kRecordHeaderSize + kMaxBinaryNameLength];
        std::memset(header, 0, kRecordHeaderSize);
        header[12] = static_cast<uint8_t>(length);
        std::memcpy(header + kRecordHeaderSize, stored, length);
        WriteBytes(header, kRecordHeaderSize + length);
    } else {
        mValueCount = 1;
        for (int i = 0; i < mBlockDepth; ++i) WriteBytes("\t", 1);
        WriteQuotedName(name);
        WriteBytes(": ", 2);
    }
    mContinuationIndent = mColumn = mBlockDepth * mBlockDepth + 4;
    mColumnPending = false;
    CheckStream();
}

void FbxFieldFileImpl::FieldWriteEnd() {
    if (!CanWrite()) return;
    if (!mBinary) WriteBytes("\n", 1);
    mValueCount = 0;
    CheckStream();
}

void FbxFieldFileImpl::FieldWriteBlockBegin() {
    if (!CanWrite()) return;
    if (mBlockDepth + 1 >= kFbxFieldFileLevelCount) {
        ReportError(FbxStatus::InvalidParameter, "Write field error : blocks nested too deep");
        return;
    }
    if (mValueCount == 0) ReportError(FbxStatus::InvalidParameter, kFieldNotOpened);
    mValueCount = 0;
    if (mBinary) {
        ++mRecordDepth;
        mLevels[mRecordDepth] = FbxFieldFileLevel{0, 0, 0, 0, 0};
    } else {
        WriteBytes(" {\n", 3);
    }
    ++mBlockDepth;
    CheckStream();
}

void FbxFieldFileImpl::FieldWriteBlockEnd() {
    if (!CanWrite()) return;
    // Without an open block the level below the top would be addressed.
    if (mBlockDepth <= 0) {
        ReportError(FbxStatus::InvalidParameter, "Write field error : no block opened");
        return;
    }
    if (mBinary) {
        WriteNullRecord();
        --mRecordDepth;
        --mBlockDepth;
    } else {
        --mBlockDepth;
        for (int i = 0; i < mBlockDepth; ++i) WriteBytes("\t", 1);
        WriteBytes("}", 1);
        mValueCount = 0;
    }
    CheckStream();
}

void FbxFieldFileImpl::WriteComment(const char* text) {
    if (mStatus->Error()) return;
    if (!IsStreamOpen()) {
        ReportError(FbxStatus::UnknownError, "File not opened");
        return;
    }
    if (mBinary) return;
    for (int i = 0; i < mBlockDepth; ++i) WriteBytes("\t", 1);
    if (text && *text) {
        // A comment is one line: object names in it (the connection
        // comments) are escaped as string values are, so a name holding a
        // line feed cannot break the file.
        WriteBytes(";", 1);
        WriteEscaped(text, std::strlen(text));
    }
    WriteBytes("\n", 1);
    CheckStream();
}

// ---------------------------------------------------------------------------
// Values.

bool FbxFieldFileImpl::BeginValue() {
    if (!CanWrite()) return false;
    if (mValueCount == 0) ReportError(FbxStatus::InvalidParameter, kFieldNotOpened);
    return true;
}

void FbxFieldFileImpl::CountBinaryValue(uint32_t bytes) {
    FbxFieldFileLevel& level = mLevels[mRecordDepth];
    ++level.mPropertyCount;
    level.mPropertyLength += bytes;
}

void FbxFieldFileImpl::SettleColumn() {
    if (!mColumnPending) return;
    mColumnPending = false;
    // The queued lists are written out, the last of them ending the line.
    if (!mOrdered) return;
    (void)mOrdered->Drain();  // a failed write shows in the stream's state
    mColumn = static_cast<int32_t>(mOrdered->ListColumn());
}

void FbxFieldFileImpl::AdvanceColumn(size_t length) {
    SettleColumn();
    mColumn += static_cast<int32_t>(length);
    if (mColumn > mLineWidth) {
        WriteBytes("\n", 1);
        for (int i = 0; i < mContinuationIndent; ++i) WriteBytes(" ", 1);
        mColumn = mContinuationIndent;
    }
}

void FbxFieldFileImpl::WriteAsciiValue(const char* separator, const char* text, size_t length, size_t countedLength) {
    WriteBytes(separator, std::strlen(separator));
    WriteBytes(text, length);
    AdvanceColumn(countedLength);
}

void FbxFieldFileImpl::WriteEscaped(const char* text, size_t length) {
    size_t runStart = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        const char* escape = c == mEscapedChars[0]   ? "&quot;"
                             : c == mEscapedChars[1] ? "&lf;"
                             : c == mEscapedChars[2] ? "&cr;"
                                                     : nullptr;
        if (!escape) continue;
        WriteBytes(text + runStart, i - runStart);
        WriteBytes(escape, std::strlen(escape));
        runStart = i + 1;
    }
    WriteBytes(text + runStart, length - runStart);
}

void FbxFieldFileImpl::WriteScalar(char code, uint64_t payload, int bytes, const char* text) {
    if (mBinary) {
        uint8_t buffer[9];
        buffer[0] = static_cast<uint8_t>(code);
        for (int i = 0; i < bytes; ++i) buffer[1 + i] = static_cast<uint8_t>(payload >> (8 * i));
        WriteBytes(buffer, static_cast<size_t>(1 + bytes));
        CountBinaryValue(static_cast<uint32_t>(1 + bytes));
    } else {
        const char* separator = mValueCount > 1 ? "," : "";
        const size_t length = std::strlen(text);
        WriteAsciiValue(separator, text, length, length + std::strlen(separator));
    }
    ++mValueCount;
}

void FbxFieldFileImpl::FieldWriteChar(char value) {
    if (!BeginValue()) return;
    if (mBinary) {
        const uint8_t buffer[2] = {'C', static_cast<uint8_t>(value)};
        WriteBytes(buffer, sizeof buffer);
        CountBinaryValue(sizeof buffer);
    } else {
        const char* separator = mValueCount > 1 ? "," : "";
        WriteBytes(separator, std::strlen(separator));
        WriteEscaped(&value, 1);
        AdvanceColumn(std::strlen(separator) + 1);
    }
    ++mValueCount;
    CheckStream();
}

void FbxFieldFileImpl::FieldWriteByte(signed char value) {
    if (!BeginValue()) return;
    char text[kNumberTextSize] = "";
    if (!mBinary) FbxFormat(text, sizeof text, "%d", static_cast<int>(value));
    WriteScalar('Z', static_cast<uint8_t>(value), 1, text);
    CheckStream(kWriteError);
}

void FbxFieldFileImpl::FieldWriteUByte(unsigned char value) {
    if (!BeginValue()) return;
    char text[kNumberTextSize] = "";
    if (!mBinary) FbxFormat(text, sizeof text, "%u", static_cast<unsigned>(value));
    WriteScalar('Z', value, 1, text);
    CheckStream(kWriteError);
}

void FbxFieldFileImpl::FieldWriteShort(int16_t value) {
    if (!BeginValue()) return;
    char text[kNumberTextSize] = "";
    if (!mBinary) FbxFormat(text, sizeof text, "%hd", value);
    WriteScalar('Y', static_cast<uint16_t>(value), 2, text);
    CheckStream(kWriteError);
}

void FbxFieldFileImpl::FieldWriteUShort(uint16_t value) {
    if (!BeginValue()) return;
    char text[kNumberTextSize] = "";
    if (!mBinary) FbxFormat(text, sizeof text, "%hu", value);
    WriteScalar('Y', value, 2, text);
    CheckStream(kWriteError);
}

void FbxFieldFileImpl::FieldWriteInt(int32_t value) {
    if (!BeginValue()) return;
    char text[kNumberTextSize] = "";
    if (!mBinary) FbxFormat(text, sizeof text, "%" PRId32, value);
    WriteScalar('I', static_cast<uint32_t>(value), 4, text);
    CheckStream(kWriteError);
}

void FbxFieldFileImpl::FieldWriteUInt(uint32_t value) {
    if (!BeginValue()) return;
    char text[kNumberTextSize] = "";
    if (!mBinary) FbxFormat(text, sizeof text, "%" PRIu32, value);
    WriteScalar('I', value, 4, text);
    CheckStream(kWriteError);
}

void FbxFieldFileImpl::FieldWriteBool(bool value) {
    if (!BeginValue()) return;
    WriteScalar('I', value ? 1 : 0, 4, value ? "1" : "0");
    CheckStream(kWriteError);
}

void FbxFieldFileImpl::FieldWriteLongLong(int64_t value) {
    if (!BeginValue()) return;
    char text[kNumberTextSize] = "";
    if (!mBinary) FbxFormat(text, sizeof text, "%" PRId64, value);
    WriteScalar('L', static_cast<uint64_t>(value), 8, text);
    CheckStream(kWriteError);
}

void FbxFieldFileImpl::FieldWriteULongLong(uint64_t value) {
    if (!BeginValue()) return;
    char text[kNumberTextSize] = "";
    if (!mBinary) FbxFormat(text, sizeof text, "%" PRIu64, value);
    WriteScalar('L', value, 8, text);
    CheckStream(kWriteError);
}

void FbxFieldFileImpl::FieldWriteFloat(float value) {
    if (!BeginValue()) return;
    char text[kNumberTextSize] = "";
    if (!mBinary) FormatFloat(text, value);
    WriteScalar('F', FloatBits(value), 4, text);
    CheckStream();
}

void FbxFieldFileImpl::FieldWriteDouble(double value) {
    if (!BeginValue()) return;
    char text[kNumberTextSize] = "";
    if (!mBinary) FormatDouble(text, value);
    WriteScalar('D', DoubleBits(value), 8, text);
    CheckStream();
}

void FbxFieldFileImpl::FieldWriteFloatN(const float* values, int count) {
    if (count <= 0) return;
    if (!values) {
        if (CanWrite()) ReportError(FbxStatus::InvalidParameter, kNullValue);
        return;
    }
    for (int i = 0; i < count; ++i) FieldWriteFloat(values[i]);
}

void FbxFieldFileImpl::FieldWriteDoubleN(const double* values, int count) {
    if (count <= 0) return;
    if (!values) {
        if (CanWrite()) ReportError(FbxStatus::InvalidParameter, kNullValue);
        return;
    }
    for (int i = 0; i < count; ++i) FieldWriteDouble(values[i]);
}

namespace {

// Lists of this many values and more are made on the workers when there are
// several; each piece holds the values its buffers take at the most.
constexpr int64_t kQueuedScalarValues = 4096;
// The writes of a long list's bytes, past the ordered stream's direct size.
constexpr size_t kScalarWriteBytes = 256 * 1024;
// Values made on demand are taken from their source this many at a time.
constexpr int64_t kScalarChunk = 512;

/// Where a list's values come from and how each one is written, read by
/// the workers and never changed while they work.
struct ScalarList {
    const FbxArraySource* mSource;
    const uint8_t* mPacked;  // the values where they lie, when packed
    bool mBinary;
    // The list's first value is the field's first: no comma in front.
    bool mBareFirst;
};

/// The text of `count` values of a list queued to the workers, as the
/// ordered stream takes it: each value's comma and text, the end of which
/// goes to `ends`.
template <typename T>
size_t ListTextBytes(const uint8_t* values, int64_t count, int32_t, bool, char* out, uint32_t* ends) {
    char* at = out;
    T value;
    for (int64_t k = 0; k < count; ++k) {
        std::memcpy(&value, values + k * static_cast<int64_t>(sizeof(T)), sizeof value);
        *at++ = ',';
        at += FbxArrayElement<T>::Format(at, value);
        ends[k] = static_cast<uint32_t>(at - out);
    }
    return static_cast<size_t>(at - out);
}

/// A binary list's bytes as values of their own, which the workers copy as
/// they copy an array's: value k is the list's value k behind its type code.
template <typename T>
class ListBinarySource : public FbxArraySource {
public:
    static constexpr int64_t kWidth = 1 + static_cast<int64_t>(sizeof(T));

    explicit ListBinarySource(const FbxArraySource& values)
        : mValues(values), mPacked(static_cast<const uint8_t*>(values.Packed())) {}

    void Fill(int64_t first, int64_t count, void* out) const override {
        static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "payloads are the values' bytes, little-endian");
        constexpr char kCode = std::is_same<T, double>::value ? 'D' : 'I';
        char* at = static_cast<char*>(out);
        T chunk[kScalarChunk];
        for (int64_t done = 0; done < count;) {
            const int64_t n = count - done < kScalarChunk ? count - done : kScalarChunk;
            const uint8_t* values = reinterpret_cast<const uint8_t*>(chunk);
            if (mPacked)
                values = mPacked + (first + done) * static_cast<int64_t>(sizeof(T));
            else
                mValues.Fill(first + done, n, chunk);
            for (int64_t k = 0; k < n; ++k) {
                *at++ = kCode;
                std::memcpy(at, values + k * static_cast<int64_t>(sizeof(T)), sizeof(T));
                at += sizeof(T);
            }
            done += n;
        }
    }

private:
    const FbxArraySource& mValues;
    const uint8_t* mPacked;
};

/// Values `first` to `first + count - 1` of a list, `kScalarChunk` at the
/// most: in place when packed, else made into `chunk`.
template <typename T>
const T* ScalarChunk(const ScalarList& list, int64_t first, int64_t count, T* chunk) {
    if (list.mPacked) {
        std::memcpy(chunk, list.mPacked + first * static_cast<int64_t>(sizeof(T)), static_cast<size_t>(count) * sizeof(T));
        return chunk;
    }
    list.mSource->Fill(first, count, chunk);
    return chunk;
}

/// The bytes of values `first` to `first + count - 1` of a list: each one's
/// type code and payload, or its comma and its text with the end of that
/// text in `scratch`. As many as fit in `room`, their number in `done`.
template <typename T>
size_t ScalarListBytes(const void* context, int64_t first, int64_t count, char* out, size_t room, void* scratch,
                       int64_t* done) {
    const ScalarList& list = *static_cast<const ScalarList*>(context);
    constexpr bool kDouble = std::is_same<T, double>::value;
    const size_t valueRoom = list.mBinary ? 1 + sizeof(T) : FbxArrayElement<T>::kTextRoom + 1;
    uint32_t* ends = static_cast<uint32_t*>(scratch);
    char* at = out;
    int64_t k = 0;
    T chunk[kScalarChunk];
    while (k < count) {
        const int64_t fit = static_cast<int64_t>((room - static_cast<size_t>(at - out)) / valueRoom);
        int64_t n = count - k < kScalarChunk ? count - k : kScalarChunk;
        if (fit < n) n = fit;
        if (n <= 0) break;
        const T* values = ScalarChunk<T>(list, first + k, n, chunk);
        for (int64_t i = 0; i < n; ++i, ++k) {
            const T value = values[i];
            if (list.mBinary) {
                uint64_t payload;
                if constexpr (kDouble)
                    payload = DoubleBits(value);
                else
                    payload = static_cast<uint32_t>(value);
                *at++ = kDouble ? 'D' : 'I';
                for (size_t b = 0; b < sizeof(T); ++b) *at++ = static_cast<char>(payload >> (8 * b));
            } else {
                if (first + k > 0 || !list.mBareFirst) *at++ = ',';
                at += FbxArrayElement<T>::Format(at, value);
                ends[k] = static_cast<uint32_t>(at - out);
            }
        }
    }
    *done = k;
    return static_cast<size_t>(at - out);
}

}  // namespace

template <typename T>
void FbxFieldFileImpl::WriteScalarValues(int count, const T* data, int perElement, int stride) {
    if (count <= 0 || perElement <= 0) return;
    if (!data) {
        if (CanWrite()) ReportError(FbxStatus::InvalidParameter, kNullValue);
        return;
    }
    if (stride <= 0) stride = static_cast<int>(sizeof(T)) * perElement;
    const FbxStridedArraySource source(data, perElement, stride, static_cast<int32_t>(sizeof(T)));
    WriteScalarSource<T>(static_cast<int64_t>(count) * perElement, source);
}

template <typename T>
void FbxFieldFileImpl::WriteScalarSource(int64_t values, const FbxArraySource& source) {
    static_assert(std::is_same<T, double>::value || std::is_same<T, int32_t>::value, "D and I values");
    if (values <= 0) return;
    constexpr bool kDouble = std::is_same<T, double>::value;
    const ScalarList list{&source, static_cast<const uint8_t*>(source.Packed()), mBinary, mValueCount == 1};
    // Outside an open field, or with a line break longer than a value's
    // room, each value goes its own way, as the single writes report it.
    if (!CanWrite() || mValueCount == 0 || mContinuationIndent > 64) {
        T chunk[kScalarChunk];
        for (int64_t first = 0; first < values; first += kScalarChunk) {
            const int64_t n = values - first < kScalarChunk ? values - first : kScalarChunk;
            const T* made = ScalarChunk<T>(list, first, n, chunk);
            for (int64_t i = 0; i < n; ++i) {
                if constexpr (kDouble)
                    FieldWriteDouble(made[i]);
                else
                    FieldWriteInt(made[i]);
            }
        }
        return;
    }
    // A long list goes to the workers through the ordered stream, and this
    // thread goes on while they make it.
    if (values >= kQueuedScalarValues && QueueScalarList<T>(values, source)) {
        CheckStream(kDouble ? nullptr : kWriteError);
        return;
    }
    // Made here, the list needs the column it starts at.
    SettleColumn();
    constexpr size_t kValueRoom = FbxArrayElement<T>::kTextRoom + 2 + 64;  // comma, line feed, indent
    char local[8192];
    char* buffer = local;
    size_t bufferBytes = sizeof local;
    size_t used = 0;
    uint32_t written = 0;
    auto put = [&](const char* text, size_t size) {
        if (bufferBytes - used < size) {
            WriteBytes(buffer, used);
            used = 0;
            if (size > bufferBytes) {
                WriteBytes(text, size);
                return;
            }
        }
        std::memcpy(buffer + used, text, size);
        used += size;
    };
    // The values from flat index `from` up to `to`, made here.
    auto writeRange = [&](int64_t from, int64_t to) {
        T chunk[kScalarChunk];
        for (int64_t first = from; first < to; first += kScalarChunk) {
            const int64_t n = to - first < kScalarChunk ? to - first : kScalarChunk;
            const T* made = ScalarChunk<T>(list, first, n, chunk);
            for (int64_t i = 0; i < n; ++i) {
                if (bufferBytes - used < kValueRoom) {
                    WriteBytes(buffer, used);
                    used = 0;
                }
                const T value = made[i];
                if (mBinary) {
                    uint64_t payload;
                    if constexpr (kDouble)
                        payload = DoubleBits(value);
                    else
                        payload = static_cast<uint32_t>(value);
                    buffer[used++] = kDouble ? 'D' : 'I';
                    for (size_t b = 0; b < sizeof(T); ++b) buffer[used++] = static_cast<char>(payload >> (8 * b));
                    ++written;
                } else {
                    const bool separated = mValueCount > 1;
                    if (separated) buffer[used++] = ',';
                    const size_t length = FbxArrayElement<T>::Format(buffer + used, value);
                    used += length;
                    mColumn += static_cast<int32_t>(length + (separated ? 1 : 0));
                    if (mColumn > mLineWidth) {
                        buffer[used++] = '\n';
                        for (int c = 0; c < mContinuationIndent; ++c) buffer[used++] = ' ';
                        mColumn = mContinuationIndent;
                    }
                }
                ++mValueCount;
            }
        }
    };

    const int workers = values >= kQueuedScalarValues ? FbxGetArrayCompressWorkers() : 0;
    FbxArrayWorkspace* workspace = workers >= 2 ? Workspace() : nullptr;
    // The ordered stream lends the workspace's slots to its own arrays:
    // they are all written out before the list takes them.
    if (workspace && (workspace->StartWorkers(workers) == 0 || (mOrdered && !mOrdered->Drain()))) workspace = nullptr;
    if (!workspace) {
        writeRange(0, values);
    } else {
        // The list's text goes out in writes large enough for the ordered
        // stream to hand on as they are, rather than gather again.
        if (uint8_t* large = workspace->OwnOutput(kScalarWriteBytes)) {
            buffer = reinterpret_cast<char*>(large);
            bufferBytes = kScalarWriteBytes;
        }
        // The pieces are cut by the list alone, never by the workers, and
        // each value's bytes depend on the value alone: the line breaks
        // are placed here, in order, from the ends of the values' text.
        const size_t valueRoom = mBinary ? 1 + sizeof(T) : FbxArrayElement<T>::kTextRoom + 1;
        int64_t perPiece = static_cast<int64_t>(FbxArrayWorkspace::RecordTextBytes() / valueRoom);
        if (!mBinary && perPiece > FbxArrayWorkspace::kPieceBytes / 4) perPiece = FbxArrayWorkspace::kPieceBytes / 4;
        // The first piece is short: this thread, which needs it first, makes
        // it while the workers wake for the ones after it.
        const int64_t lead = perPiece / 16 > 0 ? perPiece / 16 : 1;
        const int64_t pieces = values <= lead ? 1 : 1 + (values - lead + perPiece - 1) / perPiece;
        char lineBreak[1 + 64];
        lineBreak[0] = '\n';
        std::memset(lineBreak + 1, ' ', static_cast<size_t>(mContinuationIndent));
        const int64_t base = workspace->Queued();
        int64_t queued = 0;
        for (int64_t emitted = 0; emitted < pieces; ++emitted) {
            for (; queued < pieces && workspace->SlotFree(base + queued); ++queued) {
                FbxArrayPiece& piece = workspace->Piece(base + queued);
                piece.mSource = nullptr;
                piece.mPacked = nullptr;
                piece.mWidth = 1;
                piece.mFirst = queued == 0 ? 0 : lead + (queued - 1) * perPiece;
                const int64_t room = queued == 0 ? lead : perPiece;
                piece.mCount = values - piece.mFirst < room ? values - piece.mFirst : room;
                piece.mLast = queued + 1 == pieces;
                piece.mFormat = nullptr;
                piece.mCopy = false;
                piece.mValuesPerElement = 1;
                piece.mRecords = &ScalarListBytes<T>;
                piece.mContext = &list;
                workspace->Queue(base + queued);
            }
            workspace->Publish();
            const int64_t sequence = base + emitted;
            workspace->WaitDone(sequence);
            const FbxArrayPiece& piece = workspace->Piece(sequence);
            const char* text = reinterpret_cast<const char*>(piece.mOutput);
            if (mBinary) {
                put(text, piece.mSize);
                written += static_cast<uint32_t>(piece.mEndCount);
            } else {
                const uint32_t* ends = reinterpret_cast<const uint32_t*>(piece.mInput);
                const size_t breakBytes = 1 + static_cast<size_t>(mContinuationIndent);
                size_t start = 0;
                size_t previous = 0;
                int32_t column = mColumn;
                for (int64_t k = 0; k < piece.mEndCount; ++k) {
                    const size_t end = ends[k];
                    column += static_cast<int32_t>(end - previous);
                    previous = end;
                    if (column > mLineWidth) {
                        put(text + start, end - start);
                        start = end;
                        put(lineBreak, breakBytes);
                        column = mContinuationIndent;
                    }
                }
                mColumn = column;
                put(text + start, piece.mSize - start);
            }
            mValueCount += static_cast<int>(piece.mEndCount);
            // A piece whose values did not all fit is finished here.
            if (piece.mEndCount < piece.mCount) writeRange(piece.mFirst + piece.mEndCount, piece.mFirst + piece.mCount);
            workspace->Release(sequence);
        }
    }
    WriteBytes(buffer, used);
    if (mBinary) {
        FbxFieldFileLevel& level = mLevels[mRecordDepth];
        level.mPropertyCount += written;
        level.mPropertyLength += written * static_cast<uint32_t>(1 + sizeof(T));
    }
    CheckStream(kDouble ? nullptr : kWriteError);
}

template <typename T>
bool FbxFieldFileImpl::QueueScalarList(int64_t values, const FbxArraySource& source) {
    const int workers = FbxGetArrayCompressWorkers();
    if (!mOrdered || workers < 2) return false;
    FbxArrayWorkspace* workspace = Workspace();
    if (!workspace || workspace->StartWorkers(workers) == 0) return false;
    // Binary, the values' bytes are made as they are copied in (all of them
    // before Queue returns), and written as they are; text, the values are
    // copied in and formatted by the workers.
    const ListBinarySource<T> binary(source);
    FbxArrayJobSpec spec{};
    if (mBinary) {
        spec.mSource = &binary;
        spec.mWidth = ListBinarySource<T>::kWidth;
        spec.mCopy = true;
        spec.mList = kFbxBinaryValueList;
    } else {
        spec.mSource = &source;
        spec.mPacked = static_cast<const uint8_t*>(source.Packed());
        spec.mWidth = static_cast<int64_t>(sizeof(T));
        spec.mFormat = &ListTextBytes<T>;
        spec.mTextRoom = FbxArrayElement<T>::kTextRoom;
        spec.mList = kFbxTextValueList;
    }
    spec.mValues = values;
    spec.mValuesPerElement = 1;
    spec.mColumn = mColumn;
    spec.mLineWidth = mLineWidth;
    spec.mIndent = mContinuationIndent;
    spec.mBareFirst = mValueCount == 1;
    // A list behind a list of the same field goes on from where that one ends.
    spec.mCarryColumn = mColumnPending;
    // A short binary list joins the bytes around it in the stream's gather
    // buffer, after the arrays queued before it. One too short for a write
    // of its own is queued as it always was, whatever is queued before it,
    // so that where its bytes go never depends on how far the workers have
    // come.
    const int64_t binaryBytes = values * ListBinarySource<T>::kWidth;
    uint8_t* room = mBinary && binaryBytes >= static_cast<int64_t>(FbxOrderedStream::kDirectWriteBytes) &&
                            binaryBytes <= static_cast<int64_t>(FbxOrderedStream::kGatheredArrayBytes)
                        ? mOrdered->GatherRoom(static_cast<size_t>(binaryBytes))
                        : nullptr;
    if (room) {
        binary.Fill(0, values, room);
        mOrdered->Gathered(static_cast<size_t>(binaryBytes));
    } else if (mOrdered->Queue(*workspace, spec) != FbxOrderedStream::kQueued) {
        return false;
    }
    const int64_t count = static_cast<int64_t>(mValueCount) + values;
    mValueCount = count < INT32_MAX ? static_cast<int32_t>(count) : INT32_MAX;
    if (mBinary) {
        FbxFieldFileLevel& level = mLevels[mRecordDepth];
        level.mPropertyCount += static_cast<uint32_t>(values);
        level.mPropertyLength += values * static_cast<int64_t>(1 + sizeof(T));
    } else {
        // Known once the workers' text is written out.
        mColumnPending = true;
    }
    return true;
}

template void FbxFieldFileImpl::WriteScalarValues<double>(int, const double*, int, int);
template void FbxFieldFileImpl::WriteScalarValues<int32_t>(int, const int32_t*, int, int);
template void FbxFieldFileImpl::WriteScalarSource<double>(int64_t, const FbxArraySource&);
template void FbxFieldFileImpl::WriteScalarSource<int32_t>(int64_t, const FbxArraySource&);

void FbxFieldFileImpl::FieldWriteString(const char* text) {
    if (!CanWrite()) return;
    if (!text) {
        ReportError(FbxStatus::InvalidParameter, kNullValue);
        return;
    }
    const size_t length = std::strlen(text);
    if (length > kMaxStringBytes) {
        ReportError(FbxStatus::InvalidParameter, "Write field error : String too large for the file");
        return;
    }
    BeginValue();
    if (mBinary) {
        // "Class::name" is stored as name, 0x00 0x01, Class: split at the
        // first "::" only, the two bytes taking the place of the colons.
        // A short string goes out in one write, code and length in front.
        uint8_t local[kShortStringBytes];
        const bool single = length <= sizeof local - 5;
        uint8_t* at = local;
        auto put = [&](const void* bytes, size_t size) {
            if (!single) {
                WriteBytes(bytes, size);
                return;
            }
            std::memcpy(at, bytes, size);
            at += size;
        };
        const uint8_t head[5] = {'S', static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                 static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
        put(head, sizeof head);
        const char* separator = std::strstr(text, "::");
        if (separator) {
            const size_t prefix = static_cast<size_t>(separator - text);
            put(separator + 2, length - prefix - 2);
            put("\0\1", 2);
            put(text, prefix);
        } else {
            put(text, length);
        }
        if (single) WriteBytes(local, static_cast<size_t>(at - local));
        CountBinaryValue(static_cast<uint32_t>(5 + length));
    } else {
        const char* separator = mValueCount > 1 ? ", " : "";
        WriteBytes(separator, std::strlen(separator));
        WriteBytes("\"", 1);
        WriteEscaped(text, length);
        WriteBytes("\"", 1);
        AdvanceColumn(std::strlen(separator) + 2 + length);
    }
    ++mValueCount;
    CheckStream();
}

int FbxFieldFileImpl::GetSectionVersion(int index) const {
    if (index < 0 || index >= mSectionVersions.GetCount()) return 0;
    return mSectionVersions[index];
}

void FbxFieldFileImpl::FieldWriteTime(const FbxTime& time) {
    if (mCurrentSection >= 0 && GetSectionVersion(mCurrentSection) > 2000)
        FieldWriteLongLong(time.Get());
    else
        FieldWriteDouble(time.GetSecondDouble());
}

// ---------------------------------------------------------------------------
// The entry points of the file object.

void FbxFieldFile::FieldWriteBegin(const char* name) {
    if (mImpl) mImpl->FieldWriteBegin(name);
}
void FbxFieldFile::FieldWriteEnd() {
    if (mImpl) mImpl->FieldWriteEnd();
}
void FbxFieldFile::FieldWriteBlockBegin() {
    if (mImpl) mImpl->FieldWriteBlockBegin();
}
void FbxFieldFile::FieldWriteBlockEnd() {
    if (mImpl) mImpl->FieldWriteBlockEnd();
}
void FbxFieldFile::WriteComment(const char* text) {
    if (mImpl) mImpl->WriteComment(text);
}
void FbxFieldFile::FieldWriteChar(char value) {
    if (mImpl) mImpl->FieldWriteChar(value);
}
void FbxFieldFile::FieldWriteByte(signed char value) {
    if (mImpl) mImpl->FieldWriteByte(value);
}
void FbxFieldFile::FieldWriteUByte(unsigned char value) {
    if (mImpl) mImpl->FieldWriteUByte(value);
}
void FbxFieldFile::FieldWriteShort(int16_t value) {
    if (mImpl) mImpl->FieldWriteShort(value);
}
void FbxFieldFile::FieldWriteUShort(uint16_t value) {
    if (mImpl) mImpl->FieldWriteUShort(value);
}
void FbxFieldFile::FieldWriteInt(int32_t value) {
    if (mImpl) mImpl->FieldWriteInt(value);
}
void FbxFieldFile::FieldWriteUInt(uint32_t value) {
    if (mImpl) mImpl->FieldWriteUInt(value);
}
void FbxFieldFile::FieldWriteBool(bool value) {
    if (mImpl) mImpl->FieldWriteBool(value);
}
void FbxFieldFile::FieldWriteLongLong(int64_t value) {
    if (mImpl) mImpl->FieldWriteLongLong(value);
}
void FbxFieldFile::FieldWriteULongLong(uint64_t value) {
    if (mImpl) mImpl->FieldWriteULongLong(value);
}
void FbxFieldFile::FieldWriteFloat(float value) {
    if (mImpl) mImpl->FieldWriteFloat(value);
}
void FbxFieldFile::FieldWriteDouble(double value) {
    if (mImpl) mImpl->FieldWriteDouble(value);
}
void FbxFieldFile::FieldWriteDoubleN(const double* values, int count) {
    if (mImpl) mImpl->FieldWriteDoubleN(values, count);
}
void FbxFieldFile::FieldWriteDoubleValues(int count, const double* data, int perElement, int stride) {
    if (mImpl) mImpl->WriteScalarValues(count, data, perElement, stride);
}
void FbxFieldFile::FieldWriteIntValues(int count, const int32_t* data, int perElement, int stride) {
    if (mImpl) mImpl->WriteScalarValues(count, data, perElement, stride);
}
void FbxFieldFile::FieldWriteDoubleValues(int64_t count, const FbxArraySource& source) {
    if (mImpl) mImpl->WriteScalarSource<double>(count, source);
}
void FbxFieldFile::FieldWriteIntValues(int64_t count, const FbxArraySource& source) {
    if (mImpl) mImpl->WriteScalarSource<int32_t>(count, source);
}
void FbxFieldFile::FieldWriteDouble3(const double* values) { FieldWriteDoubleN(values, 3); }
void FbxFieldFile::FieldWriteDouble4(const double* values) { FieldWriteDoubleN(values, 4); }
void FbxFieldFile::FieldWriteString(const char* text) {
    if (mImpl) mImpl->FieldWriteString(text);
}
void FbxFieldFile::FieldWriteStringTwin(const char* text) { FieldWriteString(text); }
void FbxFieldFile::FieldWriteFbxString(const FbxString& text) { FieldWriteString(text.Buffer()); }
void FbxFieldFile::FieldWriteTime(const FbxTime& time) {
    if (mImpl) mImpl->FieldWriteTime(time);
}
void FbxFieldFile::FieldWriteTimeSpan(const FbxTime& start, const FbxTime& stop) {
    FieldWriteTime(start);
    FieldWriteTime(stop);
}

void FbxFieldFile::FieldWriteNamedChar(const char* name, char value) {
    FieldWriteBegin(name);
    FieldWriteChar(value);
    FieldWriteEnd();
}
void FbxFieldFile::FieldWriteNamedByte(const char* name, signed char value) {
    FieldWriteBegin(name);
    FieldWriteByte(value);
    FieldWriteEnd();
}
void FbxFieldFile::FieldWriteNamedUByte(const char* name, unsigned char value) {
    FieldWriteBegin(name);
    FieldWriteUByte(value);
    FieldWriteEnd();
}
void FbxFieldFile::FieldWriteNamedShort(const char* name, int16_t value) {
    FieldWriteBegin(name);
    FieldWriteShort(value);
    FieldWriteEnd();
}
void FbxFieldFile::FieldWriteNamedUShort(const char* name, uint16_t value) {
    FieldWriteBegin(name);
    FieldWriteUShort(value);
    FieldWriteEnd();
}
void FbxFieldFile::FieldWriteNamedInt(const char* name, int32_t value) {
    FieldWriteBegin(name);
    FieldWriteInt(value);
    FieldWriteEnd();
}
void FbxFieldFile::FieldWriteNamedUInt(const char* name, uint32_t value) {
    FieldWriteBegin(name);
    FieldWriteUInt(value);
    FieldWriteEnd();
}
void FbxFieldFile::FieldWriteNamedBool(const char* name, bool value) {
    FieldWriteBegin(name);
    FieldWriteBool(value);
    FieldWriteEnd();
}
void FbxFieldFile::FieldWriteNamedLongLong(const char* name, int64_t value) {
    FieldWriteBegin(name);
    FieldWriteLongLong(value);
    FieldWriteEnd();
}
void FbxFieldFile::FieldWriteNamedULongLong(const char* name, uint64_t value) {
    FieldWriteBegin(name);
    FieldWriteULongLong(value);
    FieldWriteEnd();
}
void FbxFieldFile::FieldWriteNamedFloat(const char* name, float value) {
    FieldWriteBegin(name);
    FieldWriteFloat(value);
    FieldWriteEnd();
}
void FbxFieldFile::FieldWriteNamedFloatN(const char* name, const float* values, int count) {
    FieldWriteBegin(name);
    if (mImpl) mImpl->FieldWriteFloatN(values, count);
    FieldWriteEnd();
}
void FbxFieldFile::FieldWriteNamedFloat3(const char* name, const float* values) {
    FieldWriteNamedFloatN(name, values, 3);
}
void FbxFieldFile::FieldWriteNamedFloat4(const char* name, const float* values) {
    FieldWriteNamedFloatN(name, values, 4);
}
void FbxFieldFile::FieldWriteNamedDouble(const char* name, double value) {
    FieldWriteBegin(name);
    FieldWriteDouble(value);
    FieldWriteEnd();
}
void FbxFieldFile::FieldWriteNamedDoubleN(const char* name, const double* values, int count) {
    FieldWriteBegin(name);
    FieldWriteDoubleN(values, count);
    FieldWriteEnd();
}
void FbxFieldFile::FieldWriteNamedDouble3(const char* name, const double* values) {
    FieldWriteNamedDoubleN(name, values, 3);
}
void FbxFieldFile::FieldWriteNamedDouble4(const char* name, const double* values) {
    FieldWriteNamedDoubleN(name, values, 4);
}
void FbxFieldFile::FieldWriteNamedString(const char* name, const char* text) {
    FieldWriteBegin(name);
    FieldWriteString(text);
    FieldWriteEnd();
}
void FbxFieldFile::FieldWriteNamedStringTwin(const char* name, const char* text) { FieldWriteNamedString(name, text); }
void FbxFieldFile::FieldWriteNamedStringTriplet(const char* name, const char* text) {
    FieldWriteNamedString(name, text);
}
void FbxFieldFile::FieldWriteNamedFbxString(const char* name, const FbxString& text) {
    FieldWriteNamedString(name, text.Buffer());
}
void FbxFieldFile::FieldWriteNamedTime(const char* name, const FbxTime& time) {
    FieldWriteBegin(name);
    FieldWriteTime(time);
    FieldWriteEnd();
}
void FbxFieldFile::FieldWriteNamedTimeSpan(const char* name, const FbxTime& start, const FbxTime& stop) {
    FieldWriteBegin(name);
    FieldWriteTimeSpan(start, stop);
    FieldWriteEnd();
}

void FbxFieldFile::FieldWriteObjectBegin(const char* name, const char* objectName, const char* type) {
    FieldWriteBegin(name);
    FieldWriteString(objectName);
    FieldWriteBlockBegin();
    if (type) FieldWriteNamedString("Type", type);
}

void FbxFieldFile::FieldWriteObjectEnd() {
    FieldWriteBlockEnd();
    FieldWriteEnd();
}

}  // namespace orvan
