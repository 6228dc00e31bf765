/*
 * Checks the value types that properties carry: half floats, colours, shared byte blobs, distances
 * with units, and date-times. Most cases run through tables of input and expected result, with a
 * scoped trace naming the row that failed. Float results are compared as bit patterns where
 * ordinary equality cannot tell NaNs or signed zeros apart. The blob tests put a counting
 * allocator in place first, so that live allocations can be counted and chosen ones made to fail.
 */
#include "object/value_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "nodes/system_unit.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// Copies the bytes because reading a float through an integer pointer would break the aliasing
// rules. The bits also tell NaNs apart, which == cannot.
uint32_t BitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float FloatOf(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST(FbxHalfFloatTest, EveryPatternSurvivesTheTripThroughFloat) {
    // The counter is wider than 16 bits on purpose: a uint16_t would wrap from 0xffff to 0 and the
    // loop would never end.
    for (uint32_t bits = 0; bits <= 0xffff; ++bits) {
        const FbxHalfFloat half = FbxHalfFloat::FromBits(static_cast<uint16_t>(bits));
        const float value = half.ToFloat();
        // An all-ones exponent with a zero mantissa is infinity, which must come back unchanged.
        // Only a nonzero mantissa is a NaN, and its payload becomes all ones while its sign stays:
        // 0xfc01 returns as 0xffff.
        const bool isNan = (bits & 0x7c00) == 0x7c00 && (bits & 0x3ff) != 0;
        const uint16_t expected =
            isNan ? static_cast<uint16_t>((bits & 0x8000) | 0x7fff) : static_cast<uint16_t>(bits);
        ASSERT_EQ(FbxHalfFloat(value).GetBits(), expected) << std::hex << bits;
        if (isNan) {
            ASSERT_EQ(BitsOf(value) & 0x7fffffffu, 0x7fffffffu) << std::hex << bits;
        }
    }
}

TEST(FbxHalfFloatTest, FloatToHalfTruncates) {
    // Rows where truncation and rounding to nearest differ matter most. 65520 lies halfway between
    // 65504 and 65536 and must stay at 0x7bff, and 1.5 * 2^-24 must stay at 0x0001. In the last
    // row the NaN's payload sits in bits a half has no room for, so plain truncation would turn it
    // into infinity.
    const struct {
        float in;
        uint16_t out;
    } kCases[] = {
        {65504.0f, 0x7bff},
        {65520.0f, 0x7bff},
        {65536.0f, 0x7c00},
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.0f, -25), 0x0000},
        {-0.0f, 0x8000},
        {1.0f, 0x3c00},
        {FloatOf(0x3f801fff), 0x3c00},  // just below 1 + 2^-10
        {-2.0f, 0xc000},
        {std::ldexp(1.5f, -24), 0x0001},
        {HUGE_VALF, 0x7c00},
        {-HUGE_VALF, 0xfc00},
        {FloatOf(0x7f800001), 0x7fff},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(FbxHalfFloat(c.in).GetBits(), c.out);
    }
    EXPECT_EQ(FbxHalfFloat::FromBits(0x0001).ToFloat(), std::ldexp(1.0f, -24));
    EXPECT_EQ(BitsOf(FbxHalfFloat::FromBits(0x7e00).ToFloat()), 0x7fffffffu);
    // Halves compare by bits, so plus and minus zero differ here although the floats are equal.
    EXPECT_NE(FbxHalfFloat::FromBits(0x0000), FbxHalfFloat::FromBits(0x8000));
}

TEST(FbxColorTest, ClampsAndCompares) {
    const FbxColor c(1.5, -0.2, 0.5, 2.0);
    EXPECT_EQ(c.mRed, 1.0);
    EXPECT_EQ(c.mGreen, 0.0);
    EXPECT_EQ(c.mBlue, 0.5);
    EXPECT_EQ(c.mAlpha, 1.0);
    const FbxColor white;
    EXPECT_TRUE(white.IsValid());
    EXPECT_EQ(white, FbxColor(1.0, 1.0, 1.0, 1.0));
    // Equality allows a small tolerance: a difference of 0.0000009 still counts as equal, one of
    // 0.000002 does not.
    EXPECT_EQ(FbxColor(0.5, 0.5, 0.5), FbxColor(0.5000009, 0.5, 0.5));
    EXPECT_NE(FbxColor(0.5, 0.5, 0.5), FbxColor(0.500002, 0.5, 0.5));

    FbxColor withAlpha(0.1, 0.2, 0.3, 0.4);
    // Assigning three components clamps them and leaves alpha at its former 0.4.
    withAlpha = FbxDouble3{{2.0, 0.5, -1.0}};
    EXPECT_EQ(withAlpha, FbxColor(1.0, 0.5, 0.0, 0.4));
    EXPECT_EQ(withAlpha[3], 0.4);
    // An index past alpha reads as zero.
    EXPECT_EQ(withAlpha[4], 0.0);
    EXPECT_EQ(FbxColor(FbxVector4(0.25, 3.0, 0.0, -1.0)), FbxColor(0.25, 1.0, 0.0, 0.0));

    // NaN passes through the clamp, so IsValid is what reveals it.
    const FbxColor notANumber(NAN, 0.0, 0.0);
    EXPECT_TRUE(std::isnan(notANumber.mRed));
    EXPECT_FALSE(notANumber.IsValid());
}

TEST(FbxBlobTest, CopiesShareUntilModified) {
    // Declared outside the inner scope so that both blobs are destroyed before the final count of
    // zero.
    testing::CountingAllocator counter;
    {
        FbxBlob a("abcd", 4);
        FbxBlob b(a);
        EXPECT_EQ(a.Access(), b.Access());
        EXPECT_EQ(counter.Live(), 2);  // one count, one buffer
        // Modify gives b its own buffer before returning it, so the write cannot reach a.
        static_cast<char*>(b.Modify())[0] = 'X';
        EXPECT_NE(a.Access(), b.Access());
        EXPECT_EQ(std::memcmp(a.Access(), "abcd", 4), 0);
        EXPECT_EQ(std::memcmp(b.Access(), "Xbcd", 4), 0);
        EXPECT_NE(a, b);
        b = a;
        EXPECT_EQ(a.Access(), b.Access());
        EXPECT_EQ(counter.Live(), 2);                    // b's private copy went back
        EXPECT_TRUE(b.Assign(b.Access(), b.GetSize()));  // from its own shared bytes
        EXPECT_EQ(a, b);
        EXPECT_NE(a.Access(), b.Access());
    }
    EXPECT_EQ(counter.Live(), 0);

    EXPECT_EQ(FbxBlob(), FbxBlob(0));
    EXPECT_EQ(FbxBlob(-5).GetSize(), 0);
    EXPECT_EQ(FbxBlob(3).GetSize(), 3);
    // Null is also the answer for an empty blob, so by itself it does not prove that memory ran
    // out.
    EXPECT_EQ(FbxBlob().Modify(), nullptr);
}

TEST(FbxBlobTest, OutOfMemoryKeepsTheFormerContent) {
    testing::CountingAllocator counter;
    FbxBlob blob("xyz", 3);
    FbxBlob other(blob);
    counter.FailAt(1);
    // A failed Assign keeps both the size and the bytes, and the blob goes on sharing its buffer
    // with the other copy.
    EXPECT_FALSE(blob.Assign("longer", 6));
    EXPECT_EQ(blob.GetSize(), 3);
    EXPECT_EQ(std::memcmp(blob.Access(), "xyz", 3), 0);
    counter.FailAt(2);
    EXPECT_EQ(blob.Modify(), nullptr);  // never the bytes the other copy still shares
    EXPECT_EQ(blob.Access(), other.Access());
    counter.FailAt(0);
}

TEST(FbxDistanceTest, UnitsByName) {
    // Scale factors are in centimetres. The rows mix case, plurals, spellings and symbols, and an
    // unknown, empty or null name falls back to 1.0.
    const struct {
        const char* name;
        double scale;
    } kCases[] = {{"mm", 0.1},      {"Millimetres", 0.1},
                  {"CM", 1.0},      {"decimeters", 10.0},
                  {"metre", 100.0}, {"KM", 100000.0},
                  {"INCHES", 2.54}, {"\"", 2.54},
                  {"'", 30.48},     {"Feet", 30.48},
                  {"yards", 91.44}, {"Mi", 160934.4},
                  {"furlong", 1.0}, {"", 1.0},
                  {nullptr, 1.0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        const FbxDistance distance(2.0f, c.name);
        EXPECT_EQ(distance.GetUnit().GetScaleFactor(), c.scale);
        EXPECT_EQ(distance.GetUnit().GetMultiplier(), 1.0);
    }
}

TEST(FbxDistanceTest, ValuesAndEquality) {
    // The internal value is in inches, hence 2.54 cm gives 1.
    EXPECT_EQ(FbxDistance(1.0f, "inch").GetInternalValue(), 1.0f);
    EXPECT_EQ(FbxDistance(2.54f, "cm").GetInternalValue(), 1.0f);
    EXPECT_EQ(FbxDistance(1.0f, "cm").GetInternalValue(), static_cast<float>(1.0 / 2.54));
    EXPECT_EQ(FbxDistance(2.0f, "m").ConvertValue(FbxSystemUnit(1.0)), 200.0f);
    EXPECT_STREQ(FbxDistance(2.0f, "ft").GetUnitName(), "ft");
    EXPECT_STREQ(FbxDistance(2.0f, FbxSystemUnit(3.0)).GetUnitName(), "custom unit");
    EXPECT_EQ(FbxDistance().GetValue(), 0.0);
    // Unit scales also compare with a tolerance, so 1.0000005 matches the default unit.
    EXPECT_EQ(FbxDistance(), FbxDistance(0.0f, FbxSystemUnit(1.0000005)));
    EXPECT_NE(FbxDistance(1.0f, "cm"), FbxDistance(1.0f, "mm"));
}

TEST(FbxDateTimeTest, TextFormsAndValidity) {
    // Fields are read as whole numbers, so ".11" means 11 milliseconds and returns as ".011". The
    // day 257 would pass as 1 if it were cut to a byte before the range check. 29/02/2021 shows
    // that the day is not checked against the length of its month.
    const struct {
        const char* text;
        bool ok;
        const char* back;
    } kCases[] = {
        {"31/12/2020 23:59:59.999", true, "31/12/2020 23:59:59.999"},
        {"29/02/2021 10:00:00.000", true, "29/02/2021 10:00:00.000"},
        {"1/1/2000 0:0:0.0", true, "01/01/2000 00:00:00.000"},
        {" 5/ 6/ 7  8:9:10.11", true, "05/06/0007 08:09:10.011"},
        {"32/12/2020 00:00:00.000", false, ""},
        {"01/13/2020 00:00:00.000", false, ""},
        {"01/01/2020 24:00:00.000", false, ""},
        {"01/01/2020 00:00:00", false, ""},
        {"01-01-2020 00:00:00.000", false, ""},
        {"257/1/2020 00:00:00.000", false, ""},
        {"01/01/99999 00:00:00.000", false, ""},
    };
    // Distinct fields make a partial write by a failed parse visible.
    const FbxDateTime before(3, 4, 1999, 5, 6, 7, 8);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        FbxDateTime value = before;
        EXPECT_EQ(value.FromString(c.text), c.ok);
        EXPECT_STREQ(value.ToString(), c.ok ? c.back : "03/04/1999 05:06:07.008");
    }
    FbxDateTime value = before;
    EXPECT_FALSE(value.FromString(nullptr));
    EXPECT_EQ(value, before);
    EXPECT_STREQ(FbxDateTime().ToString(), "");
    EXPECT_FALSE(FbxDateTime().IsValid());
}

TEST(FbxDateTimeTest, SettersClearAnInvalidResult) {
    FbxDateTime value(3, 4, 1999, 5, 6, 7, 8);
    // Unlike a failed FromString, a failed setter clears the whole value. The date must then be
    // set before the time, because SetTime also rejects a value whose date is invalid.
    EXPECT_FALSE(value.SetTime(5, 60, 0, 0));
    EXPECT_EQ(value, FbxDateTime());
    EXPECT_TRUE(value.SetDate(1, 2, 2003));
    EXPECT_TRUE(value.SetTime(23, 59, 59, 999));
    EXPECT_STREQ(value.ToString(), "01/02/2003 23:59:59.999");
    EXPECT_FALSE(value.SetDate(1, 2, -1));
    EXPECT_EQ(value, FbxDateTime());
    EXPECT_FALSE(value.SetTime(1, 2, 3, 4));  // the date of a cleared value is invalid
    EXPECT_EQ(FbxDateTime(0, 1, 2000, 0, 0, 0, 0), FbxDateTime());
    EXPECT_TRUE(FbxDateTime::CurrentUTC().IsValid());
}

}  // namespace
}  // namespace orvan
