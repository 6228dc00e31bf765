#pragma once

#include "writers/motion/marker_motion_writer.h"
#include "writers/motion/motion_text_file.h"

namespace orvan {

/// The AOA (and MCD) text: "frames = F nummarkers = n hz = r", then one
/// line per marker and frame with its position in scene units; no names, no
/// occlusion.
class FbxAoaFile : public FbxMotionTextFile, public FbxMarkerMotionFile {
public:
    FbxAoaFile();
    bool Open(FbxSafeOutput& save, const char* fileName, const char* mode) override {
        return FbxMotionTextFile::Open(save, fileName, mode);
    }
    bool OpenStream(FbxStream* stream) override { return FbxMotionTextFile::OpenStream(stream); }
    bool Close(bool keep) override { return FbxMotionTextFile::Close(keep); }
    bool Failed() const override { return FbxMotionTextFile::Failed(); }
    void WriteHeader(int markerCount, FbxTime start, int frameCount, double frameRate, double scale) override;
    void WriteMarkerNames(const FbxArray<FbxString*>&) override {}
    void WriteFrame(const FbxVector4* samples, int markerCount, FbxTime time, int frameNumber) override;
    void Finish() override {}
};

/// One writer for two registered formats: `mcd` picks the MCD variant's
/// description; the files are the same. Its write options change nothing.
class FbxAoaWriter : public FbxMarkerMotionWriter {
public:
    FbxAoaWriter(FbxManager* manager, int writerId, bool mcd, FbxStatus* status);

protected:
    FbxMarkerMotionFile* NewFile() override;
};

}  // namespace orvan
