// The pivot conversion of files fitted to the older FBX 5 version: what the
// file holds of a node with a pivot, and the host's scene after the fitting
// whichever allocation fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/shape.h"
#include "object/criteria.h"
#include "testing/anim_scene.h"
#include "testing/counting_alloc.h"
#include "testing/failing_stream.h"
#include "testing/scene_dump.h"
#include "writers/common/scene_changes.h"
#include "writers/fbx5/tests/content_fixture.h"

namespace orvan {
namespace {

using testing::FbxBinaryRecord;
using testing::Numbers;

class Fbx5PivotFitting : public testing::Fbx5ContentTest {
public:
    /// What the dump does not show of a node: its pivot states and records.
    static std::string PivotState(const FbxNode& node) {
        std::string text = node.GetName();
        for (int set = 0; set < 2; ++set) {
            int state = -1;
            node.GetPivotState(set, &state);
            const FbxVector4& pivot = node.GetRotationPivot(set);
            text += " " + std::to_string(state) + (node.HasPivotRecord(set) ? "r" : "-") + std::to_string(pivot[0]);
        }
        return text;
    }
    std::vector<std::string> PivotStates() {
        std::vector<std::string> states;
        for (int i = 0; i < mScene->GetNodeCount(); ++i) states.push_back(PivotState(*mScene->GetNode(i)));
        return states;
    }
};

/// The channel `axis` of `group` ("T", "R", "S") inside a take's or a
/// model's channel block.
const FbxBinaryRecord* Channel(const FbxBinaryRecord& owner, const char* group, const char* axis) {
    for (const FbxBinaryRecord& g : owner.children)
        if (g.name == "Channel" && g.values.at(0).Text() == group)
            for (const FbxBinaryRecord& a : g.children)
                if (a.name == "Channel" && a.values.at(0).Text() == axis) return &a;
    return nullptr;
}

// A rotation pivot goes into the translation: turning 90 degrees about Z
// around (1, 0, 0) moves the origin to (1, -1, 0). The curves of the file
// are the converted ones; the host's curves, pivots and values are as before.
TEST_F(Fbx5PivotFitting, ARotationPivotGoesIntoTheAnimation) {
    FbxAnimLayer* layer = AddStack("Turn");
    ASSERT_NE(layer, nullptr);
    FbxNode* arm = AddNode("Arm");
    ASSERT_NE(arm, nullptr);
    arm->SetRotationPivot(eFbxSourcePivot, FbxVector4(1, 0, 0, 0));
    ASSERT_NE(testing::AnimateChannel(layer, arm->LclRotation, 2, {{0.0, 0.0}, {1.0, 90.0}}), nullptr);
    const std::vector<std::string> before = testing::DumpScene(*mScene);
    const std::vector<std::string> pivots = PivotStates();

    testing::FailingStream stream;
    Status().Clear();
    {
        FbxWriterFbx5 writer(mManager, mExporter, 0, &Status());
        ASSERT_TRUE(writer.SetFileExportVersion("FBX53_KL55"));
        writer.SetResamplingRate(1.0);  // one key a second: the keys at 0 and 1
        ASSERT_TRUE(writer.FileCreateStream(&stream, nullptr));
        EXPECT_TRUE(writer.Write(mScene)) << Status().GetErrorString();
        EXPECT_TRUE(writer.FileClose());
    }
    const testing::FbxBinaryFile file = testing::ReadBinary(stream.Bytes());
    const FbxBinaryRecord* model = nullptr;
    const FbxBinaryRecord* take = nullptr;
    for (const FbxBinaryRecord& r : file.sections.at(0).records) {
        if (r.name == "Model" && r.values.at(0).Text() == "Model::Arm") model = r.Find("Channel");
        if (r.name == "Takes") take = r.Find("Take") ? r.Find("Take")->Find("Model") : nullptr;
    }
    ASSERT_TRUE(model && take);
    const double second = static_cast<double>(FbxTime::kTicksPerSecond);
    for (const FbxBinaryRecord* block : {model, take}) {
        // Time, value, then the key's kind (linear: 'L' = 76; the converted
        // translation keys are cubic auto, 'U' = 85 'a' = 97).
        EXPECT_EQ(Numbers(Channel(*block, "T", "X"), "Key"), (std::vector<double>{0, 0, 85, 97, second, 1, 85, 97}));
        EXPECT_EQ(Numbers(Channel(*block, "T", "Y"), "Key"), (std::vector<double>{0, 0, 85, 97, second, -1, 85, 97}));
        EXPECT_EQ(Numbers(Channel(*block, "T", "Z"), "Key"), std::vector<double>{});
        EXPECT_EQ(Numbers(Channel(*block, "R", "Z"), "Key"), (std::vector<double>{0, 0, 76, second, 90, 76}));
        EXPECT_EQ(Numbers(Channel(*block, "S", "X"), "Default"), std::vector<double>{1});
    }
    // The take record the save made, with the span it computed, stays.
    EXPECT_EQ(testing::DumpDifference(before, testing::DumpScene(*mScene)),
              (std::vector<std::string>{
                  "- FbxScene::Scene takes 0", "+ FbxScene::Scene takes 1",
                  "+ FbxScene::Scene take \"Turn\" import \"\" description \"\" select 1 local 0..46186158000 "
                  "reference 0..46186158000 offset 0 type 1 current layer -1 layers"}));
    EXPECT_EQ(PivotStates(), pivots);
}

// Every allocation of the fitting fails in turn: whatever it made, converted
// or renamed is taken back, even without memory, to the scene it found. The
// node has every kind of pivot, a geometric transform, a mesh with normals
// and a shape, a rotation curve, a constant scaling curve (whose keys the
// conversion drops) and a second take without curves.
TEST_F(Fbx5PivotFitting, TheFittingIsTakenBackWhateverAllocationFails) {
    FbxAnimLayer* layer = AddStack("Turn");
    ASSERT_TRUE(layer && AddStack("Still"));
    FbxMesh* mesh = AddMesh("Arm", {testing::P5(0, 0, 0), testing::P5(1, 0, 0), testing::P5(0, 1, 0)}, {{0, 1, 2}});
    ASSERT_NE(mesh, nullptr);
    FbxNode* arm = mesh->GetNode();
    ASSERT_NE(arm, nullptr);
    testing::GiveEveryPivot(*arm);
    auto* normals = static_cast<FbxLayerElementNormal*>(mesh->GetLayer(0) ? mesh->GetLayer(0)->CreateLayerElementOfType(eFbxLayerElementNormal) : nullptr);
    ASSERT_NE(normals, nullptr);
    for (int i = 0; i < 3; ++i) ASSERT_GE(normals->GetDirectArray().Add(FbxVector4(0, 0, 1, 0)), 0);
    FbxBlendShape* blend = FbxBlendShape::Create(mScene, "Blend");
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(mScene, "Bend");
    FbxShape* shape = FbxShape::Create(mScene, "Bent");
    ASSERT_TRUE(blend && channel && shape && mesh->AddDeformer(blend) >= 0 && blend->AddChannel(channel) &&
                channel->AddTargetShape(shape) && shape->InitControlPoints(3));
    for (int i = 0; i < 3; ++i) shape->SetControlPointAt(testing::P5(i, 1, 0), i);
    ASSERT_NE(testing::AnimateChannel(layer, arm->LclRotation, 2, {{0.0, 0.0}, {1.0, 90.0}}), nullptr);
    ASSERT_NE(testing::AnimateChannel(layer, arm->LclScaling, 0, {{0.0, 1.0}, {1.0, 1.0}}), nullptr);

    const std::vector<std::string> before = testing::DumpScene(*mScene);
    const std::vector<std::string> pivots = PivotStates();
    // One fitting and its undo, with the n-th allocation failing (0: none);
    // `requests` counts the fitting's allocations. False when the fitting
    // ran into no failure.
    const auto fitAndUndo = [&](long n, bool& reported, long& requests) {
        FbxWriterFbx5 writer(mManager, mExporter, 0, &Status());
        EXPECT_TRUE(writer.SetFileExportVersion("FBX53_KL55"));
        writer.SetResamplingRate(4.0);
        Status().Clear();
        bool injected = false;
        // The names are noted and put back by the write itself, as here.
        FbxWriterSceneChanges names;
        EXPECT_TRUE(names.RecordNames(*mScene));
        {
            testing::CountingAllocator counter;
            counter.FailAt(n);
            (void)writer.PreprocessScene(*mScene);
            injected = counter.Injected();
            requests = counter.Requests();
        }
        reported = Status().Error() && std::string(Status().GetErrorString()) == "Out of memory";
        if (n == 0) {
            // The fitting did change the scene, so the comparisons below check the undo.
            EXPECT_FALSE(Status().Error());
            EXPECT_NE(testing::DumpDifference(before, testing::DumpScene(*mScene)), std::vector<std::string>{});
            EXPECT_NE(PivotStates(), pivots);
        }
        // Putting back needs no memory: a refusal changes nothing.
        testing::CountingAllocator restoring;
        restoring.FailAt(1);
        writer.mFitChanges.Restore();
        names.Restore();
        return injected;
    };
    long total = 0;
    bool reported = false;
    (void)fitAndUndo(0, reported, total);
    ASSERT_GT(total, 0);
    // The first allocations one by one, then a spread over the rest: enough
    // to meet every kind of record, at a sweep's cost of about a hundred
    // fittings.
    std::vector<long> steps;
    for (long n = 1; n <= total; n += n < 40 ? 1 : (total + 59) / 60) steps.push_back(n);
    steps.push_back(total);
    int reports = 0;
    for (long n : steps) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        long requests = 0;
        if (!fitAndUndo(n, reported, requests)) break;
        reports += reported;
        ASSERT_EQ(testing::DumpDifference(before, testing::DumpScene(*mScene)), std::vector<std::string>{});
        ASSERT_EQ(PivotStates(), pivots);
    }
    EXPECT_GT(reports, 0);
}

// Without takes the values are converted on curve nodes made for the
// conversion alone: turned 90 degrees about Z around (1, 0, 0) and offset by
// (0, 2, 0), the node stands at (1, 1, 0) for the write; nothing of it stays
// in the host's scene.
TEST_F(Fbx5PivotFitting, ASceneWithoutTakes) {
    FbxNode* arm = AddNode("Arm");
    ASSERT_NE(arm, nullptr);
    arm->SetRotationPivot(eFbxSourcePivot, FbxVector4(1, 0, 0, 0));
    arm->SetRotationOffset(eFbxSourcePivot, FbxVector4(0, 2, 0, 0));
    arm->LclRotation.Set(FbxDouble3{{0, 0, 90}});
    const std::vector<std::string> before = testing::DumpScene(*mScene);
    const std::vector<std::string> pivots = PivotStates();
    FbxWriterFbx5 writer(mManager, mExporter, 0, &Status());
    ASSERT_TRUE(writer.SetFileExportVersion("FBX53_KL55"));
    writer.SetResamplingRate(1.0);
    Status().Clear();
    (void)writer.PreprocessScene(*mScene);
    EXPECT_FALSE(Status().Error());
    const FbxDouble3 t = arm->LclTranslation.Get();
    EXPECT_NEAR(t[0], 1.0, 1e-6);
    EXPECT_NEAR(t[1], 1.0, 1e-6);
    EXPECT_NEAR(t[2], 0.0, 1e-6);
    EXPECT_NEAR(arm->LclRotation.Get()[2], 90.0, 1e-6);
    writer.mFitChanges.Restore();
    EXPECT_EQ(testing::DumpDifference(before, testing::DumpScene(*mScene)), std::vector<std::string>{});
    EXPECT_EQ(PivotStates(), pivots);
}

}  // namespace
}  // namespace orvan
