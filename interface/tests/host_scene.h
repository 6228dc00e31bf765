// A host's view of the module for the reliability tests: the functions they
// call, either resolved from the loaded module or taken from the copy linked
// into the test program, and the demo-like scene they build with them.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "OrvanFbxExporter.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace orvan::testing {

#define ORVAN_HOST_FUNCTIONS(X)                                                                              \
    X(Create) X(Destroy) X(Save) X(FormatsCount) X(FbxStatusCreate) X(CreateNode) X(SkeletonCreateRoot)      \
    X(SkeletonCreateLimb) X(NodeSetLocal) X(MeshCreate) X(MeshSetVertices) X(MeshSetNormals) X(MeshSetUV)    \
    X(MeshSetColor) X(MeshAddTriangles) X(MeshCreateSkin) X(ClusterCreate) X(ClusterAddWeight)               \
    X(SkinAddCluster) X(CreateBindPose) X(AddBoneToPose) X(MeshStoreBindPose) X(NodeListCreate)              \
    X(IsValidBindPoseVerbose) X(AddBlendShape) X(AddBlendChannel) X(AddBlendFrame) X(CreatePhongMaterial)    \
    X(MeshAddMaterial)

struct HostApi {
#define ORVAN_HOST_SLOT(name) decltype(&OrvanFbxExporter_##name) name = nullptr;
    ORVAN_HOST_FUNCTIONS(ORVAN_HOST_SLOT)
#undef ORVAN_HOST_SLOT
};

/// The copy of the interface linked into the test program.
inline HostApi LinkedHostApi() {
    HostApi api;
#define ORVAN_HOST_LINK(name) api.name = &OrvanFbxExporter_##name;
    ORVAN_HOST_FUNCTIONS(ORVAN_HOST_LINK)
#undef ORVAN_HOST_LINK
    return api;
}

#if !defined(_WIN32)
/// The module as a host loads it; false when it or one function is missing.
inline bool LoadHostApi(const char* path, HostApi& api, void*& module) {
    module = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!module) return false;
    bool all = true;
#define ORVAN_HOST_RESOLVE(name)                                                                        \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(module, "OrvanFbxExporter_" #name)); \
    all = all && api.name;
    ORVAN_HOST_FUNCTIONS(ORVAN_HOST_RESOLVE)
#undef ORVAN_HOST_RESOLVE
    return all;
}
#endif

/// What the scene's process-wide objects were: the host keeps them.
struct HostKept {
    std::vector<OrvanFbxNodeList*> lists;
    std::vector<OrvanFbxStatus*> statuses;
};

/// A skeleton of three joints, a cube skinned to it with normals, UVs,
/// colours and a material, its bind pose, a blend shape with one target, a
/// second pose filled by hand and (with `check`) the bind-pose check of it,
/// with four node lists and a status object the host keeps. Answers the
/// first step that failed, or "" when every call answered as it should.
inline std::string BuildHostScene(const HostApi& api, HostKept& kept, bool check = true) {
    OrvanFbxNode* rig = api.SkeletonCreateRoot("Rig");
    OrvanFbxNode* hips = api.SkeletonCreateLimb(rig, "Hips");
    OrvanFbxNode* spine = api.SkeletonCreateLimb(hips, "Spine");
    OrvanFbxNode* head = api.SkeletonCreateLimb(spine, "Head");
    if (!rig || !hips || !spine || !head) return "skeleton";
    api.NodeSetLocal(spine, 0, 0, 0, 0, 1, 0, 1, 1, 1);
    api.NodeSetLocal(head, 0, 0, 10, 0, 1, 0, 1, 1, 1);

    static const double kPoints[8 * 3] = {-1, 0, -1, 1, 0, -1, 1, 0, 1, -1, 0, 1,
                                          -1, 2, -1, 1, 2, -1, 1, 2, 1, -1, 2, 1};
    static const int kTriangles[12 * 3] = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 3, 2, 6, 3, 6, 7,
                                           1, 0, 4, 1, 4, 5, 2, 1, 5, 2, 5, 6, 0, 3, 7, 0, 7, 4};
    OrvanFbxNode* cubeNode = api.CreateNode(nullptr, "Cube");
    OrvanFbxMesh* cube = cubeNode ? api.MeshCreate("CubeMesh", cubeNode) : nullptr;
    if (!cube) return "mesh";
    double normals[8 * 3], uvs[8 * 2], colours[8 * 4];
    for (int i = 0; i < 8; ++i) {
        const double x = kPoints[3 * i], y = kPoints[3 * i + 1] - 1, z = kPoints[3 * i + 2];
        const double length = std::sqrt(x * x + y * y + z * z);
        normals[3 * i] = x / length;
        normals[3 * i + 1] = y / length;
        normals[3 * i + 2] = z / length;
        uvs[2 * i] = (x + 1) / 2;
        uvs[2 * i + 1] = (y + 1) / 2;
        for (int k = 0; k < 4; ++k) colours[4 * i + k] = k == 3 ? 1.0 : 0.25 * k;
    }
    api.MeshSetVertices(cube, kPoints, 8);
    api.MeshSetNormals(cube, normals, 8);
    api.MeshSetUV(cube, uvs, 8, "UVMap");
    api.MeshSetColor(cube, colours, 8);
    OrvanFbxSurfaceMaterial* paint = api.CreatePhongMaterial("Paint", 0.8, 0.2, 0.2);
    if (!paint || api.MeshAddMaterial(cube, paint) != 0) return "material";
    api.MeshAddTriangles(cube, 0, kTriangles, 12);

    OrvanFbxSkin* skin = api.MeshCreateSkin(cube);
    if (!skin) return "skin";
    OrvanFbxNode* joints[3] = {hips, spine, head};
    for (int j = 0; j < 3; ++j) {
        OrvanFbxCluster* cluster = api.ClusterCreate(joints[j]);
        if (!cluster) return "cluster";
        for (int i = 0; i < 8; ++i)
            if ((i < 4) == (j == 0)) api.ClusterAddWeight(cluster, i, j == 0 ? 1.0 : 0.5);
        if (!api.SkinAddCluster(skin, cluster, cubeNode)) return "adding a cluster";
    }
    api.MeshStoreBindPose(cube);

    OrvanFbxBlendShape* blend = api.AddBlendShape(cube);
    OrvanFbxBlendShapeChannel* channel = blend ? api.AddBlendChannel("Bulge", blend) : nullptr;
    OrvanFbxShape* target = channel ? api.AddBlendFrame("Bulged", channel, 100.0) : nullptr;
    if (!target) return "blend shape";
    double bulged[8 * 3];
    for (int i = 0; i < 8 * 3; ++i) bulged[i] = kPoints[i] * (i >= 12 && i % 3 != 1 ? 1.5 : 1.0);
    api.MeshSetVertices(target, bulged, 8);

    OrvanFbxPose* pose = api.CreateBindPose(nullptr);
    if (!pose) return "pose";
    api.AddBoneToPose(pose, hips, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    api.AddBoneToPose(pose, cubeNode, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    if (!check) return "";
    OrvanFbxNodeList* lists[4];
    for (OrvanFbxNodeList*& list : lists) {
        list = api.NodeListCreate();
        if (!list) return "node list";
        kept.lists.push_back(list);
    }
    OrvanFbxStatus* status = api.FbxStatusCreate();
    if (!status) return "status";
    kept.statuses.push_back(status);
    (void)api.IsValidBindPoseVerbose(pose, rig, lists[0], lists[1], lists[2], lists[3], 1e-6, status, nullptr);
    return "";
}

}  // namespace orvan::testing
