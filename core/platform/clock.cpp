/*
 * Turns the broken-down time from SystemLocalTime into the record callers get, cleared first so
 * that a failure leaves every field zero.
 */
#include "core/platform/clock.h"

#include "core/platform/system_calls.h"

namespace orvan {

bool FbxPlatformGetLocalClock(FbxPlatformLocalClock& out) {
    out = FbxPlatformLocalClock{0, 0, 0, 0, 0, 0, 0};
    struct tm local;
    int32_t millisecond = 0;
    if (!platform::SystemLocalTime(local, millisecond)) return false;
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    out.mYear = local.tm_year + 1900;
    out.mMonth = local.tm_mon + 1;
    out.mDay = local.tm_mday;
    out.mHour = local.tm_hour;
    out.mMinute = local.tm_min;
    out.mSecond = local.tm_sec;
    out.mMillisecond = millisecond;
    return true;
}

}  // namespace orvan
