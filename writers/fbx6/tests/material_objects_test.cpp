// FBX 6 material blocks: the legacy values older readers take, what a
// reference leaves out, the order of references, and the material left as
// it was.
#include <functional>
#include <string>
#include <vector>

#include "object/data_type.h"
#include "object/property.h"
#include "shading/surface_lambert.h"
#include "shading/surface_phong.h"
#include "writers/fbx6/tests/blocks_test_fixture.h"

namespace orvan {
namespace {

using testing::FbxBinaryRecord;

// Property names that the writer puts on a material for the write. The tests go through the list
// to see that none of them stays behind.
const char* const kLegacyNames[] = {"Emissive", "Ambient", "Diffuse", "Specular", "Shininess", "Opacity",
                                    "Reflectivity"};

class Fbx6Materials : public testing::Fbx6BlocksTest {
protected:
    /// The block of the material's content.
    FbxBinaryRecord Content(FbxSurfaceMaterial* material) {
        // WriteMaterialContent writes only the fields inside a block, so the "Material" record
        // around it is opened and closed by hand, the ends in reverse order of the begins.
        const Records records = Write([&](FbxWriterFbx6Impl& w) {
            w.mFieldFile->FieldWriteBegin("Material");
            w.mFieldFile->FieldWriteBlockBegin();
            w.WriteMaterialContent(material);
            w.mFieldFile->FieldWriteBlockEnd();
            w.mFieldFile->FieldWriteEnd();
        });
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? FbxBinaryRecord() : records[0];
    }
};

// Each row sets the modern properties of a new material and checks one legacy line made from them.
// The legacy names exist on the material only during the write, which the search at the end of
// each row confirms.
TEST_F(Fbx6Materials, LegacyValuesAreCombinedAndGoAway) {
    struct Case {
        const char* what;
        bool phong;
        std::function<void(FbxSurfaceLambert&)> set;
        const char* name;
        std::string line;  // "" when the property must be missing
    };
    const std::vector<Case> cases = {
        {"diffuse times its factor", true,
         [](FbxSurfaceLambert& m) {
             // 0.5 x 0.8 gives 0.4 for each channel, written with seventeen digits as
             // 0.40000000000000002.
             m.Diffuse.Set(FbxDouble3{0.5, 0.5, 0.5});
             m.DiffuseFactor.Set(0.8);
         },
         "Diffuse", "Property: S\"Diffuse\" S\"Vector3D\" S\"\" D0.40000000000000002 D0.40000000000000002 "
                    "D0.40000000000000002"},
        {"opacity from a white transparency", true,
         [](FbxSurfaceLambert& m) {
             // Opacity is what transparency leaves over: 1 - 1 x 0.25 = 0.75.
             m.TransparentColor.Set(FbxDouble3{1.0, 1.0, 1.0});
             m.TransparencyFactor.Set(0.25);
         },
         "Opacity", "Property: S\"Opacity\" S\"double\" S\"\" D0.75"},
        {"a black transparency is opaque", true,
         [](FbxSurfaceLambert& m) {
             // A black colour cancels the factor: 1 - 0 x 0.6 = 1.
             m.TransparentColor.Set(FbxDouble3{0.0, 0.0, 0.0});
             m.TransparencyFactor.Set(0.6);
         },
         "Opacity", "Property: S\"Opacity\" S\"double\" S\"\" D1"},
        {"reflectivity takes the factor twice", true,
         [](FbxSurfaceLambert& m) {
             // The cast holds because this row creates a phong material. The result is 1 x 0.5 x
             // 0.5 = 0.25, where applying the factor once would give 0.5.
             auto& phong = static_cast<FbxSurfacePhong&>(m);
             phong.Reflection.Set(FbxDouble3{1.0, 1.0, 1.0});
             phong.ReflectionFactor.Set(0.5);
         },
         "Reflectivity", "Property: S\"Reflectivity\" S\"double\" S\"\" D0.25"},
        {"shininess is the exponent", true, [](FbxSurfaceLambert& m) { static_cast<FbxSurfacePhong&>(m).Shininess.Set(12.0); },
         "Shininess", "Property: S\"Shininess\" S\"double\" S\"\" D12"},
        {"lambert has no specular", false, nullptr, "Specular", ""},
        {"lambert has no shininess", false, nullptr, "Shininess", ""},
        {"lambert has no reflectivity", false, nullptr, "Reflectivity", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FbxSurfaceLambert* material = c.phong ? FbxSurfacePhong::Create(mScene, "Shiny")
                                              : FbxSurfaceLambert::Create(mScene, "Matte");
        ASSERT_NE(material, nullptr);
        // The Lambert rows have no setter, and calling an empty std::function would throw.
        if (c.set) c.set(*material);
        const FbxBinaryRecord block = Content(material);
        EXPECT_EQ(Names(block), (std::vector<std::string>{"Version", "ShadingModel", "MultiLayer", "Properties60"}));
        EXPECT_EQ(Line(block, "Version"), "Version: I102");
        EXPECT_EQ(Line(block, "ShadingModel"), c.phong ? "ShadingModel: S\"phong\"" : "ShadingModel: S\"lambert\"");
        // Property returns "" for a name that the block does not have, so the rows for missing
        // values need no branch of their own.
        EXPECT_EQ(Property(block, c.name), c.line);
        for (const char* name : kLegacyNames) EXPECT_FALSE(material->FindProperty(name).IsValid()) << name;
        material->Destroy();
    }
}

TEST_F(Fbx6Materials, AnIdenticalReferenceWritesItsVersionAndListOnly) {
    FbxSurfacePhong* base = FbxSurfacePhong::Create(mScene, "Base");
    ASSERT_NE(base, nullptr);
    base->Diffuse.Set(FbxDouble3{0.5, 0.5, 0.5});
    FbxSurfacePhong* copy = ReferenceTo(base);
    ASSERT_NE(copy, nullptr);
    // The host's own property of a legacy name sits the list out (the
    // reference's value counts) and stays, value and flags, on the copy.
    FbxProperty own = FbxProperty::CreateOnObject(copy, FbxDataTypeNumber, "Opacity", "", true, nullptr);
    ASSERT_TRUE(own.IsValid());
    // A value of its own, so that anything the write leaves behind in this property would show.
    ASSERT_TRUE(own.Set(0.3));
    own.ModifyFlag(kFbxPropertyUserDefined, true);
    const uint32_t flags = own.GetFlags();

    const FbxBinaryRecord block = Content(copy);
    // "ShadingModel" and "MultiLayer" are left out too, although a material without a reference
    // writes both.
    EXPECT_EQ(Names(block), (std::vector<std::string>{"Version", "Properties60"}));
    for (const char* name : kLegacyNames) EXPECT_EQ(Property(block, name), "") << name;
    EXPECT_EQ(own.Get<double>(), 0.3);
    EXPECT_EQ(own.GetFlags(), flags);
    EXPECT_FALSE(copy->FindProperty("Diffuse").IsValid());
}

TEST_F(Fbx6Materials, AHostPropertyOfALegacyNameCarriesTheValueAndComesBack) {
    FbxSurfaceLambert* lambert = FbxSurfaceLambert::Create(mScene, "Matte");
    ASSERT_NE(lambert, nullptr);
    // White with a factor of 0.25 makes an opacity of 0.75, while the host's own "Opacity" below
    // holds 0.3. The file must show the first value and the material must keep the second.
    lambert->TransparentColor.Set(FbxDouble3{1.0, 1.0, 1.0});
    lambert->TransparencyFactor.Set(0.25);
    FbxProperty own = FbxProperty::CreateOnObject(lambert, FbxDataTypeNumber, "Opacity", "", true, nullptr);
    ASSERT_TRUE(own.IsValid());
    ASSERT_TRUE(own.Set(0.3));
    own.ModifyFlag(kFbxPropertyUserDefined | kFbxPropertyAnimatable, true);
    const uint32_t flags = own.GetFlags();

    // The property is a "Number" and not a "double", so it is written under its own type name,
    // with the value three times. Its two flags come out as "AU".
    const FbxBinaryRecord block = Content(lambert);
    // Written in its place among the properties, with its own flags.
    EXPECT_EQ(Property(block, "Opacity"), "Property: S\"Opacity\" S\"Number\" S\"AU\" D0.75 D0.75 D0.75");
    EXPECT_EQ(own.Get<double>(), 0.3);
    EXPECT_EQ(own.GetFlags(), flags);
    EXPECT_FALSE(lambert->FindProperty("Diffuse").IsValid());
}

TEST_F(Fbx6Materials, AReferencingMaterialFollowsItsReference) {
    FbxSurfacePhong* base = FbxSurfacePhong::Create(mScene, "Base");
    ASSERT_NE(base, nullptr);
    FbxSurfacePhong* copy = ReferenceTo(base);
    ASSERT_NE(copy, nullptr);
    // The reference now comes first among the scene's sources.
    ASSERT_TRUE(mScene->GetRootProperty().DisconnectSrcObject(base));
    // Connecting the base again puts it behind its copy in the scene's list, so a writer that
    // simply followed the list would write the copy first.
    ASSERT_TRUE(mScene->GetRootProperty().ConnectSrcObject(base));
    const Records records = Write([&](FbxWriterFbx6Impl& w) { w.WriteMaterials(mScene); });
    ASSERT_EQ(records.size(), 2u);
    // Value 0 of a record is the object's name. The copy adds the marker "ReferenceTo" as value 2
    // and the name of the reference as value 3.
    EXPECT_EQ(records[0].values.at(0).Text(), "Material::Base");
    EXPECT_EQ(records[1].values.at(0).Text(), copy->GetClassPrefixedName().Buffer());
    EXPECT_EQ(records[1].values.at(2).Text(), "ReferenceTo");
    EXPECT_EQ(records[1].values.at(3).Text(), "Reference_1");
}

}  // namespace
}  // namespace orvan
