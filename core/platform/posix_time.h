#pragma once

#include <cstdint>

namespace orvan {
namespace platform {

/// A high-resolution counter that only moves forward, in ticks of
/// PerformanceFrequency per second.
int64_t PerformanceCounter();
/// Ticks per second of PerformanceCounter; 0 when the system has no such clock.
int64_t PerformanceFrequency();

/// A calendar time with milliseconds; month 1-12, day of week 0 = Sunday.
struct DateTime {
    int year;
    int month;
    int day;
    int dayOfWeek;
    int hour;
    int minute;
    int second;
    int millisecond;
};

/// The current time in UTC; false when it cannot be had. (The local clock
/// is FbxPlatformGetLocalClock of core/platform/clock.h.)
bool SystemDateTime(DateTime* out);

}  // namespace platform
}  // namespace orvan
