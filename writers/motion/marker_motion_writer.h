#pragma once

#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "core/fbx_time.h"
#include "core/vector.h"
#include "writers/motion/motion_file_writer.h"

namespace orvan {

class FbxAnimStack;
class FbxNode;
class FbxStream;

/// What a marker format's file does with the samples the marker writer
/// takes; each format joins it to the base that does its file work. Only the
/// writing side exists: no export reads these files back.
class FbxMarkerMotionFile {
public:
    virtual ~FbxMarkerMotionFile() = default;
    /// Opens `fileName` as a file of `save`, which the writer commits.
    [[nodiscard]] virtual bool Open(FbxSafeOutput& save, const char* fileName, const char* mode) = 0;
    [[nodiscard]] virtual bool OpenStream(FbxStream* stream) = 0;
    /// With `keep` the bytes become the target's; true when the file was
    /// open and everything written reached it.
    virtual bool Close(bool keep) = 0;
    /// Whether a write failed since Open.
    virtual bool Failed() const = 0;
    virtual void WriteHeader(int markerCount, FbxTime start, int frameCount, double frameRate, double scale) = 0;
    virtual void WriteMarkerNames(const FbxArray<FbxString*>& names) = 0;
    /// `samples` holds `markerCount` entries: x, y, z of the marker's global
    /// position in scene units, w 1.0 when it is occluded, else 0.0.
    virtual void WriteFrame(const FbxVector4* samples, int markerCount, FbxTime time, int frameNumber) = 0;
    virtual void Finish() = 0;
};

/// The writer of the marker formats: it takes the selected nodes below the
/// start node (optical references excepted) and writes their global
/// positions frame by frame, with the occlusion each marker's "Occlusion"
/// curve gives; the format's file lays them out. The scene is only read.
class FbxMarkerMotionWriter : public FbxMotionFileWriter<FbxMarkerMotionFile> {
public:
    /// `defaults` are the format's write options.
    FbxMarkerMotionWriter(FbxManager* manager, int writerId, FbxStatus* status, const char* description,
                          const FbxMotionDefaults& defaults);
    ~FbxMarkerMotionWriter() override;
    bool Write(FbxDocument* document) override;
    const char* GetDescription() const { return mDescription.Buffer(); }

    /// The marker nodes below (and with) `start` in depth-first pre-order;
    /// false when memory runs out.
    [[nodiscard]] static bool CollectMarkers(FbxNode* start, FbxArray<FbxNode*>& markers);
    /// The text after the node name's last ':' (the whole name without one).
    static const char* MarkerName(const char* nodeName);

private:
    void Sample(const FbxArray<FbxNode*>& markers, FbxAnimStack* stack, FbxTime time, bool gapsAsValid,
                FbxArray<FbxVector4>& samples);
    FbxString mDescription;
};

}  // namespace orvan
