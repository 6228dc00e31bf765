/*
 * Tests for the shading classes, checking that materials start with the expected property tables,
 * take values and textures, copy, count in scenes and libraries, and release their memory.
 * Property checks turn an object into text with DumpProperties and compare it with a golden Phong
 * table, or with another object's dump. One helper builds a Phong material through a fixed series
 * of Set calls and another connects a texture by channel number; the fixture tests build on them.
 * The fixture gives each of its tests a new manager, while the two memory tests create their own
 * so that an allocation counter is already running before the manager exists.
 */
#include "shading/surface_phong.h"

#include <gtest/gtest.h>

#include <string>

#include "nodes/node.h"
#include "nodes/tests/property_dump.h"
#include "scene/document.h"
#include "scene/library.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "shading/file_texture.h"
#include "shading/video.h"
#include "testing/counting_alloc.h"
#include "shading/procedural_texture.h"
#include "shading/surface_lambert.h"
#include "shading/texture.h"
#include "testing/bare_allocation.h"

namespace orvan {
namespace {

// Objects made in a test are never destroyed one by one. They go with the manager in TearDown, so
// no pointer obtained from mManager may outlive the test body.
class MaterialTest : public ::testing::Test {
protected:
    void SetUp() override { mManager = FbxManager::Create(); }
    void TearDown() override { mManager->Destroy(); }
    FbxManager* mManager = nullptr;
};

TEST_F(MaterialTest, PropertyTablesMatchGolden) {
    const std::string phong = testing::ReadGolden("phong_properties.txt");
    // Stops here on an empty golden text, because the Lambert table below is cut out of it and the
    // replace call would throw if the quoted model name were not found.
    ASSERT_FALSE(phong.empty());
    for (int i = 0; i < 2; ++i) {  // the class defaults, then a later object
        SCOPED_TRACE(i);
        FbxSurfacePhong* material = FbxSurfacePhong::Create(mManager, "phong");
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(testing::DumpProperties(*material), phong);
    }
    // Lambert: the same lines up to the specular ones, with its own model.
    FbxSurfaceLambert* lambert = FbxSurfaceLambert::Create(mManager, "lambert");
    ASSERT_NE(lambert, nullptr);
    // Keeps the lines before SpecularColor, so this relies on the golden file listing the
    // properties Lambert shares with Phong ahead of the specular ones.
    std::string expected = phong.substr(0, phong.find("SpecularColor|"));
    // The length 7 is the five letters of Phong plus its two quotes; the replacement is longer,
    // which std::string::replace allows.
    expected.replace(expected.find("\"Phong\""), 7, "\"Lambert\"");
    EXPECT_EQ(testing::DumpProperties(*lambert), expected);
    EXPECT_FALSE(lambert->FindProperty(FbxSurfaceMaterial::kSpecular).IsValid());
    FbxSurfaceMaterial* plain = FbxSurfaceMaterial::Create(mManager, "plain");
    ASSERT_NE(plain, nullptr);
    // The base material has just these two properties, and its model reads Unknown until something
    // sets it.
    EXPECT_EQ(testing::DumpProperties(*plain), "ShadingModel|KString|\"Unknown\"|1|\nMultiLayer|Bool|0|1|\n");
    for (const FbxClassId& id : {FbxSurfaceMaterial::ClassId, FbxSurfaceLambert::ClassId, FbxSurfacePhong::ClassId})
        EXPECT_STREQ(id.GetFileTypeName(), "Material");
    // The casts pick the overload, since Create accepts either an object or a manager and a bare
    // nullptr would not say which. Both forms must answer null with null.
    EXPECT_EQ(FbxSurfacePhong::Create(static_cast<FbxObject*>(nullptr), "x"), nullptr);
    EXPECT_EQ(FbxSurfaceLambert::Create(static_cast<FbxManager*>(nullptr), "x"), nullptr);
}

// The interface's material: created, named, then its values in order.
FbxSurfacePhong* CreatePhongAsTheInterfaceDoes(FbxManager* manager, const char* name, double r, double g,
                                               double b) {
    // Returns null when creation fails, so callers assert on the result before using it. Only the
    // diffuse colour varies, through r, g and b; the other values are fixed, and the tests below
    // rely on them.
    FbxSurfacePhong* material = FbxSurfacePhong::Create(manager, name);
    if (!material) return nullptr;
    material->SetName(name);
    auto color = [](double x, double y, double z) {
        FbxDouble3 value;
        value.Set(x, y, z);
        return value;
    };
    material->Emissive.Set(color(0, 0, 0));
    material->Ambient.Set(color(0, 0, 0));
    material->AmbientFactor.Set(1.0);
    material->Diffuse.Set(color(r, g, b));
    material->DiffuseFactor.Set(1.0);
    material->TransparencyFactor.Set(1.0);
    material->ShadingModel.Set(FbxString("Phong"));
    material->Shininess.Set(0.5);
    material->Specular.Set(color(0, 0, 0));
    material->SpecularFactor.Set(0.3);
    material->Bump.Set(color(0, 0, 0));
    material->BumpFactor.Set(1.0);
    return material;
}

// The channel numbers of the interface's texture assignment.
bool AssignTexture(FbxSurfacePhong& material, FbxTexture* texture, int channel) {
    // The position in this table is the channel number, so reordering it changes which property a
    // number reaches: 0 is diffuse, 4 is bump and 8 is reflection. The order must match kNames in
    // the channel test.
    static const char* const kChannels[] = {
        FbxSurfaceMaterial::kDiffuse,  FbxSurfaceMaterial::kEmissive,         FbxSurfaceMaterial::kAmbient,
        FbxSurfaceMaterial::kNormalMap, FbxSurfaceMaterial::kBump,            FbxSurfaceMaterial::kTransparentColor,
        FbxSurfaceMaterial::kShininess, FbxSurfaceMaterial::kSpecular,        FbxSurfaceMaterial::kReflection};
    // Must come before the table is indexed. The bound 8 is the last index of the nine entries and
    // has to move with the table.
    if (channel < 0 || channel > 8) return false;
    return material.FindProperty(kChannels[channel]).ConnectSrcObject(texture, 0);
}

TEST_F(MaterialTest, InterfaceSequenceAndChannelsEndAsListed) {
    const std::string golden = testing::ReadGolden("phong_properties.txt");
    FbxSurfacePhong* material = CreatePhongAsTheInterfaceDoes(mManager, "red", 1, 0, 0);
    ASSERT_NE(material, nullptr);
    // Lists only the properties whose dump differs from the golden defaults. Emissive, Bump, the
    // shading model and the ambient, diffuse and bump factors are set too, but to values equal to
    // their defaults, so they do not appear.
    EXPECT_EQ(testing::ChangedProperties(testing::DumpProperties(*material), golden),
              "AmbientColor,DiffuseColor,TransparencyFactor,SpecularColor,SpecularFactor,ShininessExponent");
    EXPECT_EQ(material->Diffuse.Get()[0], 1.0);
    EXPECT_EQ(material->Diffuse.Get()[1], 0.0);
    EXPECT_EQ(material->SpecularFactor.Get(), 0.3);
    EXPECT_EQ(material->Shininess.Get(), 0.5);
    EXPECT_EQ(material->TransparencyFactor.Get(), 1.0);

    // Spelled out as literals instead of reusing the class constants, so a changed constant shows
    // up as a failure.
    const char* const kNames[] = {"DiffuseColor",     "EmissiveColor",     "AmbientColor",
                                  "NormalMap",        "Bump",              "TransparentColor",
                                  "ShininessExponent", "SpecularColor",    "ReflectionColor"};
    // Runs one step past each end, so -1 and 9 must be refused and leave the texture unconnected.
    // A new texture per round keeps the expected connection count at 1 or 0, whatever earlier
    // rounds attached to the shared material.
    for (int channel = -1; channel <= 9; ++channel) {
        SCOPED_TRACE(channel);
        FbxFileTexture* texture = FbxFileTexture::Create(mManager, "t");
        ASSERT_NE(texture, nullptr);
        const bool inRange = channel >= 0 && channel <= 8;
        EXPECT_EQ(AssignTexture(*material, texture, channel), inRange);
        EXPECT_EQ(texture->GetRootProperty().GetDstPropertyCount(), inRange ? 1 : 0);
        if (inRange) { EXPECT_STREQ(texture->GetRootProperty().GetDstProperty(0).GetNameAsText(), kNames[channel]); }
    }
}

TEST_F(MaterialTest, CopyCarriesEveryChannelWithinTheSameClass) {
    FbxSurfacePhong* source = CreatePhongAsTheInterfaceDoes(mManager, "source", 0.1, 0.2, 0.3);
    FbxSurfacePhong* target = FbxSurfacePhong::Create(mManager, "target");
    FbxSurfaceLambert* lambert = FbxSurfaceLambert::Create(mManager, "lambert");
    ASSERT_TRUE(source && target && lambert);
    // The helper leaves this factor alone, so setting it shows that Copy also carries a property
    // outside that sequence.
    source->ReflectionFactor.Set(0.75);
    target->Copy(*source);
    // The two objects have different names, so this equality also depends on the dump leaving the
    // object name out.
    EXPECT_EQ(testing::DumpProperties(*target), testing::DumpProperties(*source));
    const std::string before = testing::DumpProperties(*lambert);
    // Copying a Phong into a Lambert must change nothing, neither the shared properties nor the
    // name, even though both have diffuse and ambient values.
    lambert->Copy(*source);
    EXPECT_EQ(testing::DumpProperties(*lambert), before);
    EXPECT_STREQ(lambert->GetName(), "lambert");
}

// The scene's typed queries and the library's assets count the real classes.
TEST_F(MaterialTest, SceneQueriesAndLibraryAssetsCountMaterialsTexturesAndVideos) {
    FbxScene* scene = FbxScene::Create(mManager, "scene");
    ASSERT_NE(scene, nullptr);
    // Passing the scene instead of the manager is what places these objects in it, and so makes
    // the counts below come out as 2, 1 and 1.
    FbxSurfacePhong* phong = FbxSurfacePhong::Create(scene, "phong");
    FbxSurfaceLambert* lambert = FbxSurfaceLambert::Create(scene, "lambert");
    FbxFileTexture* texture = FbxFileTexture::Create(scene, "wood");
    FbxVideo* video = FbxVideo::Create(scene, "clip");
    ASSERT_TRUE(phong && lambert && texture && video);
    EXPECT_EQ(scene->GetMaterialCount(), 2);
    EXPECT_EQ(scene->GetMaterial(0), phong);
    // With two materials the valid indexes are 0 and 1, so 2 is the first one past the end and
    // gives null.
    EXPECT_EQ(scene->GetMaterial(2), nullptr);
    EXPECT_EQ(scene->FindMaterialByName("lambert"), lambert);
    EXPECT_EQ(scene->GetTextureCount(), 1);
    EXPECT_EQ(scene->GetTexture(0), texture);
    EXPECT_EQ(scene->FindTextureByName("wood"), texture);
    EXPECT_EQ(scene->GetVideoCount(), 1);
    EXPECT_EQ(scene->GetVideo(0), video);
    FbxArray<FbxSurfaceMaterial*> materials;
    scene->FillMaterialArray(materials);
    ASSERT_EQ(materials.GetCount(), 2);
    EXPECT_EQ(materials[1], lambert);

    FbxNode* node = FbxNode::Create(scene, "node");
    ASSERT_NE(node, nullptr);
    // AddMaterial returns the index of the material on the node, which GetMaterial then accepts; a
    // null material gives -1.
    EXPECT_EQ(node->AddMaterial(phong), 0);
    EXPECT_EQ(node->AddMaterial(lambert), 1);
    EXPECT_EQ(node->GetMaterial(1), lambert);
    EXPECT_EQ(node->AddMaterial(nullptr), -1);

    FbxLibrary* library = FbxLibrary::Create(mManager, "library");
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(FbxLibrary::IsAsset(phong));
    EXPECT_TRUE(FbxLibrary::IsAsset(texture));
    EXPECT_FALSE(FbxLibrary::IsAsset(video));
    EXPECT_TRUE(library->AddAsset(phong));
    EXPECT_TRUE(library->AddAsset(texture));
    // A video is not an asset, so it is refused and the count stays at 2 after three attempts.
    EXPECT_FALSE(library->AddAsset(video));
    EXPECT_EQ(library->GetAssetCount(), 2);
    EXPECT_EQ(library->GetAsset(1), texture);
}

// A material imported into a library brings the texture on its channel,
// and both count as assets there.
TEST_F(MaterialTest, LibraryImportMovesAMaterialWithItsChannelTexture) {
    FbxLibrary* library = FbxLibrary::Create(mManager, "library");
    FbxDocument* document = FbxDocument::Create(mManager, "document");
    ASSERT_TRUE(library && document);
    FbxSurfacePhong* material = FbxSurfacePhong::Create(document, "phong");
    // Created on the manager, not in the document, so its connection to the diffuse property is
    // the only thing here that ties it to the import.
    FbxFileTexture* texture = FbxFileTexture::Create(mManager, "wood");
    ASSERT_TRUE(material && texture);
    ASSERT_TRUE(material->Diffuse.ConnectSrcObject(texture));
    EXPECT_TRUE(library->ImportAssets(document));
    EXPECT_TRUE(library->IsMember(material));
    EXPECT_TRUE(library->IsMember(texture));
    EXPECT_EQ(library->GetAssetCount(), 2);
    // The import moves the material out of the document instead of copying it, and the texture
    // connection must survive the move.
    EXPECT_EQ(document->GetMemberCount(), 0);
    EXPECT_TRUE(material->Diffuse.IsConnectedSrcObject(texture));
}

TEST(MaterialMemoryTest, AFailedCreationGivesNullConnectsNothingAndLeaksNothing) {
    // Makes the nth allocation fail, with n growing until creation finishes before reaching it. If
    // creation needed five allocations, rounds 1 to 5 would each hit a failure and round 6 would
    // end the loop.
    for (long n = 1;; ++n) {
        testing::CountingAllocator counter;
        FbxManager* manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        FbxScene* scene = FbxScene::Create(manager, "scene");
        ASSERT_NE(scene, nullptr);
        // Armed only after the manager and scene exist, so the count covers the material's
        // creation alone; FailAt(0) turns it off again before the checks and teardown.
        counter.FailAt(n);
        FbxSurfacePhong* material = FbxSurfacePhong::Create(scene, "phong");
        const bool injected = counter.Injected();
        counter.FailAt(0);
        if (!material) { EXPECT_EQ(scene->GetMaterialCount(), 0) << "allocation " << n; }
        manager->Destroy();
        // Read after the manager is destroyed, so it covers the manager, the scene and whatever a
        // failed creation left half built.
        EXPECT_EQ(counter.Live(), 0) << "allocation " << n;
        if (!injected) {
            // The manager is already gone, so the pointer is only compared here and must not be
            // dereferenced.
            EXPECT_NE(material, nullptr);
            break;
        }
    }
}

TEST(ShadingBareAllocation, TexturesMaterialsAndVideos) {
    testing::CountingAllocator counter;
    FbxManager* manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
    testing::ExpectBareAllocation<FbxTexture>(counter, *manager, &FbxTexture::AllocateBare);
    testing::ExpectBareAllocation<FbxFileTexture>(counter, *manager, &FbxFileTexture::AllocateBare);
    testing::ExpectBareAllocation<FbxProceduralTexture>(counter, *manager, &FbxProceduralTexture::AllocateBare);
    testing::ExpectBareAllocation<FbxSurfaceMaterial>(counter, *manager, &FbxSurfaceMaterial::AllocateBare);
    testing::ExpectBareAllocation<FbxSurfaceLambert>(counter, *manager, &FbxSurfaceLambert::AllocateBare);
    testing::ExpectBareAllocation<FbxVideo>(counter, *manager, &FbxVideo::AllocateBare);
    manager->Destroy();
    // One counter spans all the calls above, so a block left behind by any of these classes shows
    // up here once the manager has been destroyed.
    EXPECT_EQ(counter.Live(), 0);
}

}  // namespace
}  // namespace orvan
