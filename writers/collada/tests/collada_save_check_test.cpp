// The save check over the Collada writer: the scene comes out of a good
// save, of a save whose allocations fail one at a time and of a save whose
// file writes fail from each byte on as it went in, and a failed save leaves
// the previous file with no temporary beside it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "nodes/camera.h"
#include "shading/file_texture.h"
#include "shading/surface_phong.h"
#include "testing/save_check.h"
#include "testing/scratch_folder.h"
#include "testing/surface_scene.h"
#include "writers/collada/tests/collada_fixture.h"

namespace orvan {
namespace {

// The Collada writer takes back every change it makes; only the exporter's
// record of the last save's path stays.
const std::vector<testing::KeptChange> kColladaKeptChanges = {
    {"the document's URL", "the scene records the path of its last save", {"DocumentUrl "}, true},
};

class ColladaSaveCheck : public testing::ColladaWriterTest,
                         public ::testing::WithParamInterface<testing::SaveSweep> {
protected:
    // Beside the check's own fixture, what the Collada writer changes for a
    // save: a namespaced camera (renamed, its post-rotation turned), quads
    // (triangulated on a copy) under two materials, a texture that does not
    // use the model's material (a material made for the save), and two
    // triangles under the same materials (the host's mesh gets a layer,
    // texture layer elements and a material element of the save's).
    void AddColladaContent() {
        FbxMesh* quads = AddCube("ns:box");
        ASSERT_NE(quads, nullptr);
        ASSERT_NE(AddFaceUVs(quads, 0, "map"), nullptr);
        FbxNode* node = quads->GetNode(0);
        FbxSurfacePhong* red = FbxSurfacePhong::Create(mScene, "red");
        FbxSurfacePhong* blue = FbxSurfacePhong::Create(mScene, "blue");
        ASSERT_TRUE(red && blue && node->AddMaterial(red) >= 0 && node->AddMaterial(blue) >= 0);
        ASSERT_NE(SetMaterialIndices(quads, FbxLayerElement::eByPolygon, {0, 1, 0, 1, 0, 1}), nullptr);
        FbxFileTexture* decal = FbxFileTexture::Create(mScene, "decal");
        ASSERT_TRUE(decal && decal->SetFileName("C|/maps/decal.png"));
        decal->SetMaterialUse(eFbxFileTextureDefaultMaterial);
        ASSERT_TRUE(blue->Diffuse.ConnectSrcObject(decal));

        FbxMesh* tiles = mTiles = FbxMesh::Create(mScene, "ns:tilesMesh");
        ASSERT_TRUE(tiles && tiles->InitControlPoints(4));
        for (int i = 0; i < 4; ++i) (void)tiles->SetControlPointAt(FbxVector4(i % 2, i / 2, 0.0, 1.0), i);
        for (const auto& triangle : {std::vector<int>{0, 1, 3}, std::vector<int>{0, 3, 2}}) {
            tiles->BeginPolygon();
            for (int v : triangle) tiles->AddPolygon(v);
            tiles->EndPolygon();
        }
        FbxNode* tileNode = AddNode("ns:tiles", tiles);
        ASSERT_TRUE(tileNode && (tiles->GetLayerCount() > 0 || tiles->CreateLayer() == 0));
        FbxLayerElementUV* uv = CreateLayerElementType6(tiles, "tileMap");
        ASSERT_NE(uv, nullptr);
        uv->SetMappingMode(FbxLayerElement::eByControlPoint);
        uv->SetReferenceMode(FbxLayerElement::eDirect);
        for (int i = 0; i < 4; ++i) (void)uv->GetDirectArray().Add(FbxVector2(i % 2, i / 2));
        tiles->GetLayer(0)->SetUVs(uv);
        ASSERT_TRUE(tileNode->AddMaterial(blue) >= 0 && tileNode->AddMaterial(red) >= 0);
        ASSERT_NE(SetMaterialIndices(tiles, FbxLayerElement::eByPolygon, {0, 1}), nullptr);

        FbxCamera* camera = FbxCamera::Create(mScene, "ns:camShape");
        ASSERT_NE(camera, nullptr);
        AddNode("ns:cam", camera);
    }

    // The layers of the triangles' mesh, which the scene's dump leaves out:
    // their number, the elements the mesh owns, and the element of each
    // slot of its first layer that the save's conversion fills.
    std::string TileLayers() const {
        const FbxLayer* layer = mTiles->GetLayer(0);
        std::ostringstream text;
        text << mTiles->GetLayerCount() << " layers, " << mTiles->GetOwnedElementCount() << " elements:";
        for (int i = 0; i < mTiles->GetOwnedElementCount(); ++i) text << " " << mTiles->GetOwnedElement(i);
        text << "; UV " << layer->GetUVs() << ", materials " << layer->GetElementType4() << ", textures "
             << layer->GetTextures(eFbxLayerElementTextureDiffuse);
        return text.str();
    }

    FbxMesh* mTiles = nullptr;
};

TEST_P(ColladaSaveCheck, TheSceneComesOutAsItWentIn) {
#if defined(_WIN32)
    if (GetParam() == testing::SaveSweep::eFileWrites) GTEST_SKIP() << "no limit on the file size on Windows";
#endif
    testing::ScopedFixedDate date;
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    ASSERT_EQ(testing::BuildSaveCheckScene(*mScene), "");
    ASSERT_NO_FATAL_FAILURE(AddColladaContent());
    const std::string layers = TileLayers();
    const testing::SaveCheckFormat collada{mFormat, nullptr, true};
    EXPECT_EQ(testing::CheckSaveLeavesScene(*mScene, collada, GetParam(), kColladaKeptChanges, folder.Path()), "");
    EXPECT_EQ(TileLayers(), layers);
    // One more save through the suite's export, for its schema check.
    (void)Save();
}

// A skinned, morphed patch is written through a sampled copy whose skin
// copy links the host's joints while the document is built: it all goes
// again, whatever the save's outcome.
TEST_P(ColladaSaveCheck, SurfacesComeOutAsTheyWentIn) {
#if defined(_WIN32)
    if (GetParam() == testing::SaveSweep::eFileWrites) GTEST_SKIP() << "no limit on the file size on Windows";
#endif
    testing::ScopedFixedDate date;
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    testing::SurfaceScene surfaces;
    ASSERT_TRUE(testing::MakeSurfaceScene(mManager, surfaces));
    const testing::SaveCheckFormat collada{mFormat, nullptr, true};
    EXPECT_EQ(
        testing::CheckSaveLeavesScene(*surfaces.scene, collada, GetParam(), kColladaKeptChanges, folder.Path()),
        "");
    EXPECT_TRUE(Export(surfaces.scene, mPath)) << mError;
}

std::string SweepName(const ::testing::TestParamInfo<testing::SaveSweep>& info) {
    return info.param == testing::SaveSweep::eAllocations ? "Allocations" : "FileWrites";
}

INSTANTIATE_TEST_SUITE_P(FailedAllocationsAndWrites, ColladaSaveCheck,
                         ::testing::Values(testing::SaveSweep::eAllocations, testing::SaveSweep::eFileWrites),
                         SweepName);

}  // namespace
}  // namespace orvan
