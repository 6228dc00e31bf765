#pragma once

#include "writers/motion/c3d_stream.h"
#include "writers/motion/marker_motion_writer.h"

namespace orvan {

class FbxIOSettings;

/// The C3D file of the marker writer: positions in millimetres with the
/// axes turned from Y up to Z up, as 16-bit integers (scale 0.14490029) or
/// floats (scale -1); labels and empty descriptions in chunks of 255.
class FbxC3dFile : public FbxC3dStream, public FbxMarkerMotionFile {
public:
    FbxC3dFile() = default;
    /// Closes without keeping.
    ~FbxC3dFile() override;
    void SetIOSettings(FbxIOSettings* settings) { mIOSettings = settings; }
    bool Open(FbxSafeOutput& save, const char* fileName, const char* mode) override;
    bool OpenStream(FbxStream* stream) override;
    bool Close(bool keep) override;
    bool Failed() const override { return mOutput.Failed(); }
    void WriteHeader(int markerCount, FbxTime start, int frameCount, double frameRate, double scale) override;
    /// Labels longer than 254 characters are cut: their length is a byte.
    void WriteMarkerNames(const FbxArray<FbxString*>& names) override;
    void WriteFrame(const FbxVector4* samples, int markerCount, FbxTime time, int frameNumber) override;
    /// Rewrites header word 1 and the data start block in bytes 16-17.
    void Finish() override;

    static constexpr int kLabelChunk = 255;
    static constexpr int kLongestLabel = 254;

private:
    FbxIOSettings* mIOSettings = nullptr;
};

class FbxC3dWriter : public FbxMarkerMotionWriter {
public:
    FbxC3dWriter(FbxManager* manager, int writerId, FbxStatus* status);
    /// The frame range must fit the 16-bit frame numbers and count: code 1
    /// "Vicon C3D only support frame range [0, 65536]" otherwise.
    bool PreprocessScene(FbxScene& scene) override;

protected:
    FbxMarkerMotionFile* NewFile() override;
    const char* FileMode() const override { return "wb"; }
    /// Gaps not valid, real format on, "MotionFromGlobalPosition" off.
    void SetDefaultOptions() override;
};

}  // namespace orvan
