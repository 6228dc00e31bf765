/*
 * Samples the global positions and occlusion of a scene's marker nodes and hands them, frame by
 * frame, to a format's file object, which decides the layout. Write collects the markers, copies
 * their names and sizes one sample buffer, then sends header, names, frames and the finishing call
 * in that order. The marker list fixes the order of names and samples alike, so entry k means the
 * same marker in each of them.
 */
#include "writers/motion/marker_motion_writer.h"

#include <cstring>

#include "animation/curves/anim_curve.h"
#include "io/io_settings.h"
#include "nodes/marker.h"
#include "nodes/node.h"
#include "scene/scene.h"
#include "writers/motion/motion_options.h"
#include "writers/motion/motion_scene.h"

namespace orvan {

// The base copies `defaults` but not the table it points to, which must outlive the writer.
FbxMarkerMotionWriter::FbxMarkerMotionWriter(FbxManager* manager, int writerId, FbxStatus* status,
                                             const char* description, const FbxMotionDefaults& defaults)
    : FbxMotionFileWriter<FbxMarkerMotionFile>(manager, writerId, status, defaults), mDescription(description) {}

FbxMarkerMotionWriter::~FbxMarkerMotionWriter() = default;

// The visitor answers true to go on, so a node that is not selected, or is an optical reference,
// is passed over without ending the walk. Only a failed Add ends it.
bool FbxMarkerMotionWriter::CollectMarkers(FbxNode* start, FbxArray<FbxNode*>& markers) {
    return FbxVisitSubtree(start, [&markers](FbxNode* node) {
        return !node->GetFlag08() || node->GetOpticalReference() || markers.Add(node) >= 0;
    });
}

// "Actor:Set:Wrist" gives "Wrist" and "Set:" gives an empty text. The result points into the
// argument, so Write copies it.
const char* FbxMarkerMotionWriter::MarkerName(const char* nodeName) {
    if (!nodeName) return "";
    const char* colon = std::strrchr(nodeName, ':');
    return colon ? colon + 1 : nodeName;
}

// Fills `samples` by index, so it must already hold one entry per marker.
void FbxMarkerMotionWriter::Sample(const FbxArray<FbxNode*>& markers, FbxAnimStack* stack, FbxTime time,
                                   bool gapsAsValid, FbxArray<FbxVector4>& samples) {
    FbxAnimLayer* layer = markers.GetCount() > 0 ? FbxMotionFirstLayer(stack) : nullptr;
    for (int k = 0; k < markers.GetCount(); ++k) {
        FbxNode* node = markers[k];
        const FbxVector4 t = node->EvaluateGlobalTransform(time).GetT();
        double w = 0.0;
        // When gaps count as valid no marker is looked up, and w stays 0.0.
        FbxMarker* marker = gapsAsValid ? nullptr : node->GetMarker();
        if (marker) {
            FbxProperty occlusion = marker->GetOcclusion();
            FbxAnimCurve* curve =
                occlusion.IsValid() ? occlusion.GetCurve(layer, occlusion.GetName(), nullptr, false) : nullptr;
            // Exactly 0.5 still counts as visible; a marker without a curve does too.
            if (curve && curve->Evaluate(time) > 0.5f) w = 1.0;
        }
        samples[k] = FbxVector4(t[0], t[1], t[2], w);
    }
}

bool FbxMarkerMotionWriter::Write(FbxDocument* document) {
    // The file check is put off so that a format's refusal in PreprocessScene is reported before a
    // missing file.
    FbxScene* scene = CheckDocument(document, false);
    if (!scene) return false;
    // The format's own refusal carries its message.
    if (!PreprocessScene(*scene)) return false;
    if (!mFile) {
        SetError("File not opened");
        return false;
    }
    FbxIOSettings* settings = GetIOSettings();
    FbxNode* start = FbxMotionBool(settings, kMotionFromGlobalPosition, true) ? FindChainEndNode(*scene) : nullptr;
    // Reached when the option is off and also when no chain end was found.
    if (!start) start = scene->GetRootNode();

    // Everything that can run out of memory comes before the file is written.
    FbxArray<FbxNode*> markers;
    FbxArray<FbxString*> names;
    FbxArray<FbxVector4> samples;
    bool ok = CollectMarkers(start, markers) && names.Reserve(markers.GetCount() + 1) &&
              samples.Resize(markers.GetCount());
    for (int k = 0; ok && k < markers.GetCount(); ++k) {
        FbxString* name = FbxConstructNew<FbxString>(MarkerName(markers[k]->GetName()));
        ok = name && names.Add(name) >= 0;
        // This name never got into the list, so the cleanup loop below would miss it.
        if (!ok) FbxDestroyAndFree(name);
    }
    if (ok) {
        FbxAnimStack* stack = FbxMotionActiveStack(*scene);
        const int frameCount = FbxMotionInt(settings, kMotionFrameCount, 0);
        FbxTime time = FbxMotionTime(settings, kMotionStart);
        const double rate = FbxMotionDouble(settings, kMotionFrameRate, 0.0);
        const FbxTime period = FbxMotionFramePeriod(settings);
        const bool gapsAsValid = FbxMotionBool(settings, kMotionGapsAsValidData, false);
        // Only the sign carries the choice; positions are not scaled here.
        const double scale = FbxMotionBool(settings, kMotionC3DRealFormat, false) ? -1.0 : 1.0;
        mFile->WriteHeader(markers.GetCount(), time, frameCount, rate, scale);
        mFile->WriteMarkerNames(names);
        // Frame numbers start at 1, with frame 1 at the start time. A failed write ends the loop
        // early, and FinishWrite reports it.
        for (int i = 1; i <= frameCount && !mFile->Failed(); ++i) {
            Sample(markers, stack, time, gapsAsValid, samples);
            mFile->WriteFrame(samples.GetArray(), markers.GetCount(), time, i);
            time = time.Add(period);
        }
        mFile->Finish();
    }
    // The list holds plain pointers, so the names are freed here whether or not the steps above
    // passed.
    for (int k = 0; k < names.GetCount(); ++k) FbxDestroyAndFree(names[k]);
    if (!ok) {
        FbxMotionSetOutOfMemory(mStatus);
        return false;
    }
    PostprocessScene(*scene);
    return FinishWrite();
}

}  // namespace orvan
