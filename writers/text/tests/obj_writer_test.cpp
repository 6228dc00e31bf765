#include "writers/text/obj_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "io/status.h"
#include "shading/surface_lambert.h"
#include "testing/golden_files.h"
#include "testing/run_command.h"
#include "writers/text/tests/text_test_scene.h"

namespace orvan {
namespace {

using testing::D3;
using testing::LinesStartingWith;

class ObjWriterTest : public testing::TextWriterTest {
protected:
    std::string SaveObj(const std::string& relative = "out/scene.obj") { return Save(relative, mObjFormat); }

    // Two meshes of 4 and 3 points, the first placed at (1, 2, 3) with
    // normals, UVs and a textured Phong whose texture lies in another folder;
    // below it a third mesh with the same material and, in a texture element
    // of its own, a texture already beside the OBJ file; the second mesh has
    // no material and a blank in its name.
    void BuildTwoMeshScene() {
        FbxNode* quad = nullptr;
        FbxMesh* quadMesh =
            AddMesh("quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}, nullptr, &quad);
        ASSERT_NE(quadMesh, nullptr);
        quad->LclTranslation.Set(D3(1.0, 2.0, 3.0));
        SetNormals(quadMesh, {{0, 0, 2}, {0, 0, 2}, {0, 0, 2}, {0, 0, 2}});
        SetUVs(quadMesh, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        FbxSurfacePhong* wood = AddPhong(quad, "wood", D3(0.5, 0.25, 0.0));
        ASSERT_NE(wood, nullptr);
        ASSERT_TRUE(mFolder.Write("maps/wood.png", "wood texels"));
        ASSERT_NE(AddTexture(wood, mFolder.At("maps/wood.png")), nullptr);

        ASSERT_NE(AddMesh("my tri", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2}}), nullptr);

        FbxNode* oak = nullptr;
        FbxMesh* oakMesh = AddMesh("oak", {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {{0, 1, 2}}, quad, &oak);
        ASSERT_NE(oakMesh, nullptr);
        ASSERT_GE(oak->AddMaterial(wood), 0);
        FbxLayerElementMaterial* element = oakMesh->CreateElementMaterial();
        element->SetMappingMode(FbxLayerElement::eAllSame);
        element->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        ASSERT_GE(element->GetIndexArray().Add(0), 0);
        ASSERT_TRUE(mFolder.Write("out/oak.png", "old oak"));
        ASSERT_TRUE(mFolder.Write("maps/oak.png", "new oak"));
        FbxFileTexture* oakTexture = FbxFileTexture::Create(mScene, "oak");
        ASSERT_NE(oakTexture, nullptr);
        ASSERT_TRUE(oakTexture->SetFileName(mFolder.At("maps/oak.png").c_str()));
        auto* textures = static_cast<FbxLayerElementTexture*>(
            oakMesh->GetLayer(0)->CreateLayerElementOfType(eFbxLayerElementTextureDiffuse, false));
        ASSERT_NE(textures, nullptr);
        textures->SetMappingMode(FbxLayerElement::eAllSame);
        textures->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        ASSERT_GE(textures->GetDirectArray().Add(oakTexture), 0);
        ASSERT_GE(textures->GetIndexArray().Add(0), 0);
    }

    // One triangle at the origin, (0,0,0) (1,0,0) (0,1,0), on a node "tri".
    FbxMesh* AddTriangle(FbxNode** node = nullptr) {
        return AddMesh("tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, nullptr, node);
    }
};

#if !defined(_WIN32)
// What assimp reads of an OBJ file: each material's name with its opacity,
// and the positions of its meshes, from its dump; "" and nothing when it
// fails.
struct AssimpRead {
    std::map<std::string, double> opacity;
    std::vector<testing::Xyz> positions;
};
AssimpRead ReadWithAssimp(const std::string& obj, const std::string& dump) {
    AssimpRead read;
    int status = 0;
    const std::string out = testing::RunCommand("assimp dump '" + obj + "' '" + dump + "' -x 2>&1", status);
    EXPECT_EQ(status, 0) << out;
    std::ifstream in(dump);
    std::string line, name, key;
    bool positions = false;
    while (std::getline(in, line)) {
        if (line.find("<Positions") != std::string::npos) {
            positions = true;
            continue;
        }
        if (line.find("</Positions>") != std::string::npos) positions = false;
        testing::Xyz p{};
        if (positions && std::sscanf(line.c_str(), "%lf %lf %lf", &p[0], &p[1], &p[2]) == 3) read.positions.push_back(p);
        const size_t k = line.find("key=\"");
        if (k != std::string::npos) {
            key = line.substr(k + 5, line.find('"', k + 5) - k - 5);
            continue;
        }
        // The value follows the line of its type.
        if (line.find("type=\"") != std::string::npos) continue;
        const size_t quote = line.find('"');
        if (key == "?mat.name" && quote != std::string::npos) {
            name = line.substr(quote + 1, line.rfind('"') - quote - 1);
            key.clear();
        } else if (key == "$mat.opacity" && line.find_first_of("0123456789") != std::string::npos) {
            read.opacity[name] = std::atof(line.c_str());
            key.clear();
        }
    }
    std::remove(dump.c_str());
    return read;
}
#endif

TEST_F(ObjWriterTest, TwoMeshesMatchTheirGoldenFiles) {
    ASSERT_NO_FATAL_FAILURE(BuildTwoMeshScene());
    const std::string obj = SaveObj("out/two_meshes.obj");
    const std::string mtl = mFolder.Read("out/two_meshes.mtl");
    testing::MaybeRegenerateGolden("two_meshes.obj", testing::TextBytes(obj));
    testing::MaybeRegenerateGolden("two_meshes.mtl", testing::TextBytes(mtl));
    EXPECT_EQ(testing::HexDiff(testing::ReadGolden("two_meshes.obj"), testing::TextBytes(obj)), "");
    EXPECT_EQ(testing::HexDiff(testing::ReadGolden("two_meshes.mtl"), testing::TextBytes(mtl)), "");

    // What the golden files show, in words: the quad as two triangles with
    // the UVs of their corners, numbers running on across meshes,
    // one entry per pair with "default" taken first, the texture copied
    // beside the file and the one there left alone.
    EXPECT_EQ(LinesStartingWith(obj, "f "),
              (std::vector<std::string>{"f 3/1/3 4/2/4 1/3/1", "f 3/4/3 1/5/1 2/6/2", "f 5 6 7", "f 8 9 10"}));
    EXPECT_EQ(LinesStartingWith(obj, "usemtl "),
              (std::vector<std::string>{"usemtl wood", "usemtl wood1", "usemtl default1"}));
    EXPECT_NE(mtl.find("\nnewmtl default1\nillum 2\n"), std::string::npos);
    EXPECT_EQ(mFolder.Read("out/wood.png"), "wood texels");
    EXPECT_EQ(mFolder.Read("out/oak.png"), "old oak");

    // The scene keeps its names and points, so a second save is the same.
    EXPECT_NE(obj.find("\ng my_tri\n"), std::string::npos);
    EXPECT_STREQ(mScene->GetRootNode()->GetChild(1)->GetName(), "my tri");
    EXPECT_EQ(SaveObj("out/two_meshes.obj"), obj);
    EXPECT_EQ(mFolder.Read("out/two_meshes.mtl"), mtl);
}

#if !defined(_WIN32)
// Debian's assimp reads what the golden files hold: three meshes, the
// materials and the copied texture.
TEST_F(ObjWriterTest, AssimpReadsTheFile) {
    if (!testing::CommandSucceeds("command -v assimp"))
        GTEST_SKIP() << "assimp (Debian's assimp-utils) is not installed";
    int status = 0;
    ASSERT_NO_FATAL_FAILURE(BuildTwoMeshScene());
    (void)SaveObj("out/two_meshes.obj");
    const std::string out =
        testing::RunCommand("assimp info '" + mFolder.At("out/two_meshes.obj") + "' 2>&1", status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Meshes:             3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Vertices:           10\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Faces:              4\n"), std::string::npos) << out;
    EXPECT_NE(out.find("'wood' (prop)"), std::string::npos) << out;
    EXPECT_NE(out.find("'wood1' (prop)"), std::string::npos) << out;
    EXPECT_NE(out.find("'default1' (prop)"), std::string::npos) << out;
    EXPECT_NE(out.find("'wood.png'"), std::string::npos) << out;
    // Both entries of the library are opaque.
    const AssimpRead read = ReadWithAssimp(mFolder.At("out/two_meshes.obj"), mFolder.At("out/two_meshes.xml"));
    for (const char* name : {"wood", "wood1", "default1"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(read.opacity.count(name), 1u);
        EXPECT_EQ(read.opacity.at(name), 1.0);
    }
}
#endif

// Opacity is written as "d" (dissolve), 1 for an opaque material, as the MTL
// format defines it: readers take "Tr" for the transparency, so opaque
// materials written as "Tr 1" came out invisible. assimp reads each
// material's opacity back.
TEST_F(ObjWriterTest, OpacityIsWrittenAsDissolve) {
    FbxNode* node = nullptr;
    FbxMesh* mesh = AddMesh("shape", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}},
                            {{0, 1, 2}, {0, 2, 3}, {1, 4, 2}, {3, 2, 4}}, nullptr, &node);
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(AddPhong(node, "opaque", D3(1, 0, 0)), nullptr);
    FbxSurfacePhong* glass = AddPhong(node, "glass", D3(0, 0, 1));
    ASSERT_NE(glass, nullptr);
    glass->TransparentColor.Set(D3(1, 1, 1));
    glass->TransparencyFactor.Set(0.5);
    FbxSurfaceLambert* matte = FbxSurfaceLambert::Create(mScene, "matte");
    ASSERT_NE(matte, nullptr);
    ASSERT_GE(node->AddMaterial(matte), 0);
    for (int p = 0; p < 3; ++p) mesh->GetLayer(0)->GetElementType4()->GetIndexArray().SetAt(p, p);
    // A mesh without materials takes the default entry, which has no opacity.
    ASSERT_NE(AddTriangle(), nullptr);
    (void)SaveObj();
    const std::string mtl = mFolder.Read("out/scene.mtl");
    EXPECT_EQ(LinesStartingWith(mtl, "d "),
              (std::vector<std::string>{"d 1.000000", "d 0.500000", "d 1.000000"}));
    EXPECT_TRUE(LinesStartingWith(mtl, "Tr").empty());
#if !defined(_WIN32)
    if (!testing::CommandSucceeds("command -v assimp"))
        GTEST_SKIP() << "assimp (Debian's assimp-utils) is not installed";
    const AssimpRead read = ReadWithAssimp(mFolder.At("out/scene.obj"), mFolder.At("out/scene.xml"));
    const std::map<std::string, double> expected = {{"opaque", 1.0}, {"glass", 0.5}, {"matte", 1.0}, {"default1", 1.0}};
    for (const auto& [name, opacity] : expected) {
        SCOPED_TRACE(name);
        ASSERT_EQ(read.opacity.count(name), 1u);
        EXPECT_EQ(read.opacity.at(name), opacity);
    }
#endif
}

// A skinned mesh is baked with its bones where the host put them, pivots and
// pre-rotations and all: as bound it is the host's mesh, and a bone moved
// after binding moves its points by just that much. The file's "v" lines are
// read everywhere, and assimp reads the positions where it can run.
TEST_F(ObjWriterTest, SkinnedPointsLieWhereTheBonesPutThem) {
    FbxNode* head = nullptr;
    FbxMesh* cube = AddBoundCube(&head);
    ASSERT_NE(cube, nullptr);
    const std::vector<testing::Xyz> host = PointsOf(cube);
    const struct {
        const char* name;
        double lift;  // of the head along z, after binding
    } kCases[] = {{"as bound", 0.0}, {"the head moved by 2 along z", 2.0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        head->LclTranslation.Set(D3(0.0, 0.5, c.lift));
        const std::vector<testing::Xyz> expected = HeadLifted(host, c.lift);
        std::vector<testing::Xyz> lines;
        for (const std::string& line : LinesStartingWith(SaveObj(), "v ")) {
            testing::Xyz p{};
            ASSERT_EQ(std::sscanf(line.c_str(), "v %lf %lf %lf", &p[0], &p[1], &p[2]), 3);
            lines.push_back(p);
        }
        ASSERT_EQ(lines.size(), expected.size());
        for (size_t k = 0; k < lines.size(); ++k)
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(lines[k][i], expected[k][i], 1e-9) << "point " << k;
#if !defined(_WIN32)
        if (!testing::CommandSucceeds("command -v assimp")) continue;
        // assimp gives each face its own corners: every corner is a point of
        // the host's, and every point is some corner.
        const AssimpRead read = ReadWithAssimp(mFolder.At("out/scene.obj"), mFolder.At("out/scene.xml"));
        auto near = [](const testing::Xyz& a, const testing::Xyz& b) {
            return std::fabs(a[0] - b[0]) <= 1e-9 && std::fabs(a[1] - b[1]) <= 1e-9 && std::fabs(a[2] - b[2]) <= 1e-9;
        };
        EXPECT_EQ(read.positions.size(), 36u);
        for (const testing::Xyz& p : read.positions)
            EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [&](const testing::Xyz& e) { return near(p, e); }))
                << p[0] << " " << p[1] << " " << p[2];
        for (const testing::Xyz& e : expected)
            EXPECT_TRUE(std::any_of(read.positions.begin(), read.positions.end(),
                                    [&](const testing::Xyz& p) { return near(p, e); }))
                << e[0] << " " << e[1] << " " << e[2];
#endif
    }
}

// Only the file-name part is lowered; the library sits beside the OBJ file in
// the folder as given, and without ".obj" there is none.
TEST_F(ObjWriterTest, MaterialLibraryFollowsTheFileName) {
    FbxNode* node = nullptr;
    ASSERT_NE(AddTriangle(&node), nullptr);
    ASSERT_NE(AddPhong(node, "red", D3(1, 0, 0)), nullptr);
    const struct {
        const char* obj;
        const char* mtl;
    } kCases[] = {{"Out/Scene.OBJ", "Out/scene.mtl"},
                  {"Mixed.Obj/scene.obj", "Mixed.Obj/scene.mtl"},
                  {"plain/scene", nullptr},
                  {"other/scene.objx", nullptr}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.obj);
        const std::string obj = SaveObj(c.obj);
        EXPECT_EQ(LinesStartingWith(obj, "usemtl "), std::vector<std::string>{"usemtl red"});
        if (c.mtl) {
            EXPECT_NE(obj.find("\nmtllib scene.mtl\n\n"), std::string::npos) << obj;
            EXPECT_NE(mFolder.Read(c.mtl).find("\nnewmtl red\n"), std::string::npos);
        } else {
            EXPECT_EQ(obj.find("mtllib"), std::string::npos) << obj;
        }
    }
    EXPECT_EQ(mFolder.Read("plain/scene.mtl"), "<missing>");
    EXPECT_EQ(mFolder.Read("other/scene.mtl"), "<missing>");
    // The entry name replaces the first blank only.
    EXPECT_STREQ(FbxObjWriter::MaterialEntryName("red metal paint").Buffer(), "red_metal paint");
}

TEST_F(ObjWriterTest, SceneWithoutMaterialsWritesNoLibrary) {
    ASSERT_NE(AddTriangle(), nullptr);
    const std::string obj = SaveObj();
    EXPECT_EQ(obj,
              "# \n# Calvorn OBJ file\n# Created with Morwend FBX\n# \ng tri\n"
              "v 0.000000 0.000000 0.000000\nv 1.000000 0.000000 0.000000\nv 0.000000 1.000000 0.000000\n"
              "f 1 2 3\n");
    EXPECT_EQ(mFolder.Read("out/scene.mtl"), "<missing>");
}

// Skins and blend shapes are baked into what is written, never into the
// mesh: the control points stay, and a second save writes the same.
TEST_F(ObjWriterTest, DeformationIsBakedIntoTheWrittenPoints) {
    struct Case {
        const char* name;
        int mode;       // a link mode, or -1 for a blend shape
        double weight;  // of the cluster, or the channel's percent
        bool deform;
        std::vector<double> xs;  // of the three "v" lines
        std::vector<double> zs;
    };
    const Case kCases[] = {
        {"normalize, full weight", FbxCluster::eNormalize, 1.0, true, {1, 2, 1}, {0, 0, 0}},
        {"additive, full weight", FbxCluster::eAdditive, 1.0, true, {1, 2, 1}, {0, 0, 0}},
        {"total one, full weight", FbxCluster::eTotalOne, 1.0, true, {1, 2, 1}, {0, 0, 0}},
        {"normalize, half weight", FbxCluster::eNormalize, 0.5, true, {1, 2, 1}, {0, 0, 0}},
        {"additive, half weight", FbxCluster::eAdditive, 0.5, true, {0.5, 1.5, 0.5}, {0, 0, 0}},
        {"total one, half weight", FbxCluster::eTotalOne, 0.5, true, {0.5, 1.5, 0.5}, {0, 0, 0}},
        {"skin, deformation off", FbxCluster::eNormalize, 1.0, false, {0, 1, 0}, {0, 0, 0}},
        {"shape at 50 of 100", -1, 50.0, true, {0, 1, 0}, {1, 1, 1}},
        {"shape at 100 of 100", -1, 100.0, true, {0, 1, 0}, {2, 2, 2}},
        {"shape at 0", -1, 0.0, true, {0, 1, 0}, {0, 0, 0}},
        {"in-between at 75 of 50 and 100", -2, 75.0, true, {0, 1, 0}, {3, 3, 3}},
        {"in-between at 150, above the last", -2, 150.0, true, {0, 1, 0}, {4, 4, 4}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        mScene->Clear();
        FbxMesh* mesh = AddTriangle();
        ASSERT_NE(mesh, nullptr);
        SetNormals(mesh, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
        if (c.mode >= 0) {
            FbxNode* bone = AddSkin(mesh, static_cast<FbxCluster::ELinkMode>(c.mode), c.weight);
            ASSERT_NE(bone, nullptr);
            bone->LclTranslation.Set(D3(1.0, 0.0, 0.0));
        } else if (c.mode == -1) {
            FbxBlendShapeChannel* channel = AddShapes(mesh, {{100.0, {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}}});
            ASSERT_NE(channel, nullptr);
            channel->DeformPercent.Set(c.weight);
        } else {
            FbxBlendShapeChannel* channel = AddShapes(mesh, {{50.0, {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}},
                                                             {100.0, {{0, 0, 4}, {1, 0, 4}, {0, 1, 4}}}});
            ASSERT_NE(channel, nullptr);
            channel->DeformPercent.Set(c.weight);
        }
        ASSERT_TRUE(mSettings->SetBoolProp(obj_option::kDeformation, c.deform));
        const std::string obj = SaveObj();
        std::vector<std::string> expected;
        for (int k = 0; k < 3; ++k) {
            char line[128];
            std::snprintf(line, sizeof line, "v %f %f %f", c.xs[k], k == 2 ? 1.0 : 0.0, c.zs[k]);
            expected.push_back(line);
        }
        EXPECT_EQ(LinesStartingWith(obj, "v "), expected);
        // Moved, not turned: the normals stay.
        EXPECT_EQ(LinesStartingWith(obj, "vn "),
                  std::vector<std::string>(3, "vn 0.000000 0.000000 1.000000"));
        EXPECT_TRUE(mesh->GetControlPoints()[1].Equals(FbxVector4(1, 0, 0, 1)));
        EXPECT_EQ(SaveObj(), obj);
    }
}

// A cluster may list its points in any order, and a point more than once:
// the points come out the same, each weighted as listed. The mesh has more
// points than are made at a time.
TEST_F(ObjWriterTest, ClustersListTheirPointsInAnyOrder) {
    std::vector<testing::Xyz> points;
    for (int k = 0; k < 2600; ++k) points.push_back({k * 0.01, (k % 50) * 0.1, 0.0});
    std::string first;
    for (int order = 0; order < 3; ++order) {
        SCOPED_TRACE(order);
        mScene->Clear();
        FbxMesh* mesh = AddMesh("many", points, {{0, 1, 2}});
        ASSERT_NE(mesh, nullptr);
        FbxNode* bone = AddSkin(mesh, FbxCluster::eNormalize, 0.5);
        ASSERT_NE(bone, nullptr);
        bone->LclTranslation.Set(D3(1.0, 2.0, 0.0));
        bone->LclRotation.Set(D3(0.0, 0.0, 45.0));
        // The cluster's pairs again, with another weight: ascending, then
        // descending, then every seventh point first.
        auto* cluster = static_cast<FbxSkin*>(mesh->GetDeformer(0, FbxDeformer::eSkin))->GetCluster(0);
        const int count = static_cast<int>(points.size());
        for (int i = 0; i < count; ++i) {
            const int k = order == 0 ? i : order == 1 ? count - 1 - i : (i * 7) % count;
            cluster->AddControlPointIndex(k, 0.25 + (k % 3) * 0.125);
        }
        const std::string obj = SaveObj();
        if (order == 0)
            first = obj;
        else
            EXPECT_TRUE(obj == first);
    }
    // Moved indeed: normalised, every point goes wholly where the bone takes
    // it, (0, 0) to (1, 2) and (0.01, 0.1) turned by 45 degrees about it.
    EXPECT_NE(first.find("\ng many\nv 1.000000 2.000000 0.000000\nv 0.936360 2.077782 0.000000\n"),
              std::string::npos);
}

// Faces are written as triangles, each with its polygon's material, while
// the host's mesh keeps its polygons and its skin's link gains no
// connection from a copy.
TEST_F(ObjWriterTest, PolygonsAreWrittenAsTrianglesOfTheirMaterial) {
    FbxNode* node = nullptr;
    FbxMesh* mesh = AddMesh("shape", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}},
                            {{0, 1, 2, 3}, {1, 4, 2}}, nullptr, &node);
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(AddPhong(node, "red", D3(1, 0, 0)), nullptr);
    ASSERT_NE(AddPhong(node, "blue", D3(0, 0, 1)), nullptr);
    mesh->GetLayer(0)->GetElementType4()->GetIndexArray().SetAt(0, 1);
    FbxNode* bone = AddSkin(mesh, FbxCluster::eNormalize, 1.0);
    ASSERT_NE(bone, nullptr);
    bone->LclTranslation.Set(D3(1.0, 0.0, 0.0));
    const int boneLinks = bone->GetRootProperty().GetDstObjectCount();
    const int sceneObjects = mScene->GetRootProperty().GetSrcObjectCount();

    const std::string obj = SaveObj();
    EXPECT_EQ(LinesStartingWith(obj, "usemtl "), (std::vector<std::string>{"usemtl blue", "usemtl red"}));
    EXPECT_EQ(LinesStartingWith(obj, "f "), (std::vector<std::string>{"f 3 4 1", "f 3 1 2", "f 2 5 3"}));
    EXPECT_EQ(LinesStartingWith(obj, "v ")[4], "v 3.000000 0.000000 0.000000");
    EXPECT_LT(obj.find("usemtl blue\nf 3 4 1\nf 3 1 2\nusemtl red\nf 2 5 3\n"), obj.size());

    EXPECT_EQ(mesh->GetPolygonCount(), 2);
    EXPECT_EQ(mesh->GetPolygonSize(0), 4);
    EXPECT_EQ(mesh->GetLayer(0)->GetElementType4()->GetIndexArray().GetCount(), 2);
    EXPECT_EQ(bone->GetRootProperty().GetDstObjectCount(), boneLinks);
    EXPECT_EQ(mScene->GetRootProperty().GetSrcObjectCount(), sceneObjects);
    EXPECT_EQ(SaveObj(), obj);
}

// The texture-coordinate and normal numbers a face names always stand for a
// line that was written: no "/0/", no normal read past its array.
TEST_F(ObjWriterTest, FacesNameOnlyWrittenLines) {
    struct Case {
        const char* name;
        int uvMapping;  // 0: no UVs
        int normals;    // how many normals
        const char* faces;
        const char* vts;
    };
    const Case kCases[] = {
        {"UVs by control point, normals", FbxLayerElement::eByControlPoint, 3, "f 1/1/1 2/2/2 3/3/3\n", "3"},
        {"UVs by polygon vertex, direct", FbxLayerElement::eByPolygonVertex, 3, "f 1/1/1 2/2/2 3/3/3\n", "3"},
        {"UVs by polygon: no number", FbxLayerElement::eByPolygon, 3, "f 1//1 2//2 3//3\n", "3"},
        {"normals shorter than the points", FbxLayerElement::eByControlPoint, 2, "f 1/1 2/2 3/3\n", "3"},
        {"nothing", 0, 0, "f 1 2 3\n", "0"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        mScene->Clear();
        FbxMesh* mesh = AddTriangle();
        ASSERT_NE(mesh, nullptr);
        if (c.uvMapping)
            SetUVs(mesh, {{0, 0}, {1, 0}, {0, 1}},
                   static_cast<FbxLayerElement::MappingInformationType>(c.uvMapping));
        std::vector<testing::Xyz> normals(static_cast<size_t>(c.normals), testing::Xyz{0, 0, 1});
        if (c.normals) SetNormals(mesh, normals);
        const std::string obj = SaveObj();
        EXPECT_NE(obj.find(c.faces), std::string::npos) << obj;
        EXPECT_EQ(std::to_string(LinesStartingWith(obj, "vt ").size()), c.vts);
        EXPECT_EQ(LinesStartingWith(obj, "vn ").size(), c.normals >= 3 ? 3u : 0u);
        EXPECT_EQ(obj.find("/0"), std::string::npos);
    }

    // By-polygon textures list the UVs of textured polygons only, and the
    // faces count through that list; a polygon without texture names none.
    mScene->Clear();
    FbxMesh* mesh = AddMesh("two", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
    ASSERT_NE(mesh, nullptr);
    SetUVs(mesh, {{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    FbxFileTexture* texture = FbxFileTexture::Create(mScene, "swapped");
    ASSERT_NE(texture, nullptr);
    texture->SetSwapUV(true);
    auto* textures = static_cast<FbxLayerElementTexture*>(
        mesh->GetLayer(0)->CreateLayerElementOfType(eFbxLayerElementTextureDiffuse, false));
    textures->SetMappingMode(FbxLayerElement::eByPolygon);
    textures->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    ASSERT_GE(textures->GetDirectArray().Add(texture), 0);
    ASSERT_GE(textures->GetIndexArray().Add(-1), 0);
    ASSERT_GE(textures->GetIndexArray().Add(0), 0);
    const std::string obj = SaveObj();
    EXPECT_EQ(
        LinesStartingWith(obj, "vt "),
        (std::vector<std::string>{"vt 0.000000 1.000000", "vt 1.000000 1.000000", "vt 1.000000 0.000000"}));
    EXPECT_EQ(LinesStartingWith(obj, "f "), (std::vector<std::string>{"f 1 2 3", "f 2/1 4/2 3/3"}));

    // UVs by polygon vertex, one short of the polygon vertices, both
    // polygons textured: the list holds the five there are, and the mesh
    // after it numbers its own UVs past them.
    mScene->Clear();
    mesh = AddMesh("two", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
    ASSERT_NE(mesh, nullptr);
    SetUVs(mesh, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5, 0.25}}, FbxLayerElement::eByPolygonVertex);
    texture = FbxFileTexture::Create(mScene, "swapped");
    ASSERT_NE(texture, nullptr);
    texture->SetSwapUV(true);
    textures = static_cast<FbxLayerElementTexture*>(
        mesh->GetLayer(0)->CreateLayerElementOfType(eFbxLayerElementTextureDiffuse, false));
    textures->SetMappingMode(FbxLayerElement::eByPolygon);
    textures->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    ASSERT_GE(textures->GetDirectArray().Add(texture), 0);
    ASSERT_GE(textures->GetIndexArray().Add(0), 0);
    ASSERT_GE(textures->GetIndexArray().Add(0), 0);
    FbxMesh* next = AddMesh("next", {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {{0, 1, 2}});
    ASSERT_NE(next, nullptr);
    SetUVs(next, {{0.125, 0}, {0.25, 0}, {0.375, 0}});
    const std::string listed = SaveObj();
    EXPECT_EQ(LinesStartingWith(listed, "vt "),
              (std::vector<std::string>{"vt 0.000000 0.000000", "vt 0.000000 1.000000", "vt 1.000000 0.000000",
                                        "vt 1.000000 1.000000", "vt 0.250000 0.500000", "vt 0.125000 0.000000",
                                        "vt 0.250000 0.000000", "vt 0.375000 0.000000"}));
    EXPECT_EQ(LinesStartingWith(listed, "f "),
              (std::vector<std::string>{"f 1/1 2/2 3/3", "f 2/4 4/5 3", "f 5/6 6/7 7/8"}));
}

TEST_F(ObjWriterTest, LongNamesAreWrittenWhole) {
    const std::string name(20000, 'n');
    FbxNode* node = nullptr;
    FbxMesh* mesh = AddTriangle(&node);
    ASSERT_NE(mesh, nullptr);
    node->SetName(name.c_str());
    const std::string material(20000, 'm');
    ASSERT_NE(AddPhong(node, material.c_str(), D3(1, 1, 1)), nullptr);
    const std::string obj = SaveObj();
    EXPECT_NE(obj.find("\ng " + name + "\n"), std::string::npos);
    EXPECT_NE(obj.find("\nusemtl " + material + "\n"), std::string::npos);
    EXPECT_NE(mFolder.Read("out/scene.mtl").find("\nnewmtl " + material + "\n"), std::string::npos);
}

// A texture that cannot be copied is a note of the file notification; the
// save goes on and the library still names it.
TEST_F(ObjWriterTest, TextureCopyFailuresAreNotedAndTheSaveGoesOn) {
    ASSERT_NO_FATAL_FAILURE(StartNotes());
    FbxNode* node = nullptr;
    ASSERT_NE(AddTriangle(&node), nullptr);
    FbxSurfacePhong* phong = AddPhong(node, "lost", D3(1, 1, 1));
    ASSERT_NE(phong, nullptr);
    const std::string missing = mFolder.At("maps/gone.png");
    ASSERT_NE(AddTexture(phong, missing), nullptr);
    EXPECT_NE(SaveObj(), "");
    EXPECT_NE(mFolder.Read("out/scene.mtl").find("\nnewmtl lost\nmap_Kd gone.png\nKa "), std::string::npos);
    EXPECT_EQ(Notes(), "Unable to locate texture file \"" + missing + "\".\n");

    // A copy whose write fails is not kept.
    ASSERT_TRUE(mFolder.Write("maps/gone.png", "texels"));
    const std::string target = FbxPathClean(mFolder.At("out/gone.png").c_str()).Buffer();
    FbxStatus status;
    testing::StreamWriter<FbxObjWriter> writer(mManager, &status, target, 1);
    ASSERT_TRUE(writer.FileCreate(mFolder.At("out/scene.obj").c_str()));
    EXPECT_TRUE(writer.Write(mScene)) << status.GetErrorString();
    EXPECT_TRUE(writer.FileClose());
    EXPECT_TRUE(writer.Injected());
    EXPECT_EQ(Notes(), "Unable to locate texture file \"" + missing + "\".\nError writing texture file \"" +
                           target + "\".\n");
    EXPECT_NE(
        writer.Bytes(FbxPathClean(mFolder.At("out/scene.mtl").c_str()).Buffer()).find("map_Kd gone.png\n"),
        std::string::npos);
}

}  // namespace
}  // namespace orvan
