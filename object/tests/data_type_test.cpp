/*
 * Checks the value layer beneath properties in two steps: first the functions that take a bare
 * type code (size, component count, allocation, comparison), then FbxDataType handles, which pair
 * a code with a pooled name. The code tests need no setup. The handle tests go through a fixture
 * that provides the string pool, and the naming tests add a second fixture that fills the global
 * FbxDataType statics from one table and empties them again. That order matters: the pool must
 * exist before a data type is created and must outlive it. Counting allocators check for leaks and
 * force allocation failures.
 */
#include "object/data_type.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/fbx_string.h"
#include "core/fbx_time.h"
#include "core/string_pool.h"
#include "nodes/system_unit.h"
#include "object/value_types.h"
#include "scene/data_type_registry.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// Both tables are indexed by type code and hold one more entry than there are codes, so the loop
// can run to kFbxTypeCodeCount itself and check that this first code past the end answers 0, as
// code 0 does. Inserting a code means inserting an entry at the same index in both tables.
TEST(FbxTypeCodeTest, SizesAndComponentCounts) {
    const size_t kSizes[kFbxTypeCodeCount + 1] = {0,
                                                  1,
                                                  1,
                                                  2,
                                                  2,
                                                  4,
                                                  8,
                                                  8,
                                                  2,
                                                  1,
                                                  4,
                                                  4,
                                                  8,
                                                  16,
                                                  24,
                                                  32,
                                                  128,
                                                  4,
                                                  sizeof(void*),
                                                  8,
                                                  sizeof(void*),
                                                  sizeof(void*) == 8 ? 24u : 12u,
                                                  24,
                                                  10,
                                                  0};
    // Components are counted only for plain numeric values: code 14 has 3 and takes 24 bytes, code
    // 16 has 16 and takes 128. Codes 18 to 23 (strings, times, references, blobs, distances,
    // dates) answer 0 although their sizes are not 0.
    const int kComponents[kFbxTypeCodeCount + 1] = {0, 1, 1, 1,  1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                    2, 3, 4, 16, 1, 0, 0, 0, 0, 0, 0, 0};
    for (FbxTypeCode code = 0; code <= kFbxTypeCodeCount; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(FbxTypeSizeOf(code), kSizes[code]);
        EXPECT_EQ(FbxTypeComponentCount(code), kComponents[code]);
    }
    // A code far beyond the tables must also answer 0.
    EXPECT_EQ(FbxTypeSizeOf(1000), 0u);
}

// Allocates two values of every valid code, compares them and frees them under a counting
// allocator, then tries the codes on either side of the range, a failed allocation, and the types
// whose empty value deserves a closer look.
TEST(FbxTypeCodeTest, AllocateGivesZeroValuesAndFreesThem) {
    testing::CountingAllocator counter;
    for (FbxTypeCode code = 1; code < kFbxTypeCodeCount; ++code) {
        SCOPED_TRACE(code);
        void* a = FbxTypeAllocate(code);
        void* b = FbxTypeAllocate(code);
        ASSERT_NE(a, nullptr);
        // Two fresh values are equal because both start out empty. References are the exception,
        // since their comparison answers false even for identical values.
        EXPECT_EQ(FbxTypeCompare(a, b, code), code != kFbxTypeReference);
        EXPECT_TRUE(FbxTypeDeallocate(code, a));
        EXPECT_TRUE(FbxTypeDeallocate(code, b));
    }
    EXPECT_EQ(counter.Live(), 0);
    EXPECT_EQ(FbxTypeAllocate(0), nullptr);
    EXPECT_EQ(FbxTypeAllocate(24), nullptr);
    // The result tells whether the code is known, not whether memory was freed: null with a bad
    // code is false, null with a valid code is true.
    EXPECT_FALSE(FbxTypeDeallocate(0, nullptr));
    EXPECT_FALSE(FbxTypeDeallocate(24, nullptr));
    EXPECT_TRUE(FbxTypeDeallocate(kFbxTypeKString, nullptr));
    // The injected failure hits the next request only, so the matrix allocated right after it
    // succeeds and can be read.
    counter.FailAt(1);
    EXPECT_EQ(FbxTypeAllocate(kFbxTypeMatrix), nullptr);

    void* matrix = FbxTypeAllocate(kFbxTypeMatrix);
    const double zeros[16] = {};
    EXPECT_EQ(std::memcmp(matrix, zeros, sizeof zeros), 0);  // zero, not the identity
    FbxTypeDeallocate(kFbxTypeMatrix, matrix);
    void* distance = FbxTypeAllocate(kFbxTypeDistance);
    // An empty distance still carries a unit, one of scale 1.0.
    EXPECT_EQ(*static_cast<FbxDistance*>(distance), FbxDistance(0.0f, FbxSystemUnit(1.0)));
    FbxTypeDeallocate(kFbxTypeDistance, distance);
    void* dateTime = FbxTypeAllocate(kFbxTypeDateTime);
    EXPECT_FALSE(static_cast<FbxDateTime*>(dateTime)->IsValid());
    FbxTypeDeallocate(kFbxTypeDateTime, dateTime);
    EXPECT_EQ(counter.Live(), 0);
}

// Each type has its own idea of equality, so a plain byte comparison could not replace
// FbxTypeCompare: doubles follow floating-point rules (NaN differs from itself, 0.0 equals -0.0),
// while strings and blobs compare by content, even when held in separate objects.
TEST(FbxTypeCodeTest, Compare) {
    const double nan = std::nan("");
    EXPECT_FALSE(FbxTypeCompare(&nan, &nan, kFbxTypeNumber));
    const double zero = 0.0, minusZero = -0.0;
    EXPECT_TRUE(FbxTypeCompare(&zero, &minusZero, kFbxTypeNumber));
    const FbxHalfFloat hz = FbxHalfFloat::FromBits(0), hmz = FbxHalfFloat::FromBits(0x8000);
    EXPECT_FALSE(FbxTypeCompare(&hz, &hmz, kFbxTypeHalfFloat));  // bit patterns
    FbxObject* const reference = nullptr;
    EXPECT_FALSE(FbxTypeCompare(&reference, &reference, kFbxTypeReference));
    const FbxString a("text"), b("text"), c("texT");
    EXPECT_TRUE(FbxTypeCompare(&a, &b, kFbxTypeKString));
    EXPECT_FALSE(FbxTypeCompare(&a, &c, kFbxTypeKString));
    const FbxBlob empty1, empty2, bytes("ab", 2), sameBytes("ab", 2);
    EXPECT_TRUE(FbxTypeCompare(&empty1, &empty2, kFbxTypeBlob));
    EXPECT_TRUE(FbxTypeCompare(&bytes, &sameBytes, kFbxTypeBlob));
    EXPECT_FALSE(FbxTypeCompare(&bytes, &empty1, kFbxTypeBlob));
    // Units match within a tolerance: the scales 2.54 and 2.5400005 differ by 0.0000005 and still
    // count as equal.
    const FbxDistance d1(2.0f, FbxSystemUnit(2.54)), d2(2.0f, FbxSystemUnit(2.5400005));
    EXPECT_TRUE(FbxTypeCompare(&d1, &d2, kFbxTypeDistance));
    const FbxDouble4 v1{{1, 2, 3, 4}}, v2{{1, 2, 3, 5}};
    EXPECT_FALSE(FbxTypeCompare(&v1, &v2, kFbxTypeVector4));
    EXPECT_TRUE(FbxTypeCompare(&v1, &v2, kFbxTypeVector));  // only x, y, z are looked at
    // A null operand or an unknown code answers false, even when both pointers are the same.
    EXPECT_FALSE(FbxTypeCompare(&v1, nullptr, kFbxTypeVector));
    EXPECT_FALSE(FbxTypeCompare(&v1, &v1, 24));
}

/// The string pool that names data types, for the length of a test.
class PooledTest : public ::testing::Test {
protected:
    // Create gives null when this call made no pool. TearDown then leaves the pool alone, so the
    // fixture destroys only what it created itself.
    void SetUp() override { mOwnPool = FbxStringPool::Create() != nullptr; }
    void TearDown() override {
        if (mOwnPool) FbxStringPool::Destroy();
    }
    bool mOwnPool = false;
};

using FbxDataTypeTest = PooledTest;

// Follows handles through create, copy, derive and destroy, then repeats Create with each of its
// allocations failing in turn.
TEST_F(FbxDataTypeTest, HandlesShareOneIdentity) {
    // The names are pooled before counting: the pool keeps its texts.
    for (const char* name : {"", "Color", "Lcl Translation", "Number"}) ASSERT_FALSE(FbxStringSymbol(name).IsNull());
    testing::CountingAllocator counter;
    FbxDataType invalid;
    EXPECT_FALSE(invalid.IsValid());
    EXPECT_EQ(invalid.GetType(), 0u);
    EXPECT_STREQ(invalid.GetName(), "");
    EXPECT_FALSE(invalid.Destroy());

    FbxDataType color, sameName;
    ASSERT_TRUE(color.Create("Color", kFbxTypeVector));
    ASSERT_TRUE(sameName.Create("Color", kFbxTypeVector));
    // A copy refers to the same data type and is not destroyed separately: the single Destroy on
    // color brings the live count to 0. The copy must not be used after that.
    const FbxDataType copy = color;
    EXPECT_EQ(copy, color);
    EXPECT_NE(sameName, color);  // identity, not name and code
    EXPECT_STREQ(copy.GetName(), "Color");
    FbxDataType derived;
    ASSERT_TRUE(derived.CreateDerived("Lcl Translation", color));
    EXPECT_EQ(derived.GetType(), kFbxTypeVector);
    EXPECT_STREQ(derived.GetName(), "Lcl Translation");
    EXPECT_TRUE(derived.Destroy());
    EXPECT_FALSE(derived.IsValid());
    EXPECT_TRUE(color.Destroy());
    EXPECT_TRUE(sameName.Destroy());
    EXPECT_EQ(counter.Live(), 0);

    // Pass n makes the n-th allocation fail. If Create makes k requests, passes 1 to k each hit
    // one and pass k + 1 runs through without a failure, which ends the loop.
    for (long n = 1;; ++n) {
        counter.FailAt(n);
        FbxDataType failed;
        const bool created = failed.Create("Number", kFbxTypeNumber);
        if (!counter.Injected()) {
            EXPECT_TRUE(created);
            EXPECT_EQ(failed.GetType(), kFbxTypeNumber);
            failed.Destroy();
            break;
        }
        // Every failure the page cannot live with leaves the handle invalid.
        EXPECT_EQ(failed.IsValid(), created) << n;
        // Create may survive some failures; a handle it reports as created must then carry the
        // right code.
        if (created) {
            EXPECT_EQ(failed.GetType(), kFbxTypeNumber) << n;
            failed.Destroy();
        }
    }
    counter.FailAt(0);
    EXPECT_EQ(counter.Live(), 0);
}

// Registers the data types of the file-name table as the registry would,
// and unregisters them at the end.
class FbxDataTypeNamesTest : public PooledTest {
protected:
    // Points at the global handle instead of copying it, so that Create and Destroy act on the
    // static the library functions look at.
    struct Row {
        FbxDataType* dataType;
        const char* name;
        FbxTypeCode code;
    };
    // The first 23 rows stand in code order, so that the row of code c is kRows[c - 1];
    // PrimaryDataTypeOfEachCode relies on this. Rows that reuse a code, such as Color with 14,
    // must come after them.
    static constexpr Row kRows[] = {
        {&FbxDataTypeByte, "Byte", 1},
        {&FbxDataTypeUByte, "UByte", 2},
        {&FbxDataTypeShort, "Short", 3},
        {&FbxDataTypeUShort, "UShort", 4},
        {&FbxDataTypeUInteger, "UInteger", 5},
        {&FbxDataTypeLongLong, "LongLong", 6},
        {&FbxDataTypeULongLong, "ULongLong", 7},
        {&FbxDataTypeHalfFloat, "HalfFloat", 8},
        {&FbxDataTypeBool, "Bool", 9},
        {&FbxDataTypeInteger, "Integer", 10},
        {&FbxDataTypeFloat, "Float", 11},
        {&FbxDataTypeNumber, "Number", 12},
        {&FbxDataTypeVector2, "Vector2", 13},
        {&FbxDataTypeVector, "Vector", 14},
        {&FbxDataTypeVector4, "Vector4", 15},
        {&FbxDataTypeMatrix, "Matrix", 16},
        {&FbxDataTypeEnum, "Enum", 17},
        {&FbxDataTypeKString, "KString", 18},
        {&FbxDataTypeTime, "Time", 19},
        {&FbxDataTypeReference, "Reference", 20},
        {&FbxDataTypeBlob, "Blob", 21},
        {&FbxDataTypeDistance, "Distance", 22},
        {&FbxDataTypeDateTime, "DateTime", 23},
        {&FbxDataTypeAction, "Action", 9},
        {&FbxDataTypeColor, "Color", 14},
        {&FbxDataTypeColorAndAlpha, "ColorAndAlpha", 15},
        {&FbxDataTypeTimeCode, "TimeCode", 14},
        {&FbxDataTypeReferenceProperty, "ReferenceProperty", 20},
        {&FbxDataTypeObject, "object", 20},
        {&FbxDataTypeEvent, "event", 0},
        {&FbxDataTypeStringList, "stringlist", 17},
        {&FbxDataTypeCharPtr, "charptr", 18},
        {&FbxDataTypeCompound, "Compound", 0},
        {&FbxDataTypePresets, "Presets", 17},
        {&FbxDataTypeStatistics, "Statistics", 18},
        {&FbxDataTypeUnits, "Units", 18},
        {&FbxDataTypeWarning, "Warning", 18},
        {&FbxDataTypeWeb, "Web", 18},
        {&FbxDataTypeTextLine, "TextLine", 18},
        {&FbxDataTypeAlias, "Alias", 17},
        {&FbxDataTypeVisibilityInheritance, "Visibility Inheritance", 9},
    };
    void SetUp() override {
        PooledTest::SetUp();
        for (const Row& row : kRows) ASSERT_TRUE(row.dataType->Create(row.name, row.code));
    }
    // Data types go before the pool that holds their names. Destroy also makes each static invalid
    // again, so no handle from one test reaches the next.
    void TearDown() override {
        for (const Row& row : kRows) row.dataType->Destroy();
        PooledTest::TearDown();
    }
};

// The written name depends on which data type it is before its code counts: Bool and Action share
// code 9 but are written "bool" and "Action".
TEST_F(FbxDataTypeNamesTest, NamesWrittenToFiles) {
    const struct {
        const FbxDataType* dataType;
        const char* written;
    } kCases[] = {
        {&FbxDataTypeBool, "bool"},
        {&FbxDataTypeAction, "Action"},
        {&FbxDataTypeInteger, "int"},
        {&FbxDataTypeNumber, "double"},
        {&FbxDataTypeVector, "Vector3D"},
        {&FbxDataTypeColor, "ColorRGB"},
        {&FbxDataTypeTimeCode, "KTimeCode"},
        {&FbxDataTypeTime, "KTime"},
        {&FbxDataTypeMatrix, "matrix4x4"},
        {&FbxDataTypeEnum, "enum"},
        {&FbxDataTypeFloat, "float"},
        {&FbxDataTypeCompound, "Compound"},
        {&FbxDataTypeVisibilityInheritance, "Visibility Inheritance"},
        {&FbxDataTypeReference, "ReferenceProperty"},
        {&FbxDataTypeByte, "Byte"},
        {&FbxDataTypeDateTime, "DateTime"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.written);
        EXPECT_STREQ(FbxGetDataTypeNameForIO(*c.dataType), c.written);
    }
    // Not in the table: answered by the first row of the same code.
    FbxDataType lclTranslation, visibility, odd;
    ASSERT_TRUE(lclTranslation.Create("Lcl Translation", kFbxTypeVector));
    ASSERT_TRUE(visibility.Create("Visibility", kFbxTypeNumber));
    ASSERT_TRUE(odd.Create("Odd", 99));
    EXPECT_STREQ(FbxGetDataTypeNameForIO(lclTranslation), "ColorRGB");
    EXPECT_STREQ(FbxGetDataTypeNameForIO(visibility), "double");
    EXPECT_STREQ(FbxGetDataTypeNameForIO(odd), "unknown");
    // An invalid handle has code 0 and gets the name that belongs to that code, whereas code 99
    // matches no row and gives "unknown".
    EXPECT_STREQ(FbxGetDataTypeNameForIO(FbxDataType()), "event");
    lclTranslation.Destroy();
    visibility.Destroy();
    odd.Destroy();
}

// Several data types can share a code, but only one is returned for it. For code 14 that is
// Vector, although an unlisted type of the same code is written to files as "ColorRGB".
TEST_F(FbxDataTypeNamesTest, PrimaryDataTypeOfEachCode) {
    for (FbxTypeCode code = 1; code < kFbxTypeCodeCount; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(FbxGetDataTypeForTypeCode(code), *kRows[code - 1].dataType);
        EXPECT_EQ(FbxGetDataTypeForTypeCode(code).GetType(), code);
    }
    EXPECT_EQ(FbxGetDataTypeForTypeCode(kFbxTypeVector), FbxDataTypeVector);
    EXPECT_NE(FbxGetDataTypeForTypeCode(kFbxTypeVector), FbxDataTypeColor);
    // Codes outside 1 to 23 give an invalid handle that can still be queried: it reports code 0
    // and an empty name.
    EXPECT_FALSE(FbxGetDataTypeForTypeCode(0).IsValid());
    EXPECT_FALSE(FbxGetDataTypeForTypeCode(24).IsValid());
    EXPECT_EQ(FbxGetDataTypeForTypeCode(24).GetType(), 0u);
    EXPECT_STREQ(FbxGetDataTypeForTypeCode(24).GetName(), "");
}

// Uses no fixture, because the statics have to be invalid here. If naming tests ran earlier in the
// same process, that depends on their TearDown having destroyed every row.
TEST(FbxDataTypeUnregisteredTest, NamesByCodeWithoutRegistry) {
    // Before any registration every static is invalid; the answers still
    // follow the codes and never the first row.
    EXPECT_STREQ(FbxGetDataTypeNameForIO(FbxDataTypeBool), "event");
    EXPECT_STREQ(FbxGetDataTypeNameForIO(FbxDataTypeUndefined), "event");
}

}  // namespace
}  // namespace orvan
