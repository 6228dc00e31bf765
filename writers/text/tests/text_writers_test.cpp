// What the OBJ and DXF writers answer alike: refusals of bad input with
// their texts, and saves that fail whole when a write or an allocation
// fails, the scene keeping its names either way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/folder.h"
#include "io/io_plugin_registry.h"
#include "io/status.h"
#include "scene/document.h"
#include "testing/counting_alloc.h"
#include "writers/text/dxf_writer.h"
#include "writers/text/obj_writer.h"
#include "writers/text/tests/text_test_scene.h"

namespace orvan {
namespace {

using testing::D3;

struct ObjFormat {
    using Writer = FbxObjWriter;
    static constexpr const char* kExtension = "obj";
    static std::vector<std::string> Files() { return {"scene.obj", "scene.mtl"}; }
};
struct DxfFormat {
    using Writer = FbxDxfWriter;
    static constexpr const char* kExtension = "dxf";
    static std::vector<std::string> Files() { return {"scene.dxf"}; }
};

template <class Format>
class TextWritersTest : public testing::TextWriterTest {
protected:
    int FormatIndex() const { return std::string(Format::kExtension) == "obj" ? mObjFormat : mDxfFormat; }
    std::string Target(const std::string& file) const {
        return FbxPathClean(mFolder.At("out/" + file).c_str()).Buffer();
    }

    // A skinned, textured mesh whose name the renaming changes, and a plain
    // one below it.
    void BuildScene() {
        // The DXF writer makes no folders.
        ASSERT_TRUE(FbxPathCreateFolderTree(mFolder.At("out").c_str()));
        FbxNode* node = nullptr;
        FbxMesh* mesh = AddMesh("a b", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, nullptr, &node);
        ASSERT_NE(mesh, nullptr);
        SetNormals(mesh, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
        SetUVs(mesh, {{0, 0}, {1, 0}, {0, 1}});
        FbxSurfacePhong* phong = AddPhong(node, "paint", D3(0.9, 0.45, 0.0));
        ASSERT_NE(phong, nullptr);
        ASSERT_TRUE(mFolder.Write("maps/paint.png", "texels"));
        ASSERT_NE(AddTexture(phong, mFolder.At("maps/paint.png")), nullptr);
        FbxNode* bone = AddSkin(mesh, FbxCluster::eNormalize, 1.0);
        ASSERT_NE(bone, nullptr);
        bone->LclTranslation.Set(D3(1.0, 0.0, 0.0));
        ASSERT_NE(AddMesh("plain", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}, node),
                  nullptr);
    }
    const char* FirstName() const { return mScene->GetRootNode()->GetChild(0)->GetName(); }
};

using Formats = ::testing::Types<ObjFormat, DxfFormat>;
class FormatNames {
public:
    template <class T>
    static std::string GetName(int) {
        return T::kExtension;
    }
};
TYPED_TEST_SUITE(TextWritersTest, Formats, FormatNames);

TYPED_TEST(TextWritersTest, RegistryMakesTheWriterOfItsIndex) {
    // The seventh and eighth formats of the registry.
    EXPECT_EQ(this->FormatIndex(), std::string(TypeParam::kExtension) == "obj" ? 7 : 6);
    FbxWriter* writer = this->mManager->GetIOPluginRegistry()->CreateWriter(this->mManager, this->mExporter,
                                                                            this->FormatIndex());
    ASSERT_NE(writer, nullptr);
    EXPECT_NE(dynamic_cast<typename TypeParam::Writer*>(writer), nullptr);
    EXPECT_EQ(writer->GetIOSettings(), this->mExporter->GetIOSettings());
    FbxDestroyAndFree(writer);
}

TYPED_TEST(TextWritersTest, BadInputIsRefusedWithItsText) {
    FbxStatus status;
    typename TypeParam::Writer writer(this->mManager, this->FormatIndex(), &status);
    EXPECT_FALSE(writer.Write(nullptr));
    EXPECT_EQ(status.GetErrorString(), std::string("Invalid document handle"));
    FbxDocument* document = FbxDocument::Create(this->mManager, "notAScene");
    ASSERT_NE(document, nullptr);
    EXPECT_FALSE(writer.Write(document));
    EXPECT_EQ(status.GetErrorString(), std::string("Document not supported"));
    // Nothing written to no file is no success.
    EXPECT_FALSE(writer.Write(this->mScene));
    EXPECT_EQ(status.GetErrorString(), std::string("File not opened"));

    ASSERT_TRUE(this->mFolder.Write("file", "x"));
    const std::string under = this->mFolder.At(std::string("file/scene.") + TypeParam::kExtension);
    EXPECT_FALSE(writer.FileCreate(under.c_str()));
    EXPECT_EQ(status.GetCode(), FbxStatus::UnknownError);
    EXPECT_EQ(status.GetErrorString(), std::string("File not opened"));
    EXPECT_FALSE(this->Export(this->mScene, under, this->FormatIndex()));
    EXPECT_EQ(this->mError, "File not created");
    EXPECT_EQ(this->mFolder.Read("file"), "x");
}

// The N-th write of any of the format's files failing fails the save with
// "File not written"; the scene keeps its names.
TYPED_TEST(TextWritersTest, FailedWritesFailTheSave) {
    ASSERT_NO_FATAL_FAILURE(this->BuildScene());
    const std::string target = this->Target(TypeParam::Files()[0]);
    for (const std::string& file : TypeParam::Files()) {
        const std::string failing = this->Target(file);
        for (long n = 1;; ++n) {
            SCOPED_TRACE(file + " write " + std::to_string(n));
            FbxStatus status;
            testing::StreamWriter<typename TypeParam::Writer> writer(this->mManager, &status, failing, n);
            writer.SetIOSettings(this->mSettings);
            ASSERT_TRUE(writer.FileCreate(target.c_str()));
            const bool written = writer.Write(this->mScene);
            const bool closed = writer.FileClose();
            EXPECT_STREQ(this->FirstName(), "a b");
            if (!writer.Injected()) {
                EXPECT_TRUE(written && closed) << status.GetErrorString();
                EXPECT_GT(n, 1);
                break;
            }
            EXPECT_FALSE(written);
            EXPECT_EQ(status.GetErrorString(), std::string("File not written"));
            ASSERT_LT(n, 10000);
        }
    }
}

// The names in a folder, one a line.
std::string Entries(const std::string& path) {
    std::string names;
    FbxFolder folder;
    if (!folder.Open(path.c_str())) return names;
    do {
        const FbxString name = folder.GetEntryName();
        if (name != "." && name != "..") names += std::string(name.Buffer()) + "\n";
    } while (folder.Next());
    return names;
}

// A refused allocation anywhere fails the save with its status, or the save
// writes every file whole; the scene keeps its names either way.
TYPED_TEST(TextWritersTest, FailedAllocationsFailTheSaveOrWriteItWhole) {
    ASSERT_NO_FATAL_FAILURE(this->BuildScene());
    const std::string target = this->mFolder.At(std::string("out/scene.") + TypeParam::kExtension);
    std::vector<std::string> good;
    EXPECT_TRUE(this->Export(this->mScene, target, this->FormatIndex())) << this->mError;
    for (const std::string& file : TypeParam::Files()) good.push_back(this->mFolder.Read("out/" + file));
    // A path cut short would put a file elsewhere, most likely in the
    // current folder: that is an empty folder of its own here.
    testing::ScratchTree current;
    ASSERT_TRUE(current.Ok());
    const FbxString previous = FbxPathGetCurrentFolder();
    ASSERT_TRUE(FbxPathSetCurrentFolder(current.Path().c_str()));
    int failures = 0;
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        bool saved = false;
        bool injected = false;
        {
            testing::CountingAllocator counting;
            counting.FailAt(n);
            saved = this->Export(this->mScene, target, this->FormatIndex());
            injected = counting.Injected();
        }
        EXPECT_EQ(Entries(current.Path()), "");
        EXPECT_STREQ(this->FirstName(), "a b");
        if (!injected) {
            EXPECT_TRUE(saved);
            break;
        }
        if (saved) {
            for (size_t i = 0; i < good.size(); ++i)
                EXPECT_EQ(this->mFolder.Read("out/" + TypeParam::Files()[i]), good[i]);
        } else {
            ++failures;
            EXPECT_NE(this->mCode, 0);
        }
        ASSERT_LT(n, 100000);
    }
    EXPECT_TRUE(FbxPathSetCurrentFolder(previous.Buffer()));
    EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace orvan
