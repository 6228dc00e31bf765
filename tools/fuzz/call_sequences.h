// Random call sequences over the C interface, as a careless or hostile host
// would make them. The choices come from a Chooser: a seeded generator for
// the command-line driver, the input bytes for the libFuzzer entry, so both
// drive exactly the same calls.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

#include "OrvanFbxExporter.h"

namespace orvan::fuzz {

// Every function the header declares, typed from its own declaration.
#define ORVAN_FUZZ_FUNCTIONS(X)                                                                                  \
    X(Create) X(Destroy) X(Save) X(FormatsCount) X(GetFormat) X(LogFormats) X(IsFormatFbx) X(FbxStatusCreate)      \
    X(CreateNode) X(SkeletonCreateRoot) X(SkeletonCreateLimb) X(MakeNodeSkeleton) X(NodeSetLocal)                \
    X(NodeSetPreRotation) X(UpdateTransformation) X(NodeGetName) X(NodeGetClassId) X(MeshCreate)                 \
    X(MeshSetVertices) X(MeshSetNormals) X(MeshSetUV) X(MeshSetColor) X(MeshAddTriangles) X(MeshAddMaterial)     \
    X(MeshGetNode) X(MeshCreateSkin) X(ClusterCreate) X(ClusterAddWeight) X(ClusterSetLinkMatrix)                \
    X(SkinAddCluster) X(CreateBindPose) X(AddBoneToPose) X(MeshSetBindPose) X(MeshStoreBindPose)                 \
    X(PoseGetClassId) X(NodeListCreate) X(NodeListSize) X(NodeListGetAt) X(IsValidBindPoseVerbose)               \
    X(AddBlendShape) X(AddBlendChannel) X(AddBlendFrame) X(CreatePhongMaterial) X(CreateTexture)                 \
    X(MaterialSetTexture) X(CameraCreate) X(CameraSetProjectionType) X(LightCreate) X(SetBoolProperty)           \
    X(SetLongProperty) X(SetDoubleProperty) X(SetDouble2Property) X(SetDouble3Property) X(SetDouble4Property)    \
    X(SetDouble4x4Property) X(SetColorProperty) X(SetStringProperty)

struct Api {
#define ORVAN_FUZZ_SLOT(name) decltype(&OrvanFbxExporter_##name) name = nullptr;
    ORVAN_FUZZ_FUNCTIONS(ORVAN_FUZZ_SLOT)
#undef ORVAN_FUZZ_SLOT
};

/// The names this driver calls, without the prefix.
std::vector<std::string> DrivenNames();

/// Resolves every function of `api` from the loaded module; the names it
/// could not find go to `missing`.
void ResolveApi(void* module, Api& api, std::vector<std::string>& missing);

/// Where the choices come from.
class Chooser {
public:
    virtual ~Chooser() = default;
    /// A value in [0, n), n > 0.
    virtual uint32_t Below(uint32_t n) = 0;
    /// False once a byte source is used up: the sequence then ends.
    virtual bool More() const { return true; }
};

/// splitmix64: the same numbers on every platform and compiler.
class RandomChooser : public Chooser {
public:
    explicit RandomChooser(uint64_t seed) : mState(seed) {}
    uint32_t Below(uint32_t n) override;
    uint64_t Next();

private:
    uint64_t mState;
};

/// The bytes of a fuzzer input, two per choice; zeros once they run out.
class ByteChooser : public Chooser {
public:
    ByteChooser(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    uint32_t Below(uint32_t n) override;
    bool More() const override { return mPos < mSize; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

struct Counters {
    long long sequences = 0;
    long long calls = 0;
    long long saves = 0;
    long long savesTrue = 0;
    /// The sequence being run, for the lines of a run that keeps going.
    long long current = 0;
};

/// A save that answers true with a file the strict checks refuse ends the
/// process (the default), or, kept going, prints its line and is counted.
void KeepGoingAfterFileFaults(bool keepGoing);
/// The faults counted so far.
long long FileFaults();

/// One sequence: up to `maxCalls` random calls, then the closing check. The
/// check (Create, a tiny scene, a save to `folder`, Destroy) must answer
/// true with a whole file; false, with the reason in `failure`, otherwise.
/// Node lists and status objects the calls get are kept until the process
/// ends, as a host must keep them.
bool RunSequence(const Api& api, Chooser& chooser, const std::string& folder, int maxCalls, Counters& counters,
                 std::string& failure);

/// The last calls made, oldest first, for a report after a crash.
std::string RecentCalls();

}  // namespace orvan::fuzz
