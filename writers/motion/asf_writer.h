#pragma once

#include "writers/motion/asf_skeleton.h"
#include "writers/motion/motion_file_writer.h"
#include "writers/motion/motion_text_file.h"

namespace orvan {

class FbxIOSettings;

/// The Acclaim ASF text of a skeleton: units, root, bone data, hierarchy.
class FbxAsfFile : public FbxMotionTextFile {
public:
    explicit FbxAsfFile(bool reportMessages = false);
    void SetIOSettings(FbxIOSettings* settings) { mIOSettings = settings; }
    FbxIOSettings* GetIOSettings() const { return mIOSettings; }
    /// The whole file.
    void WriteAsf(FbxAsfSkeleton& skeleton);

private:
    void WriteBoneData(const FbxAsfBone& bone, int& id);
    void WriteHierarchy(const FbxAsfBone& bone);

    FbxIOSettings* mIOSettings = nullptr;
    FbxAsfSkeleton* mSkeleton = nullptr;
};

/// Writes the skeleton below the scene's chain-end node as ASF and leaves it
/// in the IO settings' export motion options for the next AMC export. The
/// scene is only read.
class FbxAsfWriter : public FbxMotionFileWriter<FbxAsfFile> {
public:
    FbxAsfWriter(FbxManager* manager, int writerId, FbxStatus* status);

    /// Loads the motion options (releasing a skeleton they own) and sets the
    /// ASF defaults.
    void GetWriteOptions() override;
    bool Write(FbxDocument* document) override;
    bool PreprocessScene(FbxScene&) override { return false; }
    bool PostprocessScene(FbxScene&) override { return false; }

    /// Sets each bone's post-rotation flag from the node of the same index
    /// below `node`, pairing children by index.
    static void MarkPostRotationBones(FbxAsfBone* bone, FbxNode* node);

protected:
    FbxAsfFile* NewFile() override;
};

}  // namespace orvan
