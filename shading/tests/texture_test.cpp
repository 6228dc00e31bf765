/*
 * Checks the texture classes through their public calls: the property tables, the members that
 * mirror properties, equality, copying, and the inputs a layered texture keeps for its sources.
 * Property tables are compared as text with a golden file. The base fixture gives each test a
 * manager of its own, and the layered fixture adds one layered texture and three file textures
 * that each test connects as it needs. The two allocation tests use neither fixture: they make a
 * manager under a counting allocator, so that what is still live can be counted once the manager
 * is gone.
 */
#include "shading/texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "nodes/tests/property_dump.h"
#include "scene/manager.h"
#include "shading/file_texture.h"
#include "shading/layered_texture.h"
#include "shading/procedural_texture.h"
#include "shading/video.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

class TextureTest : public ::testing::Test {
protected:
    void SetUp() override { mManager = FbxManager::Create(); }
    // Tests leave their objects to the manager, whose destruction also has to release them; the
    // allocation tests at the end count on the same.
    void TearDown() override { mManager->Destroy(); }

    // ASSERT_NE returns without a value and so cannot be used in a function that returns a
    // pointer. The EXPECT_NE here records the failure but does not stop the test, so callers still
    // check the result before they use it.
    FbxFileTexture* NewFileTexture(const char* name = "tex") {
        FbxFileTexture* texture = FbxFileTexture::Create(mManager, name);
        EXPECT_NE(texture, nullptr);
        return texture;
    }

    FbxManager* mManager = nullptr;
};

// The first lines of `dump`, as many as `golden` has.
std::string FirstLines(const std::string& dump, int count) {
    // `end` is the position of the last newline found. The first search starts at 0 and later ones
    // start one past `end`, or the same newline would be found again. For "a\nb\nc\n" and a count
    // of 2 the searches give 1 and 3, and the result is "a\nb\n". A dump with too few newlines
    // comes back whole.
    size_t end = 0;
    for (int i = 0; i < count && end != std::string::npos; ++i) end = dump.find('\n', end + (i ? 1 : 0));
    return end == std::string::npos ? dump : dump.substr(0, end + 1);
}

TEST_F(TextureTest, PropertyTablesMatchGoldenForEveryTextureClass) {
    const std::string golden = testing::ReadGolden("file_texture_properties.txt");
    ASSERT_FALSE(golden.empty());
    // Both objects must give the same table, so making the first one must not alter what the
    // second one starts with.
    for (int i = 0; i < 2; ++i) {  // the class defaults, then a later object
        SCOPED_TRACE(i);
        FbxFileTexture* file = NewFileTexture();
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(testing::DumpProperties(*file), golden);
    }
    // The base and the other kinds share the fourteen texture properties;
    // the file texture adds two and the procedural one its blob.
    const std::string base = FirstLines(golden, 14);
    FbxTexture* plain = FbxTexture::Create(mManager, "plain");
    FbxLayeredTexture* layered = FbxLayeredTexture::Create(mManager, "layered");
    FbxProceduralTexture* procedural = FbxProceduralTexture::Create(mManager, "procedural");
    ASSERT_TRUE(plain && layered && procedural);
    EXPECT_EQ(testing::DumpProperties(*plain), base);
    EXPECT_EQ(testing::DumpProperties(*layered), base);
    EXPECT_EQ(testing::DumpProperties(*procedural), base + "BlobProp|Blob|?|1|\n");
    FbxBlob blob;
    EXPECT_EQ(procedural->GetBlob(blob).GetSize(), 0);

    EXPECT_STREQ(FbxFileTexture::ClassId.GetFileTypeName(), "Texture");
    EXPECT_STREQ(FbxTexture::ClassId.GetFileTypeName(), "");
    EXPECT_STREQ(FbxLayeredTexture::ClassId.GetFileTypeName(), "LayeredTexture");
    EXPECT_STREQ(FbxProceduralTexture::ClassId.GetFileTypeName(), "ProceduralTexture");
    // A derived texture comes back as the same pointer, while an object of another class and a
    // null pointer both give null.
    EXPECT_EQ(FbxCastToTexture(procedural), procedural);
    EXPECT_EQ(FbxCastToTexture(FbxVideo::Create(mManager, "clip")), nullptr);
    EXPECT_EQ(FbxCastToTexture(nullptr), nullptr);
}

TEST_F(TextureTest, NewFileTextureHasTheResetMembersAndNoNames) {
    FbxFileTexture* texture = NewFileTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetMappingType(), eFbxTextureMappingUV);
    EXPECT_EQ(texture->GetPlanarMappingNormal(), eFbxTexturePlanarNormalX);
    EXPECT_EQ(texture->GetAlphaSource(), eFbxTextureAlphaNone);
    // The bitwise OR is 0 only if all four margins are 0, so one check covers them.
    EXPECT_EQ(texture->GetCroppingLeft() | texture->GetCroppingTop() | texture->GetCroppingRight() |
                  texture->GetCroppingBottom(),
              0);
    EXPECT_EQ(texture->GetUVScaling()[0], 1.0);
    EXPECT_EQ(texture->GetUVScaling()[1], 1.0);
    EXPECT_EQ(texture->GetUVTranslation()[0], 0.0);
    EXPECT_EQ(texture->GetUVTranslation()[1], 0.0);
    EXPECT_EQ(texture->GetBlendMode(), eFbxTextureBlendAdditive);
    EXPECT_STREQ(texture->GetFileName(), "");
    EXPECT_STREQ(texture->GetRelativeFileName(), "");
    EXPECT_STREQ(texture->GetMediaName().Buffer(), "");
    FbxString type;
    EXPECT_STREQ(texture->GetTextureTypeName(type).Buffer(), "TextureVideoClip");
    FbxVector4 scaling;
    texture->GetScaling(scaling);
    EXPECT_EQ(scaling[3], 1.0);
}

// The file texture of the C interface, made in its order of calls.
TEST_F(TextureTest, InterfaceSequenceEndsWithTheListedValues) {
    const std::string golden = testing::ReadGolden("file_texture_properties.txt");
    FbxFileTexture* texture = NewFileTexture("");
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(texture->SetFileName("C:\\maps\\wood.png"));
    texture->SetName("wood");
    texture->SetTextureUse(eFbxTextureUseStandard);
    texture->SetMappingType(eFbxTextureMappingUV);
    texture->SetMaterialUse(eFbxFileTextureModelMaterial);
    texture->SetSwapUV(false);
    texture->SetAlphaSource(eFbxTextureAlphaBlack);
    texture->SetTranslation(0.0, 0.0);
    texture->SetScale(1.0, 1.0);
    texture->SetRotation(0.0, 0.0, 0.0);
    // This reaches the alpha by its property name; the read through TextureAlpha below shows that
    // both lead to the same property.
    texture->FindProperty("Texture alpha").Set(0.0, true);
    texture->SetBlendMode(eFbxTextureBlendModulate);

    // Only three properties differ from a new texture. The use, mapping, swap, translation, scale
    // and rotation calls wrote values equal to the defaults, and the file name and alpha source do
    // not show up in the table, so they are checked through their getters below.
    EXPECT_EQ(testing::ChangedProperties(testing::DumpProperties(*texture), golden),
              "Texture alpha,CurrentTextureBlendMode,UseMaterial");
    EXPECT_TRUE(texture->UseMaterial.Get());
    EXPECT_EQ(texture->GetMaterialUse(), eFbxFileTextureModelMaterial);
    EXPECT_EQ(texture->TextureAlpha.Get(), 0.0);
    EXPECT_EQ(texture->CurrentTextureBlendMode.Get(), 2);
    EXPECT_EQ(texture->CurrentMappingType.Get(), 0);
    EXPECT_STREQ(texture->GetFileName(), "C:\\maps\\wood.png");
    EXPECT_STREQ(texture->GetName(), "wood");
    EXPECT_EQ(texture->GetAlphaSource(), eFbxTextureAlphaBlack);
}

TEST_F(TextureTest, MappingTypeAndCurrentMappingTypeMirrorEachOther) {
    FbxFileTexture* texture = NewFileTexture();
    ASSERT_NE(texture, nullptr);
    // Member to property, each type with the normals X, Y, Z and an unknown
    // one; planar follows the normal, and the unknown normal leaves the
    // property as it was (4 here).
    const int kPlanar[] = {2, 3, 1, 4};
    // kPlanar and kNormals are indexed together by `n`, kOthers and kTypes by `t`.
    const int kNormals[] = {0, 1, 2, 5};
    // The -1 for type 1 is a filler that is never compared, because planar takes its expected
    // value from kPlanar. The unknown type 99 is written as 10, the same as type 0.
    const int kOthers[] = {10, -1, 4, 5, 8, 9, 0, 6, 10};  // types 0-7, then 99
    const int kTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 99};
    for (int t = 0; t < 9; ++t) {
        for (int n = 0; n < 4; ++n) {
            SCOPED_TRACE(std::to_string(kTypes[t]) + "/" + std::to_string(kNormals[n]));
            // Each round starts from 4, a value that also moves the member away from planar. The
            // normal is set before the type, so that the call under test finds it in place. For
            // type 1 with normal 1 the property ends at 3; with the unknown normal 5 it must still
            // be 4.
            texture->CurrentMappingType.Set(4);
            texture->SetPlanarMappingNormal(static_cast<FbxTexturePlanarMappingNormal>(kNormals[n]));
            texture->SetMappingType(static_cast<FbxTextureMappingType>(kTypes[t]));
            EXPECT_EQ(texture->CurrentMappingType.Get(), kTypes[t] == 1 ? kPlanar[n] : kOthers[t]);
            EXPECT_EQ(texture->GetPlanarMappingNormal(), kNormals[n]);
        }
    }
    // An unknown normal is kept in the member and leaves the property.
    texture->SetMappingType(eFbxTextureMappingPlanar);
    // While the type is planar, a new normal is enough to move the property: Y gives 3 with no
    // further call to SetMappingType.
    texture->SetPlanarMappingNormal(eFbxTexturePlanarNormalY);
    EXPECT_EQ(texture->CurrentMappingType.Get(), 3);
    texture->SetPlanarMappingNormal(static_cast<FbxTexturePlanarMappingNormal>(7));
    EXPECT_EQ(texture->CurrentMappingType.Get(), 3);
    EXPECT_EQ(texture->GetPlanarMappingNormal(), 7);

    // Property to members, values 0-11; projection (7) and the rest read as none.
    const struct {
        int property;
        int type;
        // -1 marks a property value that must leave the normal alone; the check then expects 1,
        // the Y normal set at the start of each round.
        int normal;
    } kBackward[] = {{0, 6, -1}, {1, 1, 2}, {2, 1, 0}, {3, 1, 1}, {4, 2, -1},  {5, 3, -1},
                     {6, 7, -1}, {7, 0, -1}, {8, 4, -1}, {9, 5, -1}, {10, 0, -1}, {11, 0, -1}};
    for (const auto& c : kBackward) {
        SCOPED_TRACE(c.property);
        // The normal is set before the property because the property write may replace it.
        // Property 1 yields type 1 with normal 2, the reverse of kPlanar, where normal 2 gives 1.
        // Property 4 yields type 2 and the normal stays at 1.
        texture->SetPlanarMappingNormal(eFbxTexturePlanarNormalY);
        texture->CurrentMappingType.Set(c.property);
        EXPECT_EQ(texture->GetMappingType(), c.type);
        EXPECT_EQ(texture->GetPlanarMappingNormal(), c.normal < 0 ? 1 : c.normal);
    }
}

TEST_F(TextureTest, TextureUseAndCroppingFollowTheirOwnOrders) {
    FbxFileTexture* texture = NewFileTexture();
    ASSERT_NE(texture, nullptr);
    // Indexed by texture use, since the property numbers the uses in another order: use 1 is
    // stored as 3 and use 3 as 1. Reading has to undo the mapping, which is why the loop checks
    // the stored number and the getter.
    const int kProperty[] = {0, 3, 4, 1, 2, 5};
    for (int use = 0; use < 6; ++use) {
        SCOPED_TRACE(use);
        texture->SetTextureUse(static_cast<FbxTextureUse>(use));
        EXPECT_EQ(texture->TextureTypeUse.Get(), kProperty[use]);
        EXPECT_EQ(texture->GetTextureUse(), use);
    }
    // Unknown values fall back to the standard use both ways: use 6 is stored as 0, and a stored 9
    // reads back as standard.
    texture->SetTextureUse(static_cast<FbxTextureUse>(6));
    EXPECT_EQ(texture->TextureTypeUse.Get(), 0);
    texture->TextureTypeUse.Set(9);
    EXPECT_EQ(texture->GetTextureUse(), eFbxTextureUseStandard);

    // The arguments are left, right, top, bottom, unlike the left, top, right, bottom order of the
    // getters below: the second value, 2, comes back as the right margin and the third, 3, as the
    // top.
    texture->SetCropping(1, 2, 3, 4);
    EXPECT_EQ(texture->GetCroppingLeft(), 1);
    EXPECT_EQ(texture->GetCroppingTop(), 3);
    EXPECT_EQ(texture->GetCroppingRight(), 2);
    EXPECT_EQ(texture->GetCroppingBottom(), 4);
}

TEST_F(TextureTest, IsEqualComparesTheListedFieldsOnly) {
    FbxFileTexture* a = NewFileTexture("Wood");
    FbxFileTexture* b = NewFileTexture("Wood");
    ASSERT_TRUE(a && b);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each row applies one change to a fresh texture named "Wood" and says whether it still equals
    // an untouched one. Names are compared without trailing digits and blanks, so "Wood 12"
    // matches, but the digit inside "Wo1od" and the byte 0xE9 at the end count. Translation and
    // scaling ignore the third component.
    const struct {
        const char* what;
        // Lambdas without captures convert to plain function pointers, so the table can hold them
        // directly. A new row must not capture anything.
        void (*change)(FbxFileTexture&);
        bool equal;
    } kCases[] = {
        {"same", [](FbxFileTexture&) {}, true},
        {"trailing digits", [](FbxFileTexture& t) { t.SetName("Wood 12"); }, true},
        {"trailing tab", [](FbxFileTexture& t) { t.SetName("Wood\t"); }, true},
        {"other name", [](FbxFileTexture& t) { t.SetName("Wool"); }, false},
        {"inner digit", [](FbxFileTexture& t) { t.SetName("Wo1od"); }, false},
        {"high byte", [](FbxFileTexture& t) { t.SetName("Wood\xE9"); }, false},
        {"translation z", [](FbxFileTexture& t) { t.SetTranslationVector(0, 0, 5); }, true},
        {"translation u", [](FbxFileTexture& t) { t.SetTranslation(0.5, 0); }, false},
        {"scaling z", [](FbxFileTexture& t) { t.SetScalingVector(1, 1, 3); }, true},
        {"scaling v", [](FbxFileTexture& t) { t.SetScale(1, 2); }, false},
        {"rotation w", [](FbxFileTexture& t) { t.SetRotation(0, 0, 1); }, false},
        {"wrap", [](FbxFileTexture& t) { t.SetWrapMode(eFbxTextureWrapClamp, eFbxTextureWrapClamp); }, true},
        {"blend", [](FbxFileTexture& t) { t.SetBlendMode(eFbxTextureBlendModulate2); }, true},
        {"pivot", [](FbxFileTexture& t) { t.RotationPivot.Set(FbxDouble3{{1, 1, 1}}); }, true},
        {"uv set", [](FbxFileTexture& t) { t.UVSet.Set(FbxString("map1")); }, true},
        {"relative name", [](FbxFileTexture& t) { (void)t.SetRelativeFileName("w.png"); }, true},
        {"mip map", [](FbxFileTexture& t) { t.UseMipMap.Set(true); }, true},
        {"alpha", [](FbxFileTexture& t) { t.SetDefaultAlpha(0.5); }, false},
        {"cropping", [](FbxFileTexture& t) { t.SetCropping(0, 0, 0, 1); }, false},
        {"alpha source", [](FbxFileTexture& t) { t.SetAlphaSource(eFbxTextureAlphaBlack); }, false},
        {"mapping", [](FbxFileTexture& t) { t.SetMappingType(eFbxTextureMappingBox); }, false},
        {"use", [](FbxFileTexture& t) { t.SetTextureUse(eFbxTextureUseLightMap); }, false},
        {"swap", [](FbxFileTexture& t) { t.SetSwapUV(true); }, false},
        {"premultiply", [](FbxFileTexture& t) { t.SetPremultiplyAlpha(false); }, false},
        {"uv scaling", [](FbxFileTexture& t) { t.SetUVScaling(FbxVector2(2, 1)); }, false},
        {"uv translation", [](FbxFileTexture& t) { t.SetUVTranslation(FbxVector2(0, 1)); }, false},
        {"material use", [](FbxFileTexture& t) { t.SetMaterialUse(eFbxFileTextureModelMaterial); }, false},
        {"file name", [](FbxFileTexture& t) { (void)t.SetFileName("w.png"); }, false},
        {"media name", [](FbxFileTexture& t) { t.SetMediaName("clip"); }, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FbxFileTexture* changed = NewFileTexture("Wood");
        ASSERT_NE(changed, nullptr);
        c.change(*changed);
        // Both directions are checked, because the comparison has to give the same answer
        // whichever texture it is called on.
        EXPECT_EQ(a->IsEqual(*changed), c.equal);
        EXPECT_EQ(changed->IsEqual(*a), c.equal);
        changed->Destroy();
    }
    // Names made only of digits and blanks match the empty name.
    a->SetName("12 3");
    b->SetName("");
    EXPECT_TRUE(a->IsEqual(*b));
    // A NaN alpha matches nothing, not even itself.
    a->SetName("Wood");
    a->SetDefaultAlpha(nan);
    // The object is compared with itself, so IsEqual must not take a shortcut when both sides are
    // the same object. NaN is unequal to itself under ==, and that decides the result.
    EXPECT_FALSE(a->IsEqual(*a));
}

TEST_F(TextureTest, BadNamesAndForeignCopiesChangeNothing) {
    FbxFileTexture* texture = NewFileTexture();
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(texture->SetFileName("a.png"));
    ASSERT_TRUE(texture->SetRelativeFileName("rel/a.png"));
    // Null and empty names are refused with false, and the names set before must survive all four
    // calls.
    EXPECT_FALSE(texture->SetFileName(nullptr));
    EXPECT_FALSE(texture->SetFileName(""));
    EXPECT_FALSE(texture->SetRelativeFileName(nullptr));
    EXPECT_FALSE(texture->SetRelativeFileName(""));
    EXPECT_STREQ(texture->GetFileName(), "a.png");
    EXPECT_STREQ(texture->GetRelativeFileName(), "rel/a.png");
    texture->SetMediaName("clip");
    // Unlike the file names, the media name accepts null and becomes empty instead of keeping
    // "clip".
    texture->SetMediaName(nullptr);
    EXPECT_STREQ(texture->GetMediaName().Buffer(), "");

    // The casts choose between the overloads taking a manager and an object; a bare nullptr would
    // fit both.
    EXPECT_EQ(FbxFileTexture::Create(static_cast<FbxObject*>(nullptr), "x"), nullptr);
    EXPECT_EQ(FbxTexture::Create(static_cast<FbxManager*>(nullptr), "x"), nullptr);
    EXPECT_EQ(FbxLayeredTexture::Create(static_cast<FbxObject*>(nullptr), "x"), nullptr);
    EXPECT_EQ(FbxProceduralTexture::Create(static_cast<FbxObject*>(nullptr), "x"), nullptr);

    // A file texture copied onto a layered texture: another class, no change.
    FbxLayeredTexture* layered = FbxLayeredTexture::Create(mManager, "layered");
    ASSERT_NE(layered, nullptr);
    // Alpha and alpha source get values other than the defaults, so that anything carried over to
    // the layered texture would show in the checks below.
    texture->SetDefaultAlpha(0.25);
    texture->SetAlphaSource(eFbxTextureAlphaBlack);
    layered->Copy(*texture);
    EXPECT_STREQ(layered->GetName(), "layered");
    EXPECT_EQ(layered->GetDefaultAlpha(), 1.0);
    EXPECT_EQ(layered->GetAlphaSource(), eFbxTextureAlphaNone);
}

TEST_F(TextureTest, CopyCarriesMembersAndNamesButNotTheCropping) {
    FbxFileTexture* source = NewFileTexture("source");
    FbxFileTexture* target = NewFileTexture("target");
    ASSERT_TRUE(source && target);
    ASSERT_TRUE(source->SetFileName("a.png"));
    ASSERT_TRUE(source->SetRelativeFileName("a_rel.png"));
    source->SetMediaName("clip");
    source->SetMappingType(eFbxTextureMappingSpherical);
    source->SetAlphaSource(eFbxTextureAlphaRGBIntensity);
    source->SetUVScaling(FbxVector2(2, 3));
    source->SetCropping(1, 2, 3, 4);
    source->SetDefaultAlpha(0.5);
    target->Copy(*source);
    EXPECT_STREQ(target->GetName(), "source");
    EXPECT_STREQ(target->GetFileName(), "a.png");
    EXPECT_STREQ(target->GetRelativeFileName(), "a_rel.png");
    EXPECT_STREQ(target->GetMediaName().Buffer(), "clip");
    EXPECT_EQ(target->GetMappingType(), eFbxTextureMappingSpherical);
    // The property has to arrive together with the member it mirrors: spherical is stored as 4.
    EXPECT_EQ(target->CurrentMappingType.Get(), 4);
    EXPECT_EQ(target->GetAlphaSource(), eFbxTextureAlphaRGBIntensity);
    EXPECT_EQ(target->GetUVScaling()[1], 3.0);
    EXPECT_EQ(target->GetDefaultAlpha(), 0.5);
    // The source has a top margin of 3, so the 0 shows that the target kept its own cropping.
    EXPECT_EQ(target->GetCroppingTop(), 0);
    // Reset touches the members only.
    target->Reset();
    EXPECT_EQ(target->GetMappingType(), eFbxTextureMappingUV);
    EXPECT_EQ(target->GetUVScaling()[1], 1.0);
    EXPECT_STREQ(target->GetFileName(), "a.png");
    // The file name and the alpha keep the copied values, while the mapping type and UV scaling
    // are back to those of a new texture.
    EXPECT_EQ(target->GetDefaultAlpha(), 0.5);
}

// ---- Layered textures

class LayeredTextureTest : public TextureTest {
protected:
    // The base SetUp must run first, because it makes the manager that all objects here need. A
    // fatal failure in SetUp makes GoogleTest skip the test body, so tests can use the members
    // without checking them. The inherited TearDown is enough for cleanup.
    void SetUp() override {
        TextureTest::SetUp();
        mLayered = FbxLayeredTexture::Create(mManager, "layered");
        ASSERT_NE(mLayered, nullptr);
        for (int i = 0; i < 3; ++i) {
            mLayers[i] = NewFileTexture("layer");
            ASSERT_NE(mLayers[i], nullptr);
        }
    }

    // (blend mode, alpha) of every input, as "5:1 5:1".
    std::string Inputs() const {
        std::string text;
        for (int i = 0; i < mLayered->GetInputs().GetCount(); ++i) {
            // The getters leave their output alone when they fail, so a failed read would show as
            // -1 in the text as well as through the EXPECT.
            int mode = -1;
            double alpha = -1;
            EXPECT_TRUE(mLayered->GetTextureBlendMode(i, mode));
            EXPECT_TRUE(mLayered->GetTextureAlpha(i, alpha));
            text += (i ? " " : "") + std::to_string(mode) + ":" + testing::ShortestNumber(alpha);
        }
        return text;
    }

    FbxLayeredTexture* mLayered = nullptr;
    FbxFileTexture* mLayers[3] = {};
};

TEST_F(LayeredTextureTest, InputsFollowTheTextureSources) {
    // Connecting a texture as a source is what creates its input, with blend mode 5 and alpha 1 as
    // the defaults seen below.
    for (FbxFileTexture* layer : mLayers) ASSERT_TRUE(mLayered->GetRootProperty().ConnectSrcObject(layer));
    EXPECT_EQ(Inputs(), "5:1 5:1 5:1");
    ASSERT_TRUE(mLayered->SetTextureBlendMode(0, 12));
    ASSERT_TRUE(mLayered->SetTextureAlpha(2, 0.25));
    // Before this the inputs are "12:1 5:1 5:0.25". Removing the middle source must drop the entry
    // at its own index, so that the 0.25 moves from index 2 to 1 and stays with the third texture.
    ASSERT_TRUE(mLayered->GetRootProperty().DisconnectSrcObject(mLayers[1]));
    EXPECT_EQ(Inputs(), "12:1 5:0.25");

    // Neither a clip, nor the layered texture itself, nor a texture joined
    // from its own side adds an input.
    FbxVideo* clip = FbxVideo::Create(mManager, "clip");
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(mLayered->GetRootProperty().ConnectSrcObject(clip));
    (void)mLayered->GetRootProperty().ConnectSrcObject(mLayered);  // refused or not, it adds no input
    EXPECT_TRUE(mLayers[1]->GetRootProperty().ConnectDstObject(mLayered));
    EXPECT_EQ(mLayered->GetInputs().GetCount(), 2);
}

TEST_F(LayeredTextureTest, SettersRefuseBadIndicesModesAndAlphas) {
    ASSERT_TRUE(mLayered->GetRootProperty().ConnectSrcObject(mLayers[0]));
    // There is one input, so index 1 is already one past the end. A negative mode is refused, but
    // 40 is accepted and stored as it is.
    EXPECT_FALSE(mLayered->SetTextureBlendMode(0, -1));
    EXPECT_FALSE(mLayered->SetTextureBlendMode(1, 2));
    EXPECT_FALSE(mLayered->SetTextureBlendMode(-1, 2));
    EXPECT_TRUE(mLayered->SetTextureBlendMode(0, 40));
    // Alphas must lie between 0 and 1, and 0 itself is accepted below. NaN needs care: comparisons
    // such as `alpha < 0` and `alpha > 1` are both false for it, so a check made only of those two
    // would let it through.
    for (double alpha : {1.5, -0.1, std::nan("")}) {
        SCOPED_TRACE(alpha);
        EXPECT_FALSE(mLayered->SetTextureAlpha(0, alpha));
    }
    EXPECT_FALSE(mLayered->SetTextureAlpha(1, 0.5));
    EXPECT_EQ(Inputs(), "40:1");
    EXPECT_TRUE(mLayered->SetTextureAlpha(0, 0.0));
    EXPECT_EQ(Inputs(), "40:0");
    // Both start at 7 to show that a getter refusing its index does not write to its output.
    int mode = 7;
    double alpha = 7;
    EXPECT_FALSE(mLayered->GetTextureBlendMode(1, mode));
    EXPECT_FALSE(mLayered->GetTextureAlpha(-1, alpha));
    EXPECT_EQ(mode, 7);
    EXPECT_EQ(alpha, 7);
    // Removing an index with no input reports success and changes nothing, unlike the setters,
    // which return false.
    EXPECT_TRUE(mLayered->RemoveInput(5));
    EXPECT_EQ(Inputs(), "40:0");
}

TEST_F(LayeredTextureTest, EqualityWantsTheSameLayersInOrderButNotTheAlphas) {
    // All three layered textures in this test share one name, so a name difference cannot be what
    // makes them unequal.
    FbxLayeredTexture* other = FbxLayeredTexture::Create(mManager, "layered");
    ASSERT_NE(other, nullptr);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(mLayered->GetRootProperty().ConnectSrcObject(mLayers[i]));
        ASSERT_TRUE(other->GetRootProperty().ConnectSrcObject(mLayers[i]));
    }
    // The alphas now differ at index 1, yet the two still compare equal; the blend mode changed
    // next is what separates them.
    ASSERT_TRUE(other->SetTextureAlpha(1, 0.5));
    EXPECT_TRUE(mLayered->IsEqual(*other));
    ASSERT_TRUE(other->SetTextureBlendMode(1, 3));
    EXPECT_FALSE(mLayered->IsEqual(*other));

    FbxLayeredTexture* reversed = FbxLayeredTexture::Create(mManager, "layered");
    ASSERT_NE(reversed, nullptr);
    // The same two textures in the opposite order, both with the default blend mode and alpha, so
    // only the order can make the comparison fail.
    ASSERT_TRUE(reversed->GetRootProperty().ConnectSrcObject(mLayers[1]));
    ASSERT_TRUE(reversed->GetRootProperty().ConnectSrcObject(mLayers[0]));
    EXPECT_FALSE(mLayered->IsEqual(*reversed));

    // A copy takes the inputs but not the layer textures.
    reversed->Copy(*other);
    EXPECT_EQ(reversed->GetInputs().GetCount(), 2);
    int mode = 0;
    EXPECT_TRUE(reversed->GetTextureBlendMode(1, mode));
    // The 3 was set on `other`, so the input settings came with the copy, while source 0 is still
    // the texture that `reversed` connected first.
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(reversed->GetRootProperty().GetSrcObject(0), mLayers[1]);
}

// Failing the n-th allocation of a connection: an input is added only when
// the texture became a source, and nothing leaks.
TEST(LayeredTextureMemoryTest, AFailedAllocationAddsNoInputAndLeaksNothing) {
    // Each round fails a later allocation, and the loop ends at the first round in which none was
    // failed. By then each allocation of the connection has had its turn.
    for (long n = 1;; ++n) {
        // The counter is made before the manager and is read after the manager is destroyed, so it
        // spans the whole life of the objects.
        testing::CountingAllocator counter;
        FbxManager* manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        FbxLayeredTexture* layered = FbxLayeredTexture::Create(manager, "layered");
        FbxFileTexture* first = FbxFileTexture::Create(manager, "a");
        FbxFileTexture* second = FbxFileTexture::Create(manager, "b");
        ASSERT_TRUE(layered && first && second);
        ASSERT_TRUE(layered->GetRootProperty().ConnectSrcObject(first));
        // The failure is armed only around the second connection: the setup must succeed, and the
        // checks and cleanup after FailAt(0) must not be hit by it.
        counter.FailAt(n);
        const bool connected = layered->GetRootProperty().ConnectSrcObject(second);
        const bool injected = counter.Injected();
        counter.FailAt(0);
        const int sources = layered->GetRootProperty().GetSrcObjectCount();
        const int inputs = layered->GetInputs().GetCount();
        // A failure may leave a source without an input but never an input without a source. The
        // input of the first texture was there before the failure, so at least one must remain.
        EXPECT_LE(inputs, sources) << "allocation " << n;
        EXPECT_GE(inputs, 1) << "allocation " << n;
        double alpha = 0;
        // Index 1 can be read only if the second input was made, and it must then be complete,
        // with the default alpha.
        if (inputs == 2) { EXPECT_TRUE(layered->GetTextureAlpha(1, alpha) && alpha == 1.0); }
        manager->Destroy();
        EXPECT_EQ(counter.Live(), 0) << "allocation " << n;
        // With no failure injected the connection has to succeed with both inputs, which keeps the
        // loop from ending on a round that proved nothing.
        if (!injected) {
            EXPECT_TRUE(connected);
            EXPECT_EQ(inputs, 2);
            break;
        }
    }
}

TEST(TextureMemoryTest, AFailedCreationGivesNullAndLeaksNothing) {
    for (long n = 1;; ++n) {
        testing::CountingAllocator counter;
        FbxManager* manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        // Armed after the manager exists, so that only the creation of the texture meets the
        // failure.
        counter.FailAt(n);
        FbxProceduralTexture* texture = FbxProceduralTexture::Create(manager, "procedural");
        const bool injected = counter.Injected();
        counter.FailAt(0);
        // Creation may have failed in this round, so the pointer is tested first. The blob gives a
        // surviving texture extra content that must also be gone when the manager is destroyed.
        if (texture) {
            const char bytes[] = {1, 2, 3};
            texture->SetBlob(FbxBlob(bytes, 3));
        }
        manager->Destroy();
        EXPECT_EQ(counter.Live(), 0) << "allocation " << n;
        // A round without an injected failure must produce a texture; it is also the last one.
        if (!injected) {
            EXPECT_NE(texture, nullptr);
            break;
        }
    }
}

TEST_F(TextureTest, ProceduralTexturesCompareTheirBlobBytes) {
    FbxProceduralTexture* a = FbxProceduralTexture::Create(mManager, "noise");
    FbxProceduralTexture* b = FbxProceduralTexture::Create(mManager, "noise");
    ASSERT_TRUE(a && b);
    // Two new textures with the same name are equal while neither has been given a blob.
    EXPECT_TRUE(a->IsEqual(*b));
    const unsigned char bytes[] = {0xDE, 0xAD, 0xBE, 0xEF};
    a->SetBlob(FbxBlob(bytes, 4));
    b->SetBlob(FbxBlob(bytes, 4));
    EXPECT_TRUE(a->IsEqual(*b));
    // The three bytes are the start of the other blob, so equality has to consider the length and
    // not just the bytes both have.
    b->SetBlob(FbxBlob(bytes, 3));
    EXPECT_FALSE(a->IsEqual(*b));
    // Copy carries the blob as a property value; Reset empties it.
    b->Copy(*a);
    FbxBlob blob;
    EXPECT_EQ(b->GetBlob(blob).GetSize(), 4);
    b->Reset();
    EXPECT_EQ(b->GetBlob(blob).GetSize(), 0);
    // Emptying the copy must not reach the source, which still has its four bytes.
    EXPECT_EQ(a->GetBlob(blob).GetSize(), 4);
}

}  // namespace
}  // namespace orvan
