#pragma once

#include "core/fbx_time.h"
#include "core/vector.h"
#include "writers/motion/motion_file_writer.h"
#include "writers/motion/motion_text_file.h"

namespace orvan {

class FbxAnimLayer;
class FbxIOSettings;
class FbxNode;

/// The Biovision BVH text: nested ROOT and JOINT blocks with offsets and
/// channel lists, then one line of channel values per frame. Offset
/// components of at most 0.00001 in absolute value are written as 0.
class FbxBvhFile : public FbxMotionTextFile {
public:
    explicit FbxBvhFile(bool reportMessages = false);

    void SetIOSettings(FbxIOSettings* settings) { mIOSettings = settings; }
    FbxIOSettings* GetIOSettings() const { return mIOSettings; }

    /// "HIERARCHY" and "ROOT name" for the root, else "JOINT name"; then the
    /// brace, OFFSET and the channels: 3 rotations for a joint other than the
    /// root when `rotationOnly`, else 3 positions and 3 rotations.
    void WriteJoint(const char* name, bool isRoot, const FbxVector4& offset, int depth, bool rotationOnly);
    void WriteEndSite(const FbxVector4& offset, int depth);
    void WriteCloseBrace(int depth);
    void WriteMotionHeader(int frameCount, double frameTime);
    void BeginFrame() {}
    /// The angles are Euler YXZ (about Y, X, Z), written Z, X, Y as the
    /// channel lines list them.
    void WriteJointMotion(bool isRoot, const FbxVector4& translation, const FbxVector4& angles, bool rotationOnly);
    void EndFrame();

private:
    FbxIOSettings* mIOSettings = nullptr;
};

/// Writes the skeleton below the scene's chain-end node and its motion as
/// BVH. The scene is only read: the joints' transforms are evaluated with
/// their pivots, as the pivot conversion would express them.
class FbxBvhWriter : public FbxMotionFileWriter<FbxBvhFile> {
public:
    FbxBvhWriter(FbxManager* manager, int writerId, FbxStatus* status);

    /// Loads the motion options and turns "Biovision_BVH|MotionTranslation"
    /// and "Motion_Base|MotionFromGlobalPosition" off.
    void GetWriteOptions() override;
    bool Write(FbxDocument* document) override;

protected:
    FbxBvhFile* NewFile() override;

private:
    bool IsEndSite(FbxNode* node) const;
    FbxAffineMatrix TransformAt(FbxNode* node, FbxTime time);
    void WriteJointOutput(FbxNode* node, int depth);
    void WriteMotionOutput(FbxNode* node, FbxTime time);

    FbxNode* mRoot = nullptr;
    bool mFromGlobalPosition = false;
    bool mRotationOnly = false;
};

}  // namespace orvan
