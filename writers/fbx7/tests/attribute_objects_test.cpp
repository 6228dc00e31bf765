/*
 * Checks what the FBX 7 writer puts in a file for node attributes, geometries and blend shapes,
 * and how a scene is fitted to older versions and back. The first fixtures run single writer
 * methods through a callback that lends the writer a field file, then read the binary records
 * back, or compare raw bytes while allocations fail one by one. The next group calls the
 * preparation and its undo around checks of flags, properties and curves. The last saves a small
 * scene, through the attribute loop against golden files or through the exporter.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "animation/evaluation/anim_curve_node.h"
#include "core/affine_matrix.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/boundary.h"
#include "geometry/character.h"
#include "geometry/constraint_aim.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "geometry/nurbs.h"
#include "geometry/nurbs_curve.h"
#include "geometry/nurbs_surface.h"
#include "geometry/patch.h"
#include "geometry/shape.h"
#include "geometry/trim_nurbs_surface.h"
#include "io/fbx/array_compressor.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "io/exporter.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "nodes/camera.h"
#include "nodes/camera_stereo.h"
#include "nodes/camera_switcher.h"
#include "nodes/light.h"
#include "nodes/line.h"
#include "nodes/node.h"
#include "nodes/null.h"
#include "nodes/skeleton.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "shading/procedural_texture.h"
#include "testing/anim_scene.h"
#include "testing/counting_alloc.h"
#include "testing/failing_stream.h"
#include "testing/fbx_ascii_checker.h"
#include "testing/golden_files.h"
#include "writers/builtin_writers.h"
#include "writers/fbx7/writer_fbx7_impl.h"

namespace orvan {
namespace {

using testing::FbxBinaryRecord;
using testing::FbxBinaryValue;
using Records = std::vector<FbxBinaryRecord>;

// The names in file order with repeats kept, so that one comparison checks which fields there are,
// their order and how often each comes.
std::vector<std::string> Names(const Records& records) {
    std::vector<std::string> names;
    for (const FbxBinaryRecord& r : records) names.push_back(r.name);
    return names;
}

// The first record of that name, or null. The pointer leads into `records`, so the caller has to
// keep that vector alive and unchanged while using it. Where a name repeats, as in a stereo camera
// with two eyes, the later ones are not reached this way.
const FbxBinaryRecord* Find(const Records& records, const std::string& name) {
    for (const FbxBinaryRecord& r : records)
        if (r.name == name) return &r;
    return nullptr;
}

/// The values of an array, inflated when it is stored deflated.
template <typename T>
std::vector<T> ArrayValues(const FbxBinaryValue& value) {
    // Sized by the count the file declares; the stored bytes then have to fill it exactly. Three
    // doubles, for example, need 24 bytes, either as stored or after inflating.
    std::vector<T> out(value.arrayCount);
    const size_t bytes = out.size() * sizeof(T);
    // In and out for `uncompress`: the room in `out` before the call, the bytes really produced
    // after it. Comparing it with `bytes` afterwards catches a stream that inflates to less than
    // the declared count.
    uLongf inflated = static_cast<uLongf>(bytes);
    const bool whole =
        value.arrayEncoding == 0
            ? value.bytes.size() == bytes
            : value.arrayEncoding == 1 && !out.empty() &&
                  uncompress(reinterpret_cast<Bytef*>(out.data()), &inflated, value.bytes.data(),
                             static_cast<uLong>(value.bytes.size())) == Z_OK &&
                  inflated == bytes;
    // Reached by a raw array of the wrong size, a deflated one that does not inflate to the full
    // size, a deflated one that declares no values, and an encoding other than 0 and 1. The empty
    // result lets the test go on to its next checks after the failure is recorded.
    if (!whole) {
        ADD_FAILURE() << "array of " << value.arrayCount << " values in " << value.bytes.size() << " bytes";
        return {};
    }
    // The deflated case has filled `out` already. An empty raw array is a good one, but its data
    // pointers may be null, which `memcpy` must not be given even for zero bytes.
    if (value.arrayEncoding == 0 && !out.empty()) std::memcpy(out.data(), value.bytes.data(), bytes);
    return out;
}

/// The one array value of a field, as doubles or ints.
std::vector<double> Doubles(const Records& records, const std::string& name) {
    const FbxBinaryRecord* r = Find(records, name);
    // A missing field, a field with a second value and one of another type are test failures here.
    // Single doubles have the type 'D' and are read with Values instead.
    if (!r || r->values.size() != 1 || r->values[0].type != 'd') {
        ADD_FAILURE() << name << ": no double array";
        return {};
    }
    return ArrayValues<double>(r->values[0]);
}

// The counterpart of Doubles for 32-bit arrays of type 'i', with the same failures and the same
// empty result after them.
std::vector<int32_t> Ints(const Records& records, const std::string& name) {
    const FbxBinaryRecord* r = Find(records, name);
    if (!r || r->values.size() != 1 || r->values[0].type != 'i') {
        ADD_FAILURE() << name << ": no int array";
        return {};
    }
    return ArrayValues<int32_t>(r->values[0]);
}

/// The values of a field as text: "I124", "D0.5", "SLight".
std::vector<std::string> Values(const Records& records, const std::string& name) {
    std::vector<std::string> out;
    const FbxBinaryRecord* r = Find(records, name);
    // A missing field fails the test, while a field without values gives an empty list and no
    // failure. Tests that expect an empty list rely on this: they prove that the field is there.
    if (!r) {
        ADD_FAILURE() << name << " missing";
        return out;
    }
    for (const FbxBinaryValue& v : r->values) {
        switch (v.type) {
            case 'I': out.push_back("I" + std::to_string(v.integer)); break;
            case 'D': {
                char text[64];
                // `%g` drops trailing zeros and keeps six significant digits: 2.5 becomes "D2.5"
                // and 1.0 becomes "D1". Doubles that differ further down look the same here.
                std::snprintf(text, sizeof text, "D%g", v.real);
                out.push_back(text);
                break;
            }
            case 'S': out.push_back("S" + v.Text()); break;
            // Other types, arrays among them, show as their bare letter, so a list still has one
            // entry for each value of the field.
            default: out.push_back(std::string(1, v.type));
        }
    }
    return out;
}

// Holds one writer without a stream of its own; Fields and RawWrite lend it a field file for the
// length of a callback. The scene, the settings and the writer stay the same through a test, so a
// version or setting changed halfway holds for the writes after it.
class AttributeObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mScene = FbxScene::Create(mManager, "scene");
        mSettings = FbxIOSettings::Create(mManager, "IOSRoot");
        // The writer keeps reporting into `mStatus`, which RawWrite reads and clears. The fixture
        // owns the writer and deletes it in TearDown.
        mWriter = new FbxWriter7(mManager, nullptr, 0, &mStatus);
        ASSERT_TRUE(mScene && mSettings && mWriter->GetImpl());
        // No exporter runs in these tests, so the settings are put into the writer by hand. A test
        // changes what the writer sees by setting a property on `mSettings`.
        mWriter->GetImpl()->mIOSettings = mSettings;
        // The version the tests start from. Shapes are then written in the form with a "Version"
        // field and properties; tests of the inline block change to "FBX201100" themselves.
        ASSERT_TRUE(mWriter->SetFileExportVersion(FbxString("FBX201400")));
    }
    void TearDown() override {
        // The writer was made with the manager and points to settings made from it, so it goes
        // first.
        delete mWriter;
        mManager->Destroy();
    }

    /// What `body` writes inside one object block, read back from a binary
    /// file with its arrays deflated or not; "Properties70" blocks are left
    /// out unless asked for.
    Records Fields(const std::function<void(FbxWriter7Impl&)>& body, bool withProperties = false,
                   bool compress = false) {
        FbxWriter7Impl& impl = *mWriter->GetImpl();
        // Each call writes a whole binary file with a single "Object" block and parses it again.
        // What the tests compare has therefore gone through the real file layer and not just
        // through calls that were recorded.
        const testing::WrittenFile out = testing::WriteOnStream(
            true, testing::Frame::kFile,
            [&](FbxFieldFile& file) {
                file.SetCompressArrays(compress);
                // Writer methods write through this pointer. The file lives only as long as the
                // callback, so the pointer is set just before use and cleared before the callback
                // returns.
                impl.mFieldFile = &file;
                file.FieldWriteBegin("Object");
                file.FieldWriteBlockBegin();
                body(impl);
                file.FieldWriteBlockEnd();
                file.FieldWriteEnd();
                impl.mFieldFile = nullptr;
            },
            true);
        // This looks at the status of the file alone. A writer method that refuses its object is
        // seen in its return value, which the callers catch in a variable of their own.
        EXPECT_FALSE(out.status.Error()) << out.status.GetErrorString();
        const testing::FbxBinaryFile file = testing::ReadBinary(out.bytes);
        const FbxBinaryRecord* object = file.sections.empty() ? nullptr : file.sections[0].Find("Object");
        if (!object) {
            ADD_FAILURE() << "no object block";
            return {};
        }
        // The filter works on the direct children of the block. A "Properties70" deeper down, for
        // example inside a "NodeAttribute" record, stays in that record's children.
        Records fields;
        for (const FbxBinaryRecord& r : object->children)
            if (withProperties || r.name != "Properties70") fields.push_back(r);
        return fields;
    }

    /// The bytes `body` writes in a bare binary file, and whether the writer's
    /// or the file's status says it failed.
    std::vector<uint8_t> RawWrite(const std::function<void(FbxWriter7Impl&)>& body, bool* failed) {
        FbxWriter7Impl& impl = *mWriter->GetImpl();
        // The status outlives the call, so an error left by one run of a sweep would otherwise
        // count against the next one.
        mStatus.Clear();
        const testing::WrittenFile out = testing::WriteOnStream(
            true, testing::Frame::kBare,
            [&](FbxFieldFile& file) {
                file.SetCompressArrays(false);
                impl.mFieldFile = &file;
                body(impl);
                impl.mFieldFile = nullptr;
            },
            true);
        *failed = mStatus.Error() || out.status.Error() || !out.created;
        return out.bytes;
    }

    /// Fails the n-th allocation of `body`, n = 1, 2, ... until none is
    /// injected: every run writes the good bytes or reports its failure.
    void SweepAllocations(const std::function<void(FbxWriter7Impl&)>& body) {
        // The run without injected failures comes first and gives the bytes that the later ones
        // are held against; it has to succeed or the sweep means nothing.
        bool failed = false;
        const std::vector<uint8_t> good = RawWrite(body, &failed);
        ASSERT_FALSE(failed);
        // One allocation fails in each round. If `body` makes five, rounds 1 to 5 each hit one,
        // and round 6 hits none: it has to succeed with the good bytes and ends the loop.
        for (long n = 1;; ++n) {
            SCOPED_TRACE(n);
            std::vector<uint8_t> bytes;
            bool injected = false;
            {
                // The counting allocator lives in this inner scope alone, so that the comparisons
                // and messages below do not allocate under it. `bytes` and `injected` are declared
                // outside because they are needed after it is gone.
                testing::CountingAllocator counting;
                counting.FailAt(n);
                bytes = RawWrite(body, &failed);
                injected = counting.Injected();
            }
            if (!injected) {
                EXPECT_FALSE(failed);
                EXPECT_EQ(testing::HexDiff(good, bytes), "");
                break;
            }
            // A run that reports a failure may leave any bytes behind. A run that hit a failed
            // allocation and yet reports success must have written the same bytes as the good run.
            if (!failed) {
                EXPECT_EQ(testing::HexDiff(good, bytes), "");
            }
            // Stops a body that never gets through without an injected failure, which would
            // otherwise keep the loop going forever.
            ASSERT_LT(n, 20000);
        }
    }

    // Makes a node in the scene and hangs the attribute on it; a null attribute gives a bare node.
    // The node is not put under the root node. Several writers look for a node on the attribute,
    // so calling this is what turns their output on.
    FbxNode* NodeWith(FbxNodeAttribute* attribute, const char* name = "node") {
        FbxNode* node = FbxNode::Create(mScene, name);
        EXPECT_NE(node, nullptr);
        if (node && attribute) node->SetNodeAttribute(attribute);
        return node;
    }

    FbxManager* mManager = nullptr;
    FbxScene* mScene = nullptr;
    FbxIOSettings* mSettings = nullptr;
    FbxStatus mStatus;
    FbxWriter7* mWriter = nullptr;
};

// The nine fields of a camera on a node, in file order. The stereo test appends the list twice,
// once for each eye.
const std::vector<std::string> kCameraFields = {"TypeFlags",  "GeometryVersion", "Position",   "Up",
                                                "LookAt",     "ShowInfoOnMoving", "ShowAudio", "AudioColor",
                                                "CameraOrthoZoom"};

// ---- Nulls, skeletons, cameras and lights

TEST_F(AttributeObjectsTest, TypeFlagsComeFromTheNodeOrTheAttribute) {
    // A null's flags do not depend on the object: the same single flag is written for a real null
    // and for a null pointer.
    FbxNull* null = FbxNull::Create(mScene, "null");
    Records fields = Fields([&](FbxWriter7Impl& w) { w.WriteNullAttribute(null); });
    EXPECT_EQ(Values(fields, "TypeFlags"), (std::vector<std::string>{"SNull"}));
    fields = Fields([&](FbxWriter7Impl& w) { w.WriteNullAttribute(nullptr); });
    EXPECT_EQ(Values(fields, "TypeFlags"), (std::vector<std::string>{"SNull"}));

    // Roots and effectors on a node get three flags, the two limb types one. An empty `flags`
    // stands for no field at all, which the loop checks on the whole block, since Values would
    // fail on a missing field.
    const struct {
        FbxSkeletonType type;
        bool onNode;
        std::vector<std::string> flags;
    } kCases[] = {
        {eFbxSkeletonRoot, true, {"SNull", "SSkeleton", "SRoot"}},
        {eFbxSkeletonEffector, true, {"SNull", "SSkeleton", "SRoot"}},
        {eFbxSkeletonLimb, true, {"SSkeleton"}},
        {eFbxSkeletonLimbNode, true, {"SSkeleton"}},
        {eFbxSkeletonRoot, false, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.type << (c.onNode ? " on a node" : " alone"));
        // A new skeleton for each case, so that the last one, which has no node, does not inherit
        // the node of an earlier case.
        FbxSkeleton* skeleton = FbxSkeleton::Create(mScene, "bone");
        skeleton->SetSkeletonType(c.type);
        if (c.onNode) NodeWith(skeleton);
        fields = Fields([&](FbxWriter7Impl& w) { w.WriteSkeletonAttribute(skeleton); });
        if (c.flags.empty())
            EXPECT_TRUE(fields.empty());
        else
            EXPECT_EQ(Values(fields, "TypeFlags"), c.flags);
    }
}

TEST_F(AttributeObjectsTest, CameraFieldsInOrderAndNothingWithoutANode) {
    FbxCamera* camera = FbxCamera::Create(mScene, "camera");
    ASSERT_NE(camera, nullptr);
    // The three vectors differ from each other, so that a position written where the look-at point
    // belongs would show.
    camera->Position.Set(FbxDouble3{{1, 2, 3}});
    camera->UpVector.Set(FbxDouble3{{0, 1, 0}});
    camera->InterestPosition.Set(FbxDouble3{{4, 5, 6}});
    camera->ShowAudio.Set(true);
    camera->ShowInfoOnMoving.Set(false);
    camera->AudioColor.Set(FbxDouble3{{0, 0.5, 1}});
    camera->OrthoZoom.Set(2.5);

    // Starts as true, so that the false checked below must have come from the call. The camera is
    // on no node yet, and the writer then refuses it before its first field.
    bool written = true;
    Records fields = Fields([&](FbxWriter7Impl& w) { written = w.WriteCameraAttribute(camera); });
    EXPECT_FALSE(written);
    EXPECT_TRUE(fields.empty());

    // The same camera on a node is written in full. The change between the two calls is the node,
    // so the node is what decides.
    NodeWith(camera);
    fields = Fields([&](FbxWriter7Impl& w) { written = w.WriteCameraAttribute(camera); });
    EXPECT_TRUE(written);
    EXPECT_EQ(Names(fields), kCameraFields);
    EXPECT_EQ(Values(fields, "TypeFlags"), (std::vector<std::string>{"SCamera"}));
    EXPECT_EQ(Values(fields, "GeometryVersion"), (std::vector<std::string>{"I124"}));
    EXPECT_EQ(Values(fields, "Position"), (std::vector<std::string>{"D1", "D2", "D3"}));
    EXPECT_EQ(Values(fields, "Up"), (std::vector<std::string>{"D0", "D1", "D0"}));
    EXPECT_EQ(Values(fields, "LookAt"), (std::vector<std::string>{"D4", "D5", "D6"}));
    // The flags are written as integers: false as 0 and true as 1.
    EXPECT_EQ(Values(fields, "ShowInfoOnMoving"), (std::vector<std::string>{"I0"}));
    EXPECT_EQ(Values(fields, "ShowAudio"), (std::vector<std::string>{"I1"}));
    EXPECT_EQ(Values(fields, "AudioColor"), (std::vector<std::string>{"D0", "D0.5", "D1"}));
    EXPECT_EQ(Values(fields, "CameraOrthoZoom"), (std::vector<std::string>{"D2.5"}));
}

TEST_F(AttributeObjectsTest, StereoCameraNestsBothEyesAndEmbedsOnlyWhenAsked) {
    FbxCameraStereo* stereo = FbxCameraStereo::Create(mScene, "stereo");
    FbxCamera* left = FbxCamera::Create(mScene, "left");
    FbxCamera* right = FbxCamera::Create(mScene, "right");
    ASSERT_TRUE(stereo && left && right);
    ASSERT_TRUE(stereo->SetLeftCamera(left));
    ASSERT_TRUE(stereo->SetRightCamera(right));

    bool written = true;
    // The rig is on no node yet: nothing is written and the result is false, as for a plain
    // camera.
    EXPECT_TRUE(Fields([&](FbxWriter7Impl& w) { written = w.WriteCameraStereoAttribute(stereo); }).empty());
    EXPECT_FALSE(written);

    NodeWith(stereo, "rig");
    // An eye on no node adds nothing.
    std::vector<std::string> expected = {"TypeFlags", "Version"};
    EXPECT_EQ(Names(Fields([&](FbxWriter7Impl& w) { written = w.WriteCameraStereoAttribute(stereo); })), expected);
    EXPECT_TRUE(written);

    // Once the eyes have nodes, their fields follow in the same block and are not wrapped in
    // blocks of their own. The list grows to 2 + 9 + 9 = 20 names.
    NodeWith(left, "leftNode");
    NodeWith(right, "rightNode");
    // Embedding is still off at this point, so the list has no "PrecompFileContent" between
    // "Version" and the first eye.
    expected.insert(expected.end(), kCameraFields.begin(), kCameraFields.end());
    expected.insert(expected.end(), kCameraFields.begin(), kCameraFields.end());
    Records fields = Fields([&](FbxWriter7Impl& w) { (void)w.WriteCameraStereoAttribute(stereo); });
    EXPECT_EQ(Names(fields), expected);
    // With three "TypeFlags" fields in the block Find gives the first, but "Version" comes once,
    // from the rig itself.
    EXPECT_EQ(Values(fields, "Version"), (std::vector<std::string>{"I100"}));

    // Embedding on, but no such file: the field stays without a value.
    stereo->PrecompFileName.Set(FbxString("/nonexistent/precomp.txt"));
    // Read by the writer through the settings pointer set in SetUp, so it takes effect on the next
    // write.
    mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
    fields = Fields([&](FbxWriter7Impl& w) { (void)w.WriteCameraStereoAttribute(stereo); });
    // The content field comes third, after "TypeFlags" and "Version" and before the eyes. The
    // length check protects the index below it.
    ASSERT_GE(fields.size(), 3u);
    EXPECT_EQ(fields[2].name, "PrecompFileContent");
    EXPECT_TRUE(fields[2].values.empty());
}

TEST_F(AttributeObjectsTest, SwitcherAndLightWriteTheirFixedFields) {
    FbxCameraSwitcher* switcher = FbxCameraSwitcher::Create(mScene, "switcher");
    ASSERT_NE(switcher, nullptr);
    // The index comes back as "CameraId", while "CameraName" holds the fixed number 100 and not a
    // name.
    switcher->SetDefaultCameraIndex(3);
    Records fields = Fields([&](FbxWriter7Impl& w) { w.WriteCameraSwitcherAttribute(switcher); });
    EXPECT_EQ(Names(fields),
              (std::vector<std::string>{"Version", "Name", "CameraId", "CameraName", "CameraIndexName"}));
    EXPECT_EQ(Values(fields, "Version"), (std::vector<std::string>{"I101"}));
    EXPECT_EQ(Values(fields, "Name"), (std::vector<std::string>{"SModel::Camera Switcher"}));
    EXPECT_EQ(Values(fields, "CameraId"), (std::vector<std::string>{"I3"}));
    EXPECT_EQ(Values(fields, "CameraName"), (std::vector<std::string>{"I100"}));
    // No names have been added, yet the field is written without values. Values would record a
    // failure if the field were missing.
    EXPECT_TRUE(Values(fields, "CameraIndexName").empty());

    // The names become values of the one "CameraIndexName" field, in the order they were added.
    switcher->AddCameraName("front");
    switcher->AddCameraName("side");
    fields = Fields([&](FbxWriter7Impl& w) { (void)w.WriteCameraSwitcherAttribute(switcher); });
    EXPECT_EQ(Values(fields, "CameraIndexName"), (std::vector<std::string>{"Sfront", "Sside"}));

    FbxLight* light = FbxLight::Create(mScene, "light");
    NodeWith(light);
    fields = Fields([&](FbxWriter7Impl& w) { w.WriteLightAttribute(light); });
    EXPECT_EQ(Names(fields), (std::vector<std::string>{"TypeFlags", "GeometryVersion"}));
    EXPECT_EQ(Values(fields, "TypeFlags"), (std::vector<std::string>{"SLight"}));
    EXPECT_EQ(Values(fields, "GeometryVersion"), (std::vector<std::string>{"I124"}));
}


// ---- NURBS, patches, curves, lines, trimmed surfaces and boundaries

/// A 4 x 4 grid of weight 1 (point i at (i, 2i, 3i)), order 4 both ways,
/// open in U and periodic in V, knots counting up.
template <typename Surface, typename Form>
Surface* Grid4x4(FbxScene* scene) {
    Surface* s = Surface::Create(scene, "grid");
    EXPECT_NE(s, nullptr);
    // The order is 4 in U and 3 in V. Together with the steps 5 and 6, the two forms and V knots
    // that start at 10, this makes the directions tell apart, so that an exchange of U and V shows
    // in each of those fields.
    s->SetOrder(4, 3);
    // Plain numbers are cast because the two surface classes have enums of their own. The tests
    // read 2 back as "Open" and 0 as "Periodic".
    EXPECT_TRUE(s->InitControlPoints(4, static_cast<Form>(2), 4, static_cast<Form>(0)));
    s->SetStep(5, 6);
    // The first coordinate of a point is its index in the grid, so a test can tell from one number
    // which point was written where.
    for (int i = 0; i < 16; ++i) s->SetControlPointAt(FbxVector4(i, 2 * i, 3 * i, 1), i);
    for (int i = 0; i < s->GetUKnotCount(); ++i) s->GetUKnotVector()[i] = i;
    for (int i = 0; i < s->GetVKnotCount(); ++i) s->GetVKnotVector()[i] = 10 + i;
    return s;
}

// The grid as the file should hold it: 16 points of four doubles, weight included, in the order of
// the scene's control points.
std::vector<double> GridPoints() {
    std::vector<double> points;
    for (int i = 0; i < 16; ++i) points.insert(points.end(), {double(i), 2.0 * i, 3.0 * i, 1.0});
    return points;
}

TEST_F(AttributeObjectsTest, NurbsWritesItsGridKnotsAndMultiplicities) {
    auto* nurbs = Grid4x4<FbxNurbs, FbxNurbs::EType>(mScene);
    nurbs->SetSurfaceMode(2);
    // One multiplicity is changed, so that the check sees the vector of the object and not a row
    // of ones.
    nurbs->GetVMultiplicityVector()[3] = 2;
    const Records fields = Fields([&](FbxWriter7Impl& w) { w.WriteNurbs(nurbs); });
    EXPECT_EQ(Names(fields), (std::vector<std::string>{"NurbVersion", "SurfaceDisplay", "NurbOrder", "Dimensions",
                                                       "Step", "Form", "Points", "MultiplicityU", "MultiplicityV",
                                                       "KnotVectorU", "KnotVectorV", "GeometryVersion"}));
    EXPECT_EQ(Values(fields, "NurbVersion"), (std::vector<std::string>{"I200"}));
    // The field holds the surface mode first and then the two steps: 2, 5 and 6.
    EXPECT_EQ(Values(fields, "SurfaceDisplay"), (std::vector<std::string>{"I2", "I5", "I6"}));
    EXPECT_EQ(Values(fields, "NurbOrder"), (std::vector<std::string>{"I4", "I3"}));
    EXPECT_EQ(Values(fields, "Dimensions"), (std::vector<std::string>{"I4", "I4"}));
    EXPECT_EQ(Values(fields, "Form"), (std::vector<std::string>{"SOpen", "SPeriodic"}));
    EXPECT_EQ(Doubles(fields, "Points"), GridPoints());
    EXPECT_EQ(Ints(fields, "MultiplicityV"), (std::vector<int32_t>{1, 1, 1, 2}));
    EXPECT_EQ(Doubles(fields, "KnotVectorU").size(), static_cast<size_t>(nurbs->GetUKnotCount()));
    EXPECT_EQ(Doubles(fields, "KnotVectorV").front(), 10.0);

    // A surface whose control points were never set up gets no field at all, not even its version.
    FbxNurbs* empty = FbxNurbs::Create(mScene, "empty");
    EXPECT_TRUE(Fields([&](FbxWriter7Impl& w) { w.WriteNurbs(empty); }).empty());
}

TEST_F(AttributeObjectsTest, FlaggedNurbsIsWrittenExchangedAndTheSceneKeepsItsOwn) {
    // The node will carry the surface, while the NURBS stays on no node. The loop so covers the
    // exchange for an attribute with a node and for one without.
    FbxNode* node = NodeWith(nullptr);
    auto* nurbs = Grid4x4<FbxNurbs, FbxNurbs::EType>(mScene);
    auto* surface = Grid4x4<FbxNurbsSurface, FbxNurbsSurface::ENurbsType>(mScene);
    node->SetNodeAttribute(surface);
    for (FbxGeometry* g : {static_cast<FbxGeometry*>(nurbs), static_cast<FbxGeometry*>(surface)}) {
        SCOPED_TRACE(g->GetClassId().GetName());
        const bool isNurbs = g == nurbs;
        if (isNurbs)
            nurbs->SetFlipUV(true);
        else
            surface->SetFlipUV(true);
        const Records fields = Fields([&](FbxWriter7Impl& w) {
            if (isNurbs)
                (void)w.WriteNurbs(nurbs);
            else
                (void)w.WriteNurbsSurface(surface);
        });
        // The grid's orders 4 and 3 come out as 3 and 4; steps, forms and knot vectors change
        // places in the same way.
        EXPECT_EQ(Values(fields, isNurbs ? "NurbOrder" : "NurbsSurfaceOrder"), (std::vector<std::string>{"I3", "I4"}));
        EXPECT_EQ(Values(fields, "Step"), (std::vector<std::string>{"I6", "I5"}));
        EXPECT_EQ(Values(fields, "Form"), (std::vector<std::string>{"SPeriodic", "SOpen"}));
        EXPECT_EQ(Doubles(fields, "KnotVectorU").front(), 10.0);
        EXPECT_EQ(Doubles(fields, "KnotVectorV").front(), 0.0);
        // Point (u', v') of the copy is the scene's point (v', u').
        const std::vector<double> points = Doubles(fields, "Points");
        // 16 points of four doubles. Without this check the two indices below could lead past the
        // end.
        ASSERT_EQ(points.size(), 64u);
        // Written point 1 is u' = 1, v' = 0, which is the scene's u = 0, v = 1. With four points
        // in a row that is point 1 * 4 + 0 = 4, and its first coordinate is 4.
        EXPECT_EQ(points[1 * 4], 4.0);
        // The other way round: written point 4 is u' = 0, v' = 1, the scene's u = 1, v = 0, so
        // point 1.
        EXPECT_EQ(points[4 * 4], 1.0);
    }
    // The exchange is done on a copy. Orders and points of the scene's objects are still as
    // Grid4x4 made them.
    EXPECT_EQ(nurbs->GetUOrder(), 4);
    EXPECT_EQ(nurbs->GetControlPointAt(1)[0], 1.0);
    EXPECT_EQ(surface->GetUOrder(), 4);
    // The copy joined the node only while it was written.
    EXPECT_EQ(node->GetNodeAttributeCount(), 1);
    EXPECT_EQ(node->GetNodeAttribute(), surface);
}

TEST_F(AttributeObjectsTest, NurbsSurfaceEndsWithFlipNormals) {
    auto* surface = Grid4x4<FbxNurbsSurface, FbxNurbsSurface::ENurbsType>(mScene);
    surface->SetFlipNormals(true);
    const Records fields = Fields([&](FbxWriter7Impl& w) { w.WriteNurbsSurface(surface); });
    const std::vector<std::string> names = Names(fields);
    // The first ten names and the last one are compared. What may stand between the knots and
    // "FlipNormals" is left open, so further geometry fields there do not break the test.
    ASSERT_GE(names.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 10),
              (std::vector<std::string>{"Type", "NurbsSurfaceVersion", "SurfaceDisplay", "NurbsSurfaceOrder",
                                        "Dimensions", "Step", "Form", "Points", "KnotVectorU", "KnotVectorV"}));
    EXPECT_EQ(names.back(), "FlipNormals");
    EXPECT_EQ(Values(fields, "Type"), (std::vector<std::string>{"SNurbsSurface"}));
    EXPECT_EQ(Values(fields, "FlipNormals"), (std::vector<std::string>{"I1"}));
    EXPECT_EQ(Doubles(fields, "Points"), GridPoints());
}

TEST_F(AttributeObjectsTest, PatchNamesItsTypesAndSkipsUnknownOnes) {
    FbxPatch* patch = FbxPatch::Create(mScene, "patch");
    // The V type is 7, which has no name in the file: the field then holds the name of the U type
    // alone, and not a placeholder for the other.
    ASSERT_TRUE(patch->InitControlPoints(2, FbxPatch::eBezier, 2, static_cast<FbxPatch::EType>(7)));
    patch->SetClosed(false, true);
    patch->SetUCapped(true, false);
    patch->SetVCapped(false, true);
    // The weight of 0.5 is there to show that it is left out: "Points" has 12 doubles for four
    // points, not 16.
    for (int i = 0; i < 4; ++i) patch->SetControlPointAt(FbxVector4(i, 0, 1, 0.5), i);
    const Records fields = Fields([&](FbxWriter7Impl& w) { w.WritePatch(patch); });
    const std::vector<std::string> names = Names(fields);
    ASSERT_GE(names.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 9),
              (std::vector<std::string>{"PatchVersion", "SurfaceDisplay", "PatchType", "Dimensions", "Step", "Closed",
                                        "UCapped", "VCapped", "Points"}));
    EXPECT_EQ(Values(fields, "PatchType"), (std::vector<std::string>{"SBezier"}));
    EXPECT_EQ(Values(fields, "Closed"), (std::vector<std::string>{"I0", "I1"}));
    EXPECT_EQ(Values(fields, "UCapped"), (std::vector<std::string>{"I1", "I0"}));
    EXPECT_EQ(Values(fields, "VCapped"), (std::vector<std::string>{"I0", "I1"}));
    // Three doubles a point: no weight.
    EXPECT_EQ(Doubles(fields, "Points"), (std::vector<double>{0, 0, 1, 1, 0, 1, 2, 0, 1, 3, 0, 1}));
}

TEST_F(AttributeObjectsTest, CurveFormsRationalAndKnots) {
    // One weight, that of the middle point, decides "Rational". A weight of 1.0000001 still counts
    // as 1 and gives 0, while 0.5 gives 1, so the writer's comparison has a tolerance between the
    // two.
    const struct {
        FbxNurbsCurve::EType form;
        double weight;
        const char* formName;
        const char* rational;
    } kCases[] = {
        {FbxNurbsCurve::eOpen, 1.0, "SOpen", "I0"},
        {FbxNurbsCurve::eClosed, 1.0 + 1e-7, "SClosed", "I0"},
        {FbxNurbsCurve::ePeriodic, 0.5, "SPeriodic", "I1"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.formName);
        FbxNurbsCurve* curve = FbxNurbsCurve::Create(mScene, "curve");
        curve->SetOrder(2);
        ASSERT_TRUE(curve->InitControlPoints(3, c.form));
        for (int i = 0; i < 3; ++i) curve->SetControlPointAt(FbxVector4(i, 1, 0, i == 1 ? c.weight : 1.0), i);
        for (int i = 0; i < curve->GetKnotCount(); ++i) curve->GetKnotVector()[i] = i;
        const Records fields = Fields([&](FbxWriter7Impl& w) { w.WriteNurbsCurve(curve); });
        const std::vector<std::string> names = Names(fields);
        // The curve's own eight fields are taken from the end of the block, because other geometry
        // fields may come before them.
        ASSERT_GE(names.size(), 8u);
        EXPECT_EQ(std::vector<std::string>(names.end() - 8, names.end()),
                  (std::vector<std::string>{"Type", "NurbsCurveVersion", "Order", "Dimension", "Form", "Rational",
                                            "Points", "KnotVector"}));
        EXPECT_EQ(Values(fields, "Form"), (std::vector<std::string>{c.formName}));
        EXPECT_EQ(Values(fields, "Rational"), (std::vector<std::string>{c.rational}));
        EXPECT_EQ(Values(fields, "Order"), (std::vector<std::string>{"I2"}));
        // Three points of four doubles; the weight is written for curves even where "Rational" is
        // 0.
        EXPECT_EQ(Doubles(fields, "Points").size(), 12u);
        EXPECT_EQ(Doubles(fields, "KnotVector").size(), static_cast<size_t>(curve->GetKnotCount()));
    }
    // A point added after the knots were made asks for a knot more than the
    // vector holds: only the knots there are written.
    FbxNurbsCurve* grown = FbxNurbsCurve::Create(mScene, "grown");
    // Order 2 with two points in an open curve makes 2 + 2 = 4 knots. Setting a third point below
    // asks for 5, while the vector still has 4.
    grown->SetOrder(2);
    ASSERT_TRUE(grown->InitControlPoints(2, FbxNurbsCurve::eOpen));
    ASSERT_TRUE(grown->SetControlPointAt(FbxVector4(5, 5, 5, 1), 2));
    const Records fields = Fields([&](FbxWriter7Impl& w) { (void)w.WriteNurbsCurve(grown); });
    EXPECT_EQ(Doubles(fields, "KnotVector").size(), 4u);

    // Without control points nothing is written, as for the surfaces.
    FbxNurbsCurve* empty = FbxNurbsCurve::Create(mScene, "empty");
    EXPECT_TRUE(Fields([&](FbxWriter7Impl& w) { w.WriteNurbsCurve(empty); }).empty());
}

TEST_F(AttributeObjectsTest, LineMarksItsEndPointsAndSkipsThoseOutOfRange) {
    FbxLine* line = FbxLine::Create(mScene, "line");
    // The end points are 1 and 3, which makes two segments of two points each.
    ASSERT_TRUE(line->InitControlPoints(4));
    for (int i = 0; i < 4; ++i) line->SetControlPointAt(FbxVector4(i, 0, 0, 1), i);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(line->AddPointIndex(i, i == 1 || i == 3));
    Records fields = Fields([&](FbxWriter7Impl& w) { w.WriteLine(line); });
    const std::vector<std::string> names = Names(fields);
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
              (std::vector<std::string>{"Type", "LineVersion", "Points", "PointsIndex"}));
    // An end point i is written as -i - 1: 1 becomes -2 and 3 becomes -4. The offset of one lets
    // point 0 be an end point too, since -0 could not be told from 0.
    EXPECT_EQ(Ints(fields, "PointsIndex"), (std::vector<int32_t>{0, -2, 2, -4}));
    EXPECT_EQ(Doubles(fields, "Points"), (std::vector<double>{0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}));
    // The scene's line keeps its own indices.
    EXPECT_EQ(line->GetPointIndexAt(1), 1);

    // The index array shrinks under its last end point: that one is skipped.
    line->SetIndexArraySize(3);
    // With three entries left, the mark for entry 3 has no entry to change. The mark for entry 1
    // still holds, so 1 is written as -2.
    fields = Fields([&](FbxWriter7Impl& w) { (void)w.WriteLine(line); });
    EXPECT_EQ(Ints(fields, "PointsIndex"), (std::vector<int32_t>{0, -2, 2}));

    FbxLine* empty = FbxLine::Create(mScene, "empty");
    EXPECT_TRUE(Fields([&](FbxWriter7Impl& w) { w.WriteLine(empty); }).empty());
}

TEST_F(AttributeObjectsTest, TrimmedSurfaceAndBoundaryNeedCurves) {
    FbxTrimNurbsSurface* trim = FbxTrimNurbsSurface::Create(mScene, "trim");
    FbxBoundary* boundary = FbxBoundary::Create(mScene, "boundary");
    ASSERT_TRUE(trim && boundary);
    // Four refusals follow, each with one more part in place: a trimmed surface with nothing, a
    // boundary with nothing, a surface without boundaries, and a boundary without curves.
    // `written` is set again by each call.
    bool written = true;
    EXPECT_TRUE(Fields([&](FbxWriter7Impl& w) { written = w.WriteTrimNurbsSurface(trim); }).empty());
    EXPECT_FALSE(written);
    EXPECT_TRUE(Fields([&](FbxWriter7Impl& w) { written = w.WriteBoundary(boundary); }).empty());
    EXPECT_FALSE(written);

    trim->SetNurbsSurface(Grid4x4<FbxNurbsSurface, FbxNurbsSurface::ENurbsType>(mScene));
    // A surface without boundaries, then with a boundary of no curve.
    EXPECT_TRUE(Fields([&](FbxWriter7Impl& w) { written = w.WriteTrimNurbsSurface(trim); }).empty());
    EXPECT_FALSE(written);
    // A boundary belongs to a trim region, so it is added between the begin and the end call.
    trim->BeginTrimRegion();
    ASSERT_TRUE(trim->AddBoundary(boundary));
    trim->EndTrimRegion();
    EXPECT_TRUE(Fields([&](FbxWriter7Impl& w) { written = w.WriteTrimNurbsSurface(trim); }).empty());
    EXPECT_FALSE(written);

    // The curve has no control points, and still the trimmed surface and the boundary are written:
    // what counts is that the boundary has a curve.
    FbxNurbsCurve* curve = FbxNurbsCurve::Create(mScene, "edge");
    ASSERT_TRUE(boundary->AddCurve(curve));
    trim->SetFlipNormals(true);
    Records fields = Fields([&](FbxWriter7Impl& w) { written = w.WriteTrimNurbsSurface(trim); });
    EXPECT_TRUE(written);
    const std::vector<std::string> names = Names(fields);
    ASSERT_GE(names.size(), 3u);
    // The start of the block is compared here and the end of it for the boundary below, where the
    // shared geometry fields come first.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"TrimmedNurbVersion", "Type", "FlipNormals"}));
    EXPECT_EQ(Values(fields, "Type"), (std::vector<std::string>{"STrimNurbsSurface"}));
    EXPECT_EQ(Values(fields, "FlipNormals"), (std::vector<std::string>{"I1"}));

    fields = Fields([&](FbxWriter7Impl& w) { written = w.WriteBoundary(boundary); });
    EXPECT_TRUE(written);
    const std::vector<std::string> boundaryNames = Names(fields);
    ASSERT_GE(boundaryNames.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(boundaryNames.end() - 2, boundaryNames.end()),
              (std::vector<std::string>{"Type", "BoundaryVersion"}));
    EXPECT_EQ(Values(fields, "Type"), (std::vector<std::string>{"SBoundary"}));
}


// ---- Shapes

/// A mesh of four points, triangles (0, 1, 2) and (2, 1, 3), blended by one
/// channel towards `shape`.
class ShapeObjectsTest : public AttributeObjectsTest {
protected:
    // Builds on the base fixture and links mesh, blend shape, channel and shape. WriteShape gets
    // its base geometry through these links; a shape outside such a chain has no base and is
    // refused.
    void SetUp() override {
        AttributeObjectsTest::SetUp();
        mMesh = FbxMesh::Create(mScene, "mesh");
        ASSERT_NE(mMesh, nullptr);
        ASSERT_TRUE(mMesh->InitControlPoints(4));
        for (int i = 0; i < 4; ++i) mMesh->SetControlPointAt(kBase[i], i);
        // The triangles share points 1 and 2. The polygon vertices are 0 1 2 2 1 3, six positions
        // for four points, which matters to the tests with normals by polygon vertex.
        for (const int* triangle : {kFirst, kSecond}) {
            mMesh->BeginPolygon();
            for (int k = 0; k < 3; ++k) mMesh->AddPolygon(triangle[k]);
            mMesh->EndPolygon();
        }
        FbxBlendShape* blendShape = FbxBlendShape::Create(mScene, "blend");
        mChannel = FbxBlendShapeChannel::Create(mScene, "channel");
        mShape = FbxShape::Create(mScene, "target");
        ASSERT_TRUE(blendShape && mChannel && mShape);
        ASSERT_GE(mMesh->AddDeformer(blendShape), 0);
        ASSERT_TRUE(blendShape->AddChannel(mChannel));
        ASSERT_TRUE(mChannel->AddTargetShape(mShape));
        ASSERT_TRUE(mShape->InitControlPoints(4));
        // The shape starts out equal to the mesh, so the offsets a test finds come from the points
        // it moves itself.
        for (int i = 0; i < 4; ++i) mShape->SetControlPointAt(kBase[i], i);
    }

    /// Normals of `geometry` in one element of the given modes.
    static FbxLayerElementNormal* AddNormals(FbxGeometryBase* geometry, FbxLayerElement::MappingInformationType mapping,
                                             FbxLayerElement::ReferenceInformationType reference,
                                             const std::vector<FbxVector4>& normals,
                                             const std::vector<int>& indices = {}) {
        FbxLayerElementNormal* element = geometry->CreateElementNormal();
        EXPECT_NE(element, nullptr);
        if (!element) return nullptr;
        element->SetMappingMode(mapping);
        element->SetReferenceMode(reference);
        for (const FbxVector4& n : normals) element->GetDirectArray().Add(n);
        // `indices` stays empty for direct normals. With eIndexToDirect there is one index for
        // each polygon vertex, leading into the normals added above.
        for (int i : indices) element->GetIndexArray().Add(i);
        return element;
    }

    // Writes the fixture's shape and returns its fields; the result of WriteShape goes to
    // `written` if the caller asks for it.
    Records ShapeFields(bool* written = nullptr) {
        return Fields([&](FbxWriter7Impl& w) {
            const bool result = w.WriteShape(mShape);
            if (written) *written = result;
        });
    }

    static constexpr int kFirst[3] = {0, 1, 2};
    static constexpr int kSecond[3] = {2, 1, 3};
    // The corners of a unit square with weight 1, in the order (0, 0), (1, 0), (0, 1), (1, 1).
    const FbxVector4 kBase[4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}};
    FbxMesh* mMesh = nullptr;
    FbxBlendShapeChannel* mChannel = nullptr;
    FbxShape* mShape = nullptr;
};

// Before C++17 a static constexpr member that is used by address needs a definition outside its
// class, and SetUp takes the addresses of both arrays. From C++17 on these lines merely repeat the
// declaration.
constexpr int ShapeObjectsTest::kFirst[3];
constexpr int ShapeObjectsTest::kSecond[3];

TEST_F(ShapeObjectsTest, EqualShapeWritesIndexZeroAndTheFirstPointsNormalOffset) {
    // The base normals all point along z. Point 0 of the shape has (0, 1, 0) instead, so its
    // offset is (0, 1, 0) - (0, 0, 1) = (0, 1, -1).
    const FbxVector4 up(0, 0, 1, 0);
    AddNormals(mMesh, FbxLayerElement::eByControlPoint, FbxLayerElement::eDirect, {up, up, up, up});
    AddNormals(mShape, FbxLayerElement::eByControlPoint, FbxLayerElement::eDirect,
               {FbxVector4(0, 1, 0, 0), up, up, up});
    bool written = false;
    const Records fields = ShapeFields(&written);
    EXPECT_TRUE(written);
    EXPECT_EQ(Names(fields), (std::vector<std::string>{"Version", "Indexes", "Vertices", "Normals"}));
    EXPECT_EQ(Values(fields, "Version"), (std::vector<std::string>{"I100"}));
    // No point moved, yet the list is not empty: it holds index 0 with a zero offset. The changed
    // normal does not put the point on the list, but as point 0 is listed anyway, its normal
    // offset is written.
    EXPECT_EQ(Ints(fields, "Indexes"), (std::vector<int32_t>{0}));
    EXPECT_EQ(Doubles(fields, "Vertices"), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(Doubles(fields, "Normals"), (std::vector<double>{0, 1, -1}));
}

TEST_F(ShapeObjectsTest, MovedPointIsWrittenAsAnOffsetThroughTheBasePivot) {
    // Point 2 moves from (0, 1, 0) to (0, 2, 0), so one index and the offset (0, 1, 0) are
    // expected.
    mShape->SetControlPointAt(FbxVector4(0, 2, 0, 1), 2);
    Records fields = ShapeFields();
    EXPECT_EQ(Ints(fields, "Indexes"), (std::vector<int32_t>{2}));
    EXPECT_EQ(Doubles(fields, "Vertices"), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(Find(fields, "Normals"), nullptr);  // the base has no normals

    FbxAffineMatrix pivot;
    // Scaling by 2 doubles the offset. The translation is part of both ends and drops out: y goes
    // from 2 * 1 + 6 = 8 to 2 * 2 + 6 = 10, a difference of 2.
    pivot.SetTRS(FbxVector4(5, 6, 7, 0), FbxVector4(0, 0, 0, 0), FbxVector4(2, 2, 2, 0));
    ASSERT_TRUE(mMesh->SetPivot(pivot));
    fields = ShapeFields();
    EXPECT_EQ(Doubles(fields, "Vertices"), (std::vector<double>{0, 2, 0}));
    // Writing changes neither the scene's shape nor its base.
    EXPECT_EQ(mShape->GetControlPointAt(2)[1], 2.0);
    EXPECT_EQ(mMesh->GetControlPointAt(2)[1], 1.0);

    // A NaN counts as a change, the fourth value never does.
    mShape->SetControlPointAt(FbxVector4(std::numeric_limits<double>::quiet_NaN(), 0, 0, 1), 0);
    // Point 3 keeps its three coordinates and changes its fourth value from 1 to 7. The list below
    // holds 0 and 2 but not 3.
    mShape->SetControlPointAt(FbxVector4(1, 1, 0, 7), 3);
    fields = ShapeFields();
    EXPECT_EQ(Ints(fields, "Indexes"), (std::vector<int32_t>{0, 2}));
}

TEST_F(ShapeObjectsTest, ShapesThatCannotBeComparedGiveZeroOffsets) {
    const FbxVector4 up(0, 0, 1, 0);
    const FbxVector4 side(1, 0, 0, 0);
    // Each case spoils the comparison in one way: the number of points, the mapping mode, or the
    // number of normals. Points and normals are compared apart from each other, so one can give
    // zeros while the other still gives real offsets.
    const struct {
        const char* name;
        int shapePoints;
        FbxLayerElement::MappingInformationType shapeMapping;
        int shapeNormals;
        std::vector<double> normals;
    } kCases[] = {
        // The normals still compare: point 0 gets normal 0's offset.
        {"other point count", 5, FbxLayerElement::eByControlPoint, 4, {1, 0, -1}},
        {"other mapping", 4, FbxLayerElement::eByPolygonVertex, 4, {0, 0, 0}},
        {"fewer shape normals", 4, FbxLayerElement::eByControlPoint, 2, {0, 0, 0}},
    };
    AddNormals(mMesh, FbxLayerElement::eByControlPoint, FbxLayerElement::eDirect, {up, up, up, up});
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The mesh keeps its normals through the loop, but the shape is built anew, so that the
        // normals of an earlier case do not stay in front of the new ones.
        mShape->ClearLayers();
        ASSERT_TRUE(mShape->InitControlPoints(c.shapePoints));
        // With five points the index wraps, and the fifth is a copy of point 0.
        for (int i = 0; i < c.shapePoints; ++i) mShape->SetControlPointAt(kBase[i % 4], i);
        // Point 1 moves in each case, from (1, 0, 0) to (9, 9, 9), an offset of (8, 9, 9) where
        // the points can be compared.
        mShape->SetControlPointAt(FbxVector4(9, 9, 9, 1), 1);
        AddNormals(mShape, c.shapeMapping, FbxLayerElement::eDirect, std::vector<FbxVector4>(c.shapeNormals, side));
        const Records fields = ShapeFields();
        // With other counts point 1's move is not seen: index 0, no offset.
        const bool comparable = c.shapePoints == 4;
        EXPECT_EQ(Ints(fields, "Indexes"), (std::vector<int32_t>{comparable ? 1 : 0}));
        EXPECT_EQ(Doubles(fields, "Vertices"), comparable ? (std::vector<double>{8, 9, 9}) : (std::vector<double>{0, 0, 0}));
        // In the first case index 0 is listed and gets (1, 0, 0) - (0, 0, 1) = (1, 0, -1). In the
        // others point 1 is listed, and the "Normals" field is still there but holds zeros.
        EXPECT_EQ(Doubles(fields, "Normals"), c.normals);
    }
}

TEST_F(ShapeObjectsTest, PolygonVertexNormalsAreFoundThroughTheBaseIndices) {
    // Polygon vertices 0 1 2 2 1 3; point 2 first appears at position 2,
    // point 3 at position 5, whose index leads past both normals.
    const std::vector<int> indices = {0, 0, 1, 1, 0, 5};
    // Position 2 has index 1, so point 2 uses the second normal: (1, 1, 0) - (1, 0, 0) = (0, 1,
    // 0). Position 5 has index 5 where there are two normals, so point 3 gets a zero offset and is
    // still listed for its move.
    AddNormals(mMesh, FbxLayerElement::eByPolygonVertex, FbxLayerElement::eIndexToDirect,
               {FbxVector4(0, 0, 1, 0), FbxVector4(1, 0, 0, 0)}, indices);
    AddNormals(mShape, FbxLayerElement::eByPolygonVertex, FbxLayerElement::eIndexToDirect,
               {FbxVector4(0, 0, 1, 0), FbxVector4(1, 1, 0, 0)}, indices);
    mShape->SetControlPointAt(FbxVector4(0, 3, 0, 1), 2);
    mShape->SetControlPointAt(FbxVector4(1, 3, 0, 1), 3);
    const Records fields = ShapeFields();
    EXPECT_EQ(Ints(fields, "Indexes"), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(Doubles(fields, "Vertices"), (std::vector<double>{0, 2, 0, 0, 2, 0}));
    EXPECT_EQ(Doubles(fields, "Normals"), (std::vector<double>{0, 1, 0, 0, 0, 0}));
}

// A shape of many points on a pivoted base with indexed polygon-vertex
// normals: its offsets are made as the arrays are written, raw or in blocks
// filled on eight workers, each block starting wherever its bytes fall.
TEST_F(ShapeObjectsTest, ManyPointOffsetsThroughAPivotAndPolygonVertexNormals) {
    const int side = 200;  // 40,000 points: 960 KB of offsets, a split write
    FbxMesh* mesh = FbxMesh::Create(mScene, "grid");
    FbxShape* shape = FbxShape::Create(mScene, "bulge");
    ASSERT_TRUE(mesh && shape);
    ASSERT_TRUE(mesh->InitControlPoints(side * side));
    ASSERT_TRUE(shape->InitControlPoints(side * side));
    std::vector<int> listed;
    for (int k = 0; k < side * side; ++k) {
        // Row by row: point k lies in column k % 200 and row k / 200.
        const FbxVector4 point(k % side, k / side, 0, 1);
        mesh->SetControlPointAt(point, k);
        // Every other point moves, by a step that changes along the row.
        const bool moves = k % 2 == 0;
        if (moves) listed.push_back(k);
        // A moved point shifts by (k % 3, 1, -1). Point 4, for example, goes from (4, 0, 0) to (5,
        // 1, -1).
        shape->SetControlPointAt(moves ? FbxVector4(point[0] + k % 3, point[1] + 1, -1, 1) : point, k);
    }
    std::vector<int> vertices;
    for (int r = 0; r + 1 < side; ++r)
        for (int c = 0; c + 1 < side; ++c) {
            // `a` is the first corner of a cell, and its two triangles share the diagonal from `a`
            // to `a + side + 1`. Most points so appear in several triangles, which makes it matter
            // which appearance gives the normal.
            const int a = r * side + c;
            for (int v : {a, a + 1, a + side + 1, a, a + side + 1, a + side}) vertices.push_back(v);
        }
    for (size_t p = 0; p < vertices.size(); p += 3) {
        mesh->BeginPolygon();
        for (size_t k = p; k < p + 3; ++k) mesh->AddPolygon(vertices[k]);
        mesh->EndPolygon();
    }
    FbxBlendShape* blendShape = FbxBlendShape::Create(mScene, "grid blend");
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(mScene, "grid channel");
    ASSERT_TRUE(blendShape && channel);
    ASSERT_GE(mesh->AddDeformer(blendShape), 0);
    ASSERT_TRUE(blendShape->AddChannel(channel));
    ASSERT_TRUE(channel->AddTargetShape(shape));
    // Seven normals, picked by position; the shape turns normal j by (j, 1, -j).
    std::vector<FbxVector4> baseNormals, shapeNormals;
    for (int j = 0; j < 7; ++j) {
        baseNormals.emplace_back(0, j, 1, 0);
        shapeNormals.emplace_back(j, j + 1, 1 - j, 0);
    }
    std::vector<int> normalIndices;
    // The normal depends on the position among the polygon vertices and not on the point: a point
    // that took its normal from a later position would in general get another one.
    for (size_t p = 0; p < vertices.size(); ++p) normalIndices.push_back(static_cast<int>(p % 7));
    AddNormals(mesh, FbxLayerElement::eByPolygonVertex, FbxLayerElement::eIndexToDirect, baseNormals,
               normalIndices);
    AddNormals(shape, FbxLayerElement::eByPolygonVertex, FbxLayerElement::eIndexToDirect, shapeNormals,
               normalIndices);
    // Scaled by 2 and moved: the move cancels out of every offset, exactly.
    FbxAffineMatrix pivot;
    pivot.SetTRS(FbxVector4(5, -3, 7, 0), FbxVector4(0, 0, 0, 0), FbxVector4(2, 2, 2, 0));
    ASSERT_TRUE(mesh->SetPivot(pivot));

    // A point takes the normal of the first polygon vertex naming it; every
    // point of the grid has one.
    std::vector<int> firstPosition(side * side, -1);
    // Walks from the last position to the first, so that the smallest position of a point is
    // stored last and stays. The test `p-- > 0` ends the loop without taking the unsigned counter
    // below zero.
    for (size_t p = vertices.size(); p-- > 0;) firstPosition[vertices[p]] = static_cast<int>(p);
    std::vector<double> vertexOffsets, normalOffsets;
    for (int k : listed) {
        // The step (k % 3, 1, -1) scaled by the pivot's 2: for k = 4 that is (2, 2, -2). These are
        // small whole numbers, so doubles hold them exactly and the test can compare without a
        // tolerance.
        vertexOffsets.insert(vertexOffsets.end(), {2.0 * (k % 3), 2, -2});
        const int j = normalIndices[firstPosition[k]];
        // The turn (j, 1, -j) goes through the scale as well: j = 3 gives (6, 2, -6). Subtracting
        // from 0.0 avoids a negative zero, which equals zero as a number but can differ as text in
        // the ASCII comparison.
        normalOffsets.insert(normalOffsets.end(), {2.0 * j, 2, 0.0 - 2.0 * j});  // +0 for j = 0
    }
    // Two ways to the same values: raw arrays without workers, and deflated ones with eight.
    // `workers > 0` is also what turns compression on.
    for (int workers : {0, 8}) {
        SCOPED_TRACE(workers);
        FbxSetArrayCompressWorkers(workers);
        const Records fields = Fields([&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteShape(shape)); }, false,
                                      workers > 0);
        // The number of workers is a global setting, so it goes back to 0 before the checks and
        // does not reach the next round or the next test.
        FbxSetArrayCompressWorkers(0);
        EXPECT_EQ(Ints(fields, "Indexes"), listed);
        EXPECT_EQ(Doubles(fields, "Vertices"), vertexOffsets);
        EXPECT_EQ(Doubles(fields, "Normals"), normalOffsets);
    }

    // In ASCII the offsets are lists of single values, their lines broken
    // between any two, as the same values given whole are written.
    ASSERT_TRUE(mWriter->SetFileExportVersion(FbxString("FBX201100")));  // no properties after them
    // Writes an ASCII file without the surrounding frame and returns its text. Both sides of the
    // comparison go through it, so a difference can come only from the calls made in `body`.
    auto ascii = [](const std::function<void(FbxFieldFile&)>& body) {
        return testing::WriteOnStream(false, testing::Frame::kBare, body, true).Text();
    };
    const std::string written = ascii([&](FbxFieldFile& file) {
        mWriter->GetImpl()->mFieldFile = &file;
        EXPECT_TRUE(mWriter->GetImpl()->WriteShape(shape));
        mWriter->GetImpl()->mFieldFile = nullptr;
    });
    // The same block written by hand, with the offsets as finished arrays instead of a source that
    // makes them on request. The line breaks have to fall in the same places as well.
    const std::string expected = ascii([&](FbxFieldFile& file) {
        file.FieldWriteBegin("Shape");
        file.FieldWriteString("bulge");
        file.FieldWriteBlockBegin();
        file.FieldWriteBegin("Indexes");
        file.FieldWriteArrayInt(static_cast<int>(listed.size()), listed.data());
        file.FieldWriteEnd();
        // Visits the two arrays in file order; comparing the address tells which field name
        // belongs to the current one.
        for (const auto* offsets : {&vertexOffsets, &normalOffsets}) {
            file.FieldWriteBegin(offsets == &vertexOffsets ? "Vertices" : "Normals");
            file.FieldWriteArrayDouble(static_cast<int>(offsets->size()), offsets->data());
            file.FieldWriteEnd();
        }
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    });
    EXPECT_EQ(written, expected);
}

TEST_F(ShapeObjectsTest, OlderFilesGetANamedShapeBlockAndNoBaseMeansNothing) {
    mShape->SetControlPointAt(FbxVector4(0, 2, 0, 1), 2);
    ASSERT_TRUE(mWriter->SetFileExportVersion(FbxString("FBX201100")));
    const Records fields = ShapeFields();
    // In a 2011 file the shape is one field with its name as value and a block of its own. There
    // is no "Version" field in it, and no properties follow.
    ASSERT_EQ(Names(fields), (std::vector<std::string>{"Shape"}));
    EXPECT_EQ(Values(fields, "Shape"), (std::vector<std::string>{"Starget"}));
    EXPECT_EQ(Names(fields[0].children), (std::vector<std::string>{"Indexes", "Vertices"}));
    EXPECT_EQ(Doubles(fields[0].children, "Vertices"), (std::vector<double>{0, 1, 0}));

    // This shape is on no channel and so has no base geometry to measure from; WriteShape returns
    // false before it writes anything.
    FbxShape* loose = FbxShape::Create(mScene, "loose");
    bool written = true;
    EXPECT_TRUE(Fields([&](FbxWriter7Impl& w) { written = w.WriteShape(loose); }).empty());
    EXPECT_FALSE(written);
}

// The offsets are worked out from shape and base on each write. If a write stored its result in
// the shape, the second would take differences of differences, and these comparisons would fail.
TEST_F(ShapeObjectsTest, TwoWritesGiveTheSameOffsets) {
    const FbxVector4 up(0, 0, 1, 0);
    AddNormals(mMesh, FbxLayerElement::eByControlPoint, FbxLayerElement::eDirect, {up, up, up, up});
    // The normal of point 2, the one that moves, differs by (0, 1, 1) - (0, 0, 1) = (0, 1, 0).
    AddNormals(mShape, FbxLayerElement::eByControlPoint, FbxLayerElement::eDirect,
               {up, up, FbxVector4(0, 1, 1, 0), up});
    mShape->SetControlPointAt(FbxVector4(0, 2, 0, 1), 2);
    const Records first = ShapeFields();
    const Records second = ShapeFields();
    EXPECT_EQ(Doubles(first, "Normals"), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(Doubles(second, "Normals"), Doubles(first, "Normals"));
    EXPECT_EQ(Doubles(second, "Vertices"), Doubles(first, "Vertices"));
}



TEST_F(ShapeObjectsTest, OlderFilesEndTheBlendedGeometryWithItsShapes) {
    // A second shape on a channel of its own under the same blend shape, so that the order of the
    // shapes in the file can be seen.
    FbxShape* second = FbxShape::Create(mScene, "frown");
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(mScene, "other");
    ASSERT_TRUE(second && channel);
    ASSERT_TRUE(second->InitControlPoints(4));
    for (int i = 0; i < 4; ++i) second->SetControlPointAt(kBase[i], i);
    second->SetControlPointAt(FbxVector4(2, 0, 0, 1), 1);
    ASSERT_TRUE(static_cast<FbxBlendShape*>(mMesh->GetDeformer(0, FbxDeformer::eBlendShape))->AddChannel(channel));
    ASSERT_TRUE(channel->AddTargetShape(second));
    const FbxVector4 up(0, 0, 1, 0);
    AddNormals(mMesh, FbxLayerElement::eByControlPoint, FbxLayerElement::eDirect, {up, up, up, up});
    ASSERT_TRUE(mWriter->SetFileExportVersion(FbxString("FBX201100")));
    NodeWith(mMesh);
    // Goes through WriteNodeAttribute and not WriteShape: for this version the geometry itself has
    // to write the shapes of its channels.
    const Records fields = Fields([&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteNodeAttribute(mMesh)); });
    ASSERT_EQ(Names(fields), (std::vector<std::string>{"Geometry"}));
    const Records& geometry = fields[0].children;
    ASSERT_GE(geometry.size(), 2u);
    // The two last records are the shapes in the order of their channels, "target" from the
    // fixture and then "frown".
    const FbxBinaryRecord& first = geometry[geometry.size() - 2];
    const FbxBinaryRecord& last = geometry.back();
    EXPECT_EQ(first.name, "Shape");
    EXPECT_EQ(Values({first}, "Shape"), (std::vector<std::string>{"Starget"}));
    EXPECT_EQ(Values({last}, "Shape"), (std::vector<std::string>{"Sfrown"}));
    // The shape has no normals of its own: zero normal offsets.
    EXPECT_EQ(Names(last.children), (std::vector<std::string>{"Indexes", "Vertices", "Normals"}));
    EXPECT_EQ(Ints(last.children, "Indexes"), (std::vector<int32_t>{1}));
    // Point 1 went from (1, 0, 0) to (2, 0, 0). The normals of the mesh are enough to bring the
    // "Normals" field into both blocks.
    EXPECT_EQ(Doubles(last.children, "Vertices"), (std::vector<double>{1, 0, 0}));
    const std::vector<std::string> names = Names(geometry);
    // The shapes come after the "Layer" blocks.
    EXPECT_EQ(names[names.size() - 3], "Layer");
}

TEST_F(ShapeObjectsTest, FailedAllocationsAreReportedOrChangeNothing) {
    // The same layout as in the test of normals by polygon vertex, but with indices that all lead
    // to a normal, so that the good run takes the full path.
    AddNormals(mMesh, FbxLayerElement::eByPolygonVertex, FbxLayerElement::eIndexToDirect,
               {FbxVector4(0, 0, 1, 0), FbxVector4(1, 0, 0, 0)}, {0, 0, 1, 1, 0, 1});
    AddNormals(mShape, FbxLayerElement::eByPolygonVertex, FbxLayerElement::eIndexToDirect,
               {FbxVector4(0, 0, 1, 0), FbxVector4(1, 1, 0, 0)}, {0, 0, 1, 1, 0, 1});
    mShape->SetControlPointAt(FbxVector4(0, 3, 0, 1), 2);
    // The result of WriteShape is dropped because the sweep goes by the status: when the offsets
    // cannot be made, WriteShape sets an error, unless one is already set, before it returns
    // false.
    SweepAllocations([&](FbxWriter7Impl& w) { (void)w.WriteShape(mShape); });
}

TEST_F(AttributeObjectsTest, FailedAllocationsInLinesAndFlippedNurbsAreReported) {
    FbxLine* line = FbxLine::Create(mScene, "line");
    ASSERT_TRUE(line->InitControlPoints(2));
    // An end point and a flipped surface are the two cases in which the writer changes the data on
    // its way to the file, which is where a failed allocation could spoil it.
    ASSERT_TRUE(line->AddPointIndex(0));
    ASSERT_TRUE(line->AddPointIndex(1, true));
    auto* nurbs = Grid4x4<FbxNurbs, FbxNurbs::EType>(mScene);
    nurbs->SetFlipUV(true);
    nurbs->SetFlipClusterIndices(true);
    // Both writes share one body, so the counter runs on from the line into the surface and the
    // sweep reaches the allocations of both.
    SweepAllocations([&](FbxWriter7Impl& w) {
        (void)w.WriteLine(line);
        (void)w.WriteNurbs(nurbs);
    });
    // After all those runs, the failed ones included, the scene's surface still has its own order
    // in U.
    EXPECT_EQ(nurbs->GetUOrder(), 4);
}

TEST_F(AttributeObjectsTest, CameraAndSkeletonOnNoNodeEndAfterTheirProperties) {
    FbxCamera* camera = FbxCamera::Create(mScene, "camera");
    FbxSkeleton* skeleton = FbxSkeleton::Create(mScene, "bone");
    FbxCameraStereo* stereo = FbxCameraStereo::Create(mScene, "stereo");
    // WriteNodeAttribute returns true for these three even though they are on no node. The type's
    // own fields are missing, but the record and its properties are written.
    for (FbxNodeAttribute* a : std::vector<FbxNodeAttribute*>{camera, skeleton, stereo}) {
        SCOPED_TRACE(a->GetName());
        const Records fields =
            Fields([&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteNodeAttribute(a)); }, true);
        ASSERT_EQ(Names(fields), (std::vector<std::string>{"NodeAttribute"}));
        EXPECT_EQ(Names(fields[0].children), (std::vector<std::string>{"Properties70"}));
    }
}

// ---- Scenes fitted to older versions

class OlderVersionsTest : public testing::AnimSceneTest {
protected:
    // A fatal failure inside a called function leaves that function alone; the macro makes this
    // SetUp stop too and not go on with half a scene.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(AnimSceneTest::SetUp());
        mWriter = new FbxWriter7(mManager, nullptr, 0, &mStatus);
        ASSERT_NE(mWriter->GetImpl(), nullptr);
        mMesh = FbxMesh::Create(mScene, "plain");
        mBlended = FbxMesh::Create(mScene, "blended");
        FbxBlendShape* blendShape = FbxBlendShape::Create(mScene, "blend");
        mChannel = FbxBlendShapeChannel::Create(mScene, "channel");
        mShape = FbxShape::Create(mScene, "smile");
        mLine = FbxLine::Create(mScene, "line");
        mTexture = FbxProceduralTexture::Create(mScene, "noise");
        mLight = FbxLight::Create(mScene, "area");
        mNode = FbxNode::Create(mScene, "node");
        ASSERT_TRUE(mMesh && mBlended && blendShape && mChannel && mShape && mLine && mTexture && mLight && mNode);
        // One mesh has the blend shape and the other has none, so the tests can see that a 2011
        // file drops the blending objects and keeps a plain mesh.
        ASSERT_GE(mBlended->AddDeformer(blendShape), 0);
        ASSERT_TRUE(blendShape->AddChannel(mChannel));
        ASSERT_TRUE(mChannel->AddTargetShape(mShape));
        // An area light with angles of 30 and 45 degrees: the 2011 step hides its type, and the
        // 2012 step gives the angles older names.
        mLight->LightType.Set(eFbxLightArea);
        mLight->InnerAngle.Set(30.0);
        mLight->OuterAngle.Set(45.0);
    }
    void TearDown() override {
        // The writer was built with the manager of the base fixture, so it goes before the base
        // tears down.
        delete mWriter;
        AnimSceneTest::TearDown();
    }

    // Changes the scene in place for the given version. Restore must follow, since it takes back
    // what this call did; the tests look at the scene between the two and again after the second.
    void Prepare(int version) { mWriter->GetImpl()->PrepareSceneForVersion(*mScene, version); }
    void Restore() { mWriter->GetImpl()->RestoreSceneAfterWrite(); }

    // True if the property would be written. A property that cannot be found is a failure under
    // its name.
    static bool Savable(FbxObject* object, const char* name) {
        const FbxProperty property = object->FindProperty(name);
        EXPECT_TRUE(property.IsValid()) << name;
        return !property.GetFlag(kFbxPropertyNotSavable);
    }

    FbxStatus mStatus;
    FbxWriter7* mWriter = nullptr;
    FbxMesh* mMesh = nullptr;
    FbxMesh* mBlended = nullptr;
    FbxBlendShapeChannel* mChannel = nullptr;
    FbxShape* mShape = nullptr;
    FbxLine* mLine = nullptr;
    FbxProceduralTexture* mTexture = nullptr;
    FbxLight* mLight = nullptr;
    FbxNode* mNode = nullptr;
};

// An area light's type is left out of a 2011 file, so that the template's
// point type stands; the host's light keeps its type throughout.
TEST_F(OlderVersionsTest, For2011KindsGoUnsavedAreaLightsLoseTheirTypeAndAllComesBack) {
    // Already unsavable before: stays so.
    FbxLine* hiddenLine = FbxLine::Create(mScene, "hidden");
    // This line and the barn door below are hidden before the preparation. The undo has to bring
    // back the earlier state and must not simply mark everything as savable.
    hiddenLine->SetObjectFlags(FbxObject::kSavable, false);
    mLight->FindProperty("LeftBarnDoor").ModifyFlag(kFbxPropertyNotSavable, true);

    Prepare(201100);
    // The kinds a 2011 file leaves out: the blend shape with its channel and shape, the line and
    // the procedural texture.
    for (FbxObject* o : std::vector<FbxObject*>{mChannel, mShape, mLine, mTexture, mBlended->GetDeformer(0)}) {
        SCOPED_TRACE(o->GetName());
        EXPECT_FALSE(o->GetObjectFlags(FbxObject::kSavable));
    }
    EXPECT_TRUE(mMesh->GetObjectFlags(FbxObject::kSavable));
    // The value itself is untouched, and hiding the property is enough to keep it out of the file.
    EXPECT_EQ(mLight->LightType.Get(), eFbxLightArea);
    EXPECT_FALSE(Savable(mLight, "LightType"));
    EXPECT_FALSE(Savable(mLight, "AreaLightShape"));
    EXPECT_FALSE(Savable(mLight, "EnableBarnDoor"));
    EXPECT_FALSE(Savable(mNode, "Visibility Inheritance"));
    // The 2012 step runs too: the older angle names, the new ones hidden.
    ASSERT_TRUE(mLight->FindProperty("HotSpot").IsValid());
    // InnerAngle goes to "HotSpot" and OuterAngle to "Cone angle", with their values of 30 and 45.
    EXPECT_EQ(mLight->FindProperty("HotSpot").Get<double>(), 30.0);
    EXPECT_EQ(mLight->FindProperty("Cone angle").Get<double>(), 45.0);
    EXPECT_FALSE(Savable(mLight, "InnerAngle"));

    Restore();
    for (FbxObject* o : std::vector<FbxObject*>{mChannel, mShape, mLine, mTexture, mBlended->GetDeformer(0)}) {
        SCOPED_TRACE(o->GetName());
        EXPECT_TRUE(o->GetObjectFlags(FbxObject::kSavable));
    }
    // Still hidden, as it was before the preparation; the same is checked for "LeftBarnDoor"
    // further down.
    EXPECT_FALSE(hiddenLine->GetObjectFlags(FbxObject::kSavable));
    EXPECT_EQ(mLight->LightType.Get(), eFbxLightArea);
    EXPECT_TRUE(Savable(mLight, "LightType"));
    EXPECT_TRUE(Savable(mLight, "AreaLightShape"));
    EXPECT_FALSE(Savable(mLight, "LeftBarnDoor"));
    EXPECT_TRUE(Savable(mNode, "Visibility Inheritance"));
    EXPECT_TRUE(Savable(mLight, "InnerAngle"));
    // The two older names were made for the file, so the undo removes the properties and does not
    // just hide them.
    EXPECT_FALSE(mLight->FindProperty("HotSpot").IsValid());
    EXPECT_FALSE(mLight->FindProperty("Cone angle").IsValid());
}

// The undo of the 2011 preparation asks for no memory: whichever allocation
// of the preparation and its undo fails, the area light is an area light
// again afterwards, with its own value.
TEST_F(OlderVersionsTest, AnAreaLightComesBackWhateverAllocationFails) {
    // Each round fails one allocation, over preparation and undo together, until a round gets
    // through without one. The rounds share one scene, so each undo also has to leave it fit for
    // the next preparation.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        bool injected = false;
        {
            // Counts just the two calls; the checks below run after the scope has ended and
            // allocate freely.
            testing::CountingAllocator counting;
            counting.FailAt(n);
            Prepare(201100);
            Restore();
            injected = counting.Injected();
        }
        EXPECT_EQ(mLight->LightType.Get(), eFbxLightArea);
        // The type must be a value set on the light itself. One that is merely inherited would
        // change with the default of the class.
        EXPECT_NE(mLight->LightType.GetValueInheritType(), eFbxInherit);
        if (!injected) break;
    }
}

TEST_F(OlderVersionsTest, For2012TheAngleAnimationIsCopiedAndCharactersConverted) {
    FbxProperty inner = mLight->FindProperty("InnerAngle");
    // Two keys, 10 at second 0 and 20 at second 1, to be found again on the property with the
    // older name.
    ASSERT_NE(testing::AnimateChannel(mLayer, inner, 0, {{0.0, 10.0}, {1.0, 20.0}}), nullptr);
    FbxCharacter* character = FbxCharacter::Create(mScene, "character");
    ASSERT_NE(character, nullptr);
    const double roll = character->FindProperty("LeftLegRoll").Get<double>();
    character->FindProperty("LeftLegRoll").Set(30.0);

    Prepare(201200);
    EXPECT_EQ(mLight->LightType.Get(), eFbxLightArea);  // a 2012 file knows area lights
    // Blend shapes are left out for 2011 and stay for 2012.
    EXPECT_TRUE(mShape->GetObjectFlags(FbxObject::kSavable));
    FbxProperty hotSpot = mLight->FindProperty("HotSpot");
    ASSERT_TRUE(hotSpot.IsValid());
    EXPECT_TRUE(hotSpot.GetFlag(kFbxPropertyAnimatable));
    FbxAnimCurve* copied = hotSpot.GetCurveByPropertyName(mLayer, false);
    ASSERT_NE(copied, nullptr);
    // Both keys have arrived, and the second one still has its value of 20.
    ASSERT_EQ(copied->KeyGetCount(), 2);
    EXPECT_EQ(copied->KeyGetValue(1), 20.0f);
    EXPECT_FALSE(Savable(character, "LeftUpLegRollEx"));
    EXPECT_FALSE(Savable(character, "SnSReachHead"));
    // For the file the character takes version 0, and its "LeftLegRoll" no longer has the value of
    // 30 set above. The undo brings back both.
    EXPECT_EQ(character->GetVersion(), 0);
    EXPECT_NE(character->FindProperty("LeftLegRoll").Get<double>(), 30.0);

    Restore();
    EXPECT_FALSE(mLight->FindProperty("HotSpot").IsValid());
    EXPECT_TRUE(Savable(character, "LeftUpLegRollEx"));
    EXPECT_EQ(character->GetVersion(), FbxCharacter::kCurrentVersion);
    EXPECT_EQ(character->FindProperty("LeftLegRoll").Get<double>(), 30.0);
    (void)roll;
}

TEST_F(OlderVersionsTest, LaterVersionsOnlyTurnConstraintsAndUnknownNamesNothing) {
    FbxConstraintAim* aim = FbxConstraintAim::Create(mScene, "aim");
    ASSERT_NE(aim, nullptr);
    ASSERT_TRUE(aim->SetConstrainedObject(mNode));
    FbxProperty constrained = aim->FindProperty("Constrained Object");
    // In the scene the constrained node is a source of this property. The preparation for 2013 and
    // 2014 turns the connection around, so the tests look at both directions.
    ASSERT_EQ(constrained.GetSrcObject(0), mNode);

    // These numbers name no version the preparation knows, so it leaves the connection, the light
    // type and the angles as they are.
    for (int version : {0, -1}) {
        SCOPED_TRACE(version);
        Prepare(version);
        Restore();
        EXPECT_EQ(constrained.GetSrcObject(0), mNode);
        EXPECT_EQ(mLight->LightType.Get(), eFbxLightArea);
        EXPECT_FALSE(mLight->FindProperty("HotSpot").IsValid());
    }
    for (int version : {201300, 201400}) {
        SCOPED_TRACE(version);
        Prepare(version);
        EXPECT_EQ(constrained.GetSrcObjectCount(), 0);
        EXPECT_EQ(constrained.GetDstObject(0), mNode);
        // The older angle names belong to 2012 and earlier. From 2013 on just the constraint
        // changes.
        EXPECT_FALSE(mLight->FindProperty("HotSpot").IsValid());
        EXPECT_TRUE(Savable(mLight, "InnerAngle"));
        Restore();
        // Turned back: the constraint acts on its object again.
        EXPECT_EQ(constrained.GetDstObjectCount(), 0);
        EXPECT_EQ(aim->GetConstrainedObject(), mNode);
    }
}

TEST_F(OlderVersionsTest, BlendShapeAnimationMovesToEveryBlendedGeometry) {
    // The blended mesh comes second among the scene's geometries while the
    // scene has one shape: it still gets its animation.
    FbxProperty percent = mChannel->FindProperty("DeformPercent");
    // The value of 40 and the animation from 0 to 100 are set apart, so that the test can tell
    // whether the plain value and the curve have both moved.
    percent.Set(40.0);
    ASSERT_NE(testing::AnimateChannel(mLayer, percent, 0, {{0.0, 0.0}, {1.0, 100.0}}), nullptr);
    Prepare(201100);
    // The geometry gets a property with the name of the shape, "smile", and not with that of the
    // channel.
    FbxProperty moved = mBlended->FindProperty("smile");
    ASSERT_TRUE(moved.IsValid());
    EXPECT_EQ(moved.Get<double>(), 40.0);
    FbxAnimCurve* curve = moved.GetCurveByPropertyName(mLayer, false);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->KeyGetCount(), 2);
    EXPECT_EQ(curve->KeyGetValue(1), 100.0f);
    // The channel's own property and animation stay out of the file.
    FbxProperty left = mChannel->FindProperty("DeformPercent");
    ASSERT_TRUE(left.IsValid());
    EXPECT_FALSE(Savable(mChannel, "DeformPercent"));
    // The curve node stays connected to the channel and is just marked as not savable. Its pointer
    // is kept to show after the undo that it is the same node and not a new one.
    FbxAnimCurveNode* node = left.GetCurveNode(mLayer, false);
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(node->GetObjectFlags(FbxObject::kSavable));
    Restore();
    // And come back whole; the geometry loses the property made for the file.
    EXPECT_FALSE(mBlended->FindProperty("smile").IsValid());
    EXPECT_TRUE(Savable(mChannel, "DeformPercent"));
    // `left` was fetched before the undo and is still good here: the channel's property was
    // hidden, not replaced.
    EXPECT_EQ(left.Get<double>(), 40.0);
    EXPECT_EQ(left.GetCurveNode(mLayer, false), node);
    EXPECT_TRUE(node->GetObjectFlags(FbxObject::kSavable));
    ASSERT_NE(left.GetCurveByPropertyName(mLayer, false), nullptr);
    EXPECT_EQ(left.GetCurveByPropertyName(mLayer, false)->KeyGetCount(), 2);
}


// ---- Whole saves

/// A scene of a camera, a light, a skeleton root with a limb, a NURBS curve
/// and a line, each on its own node, saved through the exporter.
class AttributeSaveTest : public testing::SceneTest {
protected:
    // Builds the scene once for each test. The light and the line are kept in members because the
    // tests change or check them after a save.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SceneTest::SetUp());
        FbxBindBuiltInWriters();
        mSettings = FbxIOSettings::Create(mManager, "IOSRoot");
        mExporter = FbxExporter::Create(mManager, "");
        ASSERT_TRUE(mSettings && mExporter);
        FbxCamera* camera = FbxCamera::Create(mScene, "camera");
        camera->Position.Set(FbxDouble3{{0, 5, 10}});
        FbxLight* light = mLight = FbxLight::Create(mScene, "light");
        FbxSkeleton* root = FbxSkeleton::Create(mScene, "root");
        FbxSkeleton* limb = FbxSkeleton::Create(mScene, "limb");
        root->SetSkeletonType(eFbxSkeletonRoot);
        limb->SetSkeletonType(eFbxSkeletonLimbNode);
        FbxNurbsCurve* curve = FbxNurbsCurve::Create(mScene, "curve");
        curve->SetOrder(2);
        ASSERT_TRUE(curve->InitControlPoints(2, FbxNurbsCurve::eOpen));
        curve->SetControlPointAt(FbxVector4(0, 0, 0, 1), 0);
        curve->SetControlPointAt(FbxVector4(1, 2, 0, 1), 1);
        // Four knots, 0 0 1 1: order 2 plus two points, doubled at both ends, which makes a
        // straight piece from the first point to the last.
        for (int i = 0; i < curve->GetKnotCount(); ++i) curve->GetKnotVector()[i] = i < 2 ? 0.0 : 1.0;
        mLine = FbxLine::Create(mScene, "line");
        ASSERT_TRUE(mLine->InitControlPoints(3));
        for (int i = 0; i < 3; ++i) mLine->SetControlPointAt(FbxVector4(i, i, 0, 1), i);
        // The last of the three points ends the line, so the ASCII golden file shows 2 as -3.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(mLine->AddPointIndex(i, i == 2));
        FbxNode* parent = mScene->GetRootNode();
        // The order of this list matters: the limb has to come right after the root, because
        // `parent` points to the root's node for that one step and then back to the scene's root
        // node.
        for (FbxNodeAttribute* a : std::vector<FbxNodeAttribute*>{camera, light, root, limb, curve, mLine}) {
            FbxNode* node = FbxNode::Create(mScene, a->GetName());
            ASSERT_NE(node, nullptr);
            node->SetNodeAttribute(a);
            ASSERT_TRUE(parent->AddChild(node));
            if (a == root) parent = node;  // the limb hangs under the root
            if (a == limb) parent = mScene->GetRootNode();
        }
    }

    // Saves the scene through the exporter and returns the bytes. The stream lives for one call,
    // and since the exporter is kept, a version set on it holds for the saves that follow.
    std::vector<uint8_t> Save(int format) {
        testing::FailingStream stream;
        EXPECT_TRUE(mExporter->InitializeStream(&stream, nullptr, format, mSettings));
        EXPECT_TRUE(mExporter->Export(mScene)) << mExporter->GetStatus().GetErrorString();
        return stream.Bytes();
    }

    /// The node-attribute loop alone, written into a whole file frame, so
    /// that the golden files hold these objects and nothing of the sections
    /// other writers own.
    std::vector<uint8_t> Attributes(bool binary) {
        // A writer and a status of its own, apart from those of the exporter, so that the tests
        // can call this as often as they like.
        FbxStatus status;
        FbxWriter7 writer(mManager, nullptr, 0, &status);
        FbxWriter7Impl& impl = *writer.GetImpl();
        // No whole save runs here to set the scene and document, so they are set by hand, and
        // cleared again before the writer is destroyed.
        impl.mScene = mScene;
        impl.mDocument = mScene;
        const testing::WrittenFile out = testing::WriteOnStream(
            binary, testing::Frame::kFile,
            [&](FbxFieldFile& file) {
                impl.mFieldFile = &file;
                EXPECT_TRUE(impl.WriteNodeAttributes(mScene));
                impl.mFieldFile = nullptr;
            },
            true);
        EXPECT_FALSE(out.status.Error() || status.Error());
        impl.mScene = nullptr;
        impl.mDocument = nullptr;
        return out.bytes;
    }

    /// (field name, sub-type) of every object of a binary file.
    static std::vector<std::string> Objects(const std::vector<uint8_t>& bytes) {
        // Gives entries such as "Geometry Line". The sub-type is the third value of a record; one
        // with fewer values shows its field name alone. A file without an "Objects" section gives
        // an empty list.
        const testing::FbxBinaryFile file = testing::ReadBinary(bytes);
        const FbxBinaryRecord* objects = file.sections.empty() ? nullptr : file.sections[0].Find("Objects");
        std::vector<std::string> out;
        if (!objects) return out;
        for (const FbxBinaryRecord& r : objects->children)
            out.push_back(r.name + (r.values.size() > 2 ? " " + r.values[2].Text() : ""));
        return out;
    }


    FbxIOSettings* mSettings = nullptr;
    FbxExporter* mExporter = nullptr;
    FbxLine* mLine = nullptr;
    FbxLight* mLight = nullptr;
};

TEST_F(AttributeSaveTest, AttributesMatchTheirGoldenFilesAndRepeat) {
    // The file frame has a header that depends on the time. With a fixed clock two runs give the
    // same bytes.
    testing::ScopedFixedClock clock;
    for (const auto& c : {std::make_pair(true, "attribute_objects_scene_binary.fbx"),
                          std::make_pair(false, "attribute_objects_scene_ascii.fbx")}) {
        SCOPED_TRACE(c.second);
        const std::vector<uint8_t> first = Attributes(c.first);
        // Comes before the comparison, so that a run which renews the golden files reads back what
        // it has just stored.
        testing::MaybeRegenerateGolden(c.second, first);
        EXPECT_EQ(testing::HexDiff(testing::ReadGolden(c.second), first), "");
        // A second write of the same scene has to give the same bytes, so the first may not have
        // left any change in it.
        EXPECT_EQ(testing::HexDiff(first, Attributes(c.first)), "");
        if (!c.first) {
            testing::FbxAsciiOutline outline;
            std::string error;
            const std::string text(first.begin(), first.end());
            EXPECT_TRUE(testing::CheckFbxAscii(text, outline, error)) << error;
            // Camera, light and the two skeletons are the four "NodeAttribute" records; curve and
            // line are the two "Geometry" ones. They stand at the top level because the loop runs
            // alone, without the section that holds them in a full save.
            EXPECT_EQ(outline.topLevel, (std::vector<std::string>{"FBXHeaderExtension", "NodeAttribute",
                                                                  "NodeAttribute", "NodeAttribute", "NodeAttribute",
                                                                  "Geometry", "Geometry"}));
            EXPECT_NE(text.find("\tUp: 0,1,0\n"), std::string::npos);
            EXPECT_NE(text.find("PointsIndex: *3 {\n\t\ta: 0,1,-3\n"), std::string::npos) << text;
        }
    }
}

TEST_F(AttributeSaveTest, SavedSceneHoldsEachAttributeOnce) {
    const std::vector<std::string> objects = Objects(Save(0));
    for (const char* expected : {"NodeAttribute Camera", "NodeAttribute Light", "NodeAttribute LimbNode",
                                 "NodeAttribute Root", "Geometry NurbsCurve", "Geometry Line"}) {
        SCOPED_TRACE(expected);
        // Comparing with exactly one catches a missing object as well as one written twice.
        EXPECT_EQ(std::count(objects.begin(), objects.end(), std::string(expected)), 1);
    }
}

TEST_F(AttributeSaveTest, A2012FileNamesTheSpotAnglesTheOlderWay) {
    FbxLight* light = mLight;
    ASSERT_NE(light, nullptr);
    light->InnerAngle.Set(30.0);
    // The names of the light's "P" entries, with the value of "HotSpot".
    const auto entries = [&](std::string* hotSpot) {
        // Each call of `entries` saves the scene anew, so it shows the version set on the exporter
        // at that moment.
        const testing::FbxBinaryFile file = testing::ReadBinary(Save(0));
        const FbxBinaryRecord* objects = file.sections.empty() ? nullptr : file.sections[0].Find("Objects");
        std::vector<std::string> names;
        for (size_t i = 0; objects && i < objects->children.size(); ++i) {
            const FbxBinaryRecord& r = objects->children[i];
            // Passes over the records of the camera and the skeletons, so the names gathered are
            // those of the light alone.
            if (r.name != "NodeAttribute" || r.values.size() < 3 || r.values[2].Text() != "Light") continue;
            const FbxBinaryRecord* properties = r.Find("Properties70");
            for (size_t k = 0; properties && k < properties->children.size(); ++k) {
                const FbxBinaryRecord& p = properties->children[k];
                names.push_back(p.values.empty() ? "" : p.values[0].Text());
                // A property entry holds its name first and its value from the fifth position on.
                // The length is checked before index 4 is read.
                if (names.back() == "HotSpot" && p.values.size() > 4) *hotSpot = std::to_string(p.values[4].real);
            }
        }
        return names;
    };
    std::string hotSpot;
    std::vector<std::string> names = entries(&hotSpot);
    EXPECT_NE(std::find(names.begin(), names.end(), "InnerAngle"), names.end());
    // In the exporter's first save the light has the newer names alone, and `hotSpot` stays empty.
    EXPECT_EQ(std::find(names.begin(), names.end(), "HotSpot"), names.end());

    ASSERT_TRUE(mExporter->SetFileExportVersion(FbxString("FBX201200")));
    names = entries(&hotSpot);
    EXPECT_EQ(std::find(names.begin(), names.end(), "InnerAngle"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "OuterAngle"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Cone angle"), names.end());
    // Both sides go through `std::to_string`, so the value is compared in the same form,
    // "30.000000".
    EXPECT_EQ(hotSpot, std::to_string(30.0));
    // The save has put the scene back by itself: the older property is gone and the newer one can
    // be saved again.
    EXPECT_FALSE(light->FindProperty("HotSpot").IsValid());
    EXPECT_FALSE(light->InnerAngle.GetFlag(kFbxPropertyNotSavable));
}

TEST_F(AttributeSaveTest, A2011FileLeavesOutTheLineAndKeepsItAfterwards) {
    ASSERT_TRUE(mExporter->SetFileExportVersion(FbxString("FBX201100")));
    const std::vector<std::string> objects = Objects(Save(0));
    EXPECT_EQ(std::count(objects.begin(), objects.end(), std::string("Geometry Line")), 0);
    // The curve shows that the objects were read at all; an empty list would also give no line.
    EXPECT_EQ(std::count(objects.begin(), objects.end(), std::string("Geometry NurbsCurve")), 1);
    EXPECT_TRUE(mLine->GetObjectFlags(FbxObject::kSavable));
    // Going back to 2014 in the same exporter proves that the line was left out of one file and
    // not lost to the scene.
    ASSERT_TRUE(mExporter->SetFileExportVersion(FbxString("FBX201400")));
    const std::vector<std::string> later = Objects(Save(0));
    EXPECT_EQ(std::count(later.begin(), later.end(), std::string("Geometry Line")), 1);
}

}  // namespace
}  // namespace orvan
