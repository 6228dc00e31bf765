// The demo's scene, built through the interface functions an Api holds: the
// demo host fills it from the module it loads, the demo's tests from the
// interface compiled into them.
#pragma once

#include <cmath>
#include <cstdio>
#include <tuple>

#include "OrvanFbxExporter.h"

namespace orvan_demo {

// The functions the demo calls, typed from the header's own declarations.
#define ORVAN_DEMO_FUNCTIONS(X) \
    X(Create)                   \
    X(Destroy)                  \
    X(Save)                     \
    X(FormatsCount)             \
    X(GetFormat)                \
    X(CreateNode)               \
    X(SkeletonCreateRoot)       \
    X(SkeletonCreateLimb)       \
    X(NodeSetLocal)             \
    X(MeshCreate)               \
    X(MeshSetVertices)          \
    X(MeshSetNormals)           \
    X(MeshSetUV)                \
    X(MeshSetColor)             \
    X(MeshAddTriangles)         \
    X(MeshAddMaterial)          \
    X(MeshGetNode)              \
    X(MeshCreateSkin)           \
    X(ClusterCreate)            \
    X(ClusterAddWeight)         \
    X(SkinAddCluster)           \
    X(MeshStoreBindPose)        \
    X(AddBlendShape)            \
    X(AddBlendChannel)          \
    X(AddBlendFrame)            \
    X(CreatePhongMaterial)      \
    X(CreateTexture)            \
    X(MaterialSetTexture)       \
    X(CameraCreate)             \
    X(CameraSetProjectionType)  \
    X(LightCreate)              \
    X(SetBoolProperty)          \
    X(SetLongProperty)          \
    X(SetDoubleProperty)        \
    X(SetDouble3Property)       \
    X(SetColorProperty)         \
    X(SetStringProperty)

struct Api {
#define ORVAN_SLOT(name) decltype(&OrvanFbxExporter_##name) name = nullptr;
    ORVAN_DEMO_FUNCTIONS(ORVAN_SLOT)
#undef ORVAN_SLOT
};

// Every handle is borrowed; the demo only hands them back, sometimes to a
// parameter of a more general kind (a node to a property setter, a phong
// material to a material parameter, a shape to a geometry parameter).
template <class To, class From>
To As(From handle) {
    return reinterpret_cast<To>(handle);
}
template <class F, unsigned N>
struct ParameterOf;
template <class R, class... A, unsigned N>
struct ParameterOf<R (ORVAN_CALL*)(A...), N> {
    using type = typename std::tuple_element<N, std::tuple<A...>>::type;
};
#define ORVAN_ARG(function, n, handle) As<typename ParameterOf<decltype(function), n>::type>(handle)

// A cube of side 2 standing on the origin, y up.
const double kPoints[8 * 3] = {-1, 0, -1, 1, 0, -1, 1, 0, 1, -1, 0, 1, -1, 2, -1, 1, 2, -1, 1, 2, 1, -1, 2, 1};
// Bottom and top first (the painted material), then the four sides (wood).
const int kCaps[4 * 3] = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6};
const int kSides[8 * 3] = {3, 2, 6, 3, 6, 7, 1, 0, 4, 1, 4, 5, 2, 1, 5, 2, 5, 6, 0, 3, 7, 0, 7, 4};

inline const char* Failure(const char* what) {
    std::fprintf(stderr, "demo: %s failed\n", what);
    return what;
}

// Builds the scene; null when it is complete, else the step that failed.
inline const char* BuildScene(const Api& api) {
    // The skeleton: a plain root node and three joints up the y axis.
    auto* rig = api.SkeletonCreateRoot("Rig");
    auto* hips = rig ? api.SkeletonCreateLimb(rig, "Hips") : nullptr;
    auto* spine = hips ? api.SkeletonCreateLimb(hips, "Spine") : nullptr;
    auto* head = spine ? api.SkeletonCreateLimb(spine, "Head") : nullptr;
    if (!head) return Failure("the skeleton");
    api.NodeSetLocal(spine, 0, 0, 0, 0, 1, 0, 1, 1, 1);
    api.NodeSetLocal(head, 0, 0, 0, 0, 1, 0, 1, 1, 1);

    // The cube on a node of its own, with one normal, UV and colour per corner.
    auto* cubeNode = api.CreateNode(nullptr, "Cube");
    auto* cube = cubeNode ? api.MeshCreate("CubeMesh", cubeNode) : nullptr;
    if (!cube) return Failure("the cube");
    double normals[8 * 3], uvs[8 * 2], colours[8 * 4];
    for (int i = 0; i < 8; ++i) {
        const double x = kPoints[3 * i], y = kPoints[3 * i + 1], z = kPoints[3 * i + 2];
        const double length = std::sqrt(x * x + (y - 1) * (y - 1) + z * z);
        normals[3 * i] = x / length;
        normals[3 * i + 1] = (y - 1) / length;
        normals[3 * i + 2] = z / length;
        uvs[2 * i] = (x + 1) / 2;
        uvs[2 * i + 1] = y / 2;
        colours[4 * i] = y > 0 ? 0.2 : 1.0;
        colours[4 * i + 1] = 0.5;
        colours[4 * i + 2] = y > 0 ? 1.0 : 0.2;
        colours[4 * i + 3] = 1.0;
    }
    api.MeshSetVertices(ORVAN_ARG(api.MeshSetVertices, 0, cube), kPoints, 8);
    api.MeshSetNormals(cube, normals, 8);
    api.MeshSetUV(cube, uvs, 8, "UVMap");
    api.MeshSetColor(cube, colours, 8);

    auto* painted = api.CreatePhongMaterial("Painted", 0.8, 0.2, 0.2);
    auto* wood = api.CreatePhongMaterial("Wood", 0.6, 0.4, 0.2);
    auto* grain = api.CreateTexture("wood.png", "WoodGrain", 0, 0);
    if (!painted || !wood || !grain) return Failure("the materials");
    api.MaterialSetTexture(ORVAN_ARG(api.MaterialSetTexture, 0, wood), ORVAN_ARG(api.MaterialSetTexture, 1, grain), 0);
    const int paintedIndex = api.MeshAddMaterial(cube, ORVAN_ARG(api.MeshAddMaterial, 1, painted));
    const int woodIndex = api.MeshAddMaterial(cube, ORVAN_ARG(api.MeshAddMaterial, 1, wood));
    if (paintedIndex < 0 || woodIndex < 0) return Failure("adding the materials");
    api.MeshAddTriangles(cube, paintedIndex, kCaps, 4);
    api.MeshAddTriangles(cube, woodIndex, kSides, 8);

    // The skin: the bottom follows the hips, the top the spine and the head.
    auto* meshNode = api.MeshGetNode(cube);
    auto* skin = meshNode ? api.MeshCreateSkin(cube) : nullptr;
    if (!skin) return Failure("the skin");
    decltype(hips) joints[3] = {hips, spine, head};
    for (int j = 0; j < 3; ++j) {
        auto* cluster = api.ClusterCreate(joints[j]);
        if (!cluster) return Failure("a cluster");
        for (int i = j == 0 ? 0 : 4; i < (j == 0 ? 4 : 8); ++i) api.ClusterAddWeight(cluster, i, j == 0 ? 1.0 : 0.5);
        if (!api.SkinAddCluster(skin, cluster, meshNode)) return Failure("adding a cluster");
    }
    api.MeshStoreBindPose(cube);

    // One blend shape target: the top of the cube widened by half.
    auto* blend = api.AddBlendShape(cube);
    auto* channel = blend ? api.AddBlendChannel("Bulge", blend) : nullptr;
    auto* target = channel ? api.AddBlendFrame("Bulged", channel, 100.0) : nullptr;
    if (!target) return Failure("the blend shape");
    double bulged[8 * 3];
    for (int i = 0; i < 8 * 3; ++i) bulged[i] = kPoints[i] * (i / 3 >= 4 && i % 3 != 1 ? 1.5 : 1.0);
    api.MeshSetVertices(ORVAN_ARG(api.MeshSetVertices, 0, target), bulged, 8);

    // A camera on a rig in front of the cube, and a sun.
    auto* cameraRig = api.CreateNode(nullptr, "CameraRig");
    auto* camera = cameraRig ? api.CameraCreate("Camera", cameraRig, 0.3, 1000.0, 40.0) : nullptr;
    if (!camera) return Failure("the camera");
    api.NodeSetLocal(cameraRig, 0, 0, 0, 0, 1, 8, 1, 1, 1);
    (void)api.CameraSetProjectionType(camera, 0);  // already perspective: nothing to store
    auto* sun = api.LightCreate("Sun", nullptr, 1, 1.0, 0.95, 0.9, 100.0, true, true);
    if (!sun) return Failure("the light");

    // User properties on a node, a material and the light.
    using Object = decltype(ORVAN_ARG(api.SetBoolProperty, 0, sun));
    bool stored = api.SetLongProperty(As<Object>(cubeNode), "Revision", 3);
    stored = api.SetDoubleProperty(As<Object>(cubeNode), "Mass", 2.5) && stored;
    stored = api.SetDouble3Property(As<Object>(cameraRig), "Target", 0, 1, 0) && stored;
    stored = api.SetColorProperty(As<Object>(painted), "Tint", 1.0, 0.5, 0.25, 1.0) && stored;
    stored = api.SetBoolProperty(As<Object>(sun), "Baked", true) && stored;
    api.SetStringProperty(As<Object>(cubeNode), "Author", "Orvan demo");
    if (!stored) return Failure("the user properties");
    return nullptr;
}

}  // namespace orvan_demo
