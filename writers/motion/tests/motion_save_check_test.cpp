// The save check over every motion format: the scene comes out of a good
// save, of a save whose writes fail from each one on, and of a save whose
// allocations fail one at a time as it went in, and a failed save leaves
// the previous file. The motion writers change nothing in the scene.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "io/status.h"
#include "testing/save_check.h"
#include "testing/scratch_folder.h"
#include "writers/motion/tests/motion_test_chain.h"
#include "writers/motion/tests/motion_test_markers.h"

namespace orvan::testing {
namespace {

struct MotionFormat {
    const char* name;
    FbxBuiltInWriter writer;
    int registryIndex;
};
void PrintTo(const MotionFormat& format, std::ostream* out) { *out << format.name; }

using Case = std::tuple<MotionFormat, SaveSweep>;

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    const auto [format, sweep] = info.param;
    return std::string(format.name) + (sweep == SaveSweep::eWrites ? "Writes" : "Allocations");
}

const auto kSweeps = ::testing::Values(SaveSweep::eWrites, SaveSweep::eAllocations);

/// The check through the writer itself, with the fixture's IO settings and,
/// for the write sweep, on the check's stream (the exporter hands motion
/// writers no stream).
template <class Fixture>
std::string CheckMotionSave(Fixture& test, const MotionFormat& format, SaveSweep sweep) {
    ScratchFolder folder;
    if (!folder.Ok()) return "no scratch folder";
    const SaveCheckFormat layout{format.registryIndex, nullptr, true};
    const SaveCheckSave save = [&test, &format](FbxScene&, const std::string& path, FbxStream* stream,
                                                std::string& error) {
        FbxStatus status;
        const bool saved = test.SaveWith(format.writer, path, status, stream);
        error = status.GetErrorString() ? status.GetErrorString() : "";
        return saved && !status.Error();
    };
    // Only the exporter marks the scene (its URL), and it takes no part here.
    return CheckSaveLeavesScene(*test.Scene(), layout, sweep, {}, folder.Path(), save);
}

class SkeletonSaveCheck : public ChainTest, public ::testing::WithParamInterface<Case> {
public:
    using ChainTest::SaveWith;
    FbxScene* Scene() { return mScene; }
};

TEST_P(SkeletonSaveCheck, TheSceneComesOutAsItWentIn) {
    const auto [format, sweep] = GetParam();
    // The AMC writer takes the skeleton an ASF save left in the manager.
    if (format.writer == eFbxBuiltInWriterAmc) Saved(eFbxBuiltInWriterAsf, "first.asf");
    EXPECT_EQ(CheckMotionSave(*this, format, sweep), "");
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, SkeletonSaveCheck,
                         ::testing::Combine(::testing::Values(MotionFormat{"Bvh", eFbxBuiltInWriterBvh, 9},
                                                              MotionFormat{"Htr", eFbxBuiltInWriterHtr, 10},
                                                              MotionFormat{"Asf", eFbxBuiltInWriterAsf, 12},
                                                              MotionFormat{"Amc", eFbxBuiltInWriterAmc, 13}),
                                            kSweeps),
                         CaseName);

// The markers beside the objects other writers prepare (mesh, material,
// blend shape, area light, constraint, character), which a marker file
// leaves out and must leave alone.
class MarkerSaveCheck : public MarkerWritersTest, public ::testing::WithParamInterface<Case> {
public:
    using MarkerWritersTest::SaveWith;
    FbxScene* Scene() { return mScene; }
};

TEST_P(MarkerSaveCheck, TheSceneComesOutAsItWentIn) {
    const auto [format, sweep] = GetParam();
    ASSERT_EQ(BuildSaveCheckScene(*mScene), "");
    EXPECT_EQ(CheckMotionSave(*this, format, sweep), "");
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, MarkerSaveCheck,
                         ::testing::Combine(::testing::Values(MotionFormat{"Trc", eFbxBuiltInWriterTrc, 11},
                                                              MotionFormat{"C3d", eFbxBuiltInWriterC3d, 14},
                                                              MotionFormat{"Aoa", eFbxBuiltInWriterAoa, 15},
                                                              MotionFormat{"Mcd", eFbxBuiltInWriterMcd, 16}),
                                            kSweeps),
                         CaseName);

}  // namespace
}  // namespace orvan::testing
