#pragma once

#include "core/fbx_array.h"
#include "core/fbx_time.h"
#include "core/vector.h"
#include "writers/motion/motion_file_writer.h"
#include "writers/motion/motion_text_file.h"

namespace orvan {

class FbxNode;
class FbxPose;
class FbxScene;

/// The Motion Analysis HTR text: header, segment hierarchy, base positions,
/// then one section of frame lines per segment (values with up to 10
/// significant digits).
class FbxHtrFile : public FbxMotionTextFile {
public:
    explicit FbxHtrFile(bool reportMessages = false);

    void WriteHeader(int segments, int frames, int frameRate);
    void WriteHierarchyTag();
    /// "GLOBAL" stands for the parent when `parentName` is null.
    void WriteSegmentParent(const char* name, const char* parentName);
    void WriteBasePositionTag();
    void WriteBasePosition(const char* name, const FbxVector4& translation, const FbxVector4& rotation,
                           double boneLength);
    void WriteSegmentTag(const char* name);
    void WriteFrame(int frameNumber, const FbxVector4& translation, const FbxVector4& rotation);
    void WriteEndTag();
    /// The scene's first pose named `name` followed by "_RESTPOSE"; null when none.
    static FbxPose* FindRestPose(FbxScene& scene, const char* name);
};

/// Writes the skeleton below the scene's chain-end node and its motion as
/// HTR. Each segment's base position is its rest translation (rotation
/// offset and static translation) and pre-rotation, which a rest pose may
/// replace, and reaches to its first child; the frame lines hold how far the
/// segment moved and turned from there. The scene is only read.
class FbxHtrWriter : public FbxMotionFileWriter<FbxHtrFile> {
public:
    FbxHtrWriter(FbxManager* manager, int writerId, FbxStatus* status);

    bool Write(FbxDocument* document) override;

    /// A node without children whose name holds "_End": no segment.
    static bool IsEndNode(const FbxNode* node);

private:
    struct Segment {
        FbxNode* mNode;
        int mParent;  // index in the segment list, -1 for the root
        FbxVector4 mRestOffset;  // of the node, what its frames are relative to
        FbxVector4 mPreRotation;
        FbxVector4 mBaseOffset;  // written as the base position (a rest pose may replace them)
        FbxVector4 mBaseRotation;
    };
    /// The segments of `root`'s subtree, depth first; false when memory runs out.
    bool CollectSegments(FbxNode* root);
    void Sample(FbxTime time, FbxArray<float>& samples);

    FbxArray<Segment> mSegments;
    double mUnit = 0.1;
    bool mFromGlobalPosition = true;
};

}  // namespace orvan
