// The older FBX 5 layout: pose scenes nested in FBX 6 and older FBX 7 files,
// the clash renaming, the model, camera, light and gobo blocks, characters
// and poses, settings and summary, and bad input.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "animation/evaluation/global_light_settings.h"
#include "geometry/character.h"
#include "geometry/character_pose.h"
#include "geometry/pose.h"
#include "io/exporter.h"
#include "io/fbx/field_file.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "nodes/camera.h"
#include "nodes/light.h"
#include "nodes/node.h"
#include "nodes/skeleton.h"
#include "scene/document.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "shading/surface_phong.h"
#include "testing/character_pose_scene.h"
#include "testing/failing_stream.h"
#include "testing/fbx_ascii_checker.h"
#include "testing/fbx_binary_reader.h"
#include "writers/builtin_writers.h"
#include "writers/common/clash_renaming.h"
#include "writers/fbx5/tests/content_fixture.h"
#include "writers/fbx5/writer_fbx5.h"
#include "writers/fbx6/writer_fbx6.h"

namespace orvan {
namespace {

using testing::FailingStream;
using testing::FbxBinaryRecord;

// The paths share their index with the nine-element bool arrays of the tests below, and the loops
// there run to a literal 9. A path added here needs those arrays and loops to grow with it, or its
// value goes unchecked.
const char* const kNineOptions[] = {"Export|AdvOptGrp|Fbx|Model",     "Export|AdvOptGrp|Fbx|Material",
                                    "Export|AdvOptGrp|Fbx|Texture",   "Export|AdvOptGrp|Fbx|Shape",
                                    "Export|AdvOptGrp|Fbx|Gobo",      "Export|AdvOptGrp|Fbx|Pivot",
                                    "Export|AdvOptGrp|Fbx|Animation", "Export|AdvOptGrp|Fbx|Global_Settings",
                                    "Export|AdvOptGrp|Fbx|EMBEDDED"};

// A null record gives an empty list, so a block that was not found shows as a mismatch in the
// comparison. Only direct children are named, in file order.
std::vector<std::string> Fbx5Names(const FbxBinaryRecord* record) {
    std::vector<std::string> names;
    if (record)
        for (const FbxBinaryRecord& child : record->children) names.push_back(child.name);
    return names;
}

std::vector<std::string> Fbx5Names(const std::vector<FbxBinaryRecord>& records) {
    std::vector<std::string> names;
    for (const FbxBinaryRecord& record : records) names.push_back(record.name);
    return names;
}

// Each comparison adds 0 or 1. Only the given level is counted, so a record nested inside another
// of the list does not add to the result.
int Fbx5Count(const std::vector<FbxBinaryRecord>& records, const std::string& name) {
    int n = 0;
    for (const FbxBinaryRecord& record : records) n += record.name == name;
    return n;
}

/// The first value of the named child, as text.
std::string Fbx5Text(const FbxBinaryRecord* record, const std::string& child) {
    const FbxBinaryRecord* found = record ? record->Find(child) : nullptr;
    return found && !found->values.empty() ? found->values[0].Text() : std::string("<none>");
}

// Returns a reference, either into the caller's record tree, which must outlive its use, or to the
// static default value, which lives until the program ends. A missing field therefore reads as a
// default-constructed value: expect a value that differs from the default if the field's presence
// matters.
const testing::FbxBinaryValue& Fbx5Value(const FbxBinaryRecord* record, const std::string& child) {
    static const testing::FbxBinaryValue none;
    const FbxBinaryRecord* found = record ? record->Find(child) : nullptr;
    return found && !found->values.empty() ? found->values[0] : none;
}

// Gives each test its own manager, settings, exporter and character pose scene. The save helpers
// build a writer directly on a caller's stream and report through the exporter's status, while Run
// hands back parsed records of single writer calls. Tests add their own objects to mScene before
// they write.
class Fbx5Layout : public ::testing::Test {
protected:
    // A failed assertion ends only this function; GoogleTest then skips the test body but still
    // calls TearDown. The later steps use the earlier pointers, so each assertion has to stay
    // ahead of the first use of what it checks.
    void SetUp() override {
        FbxBindBuiltInWriters();
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mSettings = FbxIOSettings::Create(mManager, "IOSRoot");
        mExporter = FbxExporter::Create(mManager, "");
        ASSERT_TRUE(mSettings && mExporter);
        mExporter->SetIOSettings(mSettings);
        ASSERT_TRUE(testing::MakeCharacterPoseScene(mManager, mFixture));
        mScene = mFixture.scene;
    }
    void TearDown() override {
        // Settings, exporter and scene were made with this manager and go with it, so nothing else
        // is released here. The pointer is null when SetUp stopped at its first assertion.
        if (mManager) mManager->Destroy();
    }

    // One status serves the exporter and the writers that the tests construct, because they are
    // given its address. An error therefore stays visible here after the writer is gone, and also
    // into the next save unless it is cleared.
    FbxStatus& Status() { return mExporter->GetStatus(); }

    /// Runs `body` on an FBX 5 writer whose field file is a new binary file
    /// with the legacy-layout flag set; the records after the identity fields.
    std::vector<FbxBinaryRecord> Run(const std::function<void(FbxWriterFbx5&)>& body) {
        return testing::RunFbx5Writer(mManager, mExporter, mScene, body);
    }

    /// One FBX 6 save of the scene onto `stream`, as the exporter runs it.
    bool SaveFbx6(FailingStream& stream, int mode) {
        // The result below depends on the status, so an error left by an earlier save would make a
        // good one count as failed. The write-failure test calls this again and again after
        // failures.
        Status().Clear();
        FbxWriterFbx6 writer(mManager, mExporter, 0, &Status());
        writer.SetFileMode(mode);
        if (!writer.FileCreateStream(&stream, nullptr)) return false;
        const bool written = writer.Write(mScene);
        // The close is its own statement so that it runs even when Write failed. Inside the
        // returned expression a false `written` would skip it. A failure that shows only on
        // closing still makes the save fail.
        const bool closed = writer.FileClose();
        return written && closed && !Status().Error();
    }

    /// One standalone FBX 5 file of the scene.
    bool SaveFbx5(FailingStream& stream, int mode) {
        Status().Clear();
        FbxWriterFbx5 writer(mManager, mExporter, 0, &Status());
        // Mode 1 gives a binary file and 0 an ASCII one, as the summary test below uses them. The
        // mode is set before the stream is attached.
        writer.SetFileMode(mode);
        if (!writer.FileCreateStream(&stream, nullptr)) return false;
        const bool written = writer.Write(mScene);
        // As in SaveFbx6, the file is closed whatever Write returned, and both results count.
        const bool closed = writer.FileClose();
        return written && closed && !Status().Error();
    }

    FbxManager* mManager = nullptr;
    FbxIOSettings* mSettings = nullptr;
    FbxExporter* mExporter = nullptr;
    FbxScene* mScene = nullptr;
    testing::CharacterPoseScene mFixture;
};

/// The FBX 5 content of the pose scene as the fixture holds it.
void ExpectFixturePoseScene(const FbxBinaryRecord* poseScene) {
    // The assertion leaves only this function, so the caller goes on and still checks that the
    // options were put back. GoogleTest allows fatal assertions only in functions that return
    // void.
    ASSERT_NE(poseScene, nullptr);
    std::vector<std::string> models;
    // Looks at direct children only, so finding all five here shows that the blocks lie side by
    // side: Spine is a sibling of Hips and not nested in its block.
    for (const FbxBinaryRecord& child : poseScene->children)
        if (child.name == "Model" && !child.values.empty()) models.push_back(child.values[0].Text());
    // Depth first, parents first; the hierarchy only in "Children".
    EXPECT_EQ(models, (std::vector<std::string>{"Model::Hips", "Model::Spine", "Model::PoseBody", "Model::PoseCamera",
                                                "Model::PoseSpot"}));
    const std::vector<std::string> names = Fbx5Names(poseScene);
    EXPECT_EQ(names.front(), "Switcher");
    EXPECT_NE(std::find(names.begin(), names.end(), "CHARACTER"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Constraints"), names.end());
    // The nested write has no media, takes, gobos, global settings or summary.
    for (const char* absent : {"Media", "Takes", "GoboManager", "AmbientRenderSettings", "Summary"})
        EXPECT_EQ(std::find(names.begin(), names.end(), absent), names.end()) << absent;
    // Index 1 is the first model, because "Switcher" takes index 0 and Hips leads the models, as
    // checked above. A new block written before the models would shift it.
    const FbxBinaryRecord* hips = &poseScene->children[1];
    EXPECT_EQ(Fbx5Text(hips, "Children"), "Model::Spine");
    EXPECT_EQ(Fbx5Text(hips, "Type"), "Root");
    // With the model option off a mesh is written as a null.
    const FbxBinaryRecord* body = nullptr;
    for (const FbxBinaryRecord& child : poseScene->children)
        if (child.name == "Model" && child.values[0].Text() == "Model::PoseBody") body = &child;
    ASSERT_NE(body, nullptr);
    // The calling test sets the model option, index 0 of the table, to true before saving. A
    // "Null" here thus shows that the nested write works with its own value and not the user's,
    // and the option check afterwards shows that true came back.
    EXPECT_EQ(Fbx5Text(body, "Type"), "Null");
    EXPECT_EQ(Fbx5Value(body->Find("Properties"), "Size").real, 100.0);
    const FbxBinaryRecord* character = poseScene->Find("CHARACTER");
    EXPECT_EQ(Fbx5Text(character, "CONSTRAINT"), "Constraint::PoseCharacter");
    EXPECT_EQ(Fbx5Text(character->Find("BASE"), "LINK"), "Hips");
}

TEST_F(Fbx5Layout, PoseScenesNestInFbx6AndOlderFbx7Files) {
    // Alternate values, so that a restore to one fixed value shows.
    bool values[9];
    for (int i = 0; i < 9; ++i) {
        values[i] = i % 2 == 0;
        ASSERT_TRUE(mSettings->SetBoolProp(kNineOptions[i], values[i])) << kNineOptions[i];
    }
    // The fallback passed to GetBoolProp is the opposite of the expected value, so an option that
    // has vanished fails as well. For index 0 true is expected and false is the fallback: a
    // missing option reads false and the comparison fails.
    auto expectOptionsBack = [&] {
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(mSettings->GetBoolProp(kNineOptions[i], !values[i]), values[i]) << kNineOptions[i];
    };

    {
        SCOPED_TRACE("FBX 6 binary");
        FailingStream stream;
        ASSERT_TRUE(SaveFbx6(stream, eFbx6Binary)) << Status().GetErrorString();
        const testing::FbxBinaryFile file = testing::ReadBinary(stream.Bytes());
        ASSERT_FALSE(file.sections.empty());
        // The bind pose has a "Pose" block too: the character pose is the
        // one named after it.
        const FbxBinaryRecord* pose = nullptr;
        for (const FbxBinaryRecord& object : file.sections[0].Find("Objects")->children)
            if (object.name == "Pose" && !object.values.empty() && object.values[0].Text() == "Pose::Stance")
                pose = &object;
        ASSERT_NE(pose, nullptr);
        ExpectFixturePoseScene(pose->Find("PoseScene"));
        expectOptionsBack();
    }
    {
        SCOPED_TRACE("FBX 6 ASCII");
        FailingStream stream;
        ASSERT_TRUE(SaveFbx6(stream, eFbx6Ascii)) << Status().GetErrorString();
        const std::string text(stream.Bytes().begin(), stream.Bytes().end());
        testing::FbxAsciiOutline outline;
        std::string error;
        EXPECT_TRUE(testing::CheckFbxAscii(text, outline, error)) << error;
        // Later searches start from this offset, so text in front of the pose scene, such as the
        // file's own block for the same node, cannot match in place of the nested one.
        const size_t poseScene = text.find("PoseScene:  {");
        ASSERT_NE(poseScene, std::string::npos);
        EXPECT_LT(text.find("Model: \"Model::Hips\"", poseScene), text.find("Model: \"Model::Spine\"", poseScene));
        EXPECT_NE(text.find("CHARACTER:  {", poseScene), std::string::npos);
        expectOptionsBack();
    }
    {
        SCOPED_TRACE("FBX 7 FBX201200");
        FailingStream stream;
        // This case goes through the exporter, which picks the writer, instead of a writer made by
        // hand. It is given the same mSettings whose options are checked afterwards. The version
        // is chosen between InitializeStream and Export.
        ASSERT_TRUE(mExporter->InitializeStream(&stream, nullptr, 0, mSettings));
        ASSERT_TRUE(mExporter->SetFileExportVersion(FbxString("FBX201200")));
        ASSERT_TRUE(mExporter->Export(mScene)) << Status().GetErrorString();
        const testing::FbxBinaryFile file = testing::ReadBinary(stream.Bytes());
        ASSERT_FALSE(file.sections.empty());
        const FbxBinaryRecord* objects = file.sections.back().Find("Objects");
        ASSERT_NE(objects, nullptr);
        const FbxBinaryRecord* characterPose = nullptr;
        // An FBX 7 object record begins with its id and its name, so its type is the third value,
        // while the FBX 6 search above goes by the name in the first. The size test comes first
        // because shorter records have no index 2.
        for (const FbxBinaryRecord& object : objects->children)
            if (object.name == "Pose" && object.values.size() >= 3 && object.values[2].Text() == "CharacterPose")
                characterPose = &object;
        ASSERT_NE(characterPose, nullptr);
        ExpectFixturePoseScene(characterPose->Find("PoseScene"));
        expectOptionsBack();
    }
}

// The nested write puts back the options the settings have and makes none
// of those they lack; a destroyed option takes its label with the settings.
TEST_F(Fbx5Layout, AMissingOptionIsNotCreated) {
    const char* const gobo = "Export|AdvOptGrp|Fbx|Gobo";
    FbxProperty option = mSettings->GetProperty(gobo);
    // Shows that the path names a real option to begin with. With a misspelt path the property
    // would be invalid before and after the save, and the test would pass without having removed
    // anything.
    ASSERT_TRUE(option.IsValid());
    ASSERT_TRUE(option.Destroy());
    ASSERT_FALSE(mSettings->GetProperty(gobo).IsValid());
    ASSERT_TRUE(mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|Model", true));
    FailingStream stream;
    ASSERT_TRUE(SaveFbx6(stream, eFbx6Binary)) << Status().GetErrorString();
    EXPECT_FALSE(mSettings->GetProperty(gobo).IsValid());
    // The fallback is false, so true can only come from an option that still exists and holds the
    // value set before the save.
    EXPECT_TRUE(mSettings->GetBoolProp("Export|AdvOptGrp|Fbx|Model", false));
}

TEST_F(Fbx5Layout, FailedWritesInAPoseSceneFailTheSave) {
    // A save without faults supplies the reference bytes. The lambda returns a value, which rules
    // out ASSERT_TRUE inside it, so a failed save is recorded with EXPECT_TRUE and its bytes are
    // returned all the same.
    const std::vector<uint8_t> good = [&] {
        FailingStream stream;
        EXPECT_TRUE(SaveFbx6(stream, eFbx6Binary));
        return stream.Bytes();
    }();
    const size_t poseAt = [&] {
        // The bytes are copied into a string for its substring search. The range constructor keeps
        // zero bytes, which a binary file contains, where one taking a C string would stop at the
        // first.
        const std::string bytes(good.begin(), good.end());
        return bytes.find("PoseScene");
    }();
    ASSERT_NE(poseAt, std::string::npos);
    bool before[9];
    for (int i = 0; i < 9; ++i) before[i] = mSettings->GetBoolProp(kNineOptions[i], false);
    // Fail the n-th write until the save no longer meets a fault; the later
    // ones fall inside the pose scene, which is most of the file.
    bool insidePose = false;
    // Each round makes a new stream that fails write n. Once n exceeds the number of writes in a
    // save no fault is injected: that save must succeed, and it ends the loop. In every earlier
    // round the save must report failure.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        FailingStream stream(n);
        const bool saved = SaveFbx6(stream, eFbx6Binary);
        if (!stream.Injected()) {
            EXPECT_TRUE(saved);
            break;
        }
        // More bytes on the stream than the offset of "PoseScene" means that the save had got into
        // the nested write before it ended. The flag is checked after the loop, so the sweep
        // cannot pass with faults in the outer file alone.
        insidePose = insidePose || stream.Bytes().size() > poseAt;
        EXPECT_FALSE(saved);
        EXPECT_STREQ(Status().GetErrorString(), "Out of disk space");
        // The options must come back on the failing path too, whichever write broke off the nested
        // scene. One left changed would also affect the saves of the following rounds.
        for (int i = 0; i < 9; ++i) EXPECT_EQ(mSettings->GetBoolProp(kNineOptions[i], false), before[i]) << i;
        // Bounds the loop in case the stream keeps reporting an injected fault.
        ASSERT_LT(n, 100000);
    }
    EXPECT_TRUE(insidePose);
}

TEST_F(Fbx5Layout, ClashRenaming) {
    // The elements of a braced list are evaluated from left to right, so the nodes are created in
    // this order. The expected numbers depend on it: the first "N" keeps its name, the second gets
    // number 1 and the lower-case "n" number 2.
    FbxNode* nodes[4] = {FbxNode::Create(mScene, "N"), FbxNode::Create(mScene, "N"), FbxNode::Create(mScene, "n"),
                         FbxNode::Create(mScene, "ns:name")};
    FbxSurfacePhong* material = FbxSurfacePhong::Create(mScene, "Hips");
    ASSERT_TRUE(nodes[0] && nodes[1] && nodes[2] && nodes[3] && material);
    FbxClashRenamingStrategy strategy;
    EXPECT_TRUE(strategy.EncodeScene(mScene));
    EXPECT_STREQ(nodes[0]->GetName(), "N");
    EXPECT_STREQ(nodes[1]->GetName(), "N_ncl1_1");
    // A case clash takes the first one's case and the next number.
    EXPECT_STREQ(nodes[2]->GetName(), "N_ncl1_2");
    EXPECT_STREQ(nodes[3]->GetNameSpace().Buffer(), "ns");
    // The fixture's node "Hips" and its bone came first: the material gets
    // the next number.
    EXPECT_STREQ(material->GetName(), "Hips_ncl1_2");
    EXPECT_STREQ(mFixture.hips->GetName(), "Hips");

    // `changed` is the result expected of DecodeName, true just for the rows whose name differs
    // afterwards. A number in brackets is removed, but "(ab)" and "()" stay. "N_ncl1_2_ncl2_ul1"
    // loses all of its suffixes in one call and also gets its lower case back, giving "n".
    const struct {
        const char* in;
        const char* out;
        bool changed;
    } kDecodes[] = {{"N_ncl1_3", "N", true},      {"N(12)", "N", true},          {"N(ab)", "N(ab)", false},
                    {"N", "N", false},            {"N_ncl1_2_ncl2_ul1", "n", true}, {"()", "()", false}};
    for (const auto& c : kDecodes) {
        SCOPED_TRACE(c.in);
        FbxObjectName record(c.in);
        EXPECT_EQ(strategy.DecodeName(&record), c.changed);
        EXPECT_STREQ(record.GetName(), c.out);
    }
    EXPECT_TRUE(strategy.DecodeScene(mScene));
    // Decoding brings the duplicate back: nodes[0] and nodes[1] are both called "N" again, so
    // names are unique only between EncodeScene and DecodeScene.
    EXPECT_STREQ(nodes[1]->GetName(), "N");
}

TEST_F(Fbx5Layout, ModelBlocks) {
    FbxNode* node = FbxNode::Create(mScene, "Probe");
    FbxNode* target = FbxNode::Create(mScene, "Target");
    ASSERT_TRUE(node && target);
    struct Case {
        const char* name;
        std::function<void()> set;
        std::vector<std::string> limits;  // the "Limits" fields, "name=value"
        std::function<void(const FbxBinaryRecord&)> check;
    };
    // Doubles (type 'D') print with six decimals and the rest as integers, so the expected text
    // also fixes the stored type: "SYMin=2.000000" would not match an integer 2. A model without a
    // "Limits" block gives an empty list.
    auto limitFields = [](const FbxBinaryRecord& model) {
        std::vector<std::string> out;
        if (const FbxBinaryRecord* limits = model.Find("Limits"))
            for (const FbxBinaryRecord& f : limits->children)
                out.push_back(f.name + "=" +
                              (f.values[0].type == 'D' ? std::to_string(f.values[0].real)
                                                       : std::to_string(f.values[0].integer)));
        return out;
    };
    // The cases run in order on the same node and their settings add up, so they can't be
    // reordered freely. The culling case expects "SAuto=1" only because the case before it made
    // the scaling limits inactive again.
    const Case cases[] = {
        {"inactive limits", [] {}, {"TAuto=1", "RAuto=1", "SAuto=1"}, nullptr},
        {"scaling minimum",
         [&] {
             // Only Y's minimum differs from 1, and only Y gets fields: "SYMin" is 2 and
             // "SYDefault" is 2 with it. X, Z and the maximum of 1 add none.
             node->GetScalingLimits().SetActive(true);
             node->GetScalingLimits().SetMin(FbxVector4(1, 2, 1, 0));
             node->GetScalingLimits().SetMax(FbxVector4(1, 1, 1, 0));
         },
         {"TAuto=1", "RAuto=1", "SAuto=0", "SEnable=0", "SYDefault=2.000000", "SYMin=2.000000"},
         nullptr},
        {"post-target rotation",
         [&] {
             node->GetScalingLimits().SetActive(false);
             node->SetLookAtTarget(target);
             node->SetPostTargetRotation(FbxVector4(0, 90, 0, 0));
         },
         {"TAuto=1", "RAuto=1", "SAuto=1"},
         [](const FbxBinaryRecord& model) {
             EXPECT_EQ(Fbx5Text(&model, "LookAtModel"), "Model::Target");
             const FbxBinaryRecord* post = model.Find("PostTargetRotation");
             ASSERT_NE(post, nullptr);
             // Index 1 is the Y component of the rotation (0, 90, 0) set above.
             EXPECT_EQ(post->values.at(1).real, 90.0);
             EXPECT_EQ(model.Find("UpTargetRotation"), nullptr);
         }},
        {"culling 7",
         [&] {
             node->SetCullingType(7);
             node->SetShadingMode(0);
         },
         {"TAuto=1", "RAuto=1", "SAuto=1"},
         [](const FbxBinaryRecord& model) {
             EXPECT_EQ(Fbx5Text(&model, "Culling"), "CullingOff");
             EXPECT_EQ(model.Find("Hidden"), nullptr);
             EXPECT_EQ(model.Find("Shading"), nullptr);
             // The node was created without an attribute, and such a node is written as a "Null".
             EXPECT_EQ(Fbx5Text(&model, "Type"), "Null");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        const std::vector<FbxBinaryRecord> records = Run([&](FbxWriterFbx5& w) { EXPECT_TRUE(w.WriteModel(node)); });
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(limitFields(records[0]), c.limits);
        if (c.check) c.check(records[0]);
    }

    // A user property loses only its last type suffix in both lists.
    FbxProperty user = FbxProperty::Create(node->GetRootProperty(), FbxDataTypeNumber, "Speed (Number) (Number)");
    ASSERT_TRUE(user.IsValid());
    user.ModifyFlag(kFbxPropertyUserDefined, true);
    const std::vector<FbxBinaryRecord> records = Run([&](FbxWriterFbx5& w) { EXPECT_TRUE(w.WriteModel(node)); });
    ASSERT_EQ(records.size(), 1u);
    std::vector<std::string> lists[2];
    // The first pass reads "AnimatedProperty", the second "Animated". The transform entries have
    // different names in the two lists, while the user property has the same one. Taking off a
    // single suffix turns "Speed (Number) (Number)" into "Speed (Number)"; taking off all of them
    // would leave "Speed".
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& v : records[0].Find(pass == 0 ? "AnimatedProperty" : "Animated")->values)
            lists[pass].push_back(v.Text());
    EXPECT_EQ(lists[0], (std::vector<std::string>{"mTranslationProperty", "mRotationProperty", "mScalingProperty",
                                                  "Speed (Number)"}));
    EXPECT_EQ(lists[1], (std::vector<std::string>{"Lcl Translation", "Lcl Rotation", "Lcl Scaling", "Speed (Number)"}));
    EXPECT_EQ(Fbx5Text(records[0].Find("UserProperty"), "Type"), "Number");

    // An effector is written as a root; a limb node has its colour.
    const std::vector<FbxBinaryRecord> bones = Run([&](FbxWriterFbx5& w) {
        FbxSkeleton* effector = FbxSkeleton::Create(mScene, "effector");
        // A failure here leaves only the lambda, before anything is written. The assertion on the
        // names after Run then ends the test before bones[0] and bones[1] are used.
        ASSERT_NE(effector, nullptr);
        effector->SetSkeletonType(static_cast<FbxSkeletonType>(3));
        w.WriteSkeleton(effector);
    });
    ASSERT_EQ(Fbx5Names(bones), (std::vector<std::string>{"Type", "TypeFlags", "Properties"}));
    EXPECT_EQ(bones[0].values.at(0).Text(), "Root");
    EXPECT_EQ(bones[1].values.size(), 3u);
}

// The default channels: the transform's inside "Transform", then the
// visibility's, then the attribute's, keys in the nested files' 4004
// layout. A node of no scene has none.
TEST_F(Fbx5Layout, ModelChannels) {
    FbxNode* node = FbxNode::Create(mScene, "Mover");
    FbxLight* light = FbxLight::Create(mScene, "MoverLight");
    FbxAnimStack* stack = FbxAnimStack::Create(mScene, "Take");
    FbxAnimLayer* layer = stack ? FbxAnimLayer::Create(stack, "Base") : nullptr;
    ASSERT_TRUE(node && light && layer);
    node->SetNodeAttribute(light);
    ASSERT_EQ(node->GetNodeAttribute(), light);
    // WriteModelChannels is given only a node, so the stack whose layer gets the curves is made
    // the scene's current one before any call.
    mScene->SetCurrentAnimStack(stack);
    // Searches depth first and returns the first key version found, or 0 when the record holds
    // none. It is a std::function because the lambda calls itself through the captured variable,
    // which a lambda declared with auto cannot do.
    std::function<int64_t(const FbxBinaryRecord&)> keyVersion = [&](const FbxBinaryRecord& record) -> int64_t {
        if (record.name == "KeyVer" && !record.values.empty()) return record.values[0].integer;
        for (const FbxBinaryRecord& child : record.children)
            if (const int64_t found = keyVersion(child)) return found;
        return 0;
    };
    // Collects over all calls of `channels`. The first call finds no channels and adds nothing, so
    // the comparison with three values covers exactly the animated call. Another call placed
    // between them would add its versions too.
    std::vector<int64_t> versions;
    const auto channels = [&](FbxNode* of) {
        std::vector<std::string> out;
        const std::vector<FbxBinaryRecord> records =
            Run([&](FbxWriterFbx5& w) { EXPECT_TRUE(w.WriteModelChannels(of)); });
        for (const FbxBinaryRecord& record : records) {
            // An entry is the record's name, its first value and the names of channels one level
            // down. Rotation animated on Y thus reads "Channel Transform R": the axis lies a level
            // deeper and is not listed.
            std::string entry = record.name + " " + (record.values.empty() ? "" : record.values[0].Text());
            for (const FbxBinaryRecord& child : record.children)
                if (child.name == "Channel" && !child.values.empty()) entry += " " + child.values[0].Text();
            out.push_back(entry);
            versions.push_back(keyVersion(record));
        }
        return out;
    };
    EXPECT_EQ(channels(node), std::vector<std::string>{});
    const auto animate = [&](FbxProperty& property, const char* channel) {
        FbxAnimCurve* curve = property.GetCurve(layer, property.GetNameAsText(), channel, true);
        ASSERT_NE(curve, nullptr);
        FbxTime time;
        time.SetSecondDouble(1.0);
        // The key is added and set inside one modify block. KeyAdd returns the index that KeySet
        // needs, so the calls are nested in that order.
        curve->KeyModifyBegin();
        curve->KeySet(curve->KeyAdd(time), time, 2.0f);
        curve->KeyModifyEnd();
    };
    // The curves are made in the reverse of the order expected in the file: attribute, visibility,
    // transform. The sequence checked below therefore comes from the writer and not from the order
    // of creation.
    animate(light->Intensity, nullptr);
    animate(node->Visibility, nullptr);
    animate(node->LclRotation, "Y");
    EXPECT_EQ(channels(node), (std::vector<std::string>{"Channel Transform R", "Channel Visibility", "Channel Intensity"}));
    EXPECT_EQ(versions, (std::vector<int64_t>{4004, 4004, 4004}));
    FbxNode* loose = FbxNode::CreateInManager(mManager, "Loose");
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(channels(loose), std::vector<std::string>{});
}

TEST_F(Fbx5Layout, Characters) {
    FbxCharacter* second = FbxCharacter::Create(mScene, "Sidekick");
    ASSERT_NE(second, nullptr);
    const std::vector<FbxBinaryRecord> records = Run([&](FbxWriterFbx5& w) {
        w.WriteCharacters(mScene);
        w.WriteConstraints(mScene);
        w.WritePoses(mScene);
    });
    EXPECT_EQ(Fbx5Count(records, "CHARACTER"), 2);
    // The records of the three calls lie in one list in call order. Characters are written first
    // and the fixture's character was created before "Sidekick", so index 0 is the fixture's.
    const FbxBinaryRecord& hero = records[0];
    // No input: type 4 and both indices -1.
    EXPECT_EQ(Fbx5Value(&hero, "INPUTOUTPUTTYPE").integer, 4);
    EXPECT_EQ(Fbx5Value(&hero, "ACTORINDEX").integer, -1);
    EXPECT_EQ(Fbx5Value(&hero, "CHARACTERINDEX").integer, -1);
    // No left-floor link: the offsets twice, zero, zero and one.
    const FbxBinaryRecord* floor = hero.Find("LEFT_FLOOR");
    ASSERT_NE(floor, nullptr);
    // Three kinds of offset with three axes, written twice, make 2 * 3 * 3 = 18 fields. The
    // scaling offsets start at index 6, after two groups of three, and the second set starts at
    // index 9.
    ASSERT_EQ(floor->children.size(), 18u);
    EXPECT_EQ(floor->children[6].name, "SOFFSETX");
    EXPECT_EQ(floor->children[6].values[0].real, 1.0);
    EXPECT_EQ(floor->children[9].name, "TOFFSETX");
    // The linked hips with their template name and offsets.
    const FbxBinaryRecord* base = hero.Find("BASE");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(Fbx5Text(base, "LINK"), "Hips");
    EXPECT_EQ(Fbx5Text(base->Find("LINK"), "MODEL"), "Model::Hips");
    EXPECT_EQ(Fbx5Text(base->Find("LINK"), "NAME"), "HipsTemplate");
    EXPECT_EQ(Fbx5Value(base->Find("LINK"), "TOFFSETZ").real, 3.0);
    EXPECT_EQ(Fbx5Count(hero.Find("FILTERSET")->children, "PARAM"), 199);
    const FbxBinaryRecord* controls = hero.Find("KL_CONTROLSET");
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(Fbx5Value(controls, "TYPE").integer, 1);
    const FbxBinaryRecord* effector = controls->Find("EFFECTOR")->Find("LINK");
    ASSERT_NE(effector, nullptr);
    EXPECT_EQ(Fbx5Text(effector, "NAME"), "HipsEffector");
    EXPECT_EQ(Fbx5Value(effector, "TACTIVE").integer, 1);
    EXPECT_EQ(Fbx5Text(controls->Find("EFFECTOR_AUX1")->Find("LINK"), "MODEL"), "Model::Head");

    const FbxBinaryRecord* constraints = nullptr;
    for (const FbxBinaryRecord& r : records)
        if (r.name == "Constraints") constraints = &r;
    ASSERT_NE(constraints, nullptr);
    // One constraint for each of the two characters, so "Sidekick" is listed although it was given
    // no links.
    EXPECT_EQ(Fbx5Count(constraints->Find("Group")->children, "Constraint"), 2);
    // A bind pose has no "Local" fields.
    const FbxBinaryRecord* pose = nullptr;
    for (const FbxBinaryRecord& r : records)
        if (r.name == "Pose") pose = &r;
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(Fbx5Text(pose, "Type"), "BindPose");
    EXPECT_EQ(Fbx5Value(pose, "NbPoseNodes").integer, 4);
    EXPECT_EQ(Fbx5Names(pose->Find("PoseNode")), (std::vector<std::string>{"Node", "Matrix"}));
}

TEST_F(Fbx5Layout, CamerasLightsAndSettings) {
    FbxCamera* camera = mFixture.poseCamera;
    const struct {
        int format;
        const char* name;
    } kFormats[] = {{9, "Custom"}, {10, "Full Screen"}, {0, "Custom"}, {5, "HD"}};
    for (const auto& c : kFormats) {
        SCOPED_TRACE(c.format);
        camera->CameraFormat.Set(c.format);
        const std::vector<FbxBinaryRecord> records = Run([&](FbxWriterFbx5& w) { w.WriteCamera(camera, false); });
        const FbxBinaryRecord* format = nullptr;
        for (const FbxBinaryRecord& r : records)
            if (r.name == "FormatName") format = &r;
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->values[0].Text(), c.name);
        EXPECT_EQ(Fbx5Count(records, "Media"), 0);
    }

    // Two lights sharing a gobo, a third with its own: the third's record
    // comes first, and every light is listed.
    const char* const kFiles[] = {"shared.tga", "shared.tga", "other.tga"};
    const char* const kNodes[] = {"LightA", "LightB", "LightC"};
    for (int i = 0; i < 3; ++i) {
        FbxLight* light = FbxLight::Create(mScene, kNodes[i]);
        FbxNode* lightNode = FbxNode::Create(mScene, kNodes[i]);
        ASSERT_TRUE(light && lightNode);
        lightNode->SetNodeAttribute(light);
        light->FileName.Set(FbxString(kFiles[i]));
    }
    // The expected numbers leave a gap. LightB uses the same file as LightA and so shares
    // "gobo-0", LightC gets "gobo-2", and "gobo-1" does not occur.
    const std::vector<FbxBinaryRecord> gobos = Run([&](FbxWriterFbx5& w) { w.WriteGobos(mScene); });
    std::vector<std::string> goboNames, lightGobos;
    for (const FbxBinaryRecord& r : gobos) {
        if (r.name == "Gobo") goboNames.push_back(Fbx5Text(&r, "GoboName") + " " + Fbx5Text(&r, "GoboPath"));
        if (r.name == "LightGobo") lightGobos.push_back(r.values[0].Text() + " " + r.values[1].Text());
    }
    EXPECT_EQ(goboNames, (std::vector<std::string>{"gobo-2 other.tga", "gobo-0 shared.tga"}));
    EXPECT_EQ(lightGobos,
              (std::vector<std::string>{"Model::LightA gobo-0", "Model::LightB gobo-0", "Model::LightC gobo-2"}));

    // Shadow planes and fog.
    FbxGlobalLightSettings& global = mScene->GetGlobalLightSettings();
    ASSERT_TRUE(global.AddShadowPlane(FbxShadowPlane()));
    ASSERT_TRUE(global.AddShadowPlane(FbxShadowPlane()));
    const std::vector<FbxBinaryRecord> light = Run([&](FbxWriterFbx5& w) { w.WriteGlobalLightSettings(mScene); });
    EXPECT_EQ(Fbx5Names(light), (std::vector<std::string>{"AmbientRenderSettings", "FogOptions", "ShadowPlanes"}));
    // The stored count has to agree with the number of "Plane" records that follow it, here the
    // two planes added above.
    EXPECT_EQ(Fbx5Value(&light[2], "Count").integer, 2);
    EXPECT_EQ(Fbx5Count(light[2].children, "Plane"), 2);
    EXPECT_EQ(light[2].Find("Plane")->values.size(), 7u);
    EXPECT_EQ(light[1].Find("FogColor")->values.at(3).real, 1.0);

    // The producer cameras, hidden and in wire frame.
    const std::vector<FbxBinaryRecord> renderer = Run([&](FbxWriterFbx5& w) { w.WriteRendererSettings(mScene); });
    ASSERT_EQ(Fbx5Names(renderer), (std::vector<std::string>{"RendererSetting", "Settings"}));
    // One block for each producer camera: perspective, top, bottom, front, back, right and left.
    // The test did not create them; they belong to the scene's global camera settings.
    EXPECT_EQ(Fbx5Count(renderer[1].children, "Camera"), 7);
    EXPECT_EQ(Fbx5Text(renderer[1].Find("Camera"), "Hidden"), "True");
}

TEST_F(Fbx5Layout, StandaloneFilesEndInASummaryWhenBinary) {
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        FailingStream stream;
        ASSERT_TRUE(SaveFbx5(stream, mode)) << Status().GetErrorString();
        const std::string text(stream.Bytes().begin(), stream.Bytes().end());
        if (mode == 1) {
            const testing::FbxBinaryFile file = testing::ReadBinary(stream.Bytes());
            // A standalone binary file has two sections, and the summary must be the last record
            // of the second. The assertions on both sizes come before the indexing and the back()
            // that rely on them.
            ASSERT_EQ(file.sections.size(), 2u);
            ASSERT_FALSE(file.sections[1].records.empty());
            EXPECT_EQ(file.sections[1].records.back().name, "Summary");
            const FbxBinaryRecord* count = file.sections[1].records.back().Find("ContentCount");
            EXPECT_EQ(Fbx5Value(count, "Model").integer, 4);
            EXPECT_EQ(Fbx5Value(count, "Character").integer, 1);
            EXPECT_EQ(Fbx5Value(count, "Constraint").integer, 1);
        } else {
            EXPECT_EQ(text.find("Summary"), std::string::npos);
            testing::FbxAsciiOutline outline;
            std::string error;
            EXPECT_TRUE(testing::CheckFbxAscii(text, outline, error)) << error;
        }
    }
}

TEST_F(Fbx5Layout, BadInput) {
    // No file is ever created or opened on this writer, which is what the last calls on it need.
    // Write rejects a null document and one that is not a scene with separate messages.
    FbxWriterFbx5 writer(mManager, mExporter, 0, &Status());
    EXPECT_FALSE(writer.Write(nullptr));
    EXPECT_STREQ(Status().GetErrorString(), "Invalid document handle");
    FbxDocument* document = FbxDocument::Create(mManager, "notAScene");
    ASSERT_NE(document, nullptr);
    EXPECT_FALSE(writer.Write(document));
    EXPECT_STREQ(Status().GetErrorString(), "Document not supported");
    EXPECT_FALSE(writer.FileClose());
    EXPECT_STREQ(Status().GetErrorString(), "File not opened");
    Status().Clear();
    EXPECT_FALSE(writer.WriteDocument(mScene, nullptr));
    EXPECT_STREQ(Status().GetErrorString(), "File not created");
    // The next call is expected to give the same message as the last one. Without clearing, the
    // old text would satisfy the check even if WriteWithOlderLayout reported nothing.
    Status().Clear();
    EXPECT_FALSE(mExporter->WriteWithOlderLayout(mScene, nullptr));
    EXPECT_STREQ(Status().GetErrorString(), "File not created");
}

TEST_F(Fbx5Layout, ADeepChainDoesNotExhaustTheStack) {
    // Made in the manager and linked from the bottom up, so that building
    // the chain stays linear (attaching it to a scene is not).
    std::vector<FbxNode*> chain;
    // The loop runs 100001 times: 100000 links and then the root. Each new node takes the previous
    // one as its child, so chain.front() is the bottom and chain.back() the root.
    for (int i = 0; i <= 100000; ++i) {
        FbxNode* node = FbxNode::CreateInManager(mManager, i == 100000 ? "root" : "link");
        ASSERT_TRUE(node && (chain.empty() || node->AddChild(chain.back())));
        chain.push_back(node);
    }
    FbxNode* root = chain.back();
    EXPECT_EQ(root->GetChildCount(true), 100000);
    const std::vector<FbxBinaryRecord> records = Run([&](FbxWriterFbx5& w) { EXPECT_TRUE(w.WriteModels(root)); });
    // The root is left out, so 100001 nodes give 100000 blocks. They lie side by side at the top
    // level, which is why counting that one level finds them all.
    EXPECT_EQ(Fbx5Count(records, "Model"), 100000);
    // Newest first, which the manager forgets at once.
    for (auto node = chain.rbegin(); node != chain.rend(); ++node) (*node)->Destroy();
}

}  // namespace
}  // namespace orvan
