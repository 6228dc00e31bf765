/*
 * Checks the data type registry through a manager: the order and type codes of the built-in table,
 * the older names that lead to the same types, and the adding of new types. The built-in types are
 * also reachable through process-wide statics, and the tests compare these with what the lookups
 * answer. The registry is shared by the managers alive at one time, so the last test ends one
 * manager and goes on with another.
 */
#include "scene/data_type_registry.h"

#include <gtest/gtest.h>

#include <string>

#include "scene/manager.h"

namespace orvan {
namespace {

class FbxDataTypeRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
    }
    void TearDown() override {
        if (mManager) mManager->Destroy();
    }

    FbxManager* mManager = nullptr;
};

TEST_F(FbxDataTypeRegistryTest, TheBuiltInTableFromFirstToLast) {
    ASSERT_EQ(mManager->GetDataTypeCount(), 112);
    EXPECT_STREQ(mManager->GetDataTypeAt(0).GetName(), "Byte");
    EXPECT_STREQ(mManager->GetDataTypeAt(17).GetName(), "stringlist");
    EXPECT_STREQ(mManager->GetDataTypeAt(111).GetName(), "Alias");
    // Both sides of the valid range 0 to 111 answer an invalid type instead of failing.
    EXPECT_FALSE(mManager->GetDataTypeAt(112).IsValid());
    EXPECT_FALSE(mManager->GetDataTypeAt(-1).IsValid());
    for (int i = 0; i < mManager->GetDataTypeCount(); ++i) {
        const FbxDataType& entry = mManager->GetDataTypeAt(i);
        SCOPED_TRACE(entry.GetName());
        // Looking each entry up by its own name must lead back to it, which would fail if an
        // earlier entry with another definition had the same name.
        EXPECT_EQ(mManager->FindDataType(entry.GetName()), entry);
    }

    // The codes that are easy to get wrong, read back through the statics.
    const struct {
        const char* name;
        const FbxDataType* dataType;
        FbxTypeCode code;
    } kCases[] = {
        {"TimeCode", &FbxDataTypeTimeCode, 14},
        {"Action", &FbxDataTypeAction, 9},
        {"Visibility", &FbxDataTypeVisibility, 12},
        {"Visibility Inheritance", &FbxDataTypeVisibilityInheritance, 9},
        {"LayerElementHole", &FbxDataTypeLayerElementHole, 9},
        {"LayerElementVisibility", &FbxDataTypeLayerElementVisibility, 9},
        {"stringlist", &FbxDataTypeStringList, 17},
        {"Presets", &FbxDataTypePresets, 17},
        {"Alias", &FbxDataTypeAlias, 17},
        {"event", &FbxDataTypeEvent, 0},
        {"Compound", &FbxDataTypeCompound, 0},
        {"LayerElementUndefined", &FbxDataTypeLayerElementUndefined, 0},
        {"Lcl Translation", &FbxDataTypeLclTranslation, 14},
        {"Matrix Transformation", &FbxDataTypeMatrixTransformation, 16},
        {"Cone angle", &FbxDataTypeConeAngle, 12},
        {"Camera Index", &FbxDataTypeCameraIndex, 10},
        {"KString", &FbxDataTypeKString, 18},
        {"Reference", &FbxDataTypeReference, 20},
        {"DateTime", &FbxDataTypeDateTime, 23},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.dataType->IsValid());
        EXPECT_EQ(mManager->FindDataType(c.name), *c.dataType);
        EXPECT_EQ(c.dataType->GetType(), c.code);
        EXPECT_STREQ(c.dataType->GetName(), c.name);
    }
    // Several types share a code, as "TimeCode" and "Lcl Translation" both have 14, so the way
    // from a code to a type has to settle on one of them; for the vector code it is
    // FbxDataTypeVector.
    EXPECT_EQ(FbxGetDataTypeForTypeCode(kFbxTypeVector), FbxDataTypeVector);
}

TEST_F(FbxDataTypeRegistryTest, OlderNamesAndLetterCase) {
    const struct {
        const char* older;
        const FbxDataType* dataType;
    } kCases[] = {
        {"bool", &FbxDataTypeBool},          {"int", &FbxDataTypeInteger},
        {"ColorRGB", &FbxDataTypeColor},     {"ColorRGBA", &FbxDataTypeColorAndAlpha},
        {"KTime", &FbxDataTypeTime},         {"KTimeCode", &FbxDataTypeTimeCode},
        {"enum", &FbxDataTypeEnum},          {"double", &FbxDataTypeNumber},
        {"Vector2D", &FbxDataTypeVector2},   {"Vector3D", &FbxDataTypeVector},
        {"Vector4D", &FbxDataTypeVector4},   {"float", &FbxDataTypeFloat},
        {"matrix4x4", &FbxDataTypeMatrix},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.older);
        // An older name gives the very type the static holds, not a second definition beside it.
        EXPECT_EQ(mManager->FindDataType(c.older), *c.dataType);
    }
    // Near misses of known names: "bool" is an older name but "BOOL" is not, and "Lcl translation"
    // differs from the table by one letter's case.
    for (const char* unknown : {"vector", "BOOL", "Lcl translation", "", "unknown"}) {
        SCOPED_TRACE(unknown);
        // A miss answers a reference to an invalid type that can still be read: its code is 0 and
        // its name an empty string, not null.
        const FbxDataType& found = mManager->FindDataType(unknown);
        EXPECT_FALSE(found.IsValid());
        EXPECT_EQ(found.GetType(), 0u);
        EXPECT_STREQ(found.GetName(), "");
    }
    EXPECT_FALSE(mManager->FindDataType(nullptr).IsValid());
}

TEST_F(FbxDataTypeRegistryTest, KnownNamesAreNotAddedAgain) {
    FbxDataType again;
    // The answer is the caller's own variable, filled in, even when the registry does not take the
    // type.
    EXPECT_EQ(&mManager->AddDataType(again, "Color", kFbxTypeVector), &again);
    ASSERT_TRUE(again.IsValid());  // a new definition, the caller's to destroy
    EXPECT_NE(again, FbxDataTypeColor);
    EXPECT_EQ(mManager->GetDataTypeCount(), 112);
    EXPECT_EQ(mManager->FindDataType("Color"), FbxDataTypeColor);
    EXPECT_TRUE(again.Destroy());

    FbxDataType older;
    // "double" is only an older name of the number type, yet it counts as known, so the table does
    // not grow.
    mManager->AddDataType(older, "double", kFbxTypeNumber);
    EXPECT_EQ(mManager->GetDataTypeCount(), 112);
    EXPECT_TRUE(older.Destroy());

    FbxDataType fresh;
    mManager->AddDataType(fresh, "My Type", kFbxTypeVector4);
    EXPECT_EQ(mManager->GetDataTypeCount(), 113);
    EXPECT_EQ(mManager->FindDataType("My Type"), fresh);
    // New types go to the end: with 113 entries the last index is 112. This one belongs to the
    // registry, so unlike the two above it is not destroyed here.
    EXPECT_EQ(mManager->GetDataTypeAt(112), fresh);

    // A second manager shares the registry; the first one's end keeps it.
    FbxManager* second = FbxManager::Create();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetDataTypeCount(), 113);
    mManager->Destroy();
    // TearDown ends the manager in this member, so the surviving one takes the place of the one
    // just destroyed.
    mManager = second;
    EXPECT_EQ(mManager->FindDataType("My Type"), fresh);
    EXPECT_EQ(mManager->FindDataType("Vector3D"), FbxDataTypeVector);
}

}  // namespace
}  // namespace orvan
