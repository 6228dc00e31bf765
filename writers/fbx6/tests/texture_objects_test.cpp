// FBX 6 texture, layered texture and video blocks, the texture loops, and
// the texture layer elements of a geometry.
#include <fstream>
#include <string>
#include <vector>

#include "core/path.h"
#include "core/pointer_map.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "nodes/node.h"
#include "scene/document.h"
#include "scene/user_notification.h"
#include "shading/file_texture.h"
#include "shading/layered_texture.h"
#include "shading/procedural_texture.h"
#include "shading/video.h"
#include "testing/scratch_folder.h"
#include "writers/fbx6/tests/blocks_test_fixture.h"

namespace orvan {
namespace {

using testing::FbxBinaryRecord;

class Fbx6Textures : public testing::Fbx6BlocksTest {};

// Covers both ways of writing textures. For a scene, WriteTextures alone handles file and layered
// textures; for another document, layered textures need a call to WriteLayeredTextures as well.
TEST_F(Fbx6Textures, FileTexturesAndLayersAreWrittenOnceAndProceduralOnesNever) {
    FbxFileTexture* wood = FbxFileTexture::Create(mScene, "wood");
    FbxFileTexture* stone = FbxFileTexture::Create(mScene, "stone");
    FbxFileTexture* moss = FbxFileTexture::Create(mScene, "moss");
    FbxLayeredTexture* layers = FbxLayeredTexture::Create(mScene, "layers");
    ASSERT_TRUE(FbxProceduralTexture::Create(mScene, "noise"));
    ASSERT_TRUE(wood && stone && moss && layers);
    // Joining to the root property makes the textures inputs, in this order, so blend mode i
    // belongs to the i-th texture joined here.
    for (FbxFileTexture* texture : {wood, stone, moss}) ASSERT_TRUE(layers->GetRootProperty().ConnectSrcObject(texture));
    // The one differing mode sits in the middle, so a list shifted by one place would show.
    const int modes[] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(layers->SetTextureBlendMode(i, modes[i]));
    // A texture joined to one of the layered texture's own properties is no
    // input and leaves the inputs' blend modes alone.
    FbxFileTexture* mask = FbxFileTexture::Create(mScene, "mask");
    ASSERT_NE(mask, nullptr);
    FbxProperty slot = FbxProperty::Create(layers->GetRootProperty(), FbxDataTypeNumber, "Mask");
    ASSERT_TRUE(slot.IsValid());
    ASSERT_TRUE(slot.ConnectSrcObject(mask));

    const Records records = Write([&](FbxWriterFbx6Impl& w) { w.WriteTextures(mScene); });
    // The blocks follow the order of creation, with the layered texture among them and mask last.
    // Mask is no input of the layers but still a file texture of the scene, so it gets a block,
    // while the procedural "noise" gets none.
    ASSERT_EQ(Names(records), (std::vector<std::string>{"Texture", "Texture", "Texture", "LayeredTexture", "Texture"}));
    const FbxBinaryRecord& texture = records[0];
    EXPECT_EQ(texture.values.at(0).Text(), "Texture::wood");
    EXPECT_EQ(Line(texture, "Type"), "Type: S\"TextureVideoClip\"");
    EXPECT_EQ(Line(texture, "Version"), "Version: I202");
    const FbxBinaryRecord& layered = records[3];
    EXPECT_EQ(Names(layered), (std::vector<std::string>{"LayeredTexture", "Properties60", "BlendModes"}));
    EXPECT_EQ(Line(layered, "LayeredTexture"), "LayeredTexture: I100");
    // Three modes for three inputs: the texture joined to the "Mask" property adds no fourth.
    EXPECT_EQ(Line(layered, "BlendModes"), "BlendModes: I0 I1 I0");

    // Another document writes its layered textures in a loop of their own:
    // the texture loop leaves them out.
    FbxDocument* library = FbxDocument::Create(mManager, "Library");
    ASSERT_NE(library, nullptr);
    // Only layers and wood are joined to the library. Stone and moss are inputs of layers but not
    // the library's own, so they must not turn up in its blocks.
    ASSERT_TRUE(library->GetRootProperty().ConnectSrcObject(layers));
    ASSERT_TRUE(library->GetRootProperty().ConnectSrcObject(wood));
    const Records document = Write([&](FbxWriterFbx6Impl& w) {
        w.WriteLayeredTextures(library);
        w.WriteTextures(library);
    });
    // Both loops ran, so a texture loop that took layered textures as well would give a second
    // "LayeredTexture" here.
    EXPECT_EQ(Names(document), (std::vector<std::string>{"LayeredTexture", "Texture"}));
}

TEST_F(Fbx6Textures, AnIdenticalReferenceWritesItsVersionAndListOnly) {
    FbxFileTexture* base = FbxFileTexture::Create(mScene, "wood");
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(base->SetFileName("/maps/wood.png"));
    // The reference changes nothing of its base, so its block leaves out what a full one has, such
    // as Type, and doesn't repeat the base's file name.
    FbxFileTexture* copy = ReferenceTo(base);
    ASSERT_NE(copy, nullptr);
    const Records records = Write([&](FbxWriterFbx6Impl& w) { EXPECT_TRUE(w.WriteTexture(copy)); });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Names(records[0]), (std::vector<std::string>{"Version", "Properties60"}));
}

// ---- Videos

/// A clip of `name` in a folder of its own, with the file there or not.
struct Media {
    // The folder has to be declared before path, whose initialiser asks it for a location.
    testing::ScratchFolder folder;
    std::string path;

    Media(const char* name, bool present) : path(folder.At(name)) {
        // The stream is a temporary and closes at the end of the statement, so the bytes are on
        // disk before a test reads the file. When the file isn't wanted, path still points into an
        // existing folder.
        if (present) std::ofstream(path, std::ios::binary) << "pixels";
    }
};

TEST_F(Fbx6Textures, AVideoWithoutPathIsNamedUnderTheFilesFolder) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    FbxVideo* video = FbxVideo::Create(mScene, "Clip");
    ASSERT_NE(video, nullptr);
    // Only the relative name is set, which leaves the writer to build the full one from the folder
    // of the file it writes.
    ASSERT_TRUE(video->SetRelativeFileName("maps/wood.png"));
    Records records;
    // WriteFile is used because the result depends on where the file lies: with scene.fbx in a
    // folder /tmp/a, the video's name becomes /tmp/a/maps/wood.png.
    ASSERT_TRUE(WriteFile(folder.At("scene.fbx"), true,
                          [&](FbxWriterFbx6Impl& w) { w.WriteVideos(mScene); }, records));
    ASSERT_EQ(Names(records), (std::vector<std::string>{"Video"}));
    const FbxBinaryRecord& block = records[0];
    EXPECT_EQ(block.values.at(1).Text(), "Clip");
    EXPECT_EQ(Names(block),
              (std::vector<std::string>{"Type", "Properties60", "UseMipMap", "Filename", "RelativeFilename"}));
    // A temporary folder on Windows is a drive path, whose names use '\\'.
    EXPECT_EQ(Line(block, "Filename"),
              "Filename: S\"" + std::string(FbxPathClean(folder.At("maps/wood.png").c_str()).Buffer()) + "\"");
#ifdef _WIN32
    EXPECT_EQ(Line(block, "RelativeFilename"), "RelativeFilename: S\"maps\\wood.png\"");
#else
    EXPECT_EQ(Line(block, "RelativeFilename"), "RelativeFilename: S\"maps/wood.png\"");
#endif
}

TEST_F(Fbx6Textures, EmbeddingIsForBinaryFilesAndReportsMissingMedia) {
    // The notification's log folder goes with a scratch folder.
    const testing::ScratchFolder kitTempFolder;
    // Declared after the folder it points to, so it is destroyed first and the setting never
    // outlives the folder.
    const testing::ScopedKitTempFolder kitTemp(kitTempFolder.Path());
    FbxUserNotification* notification = FbxUserNotification::CreateForManager(mManager, "", "");
    ASSERT_NE(notification, nullptr);
    Media present("clip.png", true);
    Media missing("nowhere.png", false);
    ASSERT_TRUE(present.folder.Ok() && missing.folder.Ok());
    FbxVideo* video = FbxVideo::Create(mScene, "Clip");
    ASSERT_NE(video, nullptr);
    // The option stays on for the rest of the test, so the ASCII part at the end runs with
    // embedding asked for.
    SetOption("Export|AdvOptGrp|Fbx|EMBEDDED", true);

    const std::vector<std::string> embedded = {"Type",     "Properties60", "UseMipMap",        "Version",
                                               "OriginalFormat", "OriginalFilename", "Filename", "RelativeFilename"};
    ASSERT_TRUE(video->SetFileName(present.path.c_str()));
    Records records = Write([&](FbxWriterFbx6Impl& w) {
        // Called directly, WriteVideoContent puts its fields at the top level with no Video block
        // around them, so Names reads them from records itself. Its answer tells whether the media
        // went in.
        EXPECT_TRUE(w.WriteVideoContent(video, FbxString(present.path.c_str()), true));
    });
    std::vector<std::string> withContent = embedded;
    withContent.push_back("Content");
    EXPECT_EQ(Names(records), withContent);

    // A missing file: its names and no content, told to the notification;
    // the loop goes on and answers true.
    ASSERT_TRUE(video->SetFileName(missing.path.c_str()));
    records = Write([&](FbxWriterFbx6Impl& w) {
        EXPECT_FALSE(w.WriteVideoContent(video, FbxString(missing.path.c_str()), true));
    });
    EXPECT_EQ(Names(records), embedded);
    FbxUserNotificationEntry* entry = notification->GetEntry(FbxUserNotification::kEmbedMedia);
    ASSERT_NE(entry, nullptr);
    // An index of 0 or more means that the missing path is among the entry's details, so the user
    // learns which file wasn't embedded.
    EXPECT_GE(entry->FindDetail(missing.path.c_str()), 0);
    records = Write([&](FbxWriterFbx6Impl& w) { w.WriteVideos(mScene); });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Find("Content"), nullptr);

    // ASCII files never embed, whatever the option.
    ASSERT_TRUE(video->SetFileName(present.path.c_str()));
    // The video points to the existing file again, so a missing "Content" can only come from the
    // ASCII format. "RelativeFilename" is looked for first to prove that the block was written at
    // all.
    const std::string ascii = Run(false, [&](FbxWriterFbx6Impl& w) { w.WriteVideos(mScene); }).Text();
    EXPECT_NE(ascii.find("RelativeFilename"), std::string::npos);
    EXPECT_EQ(ascii.find("Content"), std::string::npos);
    // The fields that go with embedding, such as "OriginalFormat", disappear together with the
    // content.
    EXPECT_EQ(ascii.find("OriginalFormat"), std::string::npos);
    // Done while kitTempFolder still exists, since the notification's log folder lies in it and
    // the local folder goes when the test returns.
    FbxUserNotification::DestroyForManager(mManager);
}

// ---- Texture layer elements

TEST_F(Fbx6Textures, TextureElementsNameTheNodesTexturesByPosition) {
    FbxNode* node = FbxNode::Create(mScene, "Holder");
    FbxMesh* mesh = FbxMesh::Create(mScene, "Mesh");
    FbxFileTexture* wood = FbxFileTexture::Create(mScene, "wood");
    FbxFileTexture* loose = FbxFileTexture::Create(mScene, "loose");
    ASSERT_TRUE(node && mesh && wood && loose);
    ASSERT_TRUE(mScene->GetRootNode()->AddChild(node));
    (void)node->SetNodeAttribute(mesh);  // the node had no attribute before
    ASSERT_EQ(node->GetNodeAttribute(), mesh);
    // Only wood is joined to the node, which makes it the node's texture 0. Loose is in the
    // element's direct array alone and so has no position on the node.
    ASSERT_TRUE(node->GetRootProperty().ConnectSrcObject(wood));
    ASSERT_GE(mesh->CreateLayer(), 0);
    ASSERT_GE(mesh->CreateLayer(), 0);
    // Layer 0: diffuse by index to the textures, one of them not the node's;
    // layer 1: a direct element, which files do not carry.
    auto* diffuse = static_cast<FbxLayerElementTexture*>(
        mesh->GetLayer(0)->CreateLayerElementOfType(eFbxLayerElementTextureDiffuse));
    auto* bump = static_cast<FbxLayerElementTexture*>(
        mesh->GetLayer(1)->CreateLayerElementOfType(24));
    ASSERT_TRUE(diffuse && bump);
    diffuse->SetName("paint");
    diffuse->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    diffuse->SetMappingMode(FbxLayerElement::eByPolygon);
    diffuse->SetBlendMode(static_cast<FbxLayerElementBlendMode>(1));
    diffuse->GetDirectArray().Add(wood);
    diffuse->GetDirectArray().Add(loose);
    for (int index : {0, 1, -1, 0}) diffuse->GetIndexArray().Add(index);
    bump->SetReferenceMode(FbxLayerElement::eDirect);

    FbxPointerMap map;
    const Records records = Write([&](FbxWriterFbx6Impl& w) {
        // The element writer is called without its model here, so the current node has to be set
        // by hand; texture positions are looked up on it.
        w.mCurrentNode = node;
        w.WriteTextureLayerElements(mesh, &map);
    });
    ASSERT_EQ(records.size(), 1u);
    const FbxBinaryRecord& block = records[0];
    EXPECT_EQ(block.name, "LayerElementTexture");
    EXPECT_EQ(block.values.at(0).integer, 0);
    EXPECT_EQ(testing::DumpRecords(block.children),
              "Version: I101\n"
              "Name: S\"paint\"\n"
              "MappingInformationType: S\"ByPolygon\"\n"
              "ReferenceInformationType: S\"IndexToDirect\"\n"
              "BlendMode: S\"Add\"\n"
              "TextureAlpha: D1\n"
              "TextureId: I0 I-1 I-1 I0\n");
    int at = -1;
    // Find returns the stored value and puts the place of the entry in at. The stored value is 0,
    // the element's number in its block header, so at is checked as well to show that an entry was
    // found.
    EXPECT_EQ(map.Find(reinterpret_cast<uintptr_t>(diffuse), &at), 0u);
    EXPECT_GE(at, 0);
    (void)map.Find(reinterpret_cast<uintptr_t>(bump), &at);
    // The direct element was skipped, so it must not be in the map either; an entry would let a
    // layer refer to a block that isn't in the file.
    EXPECT_EQ(at, -1);

    // A geometry without node, written while no model is current: nothing.
    FbxMesh* alone = FbxMesh::Create(mScene, "Alone");
    ASSERT_NE(alone, nullptr);
    ASSERT_GE(alone->CreateLayer(), 0);
    auto* element = static_cast<FbxLayerElementTexture*>(
        alone->GetLayer(0)->CreateLayerElementOfType(eFbxLayerElementTextureDiffuse));
    ASSERT_NE(element, nullptr);
    // The mode is set to an indexed one so that the empty result comes from the lack of a node,
    // not from the rule that skips direct elements.
    element->SetReferenceMode(FbxLayerElement::eIndex);
    EXPECT_TRUE(Write([&](FbxWriterFbx6Impl& w) { w.WriteTextureLayerElements(alone, nullptr); }).empty());
}

}  // namespace
}  // namespace orvan
