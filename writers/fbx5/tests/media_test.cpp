// The media section of the older FBX 5 layout: short unique names, the
// names the textures and camera backgrounds then carry, embedding in binary
// files only; and the material and texture blocks' value tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "nodes/camera.h"
#include "scene/data_type_registry.h"
#include "shading/file_texture.h"
#include "shading/surface_lambert.h"
#include "shading/surface_material.h"
#include "testing/scratch_folder.h"
#include "writers/fbx5/tests/content_fixture.h"

namespace orvan {
namespace {

using testing::AllOf;
using testing::FbxBinaryRecord;
using testing::Numbers;
using testing::Texts;

// Fixture for three tests on how media, materials and textures are written. Its helpers add
// textures and cameras to the shared `mScene`. A test then either runs single writer calls through
// `Run`, which hands back the binary records they produced, or saves a whole file with `SaveFbx5`
// and reads its bytes.
class Fbx5Media : public testing::Fbx5ContentTest {
protected:
    // `file` may be empty but not null, since its first character is read: an empty string leaves
    // the texture without a file name. A failed creation is reported without ending the test, so
    // callers assert the returned pointer before using it.
    FbxFileTexture* AddTexture(const char* name, const char* file) {
        FbxFileTexture* texture = FbxFileTexture::Create(mScene, name);
        EXPECT_NE(texture, nullptr);
        if (texture && *file) {
            EXPECT_TRUE(texture->SetFileName(file));
        }
        return texture;
    }
    // Unlike `AddTexture`, this sets the name even when it is empty, so "" gives a camera with an
    // empty background name.
    FbxCamera* AddCamera(const char* name, const char* background) {
        FbxCamera* camera = FbxCamera::Create(mScene, name);
        EXPECT_NE(camera, nullptr);
        if (camera) camera->SetBackgroundFileName(background);
        return camera;
    }
};

TEST_F(Fbx5Media, ShortUniqueNamesStoredOnTexturesAndCameras) {
    FbxFileTexture* first = AddTexture("First", "/a/wood.png");
    FbxFileTexture* second = AddTexture("Second", "/b/wood.jpg");
    // The same file as `first` once the "." step is dropped, so it must share the name "wood" and
    // add no clip of its own.
    FbxFileTexture* again = AddTexture("Again", "/a/./wood.png");
    FbxFileTexture* plate = AddTexture("Plate", "/d/plate.png");
    FbxFileTexture* unnamed = AddTexture("Unnamed", "");
    FbxFileTexture* relative = AddTexture("Relative", "maps\\wood.png");
    // Shares the stem "plate" with a texture's file. A camera's media name keeps its extension, so
    // "plate.jpg" does not clash with "plate" and needs no number.
    FbxCamera* camera = AddCamera("Cam", "/c/plate.jpg");
    FbxCamera* plain = AddCamera("Plain", "");
    ASSERT_TRUE(first && second && again && plate && unnamed && relative && camera && plain);
    // A name set beforehand shows that a texture without a file is passed over and its media name
    // left alone.
    unnamed->SetMediaName("kept");
    // Starts at a value no count can have, so a callback that never ran cannot pass the check.
    int count = -1;
    const std::vector<FbxBinaryRecord> records =
        Run([&](FbxWriterFbx5& w) { count = w.WriteMedia(mScene, false); });
    // Eight objects give five clips: `unnamed` and `plain` have no file, and `again` repeats the
    // file of `first`.
    EXPECT_EQ(count, 5);
    EXPECT_EQ(first->GetMediaName(), "wood");
    EXPECT_EQ(second->GetMediaName(), "wood1");
    EXPECT_EQ(again->GetMediaName(), "wood");
    EXPECT_EQ(plate->GetMediaName(), "plate");
    EXPECT_EQ(unnamed->GetMediaName(), "kept");
    // A backslash separates on input: the relative name is a third "wood",
    // its path kept as the host gave it.
    EXPECT_EQ(relative->GetMediaName(), "wood2");
    EXPECT_STREQ(camera->GetBackgroundMediaName(), "plate.jpg");

    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "Media");
    // The clips sit one level down, inside a single "Video" block under "Media".
    ASSERT_EQ(records[0].children.size(), 1u);
    const FbxBinaryRecord& videos = records[0].children[0];
    EXPECT_EQ(videos.name, "Video");
    std::vector<std::string> names, files;
    for (const FbxBinaryRecord& clip : videos.children) {
        names.push_back(clip.values.at(0).Text());
        files.push_back(Texts(&clip, "Filename").at(0));
        // The whole list is compared, so this also proves that no original-file fields or content
        // are written here.
        EXPECT_EQ(testing::ChildNames(clip), (std::vector<std::string>{"Type", "Filename", "RelativeFilename"}));
        EXPECT_EQ(Texts(&clip, "Type"), std::vector<std::string>{"Clip"});
    }
    // Texture clips come first, in the order the textures were created, and the camera's clip
    // follows them.
    EXPECT_EQ(names, (std::vector<std::string>{"wood", "wood1", "plate", "wood2", "plate.jpg"}));
    EXPECT_EQ(files, (std::vector<std::string>{"/a/wood.png", "/b/wood.jpg", "/d/plate.png", "maps\\wood.png",
                                               "/c/plate.jpg"}));
}

// With embedding, a binary file carries the clip's original-file fields and
// its bytes; an ASCII file never does. The texture and the camera refer to
// their media by the stored names.
TEST_F(Fbx5Media, EmbeddingInBinaryFilesOnly) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string image = folder.At("plate.png");
    {
        FILE* f = std::fopen(image.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // `fputs` writes no terminating zero, so the file holds exactly the eight bytes compared
        // with the embedded content below.
        std::fputs("PNGBYTES", f);
        std::fclose(f);
    }
    FbxNode* node = AddNode("Cam");
    // This image is deliberately never created on disk, which gives the missing-file case beside
    // the real "plate.png".
    FbxCamera* camera = AddCamera("CamAttr", (folder.Path() + "/back.jpg").c_str());
    ASSERT_TRUE(node && camera);
    // The camera's "Media" field is looked up below in the record of the node, "Model::Cam", so
    // the camera has to be attached to it.
    node->SetNodeAttribute(camera);
    ASSERT_NE(AddTexture("Plate", image.c_str()), nullptr);
    // Set once for both passes, so only the file format can account for the difference in output.
    ASSERT_TRUE(mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true));
    // 1 saves a binary file, 0 an ASCII one.
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        testing::FailingStream stream;
        ASSERT_TRUE(SaveFbx5(stream, mode)) << Status().GetErrorString();
        const std::string text(stream.Bytes().begin(), stream.Bytes().end());
        if (mode == 0) {
            EXPECT_EQ(text.find("OriginalFilename"), std::string::npos);
            EXPECT_EQ(text.find("Content"), std::string::npos);
            // The clip itself is still written, so the missing fields above are not due to a
            // missing media section.
            EXPECT_NE(text.find("Video: \"plate\""), std::string::npos) << text;
            continue;
        }
        const testing::FbxBinaryFile file = testing::ReadBinary(stream.Bytes());
        ASSERT_FALSE(file.sections.empty());
        const FbxBinaryRecord* media = nullptr;
        const FbxBinaryRecord* model = nullptr;
        // `media` and `model` point into `file`, which must outlive them.
        for (const FbxBinaryRecord& r : file.sections[0].records) {
            if (r.name == "Media") media = &r;
            if (r.name == "Model" && r.values.at(0).Text() == "Model::Cam") model = &r;
        }
        ASSERT_TRUE(media && model);
        const std::vector<const FbxBinaryRecord*> clips = AllOf(media->children.at(0), "Video");
        ASSERT_EQ(clips.size(), 2u);
        EXPECT_EQ(clips[0]->values.at(0).Text(), "plate");
        EXPECT_EQ(testing::ChildNames(*clips[0]),
                  (std::vector<std::string>{"Type", "Version", "OriginalFormat", "OriginalFilename", "Filename",
                                            "RelativeFilename", "Content"}));
        const std::string relative = Texts(clips[0], "RelativeFilename").at(0);
        // On Windows a temporary folder is a drive path, named with '\\'.
        ASSERT_GE(relative.size(), 10u);
        EXPECT_EQ(relative.substr(relative.size() - 9), "plate.png") << relative;
        EXPECT_TRUE(relative[relative.size() - 10] == '/' || relative[relative.size() - 10] == '\\') << relative;
        const std::vector<uint8_t>& bytes = clips[0]->Find("Content")->values.at(0).bytes;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "PNGBYTES");
        // A file that is not there is named, with no bytes.
        EXPECT_EQ(clips[1]->values.at(0).Text(), "back.jpg");
        EXPECT_EQ(Texts(model, "Media"), std::vector<std::string>{"back.jpg"});
    }
}

// Material values by class; animated channels named in the file's order;
// the texture's enumerations by name.
TEST_F(Fbx5Media, MaterialAndTextureValues) {
    // The plain base class is used so that only the two properties created below exist, leaving
    // ambient absent.
    FbxSurfaceMaterial* plain = FbxSurfaceMaterial::Create(mScene, "Plain");
    ASSERT_NE(plain, nullptr);
    FbxProperty color = FbxProperty::Create(plain->GetRootProperty(), FbxDataTypeColor, FbxSurfaceMaterial::kDiffuse);
    FbxProperty factor = FbxProperty::Create(plain->GetRootProperty(), FbxDataTypeNumber, FbxSurfaceMaterial::kTransparencyFactor);
    ASSERT_TRUE(color.IsValid() && factor.IsValid());
    ASSERT_TRUE(color.Set(FbxDouble3{{0.5, 1.0, 0.0}}));
    ASSERT_TRUE(factor.Set(0.25));
    const FbxWriterFbx5::MaterialValues values = FbxWriterFbx5::GetMaterialValues(*plain);
    EXPECT_EQ(values.mDiffuse[1], 1.0);  // no factor: times 1
    EXPECT_EQ(values.mAmbient[0], 0.0);  // absent
    // With no transparent colour set, alpha is 1 - 0.25 = 0.75.
    EXPECT_EQ(values.mAlpha, 0.75);      // the factor alone

    FbxFileTexture* texture = FbxFileTexture::Create(mScene, "Odd");
    ASSERT_NE(texture, nullptr);
    texture->SetMappingType(eFbxTextureMappingCylindrical);
    texture->SetTextureUse(eFbxTextureUseBumpNormalMap);
    texture->SetPlanarMappingNormal(eFbxTexturePlanarNormalZ);
    const std::vector<FbxBinaryRecord> records = Run([&](FbxWriterFbx5& w) {
        // Flags go by position: indices 1, 3 and 6 are set. The file names emissive before
        // diffuse, so its order differs from that of the flags.
        uint8_t materialFlags[7] = {0, 1, 0, 1, 0, 0, 1};  // diffuse, emissive, shininess
        uint8_t textureFlags[4] = {0, 1, 0, 1};           // rotation, alpha
        // Both maps hold plain addresses as integers, from the object to its flag array, and copy
        // no flags. The arrays must therefore stay alive while the two write calls look them up.
        ASSERT_TRUE(w.mMaterialFlags.Add(reinterpret_cast<uintptr_t>(plain), reinterpret_cast<uintptr_t>(materialFlags)));
        ASSERT_TRUE(w.mTextureFlags.Add(reinterpret_cast<uintptr_t>(texture), reinterpret_cast<uintptr_t>(textureFlags)));
        w.WriteMaterial(plain);
        w.WriteTexture(texture);
        // The flag arrays are local to this callback, so the entries are removed before it returns
        // and leaves their addresses dangling.
        w.mMaterialFlags.Clear();
        w.mTextureFlags.Clear();
    });
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(Texts(&records[0], "ShadingModel"), std::vector<std::string>{"unknown"});
    EXPECT_EQ(Texts(&records[0], "AnimatedProperty"), (std::vector<std::string>{"Emissive", "Diffuse", "Shininess"}));
    // The "Animated" fields repeat the same names in the same order.
    EXPECT_EQ(Texts(&records[0], "Animated"), Texts(&records[0], "AnimatedProperty"));
    EXPECT_EQ(Texts(&records[1], "Texture_Mapping_Type"), std::vector<std::string>{"Cylindrical"});
    EXPECT_EQ(Texts(&records[1], "TextureUse"), std::vector<std::string>{"BumpNormalMap"});
    EXPECT_EQ(Texts(&records[1], "Texture_Planar_Mapping_Normal"), std::vector<std::string>{"Z"});
    EXPECT_EQ(Texts(&records[1], "Animated"), (std::vector<std::string>{"Rotation", "Alpha"}));
}

}  // namespace
}  // namespace orvan
