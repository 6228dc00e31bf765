#include <gtest/gtest.h>

#include <cmath>

#include "nodes/optical_reference.h"
#include "testing/motion_file_readers.h"
#include "writers/motion/tests/motion_test_markers.h"

namespace orvan::testing {
namespace {

// Header, labels, millimetres, an occluded marker's empty fields, " \n".
TEST_F(MarkerWritersTest, TrcOfTwoMarkersOverThreeFrames) {
    ExpectGolden("markers.trc", Saved(eFbxBuiltInWriterTrc));
}

TEST_F(MarkerWritersTest, TrcHeaderRatesAndStartFrame) {
    struct Case {
        double start, rate;
        const char* line;
    } kCases[] = {
        {0.0, 30.0, "30.00\t30.00\t3\t2\tmm\t30.00\t1\t3\t\n"},
        {1.0, 30.0, "30.00\t30.00\t3\t2\tmm\t30.00\t31\t3\t\n"},
        {0.5 / 30, 30.0, "30.00\t30.00\t3\t2\tmm\t30.00\t2\t3\t\n"},
        {0.0, 0.0, "0.00\t0.00\t3\t2\tmm\t0.00\t1\t3\t\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        FbxTime start;
        start.SetSecondDouble(c.start);
        SetTime(kMotionStart, start);
        SetDouble(kMotionFrameRate, c.rate);
        const std::string text = Saved(eFbxBuiltInWriterTrc);
        EXPECT_NE(text.find(std::string("OrigNumFrames\t\n") + c.line), std::string::npos) << text;
    }
}

// Frame i sits at start + (i - 1) periods, by tick addition.
TEST_F(MarkerWritersTest, FramesAreSampledOnePeriodApart) {
    FbxTime start;
    start.SetSecondDouble(1.0 / 30);
    SetTime(kMotionStart, start);
    EXPECT_EQ(Frames(Saved(eFbxBuiltInWriterTrc)),
              "1\t0.033\t15.00000\t-20.00000\t2.50000\t\t\t \n"
              "2\t0.067\t15.00000\t-20.00000\t2.50000\t20.00000\t10.00000\t0.00000 \n"
              "3\t0.100\t15.00000\t-20.00000\t2.50000\t20.00000\t10.00000\t0.00000 \n");
}

TEST_F(MarkerWritersTest, TrcWithoutMarkers) {
    mM1->SetFlag08(false);
    mM2->SetFlag08(false);
    const std::string text = Saved(eFbxBuiltInWriterTrc);
    EXPECT_NE(text.find("\t3\t0\tmm\t"), std::string::npos) << text;
    EXPECT_NE(text.find("Frame#\tTime\t\n\t\t\n\n1\t0.000 \n2\t0.033 \n3\t0.067 \n"), std::string::npos) << text;
}

// Which nodes are markers and what they are called: an optical reference is
// none (its children still are), names keep what follows the last ':', and
// TAB, CR and LF never shift the label columns.
TEST_F(MarkerWritersTest, MarkerChoiceAndNames) {
    FbxNode* reference = FbxNode::Create(mScene, "Ref");
    FbxOpticalReference* attribute = FbxOpticalReference::Create(mScene, "Ref");
    ASSERT_TRUE(reference && attribute);
    reference->SetNodeAttribute(attribute);
    reference->SetFlag08(true);
    ASSERT_TRUE(mScene->GetRootNode()->AddChild(reference));
    ASSERT_NE(Marker("x\ty\nz", reference, FbxVector4()), nullptr);
    FbxNode* unselected = Marker("Off", nullptr, FbxVector4());
    ASSERT_NE(unselected, nullptr);
    unselected->SetFlag08(false);
    const std::string text = Saved(eFbxBuiltInWriterTrc);
    EXPECT_NE(text.find("\nFrame#\tTime\tM1\t\t\tM2\t\t\tx_y_z\t\t\t\n\t\tX1\tY1\tZ1\tX2\tY2\tZ2\tX3\tY3\tZ3\t\n\n"),
              std::string::npos)
        << text;
}

// Occluded only above 0.5, and never when gaps count as valid data.
TEST_F(MarkerWritersTest, OcclusionThreshold) {
    struct Case {
        double value;
        bool gapsAsValid;
        bool occluded;
    } kCases[] = {{0.5, false, false}, {0.51, false, true}, {1.0, true, false}};
    FbxNode* previous = nullptr;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        // A marker of its own per case, so each reads one curve.
        if (previous) previous->SetFlag08(false);
        previous = Marker("Case", nullptr, FbxVector4());
        ASSERT_NE(previous, nullptr);
        Occlude(previous, {{0.0, c.value}, {2.0 / 30, c.value}});
        SetBool(kMotionGapsAsValidData, c.gapsAsValid);
        const std::string frames = Frames(Saved(eFbxBuiltInWriterTrc));
        const std::string third = frames.substr(frames.rfind('\n', frames.size() - 2) + 1);
        EXPECT_EQ(third.size() >= 5 && third.compare(third.size() - 5, 5, "\t\t\t \n") == 0, c.occluded) << third;
    }
}

// The two variants write the same text: positions in scene units with six
// significant digits, occluded markers included, no names.
TEST_F(MarkerWritersTest, AoaAndMcdAreTheSameText) {
    mM1->LclTranslation.Set(FbxDouble3{{1234567.0, -2.0, 0.25}});
    const std::string aoa = Saved(eFbxBuiltInWriterAoa, "out.aoa");
    EXPECT_EQ(aoa,
              "frames = 3 nummarkers = 2 hz = 30\n"
              "1.23457e+06 -2 0.25\n0 1 0\n"
              "1.23457e+06 -2 0.25\n1 1 0\n"
              "1.23457e+06 -2 0.25\n2 1 0\n");
    EXPECT_EQ(Saved(eFbxBuiltInWriterMcd, "out.mcd"), aoa);
    mM1->SetFlag08(false);
    mM2->SetFlag08(false);
    EXPECT_EQ(Saved(eFbxBuiltInWriterAoa, "none.aoa"), "frames = 3 nummarkers = 0 hz = 30\n");
}

// Read back by the test-only readers, the markers stand at their global
// positions frame by frame: TRC leaves the occluded frame empty, AOA and MCD
// keep it.
TEST_F(MarkerWritersTest, ReadBackGivesTheMarkersGlobalPositions) {
    const struct {
        FbxBuiltInWriter format;
        const char* file;
        bool trc;
    } kCases[] = {{eFbxBuiltInWriterTrc, "out.trc", true},
                  {eFbxBuiltInWriterAoa, "out.aoa", false},
                  {eFbxBuiltInWriterMcd, "out.mcd", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        std::string error;
        const std::string text = Saved(c.format, c.file);
        const MarkerTracks tracks = c.trc ? ReadTrcMarkers(text, error) : ReadAoaMarkers(text, error);
        ASSERT_TRUE(error.empty()) << error << "\n" << text;
        ASSERT_EQ(tracks.size(), 2u);
        FbxNode* nodes[2] = {mM1, mM2};
        for (int m = 0; m < 2; ++m) {
            const std::string key = c.trc ? std::string(m == 0 ? "M1" : "M2") : std::to_string(m + 1);
            ASSERT_EQ(tracks.count(key), 1u) << key;
            const std::vector<Position>& track = tracks.at(key);
            ASSERT_EQ(track.size(), 3u);
            for (int f = 0; f < 3; ++f) {
                SCOPED_TRACE(key + " frame " + std::to_string(f));
                if (c.trc && m == 1 && f == 1) {
                    EXPECT_TRUE(std::isnan(track[f][0]));
                    continue;
                }
                FbxTime t;
                t.SetSecondDouble(f / 30.0);
                const FbxVector4 expected = nodes[m]->EvaluateGlobalTransform(t).GetT();
                for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(track[f][axis], expected[axis], 1e-4);
            }
        }
    }
}

}  // namespace
}  // namespace orvan::testing
