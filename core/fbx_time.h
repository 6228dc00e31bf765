#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fbx_string.h"

namespace orvan {

/// One entry of the time-mode table: a frame rate with its file name, legacy
/// code of the older file layout, display label and display-format flags
/// (bit 0: listed for the time-code format, bit 1: for the frame-count
/// format). Entries 0 and 7 are all zero and have no name or label.
struct FbxTimeModeEntry {
    double mFrameRate;
    const char* mName;
    int32_t mMode;
    int32_t mLegacyCode;
    const char* mLabel;
    int32_t mFlags;
};

/// Number of entries in the time-mode table (modes 0 to 17).
constexpr int kFbxTimeModeCount = 18;
/// The custom mode, whose rate FbxSetCustomFrameRate may change.
constexpr int kFbxTimeModeCustom = 14;

/// The table entry of `mode` (not mapped to the global mode); null for a
/// mode outside 0-17.
const FbxTimeModeEntry* FbxGetTimeModeEntry(int mode);

/// Mode number of the global time mode (6, 30 fps, until changed).
int FbxGetGlobalTimeMode();
/// Mode 0, a mode outside 1-17, or a mode other than 14 equal to the
/// current global mode changes nothing; mode 14 also applies `customRate`
/// as FbxSetCustomFrameRate does.
void FbxSetGlobalTimeMode(int mode, double customRate = 0.0);
/// Global display format: 0 time code, 1 frame count (the default).
int FbxGetGlobalTimeFormat();
void FbxSetGlobalTimeFormat(int format);

/// Frames per second of the mode (0: the global mode); 0 for mode 7 and
/// modes outside the table.
double FbxGetFrameRate(int mode);
/// Ticks in one frame of the mode, truncated (0: the global mode); 0 for
/// mode 7 and modes outside the table.
int64_t FbxGetTicksPerFrame(int mode);
/// The entry's rate as numerator / denominator. Non-whole rates use the
/// denominator 100,000,000, reduced by powers of ten where the numerator
/// would not fit 32 bits. Null gives 0 / 1.
void FbxGetFrameRateRatio(const FbxTimeModeEntry* entry, uint32_t& numerator, uint32_t& denominator);
/// First mode 1-17 whose rate lies within ±precision of `rate`; 0 when none.
int FbxGetTimeModeFromFrameRate(double rate, double precision);
/// The entry's name and label texts; null for entries 0 and 7 and for modes
/// outside the table. The custom entry's name is empty until a rate is set.
const char* FbxGetTimeModeName(int mode);
const char* FbxGetTimeModeLabel(int mode);
/// Legacy code of the mode's entry; 0 outside the table.
int FbxGetTimeModeLegacyCode(int mode);
/// Mode of the first entry with that legacy code; 6 when none matches.
int FbxGetTimeModeFromLegacyCode(int code);
/// The mode whose name or label is exactly `text`. Otherwise 14, and when
/// the text reads as a valid custom rate that rate becomes the custom rate.
int FbxGetTimeModeFromName(const char* text);
/// Names of the entries listed for `format` (2: the global format) in mode
/// order, each followed by '~' except the last (mode 17).
FbxString FbxGetTimeModeNameList(int format);
/// True for mode 8, drop-frame NTSC (0: the global mode).
bool FbxIsDropFrame(int mode);
/// ';' for drop-frame mode 8, ':' otherwise (0: the global mode).
char FbxGetFrameSeparator(int mode);
/// True when rate ≥ 1 and one frame is a whole number of ticks.
bool FbxIsValidCustomFrameRate(double rate);
/// The first valid custom rate from `rate` on, stepping to the next whole
/// number while its whole part is below 6000; false when none.
bool FbxFindValidCustomFrameRate(double rate, double& validRate);
/// Stores a valid rate as the custom entry's rate and its "%g" text as the
/// entry's name; other rates change nothing.
void FbxSetCustomFrameRate(double rate);

/// A date and local wall-clock time: year (four digits), month 1-12, day
/// 1-31, hour 0-23, minute, second, millisecond 0-999.
struct FbxLocalTime {
    int32_t mYear = 0;
    int32_t mMonth = 0;
    int32_t mDay = 0;
    int32_t mHour = 0;
    int32_t mMinute = 0;
    int32_t mSecond = 0;
    int32_t mMillisecond = 0;

    void Clear() { *this = FbxLocalTime(); }
};

/// Fills `record` from the local clock; all zero when the clock cannot be read.
void FbxGetLocalTime(FbxLocalTime& record);

/// A time as a signed 64-bit count of ticks, 46,186,158,000 to the second.
/// Wherever a time mode is passed, 0 means the global mode; wherever a
/// display format is passed, 2 means the global format.
class FbxTime {
public:
    static constexpr int64_t kTicksPerSecond = 46186158000LL;
    static constexpr int64_t kTicksPerMinute = 2771169480000LL;
    static constexpr int64_t kTicksPerHour = 166270168800000LL;

    constexpr FbxTime() : mTime(0) {}
    constexpr explicit FbxTime(int64_t ticks) : mTime(ticks) {}

    constexpr int64_t Get() const { return mTime; }
    void Set(int64_t ticks) { mTime = ticks; }

    double GetSecondDouble() const;
    /// Rounds to the nearest 0.005 tick away from zero, then truncates.
    void SetSecondDouble(double seconds);
    int64_t GetHourCount() const { return mTime / kTicksPerHour; }
    int64_t GetMinuteCount() const { return mTime / kTicksPerMinute; }
    int64_t GetSecondCount() const { return mTime / kTicksPerSecond; }

    /// Arithmetic wraps like 64-bit two's complement.
    FbxTime Add(const FbxTime& other) const;
    FbxTime Subtract(const FbxTime& other) const;
    void AddAssign(const FbxTime& other) { *this = Add(other); }
    FbxTime MultiplyInt(int n) const;
    FbxTime Multiply(const FbxTime& other) const;
    /// Integer quotient truncated toward zero; a zero divisor gives 0.
    FbxTime Divide(const FbxTime& other) const;
    bool Less(const FbxTime& other) const { return mTime < other.mTime; }
    bool Greater(const FbxTime& other) const { return mTime > other.mTime; }

    /// Sets the time from a time code of the mode; mode 7 and modes outside
    /// 0-17 leave the time unchanged. Fields count half frames where the mode
    /// has them.
    void SetTime(int hours, int minutes, int seconds, int frames = 0, int fields = 0, int mode = 0);
    void SetTimeFrames64(int hours, int minutes, int seconds, int64_t frames, int fields, int mode);
    void SetFrame(int64_t frames, int mode = 0) { SetTimeFrames64(0, 0, 0, frames, 0, mode); }
    /// Ticks per frame × frames, truncated.
    void SetFramePrecise(double frames, int mode = 0);
    /// SetTime plus `residual` hundredths of a frame, rounded up.
    void SetTimeResidual(int hours, int minutes, int seconds, int frames, int fields, int residual, int mode = 0);
    /// Splits the time into a time code of the mode; negative times give
    /// negative hours and non-negative other parts. `residual` is in
    /// hundredths of a frame. False, with all outputs 0, for mode 7 and modes
    /// outside 0-17.
    bool GetTime(int& hours, int& minutes, int& seconds, int& frames, int& fields, int& residual,
                 int mode = 0) const;
    /// Whole frames, truncated toward zero; 0 when the mode has no frame length.
    int64_t GetFrameCount(int mode = 0) const;
    double GetFrameCountPrecise(int mode = 0) const;
    int64_t GetFieldCount(int mode = 0) const;
    int GetResidual(int mode = 0) const;
    /// The start of the frame (global mode) that holds the time; with
    /// `round`, the next frame's start when it is at least as near.
    FbxTime GetFramedTime(bool round = true) const;

    /// Writes the time in `buffer` (at most `size` bytes, always terminated)
    /// in display style 1-6: 1 hours ... 4 frames, 5 with a '*' for a
    /// residual, 6 with the residual in parentheses. Returns `buffer`.
    char* GetTimeString(char* buffer, size_t size, int style, int mode, int format) const;
    /// The elements `first` to max(first, last) (0 hours, 1 minutes,
    /// 2 seconds, 3 frames, 4 residual flag, 5 residual) as a new text.
    FbxString GetTimeStringRange(int first, int last, int mode, int format) const;
    /// Reads a text of either display format (at most 18 characters). False,
    /// with the time unchanged, for an empty, too long or unreadable text.
    bool SetTimeString(const char* text, int mode, int format);

    friend bool operator==(const FbxTime& a, const FbxTime& b) { return a.mTime == b.mTime; }
    friend bool operator!=(const FbxTime& a, const FbxTime& b) { return a.mTime != b.mTime; }
    friend bool operator<(const FbxTime& a, const FbxTime& b) { return a.mTime < b.mTime; }
    friend bool operator<=(const FbxTime& a, const FbxTime& b) { return a.mTime <= b.mTime; }
    friend bool operator>(const FbxTime& a, const FbxTime& b) { return a.mTime > b.mTime; }
    friend bool operator>=(const FbxTime& a, const FbxTime& b) { return a.mTime >= b.mTime; }

private:
    int64_t mTime;
};

/// The largest and smallest times; the text forms also read the smallest
/// plus one as minus infinity.
constexpr FbxTime FbxTimeInfinite(INT64_MAX);
constexpr FbxTime FbxTimeMinusInfinite(INT64_MIN);

/// A start time then a stop time; the default span is (0, 0). A stop before
/// the start makes a reversed span.
class FbxTimeSpan {
public:
    FbxTimeSpan() = default;
    FbxTimeSpan(const FbxTime& start, const FbxTime& stop) : mStart(start), mStop(stop) {}

    void Set(const FbxTime& start, const FbxTime& stop) {
        mStart = start;
        mStop = stop;
    }
    const FbxTime& GetStart() const { return mStart; }
    const FbxTime& GetStop() const { return mStop; }
    void SetStart(const FbxTime& start) { mStart = start; }
    void SetStop(const FbxTime& stop) { mStop = stop; }

    /// -1 when the stop is before the start, else 1.
    int GetDirection() const { return mStop < mStart ? -1 : 1; }
    /// True from the smaller end up to, not including, the larger end.
    bool IsInside(const FbxTime& time) const;
    /// The common part of two spans of one direction; (0, 0) otherwise.
    FbxTimeSpan Intersect(const FbxTimeSpan& other) const;
    bool Equals(const FbxTimeSpan& other) const { return mStart == other.mStart && mStop == other.mStop; }
    bool Differs(const FbxTimeSpan& other) const { return !Equals(other); }
    /// Direction 1 widens to cover both spans; any other direction narrows
    /// to the later start and the earlier stop.
    void UnionAssign(const FbxTimeSpan& other, int direction = 1);

private:
    FbxTime mStart;
    FbxTime mStop;
};

}  // namespace orvan
