#pragma once

#include "core/fbx_string.h"
#include "writers/motion/marker_motion_writer.h"
#include "writers/motion/motion_text_file.h"

namespace orvan {

/// The tab-separated TRC text: a three-line header, two label lines and a
/// line per frame with the marker positions in millimetres (scene units
/// taken as centimetres); an occluded marker leaves its three fields empty.
class FbxTrcFile : public FbxMotionTextFile, public FbxMarkerMotionFile {
public:
    FbxTrcFile();
    /// The first line names the file (its last path part; the system's name
    /// for a stream).
    bool Open(FbxSafeOutput& save, const char* fileName, const char* mode) override;
    bool OpenStream(FbxStream* stream) override { return FbxMotionTextFile::OpenStream(stream); }
    bool Close(bool keep) override { return FbxMotionTextFile::Close(keep); }
    bool Failed() const override { return FbxMotionTextFile::Failed(); }
    void WriteHeader(int markerCount, FbxTime start, int frameCount, double frameRate, double scale) override;
    /// TAB, CR, LF and the other control characters in a name become '_', so
    /// the columns stay where they are.
    void WriteMarkerNames(const FbxArray<FbxString*>& names) override;
    void WriteFrame(const FbxVector4* samples, int markerCount, FbxTime time, int frameNumber) override;
    void Finish() override {}

private:
    FbxString mFileName;
};

/// Its write options turn "MotionGapsAsValidData" and
/// "MotionFromGlobalPosition" off.
class FbxTrcWriter : public FbxMarkerMotionWriter {
public:
    FbxTrcWriter(FbxManager* manager, int writerId, FbxStatus* status);

protected:
    FbxMarkerMotionFile* NewFile() override;
};

}  // namespace orvan
