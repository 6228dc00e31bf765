#pragma once

#include "writers/motion/asf_skeleton.h"
#include "writers/motion/motion_file_writer.h"
#include "writers/motion/motion_text_file.h"

namespace orvan {

/// The Acclaim ASF text of a skeleton: units, root, bone data, hierarchy,
/// laid out as the common ASF files are (an uppercase axis order, one limit
/// pair a line, values with ten significant digits).
class FbxAsfFile : public FbxMotionTextFile {
public:
    explicit FbxAsfFile(bool reportMessages = false);
    /// The whole file.
    void WriteAsf(FbxAsfSkeleton& skeleton);

private:
    void WriteBoneData(const FbxAsfBone& bone, int id);

    FbxAsfSkeleton* mSkeleton = nullptr;
};

/// Writes the skeleton below the scene's chain-end node as ASF and leaves it
/// in the IO settings' export motion options for the next AMC export. The
/// scene is only read.
class FbxAsfWriter : public FbxMotionFileWriter<FbxAsfFile> {
public:
    FbxAsfWriter(FbxManager* manager, int writerId, FbxStatus* status);

    bool Write(FbxDocument* document) override;
    bool PreprocessScene(FbxScene&) override { return false; }
    bool PostprocessScene(FbxScene&) override { return false; }

    /// Sets each bone's post-rotation flag from the node of the same index
    /// below `node`, pairing children by index; false when memory runs out.
    [[nodiscard]] static bool MarkPostRotationBones(FbxAsfBone* bone, FbxNode* node);
};

}  // namespace orvan
