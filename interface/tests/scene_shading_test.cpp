// Materials, textures, cameras, lights and typed properties made through the
// C interface. The interface is compiled into this program as well, so most
// cases look at the objects it made through the kit; the bad-input table also
// runs against the module a host loads, where the saved file shows that a
// refused call changed nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

#include "OrvanFbxExporter.h"
#include "core/fbx_string.h"
#include "core/vector.h"
#include "interface/export_context.h"
#include "interface/handles.h"
#include "nodes/camera.h"
#include "nodes/light.h"
#include "nodes/node.h"
#include "object/class_id.h"
#include "object/data_type.h"
#include "object/object.h"
#include "object/property.h"
#include "object/value_types.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "shading/file_texture.h"
#include "shading/surface_lambert.h"
#include "shading/surface_phong.h"
#include "shading/texture.h"
#include "testing/counting_alloc.h"
#include "testing/fbx_binary_reader.h"
#include "testing/run_command.h"
#include "testing/scratch_folder.h"
#include "writers/builtin_writers.h"

namespace {

using namespace orvan;

// The functions these tests call, typed from the header's declarations.
#define ORVAN_SHADING_TEST_FUNCTIONS(X) \
    X(Create)                           \
    X(Destroy)                          \
    X(Save)                             \
    X(FbxStatusCreate)                  \
    X(CreateNode)                       \
    X(NodeListCreate)                   \
    X(CreatePhongMaterial)              \
    X(CreateTexture)                    \
    X(MaterialSetTexture)               \
    X(CameraCreate)                     \
    X(CameraSetProjectionType)          \
    X(LightCreate)                      \
    X(SetBoolProperty)                  \
    X(SetLongProperty)                  \
    X(SetDoubleProperty)                \
    X(SetDouble2Property)               \
    X(SetDouble3Property)               \
    X(SetDouble4Property)               \
    X(SetDouble4x4Property)             \
    X(SetColorProperty)                 \
    X(SetStringProperty)

// One function pointer per name in the list above, each typed by decltype from the header, so a
// changed signature fails to compile here instead of being called wrongly. The same list fills the
// table in LinkedApi and in the loaded module test, so a function added to the list gets its slot,
// its linked address and its dlsym lookup together.
struct ShadingApi {
#define ORVAN_SLOT(name) decltype(&OrvanFbxExporter_##name) name = nullptr;
    ORVAN_SHADING_TEST_FUNCTIONS(ORVAN_SLOT)
#undef ORVAN_SLOT
};

// The interface compiled into this program.
ShadingApi LinkedApi() {
    ShadingApi api;
#define ORVAN_SLOT(name) api.name = &OrvanFbxExporter_##name;
    ORVAN_SHADING_TEST_FUNCTIONS(ORVAN_SLOT)
#undef ORVAN_SLOT
    return api;
}

// The type of argument N of a function pointer, for handing a handle of one
// kind to a parameter of another, as a careless host does.
template <class F, size_t N>
struct ArgOf;
// Matches a plain function pointer and picks parameter N by putting the parameter types in a
// tuple. For a function taking a name and then a node, N = 1 gives the node pointer type.
template <class R, class... A, size_t N>
struct ArgOf<R (*)(A...), N> {
    using type = std::tuple_element_t<N, std::tuple<A...>>;
};
// N is written by the caller and F is deduced from the function passed in, which is not called
// here; just its type matters. So As<1>(mApi.CameraCreate, rig) turns rig into whatever pointer
// type the second parameter of CameraCreate has. No check of the object's real kind takes place,
// which is what lets the tests pass a light where a camera belongs.
template <size_t N, class F>
auto As(F, const void* handle) {
    return reinterpret_cast<typename ArgOf<F, N>::type>(const_cast<void*>(handle));
}

// The kit object behind a handle the interface gave out.
FbxObject* Obj(const void* handle) { return FindHandleObject(handle); }

// ---- Reading objects back through the kit

std::string Number(double value) {
    // Seventeen significant digits are enough to tell any two doubles apart, so equal text means
    // equal values. This is why 0.3 appears in the expected tables as 0.29999999999999999, while
    // 0.5 and 1000 print short.
    std::ostringstream out;
    out.precision(17);
    out << value;
    return out.str();
}

// Turns a property value into text that the tests can compare. Vectors and matrices become comma
// lists such as "1,2,3". Types outside the named cases, among them booleans, enumerations and
// integers, are read as a double, so true reads "1" and -7 reads "-7". Integers stay exact up to
// 2^53, which covers the 2^40 used below.
std::string ValueText(const FbxProperty& property) {
    std::string text;
    const auto list = [&](const double* values, int count) {
        for (int i = 0; i < count; ++i) text += (i ? "," : "") + Number(values[i]);
    };
    switch (property.GetType()) {
        case kFbxTypeVector2: list(property.Get<FbxDouble2>().mData, 2); break;
        case kFbxTypeVector: list(property.Get<FbxDouble3>().mData, 3); break;
        case kFbxTypeVector4: list(property.Get<FbxDouble4>().mData, 4); break;
        // Starts at the first row and reads sixteen doubles in a run, so it relies on the four
        // rows lying next to each other in memory.
        case kFbxTypeMatrix: list(property.Get<FbxDouble4x4>().mData[0].mData, 16); break;
        case kFbxTypeKString: text = property.Get<FbxString>().Buffer(); break;
        case kFbxTypeTime:
        case kFbxTypeReference:
        case kFbxTypeBlob:
        case kFbxTypeDistance:
        // These types give a fixed mark instead of a value. A dump therefore shows that such a
        // property exists and what its type is, but not a change of its value.
        case kFbxTypeDateTime: text = "-"; break;
        default: text = Number(property.Get<double>()); break;
    }
    return text;
}

// Everything a call could change on an object: name, every property with
// its type, value and connections, and the object's own connections.
std::string DumpObject(const FbxObject* object) {
    // Connections go in as counts, so a connection gained or lost alters the text. The output is
    // meant to be compared with an earlier dump of the same object, not read against fixed text.
    std::ostringstream out;
    out << object->GetClassId().GetName() << " '" << object->GetName() << "' src "
        << object->GetRootProperty().GetSrcObjectCount() << " dst " << object->GetRootProperty().GetDstObjectCount()
        << "\n";
    for (FbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p))
        out << "  " << p.GetHierarchicalName().Buffer() << " " << p.GetType() << " = " << ValueText(p) << " src "
            << p.GetSrcObjectCount() << "\n";
    return out.str();
}

// The objects of the context's scene, and `extra` objects that live in the
// manager only (materials and textures before a node takes them).
std::string DumpScene(const std::vector<const void*>& extra = {}) {
    // Scene objects are found as the sources connected to the scene's root property. Handles in
    // `extra` must still resolve to live objects, because DumpObject dereferences what Obj
    // returns. An object that is both in the scene and in `extra` is written twice, which does no
    // harm when two dumps made the same way are compared.
    std::string out;
    FbxScene* scene = ExportContextScene();
    if (!scene) return "no scene";
    const FbxProperty& root = scene->GetRootProperty();
    for (int i = 0; i < root.GetSrcObjectCount(); ++i) out += DumpObject(root.GetSrcObject(i));
    for (const void* object : extra) out += DumpObject(Obj(object));
    return out;
}

// The handle must resolve to a live object, since the result of Obj is dereferenced. A name that
// is not found gives an invalid property, which Value turns into "missing" so that it cannot be
// confused with a string property holding empty text.
FbxProperty Prop(const void* object, const char* name) { return Obj(object)->FindProperty(name); }
std::string Value(const void* object, const char* name) {
    const FbxProperty p = Prop(object, name);
    return p.IsValid() ? ValueText(p) : "missing";
}

// A context opened on the interface compiled into this program; its lines
// on standard output are not part of these cases.
class LinkedContext : public ::testing::Test {
protected:
    // Standard output is captured around Create and released before the assertion. GoogleTest
    // allows one capture of a stream at a time, so a test body that captures output itself depends
    // on this one being closed here.
    void SetUp() override {
        ::testing::internal::CaptureStdout();
        mApi.Create();
        (void)::testing::internal::GetCapturedStdout();
        ASSERT_NE(ExportContextScene(), nullptr);
    }
    // Destroys whichever context is current, which need not be the one SetUp made: some cases
    // below destroy it and create another halfway. Such a case must leave a context in place when
    // it ends.
    void TearDown() override {
        ::testing::internal::CaptureStdout();
        mApi.Destroy();
        (void)::testing::internal::GetCapturedStdout();
    }
    ShadingApi mApi = LinkedApi();
};

// ---- Materials and textures

TEST_F(LinkedContext, PhongMaterialGetsItsPropertiesAndTheNameAsGivenBytes) {
    // Not UTF-8: names are bytes. The colour is stored without clamping.
    const void* material = mApi.CreatePhongMaterial("Skin\xC3\x28", 1.5, -0.25, 0.5);
    // In the name, the byte C3 opens a two-byte UTF-8 sequence but 28 cannot continue one, so a
    // conversion or validity check on the way would alter the text or refuse it. The colour 1.5,
    // -0.25, 0.5 lies outside 0 to 1 on both sides and must come back unchanged as DiffuseColor.
    ASSERT_NE(material, nullptr);
    EXPECT_TRUE(Obj(material)->GetClassId().Is(FbxSurfacePhong::ClassId));
    EXPECT_STREQ(Obj(material)->GetName(), "Skin\xC3\x28");
    // The values are text as ValueText writes them, so numbers, vectors and strings fit one table.
    // The factors that are not arguments of the call are checked too, which fixes the defaults a
    // new material carries.
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"EmissiveColor", "0,0,0"},   {"AmbientColor", "0,0,0"},      {"AmbientFactor", "1"},
        {"DiffuseColor", "1.5,-0.25,0.5"}, {"DiffuseFactor", "1"},    {"TransparencyFactor", "1"},
        {"ShadingModel", "Phong"},    {"ShininessExponent", "0.5"},   {"SpecularColor", "0,0,0"},
        {"SpecularFactor", "0.29999999999999999"}, {"Bump", "0,0,0"}, {"BumpFactor", "1"}};
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Value(material, name), value);
    }
    // A material reaches the scene only through a node.
    EXPECT_EQ(Obj(material)->GetScene(), nullptr);
}

TEST_F(LinkedContext, TextureSettingsAndTheTextureUseTable) {
    // Pairs of the code passed in and the value expected in TextureTypeUse. The codes are
    // remapped, not copied: 1 is stored as 3, 2 as 4, 3 as 1 and 4 as 2, while 5 stays 5. Codes
    // outside the table, here 7 and -1, are stored as 0 and the texture is still made.
    const std::vector<std::pair<int, int>> uses = {{0, 0}, {1, 3}, {2, 4}, {3, 1}, {4, 2}, {5, 5}, {7, 0}, {-1, 0}};
    for (const auto& [code, stored] : uses) {
        SCOPED_TRACE(code);
        const void* texture = mApi.CreateTexture("maps/skin.png", "SkinMap", code, 2);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(Value(texture, "TextureTypeUse"), std::to_string(stored));
    }
    const void* texture = mApi.CreateTexture("maps/skin.png", "SkinMap", 0, 1);
    ASSERT_NE(texture, nullptr);
    // The static_cast does no check at run time; the class comparison on the next line is what
    // confirms the kind of object.
    const auto* file = static_cast<const FbxFileTexture*>(Obj(texture));
    EXPECT_TRUE(file->GetClassId().Is(FbxFileTexture::ClassId));
    EXPECT_STREQ(file->GetName(), "SkinMap");
    EXPECT_STREQ(file->GetFileName(), "maps/skin.png");
    EXPECT_EQ(file->GetMappingType(), eFbxTextureMappingUV);
    EXPECT_EQ(file->GetAlphaSource(), eFbxTextureAlphaRGBIntensity);
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"CurrentMappingType", "0"}, {"UseMaterial", "1"},   {"UVSwap", "0"},
        {"Translation", "0,0,0"},    {"Scaling", "1,1,1"},   {"Rotation", "0,0,0"},
        {"Texture alpha", "0"},      {"CurrentTextureBlendMode", "2"}};
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Value(texture, name), value);
    }
    // A null or empty file name leaves the texture without one; a code the
    // writers do not know is kept as given.
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        const void* bare = mApi.CreateTexture(name, "Bare", 0, 9);
        ASSERT_NE(bare, nullptr);
        EXPECT_STREQ(static_cast<const FbxFileTexture*>(Obj(bare))->GetFileName(), "");
        // The last argument is treated differently from the use code before it: an unknown use
        // code falls back to 0, but an unknown alpha source such as 9 is stored as it came.
        EXPECT_EQ(static_cast<const FbxTexture*>(Obj(bare))->GetAlphaSource(), 9);
    }
}

TEST_F(LinkedContext, TexturesConnectToTheChannelsOfTheMaterial) {
    const char* const channels[] = {"DiffuseColor",     "EmissiveColor",     "AmbientColor",
                                    "NormalMap",        "Bump",              "TransparentColor",
                                    "ShininessExponent", "SpecularColor",    "ReflectionColor"};
    const void* material = mApi.CreatePhongMaterial("Mat", 0.5, 0.5, 0.5);
    const void* texture = mApi.CreateTexture("a.png", "A", 0, 0);
    const void* second = mApi.CreateTexture("b.png", "B", 0, 0);
    ASSERT_TRUE(material && texture && second);
    // The position in `channels` is the channel number a host passes, so the order of that array
    // is part of what is tested: 0 must reach DiffuseColor, 4 Bump and 8 ReflectionColor. One
    // texture is connected to nine properties in turn, and each property must end with exactly
    // that one source.
    for (unsigned channel = 0; channel < 9; ++channel) {
        SCOPED_TRACE(channel);
        mApi.MaterialSetTexture(As<0>(mApi.MaterialSetTexture, material), As<1>(mApi.MaterialSetTexture, texture),
                                channel);
        const FbxProperty property = Prop(material, channels[channel]);
        ASSERT_EQ(property.GetSrcObjectCount(), 1);
        EXPECT_EQ(property.GetSrcObject(0), Obj(texture));
    }
    // A second texture joins the first on one channel.
    mApi.MaterialSetTexture(As<0>(mApi.MaterialSetTexture, material), As<1>(mApi.MaterialSetTexture, second), 0);
    // DiffuseColor already holds the first texture from pass 0 of the loop, so a call that
    // replaced the connection would leave a count of 1 here.
    EXPECT_EQ(Prop(material, "DiffuseColor").GetSrcObjectCount(), 2);

    // Channels past the table, -1 read as unsigned among them, connect nothing.
    const std::string before = DumpScene({material, texture, second});
    // 9 is the first number past the table, which catches a bound that is off by one. 0xFFFFFFFF
    // is what -1 becomes as unsigned, so a test for negative values alone would not stop it.
    for (unsigned channel : {9u, 17u, 0xFFFFFFFFu})
        mApi.MaterialSetTexture(As<0>(mApi.MaterialSetTexture, material), As<1>(mApi.MaterialSetTexture, second),
                                channel);
    EXPECT_EQ(DumpScene({material, texture, second}), before);

    // A Lambert material has no Phong channels: nothing happens there.
    FbxSurfaceLambert* lambert = FbxSurfaceLambert::Create(ExportContextManager(), "Plain");
    ASSERT_NE(lambert, nullptr);
    // This material is made directly through the kit, so it has to be registered before its handle
    // can stand in for one that the interface gave out.
    ASSERT_TRUE(RememberHandle(lambert));
    const void* plain = HandleOf(lambert);
    const std::string lambertBefore = DumpObject(lambert);
    // Channels 6, 7 and 8 are ShininessExponent, SpecularColor and ReflectionColor. The whole
    // object is compared afterwards, so a property created just to hold the texture would show as
    // well as a connection.
    for (unsigned channel : {6u, 7u, 8u})
        mApi.MaterialSetTexture(As<0>(mApi.MaterialSetTexture, plain), As<1>(mApi.MaterialSetTexture, texture),
                                channel);
    EXPECT_EQ(DumpObject(lambert), lambertBefore);
    // The control for the loop above: on channel 0 the same handle works and the texture arrives.
    // So the unchanged dump was due to the channels, not to the Lambert handle being turned away.
    mApi.MaterialSetTexture(As<0>(mApi.MaterialSetTexture, plain), As<1>(mApi.MaterialSetTexture, texture), 0);
    EXPECT_EQ(lambert->FindProperty("DiffuseColor").GetSrcObject(0), static_cast<FbxObject*>(Obj(texture)));
}

// ---- Cameras and lights

TEST_F(LinkedContext, CameraOnANewNodeUnderTheRoot) {
    const void* camera = mApi.CameraCreate("Eye", nullptr, 0.3, 1000.0, 40.0);
    ASSERT_NE(camera, nullptr);
    auto* object = static_cast<FbxCamera*>(Obj(camera));
    EXPECT_TRUE(object->GetClassId().Is(FbxCamera::ClassId));
    EXPECT_STREQ(object->GetName(), "Eye");
    // Both FrontPlaneDistance and NearPlane must carry the near distance. The expected
    // FocusDistance is the midpoint of the clipping range: (0.3 + 1000) / 2 = 500.15, which prints
    // as 500.14999999999998 with seventeen digits.
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"FrontPlaneDistance", "0.29999999999999999"},
        {"NearPlane", "0.29999999999999999"},
        {"FarPlane", "1000"},
        {"ViewCameraToLookAt", "0"},
        {"FocusSource", "1"},
        {"FocusDistance", "500.14999999999998"},
        {"FilmFormatIndex", "0"},
        {"ApertureMode", "2"},
        {"FieldOfView", "40"},
        {"FrontPlaneDistanceMode", "1"},
        {"BackPlaneDistanceMode", "1"},
        {"UseDepthOfField", "0"}};
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Value(camera, name), value);
    }
    // The aspect ratio is compared with the camera's own aperture sizes instead of a fixed number,
    // so the check is that the three stay consistent. EXPECT_DOUBLE_EQ allows for rounding in the
    // division.
    EXPECT_DOUBLE_EQ(object->FilmAspectRatio.Get(), object->GetApertureWidth() / object->GetApertureHeight());

    // With a null node argument the call makes a node itself. That node must take the camera's
    // name, carry the camera as its attribute, hang under the scene's root and have no rotation.
    FbxNode* node = object->GetNode(0);
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->GetName(), "Eye");
    EXPECT_EQ(node->GetNodeAttribute(), object);
    EXPECT_EQ(node->GetParent(), ExportContextScene()->GetRootNode());
    EXPECT_EQ(ValueText(node->FindProperty("Lcl Rotation")), "0,0,0");
}

#if !defined(_WIN32)
// The near distance the host gives is the near clipping plane every reader
// takes: assimp from the FBX 7 ASCII file (written out again as Collada by
// assimp itself, which keeps the camera's clip planes), the test-only reader
// from the FBX 6 binary file, and pycollada from our Collada file.
std::string Shell(const std::string& command, int& status) { return orvan::testing::RunCommand(command + " 2>&1", status); }

// Searches depth first and returns the first record whose name matches and whose first value reads
// as `first`; a record without values is passed over, but its children are still searched. The
// result points into `records`, so it is valid as long as that vector is alive and unchanged. Null
// means no match at any depth.
const orvan::testing::FbxBinaryRecord* FindNamed(const std::vector<orvan::testing::FbxBinaryRecord>& records,
                                                 const std::string& name, const std::string& first) {
    for (const auto& record : records) {
        if (record.name == name && !record.values.empty() && record.values[0].Text() == first) return &record;
        if (const auto* found = FindNamed(record.children, name, first)) return found;
    }
    return nullptr;
}

TEST_F(LinkedContext, ReadersFindTheNearPlaneTheHostGave) {
    int status = 0;
    (void)Shell("command -v assimp && /usr/bin/python3 -c 'import collada'", status);
    // The outside readers may not be installed, so the case is skipped, not failed, when either is
    // missing. The probe imports collada through the same interpreter path that is used further
    // down.
    if (status != 0) GTEST_SKIP() << "assimp (assimp-utils) or pycollada (python3-collada) is not installed";
    // A context whose manager knows the writers.
    FbxBindBuiltInWriters();
    ::testing::internal::CaptureStdout();
    // The context from SetUp was made before the writers were bound in this test, so it is
    // replaced by a new one. TearDown later destroys the replacement.
    mApi.Destroy();
    mApi.Create();
    (void)::testing::internal::GetCapturedStdout();
    ASSERT_NE(mApi.CameraCreate("Eye", nullptr, 0.1, 1000.0, 40.0), nullptr);
    orvan::testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string ascii7 = folder.Path() + "/eye7.fbx", binary6 = folder.Path() + "/eye6.fbx",
                      dae = folder.Path() + "/eye.dae", again = folder.Path() + "/again.dae";
    ::testing::internal::CaptureStdout();
    // The second argument of Save picks the format: 1 goes with the ASCII 7 path, 3 with the
    // binary 6 path and 8 with the Collada path. The && chain stops at the first save that fails,
    // so `saved` is true just when all three files were written.
    const bool saved = mApi.Save(ascii7.c_str(), 1) && mApi.Save(binary6.c_str(), 3) && mApi.Save(dae.c_str(), 8);
    (void)::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(saved);

    std::string out = Shell("assimp export '" + ascii7 + "' '" + again + "'", status);
    ASSERT_EQ(status, 0) << out;
    // Prints one line per file with the near distance of its cameras, so one camera in each of the
    // two files gives "0.1\n0.1\n". %g keeps six significant digits, which hides small rounding
    // from the passage through text. Standard error is joined to the output, so a warning from
    // Python would also make the exact comparison fail.
    out = Shell("/usr/bin/python3 -c \"import collada, sys\nfor f in sys.argv[1:]:\n"
                "    print(' '.join('%g' % c.znear for c in collada.Collada(f).cameras))\" '" +
                    again + "' '" + dae + "'",
                status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "0.1\n0.1\n");

    orvan::testing::FbxBinaryFile file;
    std::string error;
    ASSERT_TRUE(orvan::testing::ReadFbxBinary(orvan::testing::ReadFileBytes(binary6), file, error)) << error;
    ASSERT_FALSE(file.sections.empty());
    // The node's record is found first and the search for NearPlane then stays among its children,
    // so a property of the same name elsewhere in the file cannot be picked up.
    const auto* model = FindNamed(file.sections[0].records, "Model", "Model::Eye");
    ASSERT_NE(model, nullptr);
    const auto* nearPlane = FindNamed(model->children, "Property", "NearPlane");
    ASSERT_NE(nearPlane, nullptr);
    ASSERT_EQ(nearPlane->values.size(), 4u);
    // The record holds four values with the property's name first and its number last. The binary
    // file stores the double itself, so an exact comparison with 0.1 is right here, unlike the
    // text formats above.
    EXPECT_EQ(nearPlane->values[3].real, 0.1);
}
#endif

TEST_F(LinkedContext, FarPlaneIsClampedAndLowersTheNearPlane) {
    const void* farCamera = mApi.CameraCreate("Far", nullptr, 1.0, 1e9, 40.0);
    ASSERT_NE(farCamera, nullptr);
    // A far distance of 1e9 is cut to the upper limit of 600000. In the second camera 0.0001 is
    // raised to the lower limit of 0.001, and the near plane, passed as 0.0, ends at 0.001 too.
    // The camera is still made in both cases.
    EXPECT_EQ(Value(farCamera, "FarPlane"), "600000");
    const void* nearCamera = mApi.CameraCreate("Near", nullptr, 0.0, 0.0001, 40.0);
    ASSERT_NE(nearCamera, nullptr);
    EXPECT_EQ(Value(nearCamera, "FarPlane"), "0.001");
    EXPECT_EQ(Value(nearCamera, "NearPlane"), "0.001");
}

TEST_F(LinkedContext, CameraAndLightOnAHostNodeLeaveItsTransform) {
    const void* rig = mApi.CreateNode(nullptr, "Rig");
    auto* node = FbxCast<FbxNode>(Obj(rig));
    ASSERT_NE(node, nullptr);
    // A rotation that is not zero makes a reset visible. A camera that gets its own new node has
    // rotation 0,0,0, so the same set-up applied to a host's node would wipe out 10,20,30.
    ASSERT_TRUE(node->LclRotation.Set(FbxDouble3{{10.0, 20.0, 30.0}}));
    // Counted after the rig exists, so the equal count at the end shows that neither the camera
    // nor the light call put an extra node under the root.
    const int childrenBefore = ExportContextScene()->GetRootNode()->GetChildCount();

    const void* camera = mApi.CameraCreate("Eye", As<1>(mApi.CameraCreate, rig), 0.3, 1000.0, 40.0);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(node->GetNodeAttribute(), Obj(camera));
    EXPECT_EQ(Value(rig, "Lcl Rotation"), "10,20,30");
    EXPECT_STREQ(node->GetName(), "Rig");

    // The light replaces the camera, which stays behind detached.
    const void* light = mApi.LightCreate("Lamp", As<1>(mApi.LightCreate, rig), 0, 1, 1, 1, 100, true, true);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(node->GetNodeAttribute(), Obj(light));
    EXPECT_EQ(node->GetNodeAttributeCount(), 1);
    // The old camera object still exists after the light takes its place, so its handle can be
    // looked up; what it has lost is its link to the node.
    EXPECT_EQ(static_cast<FbxCamera*>(Obj(camera))->GetNodeCount(), 0);
    EXPECT_EQ(Value(rig, "Lcl Rotation"), "10,20,30");
    EXPECT_EQ(ExportContextScene()->GetRootNode()->GetChildCount(), childrenBefore);
}

TEST_F(LinkedContext, LightPropertiesAndDecayByType) {
    // The two flags follow different rules so that swapping them would show: type 0 gives light
    // without shadows, type 3 shadows without light, type 1 neither, and types 2 and 4 both.
    for (int type = 0; type <= 4; ++type) {
        SCOPED_TRACE(type);
        const void* light = mApi.LightCreate("Lamp", nullptr, type, 0.25, 0.5, 1.0, 42.0, type % 2 == 0, type >= 2);
        ASSERT_NE(light, nullptr);
        auto* object = static_cast<FbxLight*>(Obj(light));
        EXPECT_EQ(Value(light, "LightType"), std::to_string(type));
        EXPECT_EQ(Value(light, "Color"), "0.25,0.5,1");
        EXPECT_EQ(Value(light, "Intensity"), "42");
        EXPECT_EQ(Value(light, "CastLightOnObject"), type % 2 == 0 ? "1" : "0");
        EXPECT_EQ(Value(light, "CastShadows"), type >= 2 ? "1" : "0");
        // An infinite light keeps the default fall-off; the others fall off
        // quadratically.
        FbxLight* fresh = FbxLight::Create(ExportContextManager(), "fresh");
        // A light made straight through the kit supplies the default decay for comparison, so the
        // test does not repeat that number. It is destroyed in the same pass, so these helpers do
        // not pile up in the manager.
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(object->DecayType.Get(), type == 1 ? fresh->DecayType.Get() : 2);
        fresh->Destroy();
        FbxNode* node = object->GetNode(0);
        ASSERT_NE(node, nullptr);
        EXPECT_STREQ(node->GetName(), "Lamp");
        EXPECT_EQ(node->GetParent(), ExportContextScene()->GetRootNode());
    }
}

TEST_F(LinkedContext, ProjectionTypeAnswersWhetherTheValueWasStored) {
    const void* camera = mApi.CameraCreate("Eye", nullptr, 0.3, 1000.0, 40.0);
    ASSERT_NE(camera, nullptr);
    // The answer reports a change, not whether the value was acceptable. Setting 0 on a new camera
    // gives false, 1 gives true, and 0 again gives true because by then it replaces a stored 1. A
    // caller must not read false as a refusal on its own.
    auto* set = mApi.CameraSetProjectionType;
    // Perspective is the default the camera inherits: nothing to store.
    EXPECT_FALSE(set(As<0>(set, camera), 0));
    EXPECT_TRUE(set(As<0>(set, camera), 1));
    EXPECT_EQ(Value(camera, "CameraProjectionType"), "1");
    EXPECT_TRUE(set(As<0>(set, camera), 0));
    EXPECT_EQ(Value(camera, "CameraProjectionType"), "0");
}

// ---- Typed property setters

TEST_F(LinkedContext, SettersFindOrMakeTheNamedProperty) {
    const void* light = mApi.LightCreate("Lamp", nullptr, 0, 1, 1, 1, 100, true, true);
    const void* holder = mApi.CreateNode(nullptr, "Holder");
    auto* node = FbxCast<FbxNode>(Obj(holder));
    ASSERT_TRUE(light && node);
    // The setters take the general object type, so a handle of any kind is cast to it through this
    // helper.
    const auto object = [](const void* handle) { return reinterpret_cast<OrvanFbxObject*>(const_cast<void*>(handle)); };
    FbxLight* lamp = static_cast<FbxLight*>(Obj(light));

    // An existing property takes the value; no property is made.
    const int lightProperties = lamp->GetPropertyCount();
    // The property count is taken first, because the value alone would not show whether Intensity
    // was reused or a second property with the same name was added.
    EXPECT_TRUE(mApi.SetDoubleProperty(object(light), "Intensity", 50.0));
    EXPECT_EQ(lamp->Intensity.Get(), 50.0);
    EXPECT_EQ(lamp->GetPropertyCount(), lightProperties);
    // Another letter case is another name.
    EXPECT_TRUE(mApi.SetDoubleProperty(object(light), "intensity", 7.0));
    // "intensity" must become a property of its own, which raises the count by one and leaves
    // Intensity at 50.
    EXPECT_EQ(lamp->GetPropertyCount(), lightProperties + 1);
    EXPECT_EQ(lamp->Intensity.Get(), 50.0);
    EXPECT_EQ(lamp->FindProperty("intensity").GetPropertyDataType().GetName(), std::string("Number"));
    // Three doubles into the node's translation, exactly as the transform
    // call would put them.
    EXPECT_TRUE(mApi.SetDouble3Property(object(holder), "Lcl Translation", 1, 2, 3));
    EXPECT_EQ(Value(holder, "Lcl Translation"), "1,2,3");
    auto* moved = OrvanFbxExporter_CreateNode(nullptr, "Moved");
    ASSERT_NE(moved, nullptr);
    // The second group of three numbers is the translation, so 1, 2, 3 has to arrive in the same
    // property, with the same text, as the typed setter produced on the other node.
    OrvanFbxExporter_NodeSetLocal(moved, 0, 0, 0, 1, 2, 3, 1, 1, 1);
    EXPECT_EQ(Value(moved, "Lcl Translation"), Value(holder, "Lcl Translation"));
    // An integer into an enumeration.
    EXPECT_TRUE(mApi.SetLongProperty(object(light), "LightType", 2));
    EXPECT_EQ(lamp->LightType.Get(), 2);

    // One row per new property: its name, the call that makes it, and the data type and text
    // expected afterwards. Setters that return nothing are wrapped in a lambda that returns true,
    // so they fit the same table and are judged by the stored property alone.
    struct Case {
        const char* name;
        std::function<bool()> set;
        const char* dataType;
        const char* value;
    };
    // Some rows fix a rule. 1 << 40 does not fit in 32 bits, so it shows that the full width is
    // kept. The colour 2, 0.5, -1, 1 is stored as 1,0.5,0,1, clamped to 0 to 1, unlike the colour
    // of a new material. A null string value becomes empty text, and the empty string is a valid
    // property name; it is a null name that gets refused.
    const std::vector<Case> cases = {
        {"flag", [&] { return mApi.SetBoolProperty(object(holder), "flag", true); }, "Bool", "1"},
        {"count", [&] { return mApi.SetLongProperty(object(holder), "count", 7); }, "LongLong", "7"},
        {"debt", [&] { return mApi.SetLongProperty(object(holder), "debt", -7); }, "LongLong", "-7"},
        {"big", [&] { return mApi.SetLongProperty(object(holder), "big", INT64_C(1) << 40); }, "LongLong",
         "1099511627776"},
        {"ratio", [&] { return mApi.SetDoubleProperty(object(holder), "ratio", 0.125); }, "Number", "0.125"},
        {"pair", [&] { return mApi.SetDouble2Property(object(holder), "pair", 1, -2); }, "Vector2", "1,-2"},
        {"triple", [&] { return mApi.SetDouble3Property(object(holder), "triple", 1, 2, 3); }, "Vector", "1,2,3"},
        {"quad", [&] { return mApi.SetDouble4Property(object(holder), "quad", 1, 2, 3, 4); }, "Vector4", "1,2,3,4"},
        {"tint", [&] { return mApi.SetColorProperty(object(holder), "tint", 2, 0.5, -1, 1); }, "ColorAndAlpha",
         "1,0.5,0,1"},
        {"matrix",
         [&] {
             mApi.SetDouble4x4Property(object(holder), "matrix", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
             return true;
         },
         "Matrix", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16"},
        {"label",
         [&] {
             mApi.SetStringProperty(object(holder), "label", "caf\xC3\xA9");
             return true;
         },
         "KString", "caf\xC3\xA9"},
        {"empty",
         [&] {
             mApi.SetStringProperty(object(holder), "empty", nullptr);
             return true;
         },
         "KString", ""},
        {"", [&] { return mApi.SetBoolProperty(object(holder), "", true); }, "Bool", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.set());
        const FbxProperty property = node->FindProperty(c.name);
        ASSERT_TRUE(property.IsValid());
        EXPECT_EQ(std::string(property.GetPropertyDataType().GetName()), c.dataType);
        EXPECT_EQ(ValueText(property), c.value);
    }

    // A second setter with the same name reuses the property.
    const int count = node->GetPropertyCount();
    EXPECT_TRUE(mApi.SetBoolProperty(object(holder), "flag", false));
    EXPECT_EQ(Value(holder, "flag"), "0");
    EXPECT_EQ(node->GetPropertyCount(), count);
}

// ---- Refusals, in the program and in the loaded module

// One bad call: what it answers ("null", "false", "true", "non-null" or
// "void").
struct BadCall {
    // Shown in the trace when a check fails. Since one loop runs the whole table, this text is
    // what identifies the call.
    std::string label;
    std::string function;  // the name in the refusal line
    std::function<std::string()> call;
    std::string answer;
};

// Takes pointer results. Without this overload a pointer would convert to bool and answer "true"
// or "false", so a refused creator could not be told from a refused setter.
template <class T>
std::string Answer(T* result) {
    return result ? "non-null" : "null";
}
std::string Answer(bool result) { return result ? "true" : "false"; }

// The handles of a scene that the table passes, right and wrong.
struct ShadingHandles {
    const void* material = nullptr;
    const void* texture = nullptr;
    const void* camera = nullptr;
    const void* light = nullptr;
    const void* node = nullptr;
    // Wrong ones: objects of a context that is gone (null where the build
    // cannot tell a freed address from a reused one), of an earlier context
    // still alive, a status object, a node list and a stack address.
    std::vector<std::pair<std::string, const void*>> bad;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Builds the table without running anything; RunBadCalls makes the calls later. By then the locals
// of this function are gone, so the lambdas may refer to `api`, which the caller owns, but must
// copy handles and loop values.
std::vector<BadCall> BadCalls(const ShadingApi& api, const ShadingHandles& h) {
    std::vector<BadCall> calls;
    const auto add = [&](std::string label, std::string function, std::function<std::string()> call,
                         std::string answer) {
        calls.push_back({std::move(label), std::move(function), std::move(call), std::move(answer)});
    };
    const auto obj = [](const void* p) { return reinterpret_cast<OrvanFbxObject*>(const_cast<void*>(p)); };

    // Null names and numbers that are not finite.
    add("material null name", "CreatePhongMaterial", [&] { return Answer(api.CreatePhongMaterial(nullptr, 1, 1, 1)); },
        "null");
    // One component is spoiled in each pass and the other two stay valid, so every number needs
    // its own check to pass: pass 0 sends (NaN, 0.5, 0.5), pass 1 (0.5, infinity, 0.5) and pass 2
    // (0.5, 0.5, NaN).
    for (int i = 0; i < 3; ++i) {
        double c[3] = {0.5, 0.5, 0.5};
        c[i] = i == 1 ? kInf : kNaN;
        add("material colour " + std::to_string(i), "CreatePhongMaterial",
            [&api, c] { return Answer(api.CreatePhongMaterial("M", c[0], c[1], c[2])); }, "null");
    }
    add("texture null name", "CreateTexture", [&] { return Answer(api.CreateTexture("a.png", nullptr, 0, 0)); },
        "null");
    add("camera null name", "CameraCreate", [&] { return Answer(api.CameraCreate(nullptr, nullptr, 1, 10, 40)); },
        "null");
    // The same pattern with near, far and field of view: the first two get NaN in turn and the
    // third gets minus infinity. The remaining values describe a valid camera, and the null node
    // is allowed, so the bad number is the sole ground for refusal.
    for (int i = 0; i < 3; ++i) {
        double v[3] = {1, 10, 40};
        v[i] = i == 2 ? -kInf : kNaN;
        add("camera number " + std::to_string(i), "CameraCreate",
            [&api, v] { return Answer(api.CameraCreate("C", nullptr, v[0], v[1], v[2])); }, "null");
    }
    add("light null name", "LightCreate",
        [&] { return Answer(api.LightCreate(nullptr, nullptr, 0, 1, 1, 1, 1, true, true)); }, "null");
    for (int i = 0; i < 4; ++i) {
        double v[4] = {1, 1, 1, 100};
        v[i] = i == 3 ? kInf : kNaN;
        add("light number " + std::to_string(i), "LightCreate",
            [&api, v] { return Answer(api.LightCreate("L", nullptr, 0, v[0], v[1], v[2], v[3], true, true)); },
            "null");
    }
    // Setters: null names, and a NaN in every number argument.
    const void* n = h.node;
    add("bool null name", "SetBoolProperty", [&api, obj, n] { return Answer(api.SetBoolProperty(obj(n), nullptr, 1)); },
        "false");
    add("long null name", "SetLongProperty", [&api, obj, n] { return Answer(api.SetLongProperty(obj(n), nullptr, 1)); },
        "false");
    add("string null name", "SetStringProperty",
        [&api, obj, n] { return api.SetStringProperty(obj(n), nullptr, "x"), std::string("void"); }, "void");
    add("double NaN", "SetDoubleProperty", [&api, obj, n] { return Answer(api.SetDoubleProperty(obj(n), "d", kNaN)); },
        "false");
    add("double null name", "SetDoubleProperty",
        [&api, obj, n] { return Answer(api.SetDoubleProperty(obj(n), nullptr, 1)); }, "false");
    // Pass 0 sends (NaN, 1) and pass 1 sends (1, infinity), so both positions and both kinds of
    // value are covered by two calls.
    for (int i = 0; i < 2; ++i)
        add("double2 NaN " + std::to_string(i), "SetDouble2Property",
            [&api, obj, n, i] { return Answer(api.SetDouble2Property(obj(n), "d2", i ? 1 : kNaN, i ? kInf : 1)); },
            "false");
    // Aims at the node's existing translation instead of a new name, so a setter that stored the
    // good components before finding the bad one would show up in the dump.
    for (int i = 0; i < 3; ++i) {
        double v[3] = {1, 2, 3};
        v[i] = kNaN;
        add("double3 NaN " + std::to_string(i), "SetDouble3Property",
            [&api, obj, n, v] { return Answer(api.SetDouble3Property(obj(n), "Lcl Translation", v[0], v[1], v[2])); },
            "false");
    }
    // Both calls in this loop get the same numbers; pass 0 sends minus infinity, 2, 3, 4. For the
    // colour this means that an infinite component is refused outright, although finite ones
    // outside 0 to 1 are clamped and stored.
    for (int i = 0; i < 4; ++i) {
        double v[4] = {1, 2, 3, 4};
        v[i] = -kInf;
        add("double4 inf " + std::to_string(i), "SetDouble4Property",
            [&api, obj, n, v] { return Answer(api.SetDouble4Property(obj(n), "d4", v[0], v[1], v[2], v[3])); },
            "false");
        add("colour NaN " + std::to_string(i), "SetColorProperty",
            [&api, obj, n, v] { return Answer(api.SetColorProperty(obj(n), "c", v[0], v[1], v[2], v[3]) ); },
            "false");
    }
    // Steps of five visit elements 0, 5, 10 and 15, the diagonal, so each row and each column of
    // the matrix has one bad element in turn. The other elements hold their own index.
    for (int i = 0; i < 16; i += 5) {
        double m[16];
        for (int k = 0; k < 16; ++k) m[k] = k == i ? kNaN : k;
        add("matrix NaN " + std::to_string(i), "SetDouble4x4Property",
            [&api, obj, n, m] {
                api.SetDouble4x4Property(obj(n), "m", m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10],
                                         m[11], m[12], m[13], m[14], m[15]);
                return std::string("void");
            },
            "void");
    }
    add("matrix null name", "SetDouble4x4Property",
        [&api, obj, n] {
            api.SetDouble4x4Property(obj(n), nullptr, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
            return std::string("void");
        },
        "void");
    add("colour null name", "SetColorProperty",
        [&api, obj, n] { return Answer(api.SetColorProperty(obj(n), nullptr, 1, 1, 1, 1)); }, "false");
    add("double2 null name", "SetDouble2Property",
        [&api, obj, n] { return Answer(api.SetDouble2Property(obj(n), nullptr, 1, 1)); }, "false");
    add("double3 null name", "SetDouble3Property",
        [&api, obj, n] { return Answer(api.SetDouble3Property(obj(n), nullptr, 1, 1, 1)); }, "false");
    add("double4 null name", "SetDouble4Property",
        [&api, obj, n] { return Answer(api.SetDouble4Property(obj(n), nullptr, 1, 1, 1, 1)); }, "false");

    // ShadingHandles that are not what the argument asks for: null (where null is
    // not allowed), the table's bad ones, and objects of the wrong kind.
    std::vector<std::pair<std::string, const void*>> wrong = h.bad;
    // Null goes in front of the copied list because it is wrong for the arguments tested with it
    // below, yet it is not part of h.bad: the node argument of the camera and light calls accepts
    // null.
    wrong.insert(wrong.begin(), {"null", nullptr});
    // Returns a new list made of the common wrong handles followed by the given ones, and leaves
    // `wrong` as it was for the next group.
    const auto withKinds = [&](std::vector<std::pair<std::string, const void*>> kinds) {
        std::vector<std::pair<std::string, const void*>> all = wrong;
        all.insert(all.end(), kinds.begin(), kinds.end());
        return all;
    };
    for (const auto& [kind, p] : withKinds({{"texture as material", h.texture}, {"camera as material", h.camera}})) {
        // A copy is needed for two reasons: before C++20 a lambda may not capture a structured
        // binding, and the list it comes from is gone when the loop ends, long before the call is
        // made.
        const void* handle = p;
        const void* texture = h.texture;
        add("material " + kind, "MaterialSetTexture",
            [&api, handle, texture] {
                api.MaterialSetTexture(As<0>(api.MaterialSetTexture, handle), As<1>(api.MaterialSetTexture, texture),
                                       0);
                return std::string("void");
            },
            "void");
    }
    // The mirror of the loop above: here the material is right and the texture argument is wrong,
    // so both arguments of the call must be checked separately.
    for (const auto& [kind, p] : withKinds({{"material as texture", h.material}, {"light as texture", h.light}})) {
        const void* handle = p;
        const void* material = h.material;
        add("texture " + kind, "MaterialSetTexture",
            [&api, handle, material] {
                api.MaterialSetTexture(As<0>(api.MaterialSetTexture, material), As<1>(api.MaterialSetTexture, handle),
                                       0);
                return std::string("void");
            },
            "void");
    }
    for (const auto& [kind, p] : withKinds({{"light as camera", h.light}, {"node as camera", h.node}})) {
        const void* handle = p;
        add("projection " + kind, "CameraSetProjectionType",
            [&api, handle] {
                // Passes 1 because that value would be stored on a new camera and answer true.
                // With 0 the answer could be false even for a valid camera and would prove
                // nothing.
                return Answer(api.CameraSetProjectionType(As<0>(api.CameraSetProjectionType, handle), 1));
            },
            "false");
    }
    // A null node is allowed there (it asks for a new node).
    for (const auto& [kind, p] : h.bad) {
        const void* handle = p;
        add("camera node " + kind, "CameraCreate",
            [&api, handle] { return Answer(api.CameraCreate("C", As<1>(api.CameraCreate, handle), 1, 10, 40)); },
            "null");
        add("light node " + kind, "LightCreate",
            [&api, handle] {
                return Answer(api.LightCreate("L", As<1>(api.LightCreate, handle), 0, 1, 1, 1, 1, true, true));
            },
            "null");
    }
    for (const auto& [kind, p] :
         withKinds({{"material as camera node", h.material}, {"camera as light node", h.camera}})) {
        // Null comes in through withKinds, but for this argument it asks for a new node and the
        // call would succeed, changing the scene and the later dump.
        if (!p) continue;
        const void* handle = p;
        add("camera node " + kind, "CameraCreate",
            [&api, handle] { return Answer(api.CameraCreate("C", As<1>(api.CameraCreate, handle), 1, 10, 40)); },
            "null");
    }
    // The setters accept any object of the context, and nothing else.
    for (const auto& [kind, p] : wrong) {
        // The list without extra kinds is used here, as a material, light or node is a valid
        // target for a setter. The names and values are otherwise good, so a call let through by
        // mistake would add a property.
        const void* handle = p;
        add("bool " + kind, "SetBoolProperty",
            [&api, obj, handle] { return Answer(api.SetBoolProperty(obj(handle), "b", true)); }, "false");
        add("long " + kind, "SetLongProperty",
            [&api, obj, handle] { return Answer(api.SetLongProperty(obj(handle), "l", 1)); }, "false");
        add("double " + kind, "SetDoubleProperty",
            [&api, obj, handle] { return Answer(api.SetDoubleProperty(obj(handle), "d", 1)); }, "false");
        add("double2 " + kind, "SetDouble2Property",
            [&api, obj, handle] { return Answer(api.SetDouble2Property(obj(handle), "d", 1, 2)); }, "false");
        add("double3 " + kind, "SetDouble3Property",
            [&api, obj, handle] { return Answer(api.SetDouble3Property(obj(handle), "d", 1, 2, 3)); }, "false");
        add("double4 " + kind, "SetDouble4Property",
            [&api, obj, handle] { return Answer(api.SetDouble4Property(obj(handle), "d", 1, 2, 3, 4)); }, "false");
        add("matrix " + kind, "SetDouble4x4Property",
            [&api, obj, handle] {
                api.SetDouble4x4Property(obj(handle), "m", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
                return std::string("void");
            },
            "void");
        add("colour " + kind, "SetColorProperty",
            [&api, obj, handle] { return Answer(api.SetColorProperty(obj(handle), "c", 1, 1, 1, 1)); }, "false");
        add("string " + kind, "SetStringProperty",
            [&api, obj, handle] {
                api.SetStringProperty(obj(handle), "s", "x");
                return std::string("void");
            },
            "void");
    }
    return calls;
}

// Runs every bad call: its answer, exactly one refusal line on standard
// error naming the function, and `dump` unchanged afterwards.
void RunBadCalls(const std::vector<BadCall>& calls, const std::function<std::string()>& dump) {
    // The dump is taken once before the first call and once after the last. A difference therefore
    // says that some call in the table changed the scene, while the answer and the message are
    // checked call by call.
    const std::string before = dump();
    // SavedScene returns empty text when saving fails. Two failed saves would compare equal, so an
    // empty first dump must stop the run.
    ASSERT_FALSE(before.empty());
    for (const BadCall& c : calls) {
        SCOPED_TRACE(c.label);
        ::testing::internal::CaptureStderr();
        const std::string answer = c.call();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.answer);
        // The message has to begin with the full function name, a colon and a space. With the next
        // two checks this means a single, complete line: one newline, and it is the last
        // character.
        const std::string prefix = "OrvanFbxExporter_" + c.function + ": ";
        EXPECT_EQ(err.compare(0, prefix.size(), prefix), 0) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.back(), '\n');
    }
    EXPECT_EQ(dump(), before);
}

// Builds the scene the table works on, with the wrong handles made first:
// objects of a context destroyed since, and of an earlier context that a
// second Create left alive.
ShadingHandles MakeHandles(const ShadingApi& api, const void* stackAddress) {
    ShadingHandles h;
    const auto some = [&] { return static_cast<const void*>(api.CreatePhongMaterial("Old", 1, 1, 1)); };
    // The order matters. The first context is made and destroyed to get the freed handle; the
    // second is made and then followed by another Create without Destroy, which gives the handle
    // from an earlier context. The valid handles below are made in the third context, the one that
    // is current when the table runs.
    api.Create();
    const void* freed = some();
    api.Destroy();
    api.Create();
    const void* earlier = some();
    api.Create();
    // Never given out again, whatever object now sits where it was.
    h.bad.push_back({"freed", freed});
    h.bad.push_back({"earlier context", earlier});
    // A host keeps these for the whole process, as here (a plain array: it
    // is never torn down before the leak checker looks).
    static const void* kept[8];
    static int keptCount = 0;
    // Each call adds a pair, a status object and then a node list, so the eight slots last for
    // four calls. After that no more are made and the last pair is used again. The two reads below
    // rely on this order: the status object is at keptCount - 2 and the list at keptCount - 1.
    if (keptCount + 2 <= 8) {
        kept[keptCount++] = api.FbxStatusCreate();
        kept[keptCount++] = api.NodeListCreate();
    }
    h.bad.push_back({"status object", kept[keptCount - 2]});
    h.bad.push_back({"node list", kept[keptCount - 1]});
    // The address belongs to a local variable of the calling test, so it stays valid memory for
    // the whole run while not being an object of the interface.
    h.bad.push_back({"stack address", stackAddress});
    h.material = api.CreatePhongMaterial("Mat", 0.5, 0.5, 0.5);
    h.texture = api.CreateTexture("a.png", "Tex", 0, 0);
    h.camera = api.CameraCreate("Eye", nullptr, 0.3, 1000, 40);
    h.light = api.LightCreate("Lamp", nullptr, 0, 1, 1, 1, 100, true, true);
    h.node = api.CreateNode(nullptr, "Node");
    // The material and texture reach the scene, so the saved file shows them.
    api.MaterialSetTexture(As<0>(api.MaterialSetTexture, h.material), As<1>(api.MaterialSetTexture, h.texture), 0);
    return h;
}

TEST(ShadingRefusals, LinkedInterfaceRefusesAndChangesNothing) {
    const ShadingApi api = LinkedApi();
    // Its value is not used; just its address is passed on, as a pointer that was not given out by
    // the interface. It must live until RunBadCalls returns.
    int onStack = 0;
    const ShadingHandles h = MakeHandles(api, &onStack);
    ASSERT_TRUE(h.material && h.texture && h.camera && h.light && h.node);
    // The material and texture are named as extras because the scene's own list need not contain
    // them, so a change to either would otherwise go unseen.
    RunBadCalls(BadCalls(api, h), [&] { return DumpScene({h.material, h.texture}); });
    api.Destroy();
}

#if !defined(_WIN32)

// Reads the file in one piece without translating line ends. A file that cannot be opened gives
// empty text.
std::string ReadShadingText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The saved ASCII file without the lines that carry the time of the save.
std::string SavedScene(const ShadingApi& api, const std::string& path) {
    if (!api.Save(path.c_str(), 1)) return "";
    std::istringstream in(ReadShadingText(path));
    std::string out, line;
    while (std::getline(in, line)) {
        // Finds where the text starts after the tabs of indentation. A line that is blank or all
        // tabs gives npos, and the test of `key` below keeps that out of compare, which would
        // throw for a position past the end.
        const size_t key = line.find_first_not_of('\t');
        bool timed = line.find("Time") != std::string::npos || line.find("Date") != std::string::npos;
        // These names count just at the start of the text: a line of two tabs and "Hour: 5" is
        // dropped because "Hour:" matches at position 2, but the same word later in a line does
        // not drop it. "Time" and "Date", by contrast, drop a line wherever they occur.
        for (const char* field : {"Year:", "Month:", "Day:", "Hour:", "Minute:", "Second:", "Millisecond:"})
            timed = timed || (key != std::string::npos && line.compare(key, std::strlen(field), field) == 0);
        if (!timed) out += line + "\n";
    }
    return out;
}

TEST(ShadingRefusals, LoadedModuleRefusesAndChangesNothing) {
    const char* path = std::getenv("ORVAN_MODULE");
    ASSERT_NE(path, nullptr);
    // RTLD_NOW resolves the module's undefined functions at once, so a missing one fails here with
    // a message instead of during a call. RTLD_LOCAL keeps its names out of the global lookup;
    // this program defines functions with the same names, and the lookups below ask the module's
    // own handle.
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    ShadingApi api;
// The #name part turns each entry of the list into the exported name, so Create is looked up as
// OrvanFbxExporter_Create. A name that is not found leaves null in its slot, and the second pass
// over the list reports which one.
#define ORVAN_SLOT(name) \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(module, "OrvanFbxExporter_" #name));
    ORVAN_SHADING_TEST_FUNCTIONS(ORVAN_SLOT)
#undef ORVAN_SLOT
#define ORVAN_SLOT(name) ASSERT_NE(reinterpret_cast<void*>(api.name), nullptr) << #name;
    ORVAN_SHADING_TEST_FUNCTIONS(ORVAN_SLOT)
#undef ORVAN_SLOT
    orvan::testing::ScratchFolder folder;
    int onStack = 0;
    const ShadingHandles h = MakeHandles(api, &onStack);
    ASSERT_TRUE(h.material && h.texture && h.camera && h.light && h.node);
    // Both dumps save to the same path, the second overwriting the first, so the comparison is
    // between the texts held in memory. The scene is read through Save because the program's own
    // kit functions do not see the objects inside the module.
    RunBadCalls(BadCalls(api, h), [&] { return SavedScene(api, folder.Path() + "/scene.fbx"); });
    api.Destroy();
    // The context is destroyed before the module is unloaded, since afterwards the pointers in
    // `api` lead to code that is no longer there.
    EXPECT_EQ(dlclose(module), 0);
}

#endif  // !_WIN32

// ---- Running out of memory

// Objects of the kinds these calls make, alive anywhere in the process.
int Instances() {
    // The sum covers nodes too, because a camera or light made with a null node argument also
    // creates one. The test below compares two sums, so objects that were alive beforehand do not
    // matter.
    int count = 0;
    for (const FbxClassId* id : {&FbxSurfacePhong::ClassId, &FbxFileTexture::ClassId, &FbxCamera::ClassId,
                                 &FbxLight::ClassId, &FbxNode::ClassId})
        count += id->GetInstanceCount();
    return count;
}

// Fails every allocation of a creating call in turn: the call answers null
// and leaves no object behind, or it answers the object.
TEST_F(LinkedContext, CreatorsUndoTheirWorkWhenMemoryRunsOut) {
    const void* hostHandle = mApi.CreateNode(nullptr, "Host");
    auto* host = FbxCast<FbxNode>(Obj(hostHandle));
    ASSERT_NE(host, nullptr);
    struct Creator {
        const char* name;
        std::function<const void*()> create;
    };
    const std::vector<Creator> creators = {
        {"material", [&] { return static_cast<const void*>(mApi.CreatePhongMaterial("M", 1, 0, 0)); }},
        {"texture", [&] { return static_cast<const void*>(mApi.CreateTexture("t.png", "T", 1, 1)); }},
        {"camera", [&] { return static_cast<const void*>(mApi.CameraCreate("C", nullptr, 1, 100, 40)); }},
        {"camera on a node",
         [&] { return static_cast<const void*>(mApi.CameraCreate("C", As<1>(mApi.CameraCreate, hostHandle), 1, 100, 40)); }},
        {"light", [&] { return static_cast<const void*>(mApi.LightCreate("L", nullptr, 2, 1, 1, 1, 9, true, false)); }},
        {"light on a node",
         [&] {
             return static_cast<const void*>(
                 mApi.LightCreate("L", As<1>(mApi.LightCreate, hostHandle), 2, 1, 1, 1, 9, true, false));
         }},
    };
    for (const Creator& c : creators) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.create(), nullptr);  // names and caches in place before counting
        // Tells whether the last pass really had an allocation fail. It starts as true so that the
        // loop runs at least once.
        bool injected = true;
        // What a half-made call could leave: objects in the scene, nodes
        // under the root, the host node's attributes.
        const auto shape = [&] {
            // Joins the counts and the address of the host's current attribute in one text. The
            // address matters for the calls on the host node: an attribute swapped for another
            // leaves the count at 1, but the address differs.
            return std::to_string(ExportContextScene()->GetRootProperty().GetSrcObjectCount()) + " " +
                   std::to_string(ExportContextScene()->GetRootNode()->GetChildCount()) + " " +
                   std::to_string(host->GetNodeAttributeCount()) + " " +
                   std::to_string(reinterpret_cast<uintptr_t>(host->GetNodeAttribute()));
        };
        std::string before = shape();
        // Pass n makes allocation n fail, so the failure moves one step further through the call
        // each time. When the call finishes before reaching n, nothing was injected and the loop
        // ends. The limit of 5000 stops a call that would otherwise fail without end.
        for (long n = 1; injected && n < 5000; ++n) {
            SCOPED_TRACE(n);
            // Measured anew in each pass, because a pass that succeeds in spite of a failed
            // allocation leaves its objects alive.
            const int objectsBefore = Instances();
            const void* result;
            {
                // The inner block ends the counter's life before Instances and shape are called.
                // Those build strings and would themselves allocate, so they must run with normal
                // memory. Injected has to be read while the counter still exists.
                orvan::testing::CountingAllocator counter;
                counter.FailAt(n);
                ::testing::internal::CaptureStderr();
                result = c.create();
                (void)::testing::internal::GetCapturedStderr();
                injected = counter.Injected();
            }
            if (!result) {
                // A null answer is acceptable just when an allocation failed. It must then leave
                // the number of objects and the shape as they were, including the host node's
                // former camera or light.
                EXPECT_TRUE(injected);
                EXPECT_EQ(Instances(), objectsBefore);
                EXPECT_EQ(shape(), before);
            } else {
                // A call may get over a failed allocation and still return its object. The scene
                // has then grown, so the new state becomes the one that the next failure must
                // restore.
                before = shape();
            }
        }
        // Separates the two ways out of the loop: the call has run once with no failure, or the
        // limit was reached first, which fails here.
        EXPECT_FALSE(injected);
    }
}

// ---- Saved textures

// The objects, "Definitions" counts and connections of a saved binary file,
// each connection by the names of its ends; an end the file does not hold
// reads "missing".
std::vector<std::string> SavedOutline(const std::string& path) {
    std::vector<std::string> outline;
    orvan::testing::FbxBinaryFile file;
    std::string error;
    if (!orvan::testing::ReadFbxBinary(orvan::testing::ReadFileBytes(path), file, error) || file.sections.empty())
        return {"unreadable: " + error};
    const orvan::testing::FbxBinarySection& section = file.sections[0];
    // Connections refer to objects by number. Zero is entered beforehand because it stands for the
    // scene's root, which has no record among the objects, and would otherwise read as missing.
    std::map<int64_t, std::string> names{{0, "root"}};
    if (const orvan::testing::FbxBinaryRecord* objects = section.Find("Objects"))
        for (const orvan::testing::FbxBinaryRecord& r : objects->children)
            if (r.values.size() > 1) {
                // The first value of an object record is its number and the second its name. The
                // names are gathered before the connections are read further down, so the order of
                // the sections in the file does not matter.
                names[r.values[0].integer] = r.values[1].Text();
                outline.push_back("object " + r.values[1].Text());
            }
    if (const orvan::testing::FbxBinaryRecord* definitions = section.Find("Definitions"))
        for (const orvan::testing::FbxBinaryRecord& r : definitions->children)
            if (r.name == "ObjectType" && !r.values.empty() && r.Find("Count"))
                outline.push_back("count " + r.values[0].Text() + " " +
                                  std::to_string(r.Find("Count")->values.at(0).integer));
    if (const orvan::testing::FbxBinaryRecord* connections = section.Find("Connections"))
        for (const orvan::testing::FbxBinaryRecord& c : connections->children) {
            std::string text = "C";
            for (const orvan::testing::FbxBinaryValue& v : c.values) {
                // Values of type L are 64-bit integers, here the object numbers, and are replaced
                // by names; the rest is copied as text. A link to a property so becomes "C OP
                // Texture::RedTexture Material::Red DiffuseColor". With numbers left out, two
                // separate saves can be compared.
                if (v.type != 'L') {
                    text += " " + v.Text();
                    continue;
                }
                const auto found = names.find(v.integer);
                text += " " + (found == names.end() ? std::string("missing") : found->second);
            }
            outline.push_back(text);
        }
    // Sorting removes the order in which the objects and connections were written, so two outlines
    // differ just when their contents do.
    std::sort(outline.begin(), outline.end());
    return outline;
}

// A texture set on a material after the material joined the mesh's node is
// saved as one set before: its Texture and Video objects, counted, and
// connections that name only objects the file holds.
TEST_F(LinkedContext, ATextureSetBeforeOrAfterItsMaterialJoinsTheMeshIsSavedAlike) {
    FbxBindBuiltInWriters();
    orvan::testing::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    static const double kPoints[3 * 3] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    static const int kTriangle[3] = {0, 1, 2};
    std::vector<std::string> outlines[2];
    for (int after : {0, 1}) {
        SCOPED_TRACE(after ? "texture after the material joined" : "texture before");
        ::testing::internal::CaptureStdout();
        // Each pass starts with a new context, so the second file cannot contain objects from the
        // first. The context of the last pass is left for TearDown.
        mApi.Destroy();
        mApi.Create();
        OrvanFbxNode* node = OrvanFbxExporter_CreateNode(nullptr, "Cube");
        OrvanFbxMesh* mesh = OrvanFbxExporter_MeshCreate("CubeMesh", node);
        OrvanFbxSurfaceMaterial* material = mApi.CreatePhongMaterial("Red", 1, 0, 0);
        OrvanFbxTexture* texture = mApi.CreateTexture("red.png", "RedTexture", 0, 0);
        ASSERT_TRUE(node && mesh && material && texture);
        OrvanFbxExporter_MeshSetVertices(mesh, kPoints, 3);
        OrvanFbxExporter_MeshAddTriangles(mesh, 0, kTriangle, 1);
        if (!after) mApi.MaterialSetTexture(material, texture, 0);
        // This is the step at which the material joins the mesh's node. The texture is set either
        // just before or just after it, depending on the pass, and the rest of the scene is
        // identical. The expected 0 is the answer for the first material of the mesh.
        EXPECT_EQ(OrvanFbxExporter_MeshAddMaterial(mesh, material), 0);
        if (after) mApi.MaterialSetTexture(material, texture, 0);
        const std::string path = scratch.At(after ? "after.fbx" : "before.fbx");
        const bool saved = mApi.Save(path.c_str(), 0);
        (void)::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(saved);
        outlines[after] = SavedOutline(path);
    }
    // The outline of the first pass is checked against fixed entries before the two are compared,
    // since two files lacking the same objects would be equal too. An unreadable file gives a
    // one-line outline and fails here. Each entry must occur exactly once, so a Video or
    // connection written twice is caught as well.
    for (const char* entry : {"object Texture::RedTexture", "object Video::RedTexture", "count Texture 1",
                              "count Video 1", "C OP Texture::RedTexture Material::Red DiffuseColor",
                              "C OO Video::RedTexture Texture::RedTexture"}) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(std::count(outlines[0].begin(), outlines[0].end(), entry), 1);
    }
    for (const std::string& entry : outlines[0]) EXPECT_EQ(entry.find("missing"), std::string::npos) << entry;
    EXPECT_EQ(outlines[1], outlines[0]);
}

}  // namespace
