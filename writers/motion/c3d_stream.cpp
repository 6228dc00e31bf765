/*
 * Encodes the building blocks of a C3D file: words, DEC floats, parameter records, the header
 * fields and single points. Numbers not known when their place is reached are written as
 * placeholders and patched by seeking back, so the output has to be seekable. A parameter record
 * passes one byte counter to its value, and the total becomes the record's offset word. The header
 * block and the POINT group read the stream's public fields, which the caller fills first, and
 * record the offsets that later patches use.
 */
#include "writers/motion/c3d_stream.h"

#include <cmath>
#include <cstring>

#include "core/alloc.h"

namespace orvan {

// ---- FbxC3dRecordCounter, FbxC3dPatchWord

void FbxC3dRecordCounter::PatchOffset() {
    // The count includes the offset word itself, so end minus count is where that word sits. A
    // record with a 16-bit scalar and no description counts 2 + 1 + 1 + 2 + 1 = 7 bytes, and 7 is
    // written.
    if (!mStream || mByteCount == 0) return;
    const int64_t end = mStream->Tell();
    mStream->Seek(end - mByteCount);
    mStream->WriteWord(static_cast<uint16_t>(mByteCount));
    mStream->Seek(end);
}

void FbxC3dPatchWord::Rewrite(FbxC3dStream& stream, uint16_t value) {
    mValue = value;
    if (mOffset < 0) return;
    stream.Seek(mOffset);
    stream.WriteWord(value);
}

// ---- FbxC3dValue

FbxC3dValue::FbxC3dValue(const void* data, uint32_t typeCode, std::initializer_list<int> dimensions)
    : mTypeCode(typeCode), mDimensionCount(static_cast<int>(dimensions.size())) {
    mDimensions = static_cast<int*>(FbxMalloc(sizeof(int) * (dimensions.size() + 1)));
    if (!mDimensions) return;
    mOwnership |= 1;
    int i = 0;
    for (int d : dimensions) mDimensions[i++] = d;
    mDimensions[i] = 1;
    const size_t bytes = static_cast<size_t>(GetElementCount()) * static_cast<size_t>(GetElementSize());
    // Given data is borrowed, not copied: ownership bit 1 stays clear, so the destructor leaves it
    // alone and the caller must keep it alive until the last use.
    if (data) {
        mData = const_cast<void*>(data);
        return;
    }
    // A dimension of 0 makes the size 0; one byte is requested all the same, because Ok() takes a
    // null pointer for a failed allocation.
    mData = FbxMalloc(bytes > 0 ? bytes : 1);
    if (!mData) return;
    std::memset(mData, 0, bytes > 0 ? bytes : 1);
    mOwnership |= 2;
}

FbxC3dValue::~FbxC3dValue() {
    if (mOwnership & 2) FbxFree(mData);
    if (mOwnership & 1) FbxFree(mDimensions);
}

int FbxC3dValue::GetElementCount() const {
    int count = 1;
    for (int i = 0; mDimensions && i < mDimensionCount; ++i) count *= mDimensions[i];
    return count;
}

void FbxC3dValue::SetText(int row, const char* text, int length) {
    if (!Ok() || mTypeCode != eFbxC3dChar || mDimensionCount < 2 || row < 0 || row >= mDimensions[0]) return;
    char* out = static_cast<char*>(mData) + static_cast<size_t>(row) * static_cast<size_t>(mDimensions[1]);
    const int width = length < mDimensions[1] ? length : mDimensions[1];
    int i = 0;
    // The unsigned comparison keeps bytes from 0x80 up, which as signed chars would be negative
    // and end the text early. The terminator is below 2 and stops the copy; a null text gives
    // blanks only.
    for (; text && i < width && static_cast<unsigned char>(text[i]) >= 2; ++i) out[i] = text[i];
    for (; i < width; ++i) out[i] = ' ';
}

double FbxC3dValue::GetAsDouble() const {
    if (!Ok()) return 0.0;
    switch (mTypeCode) {
        case eFbxC3dUInt8: return *static_cast<const uint8_t*>(mData);
        case eFbxC3dUInt16: return *static_cast<const uint16_t*>(mData);
        case eFbxC3dUInt32: return *static_cast<const uint32_t*>(mData);
        case eFbxC3dUInt64: return static_cast<double>(*static_cast<const uint64_t*>(mData));
        case eFbxC3dInt8: return *static_cast<const int8_t*>(mData);
        case eFbxC3dInt16: return *static_cast<const int16_t*>(mData);
        case eFbxC3dInt32: return *static_cast<const int32_t*>(mData);
        case eFbxC3dInt64: return static_cast<double>(*static_cast<const int64_t*>(mData));
        case eFbxC3dFloat: return *static_cast<const float*>(mData);
        case eFbxC3dDouble: return *static_cast<const double*>(mData);
        case eFbxC3dChar: return *static_cast<const char*>(mData);
        default: return 0.0;
    }
}

// Integer types drop the fraction, so 2.9 is stored as 2, and the value must fit the element type.
// With borrowed data this writes into the caller's variable.
void FbxC3dValue::SetFromDouble(double value) {
    if (!Ok()) return;
    switch (mTypeCode) {
        case eFbxC3dUInt8: *static_cast<uint8_t*>(mData) = static_cast<uint8_t>(value); break;
        case eFbxC3dUInt16: *static_cast<uint16_t*>(mData) = static_cast<uint16_t>(value); break;
        case eFbxC3dUInt32: *static_cast<uint32_t*>(mData) = static_cast<uint32_t>(value); break;
        case eFbxC3dUInt64: *static_cast<uint64_t*>(mData) = static_cast<uint64_t>(value); break;
        case eFbxC3dInt8: *static_cast<int8_t*>(mData) = static_cast<int8_t>(value); break;
        case eFbxC3dInt16: *static_cast<int16_t*>(mData) = static_cast<int16_t>(value); break;
        case eFbxC3dInt32: *static_cast<int32_t*>(mData) = static_cast<int32_t>(value); break;
        case eFbxC3dInt64: *static_cast<int64_t*>(mData) = static_cast<int64_t>(value); break;
        case eFbxC3dFloat: *static_cast<float*>(mData) = static_cast<float>(value); break;
        case eFbxC3dDouble: *static_cast<double*>(mData) = value; break;
        case eFbxC3dChar: *static_cast<char*>(mData) = static_cast<char>(value); break;
        default: break;
    }
}

const char* FbxC3dValue::GetAsText() const {
    return Ok() && mTypeCode == eFbxC3dChar ? static_cast<const char*>(mData) : nullptr;
}

void FbxC3dValue::Write(FbxC3dStream& stream, FbxC3dRecordCounter& counter) const {
    if (!Ok()) return;
    uint8_t type = 0;
    // An element type without a type byte here returns before anything is written or counted, so
    // the record's count still matches its bytes.
    switch (mTypeCode) {
        case eFbxC3dUInt8: type = 1; break;
        case eFbxC3dUInt16:
        case eFbxC3dInt16: type = 2; break;
        case eFbxC3dFloat: type = 4; break;
        case eFbxC3dChar: type = 0xFF; break;
        default: return;
    }
    stream.WriteByte(type);
    ++counter.mByteCount;
    // A scalar is written with a dimension count of 0 and no sizes. A {255, 32} text array gives
    // the count 2, then 32 and 255; each size is one byte, so no dimension may exceed 255.
    if (mDimensionCount == 1 && mDimensions[0] == 1) {
        stream.WriteByte(0);
        ++counter.mByteCount;
    } else {
        stream.WriteByte(static_cast<uint8_t>(mDimensionCount));
        ++counter.mByteCount;
        for (int i = mDimensionCount - 1; i >= 0; --i) {
            stream.WriteByte(static_cast<uint8_t>(mDimensions[i]));
            ++counter.mByteCount;
        }
    }
    const int count = GetElementCount();
    const uint8_t* data = static_cast<const uint8_t*>(mData);
    for (int i = 0; i < count; ++i) {
        if (type == 2) {
            uint16_t word;
            std::memcpy(&word, data + 2 * i, 2);
            stream.WriteWord(word);
            counter.mByteCount += 2;
        } else if (type == 4) {
            float f;
            std::memcpy(&f, data + 4 * i, 4);
            stream.WriteDecFloat(f);
            counter.mByteCount += 4;
        } else {
            stream.WriteByte(data[i]);
            ++counter.mByteCount;
        }
    }
}

// ---- FbxC3dParameter

void FbxC3dParameter::Write(FbxC3dStream& stream) const {
    const int length = static_cast<int>(std::strlen(mName));
    // A locked parameter is marked by a negative name length: a locked name of 4 characters gives
    // 0xFC, an unlocked one 4. The length therefore has to fit a signed byte.
    stream.WriteByte(static_cast<uint8_t>(static_cast<int8_t>(mLocked ? -length : length)));
    stream.WriteByte(static_cast<uint8_t>(mId));
    stream.WriteBlock(mName, static_cast<size_t>(length));
    // Counting starts at the offset word, after the name; the 0 written there is replaced by
    // PatchOffset. The group POINT has no value and no description, so its count is 2 + 1 = 3.
    FbxC3dRecordCounter counter{&stream, 0};
    stream.WriteWord(0);
    counter.mByteCount += 2;
    if (mId > 0 && mValue) mValue->Write(stream, counter);
    const int descriptionLength = mDescription ? static_cast<int>(std::strlen(mDescription)) : 0;
    stream.WriteByte(static_cast<uint8_t>(descriptionLength));
    ++counter.mByteCount;
    if (descriptionLength > 0) stream.WriteBlock(mDescription, static_cast<size_t>(descriptionLength));
    counter.mByteCount += descriptionLength;
    counter.PatchOffset();
}

// ---- FbxC3dStream

void FbxC3dStream::WriteWord(uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
    mOutput.Write(bytes, 2);
}

void FbxC3dStream::WritePadding(int64_t count) {
    static const uint8_t kZeros[512] = {};
    while (count > 0) {
        const int64_t n = count < 512 ? count : 512;
        mOutput.Write(kZeros, static_cast<size_t>(n));
        count -= n;
    }
}

void FbxC3dStream::DecFloatBytes(float value, uint8_t out[4]) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    uint8_t b[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
                    static_cast<uint8_t>(bits >> 24)};
    // Negative zero becomes plain zero here; the increment below would otherwise turn it into a
    // small negative number.
    if (b[3] == 0x80) b[3] = 0;
    // The high byte holds the sign and the upper seven exponent bits, so adding 1 raises the
    // exponent by 2, the difference between the IEEE and VAX F encodings. Zero must stay all zero
    // bits. 1.0 is 0x3F800000: the high byte 3F becomes 40 and the output is 80 40 00 00.
    if (b[0] || b[1] || b[2] || b[3]) b[3] = static_cast<uint8_t>(b[3] + 1);
    out[0] = b[2];
    out[1] = b[3];
    out[2] = b[0];
    out[3] = b[1];
}

void FbxC3dStream::WriteDecFloat(float value) {
    uint8_t bytes[4];
    DecFloatBytes(value, bytes);
    mOutput.Write(bytes, 4);
}

void FbxC3dStream::WriteHeaderBlock() {
    mHeaderWordPatch.mOffset = Tell();
    WriteWord(static_cast<uint16_t>(mFirstWord));
    WriteWord(static_cast<uint16_t>(mPointCount));
    WriteWord(static_cast<uint16_t>(mAnalogChannelCount));
    WriteWord(static_cast<uint16_t>(mFirstFrame));
    WriteWord(static_cast<uint16_t>(mLastFrame));
    WriteWord(static_cast<uint16_t>(mMaximumGap));
    WriteDecFloat(mScale);
    // Six words and a DEC float, 16 bytes, precede this word. The 10 only holds the place until
    // the patch is rewritten with the real block number.
    mDataStartPatch.mOffset = Tell();
    mDataStartPatch.mValue = 10;
    WriteWord(10);
    WriteWord(static_cast<uint16_t>(mAnalogSamplesPerFrame));
    WriteDecFloat(mFrameRate);
    WritePadding(274);
    WriteWord(12345);
    // Events are never written: the count is all there is.
    WriteWord(static_cast<uint16_t>(mEventCount));
}

void FbxC3dStream::WritePointGroup() {
    // The block count is known once the parameters are all written.
    mParameterBlocksOffset = Tell() + 2;
    const uint8_t head[4] = {1, 0x50, 0, 0x55};
    WriteBlock(head, 4);
    FbxC3dParameter group;
    group.mName = "POINT";
    group.mId = -1;
    group.Write(*this);

    uint16_t used = static_cast<uint16_t>(mPointCount);
    uint16_t frames = static_cast<uint16_t>(mLastFrame - mFirstFrame + 1);
    uint16_t dataStart = static_cast<uint16_t>(mDataStart);
    float scale = mScale;
    float rate = mFrameRate;
    // The values point at the locals above instead of copying them, so those must outlive the
    // writing loop. The data start is patched later, since it depends on the length of the labels
    // still to come.
    const FbxC3dValue usedValue(&used, eFbxC3dUInt16, {1});
    const FbxC3dValue framesValue(&frames, eFbxC3dUInt16, {1});
    const FbxC3dValue dataStartValue(&dataStart, eFbxC3dUInt16, {1});
    const FbxC3dValue scaleValue(&scale, eFbxC3dFloat, {1});
    const FbxC3dValue rateValue(&rate, eFbxC3dFloat, {1});
    const FbxC3dValue xScreen("+X", eFbxC3dChar, {2});
    const FbxC3dValue yScreen("+Z", eFbxC3dChar, {2});
    const FbxC3dValue units("mm  ", eFbxC3dChar, {4});
    const struct {
        const char* name;
        const FbxC3dValue* value;
    } parameters[] = {{"USED", &usedValue},   {"FRAMES", &framesValue},  {"DATA_START", &dataStartValue},
                      {"SCALE", &scaleValue}, {"RATE", &rateValue},      {"X_SCREEN", &xScreen},
                      {"Y_SCREEN", &yScreen}, {"UNITS", &units}};
    for (const auto& p : parameters) {
        FbxC3dParameter parameter;
        parameter.mName = p.name;
        parameter.mId = 1;
        parameter.mValue = p.value;
        // Name length, group, name, offset word, type and dimension bytes.
        if (p.value == &dataStartValue)
            mDataStartValueOffset = Tell() + 2 + static_cast<int64_t>(std::strlen(p.name)) + 2 + 2;
        parameter.Write(*this);
    }
}

// ---- FbxC3dPointSample

void FbxC3dPointSample::Write(FbxC3dStream& stream, double scale, const double (&point)[3], double unit) const {
    if (scale >= 0.0) {
        // With scale 0.14490029 and unit 0.1 a step is about 0.01449, so a coordinate of 10
        // becomes 690; 690 × 0.14490029 gives back 99.98, close to the 100 units meant.
        const double d = scale * unit;
        int32_t words[3] = {0, 0, 0};
        // NaN fails both comparisons below, and a scale of 0 divides to infinity or NaN, so such
        // points end up invalid.
        bool inRange = true;
        for (int i = 0; i < 3 && inRange; ++i) {
            // The nearest step: truncation would move every point towards 0.
            const double v = std::round(point[i] / d);
            // Wrapped low bits would be a wrong position that looks right.
            inRange = v >= -32768.0 && v <= 32767.0;
            if (inRange) words[i] = static_cast<int32_t>(v);
        }
        if (!inRange) words[0] = words[1] = words[2] = 0;
        const bool valid = mValid != 0 && inRange;
        for (int32_t w : words) stream.WriteWord(static_cast<uint16_t>(w));
        stream.WriteByte(0);
        stream.WriteByte(valid ? 0 : 0x80);
        return;
    }
    for (double v : point) stream.WriteDecFloat(static_cast<float>(v / unit));
    stream.WriteDecFloat(mValid ? 0.0f : -1.0f);
}

}  // namespace orvan
