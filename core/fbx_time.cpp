/*
 * Converts between a signed 64-bit count of ticks, 46186158000 to the second, and frames, fields,
 * time codes and text. A table indexed by mode number supplies rates and names, while the ticks
 * per frame come from a switch; mode 0 stands for the global mode and format 2 for the global
 * format. Text is parsed into parts that per-mode integer formulas turn into ticks, and the
 * reverse path splits the ticks before printing them. The global mode, the global format and the
 * custom rate are shared by the whole process, so changing one alters later conversions that rely
 * on it.
 */
#include "core/fbx_time.h"

#include <charconv>
#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/number_format.h"
#include "core/platform/clock.h"

namespace orvan {

namespace {

// The custom entry's name: empty until a custom rate is set, then the rate in
// "%g" form.
char gCustomName[20] = "";

// Row number and mode number agree except in row 7, which carries mode 0 and no name like row 0,
// so the table can be indexed by mode. Flag bit 1 puts a row in the time-code name list and bit 2
// in the frame-count list; the 1000 fps row is in neither. Row 14 points at gCustomName, so
// rewriting that buffer renames the row.
FbxTimeModeEntry gTimeModes[kFbxTimeModeCount] = {
    {0.0, nullptr, 0, 0, nullptr, 0},
    {120.0, "120", 1, 8, "120 fps", 3},
    {100.0, "100", 2, 7, "100 fps", 3},
    {60.0, "60", 3, 6, "60 fps", 3},
    {50.0, "50", 4, 5, "50 fps", 3},
    {48.0, "48", 5, 0, "48 fps", 3},
    {30.0, "30", 6, 3, "30 fps", 3},
    {0.0, nullptr, 0, 0, nullptr, 0},
    {30000.0 / 1001.0, "29.97 drop", 8, 4, "NTSC Drop", 3},
    {30000.0 / 1001.0, "29.97 full", 9, 9, "NTSC Full", 3},
    {25.0, "25", 10, 2, "PAL", 3},
    {24.0, "24", 11, 1, "24 fps", 3},
    {1000.0, "1000", 12, 11, "1000 fps", 0},
    {24000.0 / 1001.0, "23.976", 13, 0, "23.976 fps", 3},
    {12.5, gCustomName, 14, 0, "Custom", 3},
    {96.0, "96", 15, 0, "96 fps", 3},
    {72.0, "72", 16, 0, "72 fps", 3},
    {60000.0 / 1001.0, "59.94", 17, 0, "59.94 fps", 3},
};

constexpr int kDefaultTimeMode = 6;
constexpr int kDropFrameMode = 8;

// The global mode is kept as an entry, set to 30 fps on first use; the mode
// number beside it is what the setter compares against.
const FbxTimeModeEntry* gGlobalEntry = nullptr;
int gGlobalModeNumber = kDefaultTimeMode;
// Format 0 is a time code and 1 a frame count; 2 passed as an argument means the value held here.
int gGlobalTimeFormat = 1;

const FbxTimeModeEntry& GlobalEntry() {
    if (!gGlobalEntry) gGlobalEntry = &gTimeModes[kDefaultTimeMode];
    return *gGlobalEntry;
}

int ResolveMode(int mode) { return mode == 0 ? GlobalEntry().mMode : mode; }
int ResolveFormat(int format) { return format == 2 ? gGlobalTimeFormat : format; }
bool IsTableMode(int mode) { return mode >= 0 && mode < kFbxTimeModeCount; }

// Tick arithmetic wraps like 64-bit two's complement instead of overflowing.
int64_t WrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t WrapSub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t WrapMul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }

// Rounds down where the built-in division rounds toward zero, so the remainder left by the caller
// is never negative. For -7 and 3 the quotient -2 becomes -3, leaving 2.
int64_t FloorDivide(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
}

// Constants of the time-code split of one mode (ticks per hour, minute,
// second, frame and field; field 0 when the mode has none).
struct TimeCodeUnits {
    int64_t hour, minute, second, frame, field;
};

// Gives false for mode 8, whose skipped frame numbers need the separate split in GetTime, and for
// numbers without a frame length. At the 1001-based rates a time-code second is a whole number of
// frames, not a real second: 30 frames of 1541078138 ticks make 46232344140, a little more than
// 46186158000.
bool UnitsOfMode(int mode, TimeCodeUnits& units) {
    constexpr int64_t kVideoHour = 166436438904000LL, kVideoMinute = 2773940648400LL,
                      kVideoSecond = 46232344140LL;
    switch (mode) {
        case 1: case 2: case 3: case 4: case 5: case 12: case 14: case 15: case 16:
            units = {FbxTime::kTicksPerHour, FbxTime::kTicksPerMinute, FbxTime::kTicksPerSecond,
                     FbxGetTicksPerFrame(mode), 0};
            // The frame length becomes a divisor in GetTime, so zero must be refused here.
            return units.frame != 0;
        case 6:
            units = {FbxTime::kTicksPerHour, FbxTime::kTicksPerMinute, FbxTime::kTicksPerSecond, 1539538600LL,
                     769769300LL};
            return true;
        case 10:
            units = {FbxTime::kTicksPerHour, FbxTime::kTicksPerMinute, FbxTime::kTicksPerSecond, 1847446320LL,
                     923723160LL};
            return true;
        case 11:
            units = {FbxTime::kTicksPerHour, FbxTime::kTicksPerMinute, FbxTime::kTicksPerSecond, 1924423250LL, 0};
            return true;
        case 9:
            units = {kVideoHour, kVideoMinute, kVideoSecond, 1541078138LL, 770539069LL};
            return true;
        case 17:
            units = {kVideoHour, kVideoMinute, kVideoSecond, 770539069LL, 385269534LL};
            return true;
        case 13:
            units = {166436438947200LL, 2773940649120LL, 46232344152LL, 1926347673LL, 963173836LL};
            return true;
        default:
            return false;
    }
}

// ---- Locale-independent scanning -----------------------------------------------
// The scanners follow the C library's "%d" and "%lf" as the "C" locale reads
// them (leading white space skipped, an optional sign), whatever the host's
// locale; integers saturate at the 32-bit limits.

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
const char* SkipBlanks(const char* p) {
    while (IsBlank(*p)) ++p;
    return p;
}

// Moves p past the number only on success, so a caller can try another reading from the same
// place. digits receives the count of digits without the sign, leading zeros included.
bool ScanInt(const char*& p, int& value, int* digits = nullptr) {
    const char* q = SkipBlanks(p);
    bool negative = false;
    if (*q == '+' || *q == '-') negative = *q++ == '-';
    if (!IsDecimalDigit(*q)) return false;
    int64_t magnitude = 0;
    int count = 0;
    // Once the magnitude passes the 32-bit limit it stops growing, which keeps the 64-bit value
    // from overflowing, but the remaining digits are still consumed so that p ends after the whole
    // number.
    for (; IsDecimalDigit(*q); ++q, ++count)
        if (magnitude <= INT32_MAX) magnitude = magnitude * 10 + (*q - '0');
    if (negative) magnitude = -magnitude;
    value = magnitude > INT32_MAX ? INT32_MAX : (magnitude < INT32_MIN ? INT32_MIN : static_cast<int>(magnitude));
    if (digits) *digits = count;
    p = q;
    return true;
}

bool ScanDouble(const char*& p, double& value) {
    const char* q = SkipBlanks(p);
    bool negative = false;
    if (*q == '+' || *q == '-') negative = *q++ == '-';
    // std::from_chars accepts a minus sign of its own, so without this test "+-5" would be read as
    // a number.
    if (*q == '+' || *q == '-') return false;
    double magnitude = 0.0;
    const char* end = q + std::strlen(q);
    const std::from_chars_result read = std::from_chars(q, end, magnitude, std::chars_format::general);
    if (read.ptr == q) return false;
    if (read.ec == std::errc::result_out_of_range) magnitude = HUGE_VAL;
    value = negative ? -magnitude : magnitude;
    p = read.ptr;
    return true;
}

// "%lf (%d)": the number of items read, -1 when the text holds nothing but blanks.
int ScanValueAndResidual(const char* text, double& value, int& residual) {
    const char* p = text;
    // The blank test separates an empty text (-1) from one that starts with something other than a
    // number (0).
    if (!ScanDouble(p, value)) return *SkipBlanks(text) == '\0' ? -1 : 0;
    p = SkipBlanks(p);
    if (*p != '(') return 1;
    ++p;
    // "12 (5)" gives 2, while "12" and "12 (x" give 1. The closing parenthesis is not checked.
    return ScanInt(p, residual) ? 2 : 1;
}

// "(%d)": 1 when the number was read.
int ScanParenthesised(const char* text, int& value) {
    if (*text != '(') return 0;
    const char* p = text + 1;
    return ScanInt(p, value) ? 1 : 0;
}

// The attribute has the compiler check arguments against the format text. It sits on a separate
// declaration because GCC rejects it in this position on a definition.
void FormatInto(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void FormatInto(char* buffer, size_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    FbxFormatV(buffer, size, format, arguments);
    va_end(arguments);
}

// INT64_MIN has no positive counterpart in 64 bits, so negating it would overflow; the largest
// value is used in its place.
int64_t SaturatedMagnitude(int64_t n) { return n == INT64_MIN ? INT64_MAX : (n < 0 ? -n : n); }

}  // namespace

// ---- Time modes ----------------------------------------------------------------

const FbxTimeModeEntry* FbxGetTimeModeEntry(int mode) { return IsTableMode(mode) ? &gTimeModes[mode] : nullptr; }

int FbxGetGlobalTimeMode() { return GlobalEntry().mMode; }

// Mode 0 is refused because it already means "the global mode", and numbers outside the table are
// ignored.
void FbxSetGlobalTimeMode(int mode, double customRate) {
    if (mode <= 0 || mode >= kFbxTimeModeCount) return;
    // The custom mode skips this shortcut, since the same mode may arrive with a new rate.
    if (mode != kFbxTimeModeCustom && mode == gGlobalModeNumber) return;
    gGlobalModeNumber = mode;
    gGlobalEntry = &gTimeModes[mode];
    // An invalid rate is dropped by the callee, so the mode is custom even then and keeps the rate
    // it had before.
    if (mode == kFbxTimeModeCustom) FbxSetCustomFrameRate(customRate);
}

int FbxGetGlobalTimeFormat() { return gGlobalTimeFormat; }
void FbxSetGlobalTimeFormat(int format) { gGlobalTimeFormat = format; }

double FbxGetFrameRate(int mode) {
    mode = ResolveMode(mode);
    return IsTableMode(mode) ? gTimeModes[mode].mFrameRate : 0.0;
}

// The constants are 46186158000 divided by the rate, with any fraction cut off: 96 fps gives
// 481105812 in place of 481105812.5. SetTimeFrames64 adds such lost fractions back for the frame
// argument, so the two must be changed together. A result of 0 means the mode has no frame length,
// and callers test for it before dividing.
int64_t FbxGetTicksPerFrame(int mode) {
    switch (ResolveMode(mode)) {
        case 1: return 384884650LL;
        case 2: return 461861580LL;
        case 3: return 769769300LL;
        case 4: return 923723160LL;
        case 5: return 962211625LL;
        case 6: return 1539538600LL;
        case 8: case 9: return 1541078138LL;
        case 10: return 1847446320LL;
        case 11: return 1924423250LL;
        case 12: return 46186158LL;
        case 13: return 1926347673LL;
        // Follows the rate currently in the table, so the same tick count reads differently after
        // the custom rate changes. At 12.5 fps a frame is 3694892640 ticks.
        case 14: return static_cast<int64_t>(46186158000.0 / gTimeModes[kFbxTimeModeCustom].mFrameRate);
        case 15: return 481105812LL;
        case 16: return 641474416LL;
        case 17: return 770539069LL;
        default: return 0;
    }
}

void FbxGetFrameRateRatio(const FbxTimeModeEntry* entry, uint32_t& numerator, uint32_t& denominator) {
    numerator = 0;
    denominator = 1;
    if (!entry) return;
    switch (entry->mMode) {
        case 8: case 9: numerator = 2997002997u; denominator = 100000000u; return;
        case 13: numerator = 2397602397u; denominator = 100000000u; return;
        // The denominator is halved because 59.94 over 10^8 would need the numerator 5994005994,
        // which does not fit in 32 bits.
        case 17: numerator = 2997002997u; denominator = 50000000u; return;
        default: break;
    }
    const double rate = entry->mFrameRate;
    // Written as a negated range test so that NaN also leaves the ratio at 0/1.
    if (!(rate >= 0.0 && rate <= 4294967295.0)) return;
    if (rate == std::floor(rate)) {
        numerator = static_cast<uint32_t>(rate);
        return;
    }
    // Rates above 42.9 would overflow a 32-bit numerator over 10^8: coarsen
    // the denominator until the numerator fits.
    double scale = 100000000.0;
    while (scale > 1.0 && rate * scale > 4294967295.0) scale /= 10.0;
    // The ratio is not reduced: 12.5 gives 1250000000 over 100000000.
    numerator = static_cast<uint32_t>(rate * scale);
    denominator = static_cast<uint32_t>(scale);
}

// The lowest matching mode wins, so 29.97 finds the drop-frame mode 8 before mode 9. The custom
// row takes part with its current rate. No match gives 0.
int FbxGetTimeModeFromFrameRate(double rate, double precision) {
    for (int mode = 1; mode < kFbxTimeModeCount; ++mode) {
        const double r = gTimeModes[mode].mFrameRate;
        if (rate >= r - precision && rate <= r + precision) return mode;
    }
    return 0;
}

const char* FbxGetTimeModeName(int mode) { return IsTableMode(mode) ? gTimeModes[mode].mName : nullptr; }
const char* FbxGetTimeModeLabel(int mode) { return IsTableMode(mode) ? gTimeModes[mode].mLabel : nullptr; }
int FbxGetTimeModeLegacyCode(int mode) { return IsTableMode(mode) ? gTimeModes[mode].mLegacyCode : 0; }

// Several rows share code 0, and the search stops at the first, so code 0 gives mode 0. A code
// found in no row gives 30 fps.
int FbxGetTimeModeFromLegacyCode(int code) {
    for (const FbxTimeModeEntry& entry : gTimeModes)
        if (entry.mLegacyCode == code) return static_cast<int>(&entry - gTimeModes);
    return kDefaultTimeMode;
}

// Looking up a name can change shared state: a text that matches no name or label but starts with
// a valid rate becomes the custom rate. "25" matches the PAL row and changes nothing, while "20"
// sets the custom rate to 20. A text that cannot be used still returns the custom mode, with its
// rate untouched.
int FbxGetTimeModeFromName(const char* text) {
    if (!text) return kFbxTimeModeCustom;
    for (const FbxTimeModeEntry& entry : gTimeModes) {
        if (entry.mMode == 0) continue;
        if (entry.mName && std::strcmp(text, entry.mName) == 0) return entry.mMode;
        if (entry.mLabel && std::strcmp(text, entry.mLabel) == 0) return entry.mMode;
    }
    const char* p = text;
    double rate = 0.0;
    if (ScanDouble(p, rate) && FbxIsValidCustomFrameRate(rate)) FbxSetCustomFrameRate(rate);
    return kFbxTimeModeCustom;
}

FbxString FbxGetTimeModeNameList(int format) {
    format = ResolveFormat(format);
    FbxString list;
    const int32_t flag = format == 0 ? 1 : (format == 1 ? 2 : 0);
    if (!flag) return list;
    for (int mode = 0; mode < kFbxTimeModeCount; ++mode) {
        const FbxTimeModeEntry& entry = gTimeModes[mode];
        if (!(entry.mFlags & flag)) continue;
        list.AppendText(entry.mName);
        // The last row has both flags set, which is why testing for it is enough to avoid a
        // trailing '~'. Clearing its flags, or adding an unlisted row after it, would leave one at
        // the end.
        if (mode != kFbxTimeModeCount - 1) list.AppendChar('~');
    }
    return list;
}

bool FbxIsDropFrame(int mode) { return ResolveMode(mode) == kDropFrameMode; }
char FbxGetFrameSeparator(int mode) { return FbxIsDropFrame(mode) ? ';' : ':'; }

// A rate is valid when one frame lasts a whole number of ticks: 12.5 gives 3694892640, while 7
// gives about 6598022571.4 and is refused. The negated comparison also refuses NaN.
bool FbxIsValidCustomFrameRate(double rate) {
    // An infinite rate would pass the whole-number test with frames of 0 ticks.
    if (!(rate >= 1.0) || std::isinf(rate)) return false;
    const double ticks = 1000.0 / rate * 46186158.0;
    return ticks == std::floor(ticks);
}

// Returns the given rate when it is already valid, otherwise the next valid whole number: 7.3 is
// refused and 8 accepted. From 6000 upward, and for NaN, the loop does not run, and validRate is
// left unwritten.
bool FbxFindValidCustomFrameRate(double rate, double& validRate) {
    // No valid rate lies below 1, so the search may start there; stepping
    // one by one from a huge negative value would never end.
    double candidate = rate < 1.0 ? 1.0 : rate;
    while (std::floor(candidate) < 6000.0) {
        if (FbxIsValidCustomFrameRate(candidate)) {
            validRate = candidate;
            return true;
        }
        candidate = std::floor(candidate) + 1.0;
    }
    return false;
}

// An invalid rate changes neither the rate nor the name. The buffer keeps one byte back for the
// terminator, which std::to_chars does not write.
void FbxSetCustomFrameRate(double rate) {
    if (!FbxIsValidCustomFrameRate(rate)) return;
    gTimeModes[kFbxTimeModeCustom].mFrameRate = rate;
    // "%g" in the "C" locale, whatever the host's locale.
    const std::to_chars_result written =
        std::to_chars(gCustomName, gCustomName + sizeof(gCustomName) - 1, rate, std::chars_format::general, 6);
    *(written.ec == std::errc() ? written.ptr : gCustomName) = '\0';
}

void FbxGetLocalTime(FbxLocalTime& record) {
    FbxPlatformLocalClock clock;
    FbxPlatformGetLocalClock(clock);
    record.mYear = clock.mYear;
    record.mMonth = clock.mMonth;
    record.mDay = clock.mDay;
    record.mHour = clock.mHour;
    record.mMinute = clock.mMinute;
    record.mSecond = clock.mSecond;
    record.mMillisecond = clock.mMillisecond;
}

// ---- FbxTime -------------------------------------------------------------------

double FbxTime::GetSecondDouble() const { return static_cast<double>(mTime) / 46186158000.0; }

void FbxTime::SetSecondDouble(double seconds) {
    // The cast below truncates toward zero, so a product that lands just under a whole tick would
    // lose that tick. Nudging it away from zero by 0.005 prevents this.
    const double ticks = seconds * 46186158000.0 + (seconds < 0.0 ? -0.005 : 0.005);
    // Beyond the 64-bit range (or NaN) the conversion would be undefined:
    // saturate at the sentinels, 0 for NaN.
    if (std::isnan(ticks)) {
        mTime = 0;
    } else if (ticks >= 9223372036854775807.0) {
        // As a double the limit rounds up to 2^63, which is itself out of range, hence >= in the
        // test and not >.
        mTime = INT64_MAX;
    } else if (ticks <= -9223372036854775808.0) {
        mTime = INT64_MIN;
    } else {
        mTime = static_cast<int64_t>(ticks);
    }
}

FbxTime FbxTime::Add(const FbxTime& other) const { return FbxTime(WrapAdd(mTime, other.mTime)); }
FbxTime FbxTime::Subtract(const FbxTime& other) const { return FbxTime(WrapSub(mTime, other.mTime)); }
FbxTime FbxTime::MultiplyInt(int n) const { return FbxTime(WrapMul(mTime, n)); }
// Multiplies the raw tick counts, so one of the operands acts as a plain number.
FbxTime FbxTime::Multiply(const FbxTime& other) const { return FbxTime(WrapMul(mTime, other.mTime)); }

// Division by zero gives a zero time; otherwise the quotient of the tick counts is cut toward
// zero.
FbxTime FbxTime::Divide(const FbxTime& other) const {
    if (other.mTime == 0) return FbxTime(0);
    if (other.mTime == -1) return FbxTime(WrapSub(0, mTime));  // INT64_MIN / -1 wraps
    return FbxTime(mTime / other.mTime);
}

void FbxTime::SetTime(int hours, int minutes, int seconds, int frames, int fields, int mode) {
    SetTimeFrames64(hours, minutes, seconds, frames, fields, mode);
}

// The parts are not range-checked: 90 minutes simply carry into the hours, and negative parts
// subtract. Fields are ignored in modes whose formula has no d.
void FbxTime::SetTimeFrames64(int hours, int minutes, int seconds, int64_t frames, int fields, int mode) {
    mode = ResolveMode(mode);
    // Widening first keeps the products of hours, minutes and seconds from overflowing int.
    const int64_t h = hours, m = minutes, s = seconds, f = frames, d = fields;
    const int64_t n = h * 3600 + m * 60 + s;
    int64_t ticks;
    switch (mode) {
        case 1: case 2: case 3: case 4: case 5: case 12: case 14:
            ticks = WrapAdd(WrapMul(n, kTicksPerSecond), WrapMul(f, FbxGetTicksPerFrame(mode)));
            break;
        case 15:
            // f / 2 restores the half tick missing from each frame: 96 * 481105812 is 46186157952,
            // and adding 48 gives exactly one second.
            ticks = WrapAdd(WrapAdd(WrapMul(n, kTicksPerSecond), WrapMul(f, 481105812LL)), f / 2);
            break;
        case 16:
            // Two thirds of a tick are missing per frame here; 72 frames get 48 ticks back and
            // fill one second exactly.
            ticks = WrapAdd(WrapAdd(WrapMul(n, kTicksPerSecond), WrapMul(f, 641474416LL)), WrapMul(2, f) / 3);
            break;
        case 6:
            // Counts in fields, 60 to the second and two to the frame: 1 second, 2 frames and 1
            // field are 65 fields.
            ticks = WrapMul(WrapAdd(WrapAdd(n * 60, WrapMul(2, f)), d), 769769300LL);
            break;
        case 9:
            // The true frame is 1541078138.6 ticks. The 0.6 is added for the frames argument and
            // not for whole seconds, which stay at the 46232344140 ticks that UnitsOfMode uses.
            ticks = WrapAdd(WrapMul(WrapAdd(WrapAdd(n * 60, WrapMul(2, f)), d), 770539069LL), WrapMul(6, f) / 10);
            break;
        case 10:
            ticks = WrapMul(WrapAdd(WrapMul(WrapAdd(n * 25, f), 2), d), 923723160LL);
            break;
        case 11:
            ticks = WrapMul(WrapAdd(n * 24, f), 1924423250LL);
            break;
        case 13:
            // A frame is a quarter tick longer than the constant, and f / 4 adds that for the
            // frames argument.
            ticks = WrapAdd(WrapAdd(WrapMul(WrapAdd(n * 24, f), 1926347673LL), d * 963173836LL), f / 4);
            break;
        case 17:
            // A field is half of 770539069, which is odd, so the product is halved after
            // multiplying: two fields give the full frame and one loses half a tick.
            ticks = WrapAdd(WrapAdd(WrapMul(n, 46232344140LL), (d * 770539069LL) / 2),
                            WrapAdd((WrapMul(6, f) / 10) / 2, WrapMul(f, 1541078138LL) / 2));
            break;
        case kDropFrameMode: {
            // Frame numbers 0 and 1 are skipped at the start of every minute
            // except each tenth; b counts whole ten-minute blocks.
            constexpr int64_t kFrame = 1541078138LL;
            const int64_t blocks = h * 6 + m / 10;
            const int64_t k = m % 10;
            if (k != 0) {
                // In a minute that skips numbers, frame 2 is the first that exists at second 0, so
                // it counts as frame 0 of that minute. Frames 0 and 1 are clamped to the same
                // place.
                const int64_t skip = s == 0 ? 2 : 0;
                int64_t inMinute = WrapSub(f, skip);
                if (inMinute <= 0) inMinute = 0;
                // Frames elapsed in this minute before the given second, two fewer than the plain
                // count because of the skipped numbers.
                const int64_t before = s == 0 ? 0 : 30 * s - 2;
                const int64_t counted = WrapAdd(before, inMinute);
                // The first minute of a block has 1800 frames and the others 1798. 00:01:00;02
                // gives k = 1 and counted = 0, so it is frame 1800, right after 00:00:59;29, which
                // is frame 1799.
                ticks = WrapAdd(WrapMul(WrapAdd(1800 + (k - 1) * 1798, counted), kFrame), WrapMul(counted, 6) / 10);
            } else {
                ticks = WrapAdd(WrapMul(WrapAdd(30 * s, f), kFrame), WrapMul(6, f) / 10);
            }
            // A ten-minute block is 17982 frames, or 35964 fields, so blocks and the field
            // argument can be added in one unit.
            ticks = WrapAdd(ticks, WrapMul(blocks * 35964 + d, 770539069LL));
            break;
        }
        default:
            return;  // mode 7 and modes outside the table leave the time unchanged
    }
    mTime = ticks;
}

void FbxTime::SetFramePrecise(double frames, int mode) {
    // A mode without a frame length gives 0 ticks here and resets the time to 0, whereas
    // SetTimeFrames64 leaves it unchanged.
    const double ticks = static_cast<double>(FbxGetTicksPerFrame(mode)) * frames;
    if (std::isnan(ticks))
        mTime = 0;
    else if (ticks >= 9223372036854775807.0)
        mTime = INT64_MAX;
    else if (ticks <= -9223372036854775808.0)
        mTime = INT64_MIN;
    else
        mTime = static_cast<int64_t>(ticks);
}

void FbxTime::SetTimeResidual(int hours, int minutes, int seconds, int frames, int fields, int residual,
                              int mode) {
    if (residual == 0) {
        SetTime(hours, minutes, seconds, frames, fields, mode);
        return;
    }
    // Residuals are hundredths of a frame, so the residual is first set as that many whole frames
    // and then divided by 100. Rounding up lets GetTime return the same number: at 24 fps one
    // hundredth is 19244232.5 ticks, and 19244233 reads back as 1 where 19244232 would read as 0.
    FbxTime part;
    part.SetTime(0, 0, 0, residual, 0, mode);
    // Hundredths of a frame rounded up. For negative residuals truncation
    // already rounds up; adding 99 there would land one tick off.
    const int64_t extra = part.mTime >= 0 ? WrapAdd(part.mTime, 99) / 100 : part.mTime / 100;
    // SetTime overwrites the tick count, so the extra ticks have to be added after it.
    SetTime(hours, minutes, seconds, frames, fields, mode);
    mTime = WrapAdd(mTime, extra);
}

// The hours are rounded down and every smaller part counts forward from there, so one frame before
// zero at 30 fps is -1 hours, 59 minutes, 59 seconds, frame 29. An unsupported mode gives false
// with all outputs zero.
bool FbxTime::GetTime(int& hours, int& minutes, int& seconds, int& frames, int& fields, int& residual,
                      int mode) const {
    hours = minutes = seconds = frames = fields = residual = 0;
    mode = ResolveMode(mode);
    int64_t r;
    int64_t frame, field;
    if (mode == kDropFrameMode) {
        constexpr int64_t kHour = 166270002465096LL;    // 107,892 frames
        constexpr int64_t kBlock = 27711667077516LL;    // 17,982 frames
        constexpr int64_t kTwoFrames = 3082156276LL;    // the frames dropped each minute
        constexpr int64_t kDropMinute = 2770858492124LL;  // 1,798 frames
        constexpr int64_t kMinute = 2773940648400LL, kSecond = 46232344140LL;
        frame = 1541078138LL;
        field = 770539069LL;
        const int64_t h = FloorDivide(mTime, kHour);
        r = WrapSub(mTime, WrapMul(h, kHour));
        const int64_t blocks = r / kBlock;
        r -= blocks * kBlock;
        // q is the number of minute starts within the block at which two numbers were skipped.
        // Adding two frames for each lets the plain 30-frame split give the right labels: frame
        // 1800 has q = 1, becomes 1802 and reads 1:00;02, while frame 1799 has q = 0.
        const int64_t q = r - kTwoFrames < 0 ? 0 : (r - kTwoFrames) / kDropMinute;
        r += q * kTwoFrames;
        hours = static_cast<int>(h);
        minutes = static_cast<int>(r / kMinute + 10 * blocks);
        r %= kMinute;
        seconds = static_cast<int>(r / kSecond);
        r %= kSecond;
    } else {
        TimeCodeUnits units;
        if (!UnitsOfMode(mode, units)) return false;
        frame = units.frame;
        field = units.field;
        const int64_t h = FloorDivide(mTime, units.hour);
        r = WrapSub(mTime, WrapMul(h, units.hour));
        hours = static_cast<int>(h);
        minutes = static_cast<int>(r / units.minute);
        r %= units.minute;
        seconds = static_cast<int>(r / units.second);
        r %= units.second;
    }
    frames = static_cast<int>(r / frame);
    r %= frame;
    if (field != 0) {
        fields = static_cast<int>(r / field);
        r %= field;
        // The rest is measured against the whole frame, and the second field adds 50. At 30 fps,
        // three quarters of a frame leaves field 1 and 384884650 ticks, giving 25 + 50 = 75.
        residual = static_cast<int>(r * 100 / frame + (fields * 50) % 100);
    } else {
        residual = static_cast<int>((r * 100 / frame) % 100);
    }
    return true;
}

// Cuts toward zero, unlike GetTime, so one tick before zero is still frame 0. In drop-frame mode
// this counts real frames, not labels: 00:01:00;02 is 1800.
int64_t FbxTime::GetFrameCount(int mode) const {
    const int64_t perFrame = FbxGetTicksPerFrame(mode);
    return perFrame == 0 ? 0 : mTime / perFrame;
}

double FbxTime::GetFrameCountPrecise(int mode) const {
    const int64_t perFrame = FbxGetTicksPerFrame(mode);
    return perFrame == 0 ? 0.0 : static_cast<double>(mTime) / static_cast<double>(perFrame);
}

int64_t FbxTime::GetFieldCount(int mode) const {
    const int64_t perField = FbxGetTicksPerFrame(mode) / 2;
    return perField == 0 ? 0 : mTime / perField;
}

int FbxTime::GetResidual(int mode) const {
    int h, m, s, f, d, residual;
    // The return value can be ignored because GetTime zeroes its outputs before it can fail.
    GetTime(h, m, s, f, d, residual, mode);
    return residual;
}

FbxTime FbxTime::GetFramedTime(bool round) const {
    const int64_t perFrame = FbxGetTicksPerFrame(0);
    if (perFrame == 0) return *this;
    const int64_t framed = (mTime / perFrame) * perFrame;
    if (round) {
        const int64_t next = WrapAdd(framed, perFrame);
        // The first test skips rounding up when the addition wrapped near the upper limit. A tie
        // goes to the later frame, so 10.5 frames become 11.
        if (next > framed && next - mTime <= mTime - framed) return FbxTime(next);
    }
    return FbxTime(framed);
}

char* FbxTime::GetTimeString(char* buffer, size_t size, int style, int mode, int format) const {
    if (!buffer || size == 0) return buffer;
    buffer[0] = '\0';
    format = ResolveFormat(format);
    const bool plusInfinite = mTime == INT64_MAX;
    // INT64_MIN + 1 is the negation of INT64_MAX, so a negated plus infinity also reads as minus
    // infinity.
    const bool minusInfinite = mTime == INT64_MIN || mTime == INT64_MIN + 1;

    if (format == 1) {
        if (style < 1 || style > 6) return buffer;
        if (plusInfinite || minusInfinite) {
            const char* text = style == 5 ? (plusInfinite ? "  ---" : "- ---")
                                          : (style == 6 ? (plusInfinite ? "  --- (--)" : "- --- (--)") : "---");
            FormatInto(buffer, size, "%s", text);
            return buffer;
        }
        const int64_t frames = GetFrameCount(mode);
        const int residual = style >= 5 ? GetResidual(mode) : 0;
        const char* sign = mTime < 0 ? "- " : "";
        // The sign is printed separately as "- ", so the count itself must be positive.
        // SetTimeString reads this spaced form back.
        const int64_t shown = mTime < 0 ? SaturatedMagnitude(frames) : frames;
        if (style == 5)
            FormatInto(buffer, size, "%s%" PRId64 "%s", sign, shown, residual != 0 ? "*" : "");
        else if (style == 6)
            FormatInto(buffer, size, "%s%" PRId64 " (%02d)", sign, shown, residual);
        else
            FormatInto(buffer, size, "%s%" PRId64, sign, shown);
        return buffer;
    }
    if (format != 0) return buffer;

    int h, m, s, f, d, residual;
    // An unsupported mode leaves the text empty.
    if (!GetTime(h, m, s, f, d, residual, mode)) return buffer;
    const char separator = FbxGetFrameSeparator(mode);
    switch (style) {
        case 1: FormatInto(buffer, size, "%03d", h); break;
        case 2: FormatInto(buffer, size, "%03d:%02d", h, m); break;
        case 3: FormatInto(buffer, size, "%03d:%02d:%02d", h, m, s); break;
        case 4: FormatInto(buffer, size, "%03d:%02d:%02d%c%02d", h, m, s, separator, f); break;
        case 5:
            if (plusInfinite)
                FormatInto(buffer, size, "---:--:--%c--", separator);
            else if (minusInfinite)
                FormatInto(buffer, size, "- ---:--:--%c--", separator);
            else
                FormatInto(buffer, size, "%03d:%02d:%02d%c%02d%s", h, m, s, separator, f, residual != 0 ? "*" : "");
            break;
        case 6:
            if (plusInfinite)
                FormatInto(buffer, size, "---:--:--%c-- (--)", separator);
            else if (minusInfinite)
                FormatInto(buffer, size, "- ---:--:--%c-- (--)", separator);
            else
                FormatInto(buffer, size, "%03d:%02d:%02d%c%02d (%02d)", h, m, s, separator, f, residual);
            break;
        default: break;
    }
    if (mTime < 0 && buffer[0] != '\0') buffer[0] = '-';
    return buffer;
}

// Elements run from 0, the hours, through minutes, seconds, frames and the '*' mark to 5, the
// residual in parentheses; 1 to 3 gives a text such as "02:03:04". A last element below the first
// yields just the first. In frame-count format the range is ignored.
FbxString FbxTime::GetTimeStringRange(int first, int last, int mode, int format) const {
    FbxString result;
    format = ResolveFormat(format);
    // Each piece is formatted into its own bounded buffer, large enough for
    // any 64-bit count with its sign and marks.
    char piece[48];
    if (format == 1) {
        const double frames = GetFrameCountPrecise(mode);
        const double whole = std::trunc(frames);
        const int64_t count = whole >= 9223372036854775807.0    ? INT64_MAX
                              : whole <= -9223372036854775808.0 ? INT64_MIN
                                                                : static_cast<int64_t>(whole);
        FormatInto(piece, sizeof(piece), "%" PRId64 "%s", count, frames != whole ? "*" : "");
        result.AppendText(piece);
    } else if (format == 0) {
        int h, m, s, f, d, residual;
        if (!GetTime(h, m, s, f, d, residual, mode)) return result;
        const int end = last > first ? last : first;
        for (int element = first; element <= end; ++element) {
            const bool isFirst = element == first;
            piece[0] = '\0';
            switch (element) {
                case 0: FormatInto(piece, sizeof(piece), "%03d", h); break;
                case 1: FormatInto(piece, sizeof(piece), "%s%02d", isFirst ? "" : ":", m); break;
                case 2: FormatInto(piece, sizeof(piece), "%s%02d", isFirst ? "" : ":", s); break;
                case 3:
                    if (isFirst)
                        FormatInto(piece, sizeof(piece), "%02d", f);
                    else
                        FormatInto(piece, sizeof(piece), "%c%02d", FbxGetFrameSeparator(mode), f);
                    break;
                case 4:
                    if (residual != 0) FormatInto(piece, sizeof(piece), "*");
                    break;
                case 5: FormatInto(piece, sizeof(piece), "%s(%02d)", isFirst ? "" : " ", residual); break;
                default: break;
            }
            result.AppendText(piece);
        }
    }
    // A negative time reads with one leading '-': the frame count and the
    // hours already carry it, so it is only added where it is missing.
    if (mTime < 0 && !result.IsEmpty() && result[0] != '-') result = FbxString("-") + result;
    return result;
}

// On false the time is left as it was. The limit of 18 characters also guarantees that the copy
// below has room for the terminator.
bool FbxTime::SetTimeString(const char* text, int mode, int format) {
    if (!text) return false;
    const size_t length = std::strlen(text);
    if (length == 0 || length > 18) return false;
    format = ResolveFormat(format);

    if (format == 1) {
        const bool negativeText = text[0] == '-';
        double value = 0.0;
        int readResidual = 0;
        int items = ScanValueAndResidual(text, value, readResidual);
        if (items <= 0 && negativeText) {
            // Negative counts are written "- n": read the number after the
            // blanks and give it the sign.
            const char* p = text + 1;
            while (*p == ' ') ++p;
            // At least one blank must follow the minus sign, and a digit or point must come next,
            // so "- -5" is not taken as a number.
            if (p != text + 1 && (IsDecimalDigit(*p) || *p == '.')) {
                items = ScanValueAndResidual(p, value, readResidual);
                if (items > 0) value = -value;
            }
        }
        int residual = 0;
        int64_t ticks = 0;
        if (items > 0) {
            // Also stops infinity and NaN, neither of which could be cast to a frame count.
            if (!(std::fabs(value) < 9.2e18)) return false;  // no 64-bit frame count
            const double whole = std::trunc(value);
            if (items == 2) {
                residual = negativeText ? -readResidual : readResidual;
                // For negative times the printed residual counts forward from the lower frame, so
                // it is turned back here. A time of -1.25 frames prints as "- 1 (75)"; 75 is read
                // as -75 and becomes -25, which restores -1.25.
                if (residual < 0) residual = -100 - residual;
            } else {
                // A decimal fraction is taken at face value, in hundredths.
                residual = static_cast<int>(std::floor((value - whole) * 100.0 + 0.5));
            }
            // Starting from the present time means that a mode SetTimeFrames64 does not handle
            // keeps that time.
            FbxTime framed(mTime);
            framed.SetTimeFrames64(0, 0, 0, static_cast<int64_t>(whole), 0, mode);
            ticks = framed.mTime;
        } else {
            int r = 0;
            if (negativeText) {
                if (ScanParenthesised(text + 1, r) != 1) return false;
                // "-(75)" lies a quarter of a frame before zero: 75 - 100 is -25.
                r = r > 0 ? r - 100 : r + 100;
            } else if (ScanParenthesised(text, r) != 1) {
                return false;
            }
            residual = r;
        }
        if (residual != 0) {
            FbxTime extra;
            extra.SetTimeResidual(0, 0, 0, 0, 0, residual, mode);
            ticks = WrapAdd(ticks, extra.mTime);
        }
        mTime = ticks;
        return true;
    }
    if (format != 0) return false;

    char copy[20];
    bool decimal = false;
    // Turns the separators '.', '(' and ';' into ':' so that one loop can read each written form.
    // The bound includes the terminator, which has to be copied too.
    for (size_t i = 0; i <= length; ++i) {
        char c = text[i];
        if (c == '.') {
            c = ':';
            decimal = true;
        } else if (c == '(' || c == ';') {
            c = ':';
        } else if (!(c == '\0' || c == ' ' || c == ')' || c == '-' || c == ':' || IsDecimalDigit(c))) {
            return false;
        }
        copy[i] = c;
    }
    int values[5] = {0, 0, 0, 0, 0};
    int residualDigits = 0;
    int count = 0;
    const char* p = copy;
    for (; count < 5; ++count) {
        if (count > 0) {
            p = SkipBlanks(p);
            if (*p != ':') break;
            ++p;
        }
        // The numbers fill hours, minutes, seconds, frames and residual in that order, and parts
        // that are missing stay 0: "1:2" is one hour and two minutes.
        if (!ScanInt(p, values[count], count == 4 ? &residualDigits : nullptr)) break;
    }
    if (count == 0) return false;
    int residual = values[4];
    // ".5" means 50 hundredths; ".05" is already in hundredths.
    if (count == 5 && decimal && residual < 10 && residualDigits == 1) residual *= 10;
    SetTimeResidual(values[0], values[1], values[2], values[3], 0, residual, mode);
    return true;
}

// ---- FbxTimeSpan -----------------------------------------------------------------

bool FbxTimeSpan::IsInside(const FbxTime& time) const {
    // Ordering the ends first makes a reversed span work too. The later end is excluded, so a span
    // with equal ends contains nothing.
    const FbxTime& low = mStart < mStop ? mStart : mStop;
    const FbxTime& high = mStart < mStop ? mStop : mStart;
    return time >= low && time < high;
}

FbxTimeSpan FbxTimeSpan::Intersect(const FbxTimeSpan& other) const {
    const int direction = GetDirection();
    if (direction != other.GetDirection()) return FbxTimeSpan();
    if (direction == 1) {
        const FbxTime start = mStart > other.mStart ? mStart : other.mStart;
        const FbxTime stop = mStop < other.mStop ? mStop : other.mStop;
        // Spans that merely touch give a zero-length span at the shared point; a gap between them
        // gives the default span.
        return start > stop ? FbxTimeSpan() : FbxTimeSpan(start, stop);
    }
    // Here the start is the later end, so the comparisons are mirrored: 10 to 2 and 7 to 0 meet in
    // 7 to 2.
    const FbxTime start = mStart < other.mStart ? mStart : other.mStart;
    const FbxTime stop = mStop > other.mStop ? mStop : other.mStop;
    return start < stop ? FbxTimeSpan() : FbxTimeSpan(start, stop);
}

// The caller supplies the direction; it is not taken from either span. A gap is covered as well: 0
// to 5 joined with 8 to 10 in direction 1 gives 0 to 10.
void FbxTimeSpan::UnionAssign(const FbxTimeSpan& other, int direction) {
    if (direction == 1) {
        if (other.mStart < mStart) mStart = other.mStart;
        if (other.mStop > mStop) mStop = other.mStop;
    } else {
        if (other.mStart > mStart) mStart = other.mStart;
        if (other.mStop < mStop) mStop = other.mStop;
    }
}

}  // namespace orvan
