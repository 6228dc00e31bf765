// What the motion writers share: their answers to bad input, failed writes
// and the default options.
#include "writers/motion/motion_writers.h"

#include <gtest/gtest.h>

#include <map>

#include "scene/document.h"
#include "testing/counting_alloc.h"
#include "testing/motion_file_readers.h"
#include "writers/motion/tests/motion_test_chain.h"

namespace orvan::testing {
namespace {

// The formats that need a skeleton root: without one, each refuses the scene with a message about
// the root node.
const FbxBuiltInWriter kSkeletonWriters[] = {eFbxBuiltInWriterBvh, eFbxBuiltInWriterHtr, eFbxBuiltInWriterAsf,
                                             eFbxBuiltInWriterAmc};
// The fault loops below run over this list. A format added here also needs an entry in the
// registry map of AnUncreatablePathIsRefused, whose lookup throws for a missing key.
const FbxBuiltInWriter kAllWriters[] = {eFbxBuiltInWriterBvh, eFbxBuiltInWriterHtr, eFbxBuiltInWriterAsf,
                                        eFbxBuiltInWriterAmc, eFbxBuiltInWriterTrc, eFbxBuiltInWriterC3d,
                                        eFbxBuiltInWriterAoa, eFbxBuiltInWriterMcd};

// Adds the two steps the tests share. PrepareFor meets the AMC writer's precondition, and
// WriteMessage drives a writer by hand instead of through SaveWith, because SaveWith never calls
// Write on a writer whose file was not created.
class SkeletonWritersTest : public ChainTest {
protected:
    /// An ASF export first, so that the AMC writer has its skeleton.
    void PrepareFor(FbxBuiltInWriter format) {
        // Saved destroys its ASF writer before it returns, so what the AMC writer needs outlives
        // that writer. Other formats need no preparation.
        if (format == eFbxBuiltInWriterAmc) Saved(eFbxBuiltInWriterAsf, "first.asf");
    }
    /// Write on a writer whose file was made (or not) as asked.
    std::string WriteMessage(FbxBuiltInWriter format, FbxDocument* document, bool withFile, bool* result = nullptr) {
        FbxStatus status;
        FbxWriter* writer = FbxCreateMotionWriter(mManager, format, &status);
        EXPECT_NE(writer, nullptr);
        if (!writer) return "";
        writer->SetIOSettings(mSettings);
        const std::string path = mFolder.At("bad");
        if (withFile) {
            EXPECT_TRUE(writer->FileCreate(path.c_str()));
        }
        const bool ok = writer->Write(document);
        if (result) *result = ok;
        EXPECT_FALSE(ok);
        // A refused Write can leave the file open; it is closed before the writer goes and before
        // the file on disk is checked.
        if (writer->IsFileOpen()) writer->FileClose();
        FbxDestroyAndFree(writer);
        // Every call uses the same path, so each one must leave it missing or empty for the next.
        EXPECT_TRUE(FileMissingOrEmpty(path));
        EXPECT_EQ(status.GetCode(), 1);
        // The conversion to std::string copies the message before the local status goes out of
        // scope.
        return status.GetErrorString();
    }
};

TEST_F(SkeletonWritersTest, BadInputGetsItsMessageAndWritesNothing) {
    // A document that is not a scene, to reach the check that follows the null check.
    FbxDocument* other = FbxDocument::Create(mManager, "other");
    ASSERT_NE(other, nullptr);
    for (FbxBuiltInWriter format : kSkeletonWriters) {
        SCOPED_TRACE(format);
        // Must run while mHips still has its flag, since the ASF save made for AMC has to succeed.
        PrepareFor(format);
        EXPECT_EQ(WriteMessage(format, nullptr, true), "Invalid document handle");
        EXPECT_EQ(WriteMessage(format, other, true), "Document not supported");
        EXPECT_EQ(WriteMessage(format, mScene, false), "File not opened");
        // Without this flag on mHips the writers find no root. ASF and AMC share one wording for
        // that, BVH and HTR another.
        mHips->SetFlag08(false);
        const bool skeletal = format == eFbxBuiltInWriterAsf || format == eFbxBuiltInWriterAmc;
        EXPECT_EQ(WriteMessage(format, mScene, true),
                  skeletal ? "Scene must have a single root node" : "Can not find root node");
        // Restored so that the next format starts from a scene that can be saved.
        mHips->SetFlag08(true);
    }
    // The marker formats need no skeleton root, so they get only the document and file checks.
    for (FbxBuiltInWriter format : {eFbxBuiltInWriterTrc, eFbxBuiltInWriterC3d, eFbxBuiltInWriterAoa}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(WriteMessage(format, nullptr, true), "Invalid document handle");
        EXPECT_EQ(WriteMessage(format, other, true), "Document not supported");
        EXPECT_EQ(WriteMessage(format, mScene, false), "File not opened");
    }
}

TEST_F(SkeletonWritersTest, NamesWithBlanksAreListedLiterally) {
    mSpine->SetName("a b");
    // Holds printf conversions: if the message were ever used as a format string, "%n" and "%s"
    // would be interpreted instead of listed.
    mHead->SetName("%n %s");
    EXPECT_EQ(WriteMessage(eFbxBuiltInWriterBvh, mScene, true),
              "Spaces are not allowed in BVH node names:\n    a b\n    %n %s");
    EXPECT_EQ(WriteMessage(eFbxBuiltInWriterHtr, mScene, true),
              "Spaces are not allowed in HTR node names:\n    a b\n    %n %s");
    // The ASF message has no list of names, unlike the two above.
    EXPECT_EQ(WriteMessage(eFbxBuiltInWriterAsf, mScene, true), "Spaces are not allowed in ASF node names");
}

// A carriage return, a line feed, another control character or a brace in
// a name would start a line or a block of its own: the skeleton formats
// refuse such a name with their message, the AMC writes the names its ASF
// kept (the renamed node is left unbound), the marker formats' labels carry
// '_' in place of a control character, and AOA writes no names.
TEST_F(SkeletonWritersTest, NamesThatWouldBreakALineOrABlock) {
    const struct {
        const char* name;
        const char* label;
    } kCases[] = {{"Sp\rine", "Sp_ine"}, {"Sp\nine", "Sp_ine"}, {"Sp\x1bine", "Sp_ine"},
                  {"Sp{ine", "Sp{ine"},  {"Sp}ine", "Sp}ine"}};
    // Saved before any renaming, so the skeleton the AMC writer relies on keeps the name "Spine".
    Saved(eFbxBuiltInWriterAsf, "first.asf");
    mSpine->SetFlag08(true);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        mSpine->SetName(c.name);
        EXPECT_EQ(WriteMessage(eFbxBuiltInWriterBvh, mScene, true),
                  std::string("Spaces are not allowed in BVH node names:\n    ") + c.name);
        EXPECT_EQ(WriteMessage(eFbxBuiltInWriterHtr, mScene, true),
                  std::string("Spaces are not allowed in HTR node names:\n    ") + c.name);
        EXPECT_EQ(WriteMessage(eFbxBuiltInWriterAsf, mScene, true), "Spaces are not allowed in ASF node names");
        const std::string amc = Saved(eFbxBuiltInWriterAmc, "out.amc");
        EXPECT_EQ(amc.find(c.name), std::string::npos);
        // The old name still starts a line, followed by two blanks, although the node now has
        // another name.
        EXPECT_NE(amc.find("\nSpine  "), std::string::npos) << amc;

        std::string error;
        const MarkerTracks trc = ReadTrcMarkers(Saved(eFbxBuiltInWriterTrc, "out.trc"), error);
        EXPECT_EQ(error, "");
        EXPECT_EQ(trc.count(c.label), 1u);
        C3dContents c3d;
        // The string serves only as a byte container here; the reader takes a vector.
        const std::string bytes = Saved(eFbxBuiltInWriterC3d, "out.c3d");
        ASSERT_TRUE(ReadC3d(std::vector<uint8_t>(bytes.begin(), bytes.end()), c3d, error)) << error;
        // Compares the whole list, so an extra label or another order fails as well.
        EXPECT_EQ(c3d.mLabels, (std::vector<std::string>{"Hips", c.label}));
        const std::string aoa = Saved(eFbxBuiltInWriterAoa, "out.aoa");
        // "Sp" starts all five names, so one search covers every case.
        EXPECT_EQ(aoa.find("Sp"), std::string::npos);
        EXPECT_EQ(aoa.find('\r'), std::string::npos);
    }
}

TEST_F(SkeletonWritersTest, AnAsfSkeletonHasOneRootNamedRoot) {
    // mHead is not the top of the chain, so the reserved name falls on a node other than the root.
    mHead->SetName("root");
    EXPECT_EQ(WriteMessage(eFbxBuiltInWriterAsf, mScene, true),
              "Model name \"root\" is only allowed for the ASF root node");
}

TEST_F(SkeletonWritersTest, AmcWithoutAsfFailsWithAnEmptyMessage) {
    // No PrepareFor here: each test has its own manager and scene, so no ASF skeleton exists yet.
    FbxStatus status;
    const std::string path = mFolder.At("motion.amc");
    EXPECT_FALSE(SaveWith(eFbxBuiltInWriterAmc, path, status));
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_STREQ(status.GetErrorString(), "");
    EXPECT_TRUE(FileMissingOrEmpty(path));
}

TEST_F(SkeletonWritersTest, AnUncreatablePathIsRefused) {
    const std::string blocker = mFolder.At("plain");
    // A regular file in the place of a folder makes the path below impossible to create, even for
    // a user whom file permissions would not stop.
    std::ofstream(blocker) << "x";
    const std::string path = blocker + "/out.bvh";
    for (FbxBuiltInWriter format : kAllWriters) {
        SCOPED_TRACE(format);
        // With the skeleton in place, the path is the one thing left for the AMC writer to refuse.
        PrepareFor(format);
        FbxStatus status;
        EXPECT_FALSE(SaveWith(format, path, status));
        EXPECT_EQ(status.GetCode(), 1);
        EXPECT_EQ(std::string(status.GetErrorString()), "Cannot open file \"" + path + "\" for writing");
        // Through the exporter the save says the file was not created.
        const std::map<FbxBuiltInWriter, int> registry = {
            {eFbxBuiltInWriterBvh, 9}, {eFbxBuiltInWriterHtr, 10}, {eFbxBuiltInWriterTrc, 11},
            {eFbxBuiltInWriterAsf, 12}, {eFbxBuiltInWriterAmc, 13}, {eFbxBuiltInWriterC3d, 14},
            {eFbxBuiltInWriterAoa, 15}, {eFbxBuiltInWriterMcd, 16}};
        // The exporter takes the registry's format number, not the built-in writer index used
        // above; BVH, for example, is 9 there.
        const int registryIndex = registry.at(format);
        FbxExporter* exporter = FbxExporter::Create(mManager, "");
        ASSERT_NE(exporter, nullptr);
        ASSERT_TRUE(exporter->Initialize(path.c_str(), registryIndex, mSettings));
        EXPECT_FALSE(exporter->Export(mScene));
        // The exporter's own status carries this general message, not the writer's text with the
        // path.
        EXPECT_STREQ(exporter->GetStatus().GetErrorString(), "File not created");
        exporter->Destroy();
    }
}

// Fail the n-th write until the save no longer meets a fault: each failed
// run answers false with "File not written", never a crash.
TEST_F(SkeletonWritersTest, EveryFailedWriteFailsTheSave) {
    for (FbxBuiltInWriter format : kAllWriters) {
        SCOPED_TRACE(format);
        PrepareFor(format);
        // The loop has no upper bound and ends with the first run that meets no fault. A format
        // making five writes fails for n from 1 to 5 and leaves at 6.
        for (long n = 1;; ++n) {
            FailingStream stream(n);
            FbxStatus status;
            FbxWriter* writer = FbxCreateMotionWriter(mManager, format, &status);
            ASSERT_NE(writer, nullptr);
            writer->SetIOSettings(mSettings);
            ASSERT_TRUE(CreateOnStream(writer, &stream));
            bool ok = writer->Write(mScene);
            // The close is called even after a failed Write, and its result counts too.
            ok = writer->FileClose() && ok;
            FbxDestroyAndFree(writer);
            if (!stream.Injected()) {
                EXPECT_TRUE(ok) << status.GetErrorString();
                // A clean run at n = 4 or later means that at least three faults were injected and
                // caught, so a stream that never failed cannot pass unnoticed.
                EXPECT_GT(n, 3);
                break;
            }
            EXPECT_FALSE(ok) << "write " << n;
            EXPECT_STREQ(status.GetErrorString(), "File not written") << "write " << n;
        }
    }
}

// Fail the n-th allocation: a clean error or a whole save, and nothing left
// allocated by the writer once the manager is gone.
TEST_F(SkeletonWritersTest, EveryFailedAllocationIsReported) {
    for (FbxBuiltInWriter format : kAllWriters) {
        SCOPED_TRACE(format);
        PrepareFor(format);
        for (long n = 1;; ++n) {
            // The path, the flags and the status live outside the inner block, because they are
            // read once the allocator is gone.
            const std::string path = mFolder.At("alloc");
            bool ok = false, injected = false;
            FbxStatus status;
            {
                // The block limits the allocator's life to the save, so the expectations below run
                // without it.
                CountingAllocator allocator;
                allocator.FailAt(n);
                ok = SaveWith(format, path, status);
                injected = allocator.Injected();
            }
            if (!injected) {
                EXPECT_TRUE(ok) << status.GetErrorString();
                break;
            }
            // A save may survive a failed allocation or report it, but the result and the status
            // must agree: true with an error set fails, and so does false with a clear status.
            EXPECT_EQ(ok, !status.Error()) << "allocation " << n << ": " << status.GetErrorString();
        }
    }
}

TEST_F(SkeletonWritersTest, DefaultsOfTheHeaders) {
    // Each row sets its options and names the text expected in the header. With no frames the AMC
    // range runs from 0 to -1, and "0", "-" and "-1" print as "0--1". A rate of 30 gives a frame
    // time of 1/30, or 0.0333333333, and a rate of 0 is written as 0.
    struct Case {
        const char* what;
        int frames;
        double rate;
        bool amcFlagsOff;
        FbxBuiltInWriter format;
        const char* expected;
    } kCases[] = {
        {"no frames", 0, 30.0, false, eFbxBuiltInWriterBvh, "MOTION\nFrames:\t0\nFrame Time:\t0.0333333333\n"},
        {"no frames", 0, 30.0, false, eFbxBuiltInWriterHtr, "NumFrames 0\nDataFrameRate 30\n"},
        {"no frames", 0, 30.0, false, eFbxBuiltInWriterAmc, ":FRAME-RANGE 0--1\n:FULLY-SPECIFIED\n:DEGREES\n"},
        {"rate 0", 0, 0.0, false, eFbxBuiltInWriterAmc, ":SAMPLES-PER-SECOND 0\n:FRAME-RANGE 0--1\n"},
        {"rate 0", 0, 0.0, false, eFbxBuiltInWriterHtr, "NumFrames 0\nDataFrameRate 0\n"},
        {"flags off", 0, 30.0, true, eFbxBuiltInWriterAmc, ":FULLY-SPECIFIED\n:DEGREES\n"},
    };
    // One ASF save serves all the AMC rows.
    Saved(eFbxBuiltInWriterAsf, "first.asf");
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.format));
        // All four options are set again for each row, because mSettings lasts for the whole test
        // and would carry over the previous row's values.
        SetInt(kMotionFrameCount, c.frames);
        SetDouble(kMotionFrameRate, c.rate);
        SetBool(kAmcFrameRateUsed, !c.amcFlagsOff);
        SetBool(kAmcFrameRange, !c.amcFlagsOff);
        const std::string text = Saved(c.format);
        if (c.amcFlagsOff) {
            // A search limited to position 0 is a prefix test: the file must begin with
            // ":FULLY-SPECIFIED", so neither the rate nor the range line can stand before it.
            EXPECT_EQ(text.rfind(c.expected, 0), 0u) << text;
        } else {
            EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        }
    }
}

}  // namespace
}  // namespace orvan::testing
