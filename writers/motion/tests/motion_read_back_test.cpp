// A skeleton and its markers as a host of the kit builds them, saved in
// every motion format through the exporter and read back by readers written
// from the formats' public descriptions (and, for BVH, by assimp): every
// joint and marker stands where the kit's own evaluation puts it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "io/exporter.h"
#include "nodes/marker.h"
#include "testing/assimp_dump.h"
#include "testing/motion_file_readers.h"
#include "testing/run_command.h"
#include "testing/save_check.h"
#include "writers/motion/tests/motion_test_scene.h"

namespace orvan::testing {
namespace {

constexpr int kFrames = 30;
constexpr int64_t kFrameTicks = 1539538600;  // 1/30 s
const int kTestedFrames[] = {0, 14, 29};

/// Hips (standing 90 up, turning, no translation keys) > Spine > Neck (with
/// a pre-rotation) > Head, three optical markers on the head, one of them
/// occluded over frames 10 to 19; 30 frames at 30 frames per second asked.
/// Every rotation is zero at frame 0, the rest pose.
class MotionKitScene : public MotionTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MotionTest::SetUp());
        mHips = Joint("Hips", nullptr, eFbxSkeletonRoot, FbxVector4(0, 90, 0, 0));
        mSpine = Joint("Spine", mHips, eFbxSkeletonLimbNode, FbxVector4(0, 12, 0, 0));
        mNeck = Joint("Neck", mSpine, eFbxSkeletonLimbNode, FbxVector4(0, 20, 1.5, 0));
        mHead = Joint("Head", mNeck, eFbxSkeletonLimbNode, FbxVector4(0, 8, 0, 0));
        ASSERT_TRUE(mHips && mSpine && mNeck && mHead);
        mNeck->SetPreRotation(eFbxSourcePivot, FbxVector4(0, 0, 15, 0));
        mNeck->SetRotationActive(true);
        const double end = (kFrames - 1) / 30.0;
        Animate(mHips->LclRotation, 1, {{0.0, 0.0}, {end, 40.0}});
        Animate(mHips->LclRotation, 0, {{0.0, 0.0}, {end, -10.0}});
        Animate(mSpine->LclRotation, 0, {{0.0, 0.0}, {end, 20.0}});
        Animate(mSpine->LclRotation, 2, {{0.0, 0.0}, {end, -15.0}});
        Animate(mNeck->LclRotation, 2, {{0.0, 0.0}, {end, 25.0}});
        Animate(mHead->LclRotation, 1, {{0.0, 0.0}, {end, 30.0}});
        Animate(mHead->LclRotation, 0, {{0.0, 0.0}, {end, 12.0}});
        const struct {
            const char* name;
            FbxVector4 at;
        } kMarkers[] = {{"LFHD", FbxVector4(4, 10, 6, 0)},
                        {"RFHD", FbxVector4(-4, 10, 6, 0)},
                        {"LBHD", FbxVector4(4, 10, -7, 0)}};
        for (const auto& m : kMarkers) {
            FbxNode* node = FbxNode::Create(mScene, m.name);
            FbxMarker* marker = FbxMarker::Create(mScene, m.name);
            ASSERT_TRUE(node && marker);
            marker->SetType(eFbxMarkerOptical);
            node->SetNodeAttribute(marker);
            node->SetFlag08(true);
            node->LclTranslation.Set(FbxDouble3{{m.at[0], m.at[1], m.at[2]}});
            ASSERT_TRUE(mHead->AddChild(node));
            mMarkers.push_back(node);
        }
        FbxProperty occlusion = mMarkers[1]->GetMarker()->GetOcclusion();
        ASSERT_TRUE(occlusion.IsValid());
        Animate(occlusion, 0, {{0.0, 0.0}, {9 / 30.0, 0.0}, {10 / 30.0, 1.0}, {19 / 30.0, 1.0}, {20 / 30.0, 0.0}});
        SetInt(kMotionFrameCount, kFrames);
        SetDouble(kMotionFrameRate, 30.0);
    }

    /// The skeleton formats start at the selected Hips; the marker formats
    /// take every selected node, so Hips is selected only for the former.
    void SelectFor(int registryIndex) { mHips->SetFlag08(registryIndex == 9 || registryIndex == 10 ||
                                                         registryIndex == 12 || registryIndex == 13); }

    /// A save through the exporter with the fixture's IO settings; the
    /// status text in `error`.
    bool Export(int registryIndex, const std::string& path, std::string& error) {
        FbxExporter* exporter = FbxExporter::Create(mManager, "");
        if (!exporter) return false;
        const bool saved = exporter->Initialize(path.c_str(), registryIndex, mSettings) && exporter->Export(mScene);
        error = exporter->GetStatus().GetErrorString() ? exporter->GetStatus().GetErrorString() : "";
        exporter->Destroy();
        return saved;
    }
    /// The text of a save that must succeed.
    std::string Exported(int registryIndex, const char* name) {
        SelectFor(registryIndex);
        std::string error;
        EXPECT_TRUE(Export(registryIndex, mFolder.At(name), error)) << name << ": " << error;
        return ReadText(mFolder.At(name));
    }

    static FbxVector4 At(FbxNode* node, int frame) {
        return node->EvaluateGlobalTransform(FbxTime(frame * kFrameTicks)).GetT();
    }
    /// Each of `nodes` (read back under its name, or under `names` in the
    /// same order) stands where the kit puts it at the tested frames, within
    /// `tolerance` centimetres plus `relative` times the coordinate; `axes`
    /// maps a read position back to the scene's axes. `missing(node, frame)`
    /// names the samples a file leaves without a value.
    void ExpectPositions(const JointTracks& tracks, const std::vector<FbxNode*>& nodes, double tolerance,
                         const std::vector<std::string>& names = {},
                         const std::function<Position(const Position&)>& axes = {},
                         const std::function<bool(FbxNode*, int)>& missing = {}, double relative = 0.0) {
        for (size_t n = 0; n < nodes.size(); ++n) {
            const std::string name = names.empty() ? nodes[n]->GetName() : names[n];
            SCOPED_TRACE(name);
            const auto found = tracks.find(name);
            ASSERT_NE(found, tracks.end());
            ASSERT_EQ(found->second.size(), static_cast<size_t>(kFrames));
            for (int frame : kTestedFrames) {
                SCOPED_TRACE("frame " + std::to_string(frame));
                const Position read = axes ? axes(found->second[frame]) : found->second[frame];
                if (missing && missing(nodes[n], frame)) {
                    EXPECT_TRUE(std::isnan(read[0]) && std::isnan(read[1]) && std::isnan(read[2]));
                    continue;
                }
                const FbxVector4 want = At(nodes[n], frame);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(read[c], want[c], tolerance + relative * std::fabs(want[c])) << "axis " << c;
            }
        }
    }
    std::vector<FbxNode*> Joints() const { return {mHips, mSpine, mNeck, mHead}; }
    std::vector<FbxNode*> JointsAndMarkers() const {
        std::vector<FbxNode*> all = Joints();
        all.insert(all.end(), mMarkers.begin(), mMarkers.end());
        return all;
    }
    bool Occluded(FbxNode* node, int frame) const { return node == mMarkers[1] && frame >= 10 && frame <= 19; }

    FbxNode* mHips = nullptr;
    FbxNode* mSpine = nullptr;
    FbxNode* mNeck = nullptr;
    FbxNode* mHead = nullptr;
    std::vector<FbxNode*> mMarkers;
};

// The root stands at its translation, not at twice it; with the default
// options only the root has position channels, and with them asked for on
// every joint, each joint's channels are relative to its OFFSET.
TEST_F(MotionKitScene, BvhJointsAndMarkers) {
    for (bool translation : {false, true}) {
        SCOPED_TRACE(translation ? "translation channels on every joint" : "default options");
        if (translation) SetBool(kBvhMotionTranslation, true);
        const std::string text = Exported(9, "out.bvh");
        const std::string spine = std::string("  JOINT Spine\n  {\n    OFFSET 0 12 0\n    CHANNELS ") +
                                  (translation ? "6 Xposition Yposition Zposition " : "3 ") +
                                  "Zrotation Xrotation Yrotation\n";
        EXPECT_EQ(text.rfind("HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n", 0), 0u) << text.substr(0, 200);
        EXPECT_NE(text.find(spine), std::string::npos) << text.substr(0, 300);
        EXPECT_NE(text.find("\nFrames:\t30\nFrame Time:\t0.0333333333\n"), std::string::npos);
        std::string error;
        const JointTracks tracks = ReadBvhPositions(text, error);
        ASSERT_EQ(error, "");
        ExpectPositions(tracks, JointsAndMarkers(), 1e-4);
    }
}

// Debian's assimp reads the BVH of the default options to the same
// positions.
TEST_F(MotionKitScene, AssimpReadsTheBvh) {
#if defined(_WIN32)
    GTEST_SKIP() << "assimp runs on the Linux side";
#else
    if (!CommandSucceeds("command -v assimp")) GTEST_SKIP() << "assimp (Debian's assimp-utils) is not installed";
    Exported(9, "out.bvh");
    int status = 0;
    const std::string output =
        RunCommand("assimp dump '" + mFolder.At("out.bvh") + "' '" + mFolder.At("out.assxml") + "' 2>&1", status);
    ASSERT_EQ(status, 0) << output;
    std::string error;
    const JointTracks tracks = AssimpDumpPositions(ReadText(mFolder.At("out.assxml")), kFrames, error);
    ASSERT_EQ(error, "");
    ExpectPositions(tracks, JointsAndMarkers(), 1e-4);
#endif
}

// The segments stand where their nodes do, and the base pose is the
// skeleton at rest (frame 0), not a point at the origin.
TEST_F(MotionKitScene, HtrSegmentsAndBasePose) {
    const std::string text = Exported(10, "out.htr");
    std::string error;
    std::map<std::string, Position> base;
    const JointTracks tracks = ReadHtrPositions(text, error, &base);
    ASSERT_EQ(error, "");
    ExpectPositions(tracks, JointsAndMarkers(), 1e-4);
    for (FbxNode* node : JointsAndMarkers()) {
        SCOPED_TRACE(node->GetName());
        ASSERT_EQ(base.count(node->GetName()), 1u);
        const FbxVector4 rest = At(node, 0);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(base[node->GetName()][c], rest[c], 1e-4) << "axis " << c;
    }
}

// Bone vectors come from the joints' translations and the root stands at
// its height, with translation DOFs on every bone (the IO settings' default)
// and without (the form of the common ASF files); the skeleton at rest
// stands as the kit's does at frame 0, its root at the origin. The ASF
// layout is the one public parsers assert.
TEST_F(MotionKitScene, AsfAmcJoints) {
    for (bool translation : {true, false}) {
        SCOPED_TRACE(translation ? "translation DOFs" : "rotation DOFs only");
        SetBool(kAsfMotionTranslation, translation);
        const std::string asf = Exported(12, "out.asf");
        const std::string amc = Exported(13, "out.amc");
        EXPECT_NE(asf.find(translation ? "    dof tx ty tz rx ry rz\n" : "    dof rx ry rz\n"), std::string::npos);
        std::string error;
        const JointTracks tracks = ReadAsfAmcPositions(asf, amc, error);
        ASSERT_EQ(error, "") << asf;
        const std::vector<std::string> names = {"root", "Spine", "Neck", "Head"};
        ExpectPositions(tracks, Joints(), 1e-4, names);
        const JointTracks rest = ReadAsfAmcPositions(asf, "", error);
        ASSERT_EQ(error, "");
        const FbxVector4 hips = At(mHips, 0);
        for (size_t n = 0; n < names.size(); ++n) {
            SCOPED_TRACE(names[n]);
            ASSERT_EQ(rest.count(names[n]), 1u);
            const FbxVector4 want = At(Joints()[n], 0);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(rest.at(names[n])[0][c], want[c] - hips[c], 1e-4) << "axis " << c;
        }
    }
}

// TRC keeps the gap empty; positions in millimetres.
TEST_F(MotionKitScene, TrcMarkers) {
    const std::string text = Exported(11, "out.trc");
    EXPECT_EQ(text.rfind("PathFileType\t4\t(X/Y/Z)\tout.trc\t\n", 0), 0u) << text.substr(0, 80);
    std::string error;
    const MarkerTracks tracks = ReadTrcMarkers(text, error);
    ASSERT_EQ(error, "");
    ExpectPositions(tracks, mMarkers, 1e-4, {}, {},
                    [this](FbxNode* node, int frame) { return Occluded(node, frame); });
}

// Both forms of C3D: frames from 1, the parameter blocks where the data
// start, Z up in millimetres; the integer form rounds to its step.
TEST_F(MotionKitScene, C3dMarkers) {
    for (bool real : {true, false}) {
        SCOPED_TRACE(real ? "float form" : "integer form");
        SetBool(kMotionC3DRealFormat, real);
        const std::string text = Exported(14, "out.c3d");
        C3dContents c3d;
        std::string error;
        ASSERT_TRUE(ReadC3d(std::vector<uint8_t>(text.begin(), text.end()), c3d, error)) << error;
        EXPECT_EQ(c3d.mFirstFrame, 1);
        EXPECT_EQ(c3d.mLastFrame, kFrames);
        ASSERT_EQ(c3d.mLabels, (std::vector<std::string>{"LFHD", "RFHD", "LBHD"}));
        MarkerTracks tracks;
        for (const std::vector<C3dPoint>& frame : c3d.mFrames)
            for (size_t k = 0; k < frame.size(); ++k)
                tracks[c3d.mLabels[k]].push_back(frame[k].mValid ? frame[k].mPosition : Position{NAN, NAN, NAN});
        // Half a step of the integer form, and what a float holds.
        const double tolerance = real ? 1e-4 : std::fabs(c3d.mScale) / 20.0 + 1e-6;
        ExpectPositions(tracks, mMarkers, tolerance, {},
                        [](const Position& p) { return Position{-p[0] / 10.0, p[2] / 10.0, p[1] / 10.0}; },
                        [this](FbxNode* node, int frame) { return Occluded(node, frame); });
    }
}

// AOA and MCD are one text: positions in scene units with six significant
// digits (half a unit of the sixth is 5e-6 of the value), the gap included.
TEST_F(MotionKitScene, AoaAndMcdMarkers) {
    const std::string aoa = Exported(15, "out.aoa");
    EXPECT_EQ(Exported(16, "out.mcd"), aoa);
    EXPECT_EQ(aoa.rfind("frames = 30 nummarkers = 3 hz = 30\n", 0), 0u) << aoa.substr(0, 80);
    std::string error;
    const MarkerTracks tracks = ReadAoaMarkers(aoa, error);
    ASSERT_EQ(error, "");
    ExpectPositions(tracks, mMarkers, 1e-9, {"1", "2", "3"}, {}, {}, 5e-6);
}

// Every format leaves the host's scene as it found it; only the exporter's
// record of the last path stays.
TEST_F(MotionKitScene, EverySaveLeavesTheScene) {
    const std::vector<KeptChange> kept = {
        {"the document's URL", "the scene records the path of its last save", {"DocumentUrl "}, true}};
    for (int format = 9; format <= 16; ++format) {
        SCOPED_TRACE(format);
        SelectFor(format);
        // The AMC follows the skeleton an ASF save left in the IO settings.
        if (format == 13) Exported(12, "first.asf");
        ScratchFolder folder;
        ASSERT_TRUE(folder.Ok());
        const SaveCheckSave save = [this, format](FbxScene&, const std::string& path, FbxStream*, std::string& error) {
            return Export(format, path, error);
        };
        EXPECT_EQ(CheckSaveLeavesScene(*mScene, {format, nullptr, true}, SaveSweep::eNone, kept, folder.Path(), save),
                  "");
    }
}

}  // namespace
}  // namespace orvan::testing
