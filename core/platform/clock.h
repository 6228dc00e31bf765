#pragma once

#include <cstdint>

namespace orvan {

/// The local wall clock as calendar fields: year (four digits), month 1-12,
/// day 1-31, hour 0-23, minute 0-59, second 0-60, millisecond 0-999.
struct FbxPlatformLocalClock {
    int32_t mYear;
    int32_t mMonth;
    int32_t mDay;
    int32_t mHour;
    int32_t mMinute;
    int32_t mSecond;
    int32_t mMillisecond;
};

/// Reads the operating system's local clock; false (record all zero) when
/// the clock or the local time zone conversion fails.
bool FbxPlatformGetLocalClock(FbxPlatformLocalClock& out);

}  // namespace orvan
