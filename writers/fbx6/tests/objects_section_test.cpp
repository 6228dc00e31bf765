// FBX 6 objects and connections, with the node attributes inside their
// "Model" blocks: a scene of every common kind byte for byte, where each
// object and connection goes, the options, and refused input.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/vector.h"
#include "geometry/boundary.h"
#include "geometry/character.h"
#include "geometry/constraint_position.h"
#include "geometry/control_set_plug.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "geometry/nurbs_curve.h"
#include "geometry/skin.h"
#include "geometry/trim_nurbs_surface.h"
#include "geometry/nurbs_surface.h"
#include "nodes/camera.h"
#include "nodes/camera_stereo.h"
#include "nodes/light.h"
#include "nodes/skeleton.h"
#include "nodes/sub_div.h"
#include "object/property.h"
#include "scene/data_type_registry.h"
#include "scene/display_layer.h"
#include "scene/document.h"
#include "testing/character_pose_scene.h"
#include "testing/fbx_ascii_checker.h"
#include "testing/fbx_binary_reader.h"
#include "testing/golden_files.h"
#include "testing/scene_dump.h"
#include "writers/common/writer_options.h"
#include "writers/fbx6/tests/objects_test_fixture.h"

namespace orvan {
namespace {

using testing::Fbx6ObjectsTest;

// A position for control points, with 1 as its fourth component.
FbxVector4 P(double x, double y, double z) { return FbxVector4(x, y, z, 1); }

// Builds scenes of nodes with attributes, saves them whole or calls single writer methods through
// Run, and checks the "Objects" and "Connections" sections against each other. The recurring
// question is where an attribute goes: inside its node's "Model" block, or into a block of its own
// that a connection joins to the node.
class Fbx6Objects : public Fbx6ObjectsTest {
protected:
    // The node and the mesh get the same name on purpose of no caller's choice: tests that look
    // for the mesh in the file must expect a suffix on it, as in "Geometry::Triangle_ncl1_1".
    FbxMesh* AddMesh(const char* name, const std::vector<FbxVector4>& points, const std::vector<std::vector<int>>& polygons) {
        FbxNode* node = AddNode(name);
        FbxMesh* mesh = FbxMesh::Create(mScene, name);
        EXPECT_TRUE(node && mesh);
        if (!node || !mesh) return nullptr;
        node->SetNodeAttribute(mesh);
        EXPECT_TRUE(mesh->InitControlPoints(static_cast<int>(points.size())));
        for (size_t i = 0; i < points.size(); ++i) mesh->SetControlPointAt(points[i], static_cast<int>(i));
        // Each inner list is one polygon, given as indices into `points`.
        for (const auto& polygon : polygons) {
            mesh->BeginPolygon();
            for (int v : polygon) mesh->AddPolygon(v);
            mesh->EndPolygon();
        }
        EXPECT_TRUE(mesh->BuildMeshEdgeArray());
        return mesh;
    }

    /// Parent and child (a skeleton), a triangle with an AllSame material,
    /// smoothing and a skin, a quad with normals, two UV channels and
    /// colours, a camera, a light and a NURBS curve.
    void BuildShowcase() {
        // "Parent" gets no attribute and stands for the plain node, which the file marks as
        // "Null".
        FbxNode* parent = AddNode("Parent");
        FbxNode* child = AddNode("Child", parent);
        FbxSkeleton* bone = FbxSkeleton::Create(mScene, "Bone");
        ASSERT_TRUE(child && bone);
        bone->SetSkeletonType(eFbxSkeletonLimbNode);
        child->SetNodeAttribute(bone);

        FbxMesh* triangle = AddMesh("Triangle", {P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)}, {{0, 1, 2}});
        ASSERT_NE(triangle, nullptr);
        FbxLayerElementMaterial* material = triangle->CreateElementMaterial();
        ASSERT_NE(material, nullptr);
        material->SetMappingMode(FbxLayerElement::eAllSame);
        material->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        // Cleared first, so that the array holds exactly the one index added next, whatever the
        // creation put there.
        material->GetIndexArray().Clear();
        ASSERT_GE(material->GetIndexArray().Add(0), 0);
        FbxLayerElementSmoothing* smoothing = triangle->CreateElementSmoothing();
        ASSERT_NE(smoothing, nullptr);
        smoothing->SetMappingMode(FbxLayerElement::eByPolygon);
        smoothing->SetReferenceMode(FbxLayerElement::eDirect);
        ASSERT_GE(smoothing->GetDirectArray().Add(3), 0);
        FbxSkin* skin = FbxSkin::Create(mScene, "Skin");
        ASSERT_NE(skin, nullptr);
        // The skin gives the scene an object that is connected to a mesh. As the mesh has no block
        // of its own in the file, that connection has to be written to the mesh's node.
        ASSERT_GE(triangle->AddDeformer(skin), 0);

        FbxMesh* quad = AddMesh("Quad", {P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)}, {{0, 1, 2, 3}});
        ASSERT_NE(quad, nullptr);
        FbxLayerElementNormal* normals = quad->CreateElementNormal();
        ASSERT_NE(normals, nullptr);
        normals->SetMappingMode(FbxLayerElement::eByControlPoint);
        normals->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        for (int i = 0; i < 4; ++i) ASSERT_GE(normals->GetDirectArray().Add(FbxVector4(0, 0, 1, 1)), 0);
        // Two neighbouring texture channels, so that the quad carries more than one UV set.
        for (int channel : {kFbxTextureChannelFirst, kFbxTextureChannelFirst + 1}) {
            FbxLayerElementUV* uvs = quad->CreateElementUV(channel == kFbxTextureChannelFirst ? "map1" : "factor", channel);
            ASSERT_NE(uvs, nullptr);
            uvs->SetMappingMode(FbxLayerElement::eByPolygonVertex);
            uvs->SetReferenceMode(FbxLayerElement::eIndexToDirect);
            // The quad has four corners, each with its own value and an index to it. The values
            // are the corners of the unit square: (0,0), (1,0), (0,1) and (1,1).
            for (int i = 0; i < 4; ++i) {
                ASSERT_GE(uvs->GetDirectArray().Add(FbxVector2(i % 2, i / 2)), 0);
                ASSERT_GE(uvs->GetIndexArray().Add(i), 0);
            }
        }
        FbxLayerElementVertexColor* colors = quad->CreateElementVertexColor();
        ASSERT_NE(colors, nullptr);
        colors->SetMappingMode(FbxLayerElement::eByControlPoint);
        colors->SetReferenceMode(FbxLayerElement::eDirect);
        // Red rises from 0 over 0.25 and 0.5 to 0.75, so the four colours differ and a change in
        // their order would show in the golden files.
        for (int i = 0; i < 4; ++i) ASSERT_GE(colors->GetDirectArray().Add(FbxColor(0.25 * i, 0.5, 1, 1)), 0);

        FbxNode* cameraNode = AddNode("Eye");
        FbxCamera* camera = FbxCamera::Create(mScene, "EyeCamera");
        FbxNode* lightNode = AddNode("Lamp");
        FbxLight* light = FbxLight::Create(mScene, "LampLight");
        ASSERT_TRUE(cameraNode && camera && lightNode && light);
        cameraNode->SetNodeAttribute(camera);
        lightNode->SetNodeAttribute(light);

        FbxNode* curveNode = AddNode("Path");
        FbxNurbsCurve* curve = FbxNurbsCurve::Create(mScene, "PathCurve");
        ASSERT_TRUE(curveNode && curve);
        // The order is set before the control points are allocated. The knot vector filled below
        // has as many entries as points and order together, 4 + 4 = 8.
        curve->SetOrder(4);
        ASSERT_TRUE(curve->InitControlPoints(4, FbxNurbsCurve::eOpen));
        for (int i = 0; i < 4; ++i) curve->SetControlPointAt(FbxVector4(i, i % 2, 0, 1), i);
        double* knots = curve->GetKnotVector();
        ASSERT_NE(knots, nullptr);
        // Four zeros and four ones make a single cubic span that starts at the first control point
        // and ends at the last.
        for (int k = 0; k < 8; ++k) knots[k] = k < 4 ? 0 : 1;
        curveNode->SetNodeAttribute(curve);
    }
};

TEST_F(Fbx6Objects, ShowcaseMatchesItsGoldenFilesAndLeavesTheScene) {
    BuildShowcase();
    // The files are compared byte for byte with stored ones, so the time written into them must
    // not vary.
    testing::ScopedFixedClock clock;
    // The first save refreshes the nodes' properties from their pivot sets,
    // as every FBX writer does; from then on a save changes nothing.
    (void)Save();
    const std::vector<std::string> before = testing::DumpScene(*mScene);
    // Both file modes save the same scene, and the dump taken above is compared once after all the
    // saves.
    for (const auto& [golden, mode] : {std::pair<const char*, int>{"objects_scene_ascii.fbx", eFbx6Ascii},
                                       std::pair<const char*, int>{"objects_scene_binary.fbx", eFbx6Binary}}) {
        SCOPED_TRACE(golden);
        const std::string first = Save(mode);
        const std::vector<uint8_t> bytes(first.begin(), first.end());
        // Called before the comparison, so that a run which renews the golden file already
        // compares with the new one.
        testing::MaybeRegenerateGolden(golden, bytes);
        EXPECT_EQ(testing::HexDiff(testing::ReadGolden(golden), bytes), "");
        // A second save must give the same bytes, which shows that the first left nothing behind
        // that changes the output.
        EXPECT_EQ(Save(mode), first);
        if (mode == eFbx6Ascii) {
            testing::FbxAsciiOutline outline;
            std::string error;
            EXPECT_TRUE(testing::CheckFbxAscii(first, outline, error)) << error;
        } else {
            // The binary records read back whole, the objects in their section.
            const testing::FbxBinaryFile read = testing::ReadBinary(bytes);
            // Checked with ASSERT because the next line takes the first section.
            ASSERT_FALSE(read.sections.empty());
            const testing::FbxBinaryRecord* objects = read.sections[0].Find("Objects");
            ASSERT_NE(objects, nullptr);
            // Seven models, the curve, the skin, the scene information and
            // the global settings.
            EXPECT_EQ(objects->children.size(), 11u);
        }
    }
    EXPECT_EQ(testing::DumpDifference(before, testing::DumpScene(*mScene)), std::vector<std::string>{});
}

// Goes through the showcase as text: the mesh inside its model, the curve apart from it, the root
// in the connections only, and then the fields that each kind of attribute adds to its "Model"
// block.
TEST_F(Fbx6Objects, AttributesGoInsideTheirModelsAndConnectionsNameTheBlocks) {
    BuildShowcase();
    const std::string text = Save();
    const std::string objects = Block(text, "Objects:");
    const std::string connections = Block(text, "Connections:");
    ASSERT_FALSE(objects.empty());
    ASSERT_FALSE(connections.empty());

    // The mesh lies inside its "Model" block, which writes no type flags for it.
    const std::string triangle = Block(objects, "Model: \"Model::Triangle\", \"Mesh\"");
    EXPECT_TRUE(Has(triangle, "Vertices: 0,0,0,1,0,0,0,1,0")) << triangle;
    // The last index of a polygon is written as its negative minus one to mark the end, so 0,1,2
    // becomes 0,1,-3.
    EXPECT_TRUE(Has(triangle, "PolygonVertexIndex: 0,1,-3")) << triangle;
    // Names are unique across all kinds in the file: the mesh named like its
    // node takes the clash suffix.
    EXPECT_TRUE(Has(triangle, "NodeAttributeName: \"Geometry::Triangle_ncl1_1\"")) << triangle;
    EXPECT_FALSE(Has(triangle, "TypeFlags"));
    // The inline mesh has neither a "Geometry" block nor a connection under its own name; a
    // connection naming it would point to an object that the file does not define.
    EXPECT_FALSE(Has(objects, "Geometry: \"Geometry::Triangle"));
    EXPECT_FALSE(Has(connections, "\"Geometry::Triangle"));
    // A connection to the inline mesh goes to its node.
    EXPECT_TRUE(Has(connections, "Connect: \"OO\", \"Deformer::Skin\", \"Model::Triangle\"")) << connections;

    // The curve has a block of its own, joined to its node.
    const std::string curve = Block(objects, "Geometry: \"Geometry::PathCurve\", \"NurbsCurve\"");
    EXPECT_TRUE(Has(curve, "Type: \"NurbsCurve\"")) << curve;
    EXPECT_TRUE(Has(connections, "Connect: \"OO\", \"Geometry::PathCurve\", \"Model::Path\""));
    // None of the curve's fields may turn up in the model as well, or the curve would be in the
    // file twice.
    EXPECT_FALSE(Has(Block(objects, "Model: \"Model::Path\""), "NurbsCurveVersion"));

    // The root is "Model::Scene" in the connections only.
    EXPECT_TRUE(Has(connections, "Connect: \"OO\", \"Model::Parent\", \"Model::Scene\""));
    EXPECT_TRUE(Has(connections, "Connect: \"OO\", \"Model::Child\", \"Model::Parent\""));
    EXPECT_FALSE(Has(objects, "Model::Scene"));
    EXPECT_FALSE(Has(objects, "Model::RootNode"));
    // The name "Scene" is used for the file only; in memory the root is still called "RootNode".
    EXPECT_STREQ(mScene->GetRootNode()->GetName(), "RootNode");

    // Attributes by kind: type flags of the node, then the kind's fields.
    const struct {
        const char* header;
        std::vector<const char*> fields;
    } kModels[] = {
        {"Model: \"Model::Parent\"", {"TypeFlags: \"Null\""}},
        {"Model: \"Model::Child\"", {"TypeFlags: \"Skeleton\"", "NodeAttributeName: \"NodeAttribute::Bone\""}},
        {"Model: \"Model::Eye\"", {"TypeFlags: \"Camera\"", "GeometryVersion: 124", "Position: ", "CameraOrthoZoom: "}},
        {"Model: \"Model::Lamp\"", {"TypeFlags: \"Light\"", "GeometryVersion: 124"}},
    };
    for (const auto& c : kModels) {
        SCOPED_TRACE(c.header);
        const std::string model = Block(objects, c.header);
        // An empty block means that the header was not found. Stopping here avoids a row of
        // failures that would all have this one cause.
        ASSERT_FALSE(model.empty());
        EXPECT_TRUE(Has(model, "Version: 232"));
        EXPECT_TRUE(Has(model, "MultiLayer: 0"));
        EXPECT_TRUE(Has(model, "Culling: \"CullingOff\""));
        for (const char* field : c.fields) EXPECT_TRUE(Has(model, field)) << field << "\n" << model;
    }
    // Three doubles, not four, in a camera's position.
    const std::vector<std::string> position = Lines(Block(objects, "Model: \"Model::Eye\""), "Position: ");
    ASSERT_EQ(position.size(), 1u);
    // Three values are separated by two commas.
    EXPECT_EQ(std::count(position[0].begin(), position[0].end(), ','), 2) << position[0];
}

TEST_F(Fbx6Objects, ModelOptionLeavesOnlyTheSimpleAttributes) {
    BuildShowcase();
    // With this option off, the mesh and the curve are left out while the camera and the skeleton
    // still write their attributes. The mesh's node then counts as a plain one and is marked
    // "Null".
    mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|Model", false);
    const std::string text = Save();
    const std::string objects = Block(text, "Objects:");
    const std::string triangle = Block(objects, "Model: \"Model::Triangle\"");
    EXPECT_TRUE(Has(triangle, "TypeFlags: \"Null\"")) << triangle;
    EXPECT_FALSE(Has(triangle, "Vertices"));
    EXPECT_FALSE(Has(triangle, "NodeAttributeName"));
    EXPECT_TRUE(Has(Block(objects, "Model: \"Model::Eye\""), "CameraOrthoZoom"));
    EXPECT_TRUE(Has(Block(objects, "Model: \"Model::Child\""), "TypeFlags: \"Skeleton\""));
    EXPECT_FALSE(Has(objects, "Geometry: \"Geometry::PathCurve\""));
    // The connection has to go together with the block, as it would otherwise name an object that
    // is not in the file.
    EXPECT_FALSE(Has(Block(text, "Connections:"), "Geometry::PathCurve"));
}

// Three objects each take the node "Hips" as a source, and the four combinations of the two
// options decide which of these connections are written. The control set plug follows the
// character option, not the constraint one.
TEST_F(Fbx6Objects, CharacterAndConstraintOptionsFilterTheirConnections) {
    FbxNode* node = AddNode("Hips");
    FbxCharacter* character = FbxCharacter::Create(mScene, "Hero");
    FbxConstraintPosition* follow = FbxConstraintPosition::Create(mScene, "Follow");
    FbxControlSetPlug* plug = FbxControlSetPlug::Create(mScene, "Plug");
    ASSERT_TRUE(node && character && follow && plug);
    // A braced list needs elements of one type, hence the casts to the common base class.
    for (FbxObject* object : {static_cast<FbxObject*>(character), static_cast<FbxObject*>(follow),
                              static_cast<FbxObject*>(plug)})
        ASSERT_TRUE(object->GetRootProperty().ConnectSrcObject(node));
    const struct {
        // The first two members are the options to set, the other three say which connections are
        // expected. In the row {false, true} only "Follow" is left.
        bool character, constraint;
        bool hero, follow, plug;
    } kCases[] = {{true, true, true, true, true},
                  {false, true, false, true, false},
                  {true, false, true, false, true},
                  {false, false, false, false, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "character " << c.character << ", constraint " << c.constraint);
        // Both options are set in each row, since a value from the row before would still be in
        // the settings.
        mSettings->SetBoolProp(fbx_option::kCharacter, c.character);
        mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|Constraint", c.constraint);
        const std::string connections = Block(Save(), "Connections:");
        EXPECT_EQ(Has(connections, "\"Model::Hips\", \"Constraint::Hero\""), c.hero) << connections;
        EXPECT_EQ(Has(connections, "\"Model::Hips\", \"Constraint::Follow\""), c.follow);
        EXPECT_EQ(Has(connections, "\"Model::Hips\", \"ControlSetPlug::Plug\""), c.plug);
    }
}

TEST_F(Fbx6Objects, RefusedInputWritesNothing) {
    // None of the three attributes created first is given a node, and the mesh further down gets
    // no control points.
    FbxCamera* camera = FbxCamera::Create(mScene, "Loose");
    FbxCameraStereo* stereo = FbxCameraStereo::Create(mScene, "LooseStereo");
    FbxSkeleton* bone = FbxSkeleton::Create(mScene, "LooseBone");
    FbxTrimNurbsSurface* trim = FbxTrimNurbsSurface::Create(mScene, "Trim");
    FbxBoundary* boundary = FbxBoundary::Create(mScene, "Outline");
    FbxMesh* empty = FbxMesh::Create(mScene, "Empty");
    FbxNurbsSurface* surface = FbxNurbsSurface::Create(mScene, "Surface");
    ASSERT_TRUE(camera && stereo && bone && trim && boundary && empty && surface);
    // A trim with its surface and an outline without curves is refused as
    // one without either.
    ASSERT_TRUE(trim->GetRootProperty().ConnectSrcObject(surface));
    FbxBoundary* hollow = FbxBoundary::Create(mScene, "Hollow");
    ASSERT_NE(hollow, nullptr);
    ASSERT_TRUE(trim->AddBoundary(hollow));
    // Confirms that the trim really has an outline, so that the refusal below is due to the
    // outline being hollow and not to its absence.
    ASSERT_EQ(trim->GetBoundaryCount(0), 1);
    // All the calls share one run, so a single comparison with the empty text at the end covers
    // each of them.
    const std::string wrote = Run([&](FbxWriterFbx6Impl& w) {
        EXPECT_FALSE(w.WriteCamera(camera));
        EXPECT_FALSE(w.WriteCameraStereo(stereo));
        EXPECT_FALSE(w.WriteSkeletonAttribute(bone));
        EXPECT_FALSE(w.WriteTrimNurbsSurface(trim));
        EXPECT_FALSE(w.WriteBoundary(boundary));
        // WriteMesh is called without a result to check, so only the empty text shows that a mesh
        // without points writes nothing.
        w.WriteMesh(empty);
        // An object is not connected to itself; the calls after it leave out one end, a null
        // object or an invalid property.
        EXPECT_FALSE(w.WriteConnectOO(camera, camera));
        EXPECT_FALSE(w.WriteConnectOO(nullptr, camera));
        EXPECT_FALSE(w.WriteConnectPO(FbxProperty(), camera));
        EXPECT_FALSE(w.WriteConnectPP(camera->Position, FbxProperty()));
        EXPECT_FALSE(w.WriteConnectOD(mScene, camera, nullptr));
        // An object of the written document needs no "OD" record.
        EXPECT_TRUE(w.WriteConnectOD(mScene, camera, mScene));
    });
    EXPECT_EQ(wrote, "");
}

TEST_F(Fbx6Objects, NotSavablePropertyHasNoFieldAndNoConnection) {
    FbxNode* node = AddNode("Holder");
    FbxNode* source = AddNode("Source");
    ASSERT_TRUE(node && source);
    // "Kept" and "Hidden" have the same type, owner and source and differ only in the flag set
    // below, so a difference in the file comes from that flag.
    FbxProperty kept = FbxProperty::Create(node->GetRootProperty(), FbxDataTypeReal, "Kept");
    FbxProperty hidden = FbxProperty::Create(node->GetRootProperty(), FbxDataTypeReal, "Hidden");
    ASSERT_TRUE(kept.IsValid() && hidden.IsValid());
    hidden.ModifyFlag(kFbxPropertyNotSavable, true);
    ASSERT_TRUE(kept.ConnectSrcObject(source));
    ASSERT_TRUE(hidden.ConnectSrcObject(source));
    const std::string text = Save();
    const std::string holder = Block(Block(text, "Objects:"), "Model: \"Model::Holder\"");
    // Looking for "Kept" as well guards against a test that passes because no user property is
    // written at all.
    EXPECT_TRUE(Has(holder, "Property: \"Kept\"")) << holder;
    EXPECT_FALSE(Has(holder, "\"Hidden\""));
    const std::string connections = Block(text, "Connections:");
    EXPECT_TRUE(Has(connections, "Connect: \"OP\", \"Model::Source\", \"Model::Holder\", \"Kept\"")) << connections;
    // Searching for the bare quoted name covers a connection in either direction.
    EXPECT_FALSE(Has(connections, "\"Hidden\""));
}

TEST_F(Fbx6Objects, StereoCameraFieldsAndEmbedding) {
    FbxNode* rig = AddNode("Rig");
    FbxNode* leftNode = AddNode("LeftEye", rig);
    FbxCameraStereo* stereo = FbxCameraStereo::Create(mScene, "RigStereo");
    FbxCamera* left = FbxCamera::Create(mScene, "LeftCamera");
    FbxCamera* right = FbxCamera::Create(mScene, "RightCamera");  // on no node
    ASSERT_TRUE(rig && leftNode && stereo && left && right);
    rig->SetNodeAttribute(stereo);
    leftNode->SetNodeAttribute(left);
    // The left eye has a node of its own and the right eye has none, so both situations are
    // covered by one stereo camera.
    ASSERT_TRUE(stereo->SetLeftCamera(left));
    ASSERT_TRUE(stereo->SetRightCamera(right));
    // Embedding is switched on to show that an ASCII file leaves the content out even when it is
    // asked for.
    mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
    const std::string model = Block(Block(Save(), "Objects:"), "Model: \"Model::Rig\"");
    // The stereo part comes first with its own version, followed directly by the fields of an
    // ordinary camera. This is why "TypeFlags" is there twice.
    EXPECT_TRUE(Has(model, "TypeFlags: \"CameraStereo\"\n\t\tVersion: 100\n\t\tTypeFlags: \"Camera\"\n"
                           "\t\tGeometryVersion: 124\n"))
        << model;
    // ASCII files carry no embedded content; the eye on no node adds nothing.
    EXPECT_FALSE(Has(model, "PrecompFileContent"));
    // One line means the fields of one camera, the stereo camera itself: the eyes add none of
    // theirs to the rig's block.
    EXPECT_EQ(Lines(model, "CameraOrthoZoom").size(), 1u);
}

TEST_F(Fbx6Objects, GenericAndStandaloneBlocks) {
    ASSERT_NE(FbxDisplayLayer::Create(mScene, "Layer"), nullptr);
    const std::string objects = Block(Save(), "Objects:");
    // An exclusive collection: the generic writer's header and property list only.
    const std::string layer = Block(objects, "CollectionExclusive: \"DisplayLayer::Layer\", \"DisplayLayer\"");
    ASSERT_FALSE(layer.empty()) << objects;
    EXPECT_EQ(Lines(layer, "Properties60:").size(), 1u);
    // No "Version" field either, which the "Model" and "Material" blocks do have.
    EXPECT_EQ(Lines(layer, "Version").size(), 0u);

    // Standalone geometry without its property list.
    FbxNode* node = AddNode("Line");
    FbxNurbsCurve* curve = FbxNurbsCurve::Create(mScene, "LineCurve");
    ASSERT_TRUE(node && curve);
    // Order 2 with two control points is a straight line, the smallest curve that serves here.
    curve->SetOrder(2);
    ASSERT_TRUE(curve->InitControlPoints(2, FbxNurbsCurve::eOpen));
    node->SetNodeAttribute(curve);
    // WriteGeometryObjects is called directly, so the block starts without indentation and
    // "GeometryVersion" follows the header after a single tab.
    const std::string geometry = Run([&](FbxWriterFbx6Impl& w) { w.WriteGeometryObjects(mScene); });
    EXPECT_TRUE(Has(geometry, "Geometry: \"Geometry::LineCurve\", \"NurbsCurve\" {\n\tGeometryVersion: 124\n"))
        << geometry;
    EXPECT_FALSE(Has(geometry, "Properties60"));

    // "EP" names the written document as the source.
    FbxProperty target = FbxProperty::Create(node->GetRootProperty(), FbxDataTypeReal, "Target");
    ASSERT_TRUE(target.IsValid());
    // The scene is passed both as the written document and as the source, which is what turns "OP"
    // into "EP". The target is named by its owner and then its own name.
    EXPECT_EQ(Run([&](FbxWriterFbx6Impl& w) { EXPECT_TRUE(w.WriteConnectOP(mScene, mScene, target)); }),
              "Connect: \"EP\", \"Scene::My Scene\", \"Model::Line\", \"Target\"\n");
}

// A node shown as a subdivision surface keeps its cage mesh in a block of
// its own, joined to the node like any standalone geometry.
TEST_F(Fbx6Objects, SubdivisionNodeKeepsItsCageApart) {
    FbxMesh* cage = AddMesh("Smooth", {P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)}, {{0, 1, 2}});
    ASSERT_NE(cage, nullptr);
    FbxNode* node = cage->GetNode(0);
    FbxSubDiv* subdivision = FbxSubDiv::Create(mScene, "Levels");
    ASSERT_TRUE(node && subdivision);
    // The two values come back in the expected block as "LevelCount: 2" and "Smoothness: 3"; the
    // current level, which is not set here, is expected as 0.
    subdivision->InitSubdivLevel(2);
    subdivision->SetSmoothness(3);
    ASSERT_TRUE(node->AddNodeAttribute(subdivision));
    // The mesh is attribute 0 and the subdivision attribute 1. Making 1 the default is what turns
    // the node into a subdivision surface and the mesh into its cage.
    ASSERT_TRUE(node->SetDefaultNodeAttributeIndex(1));
    const std::string text = Save();
    const std::string objects = Block(text, "Objects:");
    // The cage is no longer the attribute the node shows, so it must not be written inside the
    // "Model" block.
    EXPECT_FALSE(Has(Block(objects, "Model: \"Model::Smooth\""), "Vertices"));
    const std::string levels = Block(objects, "Geometry: \"Geometry::Levels\"");
    EXPECT_TRUE(Has(levels, "GeometryVersion: 100\n\t\tLevelCount: 2\n\t\tCurrentLevel: 0\n\t\tSmoothness: 3\n"))
        << objects;
    // The cage has the same name as its node and so takes the clash suffix, in the block here and
    // in the connection below alike.
    EXPECT_TRUE(Has(Block(objects, "Geometry: \"Geometry::Smooth_ncl1_1\", \"Mesh\""), "Vertices: 0,0,0,1,0,0,0,1,0"));
    const std::string connections = Block(text, "Connections:");
    EXPECT_TRUE(Has(connections, "Connect: \"OO\", \"Geometry::Levels\", \"Model::Smooth\""));
    EXPECT_TRUE(Has(connections, "Connect: \"OO\", \"Geometry::Smooth_ncl1_1\", \"Model::Smooth\"")) << connections;
}

// A document that is no scene: its nodes and attributes come from its own
// members, and no node is called "Scene".
TEST_F(Fbx6Objects, DocumentWritesItsOwnNodes) {
    // Created on the manager and not in a scene, so there is no root node that the bolt could hang
    // on.
    FbxDocument* document = FbxDocument::Create(mManager, "Parts");
    ASSERT_NE(document, nullptr);
    FbxNode* node = FbxNode::Create(document, "Bolt");
    FbxMesh* mesh = FbxMesh::Create(document, "BoltMesh");
    ASSERT_TRUE(node && mesh);
    node->SetNodeAttribute(mesh);
    // A single point is enough for the mesh to be written; one without any points writes nothing,
    // as the test of refused input shows. The point is not set and is expected at 0,0,0.
    ASSERT_TRUE(mesh->InitControlPoints(1));
    // Cleared before the writer starts, so that an error reported below comes from this document.
    Status().Clear();
    // No failure is set on this stream; it serves to collect the written bytes in memory.
    testing::FailingStream stream;
    FbxWriterFbx6 writer(mManager, mExporter, 0, &Status());
    writer.SetFileMode(eFbx6Ascii);
    ASSERT_TRUE(writer.FileCreateStream(&stream, nullptr));
    EXPECT_TRUE(writer.Write(document)) << Status().GetErrorString();
    EXPECT_TRUE(writer.FileClose());
    const std::string text(stream.Bytes().begin(), stream.Bytes().end());
    const std::string bolt = Block(Block(text, "Objects:"), "Model: \"Model::Bolt\", \"Mesh\"");
    EXPECT_TRUE(Has(bolt, "Vertices: 0,0,0\n")) << text;
    EXPECT_FALSE(Has(text, "Model::Scene"));
}

// The character-pose scene: its character's records follow the Character
// option, and a save leaves the scene as the first one left it.
TEST_F(Fbx6Objects, CharacterPoseSceneFollowsTheCharacterOption) {
    testing::CharacterPoseScene s;
    ASSERT_TRUE(testing::MakeCharacterPoseScene(mManager, s));
    (void)Save(eFbx6Binary, "", s.scene);  // the pivot refresh of the first save
    // The first save has already made its lasting changes, so the three dumps' worth of work that
    // follows is compared with a settled scene.
    const std::vector<std::string> before = testing::DumpScene(*s.scene);
    const std::string on = Save(eFbx6Ascii, "", s.scene);
    const std::string links = Block(on, "Connections:");
    // These are "OP" connections, as each model is joined to a property of the character that
    // stands for one body part, and not to the character as a whole.
    for (const char* link : {"\"Model::Hips\", \"Constraint::Hero\", \"HipsLink\"",
                             "\"Model::Spine\", \"Constraint::Hero\", \"SpineLink\"",
                             "\"Model::Head\", \"Constraint::Hero\", \"HeadLink\""})
        EXPECT_TRUE(Has(links, std::string("Connect: \"OP\", ") + link)) << link << "\n" << links;
    // The pose's own scene is no part of this file's objects: its models
    // come only inside the pose's nested scene, after the file's models.
    const std::string objects = Block(on, "Objects:");
    const size_t nested = objects.find("PoseScene:");
    ASSERT_NE(nested, std::string::npos);
    // find gives the first match, so a "PoseBody" model written ahead of the nested scene would
    // fail here.
    EXPECT_GT(objects.find("Model::PoseBody"), nested);
    mSettings->SetBoolProp(fbx_option::kCharacter, false);
    const std::string off = Save(eFbx6Ascii, "", s.scene);
    // The whole text is searched, not just the connections, so the character's own block must be
    // gone as well.
    EXPECT_FALSE(Has(off, "Constraint::Hero"));
    // The option takes away the character only; the models and their hierarchy stay, with "Head"
    // still under "Spine".
    EXPECT_TRUE(Has(Block(off, "Connections:"), "Connect: \"OO\", \"Model::Head\", \"Model::Spine\""));
    EXPECT_EQ(testing::DumpDifference(before, testing::DumpScene(*s.scene)), std::vector<std::string>{});
}

}  // namespace
}  // namespace orvan
