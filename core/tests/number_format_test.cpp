/*
 * Holds the formatters to the exact bytes of the C library's printf family, and the number readers
 * to the values and end positions of strtod and strtof. Kit and Library print one value through
 * either side, while Stored runs the direct formatters, which return a length and write no
 * terminator. The comparisons with snprintf rest on the "C" numeric locale; the locale test uses
 * fixed strings instead, because there the library itself would print a comma.
 */
#include "core/number_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "testing/comma_locale.h"

namespace orvan {
namespace {

// Also checks the answered length, so a wrong count fails even where the bytes agree. The room
// covers the longest case, DBL_MAX under "%.20f": sign, 309 digits, the point and 20 decimals.
std::string Kit(const char* format, double value) {
    char text[2048];
    const int length = FbxFormat(text, sizeof text, format, value);
    EXPECT_EQ(length, static_cast<int>(std::char_traits<char>::length(text)));
    return text;
}

std::string Library(const char* format, double value) {
    char text[2048];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The kit's formatter against the C library's, in the "C" locale the test
// process runs in, over the values where number printing goes wrong.
TEST(FbxFormat, FloatsMatchTheCLibraryByteForByte) {
#if defined(_WIN32)
    GTEST_SKIP() << "the Windows run-time's printf is no reference: it differs from C99 in corner cases "
                    "(the sign of NaN, '#' with a zero precision); the formatter's bytes do not depend on the "
                    "platform and are pinned against the C library where it follows C99";
#endif
    // A null argument only asks for the current locale. Under a decimal comma, snprintf would
    // print "0,5" and the comparisons would fail for reasons outside the formatter.
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    // Exact binary fractions show how ties round: under "%.2f", 0.125 must give 0.12 and 0.375
    // must give 0.38, each going to the even digit. Values such as 9.9999995 make a carry run
    // through the digits.
    const double kValues[] = {
        0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, 1e-5, 1e-4, 123456.0, 1234567.0,
        0.30000000000000004, 1.0 / 3.0, 2.0 / 3.0, 9.9999995, 9.5, 99.5, 0.05, 0.15, 0.25, 0.35, 1e15, 1e16,
        1e17, 1e21, 1e22, 1e-300, 1e300, -1e300, 4.35, 8.5e-8, 123.456e10,
        std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::min(), std::numeric_limits<double>::min() / 3.0, DBL_MAX, -DBL_MAX,
        static_cast<double>(FLT_MAX), static_cast<double>(FLT_MIN), static_cast<double>(0.1f),
        static_cast<double>(16777217.0f), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(), 5e-324 * 3, 0.000123456789, 1e100, 4503599627370497.5,
    };
    const char* const kFormats[] = {
        "%f", "%.7g", "%.15g", "%.17g", "%g", "%e", "%.0f", "%.1f", "%.2f", "%.3f", "%.0e", "%.10e", "%E",
        "%G", "%F", "%#g", "%#.0f", "%#.0e", "%#.3g", "%+f", "% f", "%12.4f", "%-12.4f|", "%012.4f", "%+.3e",
        "%010g", "%.20f", "%.0g", "%.1g", "%#.17g", "%08.3f", "%-+9.2e|", "%5f",
    };
    for (const char* format : kFormats) {
        for (const double value : kValues) {
            SCOPED_TRACE(::testing::Message() << format << " of " << Library("%.17g", value));
            EXPECT_EQ(Kit(format, value), Library(format, value));
        }
    }
}

TEST(FbxFormat, IntegersTextsAndLayoutMatchTheCLibrary) {
#if defined(_WIN32)
    GTEST_SKIP() << "the Windows run-time's printf is no reference: it differs from C99 in corner cases "
                    "(the sign of NaN, '#' with a zero precision); the formatter's bytes do not depend on the "
                    "platform and are pinned against the C library where it follows C99";
#endif
    char kit[512], library[512];
    // Both calls in the argument list finish before this body runs, in whichever order, so kit and
    // library are filled when compared.
    const auto same = [&](int kitLength, int libraryLength) {
        EXPECT_EQ(std::string(kit), std::string(library));
        EXPECT_EQ(kitLength, libraryLength);
    };
    const int kInts[] = {0, 1, -1, 42, -42, 2147483647, -2147483647 - 1};
    // Zero with a zero precision is the odd case: "%.0d" prints nothing, while "%#.0o" still
    // prints 0. The short forms cut the argument first, so 2147483647 under "%hd" prints -1.
    const char* const kIntFormats[] = {"%d", "%i", "%5d|", "%-5d|", "%05d", "%+d", "% d", "%.3d", "%.0d",
                                       "%8.3d", "%x", "%X", "%#x", "%#o", "%o", "%u", "%#.0o", "%hd", "%hhd",
                                       "%hu", "%c"};
    for (const char* format : kIntFormats) {
        for (const int value : kInts) {
            // Of the values above only 42, an asterisk, passes. A zero under "%c" would put a
            // terminator in the text and end the compared string early.
            if (format[1] == 'c' && (value < 32 || value > 126)) continue;
            SCOPED_TRACE(::testing::Message() << format << " of " << value);
            same(FbxFormat(kit, sizeof kit, format, value), std::snprintf(library, sizeof library, format, value));
        }
    }
    const long long kWide[] = {0, -1, INT64_MIN, INT64_MAX, 1234567890123LL};
    for (const long long value : kWide) {
        SCOPED_TRACE(value);
        // Each cast gives the variadic call exactly the type its conversion reads; a mismatch
        // would be undefined behaviour.
        same(FbxFormat(kit, sizeof kit, "%lld %llu %llx %" PRId64 " %zu %jd", value,
                       static_cast<unsigned long long>(value), static_cast<unsigned long long>(value),
                       static_cast<int64_t>(value), static_cast<size_t>(value), static_cast<intmax_t>(value)),
             std::snprintf(library, sizeof library, "%lld %llu %llx %" PRId64 " %zu %jd", value,
                           static_cast<unsigned long long>(value), static_cast<unsigned long long>(value),
                           static_cast<int64_t>(value), static_cast<size_t>(value), static_cast<intmax_t>(value)));
    }
    int dummy = 0;
    // A star takes its number from the arguments, ahead of the value: 6, 7 under "%*d" is a 7 in a
    // field of six. How "%p" spells a pointer is left to each C library, so only a comparison at
    // run time can check it.
    same(FbxFormat(kit, sizeof kit, "[%s|%8s|%-8s|%.2s|%*d|%-*d|%.*f|%%|%p|%p]", "text", "ab", "ab", "text", 6, 7,
                   6, 7, 2, 3.14159, static_cast<void*>(&dummy), static_cast<void*>(nullptr)),
         std::snprintf(library, sizeof library, "[%s|%8s|%-8s|%.2s|%*d|%-*d|%.*f|%%|%p|%p]", "text", "ab", "ab",
                       "text", 6, 7, 6, 7, 2, 3.14159, static_cast<void*>(&dummy), static_cast<void*>(nullptr)));
}

TEST(FbxFormat, CutsAtTheBufferAndAnswersTheWholeLength) {
    char text[8] = "xxxxxxx";
    // The answer counts the whole text, as with snprintf: "12345-abc" has nine characters, yet a
    // room of 5 keeps four of them and the terminator.
    EXPECT_EQ(FbxFormat(text, 5, "%d-%s", 12345, "abc"), 9);
    EXPECT_STREQ(text, "1234");
    EXPECT_EQ(FbxFormat(text, 1, "%f", 1.0), 8);
    EXPECT_STREQ(text, "");
    // With no buffer and no room the call only measures: "0.10000000000000001" is 19 characters.
    EXPECT_EQ(FbxFormat(nullptr, 0, "%.17g", 0.1), 19);
    text[0] = 'x';
    EXPECT_EQ(FbxFormatV(text, sizeof text, nullptr, nullptr), -1);
    EXPECT_STREQ(text, "");
}

// What a direct formatter stored, checked to fit the room it promises and to
// leave the byte after its answered length alone.
template <typename Format>
std::string Stored(size_t room, Format format) {
    char text[2048];
    // The marker must be a byte that no general or decimal text contains. A terminator or one
    // character too many would overwrite the '#' at the answered length.
    std::memset(text, '#', sizeof text);
    const size_t length = format(text);
    EXPECT_LE(length, room);
    EXPECT_EQ(text[length], '#') << "a byte stored past the answered length";
    return std::string(text, length);
}

// Copies the bytes, so denormals and NaN payloads can be built from raw bits. The argument's width
// picks the overload, which is why callers cast the random bits explicitly.
double FromBits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float FromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The ASCII writer's "%.15g" and "%.7g" and their neighbours, on the values
// where the choice between the fixed and exponent forms turns, and on random
// bit patterns (every exponent, denormals, NaN payloads of either sign).
TEST(FbxFormatGeneral, MatchesTheCLibraryAndFbxFormat) {
#if defined(_WIN32)
    GTEST_SKIP() << "the Windows run-time's printf is no reference for the sign of NaN";
#endif
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    const double inf = std::numeric_limits<double>::infinity();
    // "%g" chooses its form from the exponent after rounding. At 7 digits 9999999.5 rounds up to
    // 10000000, whose exponent 7 is no longer below the precision, so the text must be 1e+07.
    std::vector<double> doubles = {
        0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 2.5, 1.0 / 3.0, 123456.0, 1234567.5, 9999999.5, 99999995.0,
        999999999999999.4, 999999999999999.5, 9999999999999998.0, 9.999999999999995e-6, 9.9999999999999995e-5,
        123456789012345678.0, 4503599627370497.5, std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::min(), std::numeric_limits<double>::min() / 3.0, DBL_MAX, inf,
        std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
    };
    // The nearest neighbours on both sides show the choice turning. One step below 1e-4, 15 digits
    // round back to 0.0001 and stay fixed, while 17 digits give 9.9999999999999991e-05.
    for (const double boundary : {1e-5, 1e-4, 1e6, 1e7, 1e15, 1e16, 1e17}) {
        for (const double v : {boundary, std::nextafter(boundary, 0.0), std::nextafter(boundary, inf)}) {
            doubles.push_back(v);
            doubles.push_back(-v);
        }
    }
    // A fixed seed makes a failure repeatable: the standard defines this engine's output exactly.
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 20000; ++i) doubles.push_back(FromBits(static_cast<uint64_t>(random())));
    std::uniform_real_distribution<double> coordinate(-1000.0, 1000.0);
    for (int i = 0; i < 5000; ++i) doubles.push_back(coordinate(random));

    // A precision of -1 must act as if none were given, which for "%g" means six digits, and 0
    // must act as 1.
    const struct {
        int precision;
        const char* format;
    } kPrecisions[] = {{15, "%.15g"}, {7, "%.7g"}, {17, "%.17g"}, {1, "%.1g"},
                       {0, "%.0g"},   {-1, "%g"},  {25, "%.25g"}};
    char kit[2048];
    for (const auto& c : kPrecisions) {
        SCOPED_TRACE(c.format);
        for (const double value : doubles) {
            const std::string got = Stored(FbxGeneralTextRoom(c.precision),
                                           [&](char* out) { return FbxFormatGeneral(out, value, c.precision); });
            const std::string expected = Library(c.format, value);
            FbxFormat(kit, sizeof kit, c.format, value);
            // Stops at the first mismatch instead of reporting thousands; "%a" shows the value's
            // exact bits.
            ASSERT_EQ(got, expected) << "of " << Library("%a", value);
            ASSERT_EQ(std::string(kit), expected) << "FbxFormat of " << Library("%a", value);
        }
    }

    // Floats as the writer prints them: widened to double.
    std::vector<float> floats = {0.0f, -0.0f, 0.1f, 16777216.0f, 16777217.0f, FLT_MIN, FLT_MAX,
                                 std::numeric_limits<float>::denorm_min(), FLT_MIN / 3.0f};
    for (const float boundary : {1e-5f, 1e-4f, 1e6f, 1e7f, 1e8f}) {
        // The float overloads step by one float; stepping after widening would give doubles that
        // no float can hold.
        for (const float v : {boundary, std::nextafter(boundary, 0.0f), std::nextafter(boundary, 1e30f)}) {
            floats.push_back(v);
            floats.push_back(-v);
        }
    }
    for (int i = 0; i < 20000; ++i) floats.push_back(FromBits(static_cast<uint32_t>(random())));
    for (const float value : floats) {
        const double widened = static_cast<double>(value);
        ASSERT_EQ(Stored(FbxGeneralTextRoom(7), [&](char* out) { return FbxFormatGeneral(out, widened, 7); }),
                  Library("%.7g", widened))
            << "of " << Library("%a", widened);
    }
}

// Every precision up to 17 on the values whose digits are computed exactly
// (about 10^-11 up to 2^53) and just outside them: digit counts that round
// up to the next power of ten, exact ties of either parity, values a bit
// either side of a tie, and the edges of the range. Against std::to_chars,
// which is the reference on every target (this also runs the 32-bit
// product on the targets without a 128-bit type), and the C library where
// it follows C99.
TEST(FbxFormatGeneral, EveryPrecisionRoundsAsToCharsAndTheCLibrary) {
    // Rounding up can add a digit: 9.5 at one digit gives 1e+01 and 99.5 at two gives 1e+02, while
    // 2.5 at one digit goes to the even 2.
    std::vector<double> doubles = {9.5, 99.5, 0.95, 0.5, 1.5, 2.5, 0.25, 0.125, 999999999999999.5,
                                   9.9999999999999995, 0.099999999999999995, 9007199254740991.0,
                                   9007199254740992.0, 4503599627370495.5, 1e-12, 1e-11, 1e-10, 9.5e-11, 1e15};
    std::mt19937_64 random(314159);
    for (int i = 0; i < 300; ++i) {
        // An odd multiple of 2^-halves: a tie at the precision of its digit count
        // less one, and its neighbours on either side.
        const int halves = static_cast<int>(random() % 8) + 1;
        // The shift leaves at most 53 bits, so the odd number converts to double without rounding.
        // For example 13 with halves 3 is 1.625, a tie at three digits that must give 1.62, while
        // its upper neighbour gives 1.63.
        const double tie = std::ldexp(static_cast<double>((random() >> (11 + random() % 40)) | 1), -halves);
        for (const double v : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300)}) doubles.push_back(v);
    }
    for (int i = 0; i < 600; ++i) {
        // Setting bit 52 gives the mantissa its full 53 bits. Scaling by up to 2^-99 spreads the
        // values from about 7e-15 to 2^53, past the lower edge of the exact range.
        const double mantissa = static_cast<double>((random() >> 11) | (uint64_t{1} << 52));
        doubles.push_back(std::ldexp(mantissa, -static_cast<int>(random() % 100)));
    }
    for (int exponent = -13; exponent <= 16; ++exponent) {
        const double power = std::pow(10.0, exponent);
        for (const double v : {power, std::nextafter(power, 0.0), std::nextafter(power, 1e300)}) doubles.push_back(v);
    }
    // The count is taken first because the loop appends to the vector it reads; testing against
    // size() would never end.
    const size_t count = doubles.size();
    for (size_t i = 0; i < count; ++i) doubles.push_back(-doubles[i]);

    for (int precision = 1; precision <= 17; ++precision) {
        SCOPED_TRACE(::testing::Message() << "precision " << precision);
        char format[8];
        std::snprintf(format, sizeof format, "%%.%dg", precision);
        for (const double value : doubles) {
            char reference[64];
            char* at = reference;
            // The sign is written by hand and to_chars sees the magnitude. It writes no
            // terminator, so the pointer it returns marks the end of the reference.
            if (std::signbit(value)) *at++ = '-';
            at = std::to_chars(at, reference + sizeof reference, std::fabs(value), std::chars_format::general,
                               precision).ptr;
            const std::string got =
                Stored(FbxGeneralTextRoom(precision), [&](char* out) { return FbxFormatGeneral(out, value, precision); });
            ASSERT_EQ(got, std::string(reference, at)) << "of " << Library("%a", value);
#if !defined(_WIN32)
            ASSERT_EQ(got, Library(format, value)) << "of " << Library("%a", value);
#endif
        }
    }
}

// Gathers edge and random values of one integer type and compares both formatters with the C
// library. FbxFormatDecimal gets T itself, so each width is tried; the printf-style calls get the
// value widened to 64 bits. A failed ASSERT leaves only this helper, so the remaining types are
// still tried.
template <typename T>
void ExpectDecimalsMatchTheCLibrary(const char* type) {
    SCOPED_TRACE(type);
    using Limits = std::numeric_limits<T>;
    std::vector<T> values = {Limits::min(), static_cast<T>(Limits::min() + 1), Limits::max(),
                             static_cast<T>(Limits::max() - 1), T(0), T(1)};
    // Where the digit count changes, and where 64-bit values leave 32 bits.
    for (uint64_t p = 1;; p *= 10) {
        for (const uint64_t v : {p - 1, p, p + 1}) {
            if (v > static_cast<uint64_t>(Limits::max())) continue;
            values.push_back(static_cast<T>(v));
            // Unsigned subtraction from zero wraps, and the cast then yields the negative: 0 - 100
            // becomes -100 in a signed char.
            if (std::is_signed<T>::value) values.push_back(static_cast<T>(0 - v));
        }
        // Leaving before the multiplication keeps p from overflowing. For signed char the limit is
        // 127 / 10 = 12, so p stops at 100; for uint64_t it stops at 10^19.
        if (p > static_cast<uint64_t>(Limits::max()) / 10) break;
    }
    if (sizeof(T) == 8) {
        for (const uint64_t v : {uint64_t{UINT32_MAX}, uint64_t{UINT32_MAX} + 1, uint64_t{1} << 63})
            for (const uint64_t w : {v, 0 - v}) values.push_back(static_cast<T>(w));
    }
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        const uint64_t bits = static_cast<uint64_t>(random());
        // Shifting by 0 to 63 bits spreads the values over all lengths; unshifted, most 64-bit
        // numbers would have 19 or 20 digits.
        values.push_back(static_cast<T>(bits >> (random() % 64)));
    }
    const char* const format = std::is_signed<T>::value ? "%lld" : "%llu";
    char library[64], kit[64];
    for (const T value : values) {
        if (std::is_signed<T>::value)
            std::snprintf(library, sizeof library, format, static_cast<long long>(value));
        else
            std::snprintf(library, sizeof library, format, static_cast<unsigned long long>(value));
        const std::string got =
            Stored(kFbxDecimalTextRoom, [&](char* out) { return FbxFormatDecimal(out, value); });
        ASSERT_EQ(got, library);
        if (std::is_signed<T>::value)
            FbxFormat(kit, sizeof kit, format, static_cast<long long>(value));
        else
            FbxFormat(kit, sizeof kit, format, static_cast<unsigned long long>(value));
        ASSERT_STREQ(kit, library);
    }
}

TEST(FbxFormatDecimal, MatchesTheCLibraryAtEveryWidth) {
    ExpectDecimalsMatchTheCLibrary<signed char>("signed char");
    ExpectDecimalsMatchTheCLibrary<unsigned char>("unsigned char");
    ExpectDecimalsMatchTheCLibrary<int16_t>("int16_t");
    ExpectDecimalsMatchTheCLibrary<uint16_t>("uint16_t");
    ExpectDecimalsMatchTheCLibrary<int32_t>("int32_t");
    ExpectDecimalsMatchTheCLibrary<uint32_t>("uint32_t");
    ExpectDecimalsMatchTheCLibrary<int64_t>("int64_t");
    ExpectDecimalsMatchTheCLibrary<uint64_t>("uint64_t");
}

// A host that set a decimal-comma locale changes nothing: neither the kit's
// printing nor its reading.
TEST(FbxFormat, TheHostLocaleChangesNoByte) {
    testing::ScopedCommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no decimal-comma locale installed";
    char text[64];
    FbxFormat(text, sizeof text, "%f|%.15g|%e|%.7g", 1.5, 1.5, 1.5, 0.25);
    EXPECT_STREQ(text, "1.500000|1.5|1.500000e+00|0.25");
    // A reader that followed the locale would stop at the point and return 2 here.
    EXPECT_DOUBLE_EQ(FbxParseDouble("2.25"), 2.25);
    EXPECT_FLOAT_EQ(FbxParseFloat("0.75"), 0.75f);
}

TEST(FbxParseNumber, ReadsAsStrtodDoesInTheCLocale) {
    // Many of these show where reading must stop: "0x" gives 0 and consumes one character, "1e+"
    // consumes only the 1, and "INFINITE" ends after three letters. "4.9e-324" is the smallest
    // denormal, while "2.4e-324" is under half of it and becomes zero.
    const char* const kTexts[] = {
        "0", "-0", "1.5", "  \t\n+2.25x", "-3e2", "1e-300", "1e300", "1e400", "-1e400", "1e-400", "4.9e-324",
        "2.4e-324", "0x1p3", "0X1.8P+1", "0x", "0xg", "inf", "-Infinity", "INFINITE", "nan", "NaN(123)", "",
        "abc", ".5", "5.", ".", "-", "1e", "1e+", "12.5e-1q", "0.1000000000000000055511151231257827",
        "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096"
        "330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730"
        "270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497"
        "7919",  // just above DBL_MAX: rounds down to it
    };
    for (const char* text : kTexts) {
        SCOPED_TRACE(text);
        char* libraryEnd = nullptr;
        const double expected = std::strtod(text, &libraryEnd);
        const char* end = nullptr;
        const double got = FbxParseDouble(text, &end);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(got));
        } else {
            EXPECT_EQ(got, expected);
            // Zero and negative zero compare equal, so only the sign bit tells "-0" apart.
            EXPECT_EQ(std::signbit(got), std::signbit(expected));
        }
        EXPECT_EQ(end - text, libraryEnd - text);
        char* floatEnd = nullptr;
        // The reference is strtof, not a narrowed double, which could round twice. The range is
        // smaller too: "1e300" must give infinity.
        const float expectedFloat = std::strtof(text, &floatEnd);
        const float gotFloat = FbxParseFloat(text, &end);
        if (!std::isnan(expectedFloat)) {
            EXPECT_EQ(gotFloat, expectedFloat);
        }
        EXPECT_EQ(end - text, floatEnd - text);
    }
    EXPECT_EQ(FbxParseDouble(nullptr), 0.0);
}

}  // namespace
}  // namespace orvan
