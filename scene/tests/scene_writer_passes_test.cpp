/*
 * Runs two scene passes that prepare textures and checks what they leave behind.
 * ConnectTexturesToNodes turns the textures of a geometry's layer elements into sources of the
 * nodes using that geometry, while CreateVideosForTextures gives objects that name a file a video.
 * The tests build objects in a fresh manager and scene, run the pass, then read back element
 * modes, indices and connections on properties. Nodes and file names have to be in place before
 * the pass runs, because what it does depends on them. Running a pass again must leave the same
 * result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "nodes/light.h"
#include "nodes/node.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "shading/binding_table.h"
#include "shading/file_texture.h"
#include "shading/video.h"

namespace orvan {
namespace {

class SceneWriterPassesTest : public ::testing::Test {
protected:
    // A fatal failure in here keeps the test body from running, so the tests use mManager and
    // mScene without checking them again.
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mScene = FbxScene::Create(mManager, "My Scene");
        ASSERT_NE(mScene, nullptr);
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed, so the manager may still be null.
        if (mManager) mManager->Destroy();
    }

    // Puts a node under the scene's root with the mesh as its attribute, which is what makes the
    // mesh count as used. Calling it twice with one mesh gives that mesh two users.
    FbxNode* UserOf(FbxMesh* mesh, const char* name) {
        FbxNode* node = FbxNode::Create(mScene, name);
        EXPECT_TRUE(node && mScene->GetRootNode()->AddChild(node));
        node->SetNodeAttribute(mesh);
        return node;
    }

    FbxFileTexture* Texture(const char* name) {
        FbxFileTexture* texture = FbxFileTexture::Create(mScene, name);
        EXPECT_NE(texture, nullptr);
        return texture;
    }

    // Copies the index array into a vector, so that one comparison covers both length and values
    // and a failure prints them.
    static std::vector<int> Indices(FbxLayerElementTexture& element) {
        std::vector<int> out;
        for (int i = 0; i < element.GetIndexArray().GetCount(); ++i) out.push_back(element.GetIndexArray().GetAt(i));
        return out;
    }

    // Takes a property rather than an object, because videos are expected on root properties as
    // well as on a table's URL property.
    static int VideoCount(const FbxProperty& target) {
        return target.GetSrcObjectCountByCriteria(FbxCriteria::ObjectType(FbxVideo::ClassId));
    }

    // Gives an empty string when no video is connected, so a missing video shows up as a failed
    // comparison and not as a null dereference. The text is copied into the result before the
    // local name goes away.
    static std::string VideoFile(const FbxProperty& target) {
        FbxVideo* video = static_cast<FbxVideo*>(target.GetSrcObjectOfClass(FbxVideo::ClassId));
        FbxString name;
        return video ? video->GetFileName(name).Buffer() : "";
    }

    FbxManager* mManager = nullptr;
    FbxScene* mScene = nullptr;
};

// Every case has two textures in the direct array. Direct mode starts without indices and gets one
// per texture, {0, 1}. With {0, 5} the 5 lies past the two textures and becomes -1, while 0 stays.
// Plain index mode keeps {1, 7}, although 7 is past the end too, and connects nothing.
TEST_F(SceneWriterPassesTest, TextureElementsBecomeNodeSources) {
    struct Case {
        const char* what;
        FbxLayerElement::ReferenceInformationType mode;
        std::vector<int> indices;
        int users;
        std::vector<int> expected;
    } cases[] = {
        {"direct, two users", FbxLayerElement::eDirect, {}, 2, {0, 1}},
        {"index past the textures", FbxLayerElement::eIndexToDirect, {0, 5}, 1, {0, -1}},
        {"index mode left alone", FbxLayerElement::eIndex, {1, 7}, 1, {1, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Meshes of earlier cases stay in the scene, so the pass meets them again in later rounds.
        FbxMesh* mesh = FbxMesh::Create(mScene, c.what);
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->CreateLayer(), 0);
        FbxLayerElementTexture* element = CreateLayerElementTexture(mesh, "diffuse");
        ASSERT_NE(element, nullptr);
        mesh->GetLayer(0)->SetTextures(eFbxLayerElementTextureDiffuse, element);
        FbxFileTexture* t1 = Texture("t1");
        FbxFileTexture* t2 = Texture("t2");
        element->SetReferenceMode(c.mode);
        element->GetDirectArray().Add(t1);
        element->GetDirectArray().Add(t2);
        for (int index : c.indices) element->GetIndexArray().Add(index);
        std::vector<FbxNode*> users;
        for (int u = 0; u < c.users; ++u) users.push_back(UserOf(mesh, "user"));

        mScene->ConnectTexturesToNodes();
        EXPECT_EQ(Indices(*element), c.expected);
        // Both modes that connect end up as index-to-direct; plain index mode keeps its mode.
        const bool connects = c.mode != FbxLayerElement::eIndex;
        EXPECT_EQ(element->GetReferenceMode(), connects ? FbxLayerElement::eIndexToDirect : c.mode);
        // Connections follow the direct array and not the indices: in the second case no index
        // refers to t2, yet it must be connected. With two users, both nodes get both textures.
        for (FbxNode* node : users) {
            EXPECT_EQ(node->GetRootProperty().IsConnectedSrcObject(t1), connects);
            EXPECT_EQ(node->GetRootProperty().IsConnectedSrcObject(t2), connects);
        }
        // A second run changes nothing and connects nothing twice.
        mScene->ConnectTexturesToNodes();
        EXPECT_EQ(Indices(*element), c.expected);
        // The count would be 4 instead of 2 if the second run had connected t1 and t2 again.
        if (connects) {
            EXPECT_EQ(users[0]->GetRootProperty().GetSrcObjectCountByCriteria(
                          FbxCriteria::ObjectType(FbxFileTexture::ClassId)),
                      2);
        }
    }
}

// A listed geometry is left exactly as it was, whether the pass would have converted its element
// or removed it. The three meshes cover the unlisted, the listed and used, and the listed and
// unused case.
TEST_F(SceneWriterPassesTest, JoinedGeometriesArePassedOver) {
    // Two used meshes and an unused one, each with a direct element of one
    // texture; the joined list names the second and the unused one.
    FbxMesh* meshes[3] = {};
    FbxLayerElementTexture* elements[3] = {};
    FbxFileTexture* textures[3] = {};
    FbxNode* users[2] = {};
    for (int m = 0; m < 3; ++m) {
        meshes[m] = FbxMesh::Create(mScene, ("mesh" + std::to_string(m)).c_str());
        ASSERT_NE(meshes[m], nullptr);
        ASSERT_EQ(meshes[m]->CreateLayer(), 0);
        elements[m] = CreateLayerElementTexture(meshes[m], "diffuse");
        ASSERT_NE(elements[m], nullptr);
        meshes[m]->GetLayer(0)->SetTextures(eFbxLayerElementTextureDiffuse, elements[m]);
        elements[m]->SetReferenceMode(FbxLayerElement::eDirect);
        textures[m] = Texture(("t" + std::to_string(m)).c_str());
        elements[m]->GetDirectArray().Add(textures[m]);
        // The third mesh gets no node and so stays unused.
        if (m < 2) users[m] = UserOf(meshes[m], "user");
    }
    FbxArray<FbxGeometry*> joined;
    ASSERT_GE(joined.Add(meshes[1]), 0);
    ASSERT_GE(joined.Add(meshes[2]), 0);
    // The list is handed over in ascending address order, which need not be the order in which the
    // meshes were created.
    std::sort(joined.GetArray(), joined.GetArray() + joined.GetCount());
    mScene->ConnectTexturesToNodes(joined);

    // Mesh 0 is not listed, so its single texture becomes index 0 and a source of its user.
    EXPECT_EQ(elements[0]->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
    EXPECT_EQ(Indices(*elements[0]), std::vector<int>{0});
    EXPECT_TRUE(users[0]->GetRootProperty().IsConnectedSrcObject(textures[0]));
    EXPECT_EQ(elements[1]->GetReferenceMode(), FbxLayerElement::eDirect);
    EXPECT_TRUE(Indices(*elements[1]).empty());
    EXPECT_FALSE(users[1]->GetRootProperty().IsConnectedSrcObject(textures[1]));
    // Mesh 2 has no user and would lose its element, but being listed protects it.
    EXPECT_EQ(meshes[2]->GetLayer(0)->GetTextures(eFbxLayerElementTextureDiffuse), elements[2]);

    // Without the list, every geometry is joined.
    mScene->ConnectTexturesToNodes();
    // Being passed over earlier does not stop a later run from converting mesh 1, and mesh 2 now
    // loses its element.
    EXPECT_EQ(elements[1]->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
    EXPECT_TRUE(users[1]->GetRootProperty().IsConnectedSrcObject(textures[1]));
    EXPECT_EQ(meshes[2]->GetLayer(0)->GetTextures(eFbxLayerElementTextureDiffuse), nullptr);
}

// A geometry without a node has nothing to connect its textures to, so the pass takes the elements
// off its layer.
TEST_F(SceneWriterPassesTest, UnusedGeometryLosesItsTextureElements) {
    FbxMesh* mesh = FbxMesh::Create(mScene, "unused");
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->CreateLayer(), 0);
    // The three channels are the two ends and the middle of the range checked below, so a removal
    // loop that stops one short at either end would fail.
    for (int channel : {14, 22, 30}) {
        FbxLayerElementTexture* element = CreateLayerElementTexture(mesh, "t");
        ASSERT_NE(element, nullptr);
        mesh->GetLayer(0)->SetTextures(channel, element);
    }
    mScene->ConnectTexturesToNodes();
    for (int channel = 14; channel <= 30; ++channel) EXPECT_EQ(mesh->GetLayer(0)->GetTextures(channel), nullptr);
}

// Covers the sources of a video's name and place: textures, a light's file and a binding table's
// URL. Objects without a file, and the clone of a texture, must get none.
TEST_F(SceneWriterPassesTest, FilesGetOneVideoEach) {
    FbxFileTexture* withFile = Texture("withFile");
    ASSERT_TRUE(withFile->SetFileName("/maps/wood.png"));
    // Has only a relative file name, which is enough to get a video. Its media name "clip" goes to
    // the video, whereas withFile has no media name set and passes on its own name.
    FbxFileTexture* named = Texture("named");
    named->SetMediaName("clip");
    ASSERT_TRUE(named->SetRelativeFileName("maps/stone.png"));
    FbxFileTexture* empty = Texture("empty");
    FbxFileTexture* reference = static_cast<FbxFileTexture*>(withFile->Clone(1, mScene));
    ASSERT_NE(reference, nullptr);

    FbxNode* lamp = FbxNode::Create(mScene, "lamp");
    FbxLight* light = FbxLight::Create(mScene, "light");
    ASSERT_TRUE(lamp && light);
    lamp->SetNodeAttribute(light);
    // The backslashes check that the video's name is cut after the last one, giving "ring.tif",
    // while its file name keeps the full path.
    light->FileName.Set(FbxString("C:\\gobo\\ring.tif"));

    FbxBindingTable* described = FbxBindingTable::Create(mScene, "described");
    FbxBindingTable* bare = FbxBindingTable::Create(mScene, "bare");
    ASSERT_TRUE(described && bare);
    described->DescAbsoluteURL.Set(FbxString("/shaders/a.fx"));

    mScene->CreateVideosForTextures();
    mScene->CreateVideosForTextures();  // what has a video gets no second one

    EXPECT_EQ(VideoCount(withFile->GetRootProperty()), 1);
    EXPECT_EQ(VideoFile(withFile->GetRootProperty()), "/maps/wood.png");
    EXPECT_STREQ(withFile->GetRootProperty().GetSrcObjectOfClass(FbxVideo::ClassId)->GetName(), "withFile");
    // This count is fatal on failure because the next line dereferences the video.
    ASSERT_EQ(VideoCount(named->GetRootProperty()), 1);
    EXPECT_STREQ(named->GetRootProperty().GetSrcObjectOfClass(FbxVideo::ClassId)->GetName(), "clip");
    EXPECT_EQ(VideoCount(empty->GetRootProperty()), 0);
    EXPECT_EQ(VideoCount(reference->GetRootProperty()), 0);

    // The light's video is expected on the node that carries the light.
    ASSERT_EQ(VideoCount(lamp->GetRootProperty()), 1);
    EXPECT_STREQ(lamp->GetRootProperty().GetSrcObjectOfClass(FbxVideo::ClassId)->GetName(), "ring.tif");
    EXPECT_EQ(VideoFile(lamp->GetRootProperty()), "C:\\gobo\\ring.tif");

    // A table's video hangs on the URL property itself and is also a source of the scene's root
    // property. It is named after the table and not after the file.
    ASSERT_EQ(VideoCount(described->DescAbsoluteURL), 1);
    FbxObject* tableVideo = described->DescAbsoluteURL.GetSrcObjectOfClass(FbxVideo::ClassId);
    EXPECT_STREQ(tableVideo->GetName(), "described");
    EXPECT_TRUE(mScene->GetRootProperty().IsConnectedSrcObject(tableVideo));
    EXPECT_EQ(VideoCount(bare->DescAbsoluteURL), 0);
}

}  // namespace
}  // namespace orvan
