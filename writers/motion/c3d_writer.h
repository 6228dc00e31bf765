#pragma once

#include "writers/motion/c3d_stream.h"
#include "writers/motion/marker_motion_writer.h"

namespace orvan {

/// The C3D file of the marker writer: positions in millimetres with the
/// axes turned from Y up to Z up, as 16-bit integers (scale 0.14490029) or
/// floats (scale -1); labels and empty descriptions in chunks of 255.
class FbxC3dFile : public FbxC3dStream, public FbxMarkerMotionFile {
public:
    FbxC3dFile() = default;
    /// Closes without keeping.
    ~FbxC3dFile() override;
    bool Open(FbxSafeOutput& save, const char* fileName, const char* mode) override;
    bool OpenStream(FbxStream* stream) override;
    bool Close(bool keep) override;
    /// Also when the parameters need more blocks than their count can say.
    bool Failed() const override { return mOutput.Failed() || mParametersTooLong; }
    void WriteHeader(int markerCount, FbxTime start, int frameCount, double frameRate, double scale) override;
    /// Labels longer than 254 characters are cut: their length is a byte; a
    /// control character in a label becomes '_'.
    void WriteMarkerNames(const FbxArray<FbxString*>& names) override;
    void WriteFrame(const FbxVector4* samples, int markerCount, FbxTime time, int frameNumber) override;
    /// Rewrites header word 1 and the data start block in bytes 16-17.
    void Finish() override;

    static constexpr int kLabelChunk = 255;
    static constexpr int kLongestLabel = 254;

private:
    bool mParametersTooLong = false;
};

/// Its write options: gaps not valid, real format on,
/// "MotionFromGlobalPosition" off.
class FbxC3dWriter : public FbxMarkerMotionWriter {
public:
    FbxC3dWriter(FbxManager* manager, int writerId, FbxStatus* status);
    /// The frames, numbered from 1, must fit the 16-bit frame numbers: code
    /// 1 "Vicon C3D only support frame range [0, 65536]" otherwise.
    bool PreprocessScene(FbxScene& scene) override;

protected:
    FbxMarkerMotionFile* NewFile() override;
    const char* FileMode() const override { return "wb"; }
};

}  // namespace orvan
