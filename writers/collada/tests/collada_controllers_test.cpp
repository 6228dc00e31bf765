/*
 * Builds meshes with skins and blend shapes, saves the scene and checks the controllers and target
 * geometries in the resulting Collada text. The fixture's helpers assemble a scene from the mesh
 * outwards: a quad on a node, then skins with clusters linked to joints, or channels with shapes,
 * all created in the shared scene. Save then turns the whole scene into the text that the tests
 * search. Expected strings carry exact numbers and order, because weights and joints refer to one
 * another by position in their arrays.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "core/affine_matrix.h"
#include "geometry/cluster.h"
#include "geometry/skin.h"
#include "nodes/skeleton.h"
#include "writers/collada/tests/collada_fixture.h"

namespace orvan {
namespace {

using testing::ColladaWriterTest;
using testing::Count;
using testing::Element;

// Ids in the output follow the node's name, not the mesh's: AddQuad("quad") makes a mesh called
// quadMesh, yet the tests look for quad-lib and quadController.
class ColladaControllersTest : public ColladaWriterTest {
protected:
    // Without triangulation a quad stays one polygon, which the morph test relies on when it
    // expects a vcount of 4 and the indices 0 1 2 3.
    void SetUp() override {
        ColladaWriterTest::SetUp();
        SetTriangulate(false);
    }

    // One quad of four control points on a node of its own.
    FbxMesh* AddQuad(const char* name) {
        // The points lie along the x axis at 0, 1, 2 and 3, so a written position tells which
        // control point it came from.
        FbxMesh* mesh = FbxMesh::Create(mScene, (std::string(name) + "Mesh").c_str());
        EXPECT_TRUE(mesh && mesh->InitControlPoints(4));
        if (!mesh) return nullptr;
        for (int i = 0; i < 4; ++i) (void)mesh->SetControlPointAt(FbxVector4(i, 0.0, 0.0, 1.0), i);
        mesh->BeginPolygon();
        for (int v = 0; v < 4; ++v) mesh->AddPolygon(v);
        mesh->EndPolygon();
        AddNode(name, mesh);
        return mesh;
    }

    // Adds a cluster whose weights are (control point, weight) pairs, passed on in the given order
    // and unchecked, so that tests can list duplicates and points outside the mesh. A null link
    // leaves the cluster without a joint. The mode eTotalOne is a default that a test may change
    // afterwards.
    FbxCluster* AddCluster(FbxSkin* skin, FbxNode* link, std::initializer_list<std::pair<int, double>> weights) {
        FbxCluster* cluster = FbxCluster::Create(mScene, "");
        EXPECT_TRUE(cluster && skin->AddCluster(cluster));
        if (!cluster) return nullptr;
        cluster->SetLinkMode(FbxCluster::eTotalOne);
        if (link) cluster->SetLink(link);
        for (const auto& w : weights) cluster->AddControlPointIndex(w.first, w.second);
        return cluster;
    }

    // AddDeformer gives back an index, so zero counts as success. Calling this twice on one mesh
    // gives it two skins.
    FbxSkin* AddSkin(FbxMesh* mesh) {
        FbxSkin* skin = FbxSkin::Create(mScene, "");
        EXPECT_TRUE(skin && mesh->AddDeformer(skin) >= 0);
        return skin;
    }

    // A shape of `points` points at (i, 1, 0).
    FbxShape* MakeShape(const char* name, int points) {
        // With y at 1, where the quad's points have y at 0, an expected position shows whether it
        // came from the shape or from the base.
        FbxShape* shape = FbxShape::Create(mScene, name);
        EXPECT_TRUE(shape && shape->InitControlPoints(points));
        for (int i = 0; shape && i < points; ++i) (void)shape->SetControlPointAt(FbxVector4(i, 1.0, 0.0, 1.0), i);
        return shape;
    }

    // A channel at `percent` targeting `shape`, on the mesh's first blend
    // shape (made when it has none).
    void AddChannel(FbxMesh* mesh, FbxShape* shape, double percent) {
        // The lookup makes repeated calls on one mesh share a blend shape, which is how "face"
        // gets a single morph controller with two targets.
        auto* blendShape = static_cast<FbxBlendShape*>(mesh->GetDeformer(0, FbxDeformer::eBlendShape));
        if (!blendShape) {
            blendShape = FbxBlendShape::Create(mScene, "");
            EXPECT_TRUE(blendShape && mesh->AddDeformer(blendShape) >= 0);
        }
        FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(mScene, "");
        EXPECT_TRUE(channel && blendShape->AddChannel(channel) && channel->AddTargetShape(shape));
        if (channel) (void)channel->DeformPercent.Set(percent);
    }

    // The node and its skeleton attribute share the name, and that name is what the joint list is
    // expected to show.
    FbxNode* AddJoint(const char* name) { return AddNode(name, FbxSkeleton::Create(mScene, name)); }
};

// Covers two skins on one mesh, unlinked clusters, a repeated point, an unsupported link mode and
// a weight too large for a float. The skins are merged into one controller, with joints numbered
// through both: hip 0, knee 1, ankle 2.
TEST_F(ColladaControllersTest, SkinsListLinkedClustersAndFirstInfluences) {
    StartNotes();
    FbxMesh* mesh = AddQuad("quad");
    FbxNode* joints[3] = {AddJoint("hip"), AddJoint("knee"), AddJoint("ankle")};
    FbxSkin* first = AddSkin(mesh);
    FbxSkin* second = AddSkin(mesh);
    ASSERT_TRUE(mesh && first && second);
    FbxCluster* hip = AddCluster(first, joints[0], {{0, 1.0}});
    FbxAffineMatrix bind;
    bind.SetT(FbxVector4(1.0, 2.0, 3.0, 0.0));
    hip->SetTransformMatrix(bind);
    FbxAffineMatrix link;
    link.SetT(FbxVector4(0.0, 5.0, 0.0, 0.0));
    hip->SetTransformLinkMatrix(link);
    // Beyond single precision the weight is rounded as a float is.
    AddCluster(first, joints[1], {{1, 16777217.0}});
    // Point 3 is influenced by unlinked clusters alone, so it ends up with no influence. There are
    // two such clusters to show that the warning comes once for the mesh.
    AddCluster(first, nullptr, {{3, 1.0}});
    AddCluster(first, nullptr, {{3, 1.0}});
    // The second skin's joint follows; a point listed twice counts once,
    // at its first place.
    FbxCluster* ankle = AddCluster(second, joints[2], {{2, 0.25}, {0, 0.75}, {2, 0.5}});
    ankle->SetLinkMode(FbxCluster::eAdditive);
    const std::string text = Save();

    // The bind shape matrix comes from the hip cluster's transform. Its translation (1, 2, 3)
    // appears as the last number of the first three rows.
    const std::string controller = Element(text, "<controller id=\"quadController\"", "controller");
    // The matrices come back from their stored parts, so zeros may carry a
    // sign, as printf writes them.
    EXPECT_NE(controller.find("<skin source=\"#quad-lib\">\n        <bind_shape_matrix>1.000000 -0.000000 0.000000 "
                              "1.000000 0.000000 1.000000 -0.000000 2.000000 0.000000 0.000000 1.000000 3.000000 "
                              "0.000000 0.000000 0.000000 1.000000\n</bind_shape_matrix>"),
              std::string::npos)
        << controller;
    // Three names for five clusters: the two without a link take no place in the list, so they do
    // not shift the joint numbers.
    EXPECT_NE(controller.find("<Name_array id=\"quadController-Joints-array\" count=\"3\">\n hip knee ankle</Name_array>"),
              std::string::npos);
    // The inverse of the link's bind, in Collada's column form.
    EXPECT_NE(controller.find("<float_array id=\"quadController-Matrices-array\" count=\"48\">\n\n1.000000 0.000000 "
                              "0.000000 -0.000000 -0.000000 1.000000 0.000000 -5.000000 0.000000 -0.000000 1.000000 "
                              "-0.000000 0.000000 0.000000 0.000000 1.000000\n1.000000"),
              std::string::npos)
        << controller;
    // The array opens with an extra 1.0 at index 0, so real weights start at index 1 and four
    // influences make a count of 5. They go by point: hip 1.0 and ankle 0.75 on point 0, knee on
    // point 1, ankle on point 2. The knee's 16777217 is 2^24 + 1, which a float cannot hold, hence
    // 16777216.
    EXPECT_NE(controller.find("<float_array id=\"quadController-Weights-array\" count=\"5\">\n\n1.000000 1.000000 "
                              "0.750000 16777216.000000 0.250000</float_array>"),
              std::string::npos)
        << controller;
    // The v list holds pairs of joint and weight index, split among the points by vcount. With 2 1
    // 1 0, point 0 takes (0,1) and (2,2), point 1 takes (1,3), point 2 takes (2,4) and point 3
    // takes none.
    EXPECT_NE(controller.find("<joints>\n          <input semantic=\"JOINT\" source=\"#quadController-Joints\"/>\n"
                              "          <input semantic=\"INV_BIND_MATRIX\" source=\"#quadController-Matrices\"/>\n"
                              "        </joints>\n        <vertex_weights count=\"4\">\n"
                              "          <input semantic=\"JOINT\" offset=\"0\" source=\"#quadController-Joints\"/>\n"
                              "          <input semantic=\"WEIGHT\" offset=\"1\" source=\"#quadController-Weights\"/>\n"
                              "          <vcount>2 1 1 0</vcount>\n          <v>0 1 2 2 1 3 2 4</v>\n"
                              "        </vertex_weights>"),
              std::string::npos)
        << controller;
    EXPECT_NE(text.find("<instance_controller url=\"#quadController\"/>"), std::string::npos);
    // The mode warning does not drop the cluster: the ankle's weights are expected above as they
    // were given.
    EXPECT_EQ(Notes(),
              "Warning: Not able to export all links for mesh quad\n"
              "Warning: link ankle's mode is not supported. It will be treated as mode eTotalOne.\n");
}

// The mesh is built by hand because AddQuad stops at four points: here two triangles use points 0
// to 2 and 3 to 5.
TEST_F(ColladaControllersTest, ThreeJointsOfOneWeightEach) {
    FbxMesh* mesh = FbxMesh::Create(mScene, "stripMesh");
    ASSERT_TRUE(mesh && mesh->InitControlPoints(6));
    for (int p = 0; p < 2; ++p) {
        mesh->BeginPolygon();
        for (int v = 0; v < 3; ++v) mesh->AddPolygon(3 * p + v);
        mesh->EndPolygon();
    }
    AddNode("strip", mesh);
    FbxSkin* skin = AddSkin(mesh);
    FbxNode* joints[3] = {AddJoint("a"), AddJoint("b"), AddJoint("c")};
    // Joint j takes points 2j and 2j + 1, so b influences points 2 and 3, one from either
    // triangle.
    for (int j = 0; j < 3; ++j) AddCluster(skin, joints[j], {{2 * j, 1.0}, {2 * j + 1, 1.0}});
    const std::string text = Save();
    // Equal weights are not merged. Six influences of 1.0 and the leading 1.0 make seven entries,
    // and the pairs below count through 1 to 6.
    EXPECT_NE(text.find("count=\"7\">\n\n1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000</float_array>"),
              std::string::npos);
    EXPECT_NE(text.find("<vcount>1 1 1 1 1 1</vcount>\n          <v>0 1 0 2 1 3 1 4 2 5 2 6</v>"), std::string::npos)
        << text;
}

// Influences come point by point, then joint by joint, whatever order the
// joints list their points in (ascending in the first case, not in the
// second), past the points out of the mesh's range.
TEST_F(ColladaControllersTest, InfluencesComeByPointThenJoint) {
    for (const bool ascending : {true, false}) {
        SCOPED_TRACE(ascending ? "ascending" : "not ascending");
        // The framework has already run SetUp before the test body, so TearDown goes first to give
        // this pass an empty scene. The last SetUp is matched by the framework's own TearDown.
        TearDown();
        SetUp();
        FbxMesh* mesh = AddQuad("quad");
        FbxSkin* skin = AddSkin(mesh);
        FbxNode* joints[3] = {AddJoint("a"), AddJoint("b"), AddJoint("c")};
        // Points -1 and 7 lie outside the quad's 0 to 3; their weights 0.9 and 0.1 must not turn
        // up in the output.
        AddCluster(skin, joints[0], {{-1, 0.9}, {0, 0.5}, {2, 0.25}, {7, 0.1}});
        AddCluster(skin, joints[1], {{0, 0.5}, {1, 1.0}, {3, 0.125}});
        if (ascending)
            AddCluster(skin, joints[2], {{2, 0.75}, {3, 0.875}});
        else
            AddCluster(skin, joints[2], {{3, 0.875}, {2, 0.75}});
        const std::string text = Save();
        // Seven influences remain, plus the leading 1.0. By point they are 0.5 (a) and 0.5 (b),
        // then 1.0 (b), then 0.25 (a) and 0.75 (c), then 0.125 (b) and 0.875 (c). Both passes
        // expect the same text.
        EXPECT_NE(text.find("count=\"8\">\n\n1.000000 0.500000 0.500000 1.000000 0.250000 0.750000 0.125000 "
                            "0.875000</float_array>"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("<vcount>2 1 2 2</vcount>\n          <v>0 1 1 2 1 3 0 4 2 5 1 6 2 7</v>"),
                  std::string::npos)
            << text;
    }
}

// Blend shapes become a morph controller whose targets are copies of the
// base mesh with the shapes' points, each target written once; a skin over
// them takes the morph as its source.
TEST_F(ColladaControllersTest, MorphsWriteTargetsOnce) {
    FbxMesh* face = AddQuad("face");
    // Shape A is shared by both meshes, which is what tests that a target is written once. B has
    // two points where the quad has four.
    FbxShape* a = MakeShape("A", 4);
    AddChannel(face, a, 50.0);
    AddChannel(face, MakeShape("B", 2), 100.0);
    FbxMesh* twin = AddQuad("twin");
    // A channel at 0 percent still counts: the twin is expected to get a morph controller all the
    // same.
    AddChannel(twin, a, 0.0);
    FbxSkin* skin = AddSkin(twin);
    ASSERT_NE(skin, nullptr);
    AddCluster(skin, AddJoint("jaw"), {{0, 1.0}});
    // Taken after the scene is complete, so a difference at the end can only come from meshes that
    // Save made and left behind.
    const int meshes = FbxMesh::ClassId.GetInstanceCount();
    const std::string text = Save();

    const std::string morph = Element(text, "<controller id=\"face-lib-morph\"", "controller");
    EXPECT_NE(morph.find("<morph source=\"#face-lib\" method=\"RELATIVE\">"), std::string::npos) << morph;
    // The targets are geometries, named by their ids.
    EXPECT_NE(
        morph.find(
            "<IDREF_array id=\"face-lib-morph-targets-array\" count=\"2\">\n A-lib B-lib</IDREF_array>\n"
            "          <technique_common>\n"
            "            <accessor source=\"#face-lib-morph-targets-array\" count=\"2\">\n"
            "              <param type=\"IDREF\"/>"),
        std::string::npos)
        << morph;
    // Percentages are written as factors: 50 becomes 0.500000 and 100 becomes 1.000000, in the
    // order of the targets A and B.
    EXPECT_NE(morph.find("<float_array id=\"face-lib-morph-weights-array\" count=\"2\">\n\n0.500000 1.000000"),
              std::string::npos);
    EXPECT_NE(morph.find("<param name=\"WEIGHT\" type=\"float\"/>"), std::string::npos);
    EXPECT_NE(morph.find("<targets>\n          <input semantic=\"MORPH_TARGET\" source=\"#face-lib-morph-targets\"/>\n"
                         "          <input semantic=\"MORPH_WEIGHT\" source=\"#face-lib-morph-weights\"/>\n"
                         "        </targets>"),
              std::string::npos)
        << morph;
    // The twin's chain runs from skin to morph to mesh: the skin names the morph as its source,
    // and the morph names twin-lib. A node instantiates the outermost controller, so face uses its
    // morph directly and twin uses its skin.
    EXPECT_NE(text.find("<skin source=\"#twin-lib-morph\">"), std::string::npos);
    EXPECT_NE(text.find("<morph source=\"#twin-lib\" method=\"RELATIVE\">"), std::string::npos);
    EXPECT_NE(text.find("<instance_controller url=\"#face-lib-morph\"/>"), std::string::npos);
    EXPECT_NE(text.find("<instance_controller url=\"#twinController\"/>"), std::string::npos);

    EXPECT_EQ(Count(text, "<geometry id=\"A-lib\""), 1u);
    const std::string target = Element(text, "<geometry id=\"A-lib\"", "geometry");
    EXPECT_NE(target.find("<geometry id=\"A-lib\" name=\"AMesh\">"), std::string::npos) << target;
    // The heights of 1 come from the shape, while the polygon checked next comes from the base, as
    // a shape here has points but no polygons.
    EXPECT_NE(target.find("<float_array id=\"A-POSITION-array\" count=\"12\">\n0.000000 1.000000 0.000000\n"
                          "1.000000 1.000000 0.000000\n2.000000 1.000000 0.000000\n3.000000 1.000000 0.000000\n"),
              std::string::npos)
        << target;
    EXPECT_NE(target.find("<polylist count=\"1\">\n          <input semantic=\"VERTEX\" offset=\"0\" "
                          "source=\"#A-VERTEX\"/>\n          <vcount>4 </vcount>\n          <p> 0 1 2 3</p>"),
              std::string::npos)
        << target;
    // A shorter shape leaves the base's points past its end.
    EXPECT_NE(Element(text, "<geometry id=\"B-lib\"", "geometry")
                  .find("\n0.000000 1.000000 0.000000\n1.000000 1.000000 0.000000\n2.000000 0.000000 0.000000\n"
                        "3.000000 0.000000 0.000000\n"),
              std::string::npos);
    // The copies go with the write.
    EXPECT_EQ(FbxMesh::ClassId.GetInstanceCount(), meshes);
}

// A target's normals are the base's layer 0 with the shape's normals over
// the first points' entries: in place where the base's are direct, added
// to the values and indexed where the base indexes them.
TEST_F(ColladaControllersTest, MorphTargetsTakeTheShapesNormals) {
    // The base normals are (0, 0, 1) to (0, 0, 4) and the shape brings (1, 0, 0) and (0, 1, 0).
    // Direct, the two replace the first two of four, leaving 4 * 3 = 12 numbers. Indexed, they are
    // appended after the four, giving 6 * 3 = 18.
    const struct {
        FbxLayerElement::ReferenceInformationType mReference;
        const char* mNormals;
    } cases[] = {
        {FbxLayerElement::eDirect,
         "count=\"12\">\n1.000000 0.000000 0.000000\n0.000000 1.000000 0.000000\n0.000000 0.000000 3.000000\n"
         "0.000000 0.000000 4.000000\n</float_array>"},
        {FbxLayerElement::eIndexToDirect,
         "count=\"18\">\n0.000000 0.000000 1.000000\n0.000000 0.000000 2.000000\n0.000000 0.000000 3.000000\n"
         "0.000000 0.000000 4.000000\n1.000000 0.000000 0.000000\n0.000000 1.000000 0.000000\n</float_array>"},
    };
    // One base and one shape per case, all in one document.
    for (int i = 0; i < 2; ++i) {
        // The case number goes into the node and shape names, keeping the ids of the two cases
        // apart in the one document.
        const std::string n = std::to_string(i);
        FbxMesh* face = AddQuad(("face" + n).c_str());
        ASSERT_NE(face, nullptr);
        FbxLayerElementNormal* normals = face->CreateElementNormal();
        ASSERT_NE(normals, nullptr);
        normals->SetMappingMode(FbxLayerElement::eByPolygonVertex);
        normals->SetReferenceMode(cases[i].mReference);
        for (int pv = 0; pv < 4; ++pv) {
            (void)normals->GetDirectArray().Add(FbxVector4(0.0, 0.0, pv + 1.0, 0.0));
            // The index array is filled for the indexed case alone, with each polygon vertex
            // pointing at its own value.
            if (cases[i].mReference != FbxLayerElement::eDirect) (void)normals->GetIndexArray().Add(pv);
        }
        // Three points and two normals: the base keeps its fourth point and
        // its last two normals.
        FbxShape* shape = MakeShape(("N" + n).c_str(), 3);
        ASSERT_NE(shape, nullptr);
        ASSERT_GE(shape->CreateLayer(), 0);
        FbxLayerElementNormal* shapeNormals = shape->CreateElementNormal();
        ASSERT_NE(shapeNormals, nullptr);
        (void)shapeNormals->GetDirectArray().Add(FbxVector4(1.0, 0.0, 0.0, 0.0));
        (void)shapeNormals->GetDirectArray().Add(FbxVector4(0.0, 1.0, 0.0, 0.0));
        AddChannel(face, shape, 100.0);
    }
    const std::string text = Save();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::string n = std::to_string(i);
        const std::string target = Element(text, "<geometry id=\"N" + n + "-lib\"", "geometry");
        // Both cases expect the same positions: three points from the shape with y at 1, and the
        // fourth from the base at (3, 0, 0).
        EXPECT_NE(target.find("-POSITION-array\" count=\"12\">\n0.000000 1.000000 0.000000\n"
                              "1.000000 1.000000 0.000000\n2.000000 1.000000 0.000000\n3.000000 0.000000 0.000000\n"
                              "</float_array>"),
                  std::string::npos)
            << target;
        EXPECT_NE(target.find("<float_array id=\"N" + n + "-Normal0-array\" " + cases[i].mNormals), std::string::npos)
            << target;
        // The base is written as the scene holds it.
        const std::string base = Element(text, "<geometry id=\"face" + n + "-lib\"", "geometry");
        // Four unchanged normals in both cases show that the shape's normals went into the
        // target's copy and not into the scene's mesh.
        EXPECT_NE(base.find("count=\"12\">\n0.000000 0.000000 1.000000\n0.000000 0.000000 2.000000\n"
                            "0.000000 0.000000 3.000000\n0.000000 0.000000 4.000000\n</float_array>"),
                  std::string::npos)
            << base;
    }
}

}  // namespace
}  // namespace orvan
