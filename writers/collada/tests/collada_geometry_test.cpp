#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/cluster.h"
#include "io/fbx/array_compressor.h"
#include "writers/collada/collada_text.h"
#include "geometry/nurbs.h"
#include "geometry/skin.h"
#include "nodes/node.h"
#include "nodes/skeleton.h"
#include "shading/file_texture.h"
#include "shading/surface_phong.h"
#include "testing/golden_files.h"
#include "writers/collada/tests/collada_fixture.h"

namespace orvan {
namespace {

using testing::ColladaWriterTest;
using testing::Count;
using testing::D3;
using testing::Element;
using testing::ScopedFixedDate;

class ColladaGeometryTest : public ColladaWriterTest {
protected:
    void SetUp() override {
        ColladaWriterTest::SetUp();
        SetSingleMatrix(false);
        SetTriangulate(false);
    }

    FbxSurfacePhong* AddPhong(FbxNode* node, const char* name) {
        FbxSurfacePhong* material = FbxSurfacePhong::Create(mScene, name);
        EXPECT_NE(material, nullptr);
        EXPECT_GE(node->AddMaterial(material), 0);
        return material;
    }

    // The text of the first element `name` inside `within`.
    static std::string Text(const std::string& within, const std::string& name) {
        const size_t open = within.find("<" + name + ">");
        if (open == std::string::npos) return "(none)";
        const size_t start = open + name.size() + 2;
        return within.substr(start, within.find("</" + name + ">", start) - start);
    }
};

// A grid large enough that its arrays and lists are formatted on the
// workers, whose reals include texts longer than the workers' pieces are made
// for (1e20, -1e16) and a negative zero, and whose polygons include some far
// longer than the pieces are cut for (the rest of their piece is made on the
// writer's thread), one longer than a piece: the document is the same on one
// worker and on eight, and its positions, normals and weights read as the
// kit's "%f" formatter writes each value, in their layouts.
TEST_F(ColladaGeometryTest, LargeArraysAreTheSameOnOneAndOnEightWorkers) {
    ScopedFixedDate date;
    constexpr int kColumns = 200, kRows = 120, kPoints = kColumns * kRows;
    FbxMesh* mesh = FbxMesh::Create(mScene, "gridMesh");
    ASSERT_TRUE(mesh && mesh->InitControlPoints(kPoints));
    std::vector<FbxVector4> points;
    for (int i = 0; i < kPoints; ++i) {
        const int r = i / kColumns, c = i % kColumns;
        points.emplace_back(c * 0.37 - 3.0, r * 1.0000005, (c * r) % 7 == 0 ? -0.0 : c / 3.0, 1.0);
    }
    points[4000].mData[0] = 1e20;
    points[4001].mData[2] = -1e16;
    for (int i = 0; i < kPoints; ++i) (void)mesh->SetControlPointAt(points[i], i);
    for (int r = 0; r + 1 < kRows; ++r) {
        for (int c = 0; c + 1 < kColumns; ++c) {
            const int a = r * kColumns + c;
            mesh->BeginPolygon();
            for (int v : {a, a + 1, a + kColumns + 1}) mesh->AddPolygon(v);
            mesh->EndPolygon();
        }
        if (r % 20 != 10) continue;
        mesh->BeginPolygon();
        for (int v = 0; v < (r == 50 ? 15000 : 3000); ++v) mesh->AddPolygon((v * 7 + r) % kPoints);
        mesh->EndPolygon();
    }
    FbxLayerElementNormal* normals = mesh->CreateElementNormal();
    ASSERT_NE(normals, nullptr);
    normals->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    normals->SetReferenceMode(FbxLayerElement::eDirect);
    for (int pv = 0; pv < mesh->GetPolygonVertexCount(); ++pv)
        (void)normals->GetDirectArray().Add(FbxVector4(pv / 1e3, -pv / 7.0, 1.0 / (pv + 1), 0.0));
    FbxNode* node = AddNode("grid", mesh);
    // Three joints weigh every point, so that the skin's lists too are long
    // enough for the workers.
    FbxSkin* skin = FbxSkin::Create(mScene, "skin");
    ASSERT_TRUE(node && skin && mesh->AddDeformer(skin) >= 0);
    std::vector<double> weights = {1.0};
    for (int j = 0; j < 3; ++j) {
        const std::string name = "joint" + std::to_string(j);
        FbxNode* joint = AddNode(name.c_str(), FbxSkeleton::Create(mScene, (name + "Skeleton").c_str()));
        FbxCluster* cluster = FbxCluster::Create(mScene, (name + "Cluster").c_str());
        ASSERT_TRUE(joint && cluster && skin->AddCluster(cluster));
        cluster->SetLink(joint);
        for (int i = 0; i < kPoints; ++i) cluster->AddControlPointIndex(i, (j + 1.0) / (i + 3));
    }
    for (int i = 0; i < kPoints; ++i)
        for (int j = 0; j < 3; ++j) weights.push_back(static_cast<double>(static_cast<float>((j + 1.0) / (i + 3))));

    FbxSetArrayCompressWorkers(1);
    const std::string one = Save();
    FbxSetArrayCompressWorkers(8);
    const std::string eight = Save();
    FbxSetArrayCompressWorkers(0);
    ASSERT_FALSE(one.empty());
    EXPECT_TRUE(one == eight) << "the documents of one and eight workers differ";

    const auto vectors = [](const std::vector<FbxVector4>& values, int components) {
        ColladaText text;
        text.Append("\n");
        for (const FbxVector4& value : values) {
            text.AppendReals(value.mData, components, " ");
            text.Append("\n");
        }
        return std::string(text.Text());
    };
    std::vector<FbxVector4> normalValues;
    for (int pv = 0; pv < mesh->GetPolygonVertexCount(); ++pv) normalValues.push_back(normals->GetDirectArray().GetAt(pv));
    ColladaText weightText;
    weightText.AppendLines(weights.data(), static_cast<int>(weights.size()));
    const auto array = [&](const char* id) {
        const std::string start = std::string("<float_array id=\"") + id + "\"";
        const size_t at = one.find(start);
        if (at == std::string::npos) return std::string("(none)");
        const size_t from = one.find('>', at) + 1;
        return one.substr(from, one.find("</float_array>", from) - from);
    };
    EXPECT_TRUE(array("grid-POSITION-array") == vectors(points, 3)) << "the positions differ";
    EXPECT_TRUE(array("grid-Normal0-array") == vectors(normalValues, 3)) << "the normals differ";
    EXPECT_TRUE(array("gridController-Weights-array") == weightText.Text()) << "the weights differ";
    EXPECT_NE(one.find("\n100000000000000000000.000000 "), std::string::npos);
}

// The cube of the golden document: six quads with a normal a face, one UV
// set, two Phong materials by polygon, the first with a clamped texture on
// its diffuse colour.
TEST_F(ColladaGeometryTest, ACubeMatchesItsGoldenDocument) {
    ScopedFixedDate date;
    StartNotes();
    FbxMesh* mesh = AddCube("box", true);
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(AddFaceUVs(mesh, 0, "map"), nullptr);
    FbxNode* node = mesh->GetNode(0);
    FbxSurfacePhong* red = AddPhong(node, "red");
    (void)red->Diffuse.Set(D3(1.0, 0.5, 0.0));
    (void)red->DiffuseFactor.Set(0.5);
    AddPhong(node, "blue");
    ASSERT_NE(SetMaterialIndices(mesh, FbxLayerElement::eByPolygon, {0, 1, 0, 1, 0, 0}), nullptr);
    FbxFileTexture* wood = FbxFileTexture::Create(mScene, "wood");
    ASSERT_TRUE(wood && wood->SetFileName("C|/maps/a.png"));
    wood->SetMaterialUse(eFbxFileTextureModelMaterial);
    wood->SetWrapMode(eFbxTextureWrapClamp, eFbxTextureWrapRepeat);
    wood->SetBlendMode(eFbxTextureBlendTranslucent);
    ASSERT_TRUE(red->Diffuse.ConnectSrcObject(wood));

    const std::string text = Save();
    EXPECT_EQ(Notes(), "");
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    testing::MaybeRegenerateGolden("cube_scene.dae", bytes);
    EXPECT_EQ(testing::HexDiff(testing::ReadGolden("cube_scene.dae"), bytes), "");

    const std::string first = Element(text, "<polylist count=\"4\" material=\"red\"", "polylist");
    EXPECT_EQ(first,
              "<polylist count=\"4\" material=\"red\">\n"
              "          <input semantic=\"VERTEX\" offset=\"0\" source=\"#box-VERTEX\"/>\n"
              "          <input semantic=\"NORMAL\" offset=\"1\" source=\"#box-Normal0\"/>\n"
              "          <input semantic=\"TEXCOORD\" offset=\"2\" set=\"0\" source=\"#box-UV0\"/>\n"
              "          <vcount>4 4 4 4 </vcount>\n"
              "          <p> 0 0 0 1 0 1 2 0 2 3 0 3 5 2 0 4 2 1 7 2 2 6 2 3 3 4 0 2 4 1 6 4 2 7 4 3"
              " 4 5 0 5 5 1 1 5 2 0 5 3</p>\n"
              "        </polylist>");
    const std::string second = Element(text, "<polylist count=\"2\" material=\"blue\"", "polylist");
    EXPECT_EQ(Text(second, "vcount"), "4 4 ");
    EXPECT_EQ(Text(second, "p"), " 1 1 0 5 1 1 6 1 2 2 1 3 4 3 0 0 3 1 3 3 2 7 3 3");
    // The texture replaces the diffuse colour of the first material's
    // effect, on its UV set 0, clamped in U.
    const std::string effect = Element(text, "<effect id=\"red-fx\"", "effect");
    EXPECT_NE(effect.find(
                  "<diffuse>\n              <texture texture=\"wood-image-sampler\" texcoord=\"CHANNEL0\">"),
              std::string::npos)
        << effect;
    EXPECT_EQ(Element(effect, "<diffuse>", "diffuse").find("<color"), std::string::npos);
    EXPECT_NE(effect.find("<wrapU sid=\"wrapU0\">FALSE</wrapU>"), std::string::npos);
    EXPECT_NE(effect.find("<wrapV sid=\"wrapV0\">TRUE</wrapV>"), std::string::npos);
    EXPECT_NE(effect.find("<blend_mode>NONE</blend_mode>"), std::string::npos);
    EXPECT_NE(Element(text, "<effect id=\"blue-fx\"", "effect").find("<diffuse>\n              <color sid=\"diffuse\">"),
              std::string::npos);
    // A drive's path is an absolute file URI.
    EXPECT_NE(text.find("<init_from>file:///C:/maps/a.png</init_from>"), std::string::npos);
    // The scene keeps its texture on the material and its mesh untouched.
    EXPECT_TRUE(red->Diffuse.IsConnectedSrcObject(wood));
    EXPECT_EQ(node->GetMesh(), mesh);
    EXPECT_EQ(mesh->GetLayer(0)->GetTextures(eFbxLayerElementTextureDiffuse), nullptr);
    EXPECT_EQ(Save(), text);
}

// How the layer elements' mappings become inputs and indices, and how
// polygons go to the materials' primitives: one mesh a case.
TEST_F(ColladaGeometryTest, MappingsGiveInputsIndicesAndPrimitives) {
    StartNotes();
    struct Case {
        const char* name;
        std::function<void(FbxMesh*)> build;
        std::vector<std::string> expected;  // parts of the node's geometry, in order
        std::vector<std::string> absent;
    };
    const auto twoMaterials = [this](FbxMesh* mesh) {
        AddPhong(mesh->GetNode(0), std::string(mesh->GetNode(0)->GetName()).append("A").c_str());
        AddPhong(mesh->GetNode(0), std::string(mesh->GetNode(0)->GetName()).append("B").c_str());
    };
    const std::vector<Case> cases = {
        {"same",
         [&, this](FbxMesh* mesh) {
             twoMaterials(mesh);
             SetMaterialIndices(mesh, FbxLayerElement::eAllSame, {1});
         },
         // All polygons drawn once, by the material entry 0 names.
         {"<polylist count=\"6\" material=\"sameB\">", "<p> 0 1 2 3 1 5 6 2 5 4 7 6 4 0 3 7 3 2 6 7 4 5 1 0</p>"},
         {"material=\"sameA\""}},
        {"byPolygon",
         [&, this](FbxMesh* mesh) {
             twoMaterials(mesh);
             // Indices past the polygons select nothing.
             SetMaterialIndices(mesh, FbxLayerElement::eByPolygon, {1, 1, 0, 1, 1, 1, 0, 0});
         },
         {"<polylist count=\"1\" material=\"byPolygonA\">", "<p> 5 4 7 6</p>",
          "<polylist count=\"5\" material=\"byPolygonB\">"},
         {}},
        {"twoUV",
         [this](FbxMesh* mesh) {
             AddFaceUVs(mesh, 0, "first");
             FbxLayerElementUV* second = AddFaceUVs(mesh, 1, "second", 0.5);
             for (int i = 0; i < 24; ++i) second->GetIndexArray().SetAt(i, 3 - i % 4);
         },
         {"<source id=\"twoUV-UV0\">", "<source id=\"twoUV-UV1\">",
          "<input semantic=\"TEXCOORD\" offset=\"1\" set=\"0\" source=\"#twoUV-UV0\"/>",
          "<input semantic=\"TEXCOORD\" offset=\"2\" set=\"1\" source=\"#twoUV-UV1\"/>", "<p> 0 0 3 1 1 2 2 2 1 3 3 0 1 0 3"},
         {}},
        {"vertexNormals",
         [](FbxMesh* mesh) {
             FbxLayerElementNormal* normals = mesh->CreateElementNormal();
             normals->SetMappingMode(FbxLayerElement::eByControlPoint);
             normals->SetReferenceMode(FbxLayerElement::eDirect);
             for (int i = 0; i < 8; ++i) (void)normals->GetDirectArray().Add(FbxVector4(0.0, 1.0, 0.0, 0.0));
         },
         {"<input semantic=\"NORMAL\" source=\"#vertexNormals-Normal0\"/>\n        </vertices>",
          "<p> 0 1 2 3 1 5 6 2"},
         {"offset=\"1\""}},
        {"directNormals",
         [](FbxMesh* mesh) {
             FbxLayerElementNormal* normals = mesh->CreateElementNormal();
             normals->SetMappingMode(FbxLayerElement::eByPolygonVertex);
             normals->SetReferenceMode(FbxLayerElement::eDirect);
             for (int i = 0; i < 24; ++i) (void)normals->GetDirectArray().Add(FbxVector4(0.0, 1.0, 0.0, 0.0));
         },
         // The polygon vertex itself stands for the index.
         {"<input semantic=\"NORMAL\" offset=\"1\" source=\"#directNormals-Normal0\"/>",
          "<p> 0 0 1 1 2 2 3 3 1 4 5 5 6 6 2 7"},
         {}},
        {"directColors",
         [](FbxMesh* mesh) {
             FbxLayerElementVertexColor* colors = mesh->CreateElementVertexColor();
             colors->SetMappingMode(FbxLayerElement::eByPolygonVertex);
             colors->SetReferenceMode(FbxLayerElement::eDirect);
             for (int i = 0; i < 24; ++i) (void)colors->GetDirectArray().Add(FbxColor(1.0, 0.0, 0.0, 1.0));
         },
         {"<input semantic=\"COLOR\" offset=\"1\" set=\"0\" source=\"#directColors-VERTEX_COLOR0\"/>",
          "<p> 0 0 1 1 2 2 3 3 1 4"},
         {}},
        {"byPolygonUV",
         [this](FbxMesh* mesh) {
             AddFaceUVs(mesh, 0, "uv")->SetMappingMode(FbxLayerElement::eByPolygon);
         },
         // Unsupported: the control point keeps the stride.
         {"<input semantic=\"TEXCOORD\" offset=\"1\" set=\"0\" source=\"#byPolygonUV-UV0\"/>",
          "<p> 0 0 1 1 2 2 3 3 1 1 5 5"},
         {}},
    };
    for (const Case& c : cases) {
        FbxMesh* mesh = AddCube(c.name);
        ASSERT_NE(mesh, nullptr);
        c.build(mesh);
    }
    const std::string text = Save();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string geometry = Element(text, std::string("<geometry id=\"") + c.name + "-lib\"", "geometry");
        size_t at = 0;
        for (const std::string& part : c.expected) {
            const size_t found = geometry.find(part, at);
            EXPECT_NE(found, std::string::npos) << part << "\n" << geometry;
            if (found != std::string::npos) at = found + part.size();
        }
        for (const std::string& part : c.absent) EXPECT_EQ(geometry.find(part), std::string::npos) << part;
        EXPECT_EQ(Count(geometry, "<polylist"), c.name == std::string("byPolygon") ? 2u : 1u) << geometry;
    }
    // One warning for the mapping, however many vertices met it.
    EXPECT_EQ(Notes(), "Warning: layer element type not supported for UVs: 3\n");
}

// Triangles are written as `triangles`, without `vcount`, when the option
// asks for them; other meshes as `polylist`.
TEST_F(ColladaGeometryTest, TriangleMeshesAreWrittenAsTriangles) {
    FbxMesh* mesh = FbxMesh::Create(mScene, "triMesh");
    ASSERT_TRUE(mesh && mesh->InitControlPoints(3));
    mesh->BeginPolygon();
    for (int v = 0; v < 3; ++v) mesh->AddPolygon(v);
    mesh->EndPolygon();
    AddNode("tri", mesh);
    const std::string off = Save();
    EXPECT_NE(off.find("<polylist count=\"1\">"), std::string::npos);
    EXPECT_NE(off.find("<vcount>3 </vcount>"), std::string::npos);
    SetTriangulate(true);
    const std::string on = Save();
    EXPECT_NE(on.find("<triangles count=\"1\">\n          <input semantic=\"VERTEX\" offset=\"0\" "
                      "source=\"#tri-VERTEX\"/>\n          <p> 0 1 2</p>\n        </triangles>"),
              std::string::npos)
        << on;
    EXPECT_EQ(on.find("vcount"), std::string::npos);
}

// With Triangulate the golden cube is written from a triangulated copy:
// each material's quads as twice as many triangles, the skin and the morph
// target over the same control points; the scene keeps its quads and makes
// no lasting object.
TEST_F(ColladaGeometryTest, QuadsAreTriangulatedOnACopy) {
    // The two saves compared below must not straddle a second of the clock.
    ScopedFixedDate date;
    SetTriangulate(true);
    FbxMesh* mesh = AddCube("box", true);
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(AddFaceUVs(mesh, 0, "map"), nullptr);
    FbxNode* node = mesh->GetNode(0);
    FbxSurfacePhong* red = AddPhong(node, "red");
    AddPhong(node, "blue");
    ASSERT_NE(SetMaterialIndices(mesh, FbxLayerElement::eByPolygon, {0, 1, 0, 1, 0, 0}), nullptr);
    FbxFileTexture* wood = FbxFileTexture::Create(mScene, "wood");
    ASSERT_TRUE(wood && wood->SetFileName("/maps/a.png"));
    wood->SetMaterialUse(eFbxFileTextureModelMaterial);
    ASSERT_TRUE(red->Diffuse.ConnectSrcObject(wood));
    FbxNode* joint = AddNode("joint", FbxSkeleton::Create(mScene, "jointAttribute"));
    FbxSkin* skin = FbxSkin::Create(mScene, "skin");
    FbxCluster* cluster = FbxCluster::Create(mScene, "cluster");
    ASSERT_TRUE(skin && cluster && mesh->AddDeformer(skin) >= 0 && skin->AddCluster(cluster));
    cluster->SetLink(joint);
    for (int point = 0; point < 8; ++point) cluster->AddControlPointIndex(point, 1.0);
    FbxBlendShapeChannel* channel = AddMorph(mesh);
    ASSERT_NE(channel, nullptr);
    ASSERT_TRUE(channel->GetTargetShape(0)->InitControlPoints(8));
    const auto instances = [] {
        return std::vector<int>{FbxMesh::ClassId.GetInstanceCount(), FbxSkin::ClassId.GetInstanceCount(),
                                FbxCluster::ClassId.GetInstanceCount(), FbxBlendShape::ClassId.GetInstanceCount(),
                                FbxShape::ClassId.GetInstanceCount()};
    };
    const std::vector<int> before = instances();
    const std::string text = Save();

    EXPECT_EQ(text.find("polylist"), std::string::npos);
    const std::string geometry = Element(text, "<geometry id=\"box-lib\"", "geometry");
    EXPECT_EQ(geometry.find("vcount"), std::string::npos);
    const std::string first = Element(geometry, "<triangles count=\"8\" material=\"red\">", "triangles");
    ASSERT_NE(first, "") << geometry;
    EXPECT_NE(first.find("<input semantic=\"TEXCOORD\" offset=\"2\" set=\"0\" source=\"#box-UV0\"/>"),
              std::string::npos);
    // Three inputs a corner, three corners a triangle; the first quad's
    // corners, normal 0 and its four UVs only.
    std::istringstream numbers(Text(first, "p"));
    std::vector<int> p;
    for (int value; numbers >> value;) p.push_back(value);
    ASSERT_EQ(p.size(), 8u * 3u * 3u);
    for (size_t corner = 0; corner < 6; ++corner) {
        EXPECT_LT(p[3 * corner], 4);
        EXPECT_EQ(p[3 * corner + 1], 0);
    }
    EXPECT_NE(geometry.find("<triangles count=\"4\" material=\"blue\">"), std::string::npos);
    EXPECT_NE(
        Element(text, "<effect id=\"red-fx\"", "effect").find("<texture texture=\"wood-image-sampler\""),
        std::string::npos);
    EXPECT_NE(text.find("<vertex_weights count=\"8\">"), std::string::npos);
    EXPECT_NE(Element(text, "<geometry id=\"smileShape-lib\"", "geometry").find("<triangles count=\"12\">"),
              std::string::npos);

    EXPECT_EQ(instances(), before);
    EXPECT_EQ(node->GetMesh(), mesh);
    EXPECT_EQ(mesh->GetPolygonCount(), 6);
    EXPECT_EQ(mesh->GetDeformerCount(), 2);
    EXPECT_EQ(mesh->GetElementMaterial()->GetIndexArray().GetCount(), 6);
    EXPECT_EQ(mesh->GetLayer(0)->GetTextures(eFbxLayerElementTextureDiffuse), nullptr);
    EXPECT_EQ(Save(), text);

    // A mesh with a corner past its points fails the save, and the
    // document before it stays.
    FbxMesh* broken = FbxMesh::Create(mScene, "brokenMesh");
    ASSERT_TRUE(broken && broken->InitControlPoints(3));
    broken->BeginPolygon();
    for (int v : {0, 1, 2, 5}) broken->AddPolygon(v);
    broken->EndPolygon();
    AddNode("broken", broken);
    EXPECT_FALSE(Export(mScene, mPath));
    EXPECT_EQ(mError, "Mesh \"brokenMesh\": polygon 0 names point 5 of 3");
    EXPECT_EQ(testing::ScratchTree::ReadAbsolute(mPath), text);
}

TEST_F(ColladaGeometryTest, PolygonGroupsAndMissingMeshesAreReported) {
    StartNotes();
    FbxMesh* mesh = AddCube("grouped");
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh->CreateElementPolygonGroup(), nullptr);
    // A NURBS without points gives no triangles: the node goes without its
    // geometry, the save on.
    AddNode("surface", FbxNurbs::Create(mScene, "surfaceShape"));
    const std::string text = Save();
    EXPECT_NE(text.find("<geometry id=\"grouped-lib\""), std::string::npos);
    EXPECT_EQ(text.find("surface-lib"), std::string::npos);
    EXPECT_NE(text.find("<node name=\"surface\""), std::string::npos);
    EXPECT_EQ(Notes(),
              "Warning: Polygon groups are not supported (node grouped)\n"
              "Warning: Nurbs and Patches not supported by COLLADA. Node surface will be triangulated.\n"
              "ERROR: Could not get mesh for node surface\n");
}

}  // namespace
}  // namespace orvan
