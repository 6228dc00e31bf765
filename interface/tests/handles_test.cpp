// Handles of closed and replaced contexts, with the new context's objects
// sitting where the old ones were: the interface functions linked into this
// program, under allocation hooks that give freed addresses out again.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "OrvanFbxExporter.h"
#include "interface/export_context.h"
#include "interface/handles.h"
#include "testing/fbx_binary_reader.h"
#include "testing/reusing_alloc.h"
#include "testing/scratch_folder.h"
#include "writers/builtin_writers.h"

namespace {

using namespace orvan;

// One object of every kind a host holds a handle to.
struct SmallScene {
    OrvanFbxNode* node = nullptr;
    OrvanFbxNode* limb = nullptr;
    // Build fills this with what MakeNodeSkeleton returns for the node that carried the Lens
    // camera. CallsByKind pairs it with the camera calls, not with calls of its own.
    OrvanFbxNodeAttribute* attribute = nullptr;
    OrvanFbxMesh* mesh = nullptr;
    OrvanFbxSkin* skin = nullptr;
    OrvanFbxCluster* cluster = nullptr;
    OrvanFbxPose* pose = nullptr;
    OrvanFbxBlendShape* blendShape = nullptr;
    OrvanFbxBlendShapeChannel* channel = nullptr;
    OrvanFbxShape* shape = nullptr;
    OrvanFbxSurfaceMaterial* material = nullptr;
    OrvanFbxTexture* texture = nullptr;
    OrvanFbxCamera* camera = nullptr;
    OrvanFbxLight* light = nullptr;

    // The order is a contract with CallsByKind: the handle at index k is tried with calls[k], so
    // both lists hold the same 14 kinds in the same order. A new field has to be added at the same
    // position in both, or old handles go to functions of another kind.
    std::vector<void*> All() const {
        return {node,   limb,       attribute, mesh,     skin,    cluster, pose,
                blendShape, channel, shape,     material, texture, camera,  light};
    }
};

// Three points of x, y, z: (0,0,0), (1,0,0) and (0,1,0). The count passed along with them is 3,
// the number of points, not the 9 doubles.
const double kPoints[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const int kTriangle[3] = {0, 1, 2};
// Passed whole to ClusterSetLinkMatrix and entry by entry to AddBoneToPose.
const double kIdentityRows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Needs an open context, so the tests call Create first. Each field has to end up as a live
// handle, because the caller looks up every one and stops the test on a null object. The same
// calls run in the same order each round, so each new scene asks for the same objects as the one
// before.
SmallScene Build() {
    SmallScene s;
    s.node = OrvanFbxExporter_CreateNode(nullptr, "Rig");
    s.limb = OrvanFbxExporter_SkeletonCreateLimb(s.node, "Bone");
    // This node stays local: it exists only to carry the lens whose handle becomes s.attribute,
    // and it is not among the handles tried later.
    OrvanFbxNode* eye = OrvanFbxExporter_CreateNode(nullptr, "EyeNode");
    (void)OrvanFbxExporter_CameraCreate("Lens", eye, 0.1, 100.0, 40.0);
    s.attribute = OrvanFbxExporter_MakeNodeSkeleton(eye);  // the lens, detached
    s.mesh = OrvanFbxExporter_MeshCreate("Cube", nullptr);
    OrvanFbxExporter_MeshSetVertices(s.mesh, kPoints, 3);
    OrvanFbxExporter_MeshAddTriangles(s.mesh, 0, kTriangle, 1);
    s.skin = OrvanFbxExporter_MeshCreateSkin(s.mesh);
    s.cluster = OrvanFbxExporter_ClusterCreate(s.limb);
    s.pose = OrvanFbxExporter_CreateBindPose(nullptr);
    s.blendShape = OrvanFbxExporter_AddBlendShape(s.mesh);
    s.channel = OrvanFbxExporter_AddBlendChannel("Bulge", s.blendShape);
    s.shape = OrvanFbxExporter_AddBlendFrame("Bulge100", s.channel, 100.0);
    // A shape takes its points through the same function as a mesh, which is why the shape kind in
    // CallsByKind can borrow the mesh entry for MeshSetVertices.
    OrvanFbxExporter_MeshSetVertices(s.shape, kPoints, 3);
    s.material = OrvanFbxExporter_CreatePhongMaterial("Skin", 0.5, 0.5, 0.5);
    s.texture = OrvanFbxExporter_CreateTexture("skin.png", "SkinMap", 0, 0);
    s.camera = OrvanFbxExporter_CameraCreate("Eye", nullptr, 0.1, 1000.0, 45.0);
    s.light = OrvanFbxExporter_LightCreate("Lamp", nullptr, 0, 1, 1, 1, 100, true, true);
    return s;
}

// Calls that take an old handle in one argument and the new scene's
// handles in the others; each answers its failure value.
struct BadHandleCall {
    // The name without its OrvanFbxExporter_ prefix. The test builds the expected stderr line from
    // it, so it must match the function that the call really makes.
    const char* function;
    // Only one argument is the old handle. The others come from the scene now open, so a refusal
    // can only be due to the old one.
    std::function<std::string(void* old, const SmallScene& now)> call;
    // The failure value as text: "null" for a handle, "false" for a bool, "-1" for an index,
    // "none" for a function without a result.
    const char* failure;
};

// A typed handle picks this overload and not the bool one, since C++ ranks the conversion from a
// pointer to void* above the one to bool.
std::string HandleText(const void* handle) { return handle ? "handle" : "null"; }
std::string HandleText(bool value) { return value ? "true" : "false"; }

// The lambdas copy the lists pointer, not the array behind it, so the caller's array must outlive
// the returned table. Where a function takes two or more handles, it is listed under more than one
// kind, with the old handle moving from one argument to another.
std::vector<std::vector<BadHandleCall>> CallsByKind(OrvanFbxNodeList* const* lists) {
    using N = OrvanFbxNode*;
    using M = OrvanFbxMesh*;
    // For functions that return nothing. The answer is "none" whatever happens, so for these calls
    // the proof of refusal is the stderr line and the unchanged snapshot.
    const auto none = [](const std::function<void()>& f) {
        f();
        return std::string("none");
    };
    const std::vector<BadHandleCall> node = {
        {"NodeSetLocal", [=](void* o, const SmallScene&) { return none([&] { OrvanFbxExporter_NodeSetLocal((N)o, 1, 2, 3, 4, 5, 6, 7, 8, 9); }); }, "none"},
        {"NodeSetPreRotation", [=](void* o, const SmallScene&) { return none([&] { OrvanFbxExporter_NodeSetPreRotation((N)o, 1, 2, 3); }); }, "none"},
        {"CreateNode", [](void* o, const SmallScene&) { return HandleText(OrvanFbxExporter_CreateNode((N)o, "x")); }, "null"},
        {"MeshCreate", [](void* o, const SmallScene&) { return HandleText(OrvanFbxExporter_MeshCreate("x", (N)o)); }, "null"},
        {"MakeNodeSkeleton", [](void* o, const SmallScene&) { return HandleText(OrvanFbxExporter_MakeNodeSkeleton((N)o)); }, "null"},
        {"ClusterCreate", [](void* o, const SmallScene&) { return HandleText(OrvanFbxExporter_ClusterCreate((N)o)); }, "null"},
        {"AddBoneToPose", [=](void* o, const SmallScene& s) {
             // Here the bone is old and the pose is live; the pose kind below has the same call
             // the other way round.
             return none([&] {
                 const double* m = kIdentityRows;
                 OrvanFbxExporter_AddBoneToPose(s.pose, (N)o, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8],
                                                m[9], m[10], m[11], m[12], m[13], m[14], m[15]);
             });
         }, "none"},
    };
    const std::vector<BadHandleCall> mesh = {
        {"MeshSetVertices", [=](void* o, const SmallScene&) {
             return none([&] {
                 // One point at (7,7,7) instead of the three of kPoints: if the call reached a
                 // live mesh or shape, the points would no longer be those Build set.
                 const double sevens[3] = {7, 7, 7};
                 OrvanFbxExporter_MeshSetVertices(o, sevens, 1);
             });
         }, "none"},
        {"MeshSetNormals", [=](void* o, const SmallScene&) { return none([&] { OrvanFbxExporter_MeshSetNormals((M)o, kPoints, 3); }); }, "none"},
        {"MeshAddTriangles", [=](void* o, const SmallScene&) { return none([&] { OrvanFbxExporter_MeshAddTriangles((M)o, 0, kTriangle, 1); }); }, "none"},
        {"MeshGetNode", [](void* o, const SmallScene&) { return HandleText(OrvanFbxExporter_MeshGetNode((M)o)); }, "null"},
        {"MeshCreateSkin", [](void* o, const SmallScene&) { return HandleText(OrvanFbxExporter_MeshCreateSkin((M)o)); }, "null"},
        {"MeshAddMaterial", [](void* o, const SmallScene& s) { return std::to_string(OrvanFbxExporter_MeshAddMaterial((M)o, s.material)); }, "-1"},
    };
    const std::vector<BadHandleCall> skin = {
        {"SkinAddCluster", [](void* o, const SmallScene& s) { return HandleText(OrvanFbxExporter_SkinAddCluster((OrvanFbxSkin*)o, s.cluster, s.node)); }, "false"},
    };
    const std::vector<BadHandleCall> cluster = {
        {"ClusterAddWeight", [=](void* o, const SmallScene&) { return none([&] { OrvanFbxExporter_ClusterAddWeight((OrvanFbxCluster*)o, 0, 1.0); }); }, "none"},
        {"ClusterSetLinkMatrix", [=](void* o, const SmallScene&) { return none([&] { OrvanFbxExporter_ClusterSetLinkMatrix((OrvanFbxCluster*)o, kIdentityRows); }); }, "none"},
        {"SkinAddCluster", [](void* o, const SmallScene& s) { return HandleText(OrvanFbxExporter_SkinAddCluster(s.skin, (OrvanFbxCluster*)o, s.node)); }, "false"},
    };
    const std::vector<BadHandleCall> pose = {
        {"AddBoneToPose", [=](void* o, const SmallScene& s) {
             return none([&] {
                 const double* m = kIdentityRows;
                 OrvanFbxExporter_AddBoneToPose((OrvanFbxPose*)o, s.node, m[0], m[1], m[2], m[3], m[4], m[5], m[6],
                                                m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]);
             });
         }, "none"},
        {"IsValidBindPoseVerbose", [=](void* o, const SmallScene& s) {
             // An invalid pose answers false as well, so the result alone does not show a refusal;
             // the stderr line does. The node lists passed here are the ones whose sizes Snapshot
             // records, so entries added by a check that ran on would show there.
             return HandleText(OrvanFbxExporter_IsValidBindPoseVerbose((OrvanFbxPose*)o, s.node, lists[0], lists[1],
                                                                 lists[2], lists[3], 0.001, nullptr, nullptr));
         }, "false"},
    };
    const std::vector<BadHandleCall> blendShape = {
        {"AddBlendChannel", [](void* o, const SmallScene&) { return HandleText(OrvanFbxExporter_AddBlendChannel("c", (OrvanFbxBlendShape*)o)); }, "null"},
    };
    const std::vector<BadHandleCall> channel = {
        {"AddBlendFrame", [](void* o, const SmallScene&) { return HandleText(OrvanFbxExporter_AddBlendFrame("f", (OrvanFbxBlendShapeChannel*)o, 50)); }, "null"},
    };
    // Borrows MeshSetVertices by position, so that entry has to stay first in the mesh list.
    const std::vector<BadHandleCall> shape = {mesh[0]};
    const std::vector<BadHandleCall> material = {
        {"MaterialSetTexture", [=](void* o, const SmallScene& s) { return none([&] { OrvanFbxExporter_MaterialSetTexture((OrvanFbxSurfaceMaterial*)o, s.texture, 0); }); }, "none"},
        {"MeshAddMaterial", [](void* o, const SmallScene& s) { return std::to_string(OrvanFbxExporter_MeshAddMaterial(s.mesh, (OrvanFbxSurfaceMaterial*)o)); }, "-1"},
    };
    const std::vector<BadHandleCall> texture = {
        {"MaterialSetTexture", [=](void* o, const SmallScene& s) { return none([&] { OrvanFbxExporter_MaterialSetTexture(s.material, (OrvanFbxTexture*)o, 0); }); }, "none"},
    };
    const std::vector<BadHandleCall> camera = {
        {"CameraSetProjectionType", [](void* o, const SmallScene&) { return HandleText(OrvanFbxExporter_CameraSetProjectionType((OrvanFbxCamera*)o, 1)); }, "false"},
    };
    const std::vector<BadHandleCall> light = {
        {"SetDoubleProperty", [](void* o, const SmallScene&) { return HandleText(OrvanFbxExporter_SetDoubleProperty(o, "Intensity", 5)); }, "false"},
    };
    // In the order of SmallScene::All; every kind also takes the calls on any object.
    std::vector<std::vector<BadHandleCall>> kinds = {node, node,  camera,   mesh,    skin,   cluster, pose,
                                               blendShape, channel, shape, material, texture, camera, light};
    // The name is wrapped in quotes so that an empty answer is visible in a failure message; the
    // expected text is the two quote characters.
    const std::vector<BadHandleCall> anyObject = {
        {"NodeGetName", [](void* o, const SmallScene&) { return std::string("\"") + OrvanFbxExporter_NodeGetName(o) + "\""; }, "\"\""},
        {"SetStringProperty", [=](void* o, const SmallScene&) { return none([&] { OrvanFbxExporter_SetStringProperty(o, "Note", "x"); }); }, "none"},
    };
    // Appended to every kind, so a node gets 7 + 2 = 9 calls and a light 1 + 2 = 3. Over the 14
    // handles of one old scene that makes 63 calls.
    for (auto& calls : kinds) calls.insert(calls.end(), anyObject.begin(), anyObject.end());
    return kinds;
}

// The saved scene and the node lists, without the one part a save varies.
std::string Snapshot(const std::string& path, OrvanFbxNodeList* const* lists) {
    ::testing::internal::CaptureStdout();
    const bool saved = OrvanFbxExporter_Save(path.c_str(), 1);
    (void)::testing::internal::GetCapturedStdout();
    const std::vector<uint8_t> bytes = orvan::testing::ReadFileBytes(path);
    std::string text(bytes.begin(), bytes.end());
    // The cut runs from the key up to the closing brace, which stays. If the key is not found,
    // from is npos, the search for the brace also gives npos, and the text is left whole.
    const size_t from = text.find("CreationTimeStamp:"), to = text.find('}', from);
    if (from != std::string::npos && to != std::string::npos) text.erase(from, to - from);
    // The list sizes are not part of the saved file, so they are added here to catch a refused
    // call that still appended a node.
    for (int l = 0; l < 4; ++l) text += " " + std::to_string(OrvanFbxExporter_NodeListSize(lists[l]));
    return (saved ? "saved\n" : "not saved\n") + text;
}

// A context is closed (Destroy) or replaced (a second Create) and the same
// scene built again, many times in one process: every handle of every
// earlier context is refused with its line, never taken for the object that
// now sits at its object's address, and the new scene stays as it was.
TEST(StaleHandles, EveryOldHandleIsRefusedWhereNewObjectsSitAtTheOldAddresses) {
    FbxBindBuiltInWriters();
    orvan::testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    // Lists of this run's own: a run before this one in the process (a
    // repeat) filled others.
    OrvanFbxNodeList* lists[4] = {OrvanFbxExporter_NodeListCreate(), OrvanFbxExporter_NodeListCreate(),
                                  OrvanFbxExporter_NodeListCreate(), OrvanFbxExporter_NodeListCreate()};
    // Built once, since the old handle and the current scene are passed in with each call.
    const std::vector<std::vector<BadHandleCall>> calls = CallsByKind(lists);
    orvan::testing::ReusingAllocator reuse;
    std::vector<SmallScene> old;
    // Kept only for comparison and never dereferenced, as the objects behind them are gone by the
    // time they are looked up.
    std::set<const FbxObject*> oldAddresses;
    int reusedAddresses = 0;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        ::testing::internal::CaptureStdout();
        OrvanFbxExporter_Create();
        (void)::testing::internal::GetCapturedStdout();
        const SmallScene now = Build();
        for (void* handle : now.All()) {
            // The address comes from the lookup, not from the handle, because the point is where
            // the object sits. A current handle without an object would make the rest of the round
            // meaningless, hence the assert.
            const FbxObject* object = FindHandleObject(handle);
            ASSERT_NE(object, nullptr);
            reusedAddresses += static_cast<int>(oldAddresses.count(object));
        }
        const std::string path = folder.At("scene.fbx");
        // Taken before any old handle is used. In round 0 there are no old scenes, so that round
        // shows that two saves of an untouched scene give equal snapshots.
        const std::string before = Snapshot(path, lists);
        // Every earlier scene is tried, not just the last one: round 9 goes through 9 of them, and
        // all rounds together through 0 + 1 + ... + 9 = 45.
        for (const SmallScene& earlier : old) {
            const std::vector<void*> handles = earlier.All();
            for (size_t k = 0; k < handles.size(); ++k) {
                for (const BadHandleCall& c : calls[k]) {
                    SCOPED_TRACE(std::string(c.function) + " with old handle " + std::to_string(k));
                    ::testing::internal::CaptureStderr();
                    EXPECT_EQ(c.call(handles[k], now), c.failure);
                    // Compared whole, with stderr captured for each call, so a missing line, a
                    // second line or another function's name fails.
                    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                              std::string("OrvanFbxExporter_") + c.function +
                                  ": unknown handle (destroyed, or never given out by this context)\n");
                }
            }
        }
        EXPECT_EQ(Snapshot(path, lists), before);
        // Must come before the Destroy below, while the handles still lead to their objects.
        for (void* handle : now.All()) oldAddresses.insert(FindHandleObject(handle));
        old.push_back(now);
        ::testing::internal::CaptureStdout();
        if (round % 3 != 2) OrvanFbxExporter_Destroy();  // else the next Create replaces it
        (void)::testing::internal::GetCapturedStdout();
    }
    ::testing::internal::CaptureStdout();
    // Round 9 has already closed its context, as 9 % 3 is 0. With a round count such as 9, the
    // last round would leave one open for this call to close.
    OrvanFbxExporter_Destroy();
    (void)::testing::internal::GetCapturedStdout();
    // The hooks did put new objects where old ones had been.
    EXPECT_GT(reusedAddresses, 20);
    // At most 14 handles in each of rounds 1 to 9, 126 in all, can land on an old address; the
    // check above asks for more than 20. Without reuse the test would pass without having tried
    // the case it is for.
    EXPECT_GT(reuse.Reused(), 0);
}

// A node the bind-pose check lists comes back under the handle it was
// given out with, and stays refused once its context is gone, whatever
// object takes its place.
TEST(StaleHandles, NodeListsGiveBackTheSameHandlesAndRefuseThemLater) {
    FbxBindBuiltInWriters();
    // Lists of this run's own: a run before this one in the process (a
    // repeat) filled others.
    OrvanFbxNodeList* lists[4] = {OrvanFbxExporter_NodeListCreate(), OrvanFbxExporter_NodeListCreate(),
                                  OrvanFbxExporter_NodeListCreate(), OrvanFbxExporter_NodeListCreate()};
    orvan::testing::ReusingAllocator reuse;
    // given[i] is the Parent handle of round i, kept to compare with the list entry after its
    // context is gone.
    std::vector<OrvanFbxNode*> given;
    // The lists live as long as the process: a run before this one left its
    // entries in front.
    const int base = OrvanFbxExporter_NodeListSize(lists[0]);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ::testing::internal::CaptureStdout();
        OrvanFbxExporter_Create();
        OrvanFbxNode* top = OrvanFbxExporter_CreateNode(nullptr, "Top");
        OrvanFbxNode* hips = OrvanFbxExporter_CreateNode(top, "Hips");
        OrvanFbxNode* parent = OrvanFbxExporter_CreateNode(hips, "Parent");
        OrvanFbxNode* child = OrvanFbxExporter_CreateNode(parent, "Child");
        // The pose holds the child but not its parent (the check lets the
        // root's own child pass).
        const double* m = kIdentityRows;
        // With only Child in the pose, Parent is the one node expected in lists[0]; Hips is
        // missing too but is the root's own child.
        OrvanFbxPose* pose = OrvanFbxExporter_CreateBindPose(nullptr);
        OrvanFbxExporter_AddBoneToPose(pose, child, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9],
                                       m[10], m[11], m[12], m[13], m[14], m[15]);
        EXPECT_FALSE(OrvanFbxExporter_IsValidBindPoseVerbose(pose, top, lists[0], lists[1], lists[2], lists[3],
                                                             0.001, nullptr, nullptr));
        (void)::testing::internal::GetCapturedStdout();
        // An assert, because the lines below read that index. With base 0, round 2 expects size 3
        // and finds its own entry at index 2.
        ASSERT_EQ(OrvanFbxExporter_NodeListSize(lists[0]), base + round + 1);
        EXPECT_EQ(OrvanFbxExporter_NodeListGetAt(lists[0], base + round), parent);
        EXPECT_STREQ(OrvanFbxExporter_NodeGetName(OrvanFbxExporter_NodeListGetAt(lists[0], base + round)), "Parent");
        // The entries of earlier contexts are refused.
        for (int i = 0; i < round; ++i) {
            OrvanFbxNode* entry = OrvanFbxExporter_NodeListGetAt(lists[0], base + i);
            // The list still answers with the old handle unchanged after its context was
            // destroyed; it is the use of that handle that gets refused.
            EXPECT_EQ(entry, given[i]);
            ::testing::internal::CaptureStderr();
            // Each round's scene has a node named Parent, so getting that name here would mean the
            // old handle was taken for a new object.
            EXPECT_STREQ(OrvanFbxExporter_NodeGetName(entry), "");
            EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                      "OrvanFbxExporter_NodeGetName: unknown handle (destroyed, or never given out by this "
                      "context)\n");
        }
        // Added after the loop over earlier entries, so that loop sees only handles from closed
        // contexts.
        given.push_back(parent);
        ::testing::internal::CaptureStdout();
        OrvanFbxExporter_Destroy();
        (void)::testing::internal::GetCapturedStdout();
    }
    EXPECT_GT(reuse.Reused(), 0);
}

}  // namespace
