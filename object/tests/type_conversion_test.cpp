/*
 * Checks FbxTypeCopy, which converts a value of one numbered type code, 1 to 23, into another,
 * through a full source-by-destination table and a set of edge cases. In the table test each row
 * writes a source value, Prefill gives the destination a known old value, and Describe turns the
 * result into text that is compared with the row. A refused conversion must return false and leave
 * the destination as it was, so the old value counts as much as the new one. Tests that count
 * memory create the CountingAllocator before any value, so that it sees each allocation, and free
 * what they allocated before they ask for its live count.
 */
#include "object/type_conversion.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/fbx_time.h"
#include "nodes/system_unit.h"
#include "testing/comma_locale.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// Shortest decimal text that reads back as the same double (or float).
std::string Shortest(double value, bool single) {
    // Whole numbers below 1e17 are printed in full, so 4000000000 does not become 4e+09. Other
    // values try 1 to 17 significant digits and stop at the first text that parses back to the
    // same value; 17 digits are enough for any double. NaN equals nothing, so its loop runs to the
    // end and the last text is returned.
    char text[64];
    if (value == std::floor(value) && std::fabs(value) < 1e17) {
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, value);
        // A float widened to double carries extra digits: 2.54f needs 2.5399999618530273 to match
        // as a double, but "2.54" already reads back as the same float. Hence the comparison in
        // the narrower type when single is set.
        if (single ? std::strtof(text, nullptr) == static_cast<float>(value)
                   : std::strtod(text, nullptr) == value)
            break;
    }
    return text;
}

// Data longer than 32 bytes is cut to its first 8 bytes plus "...". The 128-byte matrix blob thus
// appears as 000000000000f03f..., which shows its first element, 1.0, while its full length is
// printed separately by Describe.
std::string Hex(const void* data, int size) {
    std::string out;
    char byte[3];
    const int shown = size > 32 ? 8 : size;
    for (int i = 0; i < shown; ++i) {
        std::snprintf(byte, sizeof byte, "%02x", static_cast<const unsigned char*>(data)[i]);
        out += byte;
    }
    return size > 32 ? out + "..." : out;
}

// The value is read as count consecutive doubles, so it suits the vector codes and the matrix
// alike. The caller must pass a count that does not exceed what the value holds.
std::string Components(const void* value, int count) {
    const double* components = static_cast<const double*>(value);
    std::string out = "(";
    for (int i = 0; i < count; ++i) out += (i ? "," : "") + Shortest(components[i], false);
    return out + ")";
}

// A readable form of a value of the code, for the expectation table.
std::string Describe(FbxTypeCode code, const void* v) {
    // Prefixes such as h, f and t keep results of different types apart in the table: a float
    // reads f-2.75 where a double reads -2.75.
    char text[64];
    switch (code) {
        case 1:
            return std::to_string(*static_cast<const int8_t*>(v));
        case 2:
            return std::to_string(*static_cast<const uint8_t*>(v));
        case 3:
            return std::to_string(*static_cast<const int16_t*>(v));
        case 4:
            return std::to_string(*static_cast<const uint16_t*>(v));
        case 5:
            return std::to_string(*static_cast<const uint32_t*>(v));
        case 6:
            return std::to_string(*static_cast<const int64_t*>(v));
        case 7:
            return std::to_string(*static_cast<const uint64_t*>(v));
        case 8:
            // The raw bits are shown because rounding to half precision would otherwise be hidden.
            // 65000 gives h7bef, which is 64992, since neighbouring halves are 32 apart at that
            // size; 4000000000 gives h7c00, which is infinity.
            std::snprintf(text, sizeof text, "h%04x", static_cast<const FbxHalfFloat*>(v)->GetBits());
            return text;
        case 9:
            // Reading the byte instead of a bool keeps the result defined even if a conversion
            // stored something other than 0 or 1.
            return *static_cast<const uint8_t*>(v) ? "true" : "false";
        case 10:
        case 17:
            return std::to_string(*static_cast<const int32_t*>(v));
        case 11:
            return "f" + Shortest(*static_cast<const float*>(v), true);
        case 12:
            return Shortest(*static_cast<const double*>(v), false);
        case 13:
            return Components(v, 2);
        case 14:
            return Components(v, 3);
        case 15:
            return Components(v, 4);
        case 16:
            return Components(v, 16);
        case 18:
            return "'" + std::string(static_cast<const FbxString*>(v)->Buffer()) + "'";
        case 19:
            return "t" + std::to_string(static_cast<const FbxTime*>(v)->Get());
        case 20:
            // An address differs from run to run, so the text tells only whether the pointer is
            // null. The pointer is not followed, which lets the tests store addresses that belong
            // to no real object.
            return *static_cast<FbxObject* const*>(v) ? "ref" : "null";
        case 21: {
            const FbxBlob& blob = *static_cast<const FbxBlob*>(v);
            // Bytes are listed in memory order, so the blob entries of the table hold for a
            // little-endian machine: Short -300 is 0xfed4 and appears as blob:2:d4fe.
            return "blob:" + std::to_string(blob.GetSize()) + ":" + Hex(blob.Access(), blob.GetSize());
        }
        case 22: {
            const FbxDistance& d = *static_cast<const FbxDistance*>(v);
            // The number and the scale factor of its unit are both shown, so a copy that converted
            // the number but kept the unit, or the reverse, would not match: 2.54 cm reads 2.54@1.
            return Shortest(d.GetValue(), true) + "@" + Shortest(d.GetUnit().GetScaleFactor(), false);
        }
        case 23:
            return "'" + std::string(static_cast<const FbxDateTime*>(v)->ToString().Buffer()) + "'";
        default:
            // No table entry is "?", so a code without a case here cannot pass as a successful
            // conversion.
            return "?";
    }
}

// A value of the code that no conversion below produces.
void Prefill(FbxTypeCode code, void* v) {
    // Only its address is used, as a non-null reference. It is static so that the address stays
    // valid after Prefill returns.
    static int sentinel;
    switch (code) {
        case 1:
            *static_cast<int8_t*>(v) = 11;
            break;
        case 2:
            *static_cast<uint8_t*>(v) = 22;
            break;
        case 3:
            *static_cast<int16_t*>(v) = 33;
            break;
        case 4:
            *static_cast<uint16_t*>(v) = 44;
            break;
        case 5:
            *static_cast<uint32_t*>(v) = 55;
            break;
        case 6:
            *static_cast<int64_t*>(v) = 66;
            break;
        case 7:
            *static_cast<uint64_t*>(v) = 77;
            break;
        case 8:
            *static_cast<FbxHalfFloat*>(v) = FbxHalfFloat::FromBits(0x1234);
            break;
        case 9:
            *static_cast<bool*>(v) = true;
            break;
        case 10:
            *static_cast<int32_t*>(v) = 1010;
            break;
        case 11:
            *static_cast<float*>(v) = 11.5f;
            break;
        case 12:
            *static_cast<double*>(v) = 12.5;
            break;
        case 13:
            *static_cast<FbxDouble2*>(v) = FbxDouble2{{13, 13}};
            break;
        case 14:
            *static_cast<FbxDouble3*>(v) = FbxDouble3{{14, 14, 14}};
            break;
        // These 9s appear in an expected result: Vector (1,2,3) copied to Vector4 gives (1,2,3,9),
        // because three components are written and the fourth keeps its old value. Changing the
        // number here means changing that table entry too.
        case 15:
            *static_cast<FbxDouble4*>(v) = FbxDouble4{{9, 9, 9, 9}};
            break;
        case 16:
            for (int i = 0; i < 16; ++i) static_cast<double*>(v)[i] = 16;
            break;
        case 17:
            *static_cast<int32_t*>(v) = 1717;
            break;
        case 18:
            *static_cast<FbxString*>(v) = "old";
            break;
        case 19:
            *static_cast<FbxTime*>(v) = FbxTime(19);
            break;
        case 20:
            *static_cast<FbxObject**>(v) = reinterpret_cast<FbxObject*>(&sentinel);
            break;
        case 21:
            static_cast<FbxBlob*>(v)->Assign("old", 3);
            break;
        case 22:
            *static_cast<FbxDistance*>(v) = FbxDistance(22.0f, "mm");
            break;
        case 23:
            *static_cast<FbxDateTime*>(v) = FbxDateTime(1, 2, 2003, 4, 5, 6, 7);
            break;
        default:
            break;
    }
}

// A source value and what every destination code 1 to 23 receives from it
// ("-": refused, the destination keeps its former value).
struct Row {
    const char* label;
    FbxTypeCode code;
    // Writes the source value into storage that FbxTypeAllocate has already prepared for the code.
    // A plain function pointer accepts both SetInt instances and lambdas without captures.
    void (*set)(void*);
    // The entry for destination code n is at index n - 1. The compiler rejects more than 23
    // entries but fills missing ones with null pointers, which must not reach the std::string
    // built from them in the test, so each row has to list all 23.
    const char* expected[23];
};

// V is signed, so unsigned maxima are written as -1: converted to uint64_t it wraps to
// 18446744073709551615. T must be the storage type of the code it is paired with.
template <typename T, long long V>
void SetInt(void* v) {
    *static_cast<T*>(v) = static_cast<T>(V);
}

// Sixteen different numbers, so a swapped row and column or a wrong starting element changes the
// text. As a double the matrix yields its first element, 1, and as text its first four.
const FbxDouble4x4 kMatrix = {{{{1, 2, 3, 4}}, {{5, 6, 7, 8}}, {{9, 10, 11, 12}}, {{13, 14, 15, 16}}}};

// Width alone does not decide what is refused. Short -300 to Byte is refused, yet Integer -70000
// to Byte is accepted and keeps the low 8 bits: -70000 + 274 * 256 = 144, which as a signed byte
// is -112. Likewise LongLong -5000000000 becomes UInteger 3589934592 after adding 2 * 4294967296,
// and Integer -705032704 after subtracting 4294967296 once more. Floating sources drop the
// fraction, so -2.75 gives -2 and, as a UByte, 254.
const Row kRows[] = {
    {"Byte -3",
     1,
     SetInt<int8_t, -3>,
     {"-3",    "253",  "-3", "65533", "4294967293", "-3",      "18446744073709551613",
      "hc200", "true", "-3", "f-3",   "-3",         "(-3,-3)", "(-3,-3,-3)",
      "-",     "-",    "-3", "'-3'",  "-",          "-",       "blob:1:fd",
      "-",     "-"}},
    {"UByte 200",
     2,
     SetInt<uint8_t, 200>,
     {"-56",       "200", "200",       "200",           "200", "200", "200", "h5a40", "true", "200",
      "f200",      "200", "(200,200)", "(200,200,200)", "-",   "-",   "200", "'200'", "-",    "-",
      "blob:1:c8", "-",   "-"}},
    {"Short -300",
     3,
     SetInt<int16_t, -300>,
     {"-",     "-",    "-300", "65236",  "4294966996", "-300",        "18446744073709551316",
      "hdcb0", "true", "-300", "f-300",  "-300",       "(-300,-300)", "(-300,-300,-300)",
      "-",     "-",    "-300", "'-300'", "-",          "-",           "blob:2:d4fe",
      "-",     "-"}},
    {"UShort 65000",
     4,
     SetInt<uint16_t, 65000>,
     {"-",
      "-",
      "-",
      "65000",
      "65000",
      "65000",
      "65000",
      "h7bef",
      "true",
      "65000",
      "f65000",
      "65000",
      "(65000,65000)",
      "(65000,65000,65000)",
      "-",
      "-",
      "65000",
      "'65000'",
      "-",
      "-",
      "blob:2:e8fd",
      "-",
      "-"}},
    {"UInteger 4000000000",
     5,
     SetInt<uint32_t, 4000000000LL>,
     {"-",
      "-",
      "-",
      "-",
      "4000000000",
      "4000000000",
      "4000000000",
      "h7c00",
      "true",
      "-294967296",
      "f4000000000",
      "4000000000",
      "(4000000000,4000000000)",
      "(4000000000,4000000000,4000000000)",
      "-",
      "-",
      "-294967296",
      "'4000000000'",
      "-",
      "-",
      "blob:4:00286bee",
      "-",
      "-"}},
    {"LongLong -5000000000",
     6,
     SetInt<int64_t, -5000000000LL>,
     {"-",
      "-",
      "-",
      "-",
      "3589934592",
      "-5000000000",
      "18446744068709551616",
      "hfc00",
      "true",
      "-705032704",
      "-",
      "-5000000000",
      "(-5000000000,-5000000000)",
      "(-5000000000,-5000000000,-5000000000)",
      "-",
      "-",
      "-705032704",
      "'-5000000000'",
      "-",
      "-",
      "blob:8:000efad5feffffff",
      "-",
      "-"}},
    {"ULongLong max",
     7,
     SetInt<uint64_t, -1>,
     {"-",
      "-",
      "-",
      "-",
      "4294967295",
      "-1",
      "18446744073709551615",
      "h7c00",
      "true",
      "-1",
      "-",
      "1.8446744073709552e+19",
      "(1.8446744073709552e+19,1.8446744073709552e+19)",
      "(1.8446744073709552e+19,1.8446744073709552e+19,1.8446744073709552e+19)",
      "-",
      "-",
      "-1",
      "'18446744073709551615'",
      "-",
      "-",
      "blob:8:ffffffffffffffff",
      "-",
      "-"}},
    {"HalfFloat -1.5",
     8,
     [](void* v) { *static_cast<FbxHalfFloat*>(v) = FbxHalfFloat::FromBits(0xbe00); },
     {"-",     "-", "-", "-",           "-",    "-",           "-",
      "hbe00", "-", "-", "f-1.5",       "-1.5", "(-1.5,-1.5)", "(-1.5,-1.5,-1.5)",
      "-",     "-", "-", "'-1.500000'", "-",    "-",           "blob:2:00be",
      "-",     "-"}},
    {"Bool true",
     9,
     [](void* v) { *static_cast<bool*>(v) = true; },
     {"1",     "1",       "1", "1", "1", "1",      "1", "h3c00", "true",      "1", "f1", "1",
      "(1,1)", "(1,1,1)", "-", "-", "1", "'true'", "-", "-",     "blob:1:01", "-", "-"}},
    {"Integer -70000",
     10,
     SetInt<int32_t, -70000>,
     {"-112",
      "144",
      "-4464",
      "61072",
      "4294897296",
      "-70000",
      "18446744073709481616",
      "hfc00",
      "true",
      "-70000",
      "f-70000",
      "-70000",
      "(-70000,-70000)",
      "(-70000,-70000,-70000)",
      "-",
      "-",
      "-70000",
      "'-70000'",
      "-",
      "-",
      "blob:4:90eefeff",
      "-",
      "-"}},
    {"Float -2.75",
     11,
     [](void* v) { *static_cast<float*>(v) = -2.75f; },
     {"-2",
      "254",
      "-2",
      "65534",
      "4294967294",
      "-2",
      "18446744073709551614",
      "hc180",
      "true",
      "-2",
      "f-2.75",
      "-2.75",
      "(-2.75,-2.75)",
      "(-2.75,-2.75,-2.75)",
      "-",
      "-",
      "-2",
      "'-2.750000'",
      "-",
      "-",
      "blob:4:000030c0",
      "-",
      "-"}},
    {"Number 3.7",
     12,
     [](void* v) { *static_cast<double*>(v) = 3.7; },
     {"3",     "3",    "3", "3",          "3",   "3",         "3",
      "h4366", "true", "3", "f3.7",       "3.7", "(3.7,3.7)", "(3.7,3.7,3.7)",
      "-",     "-",    "3", "'3.700000'", "-",   "-",         "blob:8:9a99999999990d40",
      "-",     "-"}},
    {"Vector2 (1.5,-2)",
     13,
     [](void* v) {
         *static_cast<FbxDouble2*>(v) = FbxDouble2{{1.5, -2}};
     },
     {"-",        "-", "-",
      "-",        "-", "-",
      "-",        "-", "-",
      "-",        "-", "1.5",
      "(1.5,-2)", "-", "-",
      "-",        "-", "'1.500000,-2.000000'",
      "-",        "-", "blob:16:000000000000f83f00000000000000c0",
      "-",        "-"}},
    {"Vector (1,2,3)",
     14,
     [](void* v) {
         *static_cast<FbxDouble3*>(v) = FbxDouble3{{1, 2, 3}};
     },
     {"-", "-",       "-",
      "-", "-",       "-",
      "-", "-",       "-",
      "-", "-",       "1",
      "-", "(1,2,3)", "(1,2,3,9)",
      "-", "-",       "'1.000000,2.000000,3.000000'",
      "-", "-",       "blob:24:000000000000f03f00000000000000400000000000000840",
      "-", "-"}},
    {"Vector4 (4,5,6,7)",
     15,
     [](void* v) {
         *static_cast<FbxDouble4*>(v) = FbxDouble4{{4, 5, 6, 7}};
     },
     {"-", "-",       "-",
      "-", "-",       "-",
      "-", "-",       "-",
      "-", "-",       "4",
      "-", "(4,5,6)", "(4,5,6,7)",
      "-", "-",       "'4.000000,5.000000,6.000000,7.000000'",
      "-", "-",       "blob:32:0000000000001040000000000000144000000000000018400000000000001c40",
      "-", "-"}},
    {"Matrix 1..16",
     16,
     [](void* v) { *static_cast<FbxDouble4x4*>(v) = kMatrix; },
     {"-",
      "-",
      "-",
      "-",
      "-",
      "-",
      "-",
      "-",
      "-",
      "-",
      "-",
      "1",
      "-",
      "-",
      "-",
      "(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16)",
      "-",
      "'1.000000,2.000000,3.000000,4.000000'",
      "-",
      "-",
      "blob:128:000000000000f03f...",
      "-",
      "-"}},
    {"Enum 258",
     17,
     SetInt<int32_t, 258>,
     {"2",     "2",    "258", "258",   "258", "258",       "258",
      "h5c08", "true", "258", "f258",  "258", "(258,258)", "(258,258,258)",
      "-",     "-",    "258", "'258'", "-",   "-",         "blob:4:02010000",
      "-",     "-"}},
    {"KString ' -12.5xyz'",
     18,
     [](void* v) { *static_cast<FbxString*>(v) = " -12.5xyz"; },
     {"-12", "244",   "-12", "65524",       "4294967284", "-12", "18446744073709551604",
      "-",   "false", "-12", "-",           "-12.5",      "-",   "-",
      "-",   "-",     "-12", "' -12.5xyz'", "-",          "-",   "blob:9:202d31322e3578797a",
      "-",   "-"}},
    {"KString date",
     18,
     [](void* v) { *static_cast<FbxString*>(v) = "31/12/2020 23:59:59.999"; },
     {"31",
      "31",
      "31",
      "31",
      "31",
      "31",
      "31",
      "-",
      "false",
      "31",
      "-",
      "31",
      "-",
      "-",
      "-",
      "-",
      "31",
      "'31/12/2020 23:59:59.999'",
      "-",
      "-",
      "blob:23:33312f31322f323032302032333a35393a35392e393939",
      "-",
      "'31/12/2020 23:59:59.999'"}},
    {"Time 1.5 s",
     19,
     [](void* v) { *static_cast<FbxTime*>(v) = FbxTime(69279237000LL); },
     {"-",
      "-",
      "-",
      "-",
      "-",
      "-",
      "-",
      "-",
      "-",
      "-",
      "-",
      "1.5",
      "-",
      "-",
      "-",
      "-",
      "-",
      "'45'",
      "t69279237000",
      "-",
      "blob:8:88435d2110000000",
      "-",
      "-"}},
    {"Reference", 20, [](void* v) { *static_cast<FbxObject**>(v) = static_cast<FbxObject*>(v); }, {"-", "-", "-", "-", "-", "-", "-", "-",
                                                                     "-", "-", "-", "-", "-", "-", "-", "-",
                                                                     "-", "-", "-", "-", "-", "-", "-"}},
    {"Blob 'hi'",
     21,
     [](void* v) { static_cast<FbxBlob*>(v)->Assign("hi", 2); },
     {"-", "-", "-", "-", "-", "-",        "-", "-", "-",           "-", "-", "-",
      "-", "-", "-", "-", "-", "'<blob>'", "-", "-", "blob:2:6869", "-", "-"}},
    {"Distance 2.54 cm",
     22,
     [](void* v) { *static_cast<FbxDistance*>(v) = FbxDistance(2.54f, "cm"); },
     {"-", "-",  "-", "-",      "-", "-", "-", "h3c00", "-",
      "-", "f1", "1", "-",      "-", "-", "-", "-",     "'2.540000 cm'",
      "-", "-",  "-", "2.54@1", "-"}},
    {"DateTime",
     23,
     [](void* v) { *static_cast<FbxDateTime*>(v) = FbxDateTime(31, 12, 2020, 23, 59, 59, 999); },
     {"-",
      "-",
      "-",
      "-",
      "-",
      "-",
      "-",
      "-",
      "-",
      "-",
      "-",
      "-",
      "-",
      "-",
      "-",
      "-",
      "-",
      "'31/12/2020 23:59:59.999'",
      "-",
      "-",
      "-",
      "-",
      "'31/12/2020 23:59:59.999'"}},
};

// Runs each row against each destination code with a fresh destination per pair, so that one
// conversion cannot influence the next. The source is reused for the whole row and therefore has
// to stay unchanged.
TEST(FbxTypeCopyTest, WholeConversionTable) {
    testing::CountingAllocator counter;
    for (const Row& row : kRows) {
        void* source = FbxTypeAllocate(row.code);
        row.set(source);
        // Kept as text so that a conversion that alters its source is noticed right after the copy
        // that did it.
        const std::string sourceBefore = Describe(row.code, source);
        // Code 0 is left out here and tested as a refused code below. The bound has to stay at 24
        // or less, since the index to - 1 must remain within the 23 expected entries; a new type
        // code needs a new column in each row.
        for (FbxTypeCode to = 1; to < kFbxTypeCodeCount; ++to) {
            SCOPED_TRACE(std::string(row.label) + " to code " + std::to_string(to));
            void* destination = FbxTypeAllocate(to);
            // Filling the destination first is what makes a refusal testable: a partly written
            // value would differ from the text taken on the next line.
            Prefill(to, destination);
            const std::string before = Describe(to, destination);
            const std::string expected = row.expected[to - 1];
            const bool converted = FbxTypeCopy(destination, to, source, row.code);
            EXPECT_EQ(converted, expected != "-");
            // On refusal the old value is expected, not merely a false return. For Short -300 to
            // Byte the destination must still read 11.
            EXPECT_EQ(Describe(to, destination), expected == "-" ? before : expected);
            EXPECT_EQ(Describe(row.code, source), sourceBefore);
            FbxTypeDeallocate(to, destination);
        }
        // Undefined, invalid codes and references are refused either way.
        for (FbxTypeCode other : {0u, 20u, 24u, 1000u}) {
            // Sixteen doubles are room for the largest plain value, the 4x4 matrix, and the array
            // is zeroed so that it can also be passed as a source.
            double scratch[16] = {};
            EXPECT_FALSE(FbxTypeCopy(scratch, other, source, row.code)) << row.label << " to " << other;
            EXPECT_FALSE(FbxTypeCopy(source, row.code, scratch, other)) << other << " to " << row.label;
        }
        // A null destination or source is refused even though both codes agree.
        EXPECT_FALSE(FbxTypeCopy(nullptr, row.code, source, row.code));
        EXPECT_FALSE(FbxTypeCopy(source, row.code, nullptr, row.code));
        FbxTypeDeallocate(row.code, source);
    }
    // Reached after each source and destination has been deallocated, so anything still live was
    // leaked by a conversion, for example the old contents of a replaced string or blob.
    EXPECT_EQ(counter.Live(), 0);
}

// Takes the value by copy so that literals can be converted. T has to be the storage type of from:
// the address is passed on without its type, and the compiler cannot notice a mismatch. That is
// why calls with integer literals name T explicitly.
template <typename T>
bool Convert(void* destination, FbxTypeCode to, T value, FbxTypeCode from) {
    return FbxTypeCopy(destination, to, &value, from);
}

// Covers what a single table row per type cannot show: sign handling, values out of range, odd
// texts and sharing of blob data.
TEST(FbxTypeCopyTest, EdgeCases) {
    int16_t s = 0;
    uint16_t us = 0;
    uint64_t ull = 0;
    int64_t ll = 0;
    int32_t i = 0;
    bool b = false;
    double d = 0;
    float f = 0;
    // Equal width does not make the two directions alike: UShort to Short is refused, while Short
    // to UShort is accepted and wraps -1 to 65535.
    EXPECT_FALSE(Convert<uint16_t>(&s, 3, 40000, 4));
    EXPECT_TRUE(Convert<int16_t>(&us, 4, -1, 3));
    EXPECT_EQ(us, 65535);
    // A signed source is widened with its sign, so -1 fills all 64 bits instead of giving 255. The
    // unsigned byte 255 below must stay 255 and not turn into -1.
    EXPECT_TRUE(Convert<int8_t>(&ull, 7, -1, 1));
    EXPECT_EQ(ull, UINT64_MAX);
    EXPECT_TRUE(Convert<uint8_t>(&ll, 6, 255, 2));
    EXPECT_EQ(ll, 255);
    // Fractions are cut toward zero, so -2.9 gives -2 and not -3. NaN and 1e10 have no int32_t
    // value, and a bare C++ cast of them is undefined; the expected result is INT32_MIN.
    // -2147483648.9 is still in range once its fraction is cut. The flag is true for whatever does
    // not compare equal to zero, which includes NaN but not -0.0.
    const struct {
        double in;
        int32_t integer;
        bool flag;
    } kFloating[] = {
        {2.9, 2, true},   {-2.9, -2, true},       {3.7, 3, true},          {0.0, 0, false},
        {-0.0, 0, false}, {NAN, INT32_MIN, true}, {1e10, INT32_MIN, true}, {-2147483648.9, INT32_MIN, true}};
    for (const auto& c : kFloating) {
        SCOPED_TRACE(c.in);
        EXPECT_TRUE(Convert(&i, 10, c.in, 12));
        EXPECT_EQ(i, c.integer);
        EXPECT_TRUE(Convert(&b, 9, c.in, 12));
        EXPECT_EQ(b, c.flag);
    }
    // A double too large for a float is accepted and becomes infinity.
    EXPECT_TRUE(Convert(&f, 11, 1e300, 12));
    EXPECT_EQ(f, HUGE_VALF);
    // Refusal here follows the types and not the value: 5 would fit a float exactly, but LongLong
    // to Float is refused while LongLong to Number is accepted.
    EXPECT_FALSE(Convert<int64_t>(&f, 11, 5, 6));
    EXPECT_TRUE(Convert<int64_t>(&d, 12, 5, 6));
    EXPECT_EQ(d, 5.0);

    const struct {
        const char* text;
        FbxTypeCode to;
        bool ok;
        // Expected text from Describe; it is left blank and not compared where ok is false.
        const char* value;
    } kTexts[] = {
        {"TRUE", 9, true, "false"},
        {"true", 9, true, "true"},
        {"true ", 9, true, "false"},
        {"12abc", 10, true, "12"},
        {"1.5", 11, false, ""},
        {"1.5", 12, true, "1.5"},
        {"3000000000", 10, true, "2147483647"},
        {"-3000000000", 10, true, "-2147483648"},
        {"300", 1, true, "44"},
        {"5000000000", 5, true, "4294967295"},
        {"-1", 5, true, "4294967295"},
        {"9223372036854775807", 6, true, "9223372036854775807"},
        {"9223372036854775808", 6, true, "9223372036854775807"},
        {"-99999999999999999999", 6, true, "-9223372036854775808"},
        {"-1", 7, true, "18446744073709551615"},
        {"99999999999999999999", 7, true, "18446744073709551615"},
        {"abc", 12, true, "0"},
        {"  +7", 17, true, "7"},
        {"1e3", 12, true, "1000"},
        {"1.5", 8, false, ""},
        {"1.5", 14, false, ""},
        {"1", 19, false, ""},
        {"1", 22, false, ""},
        {"32/12/2020 00:00:00.000", 23, false, ""},
    };
    // Number texts are read as far as they parse: "12abc" gives 12, and "abc" still succeeds with
    // 0. Too large a text stops at the limit, so "3000000000" gives 2147483647 as an Integer, but
    // "300" as a Byte is cut to its low 8 bits, 300 - 256 = 44. For Bool only the exact text
    // "true" among these gives true; "TRUE" and "true " convert successfully to false.
    for (const auto& c : kTexts) {
        SCOPED_TRACE(std::string(c.text) + " to " + std::to_string(c.to));
        void* destination = FbxTypeAllocate(c.to);
        const FbxString text(c.text);
        EXPECT_EQ(FbxTypeCopy(destination, c.to, &text, 18), c.ok);
        if (c.ok) {
            EXPECT_EQ(Describe(c.to, destination), c.value);
        }
        FbxTypeDeallocate(c.to, destination);
    }

    // Four components are the whole text of a matrix, so the other three diagonal ones of the
    // identity do not appear.
    FbxDouble4x4 identity = {};
    for (int r = 0; r < 4; ++r) identity[r][r] = 1.0;
    FbxString text;
    EXPECT_TRUE(FbxTypeCopy(&text, 18, &identity, 16));
    EXPECT_STREQ(text, "1.000000,0.000000,0.000000,0.000000");
    const FbxBlob big(1000);
    EXPECT_TRUE(FbxTypeCopy(&text, 18, &big, 21));
    EXPECT_STREQ(text, "<blob>");
    const FbxDistance oneCm(1.0f, "cm");
    EXPECT_TRUE(FbxTypeCopy(&d, 12, &oneCm, 22));
    // The distance comes out in inches and passes through a float, so 1 / 2.54 has to be rounded
    // to float before the comparison; the unrounded double would differ.
    EXPECT_EQ(d, static_cast<double>(static_cast<float>(1.0 / 2.54)));
    FbxObject* reference = nullptr;
    // Equal codes are no exception: a reference cannot be copied even to a reference.
    EXPECT_FALSE(FbxTypeCopy(&reference, 20, &reference, 20));
    const FbxBlob shared("xy", 2);
    FbxBlob target;
    EXPECT_TRUE(FbxTypeCopy(&target, 21, &shared, 21));
    EXPECT_EQ(target.Access(), shared.Access());  // shared, not copied
    const FbxString empty;
    EXPECT_TRUE(FbxTypeCopy(&target, 21, &empty, 18));
    // The target held the two shared bytes before this copy, so a size of 0 proves that they were
    // replaced and not kept.
    EXPECT_EQ(target.GetSize(), 0);
}

// Converts values to text and back and expects the same value again. Types whose text cannot be
// converted back, such as Float and the vectors, are left out. Numbers are written with six
// decimals, so the doubles are chosen to fit: -1234.125 becomes -1234.125000 and loses nothing.
// The integers sit at the ends of their ranges, where a sign or width mistake would show.
TEST(FbxTypeCopyTest, TextsReadBackExactly) {
    testing::CountingAllocator counter;
    const struct {
        FbxTypeCode code;
        void (*set)(void*);
    } kValues[] = {
        {1, SetInt<int8_t, -128>},
        {1, SetInt<int8_t, 127>},
        {2, SetInt<uint8_t, 255>},
        {3, SetInt<int16_t, -32768>},
        {4, SetInt<uint16_t, 65535>},
        {5, SetInt<uint32_t, 4294967295LL>},
        {5, SetInt<uint32_t, 2147483648LL>},
        {6, SetInt<int64_t, INT64_MIN>},
        {6, SetInt<int64_t, INT64_MAX>},
        {7, SetInt<uint64_t, -1>},
        {7, SetInt<uint64_t, 1LL << 40>},
        {10, SetInt<int32_t, INT32_MIN>},
        {10, SetInt<int32_t, INT32_MAX>},
        {17, SetInt<int32_t, -7>},
        {9, SetInt<bool, 1>},
        {9, SetInt<bool, 0>},
        {12, [](void* v) { *static_cast<double*>(v) = -1234.125; }},
        {12, [](void* v) { *static_cast<double*>(v) = 1e15; }},
        {18, [](void* v) { *static_cast<FbxString*>(v) = "any text, kept as it is"; }},
        {23, [](void* v) { *static_cast<FbxDateTime*>(v) = FbxDateTime(9, 8, 7, 6, 5, 4, 3); }},
    };
    for (const auto& c : kValues) {
        void* value = FbxTypeAllocate(c.code);
        void* back = FbxTypeAllocate(c.code);
        c.set(value);
        SCOPED_TRACE(Describe(c.code, value));
        FbxString text;
        // The steps are asserted because each needs the one before it; comparing an unconverted
        // value would only add a misleading second failure.
        ASSERT_TRUE(FbxTypeCopy(&text, 18, value, c.code));
        ASSERT_TRUE(FbxTypeCopy(back, c.code, &text, 18)) << text.Buffer();
        EXPECT_TRUE(FbxTypeCompare(value, back, c.code)) << text.Buffer();
        FbxTypeDeallocate(c.code, value);
        FbxTypeDeallocate(c.code, back);
    }
    EXPECT_EQ(counter.Live(), 0);
}

// Both destinations receive their old contents before a failure is requested, so that it strikes
// the conversion and not the setup.
TEST(FbxTypeCopyTest, OutOfMemoryLeavesTheDestination) {
    testing::CountingAllocator counter;
    FbxString text("old");
    FbxBlob blob("old", 3);
    const double value = 2.5;
    counter.FailAt(1);
    EXPECT_FALSE(FbxTypeCopy(&text, 18, &value, 12));
    EXPECT_STREQ(text, "old");
    // Requested anew, because the string conversion above has already met its failure and the blob
    // conversion needs its own.
    counter.FailAt(1);
    EXPECT_FALSE(FbxTypeCopy(&blob, 21, &value, 12));
    // A converted double would make the blob 8 bytes long, so a size of 3 shows that the old
    // contents survived.
    EXPECT_EQ(blob.GetSize(), 3);
    counter.FailAt(0);
}

// Both directions run while the decimal sign is a comma. Checking only the number read back would
// not be enough, since writing "1,500000" and reading it with the same comma would also return
// 1.5; the text is therefore checked as well.
TEST(FbxTypeCopyTest, NumbersIgnoreTheProcessLocale) {
    FbxString text;
    double back = 0;
    {
        testing::ScopedCommaLocale comma;
        // GTEST_SKIP returns from the whole test, so the checks after the block do not run on
        // unconverted values.
        if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma can be had";
        const double value = 1.5;
        EXPECT_TRUE(FbxTypeCopy(&text, 18, &value, 12));
        EXPECT_TRUE(FbxTypeCopy(&back, 12, &text, 18));
    }
    EXPECT_STREQ(text, "1.500000");
    EXPECT_EQ(back, 1.5);
}

TEST(FbxTypeCopyTest, LayerArrayConversions) {
    // The conversions layer element arrays lean on when they lend or take
    // back a copy in another type.
    uint32_t unsignedValue = 0;
    EXPECT_TRUE(Convert<int32_t>(&unsignedValue, 5, -1, 10));
    EXPECT_EQ(unsignedValue, 4294967295u);
    // Unsigned and 64-bit values keep their whole text, not that of their
    // low 32 bits taken as signed.
    FbxString text;
    // Taken as a signed 32-bit number, 4294967295 would print as -1, and the low 32 bits of
    // 4294967296 would print as 0.
    EXPECT_TRUE(Convert<uint32_t>(&text, 18, 4294967295u, 5));
    EXPECT_STREQ(text, "4294967295");
    EXPECT_TRUE(Convert<int64_t>(&text, 18, 4294967296LL, 6));
    EXPECT_STREQ(text, "4294967296");
    bool flag = false;
    // The flag starts out false, so the result can only come from the conversion: NaN is not equal
    // to zero and counts as true.
    EXPECT_TRUE(Convert<float>(&flag, 9, NAN, 11));
    EXPECT_TRUE(flag);
    int64_t wide = 0;
    EXPECT_TRUE(Convert<int8_t>(&wide, 6, -1, 1));
    EXPECT_EQ(wide, -1);

    int8_t sentinel = 42;
    // The value 7 would fit a Byte, but Short to Byte is refused for any value, and the old 42 has
    // to remain.
    EXPECT_FALSE(Convert<int16_t>(&sentinel, 1, 7, 3));
    EXPECT_EQ(sentinel, 42);
    FbxDouble3 vector = {{9, 9, 9}};
    const FbxDouble2 pair = {{1, 2}};
    // Two components are not enough for a three-component vector: the copy is refused as a whole
    // and does not fill the first two.
    EXPECT_FALSE(FbxTypeCopy(&vector, 14, &pair, 13));
    EXPECT_EQ(vector[0], 9.0);
    const FbxDouble3 three = {{1, 2, 3}};
    FbxDouble4 four = {{9, 9, 9, 9}};
    // In contrast, three components into four are accepted; the fourth is not cleared but keeps
    // its 9.
    EXPECT_TRUE(FbxTypeCopy(&four, 15, &three, 14));
    EXPECT_EQ(four[0], 1.0);
    EXPECT_EQ(four[2], 3.0);
    EXPECT_EQ(four[3], 9.0);
    const FbxDistance cm(254.0f, "cm");
    float inches = 0;
    EXPECT_TRUE(FbxTypeCopy(&inches, 11, &cm, 22));
    // 254 cm divided by 2.54 is 100 inches, and the result is expected to be exact in float.
    EXPECT_EQ(inches, 100.0f);
}

}  // namespace
}  // namespace orvan
