// What the OBJ and DXF writers answer alike: refusals of bad input with
// their texts, and saves that fail whole when a write or an allocation
// fails, the scene keeping its names either way.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/folder.h"
#include "geometry/nurbs_surface.h"
#include "nodes/null.h"
#include "io/io_plugin_registry.h"
#include "io/status.h"
#include "scene/document.h"
#include "io/fbx/array_compressor.h"
#include "testing/counting_alloc.h"
#include "testing/thread_count.h"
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

    // A scene whose runs of lines take several pieces each: a grid of
    // triangles (and one quad, triangulated for the write) with normals and
    // UVs by polygon vertex, two materials by row, the first with a texture
    // (so the UVs are listed by polygon), a skin of three clusters (one
    // listing its points backwards, one link moved after binding), a blend
    // shape half on, and points whose text is long (1e300, -1e13) or sits on
    // a rounding tie (1/128), so that some pieces end early; a long node name
    // makes each DXF record long. Beside it a plain mesh with the same points.
    void BuildWorkerScene(int side) {
        FbxScene* scene = this->mScene;
        std::vector<testing::Xyz> points;
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) points.push_back({i * 0.37 - 3.0, j * 0.29, (i * j % 7) * 0.125});
        // Enough points of three hundred digits to run a piece out of room.
        for (size_t k = 100; k < 300; ++k) points[k] = {1.5e300, -2.5e299, 1e298 * static_cast<double>(k)};
        points[17] = {1e300, -0.0, 1.0 / 128};
        points[18] = {-1e13, 3.0 / 128, 0.0000005};
        points[static_cast<size_t>(side) * side - 5] = {-1e300, 5e-7, -2.5e-7};
        // Triangles: the kit's triangulation of larger polygons takes long
        // under the sanitizers. The last cell is a quad all the same.
        std::vector<std::vector<int>> quads;
        for (int j = 0; j + 1 < side; ++j)
            for (int i = 0; i + 1 < side; ++i) {
                const int a = j * side + i, b = a + 1, c = a + side + 1, d = a + side;
                if (j + 2 == side && i + 2 == side) {
                    quads.push_back({a, b, c, d});
                    continue;
                }
                quads.push_back({a, b, c});
                quads.push_back({a, c, d});
            }
        FbxNode* node = nullptr;
        FbxMesh* mesh = this->AddMesh(std::string(300, 'g').append(" grid").c_str(), points, quads, nullptr, &node);
        ASSERT_NE(mesh, nullptr);
        const int corners = mesh->GetPolygonVertexCount();
        FbxLayerElementNormal* normals = mesh->CreateElementNormal();
        FbxLayerElementUV* uvs = mesh->CreateElementUV("map1", eFbxLayerElementTextureDiffuse);
        ASSERT_TRUE(normals && uvs);
        normals->SetMappingMode(FbxLayerElement::eByPolygonVertex);
        uvs->SetMappingMode(FbxLayerElement::eByPolygonVertex);
        for (int v = 0; v < corners; ++v) {
            const int point = mesh->GetPolygonVertices()[v];
            ASSERT_GE(normals->GetDirectArray().Add(FbxVector4(0.1 * (point % 5), 1.0, -0.5, 0.0)), 0);
            ASSERT_GE(uvs->GetDirectArray().Add(FbxVector2((point % side) / 7.0, (point / side) / 3.0)), 0);
        }
        FbxSurfacePhong* first = this->AddPhong(node, "first", D3(1, 0, 0));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(this->AddPhong(node, "second", D3(0, 1, 0)), nullptr);
        ASSERT_NE(this->AddTexture(first, "first.png"), nullptr);
        auto& indices = mesh->GetLayer(0)->GetElementType4()->GetIndexArray();
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) indices.SetAt(p, p / (2 * (side - 1)) % 2);

        FbxSkin* skin = FbxSkin::Create(scene, "skin");
        ASSERT_NE(skin, nullptr);
        ASSERT_GE(mesh->AddDeformer(skin), 0);
        for (int c = 0; c < 3; ++c) {
            FbxNode* bone = this->AddNode(("bone" + std::to_string(c)).c_str());
            FbxCluster* cluster = FbxCluster::Create(scene, "");
            ASSERT_TRUE(bone && cluster);
            bone->LclTranslation.Set(D3(c, 0.5 * c, 0));
            cluster->SetLink(bone);
            cluster->SetLinkMode(FbxCluster::eTotalOne);
            cluster->SetTransformMatrix(node->EvaluateGlobalTransform());
            cluster->SetTransformLinkMatrix(bone->EvaluateGlobalTransform());
            const int count = static_cast<int>(points.size());
            for (int k = 0; k < count; ++k) {
                const int point = c == 1 ? count - 1 - k : k;
                if (point % 3 == c || point % 5 == c) cluster->AddControlPointIndex(point, 0.25 + 0.125 * c);
            }
            ASSERT_TRUE(skin->AddCluster(cluster));
            if (c == 2) bone->LclRotation.Set(D3(0, 0, 30));
        }
        std::vector<testing::Xyz> raised = points;
        for (testing::Xyz& p : raised) p[2] += 1.0;
        FbxBlendShapeChannel* channel = this->AddShapes(mesh, {{100.0, raised}});
        ASSERT_NE(channel, nullptr);
        channel->DeformPercent.Set(50.0);
        ASSERT_NE(this->AddMesh("plain", points, quads), nullptr);
    }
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

class TextNodeListTest : public testing::TextWriterTest {};

TEST_F(TextNodeListTest, ListsTheChosenKindsInWalkOrderAndCountsEveryNode) {
    // root -> a (mesh) -> b (null) -> c (mesh); root -> d (NURBS surface) -> e
    FbxNode* a = AddNode("a", FbxMesh::Create(mScene, "am"));
    FbxNode* b = AddNode("b", FbxNull::Create(mScene, "bn"), a);
    FbxNode* c = AddNode("c", FbxMesh::Create(mScene, "cm"), b);
    FbxNode* d = AddNode("d", FbxNurbsSurface::Create(mScene, "ds"));
    FbxNode* e = AddNode("e", nullptr, d);
    ASSERT_TRUE(a && b && c && d && e);
    const auto names = [](const FbxArray<FbxNode*>& nodes) {
        std::string text;
        for (int i = 0; i < nodes.GetCount(); ++i) text += std::string(nodes[i]->GetName()) + ";";
        return text;
    };
    const int meshes[] = {eFbxAttributeMesh};
    const int kinds[] = {eFbxAttributeMesh, eFbxAttributeNurbsSurface, eFbxAttributeNull};
    FbxArray<FbxNode*> listed;
    int walked = -1;
    ASSERT_TRUE(FbxTextListNodes(mScene->GetRootNode(), false, meshes, 1, listed, walked));
    EXPECT_EQ(names(listed), "a;c;");
    EXPECT_EQ(walked, 5);
    ASSERT_TRUE(FbxTextListNodes(mScene->GetRootNode(), true, kinds, 3, listed, walked));
    EXPECT_EQ(names(listed), "a;b;c;d;");
    EXPECT_EQ(walked, 6);
    ASSERT_TRUE(FbxTextListNodes(nullptr, true, kinds, 3, listed, walked));
    EXPECT_EQ(listed.GetCount(), 0);
    EXPECT_EQ(walked, 0);
    {
        testing::CountingAllocator counting;
        counting.FailAt(1);
        EXPECT_FALSE(FbxTextListNodes(mScene->GetRootNode(), true, kinds, 3, listed, walked));
    }
}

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

// The files are the same whatever the number of workers, and no worker
// outlives a save: the runs are cut by their lines alone, and each line's
// text depends on its record alone. The plain mesh's points are what the C
// library's printf gives for them.
TYPED_TEST(TextWritersTest, TheBytesDoNotDependOnTheWorkers) {
    ASSERT_NO_FATAL_FAILURE(this->BuildWorkerScene(70));
    const bool obj = std::string(TypeParam::kExtension) == "obj";
    const std::string file = std::string("scene.") + TypeParam::kExtension;
    const int threads = testing::ProcessThreadCount();
    std::string one;
    for (int workers : {1, 2, 3, 8}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        FbxSetArrayCompressWorkers(workers);
        const std::string bytes = this->Save(file, this->FormatIndex());
        FbxSetArrayCompressWorkers(0);
        EXPECT_EQ(testing::ProcessThreadCount(), threads);
        if (workers == 1)
            one = bytes;
        else
            EXPECT_TRUE(bytes == one) << bytes.size() << " bytes, " << one.size() << " with one worker";
    }
    // The plain mesh's points, placed where its node is, as printf prints them.
    FbxNode* root = this->mScene->GetRootNode();
    FbxNode* plain = root->GetChild(root->GetChildCount() - 1);
    ASSERT_STREQ(plain->GetName(), "plain");
    const FbxAffineMatrix global = plain->EvaluateGlobalTransform();
    const FbxMesh* mesh = plain->GetMesh();
    std::string expected = obj ? "\ng plain\n" : "";
    for (int k = 0; k < mesh->GetControlPointsCount(); ++k) {
        const FbxVector4 p = global.MultT(mesh->GetControlPoints()[k]);
        char line[1024];
        if (obj)
            std::snprintf(line, sizeof line, "v %f %f %f\n", p[0], p[1], p[2]);
        else
            std::snprintf(line, sizeof line, "  0\nVERTEX\n  8\nplain\n 10\n%f\n 20\n%f\n 30\n%f\n 70\n   192\n", p[0],
                          p[1], p[2]);
        expected += line;
    }
    // Found by its start, then compared once: a search for the whole text
    // would compare it at every blank under the sanitizers.
    const size_t start = one.find(obj ? "\ng plain\n" : "  0\nVERTEX\n  8\nplain\n");
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(one.compare(start, expected.size(), expected), 0);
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
