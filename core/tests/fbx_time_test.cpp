/*
 * Checks how 64-bit tick counts turn into hours, frames, fields and texts and back, and how spans
 * of such times combine. Expected values are written as exact tick counts, so a rounding change of
 * a single tick shows. At() and Text() wrap the two directions the tables use: parts to ticks, and
 * ticks to text. The global time mode, the global format and the custom frame rate are shared
 * between tests, which assume mode 6, format 1 and 12.5 fps, so a test that changes one has to put
 * it back.
 */
#include "core/fbx_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "testing/comma_locale.h"

namespace orvan {
namespace {

// Thirty of these make 46,186,158,000 ticks, the length of one second.
constexpr int64_t kF30 = 1539538600;     // one frame at 30 fps
constexpr int64_t kD30 = 769769300;      // one field at 30 fps
constexpr int64_t kFDrop = 1541078138;   // one NTSC frame

FbxTime At(int h, int m, int s, int f, int d, int mode) {
    FbxTime t;
    t.SetTime(h, m, s, f, d, mode);
    return t;
}

std::string Text(const FbxTime& t, int style, int mode, int format) {
    char buffer[64];
    return t.GetTimeString(buffer, sizeof(buffer), style, mode, format);
}

// Puts the custom rate back to its load-time value for the tests after this one.
struct CustomRateGuard {
    // A destructor also runs when an ASSERT leaves the test early, so a changed rate cannot reach
    // the next test.
    ~CustomRateGuard() { FbxSetCustomFrameRate(12.5); }
};

TEST(FbxTime, SetTimeTicksPerModeFamily) {
    // Frames are not summed from the truncated frame length. At 72 fps (mode 16) a frame is listed
    // as 641,474,416 ticks, yet three frames give 1,924,423,250, two more than the product,
    // because the exact length ends in .67. Likewise 10 frames and a field in mode 9 are 21 fields
    // of 770,539,069.3 ticks, and 21 × 0.3 adds 6. In mode 8, ten minutes hold 17,982 frames,
    // which is 35,964 fields.
    const struct {
        int h, m, s, f, d, mode;
        int64_t ticks;
    } kCases[] = {
        // whole-tick modes, fields ignored
        {1, 0, 0, 0, 1, 1, 166270168800000LL},
        {0, 0, 1, 3, 0, 2, 46186158000LL + 3 * 461861580LL},
        {0, 0, 0, 1000, 0, 12, 46186158000LL},
        {0, 0, 0, 1, 0, 14, 3694892640LL},  // custom 12.5 fps
        {0, 0, 0, 3, 0, 15, 1443317437LL},  // 3 × 481,105,812 + 1
        {0, 0, 0, 3, 0, 16, 1924423250LL},
        // modes counted in fields
        {0, 0, 0, 1, 1, 6, 2309307900LL},
        {0, 0, 1, 0, 0, 6, 46186158000LL},
        {0, 0, 0, 30, 0, 6, 46186158000LL},
        {0, 0, 0, 1, 1, 10, 3 * 923723160LL},
        {0, 0, 1, 0, 0, 11, 46186158000LL},
        {0, 0, 0, 1, 1, 13, 1926347673LL + 963173836LL},
        // video-second modes
        {0, 0, 1, 0, 0, 9, 46232344140LL},
        {0, 0, 0, 10, 1, 9, 21 * 770539069LL + 6},
        {0, 0, 1, 1, 0, 17, 46232344140LL + 770539069LL},
        // drop frame: minute 1 starts at label 00:01:00;02, 1800 frames in
        {0, 1, 0, 0, 0, 8, 1800 * kFDrop},
        {0, 1, 0, 2, 0, 8, 1800 * kFDrop},
        {0, 0, 1, 0, 0, 8, 30 * kFDrop},
        {0, 10, 0, 0, 0, 8, 35964 * 770539069LL},
        // mode 0 is the global mode, 30 fps
        {0, 0, 0, 1, 1, 0, 2309307900LL},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.h << ":" << c.m << ":" << c.s << ":" << c.f << "." << c.d << " mode "
                                        << c.mode);
        EXPECT_EQ(At(c.h, c.m, c.s, c.f, c.d, c.mode).Get(), c.ticks);
    }
}

TEST(FbxTime, GetTimeSplitsEdgeCases) {
    // The residual is a percentage of a whole frame and includes the field: half a frame reads as
    // field 1 with residual 50, a quarter as field 0 with 25. Tick -1 reads as hour -1 plus
    // 59:59:29, field 1 and 99 percent, so adding the positive parts to the negative hour leads
    // back to just below zero.
    const struct {
        int64_t ticks;
        int mode;
        int h, m, s, f, d, residual;
    } kCases[] = {
        {-1, 6, -1, 59, 59, 29, 1, 99},  // floors: negative hours, positive parts
        {1800 * kFDrop, 8, 0, 1, 0, 2, 0, 0},
        {kF30 + kD30, 6, 0, 0, 0, 1, 1, 50},
        {kF30 / 4, 6, 0, 0, 0, 0, 0, 25},
        {481105812LL * 3 / 2, 15, 0, 0, 0, 1, 0, 50},  // no fields: residual from the remainder
        {46232344140LL * 61, 9, 0, 1, 1, 0, 0, 0},
        {166436438947200LL, 13, 1, 0, 0, 0, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.ticks << " mode " << c.mode);
        int h, m, s, f, d, r;
        ASSERT_TRUE(FbxTime(c.ticks).GetTime(h, m, s, f, d, r, c.mode));
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(f, c.f);
        EXPECT_EQ(d, c.d);
        EXPECT_EQ(r, c.residual);
    }
}

TEST(FbxTime, InvalidModesLeaveTimesUntouched) {
    // Mode 7 lies within the range of modes but has no frame rate; the others lie outside the
    // range.
    for (int mode : {7, 18, -1, 1000}) {
        SCOPED_TRACE(mode);
        FbxTime t(12345);
        t.SetTime(1, 2, 3, 4, 1, mode);
        t.SetTimeResidual(1, 2, 3, 4, 1, 50, mode);
        t.SetFrame(9, mode);
        EXPECT_EQ(t.Get(), 12345);
        // The nines show that GetTime writes zeros on failure instead of leaving the outputs
        // alone. The OR below is zero only if all six are.
        int h = 9, m = 9, s = 9, f = 9, d = 9, r = 9;
        EXPECT_FALSE(t.GetTime(h, m, s, f, d, r, mode));
        EXPECT_EQ(h | m | s | f | d | r, 0);
        EXPECT_EQ(t.GetFrameCount(mode), 0);
        EXPECT_EQ(t.GetFieldCount(mode), 0);
        EXPECT_EQ(t.GetFrameCountPrecise(mode), 0.0);
        EXPECT_EQ(FbxGetTicksPerFrame(mode), 0);
        EXPECT_EQ(Text(t, 4, mode, 0), "");
        EXPECT_EQ(t.GetTimeStringRange(0, 5, mode, 0), "");
    }
}

TEST(FbxTime, DropFrameLabelsRoundTripOverTenMinutes) {
    int64_t previous = -1;
    int labels = 0;
    for (int m = 0; m < 10; ++m)
        for (int s = 0; s < 60; ++s)
            for (int f = 0; f < 30; ++f) {
                // Frames 0 and 1 do not exist at the start of a minute other than minute 0, so the
                // loops visit 10 × 60 × 30 - 9 × 2 = 17,982 labels.
                if (m != 0 && s == 0 && f < 2) continue;  // dropped labels
                for (int d = 0; d < 2; ++d) {
                    const FbxTime t = At(0, m, s, f, d, 8);
                    int h2, m2, s2, f2, d2, r2;
                    ASSERT_TRUE(t.GetTime(h2, m2, s2, f2, d2, r2, 8));
                    ASSERT_TRUE(h2 == 0 && m2 == m && s2 == s && f2 == f && d2 == d && r2 == d * 50)
                        << m << ":" << s << ";" << f << "." << d << " came back " << h2 << ":" << m2 << ":" << s2
                        << ";" << f2 << "." << d2 << " (" << r2 << ")";
                    // Strictly growing ticks mean that no two labels or fields share a time. The
                    // starting value of -1 lets the first label, at tick 0, pass.
                    ASSERT_GT(t.Get(), previous);
                    previous = t.Get();
                }
                ++labels;
            }
    EXPECT_EQ(labels, 17982);
    EXPECT_EQ(At(0, 10, 0, 0, 0, 8).Get(), 17982 * kFDrop);  // the next block starts where this one ends
}

TEST(FbxTime, TimeTexts) {
    // In frame-count format a negative time is a minus sign and a magnitude, while time code
    // floors, so one frame before zero is "-01:59:59:29", where just the hour is negative. Style 5
    // marks the second field with a star and style 6 gives the residual in brackets. INT64_MIN and
    // INT64_MIN + 1 both print as negative infinity, with dashes for digits.
    const struct {
        int64_t ticks;
        int style, mode, format;
        const char* text;
    } kCases[] = {
        // frame-count format
        {INT64_MAX, 5, 6, 1, "  ---"},
        {INT64_MAX, 6, 6, 1, "  --- (--)"},
        {INT64_MAX, 2, 6, 1, "---"},
        {INT64_MIN, 5, 6, 1, "- ---"},
        {INT64_MIN + 1, 6, 6, 1, "- --- (--)"},
        {2 * kF30 + kD30, 4, 6, 1, "2"},
        {2 * kF30 + kD30, 5, 6, 1, "2*"},
        {2 * kF30 + kD30, 6, 6, 1, "2 (50)"},
        {2 * kF30, 5, 6, 1, "2"},
        {-kF30, 6, 6, 1, "- 1 (00)"},
        {-kD30, 5, 6, 1, "- 0*"},
        {2 * kF30, 0, 6, 1, ""},
        {2 * kF30, 7, 6, 1, ""},
        {2 * kF30, 6, 6, 2, "2 (00)"},  // 2: the global format, frame count
        // time-code format
        {INT64_MIN, 6, 6, 0, "- ---:--:--:-- (--)"},
        {INT64_MAX, 5, 8, 0, "---:--:--;--"},
        {INT64_MIN + 1, 5, 6, 0, "- ---:--:--:--"},
        {At(1, 2, 3, 4, 1, 6).Get(), 1, 6, 0, "001"},
        {At(1, 2, 3, 4, 1, 6).Get(), 2, 6, 0, "001:02"},
        {At(1, 2, 3, 4, 1, 6).Get(), 3, 6, 0, "001:02:03"},
        {At(1, 2, 3, 4, 1, 6).Get(), 4, 6, 0, "001:02:03:04"},
        {At(1, 2, 3, 4, 1, 6).Get(), 5, 6, 0, "001:02:03:04*"},
        {At(1, 2, 3, 4, 1, 6).Get(), 6, 6, 0, "001:02:03:04 (50)"},
        {At(0, 1, 0, 2, 0, 8).Get(), 4, 8, 0, "000:01:00;02"},
        {-kF30, 4, 6, 0, "-01:59:59:29"},
        {kF30, 9, 6, 0, ""},
        {kF30, 4, 6, 3, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.ticks << " style " << c.style << " mode " << c.mode << " format "
                                        << c.format);
        EXPECT_EQ(Text(FbxTime(c.ticks), c.style, c.mode, c.format), c.text);
    }
    // The caller's size bounds the output.
    char small[5];
    // Five bytes leave room for four characters and the terminator, so the text is cut after the
    // first colon.
    EXPECT_STREQ(FbxTime(At(1, 2, 3, 4, 0, 6)).GetTimeString(small, sizeof(small), 4, 6, 0), "001:");
    EXPECT_EQ(FbxTime(1).GetTimeString(nullptr, 10, 4, 6, 0), nullptr);
}

TEST(FbxTime, TimeTextsRoundTripInBothFormats) {
    // Frame counts carry no time code, so drop-frame labels round-trip
    // through the time-code format only; the 0.6-tick frame correction of
    // the NTSC modes makes a field residual land a tick off, so those cases
    // hold whole frames.
    struct Case {
        int64_t ticks;
        int mode;
        bool frameCount;
    };
    const Case kCases[] = {
        {0, 6, true},
        {2 * kF30 + kD30, 6, true},
        {At(1, 2, 3, 4, 1, 6).Get(), 6, true},
        {-kF30, 6, true},
        {-(2 * kF30 + kD30), 6, true},
        {-kD30, 6, true},
        {At(0, 0, 7, 24, 1, 10).Get(), 10, true},
        {At(0, 0, 0, 23, 0, 11).Get(), 11, true},
        {At(0, 0, 0, 23, 0, 9).Get(), 9, true},
        {At(0, 0, 5, 119, 0, 1).Get(), 1, true},
        {-At(0, 0, 1, 17, 0, 3).Get(), 3, true},
        {At(2, 3, 0, 2, 0, 8).Get(), 8, false},
        {At(0, 9, 59, 29, 0, 8).Get(), 8, false},
    };
    for (const Case& c : kCases) {
        for (int format : {0, 1}) {
            if (format == 1 && !c.frameCount) continue;
            SCOPED_TRACE(::testing::Message() << c.ticks << " mode " << c.mode << " format " << format);
            // Style 6 is used because its residual carries the half frame. For -kD30 the time code
            // is "-01:59:59:29 (50)": the residual is added to the floored frame, and -1 frame
            // plus half a frame is -kD30 again. In frame-count format the sign covers both the
            // count and the residual.
            const std::string text = Text(FbxTime(c.ticks), 6, c.mode, format);
            FbxTime back(777);
            ASSERT_TRUE(back.SetTimeString(text.c_str(), c.mode, format)) << text;
            EXPECT_EQ(back.Get(), c.ticks) << text;
        }
    }
}

TEST(FbxTime, SetTimeStringCases) {
    // A failed parse must not touch the time, hence the 777. In time code the first number is the
    // hour, so "7" is seven hours, and a fraction belongs to the frame: ".5" equals field 1, while
    // ".05" adds 76,976,930 ticks. In format 1 the number counts frames and the minus sign covers
    // the fraction too. A residual in brackets may stand alone there: "-(50)" is half a frame
    // before zero.
    const struct {
        const char* text;
        int format;
        bool ok;
        int64_t ticks;  // the time afterwards (starts at 777)
    } kCases[] = {
        {"1234567890123456789", 0, false, 777},  // 19 characters
        {"", 0, false, 777},
        {"1:2x", 0, false, 777},
        {"x", 1, false, 777},
        {"   ", 1, false, 777},
        {"1:2:3:4", 0, true, At(1, 2, 3, 4, 0, 6).Get()},
        {"1:2:3:4.5", 0, true, At(1, 2, 3, 4, 1, 6).Get()},
        {"1:2:3:4.05", 0, true, At(1, 2, 3, 4, 0, 6).Get() + (5 * kF30 + 99) / 100},
        {"1;2;3;4 (25)", 0, true, At(1, 2, 3, 4, 0, 6).Get() + kF30 / 4},
        {"-01:59:59:29", 0, true, -kF30},
        {"7", 0, true, At(7, 0, 0, 0, 0, 6).Get()},
        {"12", 1, true, 12 * kF30},
        {"2.5", 1, true, 2 * kF30 + kD30},
        {"2.25", 1, true, 2 * kF30 + kF30 / 4},
        {"-2.25", 1, true, -(2 * kF30 + kF30 / 4)},  // a decimal fraction at face value
        {"- 3", 1, true, -3 * kF30},
        {"(50)", 1, true, kD30},
        {"-(50)", 1, true, -kD30},
        {"-(x)", 1, false, 777},
        {"1e300", 1, false, 777},  // no 64-bit frame count
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.text << "\" format " << c.format);
        FbxTime t(777);
        EXPECT_EQ(t.SetTimeString(c.text, 6, c.format), c.ok);
        EXPECT_EQ(t.Get(), c.ticks);
    }
    FbxTime t(777);
    EXPECT_FALSE(t.SetTimeString(nullptr, 6, 0));
    EXPECT_FALSE(t.SetTimeString("1", 6, 3));
    EXPECT_EQ(t.Get(), 777);
}

TEST(FbxTime, TimeStringRange) {
    const FbxTime t = At(1, 2, 3, 4, 1, 6);
    // Bounds 0 to 3 stand for hours, minutes, seconds and frames, and 5 for the residual. The sign
    // is kept when the hour is left out, as in "-59:59". In frame-count format the whole count is
    // written: 1:02:03:04 is 3,723 × 30 + 4 = 111,694 frames, and its second field adds the star.
    const struct {
        int64_t ticks;
        int first, last, mode, format;
        const char* text;
    } kCases[] = {
        {t.Get(), 0, 5, 6, 0, "001:02:03:04* (50)"},
        {t.Get(), 1, 3, 6, 0, "02:03:04"},
        {t.Get(), 3, 3, 6, 0, "04"},
        {t.Get(), 5, 0, 6, 0, "(50)"},  // the range ends at the larger bound
        {At(0, 1, 0, 2, 0, 8).Get(), 2, 3, 8, 0, "00;02"},
        {-kF30, 0, 3, 6, 0, "-01:59:59:29"},
        {-kF30, 1, 2, 6, 0, "-59:59"},
        {t.Get(), 0, 5, 6, 1, "111694*"},
        {-(2 * kF30 + kD30), 0, 0, 6, 1, "-2*"},  // a single sign, not "--"
        {-kD30, 0, 0, 6, 1, "-0*"},
        {t.Get(), 0, 5, 6, 3, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.ticks << " " << c.first << ".." << c.last << " format " << c.format);
        EXPECT_EQ(FbxTime(c.ticks).GetTimeStringRange(c.first, c.last, c.mode, c.format), c.text);
    }

    // 1,000 ticks per frame: a 16-digit frame count with its sign still fits.
    CustomRateGuard guard;
    FbxSetCustomFrameRate(46186158.0);
    // An invalid rate is silently ignored, so this makes sure the new rate took effect before the
    // count is checked.
    ASSERT_EQ(FbxGetTicksPerFrame(14), 1000);
    EXPECT_EQ(FbxTime(-9000000000000000000LL).GetTimeStringRange(0, 0, 14, 1), "-9000000000000000");
}

TEST(FbxTime, TextsIgnoreTheHostLocale) {
    testing::ScopedCommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no comma locale available";
    CustomRateGuard guard;
    FbxTime t;
    ASSERT_TRUE(t.SetTimeString("2.5", 6, 1));
    EXPECT_EQ(t.Get(), 2 * kF30 + kD30);
    // The rate is set while the comma locale is in force, so a name formatted by that locale would
    // read "12,5".
    FbxSetCustomFrameRate(12.5);
    EXPECT_STREQ(FbxGetTimeModeName(14), "12.5");
    EXPECT_EQ(FbxGetTimeModeFromName("8"), 14);
    EXPECT_EQ(FbxGetFrameRate(14), 8.0);
}

TEST(FbxTime, SecondsArithmeticAndFraming) {
    FbxTime t;
    t.SetSecondDouble(1.0);
    EXPECT_EQ(t.Get(), 46186158000LL);
    t.SetSecondDouble(-1.0);
    EXPECT_EQ(t.Get(), -46186158000LL);
    // The exact value is 461,861.58 ticks and the fraction is dropped. Further down, a value too
    // large for 64 bits stops at INT64_MAX and NaN gives 0.
    t.SetSecondDouble(1e-5);
    EXPECT_EQ(t.Get(), 461861);
    t.SetSecondDouble(1e300);
    EXPECT_EQ(t.Get(), INT64_MAX);
    t.SetSecondDouble(std::nan(""));
    EXPECT_EQ(t.Get(), 0);
    EXPECT_EQ(FbxTime(23093079000LL).GetSecondDouble(), 0.5);
    // Hours are cut toward zero here, so the result is -1 and not the -2 that flooring, as GetTime
    // does it, would give.
    EXPECT_EQ(FbxTime(-FbxTime::kTicksPerHour - 1).GetHourCount(), -1);

    EXPECT_EQ(FbxTimeInfinite.Add(FbxTime(1)), FbxTimeMinusInfinite);  // wraps
    EXPECT_EQ(FbxTime(7).Divide(FbxTime(0)).Get(), 0);
    // The exact quotient does not fit 64 bits, and a plain C++ division would be undefined, so the
    // minimum is kept. Division by zero is likewise given a fixed result, 0.
    EXPECT_EQ(FbxTimeMinusInfinite.Divide(FbxTime(-1)), FbxTimeMinusInfinite);
    EXPECT_EQ(FbxTime(-7).Divide(FbxTime(2)).Get(), -3);
    EXPECT_EQ(FbxTime(3).MultiplyInt(-4).Get(), -12);
    FbxTime sum(5);
    sum.AddAssign(FbxTime(6));
    EXPECT_EQ(sum.Get(), 11);

    // Rounding goes to the nearest frame with halves upward: 1.5 frames become 2, and -1.5 become
    // -1. Without rounding, 1.5 frames become 1.
    const struct {
        int64_t ticks;
        bool round;
        int64_t framed;
    } kFraming[] = {
        {kF30 + kF30 * 4 / 10, true, kF30},  {kF30 + kF30 * 6 / 10, true, 2 * kF30},
        {kF30 + kD30, true, 2 * kF30},       {kF30 + kD30, false, kF30},
        {2 * kF30, true, 2 * kF30},          {-kF30 - kD30, true, -kF30},
    };
    for (const auto& c : kFraming) {
        SCOPED_TRACE(c.ticks);
        EXPECT_EQ(FbxTime(c.ticks).GetFramedTime(c.round).Get(), c.framed);
    }
    t.SetFramePrecise(2.5, 6);
    EXPECT_EQ(t.Get(), 2 * kF30 + kD30);
    EXPECT_EQ(FbxTime(2 * kF30 + kD30).GetFieldCount(6), 5);
    EXPECT_EQ(FbxTime(2 * kF30 + kD30).GetFrameCountPrecise(6), 2.5);
}

TEST(FbxTime, TimeModeTable) {
    // Entries 0 and 14 depend on shared state: they hold while the global mode is 6 and the custom
    // rate is 12.5. Lengths are whole ticks with the fraction cut, as in 481,105,812 for 96 fps,
    // where the exact value ends in .5.
    const int64_t kTicks[kFbxTimeModeCount] = {1539538600, 384884650,  461861580,  769769300,  923723160, 962211625,
                                               1539538600, 0,          1541078138, 1541078138, 1847446320, 1924423250,
                                               46186158,   1926347673, 3694892640, 481105812,  641474416, 770539069};
    for (int mode = 0; mode < kFbxTimeModeCount; ++mode) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(FbxGetTicksPerFrame(mode), kTicks[mode]);
    }
    EXPECT_EQ(FbxGetFrameRate(0), 30.0);
    EXPECT_EQ(FbxGetFrameRate(7), 0.0);
    // Modes 8 and 9 have the same rate, and the lookup answers with the drop-frame one. A rate
    // that matches no mode gives 0.
    EXPECT_EQ(FbxGetTimeModeFromFrameRate(29.97, 0.01), 8);
    EXPECT_EQ(FbxGetTimeModeFromFrameRate(30.0, 0.0), 6);
    EXPECT_EQ(FbxGetTimeModeFromFrameRate(31.0, 0.0), 0);
    // Legacy codes are numbered differently from modes, so the two must not be mixed: code 4 is
    // mode 8, and mode 12 is code 11.
    EXPECT_EQ(FbxGetTimeModeFromLegacyCode(42), 6);
    EXPECT_EQ(FbxGetTimeModeFromLegacyCode(0), 0);
    EXPECT_EQ(FbxGetTimeModeFromLegacyCode(4), 8);
    EXPECT_EQ(FbxGetTimeModeLegacyCode(12), 11);
    EXPECT_EQ(FbxGetTimeModeName(0), nullptr);
    EXPECT_EQ(FbxGetTimeModeName(7), nullptr);
    EXPECT_EQ(FbxGetTimeModeName(18), nullptr);
    EXPECT_STREQ(FbxGetTimeModeName(8), "29.97 drop");
    EXPECT_STREQ(FbxGetTimeModeLabel(10), "PAL");
    EXPECT_TRUE(FbxIsDropFrame(8));
    EXPECT_FALSE(FbxIsDropFrame(9));
    EXPECT_EQ(FbxGetFrameSeparator(8), ';');
    EXPECT_EQ(FbxGetFrameSeparator(0), ':');

    // A rate of 0 in a row keeps the mode's own rate. Fractional rates are scaled by 10^8 where
    // the numerator fits 32 bits, so 12.5 becomes 1,250,000,000 over 100,000,000. Mode 17 would
    // need 5,994,005,994, above the limit of 4,294,967,295, so its row has half of both terms.
    const struct {
        double rate;
        int mode;
        uint32_t numerator, denominator;
    } kRatios[] = {{0, 8, 2997002997u, 100000000u},   {0, 9, 2997002997u, 100000000u},
                   {0, 13, 2397602397u, 100000000u},  {0, 17, 2997002997u, 50000000u},
                   {30.0, 6, 30u, 1u},                {12.5, 14, 1250000000u, 100000000u},
                   {46.5, 14, 465000000u, 10000000u}};  // 46.5 × 10^8 does not fit 32 bits
    for (const auto& c : kRatios) {
        SCOPED_TRACE(c.rate);
        // The entry is copied so that changing its rate does not alter the mode table.
        FbxTimeModeEntry entry = *FbxGetTimeModeEntry(c.mode);
        if (c.rate != 0) entry.mFrameRate = c.rate;
        uint32_t numerator = 0, denominator = 0;
        FbxGetFrameRateRatio(&entry, numerator, denominator);
        EXPECT_EQ(numerator, c.numerator);
        EXPECT_EQ(denominator, c.denominator);
    }

    // The list runs in mode order and leaves out modes 0, 7 and 12. The custom name is fetched, so
    // the check follows the current rate.
    EXPECT_EQ(std::string(FbxGetTimeModeNameList(1)),
              std::string("120~100~60~50~48~30~29.97 drop~29.97 full~25~24~23.976~") + FbxGetTimeModeName(14) +
                  "~96~72~59.94");
    EXPECT_EQ(FbxGetTimeModeNameList(5), "");
}

TEST(FbxTime, CustomRatesAndGlobalMode) {
    CustomRateGuard guard;
    // A valid rate is at least 1 and gives a whole number of ticks per frame: 12.5 gives
    // 3,694,892,640, while 7 leaves a remainder and 96 would need half a tick.
    const struct {
        double rate;
        bool valid;
    } kRates[] = {{12.5, true}, {30, true}, {7, false}, {96, false}, {0.5, false}, {1, true}, {std::nan(""), false}, {HUGE_VAL, false}};
    for (const auto& c : kRates) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(FbxIsValidCustomFrameRate(c.rate), c.valid);
    }
    double found = 0;
    // The search goes upward to the next valid rate, so 7 leads to 8 and a huge negative value to
    // 1.
    EXPECT_TRUE(FbxFindValidCustomFrameRate(7.0, found));
    EXPECT_EQ(found, 8.0);
    EXPECT_TRUE(FbxFindValidCustomFrameRate(-1e300, found));
    EXPECT_EQ(found, 1.0);
    EXPECT_FALSE(FbxFindValidCustomFrameRate(6000.5, found));
    EXPECT_FALSE(FbxFindValidCustomFrameRate(std::nan(""), found));

    EXPECT_EQ(FbxGetTimeModeFromName("PAL"), 10);
    EXPECT_EQ(FbxGetTimeModeFromName("48"), 5);
    EXPECT_EQ(FbxGetTimeModeFromName("59.94 fps"), 17);
    EXPECT_EQ(FbxGetTimeModeFromName("24.5"), 14);  // not a valid rate: custom rate unchanged
    EXPECT_EQ(FbxGetFrameRate(14), 12.5);
    // Looking up a name can change state: "8" matches no fixed mode but is a valid rate, so it
    // becomes the custom rate of mode 14.
    EXPECT_EQ(FbxGetTimeModeFromName("8"), 14);
    EXPECT_EQ(FbxGetFrameRate(14), 8.0);
    EXPECT_STREQ(FbxGetTimeModeName(14), "8");
    FbxSetCustomFrameRate(7.0);  // invalid: ignored
    EXPECT_EQ(FbxGetFrameRate(14), 8.0);

    EXPECT_EQ(FbxGetGlobalTimeMode(), 6);
    FbxSetGlobalTimeMode(11);
    EXPECT_EQ(FbxGetGlobalTimeMode(), 11);
    EXPECT_EQ(At(0, 0, 0, 1, 0, 0).Get(), 1924423250LL);
    // Mode 0 refers to the global mode and cannot itself be made global, and 18 is out of range,
    // so both calls are ignored and mode 11 stays.
    FbxSetGlobalTimeMode(0);
    FbxSetGlobalTimeMode(18);
    EXPECT_EQ(FbxGetGlobalTimeMode(), 11);
    FbxSetGlobalTimeMode(14, 25.0);
    EXPECT_EQ(FbxGetGlobalTimeMode(), 14);
    EXPECT_EQ(FbxGetFrameRate(0), 25.0);
    // The guard restores just the custom rate, so the global mode is set back by hand. EXPECT
    // macros do not return, so this line is reached even after a failed check.
    FbxSetGlobalTimeMode(6);
    EXPECT_EQ(FbxGetGlobalTimeMode(), 6);

    EXPECT_EQ(FbxGetGlobalTimeFormat(), 1);
    // Format 2 in the next call means the global format, so it now prints time code instead of a
    // frame count. The format is put back afterwards for later tests.
    FbxSetGlobalTimeFormat(0);
    EXPECT_EQ(Text(FbxTime(kF30), 4, 6, 2), "000:00:00:01");
    FbxSetGlobalTimeFormat(1);
}

TEST(FbxTimeSpan, DirectionInsideIntersectUnion) {
    const FbxTimeSpan forward(FbxTime(10), FbxTime(20));
    const FbxTimeSpan reversed(FbxTime(20), FbxTime(10));
    EXPECT_EQ(forward.GetDirection(), 1);
    EXPECT_EQ(reversed.GetDirection(), -1);
    EXPECT_EQ(FbxTimeSpan().GetDirection(), 1);
    // The lower bound belongs to the span and the upper one does not, and a reversed span covers
    // the same times.
    for (const FbxTimeSpan& span : {forward, reversed}) {
        EXPECT_TRUE(span.IsInside(FbxTime(10)));
        EXPECT_TRUE(span.IsInside(FbxTime(19)));
        EXPECT_FALSE(span.IsInside(FbxTime(20)));
        EXPECT_FALSE(span.IsInside(FbxTime(9)));
    }

    const struct {
        // Two reversed spans give a reversed result, while spans of opposite direction give 0, 0
        // even where they overlap. Spans that touch at 20 give 20, 20, unlike the 0, 0 of spans
        // that lie apart.
        int64_t a0, a1, b0, b1, r0, r1;
    } kIntersect[] = {
        {10, 20, 15, 30, 15, 20}, {10, 20, 25, 30, 0, 0},  {10, 20, 20, 30, 20, 20},
        {20, 10, 30, 15, 20, 15}, {20, 10, 40, 30, 0, 0},  {10, 20, 30, 15, 0, 0},
    };
    for (const auto& c : kIntersect) {
        SCOPED_TRACE(::testing::Message() << c.a0 << "," << c.a1 << " ∩ " << c.b0 << "," << c.b1);
        const FbxTimeSpan r = FbxTimeSpan(FbxTime(c.a0), FbxTime(c.a1)).Intersect(FbxTimeSpan(FbxTime(c.b0), FbxTime(c.b1)));
        EXPECT_TRUE(r.Equals(FbxTimeSpan(FbxTime(c.r0), FbxTime(c.r1))));
    }

    FbxTimeSpan wide = forward;
    wide.UnionAssign(FbxTimeSpan(FbxTime(5), FbxTime(15)), 1);
    EXPECT_TRUE(wide.Equals(FbxTimeSpan(FbxTime(5), FbxTime(20))));
    FbxTimeSpan narrow = forward;
    // With -1 the later start, 10, and the earlier end, 15, are taken, so the span shrinks, where
    // 1 above took the outer bounds 5 and 20.
    narrow.UnionAssign(FbxTimeSpan(FbxTime(5), FbxTime(15)), -1);
    EXPECT_TRUE(narrow.Equals(FbxTimeSpan(FbxTime(10), FbxTime(15))));
    narrow.Set(FbxTime(1), FbxTime(2));
    EXPECT_TRUE(narrow.Differs(forward));
}

TEST(FbxLocalTime, ReadsTheClockAndClears) {
    FbxLocalTime now;
    // The current time cannot be predicted, so the fields are checked against ranges.
    FbxGetLocalTime(now);
    EXPECT_GE(now.mYear, 2020);
    EXPECT_TRUE(now.mMonth >= 1 && now.mMonth <= 12);
    EXPECT_TRUE(now.mDay >= 1 && now.mDay <= 31);
    EXPECT_TRUE(now.mHour >= 0 && now.mHour <= 23);
    EXPECT_TRUE(now.mMillisecond >= 0 && now.mMillisecond <= 999);
    now.Clear();
    EXPECT_EQ(now.mYear | now.mMonth | now.mDay | now.mHour | now.mMinute | now.mSecond | now.mMillisecond, 0);
}

}  // namespace
}  // namespace orvan
