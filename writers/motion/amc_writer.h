#pragma once

#include "core/affine_matrix.h"
#include "core/fbx_array.h"
#include "writers/motion/asf_skeleton.h"
#include "writers/motion/motion_file_writer.h"
#include "writers/motion/motion_text_file.h"

namespace orvan {

/// Where a bone of an AMC frame stands as a reader of the file computes it:
/// its rotation from the rest pose and the end of its vector.
struct FbxAmcBoneState {
    FbxAffineMatrix mTurn;
    FbxVector4 mEnd;
};

/// The Acclaim AMC text: a header, then per frame its number and one line
/// of DOF values per bone that has DOFs (inches and degrees). The values
/// are those that put every bound bone where its node stands when a reader
/// chains the bones of the ASF: each bone turned from its rest axes, its
/// translation DOFs (when it has them) the distance from where its parent's
/// vector ends.
class FbxAmcFile : public FbxMotionTextFile {
public:
    explicit FbxAmcFile(bool reportMessages = false);

    void WriteAmcHeader(const FbxAsfSkeleton& skeleton, bool rateUsed, double frameRate, bool rangeUsed,
                        int firstFrame, int lastFrame);
    /// The bones of `skeleton` at `time`, the nodes' global transforms taken
    /// after `base` (the inverse of the chain-end node's parent for values
    /// relative to it; null for the scene's). `states` holds one entry per
    /// bone.
    void WriteAmcFrame(const FbxAsfSkeleton& skeleton, FbxTime time, int frameNumber, const FbxAffineMatrix* base,
                       FbxArray<FbxAmcBoneState>& states);
};

/// Writes the motion of the skeleton a preceding ASF export left in the IO
/// settings' export motion options, its bones bound to the scene's nodes by
/// name. The scene is only read.
class FbxAmcWriter : public FbxMotionFileWriter<FbxAmcFile> {
public:
    FbxAmcWriter(FbxManager* manager, int writerId, FbxStatus* status);

    bool Write(FbxDocument* document) override;
    bool PreprocessScene(FbxScene&) override { return false; }
    bool PostprocessScene(FbxScene&) override { return false; }
};

}  // namespace orvan
