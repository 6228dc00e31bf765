#pragma once

#include <cstdint>

#include "core/fbx_string.h"
#include "core/vector.h"

namespace orvan {

class FbxSystemUnit;

/// Two doubles: the value of the "Vector2" code.
struct FbxDouble2 {
    double mData[2];

    double& operator[](int index) { return mData[index]; }
    const double& operator[](int index) const { return mData[index]; }
};

/// Four rows of four doubles, row after row: the value of the "Matrix" code.
struct FbxDouble4x4 {
    FbxDouble4 mData[4];

    FbxDouble4& operator[](int row) { return mData[row]; }
    const FbxDouble4& operator[](int row) const { return mData[row]; }
};

/// An IEEE 754 binary16 bit pattern. Conversion from float truncates toward
/// zero (no rounding); NaNs come back with every mantissa bit set.
class FbxHalfFloat {
public:
    constexpr FbxHalfFloat() : mBits(0) {}
    explicit FbxHalfFloat(float value);
    static constexpr FbxHalfFloat FromBits(uint16_t bits) { return FbxHalfFloat(bits, 0); }

    uint16_t GetBits() const { return mBits; }
    float ToFloat() const;

    /// Bit patterns are compared, so +0 and -0 differ and a NaN equals itself.
    bool operator==(const FbxHalfFloat& other) const { return mBits == other.mBits; }
    bool operator!=(const FbxHalfFloat& other) const { return mBits != other.mBits; }

private:
    constexpr FbxHalfFloat(uint16_t bits, int) : mBits(bits) {}

    uint16_t mBits;
};

/// Red, green, blue and alpha. Every constructor and setter clamps each
/// component into [0, 1]; a NaN passes unchanged. Default: opaque white.
class FbxColor {
public:
    FbxColor();
    FbxColor(double red, double green, double blue, double alpha = 1.0);
    explicit FbxColor(const FbxDouble3& rgb, double alpha = 1.0);
    explicit FbxColor(const FbxDouble4& rgba);
    explicit FbxColor(const FbxVector4& rgba);

    void Set(double red, double green, double blue, double alpha = 1.0);
    /// Red, green and blue from the record; alpha is kept (and re-clamped).
    FbxColor& operator=(const FbxDouble3& rgb);
    FbxColor& operator=(const FbxDouble4& rgba);

    /// All four components lie in [0, 1].
    bool IsValid() const;
    /// Component 0 to 3 (red to alpha); 0 for any other index.
    double operator[](int index) const;

    /// Every component differs by at most 1e-6.
    bool operator==(const FbxColor& other) const;
    bool operator!=(const FbxColor& other) const { return !(*this == other); }

    double mRed;
    double mGreen;
    double mBlue;
    double mAlpha;
};

/// Bytes shared between copies through a reference count (a plain count:
/// copies of one blob stay on one thread). Count and bytes come from
/// FbxMalloc; the last copy to let go frees them.
class FbxBlob {
public:
    FbxBlob() : mRefCount(nullptr), mData(nullptr), mSize(0) {}
    /// A positive size takes an uninitialised buffer of that many bytes; any
    /// other size, or a failed allocation, gives the empty blob.
    explicit FbxBlob(int size);
    /// A private copy of `size` bytes.
    FbxBlob(const void* data, int size);
    /// Shares the other blob's bytes.
    FbxBlob(const FbxBlob& other);
    /// Lets go of this blob's bytes and shares the other's.
    FbxBlob& operator=(const FbxBlob& other);
    ~FbxBlob() { Reset(); }

    /// Replaces the content with a private copy of `size` bytes; a size of 0
    /// or less, or null data, leaves the blob empty. False when memory runs
    /// out, and the blob then keeps its former content.
    bool Assign(const void* data, int size);
    /// Lets go of the bytes and leaves the blob empty.
    void Reset();

    const void* Access() const { return mData; }
    /// Bytes that may be written: a blob that shares them first takes a
    /// private copy. Null for an empty blob or when that copy cannot be made.
    void* Modify();
    int GetSize() const { return mSize; }

    /// Same size and, unless empty, the same bytes.
    bool operator==(const FbxBlob& other) const;
    bool operator!=(const FbxBlob& other) const { return !(*this == other); }

private:
    int32_t* mRefCount;
    void* mData;
    int32_t mSize;
};

/// A length: a single-precision value in a unit. Default: 0 centimetres.
/// The unit is kept as its two fields, so that the object model's value
/// types need no header of the nodes that hold system units; the layout is
/// that of a float followed by an FbxSystemUnit.
class FbxDistance {
public:
    FbxDistance() : mValue(0.0f), mUnitScaleFactor(1.0), mUnitMultiplier(1.0) {}
    FbxDistance(float value, const FbxSystemUnit& unit);
    /// The unit by name ("cm", "Inches", "'", ...), ignoring ASCII case; an
    /// unknown or null name gives centimetres.
    FbxDistance(float value, const char* unitName);

    double GetValue() const { return mValue; }
    FbxSystemUnit GetUnit() const;
    /// The unit's abbreviated name ("cm"), or "custom unit".
    FbxString GetUnitName() const;
    /// The value expressed in `target`, rounded to single precision.
    float ConvertValue(const FbxSystemUnit& target) const;
    /// The value expressed in inches, rounded to single precision.
    float GetInternalValue() const;

    /// Equal values and units within 1e-6.
    bool operator==(const FbxDistance& other) const;
    bool operator!=(const FbxDistance& other) const { return !(*this == other); }

private:
    float mValue;
    double mUnitScaleFactor;
    double mUnitMultiplier;
};

/// A calendar date and time of day to the millisecond. Every setter checks
/// the whole value and clears it when it is not valid; the cleared value
/// (all fields 0) is itself invalid. Days are not checked against months.
class FbxDateTime {
public:
    FbxDateTime() { Clear(); }
    FbxDateTime(int day, int month, int year, int hour, int minute, int second, int millisecond);

    void Clear();
    /// False, and every field cleared, when the result is not valid.
    bool SetDate(int day, int month, int year);
    bool SetTime(int hour, int minute, int second, int millisecond);
    bool IsValid() const;
    void GetDate(int& day, int& month, int& year) const;
    void GetTime(int& hour, int& minute, int& second, int& millisecond) const;

    /// "DD/MM/YYYY hh:mm:ss.mmm", or the empty text for an invalid value.
    FbxString ToString() const;
    /// Reads the ToString form; false, with the value left as it was, for a
    /// null text, fewer than seven numbers or an invalid result.
    bool FromString(const char* text);
    /// The current system time in UTC, or what the installed clock hook
    /// answers.
    static FbxDateTime CurrentUTC();

    bool operator==(const FbxDateTime& other) const;
    bool operator!=(const FbxDateTime& other) const { return !(*this == other); }

private:
    int16_t mMillisecond;
    int16_t mYear;
    int8_t mMonth;
    int8_t mDay;
    int8_t mHour;
    int8_t mMinute;
    int8_t mSecond;
};

/// Where FbxDateTime::CurrentUTC takes the time from: the system clock unless
/// a hook is installed. Tests install one so that written files do not change
/// from run to run.
using FbxDateTimeClock = FbxDateTime (*)();
/// Installs the process-wide clock hook; null brings back the system clock.
void FbxDateTimeSetClock(FbxDateTimeClock clock);

}  // namespace orvan
