/*
 * Reads the system's clocks: the monotonic one as a nanosecond tick count for measuring spans, the
 * real-time one as calendar fields in UTC or local time. Two counter readings subtracted and
 * divided by the frequency give seconds. Nothing is kept between calls, and a failing clock or
 * conversion comes back as 0 or false.
 */
#include "core/platform/posix_time.h"
#include "core/platform/system_calls.h"

#include <time.h>

namespace orvan {
namespace platform {

int64_t PerformanceCounter() {
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
    // The seconds are widened before the multiplication so that it runs in 64 bits: 2 s and 5 ns
    // give 2000000005.
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + static_cast<int64_t>(now.tv_nsec);
}

int64_t PerformanceFrequency() {
    struct timespec resolution;
    return clock_getres(CLOCK_MONOTONIC, &resolution) == 0 ? 1000000000LL : 0;
}

bool SystemDateTime(DateTime* out) {
    if (!out) return false;
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
    struct tm parts;
    const time_t seconds = now.tv_sec;
    if (!gmtime_r(&seconds, &parts)) return false;
    out->year = parts.tm_year + 1900;
    out->month = parts.tm_mon + 1;
    out->day = parts.tm_mday;
    out->dayOfWeek = parts.tm_wday;
    out->hour = parts.tm_hour;
    out->minute = parts.tm_min;
    out->second = parts.tm_sec;
    out->millisecond = static_cast<int>(now.tv_nsec / 1000000L);
    return true;
}

bool SystemLocalTime(struct tm& local, int32_t& millisecond) {
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
    const time_t seconds = now.tv_sec;
    if (localtime_r(&seconds, &local) == nullptr) return false;
    millisecond = static_cast<int32_t>(now.tv_nsec / 1000000);
    return true;
}

}  // namespace platform
}  // namespace orvan
