#pragma once

#include "writers/motion/asf_skeleton.h"
#include "writers/motion/motion_file_writer.h"
#include "writers/motion/motion_text_file.h"

namespace orvan {

class FbxIOSettings;

/// The Acclaim AMC text: a header, then per frame its number and one line
/// of DOF values per bone that has DOFs (inches and degrees, relative to the
/// bone's rest axes).
class FbxAmcFile : public FbxMotionTextFile {
public:
    explicit FbxAmcFile(bool reportMessages = false);
    void SetIOSettings(FbxIOSettings* settings) { mIOSettings = settings; }
    FbxIOSettings* GetIOSettings() const { return mIOSettings; }

    void WriteAmcHeader(const FbxAsfSkeleton& skeleton, bool rateUsed, double frameRate, bool rangeUsed,
                        int firstFrame, int lastFrame);
    /// `matrix` (may be null) places the root: the chain-end node's parent.
    void WriteAmcFrame(const FbxAsfSkeleton& skeleton, FbxTime time, int frameNumber, const FbxAffineMatrix* matrix);
    void WriteAmcBone(const FbxAsfSkeleton& skeleton, const FbxAsfBone& bone, FbxTime time,
                      const FbxAffineMatrix* matrix);

private:
    FbxIOSettings* mIOSettings = nullptr;
};

/// Writes the motion of the skeleton a preceding ASF export left in the IO
/// settings' export motion options, its bones bound to the scene's nodes by
/// name. The scene is only read: each node's transform is evaluated as the
/// pivot normalisation would leave it (rotation offset and pre-rotation
/// kept, the rest in the channels).
class FbxAmcWriter : public FbxMotionFileWriter<FbxAmcFile> {
public:
    FbxAmcWriter(FbxManager* manager, int writerId, FbxStatus* status);

    void GetWriteOptions() override;
    bool Write(FbxDocument* document) override;
    bool PreprocessScene(FbxScene&) override { return false; }
    bool PostprocessScene(FbxScene&) override { return false; }

protected:
    FbxAmcFile* NewFile() override;
};

}  // namespace orvan
