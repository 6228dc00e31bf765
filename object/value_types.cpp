/*
 * Implements the object model's plain value types: half floats, clamped colours, reference-counted
 * byte blobs, lengths with a unit, and date-times. Half floats are converted by bit arithmetic in
 * the helpers at the top, and the colour constructors that take components go through Set, which
 * clamps them. Copies of a blob share one heap counter and one buffer; Reset frees both for the
 * last holder, while Assign and Modify make private copies. A date-time is checked as a whole
 * after a date or a time is stored, so the date has to be set before the time. The installed clock
 * hook is process-wide state.
 */
#include "object/value_types.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/alloc.h"
#include "core/fbx_string.h"
#include "core/number_format.h"
#include "core/platform/posix_time.h"
#include "nodes/system_unit.h"

namespace orvan {
namespace {

// The bits are copied with memcpy because reading a float through an integer pointer would break
// the language's aliasing rules.
uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float FloatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Moves the sign to bit 15, rebiases the exponent from 127 to 15 (a difference of 112) and drops
// the low 13 mantissa bits. 1.0f has exponent 127, so it becomes 15 << 10 = 0x3c00.
uint16_t FloatToHalfBits(float value) {
    const uint32_t bits = FloatBits(value);
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const uint32_t exponent = (bits >> 23) & 0xffu;
    const uint32_t mantissa = bits & 0x7fffffu;
    if (exponent >= 143) {  // from 65536 up, infinities and NaNs
        const bool isNan = exponent == 255 && mantissa != 0;
        return static_cast<uint16_t>(sign | 0x7c00u | (isNan ? 0x3ffu : 0u));
    }
    // Exponent 113 is 2^-14, the smallest normal half. The largest one to get here, 142, becomes
    // 30, just below the 31 kept for infinities and NaNs.
    if (exponent >= 113) return static_cast<uint16_t>(sign | ((exponent - 112) << 10) | (mantissa >> 13));
    // This exit also bounds the shift below: exponent 103 shifts by 23 and leaves 1, the smallest
    // subnormal, while exponent 0 would ask for a shift of 126, which is undefined for a 32-bit
    // value.
    if (exponent <= 102) return sign;  // below half the smallest subnormal
    // A subnormal half has no hidden bit, so the float's is written out before the shift. 2^-15
    // has exponent 112 and gives 0x800000 >> 14 = 0x200.
    return static_cast<uint16_t>(sign | ((mantissa | 0x800000u) >> (126 - exponent)));
}

float HalfBitsToFloat(uint16_t half) {
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1fu;
    uint32_t mantissa = half & 0x3ffu;
    if (exponent == 0x1f) return FloatFromBits(sign | 0x7f800000u | (mantissa != 0 ? 0x7fffffu : 0u));
    if (exponent == 0) {
        if (mantissa == 0) return FloatFromBits(sign);
        // Subnormal: normalise so that bit 10 is the hidden bit.
        uint32_t floatExponent = 113;
        // Ends after at most ten steps, because a zero mantissa has already returned. Mantissa 1
        // takes all ten: the exponent falls from 113 to 103, which is 2^-24.
        while ((mantissa & 0x400u) == 0) {
            mantissa <<= 1;
            --floatExponent;
        }
        return FloatFromBits(sign | (floatExponent << 23) | ((mantissa & 0x3ffu) << 13));
    }
    return FloatFromBits(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

double ClampUnit(double value) {
    if (value < 0.0) return 0.0;
    if (value > 1.0) return 1.0;
    return value;  // NaN passes
}

// Both comparisons are false for a NaN, so a component that ClampUnit let through still counts as
// out of range.
bool InUnitRange(double value) {
    return value >= 0.0 && value <= 1.0;
}

struct UnitName {
    const char* name;
    // Centimetres in one such unit: 100 for a metre, 2.54 for an inch.
    double scaleFactor;
};

// Tried in this order; the first match wins.
constexpr UnitName kUnitNames[] = {
    {"mm", 0.1},
    {"millimeter", 0.1},
    {"millimetre", 0.1},
    {"millimeters", 0.1},
    {"millimetres", 0.1},
    {"cm", 1.0},
    {"centimeter", 1.0},
    {"centimetre", 1.0},
    {"centimeters", 1.0},
    {"centimetres", 1.0},
    {"dm", 10.0},
    {"decimeter", 10.0},
    {"decimetre", 10.0},
    {"decimeters", 10.0},
    {"decimetres", 10.0},
    {"m", 100.0},
    {"meter", 100.0},
    {"metre", 100.0},
    {"meters", 100.0},
    {"metres", 100.0},
    {"km", 100000.0},
    {"kilometer", 100000.0},
    {"kilometre", 100000.0},
    {"kilometers", 100000.0},
    {"kilometres", 100000.0},
    {"in", 2.54},
    {"inch", 2.54},
    {"\"", 2.54},
    {"inches", 2.54},
    {"ft", 30.48},
    {"foot", 30.48},
    {"'", 30.48},
    {"feet", 30.48},
    {"yd", 91.44},
    {"yard", 91.44},
    {"yards", 91.44},
    {"mi", 160934.4},
    {"mile", 160934.4},
    {"miles", 160934.4},
};

// A date-time number as the C library's "%d" reads it: leading white space,
// an optional sign, at least one digit. Saturates far outside every field's
// range so that an overlong number can never wrap into a valid one.
bool ReadNumber(const char*& text, int& out) {
    // Works on a copy of the pointer, so that text and out change only when a number was read.
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    long long value = 0;
    // Digits beyond the limit are still consumed, so that the caller resumes at the separator. The
    // largest result is 99999999 * 10 + 9 = 999999999, which fits an int.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value < 100000000) value = value * 10 + (*p - '0');
    out = static_cast<int>(negative ? -value : value);
    text = p;
    return true;
}

bool ValidDate(int day, int month, int year) {
    // The upper bound of the year is what the 16-bit field can hold. Year 0 passes but day 0 and
    // month 0 do not, which is what makes the cleared value invalid.
    return day >= 1 && day <= 31 && month >= 1 && month <= 12 && year >= 0 && year <= INT16_MAX;
}

bool ValidTime(int hour, int minute, int second, int millisecond) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 &&
           millisecond >= 0 && millisecond <= 999;
}

}  // namespace

// ---- FbxHalfFloat

FbxHalfFloat::FbxHalfFloat(float value) : mBits(FloatToHalfBits(value)) {}

float FbxHalfFloat::ToFloat() const {
    return HalfBitsToFloat(mBits);
}

// ---- FbxColor

FbxColor::FbxColor() : mRed(1.0), mGreen(1.0), mBlue(1.0), mAlpha(1.0) {}

FbxColor::FbxColor(double red, double green, double blue, double alpha) {
    Set(red, green, blue, alpha);
}

FbxColor::FbxColor(const FbxDouble3& rgb, double alpha) {
    Set(rgb[0], rgb[1], rgb[2], alpha);
}

FbxColor::FbxColor(const FbxDouble4& rgba) {
    Set(rgba[0], rgba[1], rgba[2], rgba[3]);
}

FbxColor::FbxColor(const FbxVector4& rgba) {
    Set(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void FbxColor::Set(double red, double green, double blue, double alpha) {
    mRed = ClampUnit(red);
    mGreen = ClampUnit(green);
    mBlue = ClampUnit(blue);
    mAlpha = ClampUnit(alpha);
}

FbxColor& FbxColor::operator=(const FbxDouble3& rgb) {
    Set(rgb[0], rgb[1], rgb[2], mAlpha);
    return *this;
}

FbxColor& FbxColor::operator=(const FbxDouble4& rgba) {
    Set(rgba[0], rgba[1], rgba[2], rgba[3]);
    return *this;
}

bool FbxColor::IsValid() const {
    // The components are public and can be written without going through Set, so they may lie
    // outside the range here.
    return InUnitRange(mRed) && InUnitRange(mGreen) && InUnitRange(mBlue) && InUnitRange(mAlpha);
}

double FbxColor::operator[](int index) const {
    switch (index) {
        case 0:
            return mRed;
        case 1:
            return mGreen;
        case 2:
            return mBlue;
        case 3:
            return mAlpha;
        default:
            return 0.0;
    }
}

bool FbxColor::operator==(const FbxColor& other) const {
    for (int i = 0; i < 4; ++i) {
        const double difference = (*this)[i] - other[i];
        // Written as a negated test so that a NaN difference counts as unequal; a colour holding a
        // NaN does not even equal itself.
        if (!(difference <= 1e-6 && difference >= -1e-6)) return false;
    }
    return true;
}

// ---- FbxBlob

FbxBlob::FbxBlob(int size) : FbxBlob() {
    if (size <= 0) return;
    int32_t* count = static_cast<int32_t*>(FbxMalloc(sizeof(int32_t)));
    void* data = count ? FbxMalloc(static_cast<size_t>(size)) : nullptr;
    // Either both allocations succeed or the blob stays as the default constructor left it, so
    // mRefCount and mData are null together.
    if (!data) {
        FbxFree(count);
        return;
    }
    *count = 1;
    mRefCount = count;
    mData = data;
    mSize = size;
}

FbxBlob::FbxBlob(const void* data, int size) : FbxBlob() {
    Assign(data, size);
}

FbxBlob::FbxBlob(const FbxBlob& other) : mRefCount(other.mRefCount), mData(other.mData), mSize(other.mSize) {
    if (mRefCount) ++*mRefCount;
}

FbxBlob& FbxBlob::operator=(const FbxBlob& other) {
    // Blobs with the same buffer already share its counter, and two empty ones match here too.
    // Without this exit, assigning a blob to itself could let Reset free the bytes before they are
    // shared again.
    if (this == &other || mData == other.mData) return *this;
    Reset();
    mRefCount = other.mRefCount;
    mData = other.mData;
    mSize = other.mSize;
    if (mRefCount) ++*mRefCount;
    return *this;
}

bool FbxBlob::Assign(const void* data, int size) {
    if (size <= 0 || !data) {
        Reset();
        return true;
    }
    // The copy is made before the old content goes, so that a blob can be
    // assigned from its own bytes and a failure leaves it as it was.
    FbxBlob copy(size);
    if (!copy.mData) return false;
    // The new counter is 1 for the local copy, 2 once this blob shares it and 1 again when the
    // local is destroyed, so this blob ends as the sole holder.
    std::memcpy(copy.mData, data, static_cast<size_t>(size));
    *this = copy;
    return true;
}

void FbxBlob::Reset() {
    // The fields are emptied whether or not this was the last holder, so a second Reset, such as
    // the destructor's, does nothing.
    if (mRefCount && --*mRefCount == 0) {
        FbxFree(mData);
        FbxFree(mRefCount);
    }
    mRefCount = nullptr;
    mData = nullptr;
    mSize = 0;
}

void* FbxBlob::Modify() {
    // A sole holder writes in place. Otherwise Assign copies from this blob's own bytes and gives
    // up one count on the shared buffer, which the other holders keep unchanged.
    if (mRefCount && *mRefCount > 1 && !Assign(mData, mSize)) return nullptr;
    return mData;
}

bool FbxBlob::operator==(const FbxBlob& other) const {
    if (mSize != other.mSize) return false;
    // A size of 0 is settled before memcmp, which must not be handed the null pointers of empty
    // blobs.
    return mSize == 0 || mData == other.mData ||
           std::memcmp(mData, other.mData, static_cast<size_t>(mSize)) == 0;
}

// ---- FbxDistance

FbxDistance::FbxDistance(float value, const FbxSystemUnit& unit)
    : mValue(value), mUnitScaleFactor(unit.GetScaleFactor()), mUnitMultiplier(unit.GetMultiplier()) {}

FbxDistance::FbxDistance(float value, const char* unitName)
    : mValue(value), mUnitScaleFactor(1.0), mUnitMultiplier(1.0) {
    if (!unitName) return;
    // "Feet" matches the entry "feet" and sets 30.48. When nothing matches, the scale of 1.0 set
    // above remains; the multiplier is 1.0 either way.
    for (const UnitName& entry : kUnitNames) {
        if (FbxEqualsNoCase(unitName, entry.name)) {
            mUnitScaleFactor = entry.scaleFactor;
            return;
        }
    }
}

FbxSystemUnit FbxDistance::GetUnit() const {
    return FbxSystemUnit(mUnitScaleFactor, mUnitMultiplier);
}

FbxString FbxDistance::GetUnitName() const {
    return GetUnit().GetUnitName(true);
}

float FbxDistance::ConvertValue(const FbxSystemUnit& target) const {
    return static_cast<float>(mValue * GetUnit().GetConversionFactorTo(target));
}

float FbxDistance::GetInternalValue() const {
    // A unit of 2.54 centimetres is the inch: a length of 1 ft (30.48) gives 12.
    return ConvertValue(FbxSystemUnit(2.54));
}

bool FbxDistance::operator==(const FbxDistance& other) const {
    return mValue == other.mValue && GetUnit().IsEqual(other.GetUnit());
}

// ---- FbxDateTime

FbxDateTime::FbxDateTime(int day, int month, int year, int hour, int minute, int second, int millisecond) {
    // SetDate also checks the time fields, so they need values first. The date comes before the
    // time because SetTime on a cleared date fails and clears everything; a refused date leaves
    // the time untried.
    Clear();
    if (SetDate(day, month, year)) SetTime(hour, minute, second, millisecond);
}

void FbxDateTime::Clear() {
    mMillisecond = 0;
    mYear = 0;
    mMonth = 0;
    mDay = 0;
    mHour = 0;
    mMinute = 0;
    mSecond = 0;
}

// Arguments are range-checked before they are narrowed into the fields, so
// that a day of 257 cannot wrap into a valid 1.
bool FbxDateTime::SetDate(int day, int month, int year) {
    if (!ValidDate(day, month, year)) {
        Clear();
        return false;
    }
    mDay = static_cast<int8_t>(day);
    mMonth = static_cast<int8_t>(month);
    mYear = static_cast<int16_t>(year);
    if (IsValid()) return true;
    Clear();
    return false;
}

bool FbxDateTime::SetTime(int hour, int minute, int second, int millisecond) {
    if (!ValidTime(hour, minute, second, millisecond)) {
        Clear();
        return false;
    }
    mHour = static_cast<int8_t>(hour);
    mMinute = static_cast<int8_t>(minute);
    mSecond = static_cast<int8_t>(second);
    mMillisecond = static_cast<int16_t>(millisecond);
    // Fails when no date has been set: day 0 is refused, and the time just stored is cleared
    // again.
    if (IsValid()) return true;
    Clear();
    return false;
}

bool FbxDateTime::IsValid() const {
    return ValidDate(mDay, mMonth, mYear) && ValidTime(mHour, mMinute, mSecond, mMillisecond);
}

FbxString FbxDateTime::ToString() const {
    if (!IsValid()) return FbxString();
    char buffer[48];  // room for any field values, though valid ones need 25
    FbxFormat(buffer, sizeof buffer, "%02d/%02d/%04d %02d:%02d:%02d.%03d", mDay, mMonth, mYear, mHour,
                  mMinute, mSecond, mMillisecond);
    return FbxString(buffer);
}

bool FbxDateTime::FromString(const char* text) {
    if (!text) return false;
    static const char kSeparators[] = "// ::.";
    int fields[7];
    const char* p = text;
    for (int i = 0; i < 7; ++i) {
        // Separator i - 1 stands before field i: a slash before month and year, white space before
        // the hour, colons before minute and second, a point before the milliseconds.
        if (i > 0) {
            const char separator = kSeparators[i - 1];
            if (separator == ' ') {
                while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
            } else if (*p++ != separator) {
                // The terminator matches no separator, so reading stops here and never passes the
                // end of the text.
                return false;
            }
        }
        // White space and a sign are accepted before a number, and text after the seventh is
        // ignored. The last field is a whole number, so ".5" means 5 milliseconds, not 500.
        if (!ReadNumber(p, fields[i])) return false;
    }
    if (!ValidDate(fields[0], fields[1], fields[2]) || !ValidTime(fields[3], fields[4], fields[5], fields[6]))
        return false;
    FbxDateTime parsed(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]);
    *this = parsed;
    return true;
}

void FbxDateTime::GetDate(int& day, int& month, int& year) const {
    day = mDay;
    month = mMonth;
    year = mYear;
}

void FbxDateTime::GetTime(int& hour, int& minute, int& second, int& millisecond) const {
    hour = mHour;
    minute = mMinute;
    second = mSecond;
    millisecond = mMillisecond;
}

namespace {
std::atomic<FbxDateTimeClock> gDateTimeClock{nullptr};
}  // namespace

void FbxDateTimeSetClock(FbxDateTimeClock clock) { gDateTimeClock.store(clock); }

FbxDateTime FbxDateTime::CurrentUTC() {
    // Loaded once into a local, so that a hook removed between the test and the call cannot leave
    // a null pointer to call.
    if (const FbxDateTimeClock hook = gDateTimeClock.load()) return hook();
    FbxDateTime now;
    platform::DateTime clock;
    // When the system gives no time or a field is refused, the caller receives the cleared,
    // invalid value.
    if (platform::SystemDateTime(&clock) && now.SetDate(clock.day, clock.month, clock.year))
        now.SetTime(clock.hour, clock.minute, clock.second, clock.millisecond);
    return now;
}

bool FbxDateTime::operator==(const FbxDateTime& other) const {
    // Compared field by field, so padding bytes play no part; two cleared values are equal.
    return mMillisecond == other.mMillisecond && mYear == other.mYear && mMonth == other.mMonth &&
           mDay == other.mDay && mHour == other.mHour && mMinute == other.mMinute && mSecond == other.mSecond;
}

}  // namespace orvan
