/*
 * Checks what a node does with its attributes, children, materials, pivots, limits, targets and
 * character links, mostly by making a small set of objects, calling the node and reading the state
 * back. The fixture tests share one pattern: a manager is made before the test, the objects are
 * created in it, and its destruction ends the test. Whole-node checks compare a property dump with
 * a golden file. The memory tests make the n-th allocation of one call fail, raise n until a round
 * passes with no failure, and check after each round that the node is whole or unchanged.
 */
#include "nodes/node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>

#include "core/string_list.h"
#include "io/status.h"
#include "geometry/character.h"
#include "geometry/boundary.h"
#include "geometry/mesh.h"
#include "geometry/nurbs.h"
#include "geometry/nurbs_curve.h"
#include "geometry/nurbs_surface.h"
#include "geometry/patch.h"
#include "geometry/trim_nurbs_surface.h"
#include "nodes/cached_effect.h"
#include "nodes/camera.h"
#include "nodes/camera_stereo.h"
#include "nodes/camera_switcher.h"
#include "nodes/light.h"
#include "nodes/line.h"
#include "nodes/lod_group.h"
#include "nodes/marker.h"
#include "nodes/null.h"
#include "nodes/optical_reference.h"
#include "nodes/skeleton.h"
#include "nodes/sub_div.h"
#include "nodes/tests/property_dump.h"
#include "scene/class_registry.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/counting_alloc.h"
#include "testing/small_stack.h"

namespace orvan {
namespace {

using testing::DumpProperties;
using testing::TypeFlags;

std::string Golden(const char* name) { return testing::ReadGolden(name); }

class NodeTest : public ::testing::Test {
protected:
    void SetUp() override { mManager = FbxManager::Create(); }
    void TearDown() override { mManager->Destroy(); }
    // Names need not be unique in a manager, and several tests rely on that. The result is not
    // checked here, so a test that could get null has to check it itself.
    FbxNode* Node(const char* name) { return FbxNode::CreateInManager(mManager, name); }

    FbxManager* mManager = nullptr;
};

/// A null whose destruction the test can see.
class WatchedNull : public FbxNull {
public:
    WatchedNull(FbxManager* manager, const char* name) : FbxNull(manager, name) {}
    ~WatchedNull() override {
        if (mDestroyed) *mDestroyed = true;
    }
    // Points at a flag owned by the test, which has to outlive the object. Null means that nobody
    // watches, and the destructor then writes nothing.
    bool* mDestroyed = nullptr;
};

TEST_F(NodeTest, NewNodeMatchesGoldenTable) {
    FbxNode* first = Node("first");
    FbxNode* node = Node("second");  // the second node takes the class values
    ASSERT_TRUE(first && node);
    // Both nodes are held against the same file, so taking the class values must give exactly what
    // the manager's first node got by building them.
    EXPECT_EQ(DumpProperties(*first), Golden("new_node.txt"));
    EXPECT_EQ(DumpProperties(*node), Golden("new_node.txt"));
    // Without an attribute the default index is -1, not 0, and the type name is still "Null",
    // although GetNodeAttribute answers a null pointer.
    EXPECT_EQ(node->GetDefaultNodeAttributeIndex(), -1);
    EXPECT_EQ(node->GetNodeAttribute(), nullptr);
    EXPECT_STREQ(node->GetTypeName(), "Null");
    EXPECT_EQ(TypeFlags(*node), "Null");
    EXPECT_EQ(node->GetShadingMode(), FbxNode::eLightShading);
    EXPECT_TRUE(node->GetVisibility());
    EXPECT_EQ(node->GetCullingType(), FbxNode::eCullingOff);
    // The cast gives the bare null the type of a container object. Either factory answers null
    // when it has nothing to create the node in.
    EXPECT_EQ(FbxNode::Create(static_cast<FbxObject*>(nullptr), "x"), nullptr);
    EXPECT_EQ(FbxNode::CreateInManager(nullptr, "x"), nullptr);
}

// SetNodeAttribute leaves the node with just the new attribute. The former default is detached and
// handed back alive, so the caller must take care of it; another attribute is destroyed unless
// some other node still carries it.
TEST_F(NodeTest, SetNodeAttributeKeepsTheFormerDefaultAndDestroysTheRest) {
    FbxNode* node = Node("n");
    FbxNull* a = FbxNull::Create(mManager, "A");
    bool bDestroyed = false;
    // FbxNull::Create would build a plain FbxNull, so the watched subclass is allocated and then
    // registered with the manager by hand.
    WatchedNull* b = static_cast<WatchedNull*>(FbxAllocateObject<WatchedNull>(*mManager, "B", nullptr));
    ASSERT_TRUE(b && mManager->RegisterObject(b));
    b->mDestroyed = &bDestroyed;
    FbxNull* c = FbxNull::Create(mManager, "C");
    ASSERT_TRUE(node->AddNodeAttribute(a));
    ASSERT_TRUE(node->AddNodeAttribute(b));
    // Adding an attribute twice is refused. The first one added became the default, and adding b
    // after it did not move the index from 0.
    EXPECT_FALSE(node->AddNodeAttribute(a));
    EXPECT_EQ(node->GetDefaultNodeAttributeIndex(), 0);

    // The default a comes back with no node left, while b, which no other node carries, is gone by
    // the time the call returns.
    EXPECT_EQ(node->SetNodeAttribute(c), a);
    EXPECT_TRUE(bDestroyed);
    EXPECT_EQ(a->GetNodeCount(), 0);
    EXPECT_EQ(node->GetNodeAttributeCount(), 1);
    EXPECT_EQ(node->GetNodeAttributeByIndex(0), c);
    EXPECT_EQ(node->GetNodeAttribute(), c);
    EXPECT_EQ(node->GetNull(), c);
    EXPECT_EQ(node->GetSkeleton(), nullptr);
    EXPECT_EQ(c->GetNode(0), node);
    // Setting the attribute the node already has displaces nothing, so the answer is null. The
    // attribute must not be treated as the former default, or it would be handed back or destroyed
    // while in use.
    EXPECT_EQ(node->SetNodeAttribute(c), nullptr);
    EXPECT_EQ(node->GetNodeAttributeCount(), 1);

    // An attribute another node still carries survives the replacement.
    FbxNode* other = Node("other");
    FbxNull* shared = FbxNull::Create(mManager, "shared");
    ASSERT_TRUE(node->AddNodeAttribute(shared));
    ASSERT_TRUE(other->AddNodeAttribute(shared));
    // The node carries c and shared here. The default c is returned; shared merely loses its link
    // to this node, so its node count falls from 2 to 1.
    EXPECT_EQ(node->SetNodeAttribute(a), c);
    EXPECT_EQ(other->GetNodeAttribute(), shared);
    EXPECT_EQ(shared->GetNodeCount(), 1);
    EXPECT_EQ(node->SetNodeAttribute(nullptr), a);

    // With the default at index 1, a null attribute empties the node and
    // the default index stays.
    ASSERT_TRUE(node->AddNodeAttribute(c));
    ASSERT_TRUE(node->AddNodeAttribute(a));
    ASSERT_TRUE(node->SetDefaultNodeAttributeIndex(1));
    EXPECT_EQ(node->SetNodeAttribute(nullptr), a);
    EXPECT_EQ(node->GetNodeAttributeCount(), 0);
    EXPECT_EQ(node->GetDefaultNodeAttributeIndex(), 1);
    // The index is now 1 with no attributes left, so the getter has to cope with a default index
    // past the end of the list.
    EXPECT_EQ(node->GetNodeAttribute(), nullptr);
    a->Destroy();
}

TEST_F(NodeTest, RemovingAttributesMovesTheDefaultIndex) {
    const struct {
        // The index follows the attribute it names: with default 2, removing 0 shifts it to 1,
        // while removing 2 from behind default 1 changes nothing. When the default itself goes,
        // index 0 stays and names the next attribute, but index 2 falls back to 1, the new last of
        // the remaining two.
        int defaultIndex, removed, expected;
    } kCases[] = {{0, 0, 0}, {2, 0, 1}, {1, 2, 1}, {2, 2, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.defaultIndex << " remove " << c.removed);
        FbxNode* node = Node("n");
        FbxNodeAttribute* attributes[3];
        for (FbxNodeAttribute*& attribute : attributes) {
            attribute = FbxNull::Create(mManager, "a");
            ASSERT_TRUE(node->AddNodeAttribute(attribute));
        }
        ASSERT_TRUE(node->SetDefaultNodeAttributeIndex(c.defaultIndex));
        // Removal hands the attribute back. The three share a name, so the pointer is what tells
        // whether the right one was removed.
        EXPECT_EQ(node->RemoveNodeAttributeByIndex(c.removed), attributes[c.removed]);
        EXPECT_EQ(node->GetDefaultNodeAttributeIndex(), c.expected);
        EXPECT_EQ(node->GetNodeAttributeCount(), 2);
    }
}

TEST_F(NodeTest, GeometryGettersLookPastTheDefaultAttributeOnlyForTheirOwnType) {
    FbxLine* line = FbxLine::Create(mManager, "line");
    FbxSubDiv* subdiv = FbxSubDiv::Create(mManager, "subdiv");
    FbxCamera* camera = FbxCamera::Create(mManager, "camera");
    ASSERT_TRUE(line && subdiv && camera);

    FbxNode* withLine = Node("line");
    ASSERT_TRUE(withLine->AddNodeAttribute(line));
    // A line counts as a geometry, so the general getter answers it, while the mesh and
    // subdivision getters below must not hand it out as their own type.
    EXPECT_EQ(withLine->GetGeometry(), static_cast<FbxGeometry*>(line));
    EXPECT_EQ(withLine->GetMesh(), nullptr);
    EXPECT_EQ(withLine->GetSubdiv(), nullptr);
    // Resetting a pivot set resets the geometry's pivot matrix too.
    FbxAffineMatrix pivot;
    pivot.SetT(FbxVector4(1.0, 2.0, 3.0, 1.0));
    ASSERT_TRUE(line->SetPivot(pivot));
    FbxAffineMatrix stored;
    // Makes sure the matrix really was stored. Without this check the identity found after the
    // reset would prove nothing.
    ASSERT_FALSE(line->GetPivot(stored).IsIdentity(0.0));
    // The node has no children, so this also shows that the recursive reset handles the node it is
    // called on, not just those below it.
    withLine->ResetPivotSetRecursive(eFbxSourcePivot);
    EXPECT_TRUE(line->GetPivot(stored).IsIdentity(0.0));

    // A camera by default with a subdivision surface after it: the geometry
    // getter reads the default only, the subdivision getter searches on.
    FbxNode* mixed = Node("mixed");
    ASSERT_TRUE(mixed->AddNodeAttribute(camera));
    ASSERT_TRUE(mixed->AddNodeAttribute(subdiv));
    ASSERT_EQ(mixed->GetDefaultNodeAttributeIndex(), 0);
    EXPECT_EQ(mixed->GetGeometry(), nullptr);
    EXPECT_EQ(mixed->GetSubdiv(), subdiv);
    EXPECT_EQ(mixed->GetCamera(), camera);
    // The camera is still attached at index 0, but its getter reads just the default attribute, so
    // moving the default hides it.
    ASSERT_TRUE(mixed->SetDefaultNodeAttributeIndex(1));
    EXPECT_EQ(mixed->GetGeometry(), static_cast<FbxGeometry*>(subdiv));
    EXPECT_EQ(mixed->GetCamera(), nullptr);

    EXPECT_EQ(Node("empty")->GetGeometry(), nullptr);
    EXPECT_EQ(Node("empty")->GetSubdiv(), nullptr);
}

/// A geometry whose attribute type and class identity disagree: they are all
/// that the node's getters look at. Those with the
/// mesh class are meshes in C++ too, as the node casts them.
template <FbxNodeAttributeType kType, FbxKitClass kClass>
class StandInGeometry : public std::conditional_t<kClass == kFbxClassMesh, FbxMesh, FbxGeometry> {
    using Base = std::conditional_t<kClass == kFbxClassMesh, FbxMesh, FbxGeometry>;

public:
    StandInGeometry(FbxManager* manager, const char* name) : Base(manager, name) {}
    FbxClassId GetClassId() const override { return FbxGetKitClassId(kClass); }
    FbxNodeAttributeType GetAttributeType() const override { return kType; }
};

template <FbxNodeAttributeType kType, FbxKitClass kClass>
FbxNodeAttribute* NewStandIn(FbxManager* manager) {
    FbxObject* object = FbxAllocateObject<StandInGeometry<kType, kClass>>(*manager, "geometry", nullptr);
    if (!object || !manager->RegisterObject(object)) return nullptr;
    return static_cast<FbxNodeAttribute*>(object);
}

// Tries every getter on every kind of attribute, one fresh node per kind. A getter that answers
// too much would hand out a pointer cast to the wrong class, so the nulls matter as much as the
// hits.
TEST_F(NodeTest, EachTypedGetterAnswersOnlyItsTypeAndClass) {
    using Getter = const void* (*)(const FbxNode&);
    // The getters return different pointer types. Lambdas without captures bring them to one
    // signature, so that they fit in a table and their answers can be compared as plain addresses.
    const struct {
        const char* name;
        Getter get;
    } kGetters[] = {
        {"Null", [](const FbxNode& n) -> const void* { return n.GetNull(); }},
        {"Marker", [](const FbxNode& n) -> const void* { return n.GetMarker(); }},
        {"Skeleton", [](const FbxNode& n) -> const void* { return n.GetSkeleton(); }},
        {"Geometry", [](const FbxNode& n) -> const void* { return n.GetGeometry(); }},
        {"Mesh", [](const FbxNode& n) -> const void* { return n.GetMesh(); }},
        {"Nurbs", [](const FbxNode& n) -> const void* { return n.GetNurbs(); }},
        {"Patch", [](const FbxNode& n) -> const void* { return n.GetPatch(); }},
        {"Camera", [](const FbxNode& n) -> const void* { return n.GetCamera(); }},
        {"CameraStereo", [](const FbxNode& n) -> const void* { return n.GetCameraStereo(); }},
        {"CameraSwitcher", [](const FbxNode& n) -> const void* { return n.GetCameraSwitcher(); }},
        {"Light", [](const FbxNode& n) -> const void* { return n.GetLight(); }},
        {"OpticalReference", [](const FbxNode& n) -> const void* { return n.GetOpticalReference(); }},
        {"NurbsCurve", [](const FbxNode& n) -> const void* { return n.GetNurbsCurve(); }},
        {"TrimNurbsSurface", [](const FbxNode& n) -> const void* { return n.GetTrimNurbsSurface(); }},
        {"NurbsSurface", [](const FbxNode& n) -> const void* { return n.GetNurbsSurface(); }},
        {"LodGroup", [](const FbxNode& n) -> const void* { return n.GetLodGroup(); }},
        {"Subdiv", [](const FbxNode& n) -> const void* { return n.GetSubdiv(); }},
        {"CachedEffect", [](const FbxNode& n) -> const void* { return n.GetCachedEffect(); }},
        {"Line", [](const FbxNode& n) -> const void* { return n.GetLine(); }},
    };
    using Make = FbxNodeAttribute* (*)(FbxManager*);
    const struct {
        const char* what;
        Make make;
        const char* answering;  // the getters that answer the attribute, ',' around each
    } kCases[] = {
        {"null", [](FbxManager* m) -> FbxNodeAttribute* { return FbxNull::Create(m, "a"); }, ",Null,"},
        {"marker", [](FbxManager* m) -> FbxNodeAttribute* { return FbxMarker::Create(m, "a"); }, ",Marker,"},
        {"skeleton", [](FbxManager* m) -> FbxNodeAttribute* { return FbxSkeleton::Create(m, "a"); },
         ",Skeleton,"},
        {"camera", [](FbxManager* m) -> FbxNodeAttribute* { return FbxCamera::Create(m, "a"); }, ",Camera,"},
        // A stereo camera is a camera by class but answers its own type.
        {"stereo", [](FbxManager* m) -> FbxNodeAttribute* { return FbxCameraStereo::Create(m, "a"); },
         ",CameraStereo,"},
        {"switcher", [](FbxManager* m) -> FbxNodeAttribute* { return FbxCameraSwitcher::Create(m, "a"); },
         ",CameraSwitcher,"},
        {"light", [](FbxManager* m) -> FbxNodeAttribute* { return FbxLight::Create(m, "a"); }, ",Light,"},
        {"optical", [](FbxManager* m) -> FbxNodeAttribute* { return FbxOpticalReference::Create(m, "a"); },
         ",OpticalReference,"},
        {"lod", [](FbxManager* m) -> FbxNodeAttribute* { return FbxLODGroup::Create(m, "a"); }, ",LodGroup,"},
        {"cached effect", [](FbxManager* m) -> FbxNodeAttribute* { return FbxCachedEffect::Create(m, "a"); },
         ",CachedEffect,"},
        {"line", [](FbxManager* m) -> FbxNodeAttribute* { return FbxLine::Create(m, "a"); }, ",Geometry,Line,"},
        {"subdiv", [](FbxManager* m) -> FbxNodeAttribute* { return FbxSubDiv::Create(m, "a"); },
         ",Geometry,Subdiv,"},
        {"mesh", [](FbxManager* m) -> FbxNodeAttribute* { return FbxMesh::CreateInManager(m, "a"); }, ",Geometry,Mesh,"},
        {"nurbs", [](FbxManager* m) -> FbxNodeAttribute* { return FbxNurbs::CreateInManager(m, "a"); },
         ",Geometry,Nurbs,"},
        {"patch", [](FbxManager* m) -> FbxNodeAttribute* { return FbxPatch::CreateInManager(m, "a"); },
         ",Geometry,Patch,"},
        {"nurbs curve", [](FbxManager* m) -> FbxNodeAttribute* { return FbxNurbsCurve::CreateInManager(m, "a"); },
         ",Geometry,NurbsCurve,"},
        {"trimmed", [](FbxManager* m) -> FbxNodeAttribute* { return FbxTrimNurbsSurface::CreateInManager(m, "a"); },
         ",Geometry,TrimNurbsSurface,"},
        {"boundary", [](FbxManager* m) -> FbxNodeAttribute* { return FbxBoundary::CreateInManager(m, "a"); },
         ",Geometry,"},
        {"nurbs surface",
         [](FbxManager* m) -> FbxNodeAttribute* { return FbxNurbsSurface::CreateInManager(m, "a"); },
         ",Geometry,NurbsSurface,"},
        // The type of a NURBS with the class of a mesh: a geometry, but
        // neither getter's class matches its type.
        {"foreign class", &NewStandIn<eFbxAttributeNurbs, kFbxClassMesh>, ",Geometry,"},
        {"shape type", &NewStandIn<eFbxAttributeShape, kFbxClassShape>, ","},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FbxNodeAttribute* attribute = c.make(mManager);
        ASSERT_NE(attribute, nullptr);
        FbxNode* node = Node(c.what);
        ASSERT_TRUE(node->AddNodeAttribute(attribute));
        for (const auto& g : kGetters) {
            SCOPED_TRACE(g.name);
            // The commas on both sides keep a name from matching inside a longer one: a bare
            // "NurbsSurface" would be found in ",Geometry,TrimNurbsSurface,", but ",NurbsSurface,"
            // is not. A list of a single comma matches no getter.
            const bool answers = std::string(c.answering).find(std::string(",") + g.name + ",") != std::string::npos;
            // Compares untyped addresses, which works as long as the attribute base stands at the
            // start of the derived object. A class that put another base before it would fail here
            // even with a correct getter.
            EXPECT_EQ(g.get(*node), answers ? static_cast<const void*>(attribute) : nullptr);
        }
    }
}

// The tests go by the class of the object, not by the type of the pointer. A derived object passes
// as its base, a base object does not pass as the derived class, and a failed cast gives null.
TEST_F(NodeTest, TypeTestsAndCastsFollowTheClassChain) {
    FbxCameraStereo* stereo = FbxCameraStereo::Create(mManager, "stereo");
    FbxCamera* camera = FbxCamera::Create(mManager, "camera");
    FbxLine* line = FbxLine::Create(mManager, "line");
    FbxMesh* mesh = FbxMesh::CreateInManager(mManager, "mesh");
    ASSERT_TRUE(stereo && camera && line && mesh);
    EXPECT_TRUE(FbxIsA<FbxCamera>(stereo));
    EXPECT_EQ(FbxCast<FbxCamera>(stereo), stereo);
    EXPECT_FALSE(FbxIsA<FbxCameraStereo>(camera));
    EXPECT_EQ(FbxCast<FbxCameraStereo>(camera), nullptr);
    // The pointer is typed as a plain object, so the cast has to find out from the object itself
    // that a line is an attribute. The node on the next line is an object too, but no attribute.
    EXPECT_EQ(FbxCast<FbxNodeAttribute>(static_cast<FbxObject*>(line)), line);
    EXPECT_EQ(FbxCast<FbxNodeAttribute>(Node("node")), nullptr);
    // Null is a legal input: it is of no class, and casting it gives null again.
    EXPECT_FALSE(FbxIsA<FbxNull>(nullptr));
    EXPECT_EQ(FbxCast<FbxLight>(static_cast<FbxObject*>(nullptr)), nullptr);
    EXPECT_EQ(FbxCastToMesh(mesh), mesh);
    EXPECT_EQ(FbxCastToMesh(line), nullptr);
    EXPECT_EQ(FbxCastToMesh(nullptr), nullptr);
}

TEST_F(NodeTest, AttributeQueriesReportTheirFailures) {
    FbxNode* node = Node("n");
    FbxNull* loose = FbxNull::Create(mManager, "loose");
    FbxStatus status;
    // A null argument and an attribute the node does not carry both give -1. The status tells them
    // apart: the first is an invalid parameter, the second a failed search.
    EXPECT_EQ(node->GetNodeAttributeIndex(nullptr, &status), -1);
    EXPECT_EQ(status.GetCode(), FbxStatus::InvalidParameter);
    EXPECT_STREQ(status.GetErrorString(), "Invalid parameter");
    EXPECT_EQ(node->GetNodeAttributeIndex(loose, &status), -1);
    EXPECT_EQ(status.GetCode(), FbxStatus::UnknownError);
    EXPECT_STREQ(status.GetErrorString(), "Cannot find node attribute");
    // The node is still empty, so even index 0 is out of range.
    EXPECT_FALSE(node->SetDefaultNodeAttributeIndex(0, &status));
    EXPECT_EQ(status.GetCode(), FbxStatus::IndexOutOfRange);
    EXPECT_STREQ(status.GetErrorString(), "Index out of range");
    // Removing an attribute the node does not carry answers null. RemoveChild differs: it hands
    // back the node it was given even when that is not its child.
    EXPECT_EQ(node->RemoveNodeAttribute(loose), nullptr);
    EXPECT_EQ(node->RemoveNodeAttributeByIndex(0), nullptr);
    EXPECT_EQ(node->GetNodeAttributeByIndex(-1), nullptr);
    ASSERT_TRUE(node->AddNodeAttribute(loose));
    // The status still holds the range error from above. A successful query clears it, so one
    // status object can serve a series of calls.
    EXPECT_EQ(node->GetNodeAttributeIndex(loose, &status), 0);
    EXPECT_FALSE(status.Error());
}

TEST_F(NodeTest, HierarchyMovesChildrenAndRefusesCycles) {
    FbxNode* root = Node("root");
    FbxNode* a = Node("a");
    FbxNode* b = Node("b");
    // Two nodes share the name "x" at different depths, one below a and one directly below the
    // root, so a search by name shows in which order it looks.
    FbxNode* grandchild = Node("x");
    FbxNode* sibling = Node("x");
    ASSERT_TRUE(root->AddChild(a));
    ASSERT_TRUE(root->AddChild(b));
    ASSERT_TRUE(a->AddChild(grandchild));
    ASSERT_TRUE(root->AddChild(sibling));
    EXPECT_EQ(root->GetChildCount(), 3);
    // The recursive count covers a, b, the sibling and the grandchild, but not the root itself.
    EXPECT_EQ(root->GetChildCount(true), 4);
    // The recursive search goes through the whole subtree of a before it reaches the root's third
    // child, so the deeper "x" wins. Without recursion just the direct children are looked at.
    EXPECT_EQ(root->FindChild("x", true), grandchild);
    EXPECT_EQ(root->FindChild("x", false), sibling);
    EXPECT_EQ(root->FindChild("none"), nullptr);
    EXPECT_EQ(grandchild->GetParent(), a);
    EXPECT_EQ(root->GetParent(), nullptr);

    // Making a node its own ancestor would loop every recursive walk.
    EXPECT_FALSE(grandchild->AddChild(root));
    EXPECT_FALSE(grandchild->AddChild(a));
    EXPECT_FALSE(a->AddChild(a));
    EXPECT_FALSE(a->AddChild(nullptr));
    // The refused calls must leave the links as they were, so both ends of the attempted cycle are
    // read again.
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(a->GetParent(), root);

    ASSERT_TRUE(b->AddChild(grandchild));  // moved, not shared
    EXPECT_EQ(a->GetChildCount(), 0);
    EXPECT_EQ(b->GetChild(0), grandchild);
    EXPECT_EQ(grandchild->GetParent(), b);
    EXPECT_EQ(root->RemoveChild(grandchild), grandchild);  // not its child: nothing changes
    EXPECT_EQ(grandchild->GetParent(), b);
    EXPECT_EQ(b->RemoveChild(grandchild), grandchild);
    EXPECT_EQ(grandchild->GetParent(), nullptr);
    // The root still has a, b and the sibling at indices 0 to 2, so 3 is the first index out of
    // range.
    EXPECT_EQ(root->GetChild(3), nullptr);
}

// The walks' order, depths and steps on a small tree, and a long chain: the
// walk that reads each child list once makes the same calls.
TEST_F(NodeTest, SubtreeWalkEntersAndLeavesEachNodeInOrderWithoutRecursion) {
    // Builds r with the children a and b, c below a and d below b. The traces below write "+" for
    // enter and "-" for leave, followed by the name and the depth, with the top at depth 0.
    FbxNode* root = Node("r");
    FbxNode* a = Node("a");
    FbxNode* b = Node("b");
    FbxNode* c = Node("c");
    FbxNode* d = Node("d");
    ASSERT_TRUE(root->AddChild(a) && root->AddChild(b) && a->AddChild(c) && b->AddChild(d));
    const struct {
        const char* over;  // the node whose children are skipped
        const char* stop;  // the node whose enter ends the walk
        bool result;
        // A skipped node is still left: "+a1 -a1" without c between them. A stop leaves nothing
        // more: stopping at b ends the trace at "+b1", so neither b nor the still open r gets its
        // leave call. Code that pairs enter with leave has to clean up by itself after a stop.
        const char* trace;
    } kCases[] = {
        {"", "", true, "+r0 +a1 +c2 -c2 -a1 +b1 +d2 -d2 -b1 -r0 "},
        {"a", "", true, "+r0 +a1 -a1 +b1 +d2 -d2 -b1 -r0 "},
        {"", "b", false, "+r0 +a1 +c2 -c2 -a1 +b1 "},
        {"r", "", true, "+r0 -r0 "},
        {"", "r", false, "+r0 "},
    };
    // Runs either walk with the same callbacks, so that both are held to the same traces.
    const auto walk = [](bool unchanging, FbxNode* top, auto&& enter, auto&& leave) {
        return unchanging ? FbxWalkUnchangingSubtree(top, enter, leave) : FbxWalkSubtree(top, enter, leave);
    };
    for (const bool unchanging : {false, true}) {
        for (const auto& c0 : kCases) {
            SCOPED_TRACE(std::string(c0.trace) + (unchanging ? " unchanging" : ""));
            std::string trace;
            const bool ok = walk(
                unchanging, root,
                [&](FbxNode* node, int depth) {
                    trace += "+" + std::string(node->GetName()) + std::to_string(depth) + " ";
                    if (std::string(node->GetName()) == c0.stop) return FbxWalkStep::eStop;
                    return std::string(node->GetName()) == c0.over ? FbxWalkStep::eOver : FbxWalkStep::eInto;
                },
                [&](FbxNode* node, int depth) {
                    trace += "-" + std::string(node->GetName()) + std::to_string(depth) + " ";
                });
            EXPECT_EQ(ok, c0.result);
            EXPECT_EQ(trace, c0.trace);
        }
        // A null top is an empty walk and counts as finished, not as stopped.
        EXPECT_TRUE(walk(
            unchanging, nullptr, [](FbxNode*, int) { return FbxWalkStep::eInto; }, [](FbxNode*, int) {}));
    }
    FbxNode* tail = d;
    for (int i = 0; i < 1000; ++i) {
        FbxNode* next = Node("n");
        ASSERT_TRUE(tail->AddChild(next));
        tail = next;
    }
    for (const bool unchanging : {false, true}) {
        int entered = 0, left = 0, deepest = 0;
        EXPECT_TRUE(walk(
            unchanging, root,
            [&](FbxNode*, int depth) {
                ++entered;
                deepest = std::max(deepest, depth);
                return FbxWalkStep::eInto;
            },
            [&](FbxNode*, int) { ++left; }));
        // The five nodes of the small tree and the 1,000 added make 1,005. The chain hangs below
        // d, which is at depth 2, so its end lies at depth 1,002.
        EXPECT_EQ(entered, 1005);
        EXPECT_EQ(left, 1005);
        EXPECT_EQ(deepest, 1002);
    }
}

// The walks of the hierarchy take no stack frame per level: finding a name,
// and baking the pivots of a long chain into its offsets and resetting them,
// run on a small stack (4,500 levels of even 16 bytes overflow 64 KiB). The
// chain's end stands where the recursive walks put it, given a large stack.
TEST_F(NodeTest, WalksOfALongChainRunOnASmallStack) {
    const int kDepth = 4500;
    FbxScene* scene = FbxScene::Create(mManager, "");
    ASSERT_NE(scene, nullptr);
    FbxNode* top = scene->GetRootNode();
    FbxNode* last = top;
    for (int i = 0; i < kDepth; ++i) {
        // Just the last node is called "end", so the search has to go down the whole chain to find
        // it.
        FbxNode* node = FbxNode::Create(scene, i + 1 < kDepth ? "n" : "end");
        ASSERT_TRUE(node && last->AddChild(node));
        node->LclTranslation.Set(FbxDouble3{{1.0, 0.0, 0.0}});
        // Each level turns by 0.05 degrees more, 225 degrees over 4,500 levels. The chain bends
        // round instead of running straight, so a level left out or taken in the wrong order would
        // move its end.
        node->LclRotation.Set(FbxDouble3{{0.0, 0.0, 0.05}});
        node->SetRotationPivot(eFbxSourcePivot, FbxVector4(0.0, 1.0, 0.0, 0.0));
        last = node;
    }
    FbxNode* found = nullptr;
    FbxVector4 before, after, pivot;
    // The lambda just stores its results and the checks follow outside, so the test framework's
    // own frames take nothing from the 64 KiB. Evaluating the end's global transform depends on
    // every level above it and has to fit as well.
    ASSERT_TRUE(::orvan::testing::RunOnSmallStack(
        [&] {
            found = top->FindChild("end");
            before = last->EvaluateGlobalTransform().GetT();
            top->ResetPivotSetAndConvertAnimation(30.0, false, false, true);
            after = last->EvaluateGlobalTransform().GetT();
            pivot = last->GetRotationPivot(eFbxSourcePivot);
        },
        64 * 1024));
    EXPECT_EQ(found, last);
    EXPECT_NEAR(before[0], -810.13818650989379, 1e-6);
    EXPECT_NEAR(before[1], 1958.2608108305869, 1e-6);
    EXPECT_NEAR(after[0], -809.43107972870519, 1e-6);
    EXPECT_NEAR(after[1], 1958.5537040493914, 1e-6);
    // The last node's pivot is zero, so the reset went down to the end of the chain.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(pivot[c], 0.0) << c;
}

// A node made while one allocation fails is null with InsufficientMemory or
// matches the golden table; either way the class page it may have started
// is whole, so the next node of the manager matches too.
TEST(NodeMemoryTest, ANodeIsWholeOrNotMadeAndItsClassPageIsPublishedWhole) {
    // Read before the counting allocator is in place, so the file's own allocations are neither
    // counted nor made to fail.
    const std::string golden = Golden("new_node.txt");
    // Each round fails a later allocation, with a new manager so that the class page is started
    // afresh. The loop ends at the first n that exceeds the number of allocations the creation
    // makes, when nothing was injected and the node has to exist.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        // Has to be in place before the manager is made. The count of live allocations can then be
        // expected to return to zero once the manager is destroyed.
        testing::CountingAllocator counting;
        FbxManager* manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        FbxObject* first = nullptr;
        bool injected = false;
        {
            FbxStatus status;
            counting.FailAt(n);
            first = manager->CreateObjectOfClass(FbxNode::ClassId, "first", nullptr, nullptr, &status);
            injected = counting.Injected();
            // Turns the failures off again, because dumping the node and making the next one
            // allocate too.
            counting.FailAt(0);
            // A failed allocation does not have to mean a failed creation, so the node is judged
            // by what came back and not by whether a failure was injected.
            if (first)
                EXPECT_EQ(testing::ChangedProperties(DumpProperties(*first), golden), "");
            else
                EXPECT_EQ(status.GetCode(), FbxStatus::InsufficientMemory);
        }
        FbxNode* next = FbxNode::CreateInManager(manager, "next");
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(testing::ChangedProperties(DumpProperties(*next), golden), "");
        manager->Destroy();
        // Nothing may stay behind from either node, including one that was given up halfway
        // through its creation.
        EXPECT_EQ(counting.Live(), 0);
        if (!injected) {
            EXPECT_NE(first, nullptr);
            break;
        }
    }
}

// Moving a child and replacing an attribute take what they need before
// letting go of the old link: a failure leaves the node as it was.
TEST_F(NodeTest, ReparentingAndNewAttributesUnderFailingMemoryKeepTheOldLinks) {
    FbxNode* a = Node("a");
    FbxNode* b = Node("b");
    FbxNode* child = Node("child");
    FbxNull* attribute = FbxNull::Create(mManager, "first");
    ASSERT_TRUE(a && b && child && attribute);
    ASSERT_TRUE(a->AddChild(child));
    ASSERT_EQ(child->SetNodeAttribute(attribute), nullptr);
    testing::CountingAllocator counting;
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        // Source and target are worked out anew each round, since a move that succeeded despite a
        // failure leaves the child under the other parent. The child thus goes back and forth
        // between a and b as needed.
        FbxNode* from = child->GetParent();
        FbxNode* to = from == a ? b : a;
        counting.FailAt(n);
        const bool moved = to->AddChild(child);
        const bool injected = counting.Injected();
        counting.FailAt(0);
        EXPECT_EQ(child->GetParent(), moved ? to : from);
        // The two parents together hold the child exactly once, which rules out both a child in
        // two lists and a child lost from both.
        EXPECT_EQ(from->GetChildCount() + to->GetChildCount(), 1);
        if (!injected) {
            EXPECT_TRUE(moved);
            break;
        }
    }
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        // Made before the failure is armed, so that just SetNodeAttribute itself can run into it.
        FbxNull* replacement = FbxNull::Create(mManager, "next");
        ASSERT_NE(replacement, nullptr);
        counting.FailAt(n);
        FbxNodeAttribute* former = child->SetNodeAttribute(replacement);
        const bool injected = counting.Injected();
        counting.FailAt(0);
        ASSERT_EQ(child->GetNodeAttributeCount(), 1);
        // The outcome is read from the node, not from the returned pointer. Null is also the
        // answer when there was no former attribute, as in the setup above.
        if (child->GetNodeAttribute() == replacement) {
            EXPECT_EQ(former, attribute);
            // After a successful exchange no node holds the former attribute, so the test destroys
            // it and the replacement becomes the one to expect in the next round.
            attribute->Destroy();
            attribute = replacement;
        } else {
            EXPECT_EQ(former, nullptr);
            EXPECT_EQ(child->GetNodeAttribute(), attribute);
            // A failed exchange must not leave a half-made link on the replacement either, as it
            // is destroyed right after this.
            EXPECT_EQ(replacement->GetNodeCount(), 0);
            replacement->Destroy();
        }
        if (!injected) {
            EXPECT_EQ(child->GetNodeAttribute(), attribute);
            break;
        }
    }
}

// A bone is a skeleton root when its node's parent carries no skeleton, be it no attribute or one
// of another type. The answer is worked out from the hierarchy, so changing the parent's attribute
// changes it without touching the bone.
TEST_F(NodeTest, SkeletonRootDependsOnTheParentAttribute) {
    FbxNode* parent = Node("parent");
    FbxNode* child = Node("child");
    ASSERT_TRUE(parent->AddChild(child));
    FbxSkeleton* bone = FbxSkeleton::Create(mManager, "bone");
    EXPECT_FALSE(bone->IsSkeletonRoot());  // no node yet
    child->SetNodeAttribute(bone);
    EXPECT_EQ(child->GetSkeleton(), bone);
    EXPECT_TRUE(bone->IsSkeletonRoot());  // parent without attribute
    parent->SetNodeAttribute(FbxNull::Create(mManager, "null"));
    EXPECT_TRUE(bone->IsSkeletonRoot());
    FbxSkeleton* parentBone = FbxSkeleton::Create(mManager, "parentBone");
    FbxNodeAttribute* former = parent->SetNodeAttribute(parentBone);
    ASSERT_NE(former, nullptr);
    former->Destroy();
    EXPECT_FALSE(bone->IsSkeletonRoot());
    // The type name comes from the bone's own type, not from its place in the hierarchy. It still
    // says "Root" although IsSkeletonRoot has just answered false.
    EXPECT_STREQ(child->GetTypeName(), "Root");
    EXPECT_EQ(TypeFlags(*child), "Null,Skeleton,Root");
}

TEST_F(NodeTest, MaterialsAreConnectedSources) {
    FbxNode* node = Node("n");
    // Objects that answer to the material class stand in for materials.
    const FbxClassId materialClass = FbxGetKitClassId(kFbxClassSurfaceMaterial);
    ASSERT_TRUE(materialClass.IsValid());
    FbxObject* materials[3];
    for (FbxObject*& material : materials) {
        material = FbxAllocateObject<FbxObject>(*mManager, "shared", nullptr);
        ASSERT_TRUE(material && mManager->RegisterObject(material));
        // The node recognises a material by its class id, so a plain object given that id is
        // accepted, while the object below without it is refused with -1.
        material->SetRuntimeClassId(materialClass);
    }
    FbxObject* plain = FbxObject::Create(mManager, "plain");
    EXPECT_EQ(node->AddMaterial(reinterpret_cast<FbxSurfaceMaterial*>(plain)), -1);  // not a material
    auto asMaterial = [](FbxObject* object) { return reinterpret_cast<FbxSurfaceMaterial*>(object); };
    EXPECT_EQ(node->AddMaterial(asMaterial(materials[0])), 0);
    EXPECT_EQ(node->AddMaterial(asMaterial(materials[1])), 1);
    EXPECT_EQ(node->AddMaterial(asMaterial(materials[2])), 2);
    // Adding a material again makes no fourth entry, as GetMaterial(3) shows below. The answer is
    // 2, the last index, and not the 0 it was first added at.
    EXPECT_EQ(node->AddMaterial(asMaterial(materials[0])), 2);
    EXPECT_EQ(node->AddMaterial(nullptr), -1);
    // All three share the name, and the search by name answers the first.
    EXPECT_EQ(node->GetMaterialIndex("shared"), 0);
    EXPECT_EQ(node->GetMaterialIndex("other"), -1);
    EXPECT_EQ(node->GetMaterial(3), nullptr);
    node->RemoveAllMaterials();
    EXPECT_EQ(node->GetMaterialCount(), 0);
}

TEST_F(NodeTest, PivotStoreRuleCreatesRecordsOnlyForNonDefaultValues) {
    FbxNode* node = Node("n");
    // The fourth component is 1 here and the value still counts as the default, so just the three
    // angles decide whether a record is made.
    node->SetPreRotation(eFbxSourcePivot, FbxVector4(0.0, 0.0, 0.0, 1.0));
    EXPECT_FALSE(node->HasPivotRecord(eFbxSourcePivot));
    EXPECT_FALSE(node->GetTransformCache().GetPrePostRotation().HasPreRotation());
    node->SetPreRotation(eFbxSourcePivot, FbxVector4(0.0, 90.0, 0.0, 0.0));
    EXPECT_TRUE(node->HasPivotRecord(eFbxSourcePivot));
    EXPECT_EQ(node->GetPreRotation(eFbxSourcePivot)[1], 90.0);
    EXPECT_TRUE(node->GetTransformCache().GetPrePostRotation().HasPreRotation());

    // What counts as the default depends on the value: scaling rests at one, not at zero. With no
    // record the getters below answer these defaults.
    node->SetGeometricScaling(eFbxDestinationPivot, FbxVector4(1.0, 1.0, 1.0, 0.0));
    node->SetRotationOrder(eFbxDestinationPivot, 0);
    EXPECT_FALSE(node->HasPivotRecord(eFbxDestinationPivot));
    int order = -1;
    node->GetRotationOrder(eFbxDestinationPivot, &order);
    EXPECT_EQ(order, 0);
    FbxVector4 scaling;
    EXPECT_EQ(node->GetGeometricScaling(&scaling, eFbxDestinationPivot)->mData[0], 1.0);
    // The default of this flag is true, so false needs a record.
    node->SetUseRotationSpaceForLimitOnly(eFbxDestinationPivot, false);
    EXPECT_TRUE(node->HasPivotRecord(eFbxDestinationPivot));
    node->SetGeometricScaling(eFbxDestinationPivot, FbxVector4(2.0, 2.0, 2.0, 0.0));
    EXPECT_EQ(node->GetGeometricScaling(&scaling, eFbxDestinationPivot)->mData[2], 2.0);

    int state = -1;
    node->SetPivotState(eFbxSourcePivot, eFbxPivotActive);
    // Setting the reference state does not take back an active one. Of the calls used here,
    // ResetPivots below is what returns the set to the reference state.
    node->SetPivotState(eFbxSourcePivot, eFbxPivotReference);
    node->GetPivotState(eFbxSourcePivot, &state);
    EXPECT_EQ(state, eFbxPivotActive);

    node->ResetPivots();
    EXPECT_EQ(node->GetPreRotation(eFbxSourcePivot)[1], 0.0);
    node->GetPivotState(eFbxSourcePivot, &state);
    EXPECT_EQ(state, eFbxPivotReference);
}

TEST_F(NodeTest, PivotsAndLimitsTravelBetweenSetAndProperties) {
    FbxNode* node = Node("n");
    node->SetRotationPivot(eFbxSourcePivot, FbxVector4(1.0, 2.0, 3.0, 0.0));
    node->SetRotationOrder(eFbxSourcePivot, 4);
    // Gives just the Y minimum a bound, so that the properties read below show whether the axes
    // are kept apart on the way.
    node->GetTranslationLimits().SetActive(true);
    node->GetTranslationLimits().SetMinActive(false, true, false);
    node->GetTranslationLimits().SetMin(FbxVector4(0.0, -5.0, 0.0, 0.0));
    node->UpdatePropertiesFromPivotSet();
    EXPECT_EQ(node->RotationPivot.Get()[2], 3.0);
    EXPECT_EQ(node->RotationOrder.Get(), 4);
    // No geometric scaling was set, so the property receives the default of one.
    EXPECT_EQ(node->GeometricScaling.Get()[0], 1.0);
    EXPECT_TRUE(node->TranslationActive.Get());
    EXPECT_TRUE(node->TranslationMinY.Get());
    EXPECT_FALSE(node->TranslationMinX.Get());
    EXPECT_EQ(node->TranslationMin.Get()[1], -5.0);

    // Only a limit property set: the pivot sets stay untouched.
    FbxNode* other = Node("other");
    other->TranslationActive.Set(true);
    other->UpdatePivotsAndLimitsFromProperties();
    EXPECT_FALSE(other->HasPivotRecord(eFbxSourcePivot));
    EXPECT_TRUE(other->GetTranslationLimits().GetActive());

    FbxDouble3 pre;
    pre.Set(0.0, 0.0, 45.0);
    other->PreRotation.Set(pre);
    other->UpdatePivotsAndLimitsFromProperties();
    // The property carries no pivot set of its own. Its value goes to the source set, and the
    // transform cache follows.
    EXPECT_EQ(other->GetPreRotation(eFbxSourcePivot)[2], 45.0);
    EXPECT_TRUE(other->GetTransformCache().GetPrePostRotation().HasPreRotation());

    FbxNode::ResetLimitsRecursive(other);
    EXPECT_FALSE(other->GetTranslationLimits().GetActive());
    FbxVector4 minimum;
    other->GetScalingLimits().GetMin(&minimum);
    // Cleared scaling limits have a minimum of one, not zero.
    EXPECT_EQ(minimum[0], 1.0);
}

TEST(FbxLimitsTest, ApplyClampsOnlyActiveBounds) {
    FbxLimits limits;
    // Filled with values that no input below has, so that a component Apply leaves alone shows.
    // The fourth one keeps its 7.
    FbxVector4 out(9.0, 9.0, 9.0, 7.0);
    limits.Apply(&out, FbxVector4(-4.0, 10.0, 2.0, 0.0));
    EXPECT_EQ(out[0], -4.0);
    EXPECT_EQ(out[3], 7.0);
    limits.SetMin(FbxVector4(5.0, 0.0, 0.0, 0.0));
    limits.SetMax(FbxVector4(3.0, 8.0, 0.0, 0.0));
    limits.SetMinXActive(true);
    limits.SetMaxXActive(true);
    limits.SetMaxYActive(true);
    // The minimum is 5 and the maximum 3. An input of -10 is raised to 5 and then cut to 3; were
    // the maximum applied first, the result would be 5. Inputs of 4 and 10 end at 3 as well.
    for (double x : {-10.0, 4.0, 10.0}) {
        SCOPED_TRACE(x);
        limits.Apply(&out, FbxVector4(x, 10.0, -1.0, 0.0));
        EXPECT_EQ(out[0], 3.0);  // a minimum above the maximum yields the maximum
        EXPECT_EQ(out[1], 8.0);
        // Z has a stored minimum of 0 which is not switched on, so -1 passes unchanged.
        EXPECT_EQ(out[2], -1.0);
    }
    EXPECT_TRUE(limits.IsAnyBoundActive());
    // The overall switch is off, and yet the bounds above took effect: Apply goes by the flags of
    // the single bounds, so a caller that cares about the switch has to ask for it.
    EXPECT_FALSE(limits.GetActive());
    limits.Clear();
    EXPECT_EQ(limits.GetFlags(), 0);
}

TEST_F(NodeTest, CopyTakesPivotsOnlyFromAnotherNode) {
    FbxNode* source = Node("source");
    // One value goes into each pivot set, so that a copy of just one of them would be noticed.
    source->SetRotationOffset(eFbxSourcePivot, FbxVector4(1.0, 0.0, 0.0, 0.0));
    source->SetScalingPivot(eFbxDestinationPivot, FbxVector4(0.0, 2.0, 0.0, 0.0));
    source->SetVisibility(false);
    source->SetShadingMode(FbxNode::eWireFrame);
    source->SetInheritType(eFbxInheritRrs);
    FbxNode* target = Node("target");
    target->Copy(*source);
    EXPECT_STREQ(target->GetName(), "source");
    EXPECT_EQ(target->GetRotationOffset(eFbxSourcePivot)[0], 1.0);
    EXPECT_EQ(target->GetScalingPivot(eFbxDestinationPivot)[1], 2.0);
    EXPECT_FALSE(target->GetVisibility());
    EXPECT_EQ(target->GetShadingMode(), FbxNode::eWireFrame);
    EXPECT_EQ(target->GetTransformCache().GetInheritType(), eFbxInheritRrs);

    FbxNode* untouched = Node("untouched");
    // An attribute is an object but not a node. Copying from it changes nothing, not even the
    // name.
    untouched->Copy(*FbxNull::Create(mManager, "null"));
    EXPECT_STREQ(untouched->GetName(), "untouched");
    EXPECT_TRUE(untouched->GetVisibility());
}

TEST_F(NodeTest, TargetsAndCharacterLinks) {
    FbxNode* node = Node("n");
    FbxNode* target = Node("t");
    node->SetLookAtTarget(target);
    EXPECT_EQ(node->GetLookAtTarget(), target);
    // Null removes the target.
    node->SetLookAtTarget(nullptr);
    EXPECT_EQ(node->GetLookAtTarget(), nullptr);
    node->SetUpVectorTarget(target);
    EXPECT_EQ(node->GetUpVectorTarget(), target);
    FbxNull* null = FbxNull::Create(mManager, "null");
    null->Size.Set(3.0);
    ASSERT_TRUE(node->AddNodeAttribute(null));
    FbxNode* clone = node->CloneWithTargets();
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone->GetUpVectorTarget(), nullptr);
    // The clone gets a target and an attribute of its own, with the same names and values. A
    // target that was not set stays unset in the clone.
    EXPECT_NE(clone->GetUpVectorTarget(), target);
    EXPECT_STREQ(clone->GetUpVectorTarget()->GetName(), "t");
    EXPECT_EQ(clone->GetLookAtTarget(), nullptr);
    ASSERT_NE(clone->GetNull(), nullptr);
    EXPECT_NE(clone->GetNull(), null);
    EXPECT_EQ(clone->GetNull()->Size.Get(), 3.0);

    // A real character: the node's destruction tells it of every entry.
    FbxCharacter* character = FbxCharacter::Create(mManager, "character");
    ASSERT_NE(character, nullptr);
    // The three numbers are the link's type, id and index, and the answer is the position in the
    // node's list.
    EXPECT_EQ(node->AddCharacterLink(character, 0, 5, 0), 0);
    EXPECT_EQ(node->AddCharacterLink(character, 3, 2, 7), 1);
    EXPECT_EQ(node->FindCharacterLink(character, 3, 2, 7), 1);
    EXPECT_EQ(node->FindCharacterLink(nullptr, 3, 2, 7), -1);
    int type = 0, id = 0, index = 0;
    FbxCharacter* found = nullptr;
    // Each output has to be given: with no place for the id the call fails, although link 0
    // exists.
    EXPECT_FALSE(node->GetCharacterLink(0, &found, &type, nullptr, &index));
    // Answers the position the link had. The second link then moves from 1 to 0, where the next
    // call finds it with type 3 and index 7.
    EXPECT_EQ(node->RemoveCharacterLink(character, 0, 5, 0), 0);
    ASSERT_TRUE(node->GetCharacterLink(0, &found, &type, &id, &index));
    EXPECT_EQ(type, 3);
    EXPECT_EQ(index, 7);
    EXPECT_FALSE(node->GetCharacterLink(1, &found, &type, &id, &index));
}

}  // namespace
}  // namespace orvan
