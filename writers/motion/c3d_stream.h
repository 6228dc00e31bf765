#pragma once

#include <cstdint>
#include <initializer_list>

#include "writers/common/writer_output.h"

namespace orvan {

/// Element type of a C3D value: size in bytes in the low four bits, plus the
/// signed, floating-point and character flags.
enum FbxC3dTypeCode : uint32_t {
    eFbxC3dUInt8 = 0x00000001u,
    eFbxC3dUInt16 = 0x00000002u,
    eFbxC3dUInt32 = 0x00000004u,
    eFbxC3dUInt64 = 0x00000008u,
    eFbxC3dInt8 = 0x80000001u,
    eFbxC3dInt16 = 0x80000002u,
    eFbxC3dInt32 = 0x80000004u,
    eFbxC3dInt64 = 0x80000008u,
    eFbxC3dFloat = 0xA0000004u,
    eFbxC3dDouble = 0xA0000008u,
    eFbxC3dChar = 0x40000001u,
};

class FbxC3dStream;

/// Counts the bytes of one parameter record from its offset word on, so the
/// offset can be written once the record is complete.
struct FbxC3dRecordCounter {
    FbxC3dStream* mStream = nullptr;
    int mByteCount = 0;
    /// Seeks back over the counted bytes, writes their count as the offset
    /// word and seeks to the record's end again; nothing for a count of 0.
    void PatchOffset();
};

/// A 16-bit word at a fixed file offset that is written again once its
/// value is known.
struct FbxC3dPatchWord {
    int64_t mOffset = -1;
    uint16_t mValue = 0;
    /// Stores `value` and writes it at the offset (the position is left after it).
    void Rewrite(FbxC3dStream& stream, uint16_t value);
};

/// A typed array parameter value; the first dimension varies slowest. One
/// dimension of size 1 is a scalar.
class FbxC3dValue {
public:
    /// Copies the dimensions; allocates and owns the data (zeroed) when
    /// `data` is null. Check Ok() before use.
    FbxC3dValue(const void* data, uint32_t typeCode, std::initializer_list<int> dimensions);
    ~FbxC3dValue();
    FbxC3dValue(const FbxC3dValue&) = delete;
    FbxC3dValue& operator=(const FbxC3dValue&) = delete;
    bool Ok() const { return mData != nullptr && mDimensions != nullptr; }
    int GetElementCount() const;
    int GetElementSize() const { return static_cast<int>(mTypeCode & 0x0Fu); }
    uint8_t* GetData() { return static_cast<uint8_t*>(mData); }
    /// Row `row` of a two-dimensional character value: the text's characters
    /// up to the first below 2, then blanks to `length`.
    void SetText(int row, const char* text, int length);
    /// The first element, read or written with ordinary C conversions; any
    /// other type code reads as 0 and writes nothing.
    double GetAsDouble() const;
    void SetFromDouble(double value);
    /// The data for a character value, else null.
    const char* GetAsText() const;
    /// Type byte, dimensions (fastest first) and elements; every byte counted.
    void Write(FbxC3dStream& stream, FbxC3dRecordCounter& counter) const;

private:
    void* mData = nullptr;
    int* mDimensions = nullptr;  // dimension count + 1 entries, the last 1
    uint32_t mTypeCode = 0;
    int mDimensionCount = 0;
    int mOwnership = 0;  // bit 0 dimensions, bit 1 data
};

/// A group (negative id) or a parameter of group `id` (positive) with its
/// value; the record is written with a self-relative offset to its end.
struct FbxC3dParameter {
    const char* mName = "";
    bool mLocked = false;
    int8_t mId = 0;
    const FbxC3dValue* mValue = nullptr;  // null for a group
    const char* mDescription = nullptr;
    void Write(FbxC3dStream& stream) const;
};

/// The writing side of a C3D file: DEC processor type, little-endian words,
/// DEC (VAX F) floats, 512-byte blocks.
class FbxC3dStream {
public:
    virtual ~FbxC3dStream() = default;
    int64_t Tell() const { return mOutput.Tell(); }
    bool Seek(int64_t offset) { return mOutput.Seek(offset); }
    void WriteByte(uint8_t value) { mOutput.Write(&value, 1); }
    void WriteWord(uint16_t value);
    void WriteBlock(const void* data, size_t size) { mOutput.Write(data, size); }
    void WritePadding(int64_t count);
    void WriteDecFloat(float value);
    /// Header bytes 0 to 301; records the two patch words.
    void WriteHeaderBlock();
    /// The parameter-section header (its block count left to the caller), the
    /// group POINT and USED to UNITS.
    void WritePointGroup();
    /// The DEC bytes of `value` as written.
    static void DecFloatBytes(float value, uint8_t out[4]);

    // Header and POINT group fields.
    int mFirstWord = 0x5002;
    int mPointCount = 0;
    int mAnalogChannelCount = 0;
    int mFirstFrame = 0;
    int mLastFrame = 0;
    int mMaximumGap = 0;
    float mScale = 0.0f;
    int mDataStart = 0;
    int mAnalogSamplesPerFrame = 0;
    float mFrameRate = 0.0f;
    int mEventCount = 0;
    int mHostProcessorType = 1;
    FbxC3dPatchWord mHeaderWordPatch;
    FbxC3dPatchWord mDataStartPatch;
    /// Where the DATA_START parameter's value word sits.
    int64_t mDataStartValueOffset = -1;
    /// Where the parameter section's block count byte sits.
    int64_t mParameterBlocksOffset = -1;

protected:
    FbxWriterOutput mOutput;
};

/// One 3D point of a frame; only the valid flag is taken from the sample,
/// the coordinates come with the write.
struct FbxC3dPointSample {
    double mX = 0.0, mY = 0.0, mZ = 0.0, mResidual = 0.0;
    int mCameraMask = 0;
    int mValid = 1;
    /// Scale `scale` ≥ 0: 16-bit integers of point / (scale × unit), rounded
    /// to the nearest, then 0
    /// and 0x80 for an invalid point; a point out of the 16-bit range is
    /// written as invalid rather than wrapped. Below 0: four DEC floats,
    /// point / unit and 0.0 (valid) or -1.0.
    void Write(FbxC3dStream& stream, double scale, const double (&point)[3], double unit) const;
};

}  // namespace orvan
