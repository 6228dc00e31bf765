/*
 * Gives a motion writer test a live scene and carries a save from the writer's creation to the
 * text it left on disk. A test builds nodes with Joint, keys them with Animate on mLayer and sets
 * options in mSettings; Saved or SaveWith then hands that same scene and those settings to a fresh
 * writer, so both must be ready before the save. The text read back goes to ExpectGolden for an
 * exact match, or to ExpectGoldenNear where numbers may carry rounding noise. Stream saves go
 * through CreateOnStream, which finds the writer's concrete type first.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "io/exporter.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "io/writer.h"
#include "nodes/node.h"
#include "nodes/skeleton.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/anim_scene.h"
#include "testing/failing_stream.h"
#include "testing/golden_files.h"
#include "testing/scratch_folder.h"
#include "writers/builtin_writers.h"
#include "writers/motion/amc_writer.h"
#include "writers/motion/asf_writer.h"
#include "writers/motion/bvh_writer.h"
#include "writers/motion/htr_writer.h"
#include "writers/motion/marker_motion_writer.h"
#include "writers/motion/motion_options.h"
#include "writers/motion/motion_writers.h"

namespace orvan::testing {

/// FileCreateOnStream of whichever motion writer `writer` is.
template <class... Files>
struct StreamCreator {
    // The fold tries each file type in turn. The first cast that fits sets done, which
    // short-circuits the rest, so at most one FileCreateOnStream runs; a writer of no listed type
    // leaves ok false.
    static bool Create(FbxWriter* writer, FbxStream* stream) {
        bool done = false, ok = false;
        ((!done && (done = dynamic_cast<FbxMotionFileWriter<Files>*>(writer) != nullptr) &&
          (ok = dynamic_cast<FbxMotionFileWriter<Files>*>(writer)->FileCreateOnStream(stream))),
         ...);
        return ok;
    }
};
inline bool CreateOnStream(FbxWriter* writer, FbxStream* stream) {
    // A motion writer built on another file type has to be added to this list, or its stream saves
    // fail before anything is written.
    return StreamCreator<FbxBvhFile, FbxHtrFile, FbxAsfFile, FbxAmcFile, FbxMarkerMotionFile>::Create(writer, stream);
}

/// A manager with IO settings, one scene with a stack and a layer, and a
/// scratch folder, for the motion writers' tests; everything goes at
/// tear-down.
class MotionTest : public ::testing::Test {
protected:
    void SetUp() override {
        FbxBindBuiltInWriters();
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mSettings = FbxIOSettings::Create(mManager, "IOSRoot");
        mScene = FbxScene::Create(mManager, "scene");
        ASSERT_TRUE(mSettings && mScene && mFolder.Ok());
        mStack = FbxAnimStack::Create(mScene, "take");
        // The layer is created only on a real stack, so a null stack ends in the assertion below.
        mLayer = mStack ? FbxAnimLayer::Create(mStack, "base") : nullptr;
        ASSERT_TRUE(mStack && mLayer);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the manager may still
        // be null here.
        if (mManager) mManager->Destroy();
        mManager = nullptr;
    }

    void SetInt(const char* key, int value) {
        FbxProperty p = mSettings->GetProperty(key);
        // A fatal assertion leaves only this helper; the calling test runs on with the failure
        // recorded against the key.
        ASSERT_TRUE(p.IsValid()) << key;
        // The value is passed by address beside a type tag, so its width matters; the copy fixes
        // it at 32 bits whatever the width of int.
        const int32_t v = value;
        p.Set(&v, kFbxTypeInteger, true);
    }
    void SetDouble(const char* key, double value) {
        FbxProperty p = mSettings->GetProperty(key);
        ASSERT_TRUE(p.IsValid()) << key;
        p.Set(&value, kFbxTypeNumber, true);
    }
    void SetTime(const char* key, FbxTime value) {
        FbxProperty p = mSettings->GetProperty(key);
        ASSERT_TRUE(p.IsValid()) << key;
        p.Set(&value, kFbxTypeTime, true);
    }
    void SetBool(const char* key, bool value) { ASSERT_TRUE(mSettings->SetBoolProp(key, value)) << key; }

    /// A skeleton node below `parent` (the scene's root node when null).
    FbxNode* Joint(const char* name, FbxNode* parent, FbxSkeletonType type, const FbxVector4& translation) {
        FbxNode* node = FbxNode::Create(mScene, name);
        FbxSkeleton* skeleton = FbxSkeleton::Create(mScene, name);
        // ASSERT_ macros need a function returning void, so a failure is recorded here and the
        // next line returns early, possibly with null.
        EXPECT_TRUE(node && skeleton);
        if (!node || !skeleton) return node;
        skeleton->SetSkeletonType(type);
        node->SetNodeAttribute(skeleton);
        EXPECT_TRUE((parent ? parent : mScene->GetRootNode())->AddChild(node));
        node->LclTranslation.Set(FbxDouble3{{translation[0], translation[1], translation[2]}});
        return node;
    }
    /// Keys on one channel of a vector property, linear.
    void Animate(FbxProperty& property, int channel, std::initializer_list<TimedValue> keys) {
        ASSERT_NE(AnimateChannel(mLayer, property, channel, keys), nullptr);
    }

    /// FileCreate (or, with `stream`, the same on that stream), Write and
    /// FileClose of a new writer of `format` (a built-in writer index) on
    /// `path`; the status of the three in `status`.
    bool SaveWith(FbxBuiltInWriter format, const std::string& path, FbxStatus& status,
                  FbxStream* stream = nullptr) {
        FbxWriter* writer = FbxCreateMotionWriter(mManager, format, &status);
        if (!writer) {
            // Keeps a false result paired with a set error, which the allocation test compares.
            status.SetCode(FbxStatus::InsufficientMemory, "Out of memory");
            return false;
        }
        writer->SetIOSettings(mSettings);
        bool ok = stream ? CreateOnStream(writer, stream) : writer->FileCreate(path.c_str());
        if (ok) ok = writer->Write(mScene);
        // The close is called before ok is looked at, so a file left open by a failed Write is
        // closed too, and a failed close turns a good write into a failure.
        if (writer->IsFileOpen()) ok = writer->FileClose() && ok;
        // Reached only when create, write and close all succeeded.
        if (ok) ok = writer->FileCommit();
        FbxDestroyAndFree(writer);
        return ok;
    }
    /// The text of a save that must succeed.
    std::string Saved(FbxBuiltInWriter format, const char* name = "out") {
        const std::string path = mFolder.At(name);
        FbxStatus status;
        // Not fatal, so the text is still read and returned after a failed save.
        EXPECT_TRUE(SaveWith(format, path, status)) << status.GetErrorString();
        EXPECT_FALSE(status.Error()) << status.GetErrorString();
        return ReadText(path);
    }
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        // A file that cannot be opened adds nothing to the stream, so the result is an empty
        // string.
        text << in.rdbuf();
        return text.str();
    }
    static bool FileMissingOrEmpty(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return !in || in.peek() == std::ifstream::traits_type::eof();
    }
    /// Compares with golden file `name` (regenerated on request).
    static void ExpectGolden(const std::string& name, const std::string& text) {
        // Regeneration comes before the read, so a regenerated golden is compared with its own new
        // content.
        MaybeRegenerateGolden(name, std::vector<uint8_t>(text.begin(), text.end()));
        const std::vector<uint8_t> golden = ReadGolden(name);
        EXPECT_EQ(text, std::string(golden.begin(), golden.end())) << name;
    }

    /// Like ExpectGolden, but numbers within 1e-9 of the golden's count as
    /// equal: angles taken back out of composed matrices carry rounding noise
    /// (1e-15, -0) that differs between run-times. Separators stay exact.
    static void ExpectGoldenNear(const std::string& name, const std::string& text) {
        MaybeRegenerateGolden(name, std::vector<uint8_t>(text.begin(), text.end()));
        const std::vector<uint8_t> bytes = ReadGolden(name);
        const std::string golden(bytes.begin(), bytes.end());
        // Splits into alternating runs of blanks and non-blanks and drops nothing: "X\t 1.5\n"
        // gives "X", "\t ", "1.5" and "\n".
        auto pieces = [](const std::string& s) {
            std::vector<std::string> out;
            for (size_t i = 0; i < s.size();) {
                const bool blank = s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r';
                // The character at i always matches blank, so j moves by at least one and the
                // outer loop ends.
                size_t j = i;
                while (j < s.size() && (s[j] == ' ' || s[j] == '\t' || s[j] == '\n' || s[j] == '\r') == blank) ++j;
                out.push_back(s.substr(i, j - i));
                i = j;
            }
            return out;
        };
        const std::vector<std::string> got = pieces(text), want = pieces(golden);
        bool same = got.size() == want.size();
        for (size_t i = 0; same && i < got.size(); ++i) {
            if (got[i] == want[i]) continue;
            char* endA = nullptr;
            char* endB = nullptr;
            const double a = std::strtod(got[i].c_str(), &endA);
            const double b = std::strtod(want[i].c_str(), &endB);
            // Both pieces must parse as numbers to their very end. "1e-15" against "-0" passes,
            // 1.0000001 against 1 fails, and two different blank runs fail because strtod stops at
            // their first character.
            same = *endA == '\0' && *endB == '\0' && !got[i].empty() && std::fabs(a - b) <= 1e-9;
        }
        EXPECT_TRUE(same) << name << "\n" << text << "\nwant\n" << golden;
    }

    FbxManager* mManager = nullptr;
    FbxIOSettings* mSettings = nullptr;
    FbxScene* mScene = nullptr;
    FbxAnimStack* mStack = nullptr;
    FbxAnimLayer* mLayer = nullptr;
    ScratchFolder mFolder;
};

}  // namespace orvan::testing
