#include "core/number_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "testing/comma_locale.h"

namespace orvan {
namespace {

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
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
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
    const auto same = [&](int kitLength, int libraryLength) {
        EXPECT_EQ(std::string(kit), std::string(library));
        EXPECT_EQ(kitLength, libraryLength);
    };
    const int kInts[] = {0, 1, -1, 42, -42, 2147483647, -2147483647 - 1};
    const char* const kIntFormats[] = {"%d", "%i", "%5d|", "%-5d|", "%05d", "%+d", "% d", "%.3d", "%.0d",
                                       "%8.3d", "%x", "%X", "%#x", "%#o", "%o", "%u", "%#.0o", "%hd", "%hhd",
                                       "%hu", "%c"};
    for (const char* format : kIntFormats) {
        for (const int value : kInts) {
            if (format[1] == 'c' && (value < 32 || value > 126)) continue;
            SCOPED_TRACE(::testing::Message() << format << " of " << value);
            same(FbxFormat(kit, sizeof kit, format, value), std::snprintf(library, sizeof library, format, value));
        }
    }
    const long long kWide[] = {0, -1, INT64_MIN, INT64_MAX, 1234567890123LL};
    for (const long long value : kWide) {
        SCOPED_TRACE(value);
        same(FbxFormat(kit, sizeof kit, "%lld %llu %llx %" PRId64 " %zu %jd", value,
                       static_cast<unsigned long long>(value), static_cast<unsigned long long>(value),
                       static_cast<int64_t>(value), static_cast<size_t>(value), static_cast<intmax_t>(value)),
             std::snprintf(library, sizeof library, "%lld %llu %llx %" PRId64 " %zu %jd", value,
                           static_cast<unsigned long long>(value), static_cast<unsigned long long>(value),
                           static_cast<int64_t>(value), static_cast<size_t>(value), static_cast<intmax_t>(value)));
    }
    int dummy = 0;
    same(FbxFormat(kit, sizeof kit, "[%s|%8s|%-8s|%.2s|%*d|%-*d|%.*f|%%|%p|%p]", "text", "ab", "ab", "text", 6, 7,
                   6, 7, 2, 3.14159, static_cast<void*>(&dummy), static_cast<void*>(nullptr)),
         std::snprintf(library, sizeof library, "[%s|%8s|%-8s|%.2s|%*d|%-*d|%.*f|%%|%p|%p]", "text", "ab", "ab",
                       "text", 6, 7, 6, 7, 2, 3.14159, static_cast<void*>(&dummy), static_cast<void*>(nullptr)));
}

TEST(FbxFormat, CutsAtTheBufferAndAnswersTheWholeLength) {
    char text[8] = "xxxxxxx";
    EXPECT_EQ(FbxFormat(text, 5, "%d-%s", 12345, "abc"), 9);
    EXPECT_STREQ(text, "1234");
    EXPECT_EQ(FbxFormat(text, 1, "%f", 1.0), 8);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(FbxFormat(nullptr, 0, "%.17g", 0.1), 19);
    text[0] = 'x';
    EXPECT_EQ(FbxFormatV(text, sizeof text, nullptr, nullptr), -1);
    EXPECT_STREQ(text, "");
}

// A host that set a decimal-comma locale changes nothing: neither the kit's
// printing nor its reading.
TEST(FbxFormat, TheHostLocaleChangesNoByte) {
    testing::ScopedCommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no decimal-comma locale installed";
    char text[64];
    FbxFormat(text, sizeof text, "%f|%.15g|%e|%.7g", 1.5, 1.5, 1.5, 0.25);
    EXPECT_STREQ(text, "1.500000|1.5|1.500000e+00|0.25");
    EXPECT_DOUBLE_EQ(FbxParseDouble("2.25"), 2.25);
    EXPECT_FLOAT_EQ(FbxParseFloat("0.75"), 0.75f);
}

TEST(FbxParseNumber, ReadsAsStrtodDoesInTheCLocale) {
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
            EXPECT_EQ(std::signbit(got), std::signbit(expected));
        }
        EXPECT_EQ(end - text, libraryEnd - text);
        char* floatEnd = nullptr;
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
