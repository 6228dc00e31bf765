#pragma once

#include "core/fbx_array.h"
#include "core/fbx_time.h"
#include "core/vector.h"
#include "writers/motion/motion_file_writer.h"
#include "writers/motion/motion_text_file.h"

namespace orvan {

class FbxIOSettings;
class FbxNode;
class FbxPose;
class FbxScene;

/// The Motion Analysis HTR text: header, segment hierarchy, base positions,
/// then one section of frame lines per segment (values with up to 10
/// significant digits).
class FbxHtrFile : public FbxMotionTextFile {
public:
    explicit FbxHtrFile(bool reportMessages = false);

    void SetIOSettings(FbxIOSettings* settings) { mIOSettings = settings; }
    FbxIOSettings* GetIOSettings() const { return mIOSettings; }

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

private:
    FbxIOSettings* mIOSettings = nullptr;
};

/// Writes the skeleton below the scene's chain-end node and its motion as
/// HTR. Each segment keeps only a rotation offset and a pre-rotation (its
/// base position, which a rest pose may replace); the rest of its transform
/// is sampled into the frame lines. The scene is only read.
class FbxHtrWriter : public FbxMotionFileWriter<FbxHtrFile> {
public:
    FbxHtrWriter(FbxManager* manager, int writerId, FbxStatus* status);

    /// Loads the motion options and turns "MotionFromGlobalPosition" off.
    void GetWriteOptions() override;
    bool Write(FbxDocument* document) override;

    /// A node without children whose name holds "_End": no segment.
    static bool IsEndNode(const FbxNode* node);

protected:
    FbxHtrFile* NewFile() override;

private:
    struct Segment {
        FbxNode* mNode;
        int mParent;  // index in the segment list, -1 for the root
        FbxVector4 mRotationOffset;  // of the node, what its channels are relative to
        FbxVector4 mPreRotation;
        FbxVector4 mBaseOffset;  // written as the base position (a rest pose may replace them)
        FbxVector4 mBaseRotation;
    };
    bool CollectSegments(FbxNode* node, int parent);
    void Sample(FbxTime time, FbxArray<float>& samples);

    FbxArray<Segment> mSegments;
    double mUnit = 0.1;
    bool mFromGlobalPosition = true;
};

}  // namespace orvan
