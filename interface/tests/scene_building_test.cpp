// Building a scene through the C interface. The first tests call the
// functions linked into this executable and read the scene they build
// through the kit; the last ones load the module with dlopen in child
// processes, as a host does, and feed it every kind of bad input.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "OrvanFbxExporter.h"
#include "core/affine_matrix.h"
#include "core/fbx_time.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/character.h"
#include "geometry/character_pose.h"
#include "geometry/cluster.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "geometry/pose.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "interface/bind_pose_store.h"
#include "interface/export_context.h"
#include "interface/handles.h"
#include "io/status.h"
#include "nodes/node.h"
#include "nodes/node_pivots.h"
#include "nodes/node_transform_cache.h"
#include "nodes/skeleton.h"
#include "testing/fbx_binary_reader.h"
#include "testing/scratch_folder.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "shading/surface_phong.h"
#include "testing/counting_alloc.h"
#include "testing/hand_transform.h"
#include "writers/builtin_writers.h"

namespace orvan {

// Reads the manager's object list, which the manager keeps to itself.
class FbxManagerInspector {
public:
    // The out-of-memory test compares this count before and after a failed creator. It also finds
    // an object that was made but not connected to the scene, which a walk over the scene's
    // connections would miss.
    static int ObjectCount(const FbxManager& manager) { return manager.mObjects.GetCount(); }
};

}  // namespace orvan

namespace {

using namespace orvan;

// The kit object behind a handle the interface gave out.
template <class T>
T* Kit(const void* handle) {
    // The handle is looked up first and the object found is then cast by class, so T has to name
    // the kind of object the handle stands for. Tests dereference the result directly, so a wrong
    // T shows up as a crash and not as a failed expectation.
    return FbxCast<T>(FindHandleObject(handle));
}

// Node lists and status objects stay with the host for the whole process,
// as the interface asks.
template <class T>
T* Kept(T* handle) {
    // Never destroyed, so that the leak checker at exit still sees them held.
    static std::vector<const void*>* kept = new std::vector<const void*>();
    // The static belongs to one instantiation of the template, so node lists and status objects
    // are held in two separate vectors. The handle is passed back, which lets a call to a create
    // function be wrapped in Kept where it stands.
    kept->push_back(handle);
    return handle;
}

// The texts a callback receives, one entry per call.
std::vector<std::string> gTexts;
// The interface takes a plain function pointer, which cannot carry a capture, so the texts go into
// a global. The string is copied here and the entry does not depend on the pointer after the
// callback returns.
void Collect(const char* text) {
    gTexts.emplace_back(text);
}

// Gives each test a freshly opened context in the copy of the interface linked into this program,
// and closes it afterwards. Standard output is captured around both steps so that the module's
// lines stay out of the test's own output; standard error is left to the tests, which capture it
// where they expect a refusal.
class SceneBuilding : public ::testing::Test {
protected:
    void SetUp() override {
        FbxBindBuiltInWriters();
        ::testing::internal::CaptureStdout();
        OrvanFbxExporter_Create();
        (void)::testing::internal::GetCapturedStdout();  // the banner
        // A fatal failure in SetUp makes the framework skip the test body but still run TearDown,
        // so Destroy is called even when no scene came up.
        ASSERT_NE(ExportContextScene(), nullptr);
        // The list is global and would otherwise start with the texts of an earlier test in the
        // same process. Tests that make several checked calls clear it again before each of them.
        gTexts.clear();
    }
    void TearDown() override {
        ::testing::internal::CaptureStdout();
        OrvanFbxExporter_Destroy();
        (void)::testing::internal::GetCapturedStdout();  // the closing line
    }
    // Asks for the scene anew at each call instead of keeping the pointer from SetUp, so it stays
    // right in a test that destroys and recreates the context halfway.
    FbxScene* Scene() { return ExportContextScene(); }
};

// ---- Nodes and transforms

TEST_F(SceneBuilding, NodesHangUnderTheRootOrTheirParentWithTheirNamesAsBytes) {
    // The six nodes cover the parent rules: a null parent puts a node under the scene's root for
    // plain nodes and for limbs alike, and a given parent is taken as it is. The checks read the
    // result through the kit, not through the interface that made it.
    OrvanFbxNode* a = OrvanFbxExporter_CreateNode(nullptr, "a");
    OrvanFbxNode* b = OrvanFbxExporter_CreateNode(a, "b");
    OrvanFbxNode* top = OrvanFbxExporter_SkeletonCreateRoot("top");
    OrvanFbxNode* limb = OrvanFbxExporter_SkeletonCreateLimb(top, "limb");
    OrvanFbxNode* loose = OrvanFbxExporter_SkeletonCreateLimb(nullptr, "loose");
    // Not UTF-8: a host on Windows passes its code page.
    OrvanFbxNode* latin = OrvanFbxExporter_CreateNode(nullptr, "\xC3\x28");
    ASSERT_TRUE(a && b && top && limb && loose && latin);

    FbxNode* root = Scene()->GetRootNode();
    EXPECT_EQ(Kit<FbxNode>(a)->GetParent(), root);
    EXPECT_EQ(Kit<FbxNode>(b)->GetParent(), Kit<FbxNode>(a));
    EXPECT_EQ(Kit<FbxNode>(top)->GetParent(), root);
    // A skeleton root comes without an attribute, unlike the two limbs checked below, whose nodes
    // carry a skeleton of the limb type, of size 1 and with the node's own name.
    EXPECT_EQ(Kit<FbxNode>(top)->GetNodeAttribute(), nullptr);
    EXPECT_EQ(Kit<FbxNode>(limb)->GetParent(), Kit<FbxNode>(top));
    EXPECT_EQ(Kit<FbxNode>(loose)->GetParent(), root);
    for (OrvanFbxNode* node : {limb, loose}) {
        const FbxSkeleton* skeleton = FbxCast<FbxSkeleton>(Kit<FbxNode>(node)->GetNodeAttribute());
        ASSERT_NE(skeleton, nullptr);
        EXPECT_EQ(skeleton->GetSkeletonType(), eFbxSkeletonLimbNode);
        EXPECT_EQ(skeleton->Size.Get(), 1.0);
        EXPECT_STREQ(skeleton->GetName(), Kit<FbxNode>(node)->GetName());
    }
    EXPECT_STREQ(OrvanFbxExporter_NodeGetName(limb), "limb");
    EXPECT_STREQ(OrvanFbxExporter_NodeGetName(latin), "\xC3\x28");
    // ... and written as given: "Model::" and the two bytes in the ASCII
    // form, the binary form's name, 0x00 0x01 and the class.
    orvan::testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    // Format 0 writes the binary form and format 1 the ASCII form, which is why the expected text
    // below differs between the two.
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        const std::string path = folder.At(format == 0 ? "latin.fbx" : "latin_ascii.fbx");
        ::testing::internal::CaptureStdout();
        const bool saved = OrvanFbxExporter_Save(path.c_str(), format);
        (void)::testing::internal::GetCapturedStdout();  // the version line
        ASSERT_TRUE(saved);
        const std::vector<uint8_t> bytes = orvan::testing::ReadFileBytes(path);
        // Built from the byte range and not from a C string, since the binary file has zero bytes
        // that would end the text early.
        const std::string text(bytes.begin(), bytes.end());
        // The binary name needs its length spelled out: two name bytes, the bytes 0 and 1, and the
        // five letters of Model make 9. Without it the string would stop at the embedded zero
        // after two bytes, and the search would no longer check the separator or the class.
        const std::string expected = format == 0 ? std::string("\xC3\x28\0\1Model", 9) : "\"Model::\xC3\x28\"";
        EXPECT_NE(text.find(expected), std::string::npos);
    }
    EXPECT_STREQ(OrvanFbxExporter_NodeGetClassId(), "FbxNode");
    EXPECT_STREQ(OrvanFbxExporter_PoseGetClassId(), "FbxPose");
}

// The host's angles mean a turn about Z, then X, then Y, while the kit's property holds angles for
// another order, so NodeSetLocal has to convert them. Different triples of angles can describe the
// same turn, so the test rebuilds matrices from both sides and compares those instead of the
// angles.
TEST_F(SceneBuilding, LocalRotationRebuildsTheHostsZThenXThenYTurn) {
    // The cases mix single axes, negative and large angles, and positions where one turn lines up
    // two axes. With X, the middle axis of the host's order, at 90 or -90, the Z and Y turns act
    // about the same line and a conversion has to settle on one of many equal answers.
    const struct {
        double rx, ry, rz;
    } kCases[] = {{0, 0, 0},     {0, 90, 0},      {37, 0, 0},   {0, 0, -120},         {90, 0, 90},
                  {30, -45, 60}, {179, 10, -170}, {-90, 45, 0}, {123.4, -56.7, 89.9}, {0, 90, 45}};
    OrvanFbxNode* node = OrvanFbxExporter_CreateNode(nullptr, "n");
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.rx) + " " + std::to_string(c.ry) + " " + std::to_string(c.rz));
        OrvanFbxExporter_NodeSetLocal(node, c.rx, c.ry, c.rz, 1.5, -2, 3, 4, 5, 0.25);
        FbxNode* kit = Kit<FbxNode>(node);
        const FbxDouble3 r = kit->LclRotation.Get();
        FbxAffineMatrix stored;
        // Only the rotation part of this matrix is set from the stored angles, with no translation
        // or scaling, so that it can be compared with a product of pure rotations over all sixteen
        // elements.
        stored.SetROnly(FbxVector4(r[0], r[1], r[2], 0.0));
        // The factors stand in reverse of the order in which they act: the Z turn on the right
        // comes first and the Y turn on the left last. Swapping two of them would describe another
        // host convention.
        const FbxAffineMatrix wanted = orvan::testing::HandAboutAxis(1, c.ry)
                                           .Multiply(orvan::testing::HandAboutAxis(0, c.rx))
                                           .Multiply(orvan::testing::HandAboutAxis(2, c.rz));
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_NEAR(stored.Get(row, column), wanted.Get(row, column), 1e-9) << row << "," << column;
        // Translation and scaling need no conversion and have to come through unchanged, hence the
        // exact comparisons; the values chosen are exactly representable as doubles.
        const FbxDouble3 t = kit->LclTranslation.Get(), s = kit->LclScaling.Get();
        EXPECT_EQ(t[0], 1.5);
        EXPECT_EQ(t[1], -2.0);
        EXPECT_EQ(t[2], 3.0);
        EXPECT_EQ(s[0], 4.0);
        EXPECT_EQ(s[1], 5.0);
        EXPECT_EQ(s[2], 0.25);
        // Starts at a value that is none of the expected ones, so a getter that wrote nothing
        // would fail the check. NodeSetLocal itself sets this inherit type, without a call to
        // UpdateTransformation.
        int inherit = -1;
        kit->GetInheritType(&inherit);
        EXPECT_EQ(inherit, eFbxInheritRSrs);
    }
    // One axis alone keeps its angle there; Z before X gives other XYZ angles.
    OrvanFbxExporter_NodeSetLocal(node, 0, 90, 0, 0, 0, 0, 1, 1, 1);
    EXPECT_NEAR(Kit<FbxNode>(node)->LclRotation.Get()[1], 90.0, 1e-9);
    EXPECT_NEAR(Kit<FbxNode>(node)->LclRotation.Get()[0], 0.0, 1e-9);
    OrvanFbxExporter_NodeSetLocal(node, 90, 0, 90, 0, 0, 0, 1, 1, 1);
    const FbxDouble3 r = Kit<FbxNode>(node)->LclRotation.Get();
    // Turning by 90 about Z takes the x axis to y, and 90 about X then takes y to z. Turning about
    // X, then Y, then Z, the x axis reaches z only with a Y angle of -90. So the stored triple
    // cannot be 90, 0, 90, and finding it here would mean the angles were copied without
    // conversion.
    EXPECT_FALSE(std::fabs(r[0] - 90) < 1e-6 && std::fabs(r[1]) < 1e-6 && std::fabs(r[2] - 90) < 1e-6);
}

TEST_F(SceneBuilding, PreRotationGoesIntoBothPivotSetsAndUpdateSetsTheInheritType) {
    OrvanFbxNode* node = OrvanFbxExporter_CreateNode(nullptr, "n");
    FbxNode* kit = Kit<FbxNode>(node);
    // Set to another type on purpose. If the node already had the type UpdateTransformation gives,
    // the test could not tell which of the two calls below changed it: the pre-rotation call must
    // leave it alone, the update must replace it.
    kit->SetInheritType(eFbxInheritRrSs);
    OrvanFbxExporter_NodeSetPreRotation(node, 10, -20, 30);
    // Source and destination pivots are separate sets in the kit, and setting one does not fill
    // the other. Three different values, one of them negative, would also show swapped components.
    for (int set : {eFbxSourcePivot, eFbxDestinationPivot}) {
        const FbxVector4& pre = kit->GetPreRotation(set);
        EXPECT_EQ(pre[0], 10.0);
        EXPECT_EQ(pre[1], -20.0);
        EXPECT_EQ(pre[2], 30.0);
    }
    EXPECT_TRUE(kit->GetRotationActive());  // the switch that makes readers apply it
    int inherit = -1;
    kit->GetInheritType(&inherit);
    EXPECT_EQ(inherit, eFbxInheritRrSs);
    OrvanFbxExporter_UpdateTransformation(node);
    kit->GetInheritType(&inherit);
    EXPECT_EQ(inherit, eFbxInheritRSrs);
}

// Follows one pre-rotation to the two places it has to take effect: the ASCII file, where the
// angles and the switch that activates them are separate properties, and the matrix the kit
// evaluates. The angles without the switch would leave a reader free to ignore them.
TEST_F(SceneBuilding, AJointsPreRotationIsSwitchedOnInTheFileAndInItsGlobalMatrix) {
    OrvanFbxNode* root = OrvanFbxExporter_SkeletonCreateRoot("root");
    OrvanFbxNode* joint = OrvanFbxExporter_SkeletonCreateLimb(root, "joint");
    OrvanFbxExporter_NodeSetPreRotation(joint, 10, 0, 0);

    orvan::testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.At("joint.fbx");
    ::testing::internal::CaptureStdout();
    const bool saved = OrvanFbxExporter_Save(path.c_str(), 1);
    (void)::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(saved);
    const std::vector<uint8_t> bytes = orvan::testing::ReadFileBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    const size_t model = text.find("\"Model::joint\"");
    ASSERT_NE(model, std::string::npos);
    // Cuts out this joint's block, from its name to the first closing brace one tab deep.
    // Searching the whole file could find the same property lines under another object and pass
    // for the wrong reason.
    const std::string properties = text.substr(model, text.find("\n\t}", model) - model);
    EXPECT_NE(properties.find("P: \"PreRotation\", \"Vector3D\", \"Vector\", \"\",10,0,0"),
              std::string::npos);
    EXPECT_NE(properties.find("P: \"RotationActive\", \"bool\", \"\", \"\",1"), std::string::npos);

    // The module's own matrix turns the joint by the same 10 degrees.
    const FbxAffineMatrix global = Kit<FbxNode>(joint)->EvaluateGlobalTransform();
    const double angle = 10.0 * 3.14159265358979323846 / 180.0;
    // Row i is where axis i goes, as in the matrices elsewhere in these tests, whose translation
    // stands in the last row. The y axis therefore goes to (0, cos 10, sin 10), about (0, 0.985,
    // 0.174). The parent joint has no transform and this one no other, so the global matrix shows
    // the pre-rotation alone.
    const double expected[3][3] = {
        {1, 0, 0}, {0, std::cos(angle), std::sin(angle)}, {0, -std::sin(angle), std::cos(angle)}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_NEAR(global.Get(row, column), expected[row][column], 1e-12) << row << ", " << column;
}

// MakeNodeSkeleton treats the node's attributes in two ways: the default one is detached and
// handed back to the caller, still alive, and the other is destroyed. The test holds a handle to
// each, so that it can show one still answering and one refused.
TEST_F(SceneBuilding, MakeNodeSkeletonDetachesTheMeshAndForgetsWhatItDestroyed) {
    OrvanFbxNode* node = OrvanFbxExporter_CreateNode(nullptr, "holder");
    OrvanFbxMesh* mesh = OrvanFbxExporter_MeshCreate("m", node);
    // A second attribute, not the default one: the call destroys it.
    FbxMesh* extra = FbxMesh::Create(Scene(), "extra");
    ASSERT_TRUE(Kit<FbxNode>(node)->AddNodeAttribute(extra));
    // This mesh is made through the kit and the interface has not given out a handle for it, so it
    // is registered by hand before a handle is asked for.
    ASSERT_TRUE(RememberHandle(extra));
    void* const extraHandle = HandleOf(extra);
    // Shows that the handle is accepted while the object exists. Otherwise the refusal further
    // down could come from a handle that had been unknown from the start.
    EXPECT_STREQ(OrvanFbxExporter_NodeGetName(extraHandle), "extra");

    OrvanFbxNodeAttribute* former = OrvanFbxExporter_MakeNodeSkeleton(node);
    // The returned attribute and the mesh are handles of unrelated types, so both go through a
    // void pointer to be compared: the same object has to come back under the same handle.
    EXPECT_EQ(static_cast<const void*>(former), static_cast<const void*>(mesh));
    const FbxSkeleton* skeleton = FbxCast<FbxSkeleton>(Kit<FbxNode>(node)->GetNodeAttribute());
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(Kit<FbxNode>(node)->GetNodeAttributeCount(), 1);
    EXPECT_STREQ(skeleton->GetName(), "holder");
    EXPECT_EQ(skeleton->GetSkeletonType(), eFbxSkeletonLimbNode);
    EXPECT_EQ(skeleton->Size.Get(), 1.0);

    // The destroyed attribute's handle is refused.
    ::testing::internal::CaptureStderr();
    EXPECT_STREQ(OrvanFbxExporter_NodeGetName(extraHandle), "");
    EXPECT_EQ(
        ::testing::internal::GetCapturedStderr(),
        "OrvanFbxExporter_NodeGetName: unknown handle (destroyed, or never given out by this context)\n");
    // The detached mesh lives on without a node.
    EXPECT_STREQ(OrvanFbxExporter_NodeGetName(former), "m");
    EXPECT_EQ(OrvanFbxExporter_MeshGetNode(mesh), nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(OrvanFbxExporter_MeshAddMaterial(
                  mesh, ToHandle<OrvanFbxSurfaceMaterial>(FbxSurfacePhong::Create(Scene(), "unused"))),
              -1);
    EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
}

// ---- Meshes

TEST_F(SceneBuilding, MeshOnItsOwnNodeIsTurnedUprightAHostNodeKeepsItsTransform) {
    // With a null node the mesh gets one of its own, named after it, hung under the root and
    // turned by -90 about X. The second half of the test checks that a node supplied by the host
    // gets neither that turn nor a new parent.
    OrvanFbxMesh* own = OrvanFbxExporter_MeshCreate("cube", nullptr);
    FbxNode* ownNode = Kit<FbxNode>(OrvanFbxExporter_MeshGetNode(own));
    ASSERT_NE(ownNode, nullptr);
    EXPECT_STREQ(ownNode->GetName(), "cube");
    EXPECT_EQ(ownNode->GetParent(), Scene()->GetRootNode());
    const FbxDouble3 r = ownNode->LclRotation.Get();
    EXPECT_EQ(r[0], -90.0);
    EXPECT_EQ(r[1], 0.0);
    EXPECT_EQ(r[2], 0.0);
    // The material element exists as soon as the mesh is created, before it has a polygon or a
    // material. Its mapping, one index per polygon, is what MeshAddTriangles relies on when it
    // appends its material argument for each triangle.
    const FbxLayerElementMaterial* materials = Kit<FbxMesh>(own)->GetElementMaterial();
    ASSERT_NE(materials, nullptr);
    EXPECT_EQ(materials->GetMappingMode(), FbxLayerElement::eByPolygon);
    EXPECT_EQ(materials->GetReferenceMode(), FbxLayerElement::eIndexToDirect);

    OrvanFbxNode* parent = OrvanFbxExporter_CreateNode(nullptr, "parent");
    OrvanFbxNode* host = OrvanFbxExporter_CreateNode(parent, "host");
    // A turn other than the default one is needed here: on an untouched node a call that reset the
    // rotation to zero would go unnoticed.
    OrvanFbxExporter_NodeSetLocal(host, 0, 30, 0, 1, 2, 3, 1, 1, 1);
    const FbxDouble3 before = Kit<FbxNode>(host)->LclRotation.Get();
    OrvanFbxMesh* onHost = OrvanFbxExporter_MeshCreate("m", host);
    EXPECT_EQ(static_cast<const void*>(OrvanFbxExporter_MeshGetNode(onHost)), static_cast<const void*>(host));
    EXPECT_EQ(Kit<FbxNode>(host)->GetParent(), Kit<FbxNode>(parent));
    const FbxDouble3 after = Kit<FbxNode>(host)->LclRotation.Get();
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);
}

// Two calls add 2 triangles with material 0 and 3 with material 1, so the index array has to read
// 0, 0, 1, 1, 1. The array and the polygon count must grow together, since entry p belongs to
// polygon p.
TEST_F(SceneBuilding, TrianglesAppendTheirMaterialIndexPerPolygon) {
    OrvanFbxMesh* mesh = OrvanFbxExporter_MeshCreate("m", nullptr);
    const int first[] = {0, 1, 2, 2, 3, 0};
    const int second[] = {4, 5, 6, 6, 7, 4, 0, 4, 99};  // 99: past the points, kept
    OrvanFbxExporter_MeshAddTriangles(mesh, 0, first, 2);
    OrvanFbxExporter_MeshAddTriangles(mesh, 1, second, 3);
    FbxMesh* kit = Kit<FbxMesh>(mesh);
    ASSERT_EQ(kit->GetPolygonCount(), 5);
    for (int p = 0; p < 5; ++p) EXPECT_EQ(kit->GetPolygonSize(p), 3);
    // Polygon 4 is the last triangle of the second call, with corners 0, 4 and 99. Adding
    // triangles does not compare indices with the number of points, which here is still zero; a
    // host may set the vertices afterwards, and a save is what refuses a polygon whose points are
    // missing.
    EXPECT_EQ(kit->GetPolygonVertex(4, 2), 99);
    FbxLayerElementArrayTemplate<int>& indices = kit->GetElementMaterial()->GetIndexArray();
    std::vector<int> read;
    for (int i = 0; i < indices.GetCount(); ++i) read.push_back(indices.GetAt(i));
    EXPECT_EQ(read, (std::vector<int>{0, 0, 1, 1, 1}));

    // A negative index anywhere refuses the whole call.
    const int negative[] = {0, 1, 2, 3, -1, 0};
    ::testing::internal::CaptureStderr();
    // The first triangle of this call is good and the -1 stands in the second. Both counts below
    // must stay at 5, so the indices have to be checked before the first triangle is added.
    OrvanFbxExporter_MeshAddTriangles(mesh, 2, negative, 2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "OrvanFbxExporter_MeshAddTriangles: negative control-point index\n");
    EXPECT_EQ(kit->GetPolygonCount(), 5);
    EXPECT_EQ(indices.GetCount(), 5);

    FbxSurfaceMaterial* red = FbxSurfacePhong::Create(Scene(), "red");
    FbxSurfaceMaterial* blue = FbxSurfacePhong::Create(Scene(), "blue");
    ASSERT_TRUE(RememberHandle(red) && RememberHandle(blue));
    // The answer is the material's position on the node, counted from 0 in the order of the calls.
    // That is the number MeshAddTriangles takes as its material, so a host can pass it straight
    // on.
    EXPECT_EQ(OrvanFbxExporter_MeshAddMaterial(mesh, ToHandle<OrvanFbxSurfaceMaterial>(red)), 0);
    EXPECT_EQ(OrvanFbxExporter_MeshAddMaterial(mesh, ToHandle<OrvanFbxSurfaceMaterial>(blue)), 1);
    EXPECT_EQ(Kit<FbxMesh>(mesh)->GetNode(0)->GetMaterial(1), blue);
}

TEST_F(SceneBuilding, VerticesNormalsUVsAndColoursFillTheirElements) {
    OrvanFbxMesh* mesh = OrvanFbxExporter_MeshCreate("m", nullptr);
    FbxMesh* kit = Kit<FbxMesh>(mesh);
    const double firstPoints[] = {9, 9, 9};
    const double points[] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    OrvanFbxExporter_MeshSetVertices(mesh, firstPoints, 1);
    // The second call replaces the points and does not append to them: one point followed by three
    // gives 3, not 4. The fourth component, which the host does not pass, is filled with 1.
    OrvanFbxExporter_MeshSetVertices(mesh, points, 3);
    ASSERT_EQ(kit->GetControlPointsCount(), 3);
    EXPECT_EQ(kit->GetControlPointAt(2)[0], 1.0);
    EXPECT_EQ(kit->GetControlPointAt(2)[1], 1.0);
    EXPECT_EQ(kit->GetControlPointAt(2)[3], 1.0);

    const double normals[] = {0, 0, 1, 0, 1, 0, 1, 0, 0};
    OrvanFbxExporter_MeshSetNormals(mesh, normals, 3);
    ASSERT_EQ(kit->GetElementNormalCount(), 1);
    FbxLayerElementNormal* normal = kit->GetElementNormal(0);
    EXPECT_EQ(normal->GetMappingMode(), FbxLayerElement::eByControlPoint);
    EXPECT_EQ(normal->GetReferenceMode(), FbxLayerElement::eDirect);
    ASSERT_EQ(normal->GetDirectArray().GetCount(), 3);
    EXPECT_EQ(normal->GetDirectArray().GetAt(1)[1], 1.0);
    EXPECT_EQ(normal->GetDirectArray().GetAt(1)[3], 1.0);  // a fourth component of 1, not 0
    // A second call makes a second element, in a new layer.
    OrvanFbxExporter_MeshSetNormals(mesh, normals, 1);
    EXPECT_EQ(kit->GetElementNormalCount(), 2);
    // The first layer already has normals, so the second set went to layer 1. It was passed with a
    // count of 1 and has to hold one normal, although the array behind it has room for three.
    EXPECT_EQ(kit->GetLayer(1)->GetElementType1()->GetDirectArray().GetCount(), 1);

    const double uvs[] = {0, 0, 1, 0, 0.5, 1};
    OrvanFbxExporter_MeshSetUV(mesh, uvs, 3, "map1");
    // Counted after the first set exists, so that the comparison below shows whether the second
    // call with the same name added anything. The first values must survive as well: the set still
    // has 3 pairs, and its last begins with 0.5.
    const int uvSets = kit->GetElementUVCount(eFbxLayerElementTextureDiffuse);
    const double otherUVs[] = {7, 7};
    OrvanFbxExporter_MeshSetUV(mesh, otherUVs, 1, "map1");  // a used name changes nothing
    EXPECT_EQ(kit->GetElementUVCount(eFbxLayerElementTextureDiffuse), uvSets);
    FbxLayerElementUV* uv = kit->GetElementUV("map1");
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(uv->GetMappingMode(), FbxLayerElement::eByControlPoint);
    ASSERT_EQ(uv->GetDirectArray().GetCount(), 3);
    EXPECT_EQ(uv->GetDirectArray().GetAt(2)[0], 0.5);

    const double colours[] = {1.5, -0.2, 0.5, 2};
    // Colours are limited to the range from 0 to 1 component by component: 1.5 becomes 1, -0.2
    // becomes 0, 0.5 stays and an alpha of 2 becomes 1.
    OrvanFbxExporter_MeshSetColor(mesh, colours, 1);
    // Made in every layer that lacked one; the last of them holds the values.
    FbxLayerElementVertexColor* colour = kit->GetElementVertexColor(kit->GetElementVertexColorCount() - 1);
    ASSERT_NE(colour, nullptr);
    ASSERT_EQ(colour->GetDirectArray().GetCount(), 1);
    const FbxColor c = colour->GetDirectArray().GetAt(0);
    EXPECT_EQ(c.mRed, 1.0);
    EXPECT_EQ(c.mGreen, 0.0);
    EXPECT_EQ(c.mBlue, 0.5);
    EXPECT_EQ(c.mAlpha, 1.0);

    // A null array is accepted together with a count of 0 and empties the mesh. With a positive
    // count it is refused, as the tests through the loaded module show.
    OrvanFbxExporter_MeshSetVertices(mesh, nullptr, 0);
    EXPECT_EQ(kit->GetControlPointsCount(), 0);
}

TEST_F(SceneBuilding, NoNormalsUVsOrColoursMakeNoElementAndNoLine) {
    OrvanFbxMesh* mesh = OrvanFbxExporter_MeshCreate("m", nullptr);
    const double points[] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    OrvanFbxExporter_MeshSetVertices(mesh, points, 3);
    // Creating the mesh already made a layer for its material element, so the number of layers is
    // compared with this one and not with zero.
    const int layers = Kit<FbxMesh>(mesh)->GetLayerCount();
    const double values[] = {0, 0, 1, 1};
    // Counts of zero and below mean that there is nothing to set, whether or not an array comes
    // with them, and are not reported as errors. INT_MIN is among them because multiplying it by
    // the components per value would overflow, so the test for an empty call has to come before
    // any such arithmetic.
    for (int count : {0, -1, INT_MIN}) {
        for (const double* array : {static_cast<const double*>(nullptr), values}) {
            SCOPED_TRACE(std::to_string(count) + (array ? " with values" : " without"));
            ::testing::internal::CaptureStdout();
            ::testing::internal::CaptureStderr();
            OrvanFbxExporter_MeshSetNormals(mesh, array, count);
            OrvanFbxExporter_MeshSetUV(mesh, array, count, "map1");
            OrvanFbxExporter_MeshSetColor(mesh, array, count);
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        }
    }
    const FbxMesh* kit = Kit<FbxMesh>(mesh);
    EXPECT_EQ(kit->GetLayerCount(), layers);
    EXPECT_EQ(kit->GetElementNormalCount(), 0);
    EXPECT_EQ(kit->GetElementUVCount(eFbxLayerElementTextureDiffuse), 0);
    EXPECT_EQ(kit->GetElementVertexColorCount(), 0);
}

// ---- Skins, poses and blend shapes

struct Rig {
    // Handles are kept here and not kit objects, because the tests pass them back to the
    // interface; where the object itself is needed, Kit looks it up.
    OrvanFbxNode* top;
    OrvanFbxNode* upper;
    OrvanFbxNode* bone;
    OrvanFbxMesh* mesh;
    // This is the node the mesh made for itself, so it carries the -90 turn about X. A bind matrix
    // taken from it is therefore not the identity, and one left at the identity would be noticed.
    OrvanFbxNode* meshNode;
};

// A three-joint chain and a mesh beside it, nothing bound yet.
Rig MakeRig() {
    // The joints get different transforms so that mixing them up shows: upper stands at (0, 2, 0),
    // and bone 3 further up and turned by 90 about Z, which puts it at (0, 5, 0) globally. The top
    // joint and the mesh node keep what their creation gave them.
    Rig rig{};
    rig.top = OrvanFbxExporter_SkeletonCreateRoot("top");
    rig.upper = OrvanFbxExporter_SkeletonCreateLimb(rig.top, "upper");
    rig.bone = OrvanFbxExporter_SkeletonCreateLimb(rig.upper, "bone");
    OrvanFbxExporter_NodeSetLocal(rig.upper, 0, 0, 0, 0, 2, 0, 1, 1, 1);
    OrvanFbxExporter_NodeSetLocal(rig.bone, 0, 0, 90, 0, 3, 0, 1, 1, 1);
    rig.mesh = OrvanFbxExporter_MeshCreate("skinned", nullptr);
    rig.meshNode = OrvanFbxExporter_MeshGetNode(rig.mesh);
    return rig;
}

// Compares all sixteen elements with a small tolerance, since one side may have gone through an
// inversion or a product that the other did not.
void ExpectSameMatrix(const FbxAffineMatrix& a, const FbxAffineMatrix& b) {
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(a.Get(row, column), b.Get(row, column), 1e-12) << row << "," << column;
}

// A cluster gets its two matrices when it is added to the skin: the mesh node's global transform
// and that of its link. From then on a host can replace the link matrix alone. The order matters,
// because the host's matrix has to be set after SkinAddCluster to be what remains.
TEST_F(SceneBuilding, ClustersTakeTheGlobalTransformsWhenBoundAndTheHostsLinkMatrixAfter) {
    const Rig rig = MakeRig();
    OrvanFbxSkin* skin = OrvanFbxExporter_MeshCreateSkin(rig.mesh);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(Kit<FbxMesh>(rig.mesh)->GetDeformer(0, FbxDeformer::eSkin), Kit<FbxSkin>(skin));
    OrvanFbxCluster* cluster = OrvanFbxExporter_ClusterCreate(rig.bone);
    FbxCluster* kit = Kit<FbxCluster>(cluster);
    EXPECT_EQ(kit->GetLink(), Kit<FbxNode>(rig.bone));
    EXPECT_EQ(kit->GetLinkMode(), FbxCluster::eTotalOne);
    OrvanFbxExporter_ClusterAddWeight(cluster, 3, 0.25);
    OrvanFbxExporter_ClusterAddWeight(cluster, -1, 0.5);  // passed over
    OrvanFbxExporter_ClusterAddWeight(cluster, 3, 0.75);
    // Three weights were passed and the one for point -1 was left out. The two for point 3 are
    // both kept as separate entries, 0.25 and then 0.75; a repeated point is neither summed nor
    // replaced.
    ASSERT_EQ(kit->GetControlPointIndicesCount(), 2);
    EXPECT_EQ(kit->GetControlPointIndices()[1], 3);
    EXPECT_EQ(kit->GetControlPointWeights()[1], 0.75);

    EXPECT_TRUE(OrvanFbxExporter_SkinAddCluster(skin, cluster, rig.meshNode));
    EXPECT_EQ(Kit<FbxSkin>(skin)->GetCluster(0), kit);
    FbxAffineMatrix transform, link;
    ExpectSameMatrix(kit->GetTransformMatrix(transform),
                     Kit<FbxNode>(rig.meshNode)->EvaluateGlobalTransform());
    ExpectSameMatrix(kit->GetTransformLinkMatrix(link), Kit<FbxNode>(rig.bone)->EvaluateGlobalTransform());

    // A turn of 90 degrees about Z with the translation (5, 6, 7) in the last row. The sixteen
    // values run row by row, so value k belongs to row k / 4 and column k % 4; value 13, for
    // example, is row 3, column 1. A transposed reading would put the translation into the last
    // column.
    const double hostLink[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    OrvanFbxExporter_ClusterSetLinkMatrix(cluster, hostLink);
    kit->GetTransformLinkMatrix(link);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(link.Get(k / 4, k % 4), hostLink[k], 1e-12) << k;
    ExpectSameMatrix(kit->GetTransformMatrix(transform),
                     Kit<FbxNode>(rig.meshNode)->EvaluateGlobalTransform());

    // A cluster whose link went away is refused, its matrices untouched.
    OrvanFbxNode* doomed = OrvanFbxExporter_CreateNode(nullptr, "doomed");
    OrvanFbxCluster* orphan = OrvanFbxExporter_ClusterCreate(doomed);
    // The node is destroyed through the kit, behind the interface's back. The cluster and its
    // handle remain valid, so the refusal below has to come from the missing link itself.
    Kit<FbxNode>(doomed)->Destroy();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(OrvanFbxExporter_SkinAddCluster(skin, orphan, rig.meshNode));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "OrvanFbxExporter_SkinAddCluster: the cluster has no link node\n");
    EXPECT_EQ(Kit<FbxSkin>(skin)->GetClusterCount(), 1);
}

// Storing a bind pose goes through the clusters of the mesh's skin, adds each link after the nodes
// above it, and ends with the mesh's own node. Without a skin, or with a skin that has no cluster,
// there is nothing to record and the scene gets no pose.
TEST_F(SceneBuilding, StoredBindPoseHoldsEveryLinkAfterItsAncestorsThenTheMeshNode) {
    const Rig rig = MakeRig();
    const int posesBefore = Scene()->GetPoseCount();
    OrvanFbxExporter_MeshStoreBindPose(rig.mesh);  // no skin yet: no pose
    EXPECT_EQ(Scene()->GetPoseCount(), posesBefore);

    OrvanFbxSkin* skin = OrvanFbxExporter_MeshCreateSkin(rig.mesh);
    OrvanFbxMesh* emptySkinned = OrvanFbxExporter_MeshCreate("bare", nullptr);
    (void)OrvanFbxExporter_MeshCreateSkin(emptySkinned);
    OrvanFbxExporter_MeshStoreBindPose(emptySkinned);  // a skin without clusters: no pose
    EXPECT_EQ(Scene()->GetPoseCount(), posesBefore);

    // The lower joint is added before its parent on purpose. If the pose simply followed the
    // clusters, bone would come before upper, so the expected order can only come from the walk up
    // to the ancestors.
    for (OrvanFbxNode* link : {rig.bone, rig.upper})
        ASSERT_TRUE(
            OrvanFbxExporter_SkinAddCluster(skin, OrvanFbxExporter_ClusterCreate(link), rig.meshNode));
    OrvanFbxExporter_MeshStoreBindPose(rig.mesh);
    ASSERT_EQ(Scene()->GetPoseCount(), posesBefore + 1);
    const FbxPose* pose = Scene()->GetPose(posesBefore);
    EXPECT_STREQ(pose->GetName(), "skinned");
    EXPECT_TRUE(pose->IsBindPose());
    // The top joint has no cluster and the root node is no joint at all, yet both are in the pose
    // as ancestors of a link. The walk meets upper twice, once as the parent of bone and once as a
    // link, and it is listed once.
    const std::vector<const FbxNode*> wanted = {Scene()->GetRootNode(), Kit<FbxNode>(rig.top),
                                                Kit<FbxNode>(rig.upper), Kit<FbxNode>(rig.bone),
                                                Kit<FbxNode>(rig.meshNode)};
    ASSERT_EQ(pose->GetCount(), static_cast<int>(wanted.size()));
    for (int i = 0; i < pose->GetCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pose->GetNode(i), wanted[i]);
        EXPECT_FALSE(pose->IsLocalMatrix(i));
        // Evaluated with the kit's infinite time, the value that stands for no particular moment.
        // The cast is needed because evaluating a node is not a const operation, while the list
        // holds const pointers.
        const FbxAffineMatrix global =
            const_cast<FbxNode*>(wanted[i])->EvaluateGlobalTransform(FbxTimeInfinite);
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(pose->GetMatrix(i).Get(k / 4, k % 4), global.Get(k / 4, k % 4), 1e-12);
    }
}

// The first call adds the root, a, b and c; the second finds the root and a already there and adds
// d alone; the third adds nothing. A null node also adds nothing and counts as success, so a
// caller can pass a parent without testing it.
TEST_F(SceneBuilding, AncestorWalkPutsEveryNodeOnceAfterItsAncestors) {
    OrvanFbxNode* a = OrvanFbxExporter_CreateNode(nullptr, "a");
    OrvanFbxNode* b = OrvanFbxExporter_CreateNode(a, "b");
    OrvanFbxNode* c = OrvanFbxExporter_CreateNode(b, "c");
    OrvanFbxNode* d = OrvanFbxExporter_CreateNode(a, "d");
    FbxNodeList list;
    ASSERT_TRUE(FbxAddNodeWithAncestors(list, Kit<FbxNode>(c)));
    ASSERT_TRUE(FbxAddNodeWithAncestors(list, Kit<FbxNode>(d)));
    ASSERT_TRUE(FbxAddNodeWithAncestors(list, Kit<FbxNode>(b)));
    ASSERT_TRUE(FbxAddNodeWithAncestors(list, nullptr));
    const std::vector<FbxNode*> wanted = {Scene()->GetRootNode(), Kit<FbxNode>(a), Kit<FbxNode>(b),
                                          Kit<FbxNode>(c), Kit<FbxNode>(d)};
    ASSERT_EQ(list.GetCount(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(list[i], wanted[i]) << i;
}

// "%9.4f" of each element, row by row, as the dump writes a matrix.
std::vector<std::string> RowLines(const double (&m)[16]) {
    std::vector<std::string> rows;
    // The matrix is sixteen values in rows, so row r starts at 4 * r. Nine is the smallest width
    // of a number and not a limit: 1 is padded to three spaces and 1.0000, while 123456.5 takes
    // eleven characters and makes the line longer.
    for (int r = 0; r < 4; ++r) {
        char line[128];
        std::snprintf(line, sizeof(line), "        %9.4f %9.4f %9.4f %9.4f\n", m[4 * r], m[4 * r + 1],
                      m[4 * r + 2], m[4 * r + 3]);
        rows.emplace_back(line);
    }
    return rows;
}

TEST_F(SceneBuilding, BindPoseCheckPassesItsLinesAndTheExactDump) {
    OrvanFbxNode* a = OrvanFbxExporter_CreateNode(nullptr, "a");
    OrvanFbxNode* b = OrvanFbxExporter_CreateNode(a, "b");
    OrvanFbxPose* pose = OrvanFbxExporter_CreateBindPose(Collect);
    ASSERT_NE(pose, nullptr);
    // The callback of CreateBindPose receives a single text, the class name of the new pose. The
    // pose itself gets a fixed name, which the dump further down repeats.
    EXPECT_EQ(gTexts, (std::vector<std::string>{"FbxPose"}));
    ASSERT_EQ(Scene()->GetPoseCount(), 1);
    EXPECT_STREQ(Scene()->GetPose(0)->GetName(), "BIND_POSES");
    EXPECT_TRUE(Scene()->GetPose(0)->IsBindPose());

    const double ma[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 12.5, -3.25, 1000.125, 1};
    // Two of these values try the number format: -0.00004 rounds to zero but keeps its sign and
    // prints as -0.0000, and 123456.5 is wider than its field.
    const double mb[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -0.00004, 123456.5, 7, 1};
    OrvanFbxExporter_AddBoneToPose(pose, a, ma[0], ma[1], ma[2], ma[3], ma[4], ma[5], ma[6], ma[7], ma[8],
                                   ma[9], ma[10], ma[11], ma[12], ma[13], ma[14], ma[15]);
    OrvanFbxExporter_AddBoneToPose(pose, b, mb[0], mb[1], mb[2], mb[3], mb[4], mb[5], mb[6], mb[7], mb[8],
                                   mb[9], mb[10], mb[11], mb[12], mb[13], mb[14], mb[15]);

    std::vector<std::string> dump = {"Pose Name: BIND_POSES", "    Is a bind pose: 1",
                                     "    Number of items in the pose: 2", "    Item name: a",
                                     "    Matrix value: "};
    for (const std::string& row : RowLines(ma)) dump.push_back(row);
    dump.push_back("    Item name: b");
    dump.push_back("    Matrix value: ");
    for (const std::string& row : RowLines(mb)) dump.push_back(row);
    // Checks the expectation itself: three lines about the pose, then six for each of the two
    // items, namely its name, the label and four matrix rows. That makes 15 texts, each of them a
    // separate call of the callback.
    ASSERT_EQ(dump.size(), 3u + 2u * 6u);

    OrvanFbxNodeList* lists[4];
    for (OrvanFbxNodeList*& list : lists) list = Kept(OrvanFbxExporter_NodeListCreate());
    OrvanFbxStatus* status = Kept(OrvanFbxExporter_FbxStatusCreate());
    gTexts.clear();
    const bool valid = OrvanFbxExporter_IsValidBindPoseVerbose(pose, a, lists[0], lists[1], lists[2],
                                                               lists[3], 0.0001, status, Collect);
    // The texts come in a fixed order, two lines about the arguments first and then the dump.
    // Comparing the whole vector also catches a line that is repeated or split over two calls.
    std::vector<std::string> wanted = {"is ok", "no nulls"};
    wanted.insert(wanted.end(), dump.begin(), dump.end());
    EXPECT_EQ(gTexts, wanted);
    EXPECT_TRUE(valid);

    // Without a status "no nulls" goes, the rest stays.
    gTexts.clear();
    EXPECT_TRUE(OrvanFbxExporter_IsValidBindPoseVerbose(pose, a, lists[0], lists[1], lists[2], lists[3],
                                                        0.0001, nullptr, Collect));
    // Takes out the second entry, which is reported only when the status and the lists were given.
    // The shortened list also serves the last check, where a node list is missing and the status
    // is present.
    wanted.erase(wanted.begin() + 1);
    EXPECT_EQ(gTexts, wanted);
    // Without a list there is nothing to check into: the lines, then false.
    gTexts.clear();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(OrvanFbxExporter_IsValidBindPoseVerbose(pose, a, lists[0], nullptr, lists[2], lists[3],
                                                         0.0001, status, Collect));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "OrvanFbxExporter_IsValidBindPoseVerbose: null node list\n");
    EXPECT_EQ(gTexts, wanted);
}

// Poses the interface never makes, built through the kit: a rest pose shows
// each item's local flag, and a character pose the global transforms of its
// character's linked nodes, passing over a link known by name alone.
TEST_F(SceneBuilding, DumpShowsRestPoseFlagsAndCharacterLinks) {
    // The dump walks the poses of the open scene and not the pose passed to the check. The call at
    // the end passes a null pose and null lists, and still gets the text for both poses set up
    // here before it answers false.
    OrvanFbxNode* a = OrvanFbxExporter_CreateNode(nullptr, "a");
    FbxPose* rest = FbxPose::Create(Scene(), "rest");
    ASSERT_NE(rest, nullptr);
    rest->SetIsBindPose(false);
    const double m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, -1.5, 0, 0, 1};
    // The first flag marks the matrix as local, which the dump prints as an extra line for a pose
    // that is no bind pose. Add answers the item's index, and for an empty pose that is 0.
    ASSERT_EQ(rest->Add(Kit<FbxNode>(a),
                        FbxMatrix(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11],
                                  m[12], m[13], m[14], m[15]),
                        true, false),
              0);

    FbxCharacterPose* characterPose = FbxCharacterPose::Create(Scene(), "character pose");
    ASSERT_NE(characterPose, nullptr);
    FbxCharacter* character = characterPose->GetCharacter();
    ASSERT_NE(character, nullptr);
    // A character pose brings a scene of its own, so this node has to be made and attached there
    // and not in the scene of the export context.
    FbxNode* hips = FbxNode::Create(characterPose->GetPoseScene(), "hips");
    ASSERT_NE(hips, nullptr);
    ASSERT_TRUE(characterPose->GetPoseScene()->GetRootNode()->AddChild(hips));
    ASSERT_TRUE(hips->LclTranslation.Set(FbxDouble3{{1, 2, 3}}));
    // Three links cover the cases: 0 and 2 point to the same node, which is printed twice since
    // the dump goes by link and not by node, and 1 has only a name and no node whose transform
    // could be printed.
    character->GetCharacterLinkRecord(0)->mNode = hips;
    character->GetCharacterLinkRecord(1)->mName = "ghost";
    character->GetCharacterLinkRecord(2)->mNode = hips;

    std::vector<std::string> wanted = {"is ok",
                                       "Pose Name: rest",
                                       "    Is a bind pose: 0",
                                       "    Number of items in the pose: 1",
                                       "    Item name: a",
                                       "    Is local space matrix: 1",
                                       "    Matrix value: "};
    for (const std::string& row : RowLines(m)) wanted.push_back(row);
    wanted.push_back(std::string("Character Pose Name: ") + character->GetName());
    const double hipsGlobal[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    // The two blocks are the same because both links name the node at (1, 2, 3). Nothing stands
    // between them for link 1.
    for (int link : {0, 2}) {
        SCOPED_TRACE(link);
        wanted.push_back("    Matrix value: ");
        for (const std::string& row : RowLines(hipsGlobal)) wanted.push_back(row);
    }
    gTexts.clear();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(OrvanFbxExporter_IsValidBindPoseVerbose(nullptr, a, nullptr, nullptr, nullptr, nullptr,
                                                         0.0001, nullptr, Collect));
    (void)::testing::internal::GetCapturedStderr();  // the refused pose and lists
    EXPECT_EQ(gTexts, wanted);
}

// Breaks a good bind pose by moving the links of its clusters, then checks that the lines sent to
// the callback and the nodes collected in the fourth list tell the same story, in the same order.
TEST_F(SceneBuilding, WrongMatrixLinesMatchTheWrongMatrixList) {
    const Rig rig = MakeRig();
    OrvanFbxSkin* skin = OrvanFbxExporter_MeshCreateSkin(rig.mesh);
    OrvanFbxCluster* boneCluster = OrvanFbxExporter_ClusterCreate(rig.bone);
    OrvanFbxCluster* upperCluster = OrvanFbxExporter_ClusterCreate(rig.upper);
    ASSERT_TRUE(OrvanFbxExporter_SkinAddCluster(skin, boneCluster, rig.meshNode));
    ASSERT_TRUE(OrvanFbxExporter_SkinAddCluster(skin, upperCluster, rig.meshNode));
    OrvanFbxExporter_MeshStoreBindPose(rig.mesh);
    ASSERT_EQ(Scene()->GetPoseCount(), 1);
    // MeshStoreBindPose answers nothing, so the host has no handle for the pose it made. The test
    // registers the pose itself before turning it into one.
    ASSERT_TRUE(RememberHandle(Scene()->GetPose(0)));
    OrvanFbxPose* pose = ToHandle<OrvanFbxPose>(Scene()->GetPose(0));
    // Both links moved away from where the pose has them.
    const double moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 50, 0, 0, 1};
    // The pose has these joints at (0, 5, 0) and (0, 2, 0), and now both clusters claim (50, 0,
    // 0). The difference is far beyond the tolerance of 0.0001 used below, so rounding has no part
    // in the result.
    OrvanFbxExporter_ClusterSetLinkMatrix(boneCluster, moved);
    OrvanFbxExporter_ClusterSetLinkMatrix(upperCluster, moved);

    OrvanFbxNodeList* lists[4];
    for (OrvanFbxNodeList*& list : lists) list = Kept(OrvanFbxExporter_NodeListCreate());
    gTexts.clear();
    EXPECT_FALSE(OrvanFbxExporter_IsValidBindPoseVerbose(pose, rig.top, lists[0], lists[1], lists[2],
                                                         lists[3], 0.0001, nullptr, Collect));
    int wrongLines = 0;
    std::vector<std::string> names;
    for (const std::string& text : gTexts)
        if (text.rfind("Wrong Matrix for: ", 0) == 0) {
            ++wrongLines;
            // The prefix, with the space at its end, is 18 characters long, so the rest of the
            // text is the node's name.
            names.push_back(text.substr(18));
        }
    // Without this, a check that found nothing at all would agree with an empty list and the
    // comparisons below would pass.
    ASSERT_GT(OrvanFbxExporter_NodeListSize(lists[3]), 0);
    EXPECT_EQ(wrongLines, OrvanFbxExporter_NodeListSize(lists[3]));
    for (int i = 0; i < OrvanFbxExporter_NodeListSize(lists[3]); ++i)
        EXPECT_EQ(names[i], OrvanFbxExporter_NodeGetName(OrvanFbxExporter_NodeListGetAt(lists[3], i)));
    ::testing::internal::CaptureStderr();
    // Valid positions run from 0 to the size less one. Both neighbours of that range answer null,
    // with one line each on standard error.
    EXPECT_EQ(OrvanFbxExporter_NodeListGetAt(lists[3], -1), nullptr);
    EXPECT_EQ(OrvanFbxExporter_NodeListGetAt(lists[3], OrvanFbxExporter_NodeListSize(lists[3])), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "OrvanFbxExporter_NodeListGetAt: index outside the list\n"
              "OrvanFbxExporter_NodeListGetAt: index outside the list\n");
}

TEST_F(SceneBuilding, HostBindPoseHoldsTheGivenMatricesAndAnEmptyOneIsConnectedToo) {
    OrvanFbxNode* nodes[2] = {OrvanFbxExporter_CreateNode(nullptr, "a"),
                              OrvanFbxExporter_CreateNode(nullptr, "b")};
    double matrices[32] = {};
    // The 32 values are all different, so an element read from a wrong place is noticed. The
    // matrix of node i starts at 16 * i: the second one begins with 8.0 and ends with 15.5.
    // Multiples of a half are exact in a double, which allows the exact comparison.
    for (int k = 0; k < 32; ++k) matrices[k] = k * 0.5;
    EXPECT_TRUE(OrvanFbxExporter_MeshSetBindPose("host pose", nodes, matrices, 2));
    // With a count of 0 neither array is looked at, so both may be null. The pose is still made
    // and connected to the scene, with no items in it.
    EXPECT_TRUE(OrvanFbxExporter_MeshSetBindPose("empty", nullptr, nullptr, 0));
    ASSERT_EQ(Scene()->GetPoseCount(), 2);
    const FbxPose* pose = Scene()->GetPose(0);
    EXPECT_STREQ(pose->GetName(), "host pose");
    EXPECT_TRUE(pose->IsBindPose());
    ASSERT_EQ(pose->GetCount(), 2);
    EXPECT_EQ(pose->GetNode(1), Kit<FbxNode>(nodes[1]));
    for (int k = 0; k < 16; ++k) EXPECT_EQ(pose->GetMatrix(1).Get(k / 4, k % 4), matrices[16 + k]) << k;
    EXPECT_STREQ(Scene()->GetPose(1)->GetName(), "empty");
    EXPECT_EQ(Scene()->GetPose(1)->GetCount(), 0);

    // One node that is not a node refuses the whole pose.
    nodes[1] = reinterpret_cast<OrvanFbxNode*>(OrvanFbxExporter_MeshCreate("m", nullptr));
    ::testing::internal::CaptureStderr();
    // The first node of the pair is still good. That the scene keeps two poses shows that a bad
    // entry further on leaves no pose behind with only the good part filled in.
    EXPECT_FALSE(OrvanFbxExporter_MeshSetBindPose("refused", nodes, matrices, 2));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "OrvanFbxExporter_MeshSetBindPose: the handle is not of the expected kind\n");
    EXPECT_EQ(Scene()->GetPoseCount(), 2);
}

TEST_F(SceneBuilding, BlendFramesAppendTheirShapesAndPercentagesInCallOrder) {
    OrvanFbxMesh* mesh = OrvanFbxExporter_MeshCreate("face", nullptr);
    OrvanFbxBlendShape* blendShape = OrvanFbxExporter_AddBlendShape(mesh);
    ASSERT_NE(blendShape, nullptr);
    EXPECT_STREQ(Kit<FbxBlendShape>(blendShape)->GetName(), "face");
    EXPECT_EQ(Kit<FbxMesh>(mesh)->GetDeformer(0, FbxDeformer::eBlendShape), Kit<FbxBlendShape>(blendShape));
    OrvanFbxBlendShapeChannel* channel = OrvanFbxExporter_AddBlendChannel("smile", blendShape);
    ASSERT_NE(channel, nullptr);
    EXPECT_STREQ(Kit<FbxBlendShapeChannel>(channel)->GetName(), "smile");
    // Frames go into the channel in the order of the calls, and the percentage of a frame stands
    // at the same position as its shape. Here position 0 is the shape for 50 percent and position
    // 1 the one for 100.
    OrvanFbxShape* half = OrvanFbxExporter_AddBlendFrame("half", channel, 50);
    OrvanFbxShape* full = OrvanFbxExporter_AddBlendFrame("full", channel, 100);
    FbxBlendShapeChannel* kit = Kit<FbxBlendShapeChannel>(channel);
    ASSERT_EQ(kit->GetTargetShapeCount(), 2);
    EXPECT_EQ(kit->GetTargetShape(0), Kit<FbxShape>(half));
    EXPECT_EQ(kit->GetTargetShape(1), Kit<FbxShape>(full));
    EXPECT_EQ(kit->GetTargetShapeFullWeights()[0], 50.0);
    EXPECT_EQ(kit->GetTargetShapeFullWeights()[1], 100.0);

    // A shape takes its points as a mesh does.
    const double points[] = {0, 1, 2, 3, 4, 5};
    // The count is in points and not in values: six doubles are two points, and the last value, 5,
    // is the z of point 1.
    OrvanFbxExporter_MeshSetVertices(half, points, 2);
    ASSERT_EQ(Kit<FbxShape>(half)->GetControlPointsCount(), 2);
    EXPECT_EQ(Kit<FbxShape>(half)->GetControlPointAt(1)[2], 5.0);
}

TEST_F(SceneBuilding, NodeListsAndStatusObjectsOutliveEveryContext) {
    OrvanFbxNodeList* list = Kept(OrvanFbxExporter_NodeListCreate());
    OrvanFbxStatus* status = Kept(OrvanFbxExporter_FbxStatusCreate());
    OrvanFbxNode* node = OrvanFbxExporter_CreateNode(nullptr, "gone");
    ::testing::internal::CaptureStdout();
    // Closes the context that SetUp opened while the list and the status are still in use. Nodes
    // belong to a context and go with it; these two objects do not.
    OrvanFbxExporter_Destroy();
    ::testing::internal::CaptureStderr();
    // Asked for while no context is open at all. The list has to answer its size, and the check
    // for empty standard error below shows that it did so without complaint.
    EXPECT_EQ(OrvanFbxExporter_NodeListSize(list), 0);
    OrvanFbxExporter_Create();
    // The second call opens another context on top of the first, so the list and the status have
    // outlived a closed context and a replaced one when they are used below.
    OrvanFbxExporter_Create();
    (void)::testing::internal::GetCapturedStdout();
    OrvanFbxPose* pose = OrvanFbxExporter_CreateBindPose(nullptr);
    OrvanFbxNode* root = OrvanFbxExporter_CreateNode(nullptr, "root");
    gTexts.clear();
    (void)OrvanFbxExporter_IsValidBindPoseVerbose(pose, root, list, list, list, list, 0.0001, status,
                                                  Collect);
    // The second text tells that the status and the lists were accepted. The size is looked at
    // first, so that a call that sent fewer texts fails the comparison instead of reading past the
    // end.
    EXPECT_EQ(gTexts.size() > 1 ? gTexts[1] : "", "no nulls");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // The node of the closed context is refused, never read.
    EXPECT_STREQ(OrvanFbxExporter_NodeGetName(node), "");
}

// ---- Running out of memory

// Fails the n-th allocation of one call, n = 1, 2, ... until the call no
// longer meets a failure: a creator either answers a whole new object or
// null with no object left in the manager and the scene as it was (the leak
// checker sees to the blocks).
TEST_F(SceneBuilding, CreatorsOutOfMemoryEndWholeOrLeaveNothingBehind) {
    OrvanFbxNode* host = OrvanFbxExporter_CreateNode(nullptr, "host");
    OrvanFbxMesh* mesh = OrvanFbxExporter_MeshCreate("mesh", nullptr);
    OrvanFbxBlendShape* blendShape = OrvanFbxExporter_AddBlendShape(mesh);
    OrvanFbxBlendShapeChannel* channel = OrvanFbxExporter_AddBlendChannel("c", blendShape);
    OrvanFbxSkin* skin = OrvanFbxExporter_MeshCreateSkin(mesh);
    // The creators below share these objects as parents and owners. They are made while no
    // allocation is being failed, so a failure later on belongs to the call under test and not to
    // its arguments.
    ASSERT_TRUE(OrvanFbxExporter_SkinAddCluster(skin, OrvanFbxExporter_ClusterCreate(host),
                                                OrvanFbxExporter_MeshGetNode(mesh)));
    OrvanFbxNode* nodes[1] = {host};
    const double matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Each call once before counting, so that what the first object of a
    // class keeps for all of them is already there.
    const struct {
        const char* name;
        // Brings the different answers, a handle or a bool, down to one question, so that the loop
        // can treat the eleven functions alike.
        std::function<bool()> call;  // whether it made something
    } kCreators[] = {
        {"CreateNode", [&] { return OrvanFbxExporter_CreateNode(host, "n") != nullptr; }},
        {"SkeletonCreateRoot", [&] { return OrvanFbxExporter_SkeletonCreateRoot("r") != nullptr; }},
        {"SkeletonCreateLimb", [&] { return OrvanFbxExporter_SkeletonCreateLimb(host, "l") != nullptr; }},
        {"MeshCreate", [&] { return OrvanFbxExporter_MeshCreate("m", nullptr) != nullptr; }},
        {"MeshCreateSkin", [&] { return OrvanFbxExporter_MeshCreateSkin(mesh) != nullptr; }},
        {"ClusterCreate", [&] { return OrvanFbxExporter_ClusterCreate(host) != nullptr; }},
        {"CreateBindPose", [&] { return OrvanFbxExporter_CreateBindPose(nullptr) != nullptr; }},
        {"MeshSetBindPose", [&] { return OrvanFbxExporter_MeshSetBindPose("p", nodes, matrix, 1); }},
        {"AddBlendShape", [&] { return OrvanFbxExporter_AddBlendShape(mesh) != nullptr; }},
        {"AddBlendChannel", [&] { return OrvanFbxExporter_AddBlendChannel("c", blendShape) != nullptr; }},
        {"AddBlendFrame", [&] { return OrvanFbxExporter_AddBlendFrame("f", channel, 50) != nullptr; }},
    };
    for (const auto& creator : kCreators) ASSERT_TRUE(creator.call()) << creator.name;

    // Describes the scene as text: for each object connected to it, its class with the numbers of
    // its incoming and outgoing connections, such as FbxNode:2:1. A half-made object that stayed
    // attached to the scene, or to one of those objects, changes a number. One that was attached
    // to nothing is found by the object count.
    const auto sceneShape = [&] {
        std::string shape;
        for (int i = 0; i < Scene()->GetRootProperty().GetSrcObjectCount(); ++i) {
            const FbxObject* object = Scene()->GetRootProperty().GetSrcObject(i);
            shape += std::string(object->GetRuntimeClassId().GetName()) + ":" +
                     std::to_string(object->GetRootProperty().GetSrcObjectCount()) + ":" +
                     std::to_string(object->GetRootProperty().GetDstObjectCount()) + " ";
        }
        return shape;
    };
    for (const auto& creator : kCreators) {
        // The loop has no upper bound of its own. It ends in the first round in which the call
        // needs fewer than n allocations: a creator with 12 of them is run 13 times.
        for (long n = 1;; ++n) {
            SCOPED_TRACE(std::string(creator.name) + " failing allocation " + std::to_string(n));
            // Taken again in each round, because a round can succeed although an allocation
            // failed, and then the scene has rightly grown. It is also built before the counter
            // starts, so that the strings made here are not counted as allocations of the call.
            const std::string shapeBefore = sceneShape();
            const int objectsBefore = FbxManagerInspector::ObjectCount(*ExportContextManager());
            orvan::testing::CountingAllocator counter;
            counter.FailAt(n);
            // Nothing but the call stands between the two FailAt lines. An expectation or a
            // message here would allocate too and could be hit by the failure meant for the
            // module.
            const bool made = creator.call();
            const bool injected = counter.Injected();
            // Zero switches the failing off again. Whether it struck was read just before, and
            // from here on the test's own strings can allocate as usual.
            counter.FailAt(0);
            if (!injected) {
                // No allocation was refused in this round, so there is no excuse for an empty
                // answer.
                EXPECT_TRUE(made);
                break;
            }
            // A call that met a failure and still made something is accepted, since some
            // allocations can be done without. Only an empty answer has to leave the object count
            // and the scene as they were.
            if (!made) {
                EXPECT_EQ(FbxManagerInspector::ObjectCount(*ExportContextManager()), objectsBefore);
                EXPECT_EQ(sceneShape(), shapeBefore);
            }
        }
    }
}

// The mesh's layers as the setters fill them: per layer, its normals, its
// diffuse UV set and its colours, each with its value count.
std::string LayerShape(FbxMesh* mesh) {
    std::string shape;
    // Layers are written in order, such as [ normals 3 uv first 3 ][ normals 3 ]. Elements of
    // other kinds are not shown, so a layer that holds just the material element reads [ ]. An
    // empty layer left behind by a failed setter would still add a pair of brackets.
    for (int i = 0; i < mesh->GetLayerCount(); ++i) {
        const FbxLayer* layer = mesh->GetLayer(i);
        shape += "[";
        if (auto* n = static_cast<FbxLayerElementNormal*>(layer->GetLayerElementOfType(eFbxLayerElementNormal)))
            shape += " normals " + std::to_string(n->GetDirectArray().RawCount());
        if (FbxLayerElementUV* uv = layer->GetUVs())
            shape += " uv " + std::string(uv->GetName()) + " " + std::to_string(uv->GetDirectArray().RawCount());
        if (auto* c = static_cast<FbxLayerElementVertexColor*>(
                layer->GetLayerElementOfType(eFbxLayerElementVertexColor)))
            shape += " colors " + std::to_string(c->GetDirectArray().RawCount());
        shape += " ]";
    }
    return shape;
}

// A mesh setter that runs out of memory at any of its allocations leaves the
// mesh as it was, with no element (and no layer) half made; once nothing
// fails the element is there with every value. The second normals and UV
// set go into a new layer, which a failure takes back too.
TEST_F(SceneBuilding, MeshSettersOutOfMemoryEndWholeOrLeaveTheMeshAsItWas) {
    const double points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const double normals[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    const double uvs[6] = {0, 0, 1, 0, 0, 1};
    const double colors[12] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    const struct {
        const char* name;
        std::function<void(OrvanFbxMesh*)> call;
        // Each text builds on the one before it, so the order of the table matters: moving or
        // inserting an entry changes what is expected of those that follow. The last one shows
        // colours being added to the layer that lacks them, while the first layer keeps its own.
        const char* after;  // the layers once the call and those above it ran
    } kSetters[] = {
        {"normals", [&](OrvanFbxMesh* m) { OrvanFbxExporter_MeshSetNormals(m, normals, 3); }, "[ normals 3 ]"},
        {"uv", [&](OrvanFbxMesh* m) { OrvanFbxExporter_MeshSetUV(m, uvs, 3, "first"); }, "[ normals 3 uv first 3 ]"},
        {"colors", [&](OrvanFbxMesh* m) { OrvanFbxExporter_MeshSetColor(m, colors, 3); },
         "[ normals 3 uv first 3 colors 3 ]"},
        {"normals again", [&](OrvanFbxMesh* m) { OrvanFbxExporter_MeshSetNormals(m, normals, 3); },
         "[ normals 3 uv first 3 colors 3 ][ normals 3 ]"},
        {"uv again", [&](OrvanFbxMesh* m) { OrvanFbxExporter_MeshSetUV(m, uvs, 3, "second"); },
         "[ normals 3 uv first 3 colors 3 ][ normals 3 uv second 3 ]"},
        {"colors again", [&](OrvanFbxMesh* m) { OrvanFbxExporter_MeshSetColor(m, colors, 3); },
         "[ normals 3 uv first 3 colors 3 ][ normals 3 uv second 3 colors 3 ]"},
    };
    const size_t setters = sizeof(kSetters) / sizeof(kSetters[0]);
    for (size_t k = 0; k < setters; ++k) {
        for (long n = 1;; ++n) {
            SCOPED_TRACE(std::string(kSetters[k].name) + " failing allocation " + std::to_string(n));
            // A mesh of its own, filled by the setters above this one.
            OrvanFbxNode* node = OrvanFbxExporter_CreateNode(nullptr, "holder");
            // Every round needs a new mesh, because the setters add to what is there, and a mesh
            // used twice would start from another state. For entry 3, the second normals, the
            // three setters above it run first and the mesh starts as one full layer.
            OrvanFbxMesh* handle = OrvanFbxExporter_MeshCreate("mesh", node);
            ASSERT_NE(handle, nullptr);
            FbxMesh* mesh = FbxCast<FbxMesh>(CheckObjectHandle(handle, "test"));
            ASSERT_NE(mesh, nullptr);
            OrvanFbxExporter_MeshSetVertices(reinterpret_cast<OrvanFbxGeometry*>(handle), points, 3);
            for (size_t above = 0; above < k; ++above) kSetters[above].call(handle);
            // Read before the counter starts, for the mesh as the earlier setters left it. For the
            // first setter this is the mesh as it was created.
            const std::string before = LayerShape(mesh);
            orvan::testing::CountingAllocator counter;
            counter.FailAt(n);
            kSetters[k].call(handle);
            const bool injected = counter.Injected();
            counter.FailAt(0);
            if (!injected) {
                EXPECT_EQ(LayerShape(mesh), kSetters[k].after);
                break;
            }
            // Stricter than the test of the creators: a setter answers nothing, so a failure at
            // any allocation must leave the mesh unchanged. The assertion is fatal, which ends the
            // loop at the first allocation that breaks this.
            ASSERT_EQ(LayerShape(mesh), before);
        }
    }
}

}  // namespace

// ---- Through the module, as a host loads it

#if !defined(_WIN32)

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

#include "interface/tests/host_child.h"

namespace {

// Set by RunHost inside the child, after the fork. The test process keeps its null, because the
// two do not share memory.
void* gModule = nullptr;

// Looks a function up in the loaded module by its full exported name. If it is missing the child
// ends at once with status 3, apart from the 4 and 5 that RunModuleInChild uses for its own
// failures; the notes are not written then, and the parent learns of it from the status.
void* Symbol(const char* name) {
    void* symbol = dlsym(gModule, (std::string("OrvanFbxExporter_") + name).c_str());
    if (!symbol) {
        std::fprintf(stderr, "missing %s\n", name);
        _exit(3);
    }
    return symbol;
}

// The module's function of that name, typed as the header declares it.
#define HOST(name) reinterpret_cast<decltype(&OrvanFbxExporter_##name)>(Symbol(#name))

using orvan::testing::ChildNote;
using orvan::testing::ChildRun;
using orvan::testing::ReadText;

// Set in the parent before the fork, so the child starts with a copy of it. The offset below is
// moved by the child alone as it reads its own error file.
std::string gErrPath;
size_t gErrSeen = 0;
// Standard error written since the last call.
std::string NewErrors() {
    // Reads the whole file again and cuts off what was returned before: with 120 bytes seen and
    // 170 in the file, the last 50 are new. This works while the child is running because standard
    // error is unbuffered, so a line is in the file as soon as it has been printed.
    const std::string all = ReadText(gErrPath);
    const std::string fresh = all.substr(gErrSeen);
    gErrSeen = all.size();
    return fresh;
}

// Runs `body` in a child that has loaded the module, standard output and
// error going to files; unloads the module afterwards and, under the leak
// checker, reports anything left behind.
ChildRun RunHost(const std::string& dir, const std::function<void()>& body) {
    gErrPath = dir + "/stderr";
    // The body runs in a forked copy of the test process. What it changes in globals or captured
    // variables is lost when the child ends, and a failed gtest check in there would not reach the
    // parent; results come back through the files, the notes and the exit status.
    return orvan::testing::RunModuleInChild(
        dir,
        [&](void* module) {
            gModule = module;
            gErrSeen = 0;
            body();
        },
        true, gErrPath);
}

// Opens no context and does not load the module, unlike SceneBuilding: both happen in the child.
// The fixture only provides a folder for the captured output and the saved files, new for each
// test since it is a member.
class HostScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mFolder.Ok());
        mDir = mFolder.Path();
    }
    orvan::testing::ScratchFolder mFolder;
    std::string mDir;
};

// One handle of each kind the scene-building functions take.
struct Handles {
    OrvanFbxNode* node = nullptr;
    OrvanFbxMesh* mesh = nullptr;
    OrvanFbxSkin* skin = nullptr;
    OrvanFbxCluster* cluster = nullptr;
    OrvanFbxPose* pose = nullptr;
    OrvanFbxBlendShape* blendShape = nullptr;
    OrvanFbxBlendShapeChannel* channel = nullptr;
    OrvanFbxShape* shape = nullptr;
};

// Makes the objects in the order they depend on each other: the skin and the blend shape need the
// mesh, the channel needs the blend shape, and the shape needs the channel. The cluster is not
// added to the skin, so that SkinAddCluster can be tried with it. A failure becomes a note, which
// fails the test in the parent.
Handles MakeHandles() {
    Handles h;
    h.node = HOST(CreateNode)(nullptr, "node");
    h.mesh = HOST(MeshCreate)("mesh", nullptr);
    h.skin = HOST(MeshCreateSkin)(h.mesh);
    h.cluster = HOST(ClusterCreate)(h.node);
    h.pose = HOST(CreateBindPose)(nullptr);
    h.blendShape = HOST(AddBlendShape)(h.mesh);
    h.channel = HOST(AddBlendChannel)("channel", h.blendShape);
    h.shape = HOST(AddBlendFrame)("shape", h.channel, 100);
    if (!h.node || !h.mesh || !h.skin || !h.cluster || !h.pose || !h.blendShape || !h.channel || !h.shape)
        ChildNote("a handle could not be made");
    return h;
}

std::string gDump;
// Collects the texts of the pose check into one string. The bar after each text keeps the borders
// between calls visible, so two snapshots differ even when the same characters were merely split
// in another way.
void DumpLine(const char* text) {
    gDump += text;
    gDump += '|';
}

// The overloads turn the answers of the tested functions into text that can be compared with the
// expected failure value. A handle of any type goes to the void pointer version, since C++ ranks
// that conversion above the one to bool.
const char* Text(bool b) {
    return b ? "true" : "false";
}
std::string Text(int i) {
    return std::to_string(i);
}
// An address differs from run to run, so it is only told whether there was one.
std::string Text(const void* p) {
    return p ? "handle" : "null";
}
// The quotes keep an empty name apart from a null pointer: the first gives a pair of quotes, the
// second the word null.
std::string Text(const char* s) {
    return s ? "\"" + std::string(s) + "\"" : "null";
}

// Every refusal answers the failure value with exactly one line on standard
// error, naming the function; the scene, as its pose dump and the saved file
// show it, is the same afterwards.
TEST_F(HostScene, EveryRefusalAnswersItsFailureValueWithOneLineAndChangesNothing) {
    const std::string dir = mDir;
    // The whole scenario runs in the child. Results are reported with ChildNote, and the parent
    // checks at the end that there are none.
    const ChildRun run = RunHost(mDir, [&] {
        HOST(Create)();
        // Three sets of handles come from three contexts: this one is closed by Destroy, the next
        // is left open but replaced by another Create, and the last belongs to the current
        // context. The first two supply the freed and the foreign handles for the cases below.
        const Handles freed = MakeHandles();
        HOST(Destroy)();
        HOST(Create)();
        const Handles other = MakeHandles();
        HOST(Create)();  // the open context; `other` lives on, unreachable
        const Handles h = MakeHandles();
        // The host keeps node lists and status objects for the whole
        // process, as here.
        static OrvanFbxNodeList* list = HOST(NodeListCreate)();
        static OrvanFbxNodeList* lists[4] = {HOST(NodeListCreate)(), HOST(NodeListCreate)(),
                                             HOST(NodeListCreate)(), HOST(NodeListCreate)()};
        static OrvanFbxStatus* status = HOST(FbxStatusCreate)();
        // Gives the pose an item at (2, 3, 4) and the mesh three points, so that the snapshot has
        // content a wrongly accepted call could disturb.
        HOST(AddBoneToPose)(h.pose, h.node, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1);
        const double points[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        HOST(MeshSetVertices)(h.mesh, points, 3);
        // Its address is readable memory but was not given out by the interface, which makes it a
        // bad handle of yet another kind.
        int stackObject = 0;
        (void)NewErrors();

        // Puts what a host can observe into one string: the pose dump, the scene saved as ASCII
        // text and the sizes of two node lists. It is taken once before the cases and once after
        // them.
        const auto snapshot = [&] {
            gDump.clear();
            (void)HOST(IsValidBindPoseVerbose)(h.pose, h.node, lists[0], lists[1], lists[2], lists[3], 0.0001,
                                               status, DumpLine);
            const std::string file = dir + "/scene.fbx";
            if (!HOST(Save)(file.c_str(), 1)) ChildNote("save failed");
            std::string text = ReadText(file);
            // The creation time is the one part that may differ.
            const size_t from = text.find("CreationTimeStamp:"), to = text.find('}', from);
            if (from != std::string::npos && to != std::string::npos) text.erase(from, to - from);
            return gDump + "\n" + text + "\nlists " + Text(HOST(NodeListSize)(list)) + " " +
                   Text(HOST(NodeListSize)(lists[3]));
        };
        const std::string before = snapshot();
        (void)NewErrors();

        struct Case {
            // One refused call: the function's name without its prefix, which is also used to
            // check the error line, and what was wrong with the call, which is used only in
            // messages.
            std::string function;
            std::string what;
            std::function<std::string()> call;
            // The expected answer as text. For functions that return nothing the call hands back
            // the word none itself, so there the error line and the final snapshot are what show
            // the refusal.
            std::string failure;
        };
        std::vector<Case> cases;
        // The bad values a handle of one kind can be replaced by.
        struct Bad {
            std::string what;
            const void* value;
        };
        // Lists the wrong values for one handle argument. nullMeans is true where null has a
        // meaning of its own, such as the scene's root for a parent, and leaves null out. A null
        // wrongKind drops that entry, for functions that take objects of any kind. With both in
        // place there are seven values.
        const auto bads = [&](const void* freedOne, const void* otherOne, const void* wrongKind,
                              bool nullMeans) {
            std::vector<Bad> b = {{"another context's object", otherOne},
                                  {"a node list", list},
                                  {"a status object", status},
                                  {"a stack address", &stackObject}};
            if (!nullMeans) b.push_back({"null", nullptr});
            b.push_back({"freed", freedOne});
            if (wrongKind) b.push_back({"wrong kind", wrongKind});
            return b;
        };
        const double m16[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const int tri[3] = {0, 1, 2};
        using N = OrvanFbxNode*;
        using M = OrvanFbxMesh*;
        // These three accept null as a parent or node, so six bad values remain for each.
        for (const Bad& b : bads(freed.node, other.node, h.mesh, true)) {
            N n = (N)b.value;
            // The case runs long after this loop has ended, so it takes copies of the handles and
            // not references; b would be gone by then.
            cases.push_back({"CreateNode", b.what, [=] { return Text(HOST(CreateNode)(n, "x")); }, "null"});
            cases.push_back({"SkeletonCreateLimb", b.what,
                             [=] { return Text(HOST(SkeletonCreateLimb)(n, "x")); }, "null"});
            cases.push_back({"MeshCreate", b.what, [=] { return Text(HOST(MeshCreate)("x", n)); }, "null"});
        }
        // From here on null is an error as well. In each call the other arguments are good, so the
        // refusal can be traced to the node alone.
        for (const Bad& b : bads(freed.node, other.node, h.mesh, false)) {
            N n = (N)b.value;
            cases.push_back(
                {"MakeNodeSkeleton", b.what, [=] { return Text(HOST(MakeNodeSkeleton)(n)); }, "null"});
            cases.push_back({"NodeSetLocal", b.what,
                             [=] {
                                 HOST(NodeSetLocal)(n, 1, 2, 3, 4, 5, 6, 7, 8, 9);
                                 return std::string("none");
                             },
                             "none"});
            cases.push_back({"NodeSetPreRotation", b.what,
                             [=] {
                                 HOST(NodeSetPreRotation)(n, 1, 2, 3);
                                 return std::string("none");
                             },
                             "none"});
            cases.push_back({"UpdateTransformation", b.what,
                             [=] {
                                 HOST(UpdateTransformation)(n);
                                 return std::string("none");
                             },
                             "none"});
            cases.push_back({"ClusterCreate", b.what, [=] { return Text(HOST(ClusterCreate)(n)); }, "null"});
            cases.push_back({"SkinAddCluster", b.what,
                             [=] { return Text(HOST(SkinAddCluster)(h.skin, h.cluster, n)); }, "false"});
            cases.push_back({"AddBoneToPose", b.what,
                             [=] {
                                 HOST(AddBoneToPose)
                                 (h.pose, n, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
                                 return std::string("none");
                             },
                             "none"});
            // The good node comes first and the bad one second, so an implementation that began
            // the pose before looking at the whole array would leave traces in the snapshot.
            cases.push_back({"MeshSetBindPose", b.what,
                             [=] {
                                 OrvanFbxNode* nodes[2] = {h.node, n};
                                 double matrices[32] = {};
                                 return Text(HOST(MeshSetBindPose)("p", nodes, matrices, 2));
                             },
                             "false"});
            cases.push_back({"IsValidBindPoseVerbose", b.what,
                             [=] {
                                 return Text(HOST(IsValidBindPoseVerbose)(h.pose, n, lists[0], lists[1],
                                                                          lists[2], lists[3], 0.0001, nullptr,
                                                                          nullptr));
                             },
                             "false"});
        }
        // NodeGetName serves objects of different kinds, so no valid handle is of a wrong kind for
        // it. Its failure value is an empty string and not null, which lets a host print it
        // without a test.
        for (const Bad& b : bads(freed.node, other.node, nullptr, false))
            cases.push_back(
                {"NodeGetName", b.what, [=] { return Text(HOST(NodeGetName)((void*)b.value)); }, "\"\""});
        for (const Bad& b : bads(freed.mesh, other.mesh, h.node, false)) {
            M m = (M)b.value;
            // The nine values in points are enough for each of these calls: three points or
            // normals use all of them, three UV pairs use 6 and two colours use 8.
            cases.push_back({"MeshSetVertices", b.what,
                             [=] {
                                 HOST(MeshSetVertices)((void*)m, points, 3);
                                 return std::string("none");
                             },
                             "none"});
            cases.push_back({"MeshSetNormals", b.what,
                             [=] {
                                 HOST(MeshSetNormals)(m, points, 3);
                                 return std::string("none");
                             },
                             "none"});
            cases.push_back({"MeshSetUV", b.what,
                             [=] {
                                 HOST(MeshSetUV)(m, points, 3, "uv");
                                 return std::string("none");
                             },
                             "none"});
            cases.push_back({"MeshSetColor", b.what,
                             [=] {
                                 HOST(MeshSetColor)(m, points, 2);
                                 return std::string("none");
                             },
                             "none"});
            cases.push_back({"MeshAddTriangles", b.what,
                             [=] {
                                 HOST(MeshAddTriangles)(m, 0, tri, 1);
                                 return std::string("none");
                             },
                             "none"});
            // Here the material is wrong too, being a node. There must still be a single line on
            // standard error, so the function has to stop at the first bad argument.
            cases.push_back({"MeshAddMaterial", b.what,
                             [=] { return Text(HOST(MeshAddMaterial)(m, (OrvanFbxSurfaceMaterial*)h.node)); },
                             "-1"});
            cases.push_back({"MeshGetNode", b.what, [=] { return Text(HOST(MeshGetNode)(m)); }, "null"});
            cases.push_back(
                {"MeshCreateSkin", b.what, [=] { return Text(HOST(MeshCreateSkin)(m)); }, "null"});
            cases.push_back({"MeshStoreBindPose", b.what,
                             [=] {
                                 HOST(MeshStoreBindPose)(m);
                                 return std::string("none");
                             },
                             "none"});
            cases.push_back({"AddBlendShape", b.what, [=] { return Text(HOST(AddBlendShape)(m)); }, "null"});
        }
        // A material argument: no valid material exists here, every kind of
        // bad value is refused alike.
        for (const Bad& b : bads(freed.node, other.node, h.node, false))
            cases.push_back(
                {"MeshAddMaterial", "material: " + b.what,
                 [=] { return Text(HOST(MeshAddMaterial)(h.mesh, (OrvanFbxSurfaceMaterial*)b.value)); },
                 "-1"});
        for (const Bad& b : bads(freed.skin, other.skin, h.node, false))
            cases.push_back(
                {"SkinAddCluster", "skin: " + b.what,
                 [=] { return Text(HOST(SkinAddCluster)((OrvanFbxSkin*)b.value, h.cluster, h.node)); },
                 "false"});
        // The cluster is tried in its own functions and then as the second argument of
        // SkinAddCluster, where the skin and the node are good. The text before the colon tells
        // these cases from those for the other arguments.
        for (const Bad& b : bads(freed.cluster, other.cluster, h.node, false)) {
            OrvanFbxCluster* c = (OrvanFbxCluster*)b.value;
            cases.push_back({"ClusterAddWeight", b.what,
                             [=] {
                                 HOST(ClusterAddWeight)(c, 0, 1.0);
                                 return std::string("none");
                             },
                             "none"});
            cases.push_back({"ClusterSetLinkMatrix", b.what,
                             [=] {
                                 HOST(ClusterSetLinkMatrix)(c, m16);
                                 return std::string("none");
                             },
                             "none"});
            cases.push_back({"SkinAddCluster", "cluster: " + b.what,
                             [=] { return Text(HOST(SkinAddCluster)(h.skin, c, h.node)); }, "false"});
        }
        for (const Bad& b : bads(freed.pose, other.pose, h.node, false)) {
            OrvanFbxPose* p = (OrvanFbxPose*)b.value;
            cases.push_back({"AddBoneToPose", "pose: " + b.what,
                             [=] {
                                 HOST(AddBoneToPose)
                                 (p, h.node, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
                                 return std::string("none");
                             },
                             "none"});
            cases.push_back({"IsValidBindPoseVerbose", "pose: " + b.what,
                             [=] {
                                 return Text(HOST(IsValidBindPoseVerbose)(p, h.node, lists[0], lists[1],
                                                                          lists[2], lists[3], 0.0001, nullptr,
                                                                          nullptr));
                             },
                             "false"});
        }
        for (const Bad& b : bads(freed.blendShape, other.blendShape, h.node, false))
            cases.push_back({"AddBlendChannel", b.what,
                             [=] { return Text(HOST(AddBlendChannel)("c", (OrvanFbxBlendShape*)b.value)); },
                             "null"});
        for (const Bad& b : bads(freed.channel, other.channel, h.node, false))
            cases.push_back(
                {"AddBlendFrame", b.what,
                 [=] { return Text(HOST(AddBlendFrame)("f", (OrvanFbxBlendShapeChannel*)b.value, 100)); },
                 "null"});
        // Node lists belong to no context: only what is not a node list is
        // refused.
        const std::vector<Bad> badLists = {{"null", nullptr},
                                           {"a status object", status},
                                           {"a node", h.node},
                                           {"a stack address", &stackObject}};
        // A bad list is tried in the two list functions and then as the third of the four lists of
        // the pose check, so a check that looked only at the first would let it through.
        for (const Bad& b : badLists) {
            OrvanFbxNodeList* l = (OrvanFbxNodeList*)b.value;
            cases.push_back({"NodeListSize", b.what, [=] { return Text(HOST(NodeListSize)(l)); }, "0"});
            cases.push_back(
                {"NodeListGetAt", b.what, [=] { return Text(HOST(NodeListGetAt)(l, 0)); }, "null"});
            cases.push_back({"IsValidBindPoseVerbose", "list: " + b.what,
                             [=] {
                                 return Text(HOST(IsValidBindPoseVerbose)(h.pose, h.node, lists[0], lists[1],
                                                                          l, lists[3], 0.0001, nullptr,
                                                                          nullptr));
                             },
                             "false"});
        }
        // Nothing has been added to this list, so already index 0 lies past its end.
        cases.push_back({"NodeListGetAt", "index past the end",
                         [=] { return Text(HOST(NodeListGetAt)(list, 0)); }, "null"});
        cases.push_back(
            {"NodeListGetAt", "negative index", [=] { return Text(HOST(NodeListGetAt)(list, -1)); }, "null"});

        // Null names.
        cases.push_back(
            {"CreateNode", "null name", [=] { return Text(HOST(CreateNode)(nullptr, nullptr)); }, "null"});
        cases.push_back({"SkeletonCreateRoot", "null name",
                         [=] { return Text(HOST(SkeletonCreateRoot)(nullptr)); }, "null"});
        cases.push_back({"SkeletonCreateLimb", "null name",
                         [=] { return Text(HOST(SkeletonCreateLimb)(h.node, nullptr)); }, "null"});
        cases.push_back(
            {"MeshCreate", "null name", [=] { return Text(HOST(MeshCreate)(nullptr, nullptr)); }, "null"});
        cases.push_back({"MeshSetUV", "null name",
                         [=] {
                             HOST(MeshSetUV)(h.mesh, points, 3, nullptr);
                             return std::string("none");
                         },
                         "none"});
        // A count of 0 with null arrays is a valid call when the name is given, so the missing
        // name is the one reason for a refusal here.
        cases.push_back({"MeshSetBindPose", "null name",
                         [=] { return Text(HOST(MeshSetBindPose)(nullptr, nullptr, nullptr, 0)); }, "false"});
        cases.push_back({"AddBlendChannel", "null name",
                         [=] { return Text(HOST(AddBlendChannel)(nullptr, h.blendShape)); }, "null"});
        cases.push_back({"AddBlendFrame", "null name",
                         [=] { return Text(HOST(AddBlendFrame)(nullptr, h.channel, 100)); }, "null"});

        // Values that are not numbers.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // Puts one bad number into each of the nine arguments in turn, NaN at the even positions
        // and infinity at the odd ones; k = 3, for example, is an infinite x translation. The
        // other values describe no turn, no shift and a scaling of 1.
        for (int k = 0; k < 9; ++k) {
            double v[9] = {0, 0, 0, 0, 0, 0, 1, 1, 1};
            v[k] = k % 2 ? inf : nan;
            cases.push_back({"NodeSetLocal", "value " + std::to_string(k),
                             [=] {
                                 HOST(NodeSetLocal)
                                 (h.node, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
                                 return std::string("none");
                             },
                             "none"});
        }
        cases.push_back({"NodeSetPreRotation", "infinite",
                         [=] {
                             HOST(NodeSetPreRotation)(h.node, 0, -inf, 0);
                             return std::string("none");
                         },
                         "none"});
        cases.push_back({"ClusterAddWeight", "NaN",
                         [=] {
                             HOST(ClusterAddWeight)(h.cluster, 0, nan);
                             return std::string("none");
                         },
                         "none"});
        cases.push_back({"ClusterSetLinkMatrix", "NaN",
                         [=] {
                             double m[16] = {};
                             // The bad value is the last of the sixteen, so a check that covered
                             // just the rotation or the translation would miss it.
                             m[15] = nan;
                             HOST(ClusterSetLinkMatrix)(h.cluster, m);
                             return std::string("none");
                         },
                         "none"});
        cases.push_back({"AddBoneToPose", "infinite",
                         [=] {
                             HOST(AddBoneToPose)
                             (h.pose, h.node, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, inf, 0, 0, 1);
                             return std::string("none");
                         },
                         "none"});
        cases.push_back({"MeshSetBindPose", "NaN",
                         [=] {
                             OrvanFbxNode* nodes[1] = {h.node};
                             double m[16] = {};
                             m[3] = nan;
                             return Text(HOST(MeshSetBindPose)("p", nodes, m, 1));
                         },
                         "false"});
        // HOST needs the function's name as a token at compile time, so one case cannot call
        // through the string. It compares the name and makes the one call that fits.
        for (const char* function : {"MeshSetVertices", "MeshSetNormals", "MeshSetUV", "MeshSetColor"}) {
            const std::string name = function;
            cases.push_back({name, "NaN",
                             [=] {
                                 // Position 7 falls inside what each call reads: the y of the
                                 // third point or normal, the last value of the fourth UV pair,
                                 // and the alpha of the second colour. That is why the UV call
                                 // passes 4 pairs and not 3.
                                 const double v[12] = {0, 0, 0, 0, 0, 0, 0, nan, 0, 0, 0, 0};
                                 if (name == "MeshSetVertices") HOST(MeshSetVertices)(h.mesh, v, 3);
                                 if (name == "MeshSetNormals") HOST(MeshSetNormals)(h.mesh, v, 3);
                                 if (name == "MeshSetUV") HOST(MeshSetUV)(h.mesh, v, 4, "nan");
                                 if (name == "MeshSetColor") HOST(MeshSetColor)(h.mesh, v, 2);
                                 return std::string("none");
                             },
                             "none"});
            // A count no array could hold, with no array.
            cases.push_back({name, "INT_MAX with null",
                             [=] {
                                 // INT_MAX times three values per point does not fit into an int.
                                 // The call has to be refused before such a product is used for a
                                 // size or the null array is read.
                                 if (name == "MeshSetVertices")
                                     HOST(MeshSetVertices)(h.mesh, nullptr, INT_MAX);
                                 if (name == "MeshSetNormals") HOST(MeshSetNormals)(h.mesh, nullptr, INT_MAX);
                                 if (name == "MeshSetUV") HOST(MeshSetUV)(h.mesh, nullptr, INT_MAX, "big");
                                 if (name == "MeshSetColor") HOST(MeshSetColor)(h.mesh, nullptr, INT_MAX);
                                 return std::string("none");
                             },
                             "none"});
        }
        cases.push_back({"MeshAddTriangles", "INT_MAX with null",
                         [=] {
                             HOST(MeshAddTriangles)(h.mesh, 0, nullptr, INT_MAX);
                             return std::string("none");
                         },
                         "none"});
        cases.push_back({"MeshAddTriangles", "negative index",
                         [=] {
                             // Two corners are valid and the bad one stands between them, so
                             // looking at the first index alone would not be enough.
                             const int negative[3] = {0, -5, 1};
                             HOST(MeshAddTriangles)(h.mesh, 0, negative, 1);
                             return std::string("none");
                         },
                         "none"});
        cases.push_back({"MeshSetBindPose", "INT_MAX with null",
                         [=] { return Text(HOST(MeshSetBindPose)("p", nullptr, nullptr, INT_MAX)); },
                         "false"});
        // Differs from the accepted empty pose in its count: with one node there has to be one
        // matrix.
        cases.push_back({"MeshSetBindPose", "null matrices",
                         [=] {
                             OrvanFbxNode* nodes[1] = {h.node};
                             return Text(HOST(MeshSetBindPose)("p", nodes, nullptr, 1));
                         },
                         "false"});
        cases.push_back({"ClusterSetLinkMatrix", "null matrix",
                         [=] {
                             HOST(ClusterSetLinkMatrix)(h.cluster, nullptr);
                             return std::string("none");
                         },
                         "none"});
        cases.push_back(
            {"AddBlendFrame", "NaN", [=] { return Text(HOST(AddBlendFrame)("f", h.channel, nan)); }, "null"});
        cases.push_back({"IsValidBindPoseVerbose", "NaN tolerance",
                         [=] {
                             return Text(HOST(IsValidBindPoseVerbose)(h.pose, h.node, lists[0], lists[1],
                                                                      lists[2], lists[3], nan, nullptr,
                                                                      nullptr));
                         },
                         "false"});

        // Each case runs its call first and reads the error file right after it, so a line is
        // counted for the call that printed it. Mismatches are noted and the loop goes on, so one
        // run lists them together.
        for (const Case& c : cases) {
            const std::string got = c.call();
            const std::string errors = NewErrors();
            const std::string where = c.function + " (" + c.what + "): ";
            if (got != c.failure) ChildNote(where + "answered " + got + ", not " + c.failure);
            const std::string prefix = "OrvanFbxExporter_" + c.function + ": ";
            // The text must start with the function's own prefix, and its first line break must be
            // its last character, which makes it exactly one whole line. The prefix test is needed
            // for silence too: for an empty text the search and the size less one both give npos
            // and would compare equal.
            if (errors.rfind(prefix, 0) != 0 || errors.find('\n') != errors.size() - 1)
                ChildNote(where + "standard error was [" + errors + "]");
        }
        // The comparison comes after the last case, so it tells that some refused call left a
        // trace but not which one.
        if (snapshot() != before) ChildNote("the scene changed");
        HOST(Destroy)();
    });
    // Has to hold before the output is compared. Status 3, 4 or 5 would mean that a function was
    // missing, the output could not be redirected or the module did not load, and the files would
    // then say little.
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    // Empty notes also cover what RunModuleInChild adds after the body: a failed unload or, under
    // the leak checker, memory left behind.
    EXPECT_EQ(run.notes, "");
    // Standard output keeps the lines of the context and of the saves only.
    const std::string banner = "Tessarin DOR EVU version 2015.1 Release (228957)\n";
    const std::string version = "FBX file format version 7.4.0\n\n";
    // The order follows the body: Create and Destroy, then two calls of Create, the two saves made
    // by the snapshots, and the last Destroy. The refused calls in between must print nothing
    // here, since their lines belong on standard error.
    EXPECT_EQ(run.out,
              banner + "Program Success!\n" + banner + banner + version + version + "Program Success!\n");
}

}  // namespace

#else

// Keeps the test's name in the list on Windows and reports it as skipped, so that its absence is
// visible there.
TEST(HostScene, EveryRefusalAnswersItsFailureValueWithOneLineAndChangesNothing) {
    GTEST_SKIP() << "the host runs the module in fork()ed children, which Windows does not have";
}

#endif  // !_WIN32
