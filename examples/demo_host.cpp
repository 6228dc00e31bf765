// The demo host: loads the export module as a host program does (dlopen, or
// LoadLibrary on Windows), checks that every function the interface header
// declares is there, builds a small scene through the module and saves it
// in every format the module lists.
//
//   orvan_demo_host [module [output folder]]
//
// The scene: a three-joint skeleton, a cube skinned to it with normals, UVs,
// vertex colours and two Phong materials (one with a texture), a blend shape
// with one target, a bind pose, a camera, a light and a few user properties.
// One line per format follows: its description and the file with its size,
// or the failure.
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <tuple>

#include "OrvanFbxExporter.h"

namespace {

const char* const kInterfaceNames[] = {
#include "interface_names.inc"
};

// What a symbol is looked up as; each is cast to its declared type.
using Symbol = void (*)();

#if defined(_WIN32)
void* LoadModule(const std::string& path) { return LoadLibraryA(path.c_str()); }
Symbol FindSymbol(void* module, const char* name) {
    return reinterpret_cast<Symbol>(GetProcAddress(static_cast<HMODULE>(module), name));
}
void UnloadModule(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }
std::string LoadError() { return "system error " + std::to_string(GetLastError()); }
#else
void* LoadModule(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
Symbol FindSymbol(void* module, const char* name) { return reinterpret_cast<Symbol>(dlsym(module, name)); }
void UnloadModule(void* module) { dlclose(module); }
std::string LoadError() { return dlerror(); }
#endif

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

bool Resolve(void* module, Api& api) {
    bool all = true;
#define ORVAN_SLOT(name)                                                                      \
    api.name = reinterpret_cast<decltype(api.name)>(FindSymbol(module, "OrvanFbxExporter_" #name)); \
    all = all && api.name != nullptr;
    ORVAN_DEMO_FUNCTIONS(ORVAN_SLOT)
#undef ORVAN_SLOT
    return all;
}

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

const char* Failure(const char* what) {
    std::fprintf(stderr, "demo: %s failed\n", what);
    return what;
}

// Builds the scene; null when it is complete, else the step that failed.
const char* BuildScene(const Api& api) {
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

// The extension in a description such as "FBX binary (*.fbx)".
std::string Extension(const std::string& description) {
    const size_t open = description.rfind("(*.");
    const size_t close = description.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) return "out";
    return description.substr(open + 3, close - open - 3);
}

std::string gText;
void ORVAN_CALL Keep(const char* text) { gText = text; }

}  // namespace

int main(int argc, char** argv) {
    const std::string modulePath = argc > 1 ? argv[1] : ORVAN_DEFAULT_MODULE;
    const std::string folder = argc > 2 ? argv[2] : "build/demo-out";
    void* module = LoadModule(modulePath);
    if (!module) {
        std::fprintf(stderr, "demo: cannot load %s: %s\n", modulePath.c_str(), LoadError().c_str());
        return 1;
    }
    std::printf("demo: loaded %s\n", modulePath.c_str());

    int declared = 0;
    int missing = 0;
    for (const char* const* name = kInterfaceNames; *name; ++name) {
        ++declared;
        if (!FindSymbol(module, *name)) {
            std::fprintf(stderr, "demo: %s is declared but not exported\n", *name);
            ++missing;
        }
    }
    std::printf("demo: resolved %d of %d interface functions\n", declared - missing, declared);
    Api api;
    if (missing > 0 || !Resolve(module, api)) {
        UnloadModule(module);
        return 1;
    }

    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "demo: cannot make %s: %s\n", folder.c_str(), error.message().c_str());
        UnloadModule(module);
        return 1;
    }

    api.Create();
    const char* failed = BuildScene(api);
    if (!failed) {
        const int count = api.FormatsCount();
        for (int i = 0; i < count; ++i) {
            api.GetFormat(i, Keep);
            const std::string description = gText;
            char name[32];
            std::snprintf(name, sizeof name, "scene-%02d.", i);
            const std::string path = folder + "/" + name + Extension(description);
            std::fflush(stdout);  // the module prints through the same stream
            const bool saved = api.Save(path.c_str(), i);
            const auto size = std::filesystem::file_size(path, error);
            if (saved && !error)
                std::printf("%2d %s: %s, %llu bytes\n", i, description.c_str(), path.c_str(),
                            static_cast<unsigned long long>(size));
            else
                std::printf("%2d %s: not saved\n", i, description.c_str());
            std::fflush(stdout);
        }
    }
    api.Destroy();
    std::fflush(stdout);
    UnloadModule(module);
    return failed ? 1 : 0;
}
