#include "core/platform/clock.h"

#include <time.h>

namespace orvan {

bool FbxPlatformGetLocalClock(FbxPlatformLocalClock& out) {
    out = FbxPlatformLocalClock{0, 0, 0, 0, 0, 0, 0};
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
    const time_t seconds = now.tv_sec;
    struct tm local;
    if (localtime_r(&seconds, &local) == nullptr) return false;
    out.mYear = local.tm_year + 1900;
    out.mMonth = local.tm_mon + 1;
    out.mDay = local.tm_mday;
    out.mHour = local.tm_hour;
    out.mMinute = local.tm_min;
    out.mSecond = local.tm_sec;
    out.mMillisecond = static_cast<int32_t>(now.tv_nsec / 1000000);
    return true;
}

}  // namespace orvan
