#pragma once

#include "core/fbx_array.h"
#include "core/fbx_time.h"
#include "core/vector.h"
#include "writers/motion/motion_file_writer.h"
#include "writers/motion/motion_text_file.h"

namespace orvan {

class FbxNode;

/// The Biovision BVH text: nested ROOT and JOINT blocks with offsets and
/// channel lists, then one line of channel values per frame. Offset
/// components of at most 0.00001 in absolute value are written as 0.
class FbxBvhFile : public FbxMotionTextFile {
public:
    explicit FbxBvhFile(bool reportMessages = false);

    /// "HIERARCHY" and "ROOT name" for the root, else "JOINT name"; then the
    /// brace, OFFSET and the channels: 3 rotations for a joint other than the
    /// root when `rotationOnly`, else 3 positions and 3 rotations.
    void WriteJoint(const char* name, bool isRoot, const FbxVector4& offset, int depth, bool rotationOnly);
    void WriteEndSite(const FbxVector4& offset, int depth);
    void WriteCloseBrace(int depth);
    /// The frame time with nine significant digits, so that a reader gets
    /// the rate back.
    void WriteMotionHeader(int frameCount, double frameTime);
    void BeginFrame() {}
    /// The angles are Euler YXZ (about Y, X, Z), written Z, X, Y as the
    /// channel lines list them.
    void WriteJointMotion(bool isRoot, const FbxVector4& translation, const FbxVector4& angles, bool rotationOnly);
    void EndFrame();
};

/// Writes the skeleton below the scene's chain-end node and its motion as
/// BVH. The scene is only read: the joints' transforms are evaluated with
/// their pivots, as the pivot conversion would express them. The root's
/// OFFSET is zero and its position channels hold where it stands; a joint's
/// position channels (when the options ask for them) hold how far it stands
/// from its OFFSET: every reader then places the joints alike, whether it
/// adds the channels to the OFFSET or takes them alone.
class FbxBvhWriter : public FbxMotionFileWriter<FbxBvhFile> {
public:
    FbxBvhWriter(FbxManager* manager, int writerId, FbxStatus* status);

    bool Write(FbxDocument* document) override;

private:
    bool IsEndSite(FbxNode* node) const;
    FbxAffineMatrix TransformAt(FbxNode* node, FbxTime time);
    /// The OFFSET of a joint: its translation at the unbounded time, zero for
    /// the root.
    FbxVector4 OffsetOf(FbxNode* node);
    /// False when memory for the walk runs out.
    [[nodiscard]] bool WriteHierarchy();
    [[nodiscard]] bool WriteMotion(FbxTime time);

    FbxNode* mRoot = nullptr;
    /// Each joint's OFFSET in the order of the hierarchy, while Write runs.
    FbxArray<FbxVector4> mOffsets;
    bool mFromGlobalPosition = false;
    bool mRotationOnly = false;
};

}  // namespace orvan
