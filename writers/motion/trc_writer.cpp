#include "writers/motion/trc_writer.h"

#include "io/io_settings.h"
#include "writers/motion/motion_options.h"

namespace orvan {

FbxTrcFile::FbxTrcFile() : FbxMotionTextFile("TRC", "\t\r\n", "", true, false) {}

void FbxTrcFile::WriteHeader(int markerCount, FbxTime start, int frameCount, double frameRate, double) {
    Print(0, "%s", "PathFileType\t4\t(X/Y/Z)\tMorwend\t\n");
    Print(0, "%s", "DataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\tOrigDataRate\tOrigDataStartFrame\tOrigNumFrames\t\n");
    Print(0, "%.2f\t%.2f\t%d\t%d\tmm\t%.2f\t%d\t%d\t\n", frameRate, frameRate, frameCount, markerCount, frameRate,
          FbxMotionRoundHalfUp(start, frameRate, 1.0), frameCount);
}

void FbxTrcFile::WriteMarkerNames(const FbxArray<FbxString*>& names) {
    Print(0, "%s", "Frame#\tTime\t");
    for (int k = 0; k < names.GetCount(); ++k) {
        for (const char* c = names[k] ? names[k]->Buffer() : ""; *c; ++c)
            Print(0, "%c", (*c == '\t' || *c == '\r' || *c == '\n') ? '_' : *c);
        Print(0, "%s", "\t\t\t");
    }
    Print(0, "%s", "\n\t\t");
    for (int k = 1; k <= names.GetCount(); ++k) Print(0, "X%d\tY%d\tZ%d\t", k, k, k);
    Print(0, "%s", "\n\n");
}

void FbxTrcFile::WriteFrame(const FbxVector4* samples, int markerCount, FbxTime time, int frameNumber) {
    Print(0, "%d\t%.3f", frameNumber, time.GetSecondDouble());
    for (int k = 0; k < markerCount; ++k) {
        const FbxVector4& s = samples[k];
        if (s[3] <= 0.5) Print(0, "\t%.5f\t%.5f\t%.5f", s[0] * 10.0, s[1] * 10.0, s[2] * 10.0);
        else Print(0, "%s", "\t\t\t");
    }
    Print(0, "%s", " \n");
}

FbxTrcWriter::FbxTrcWriter(FbxManager* manager, int writerId, FbxStatus* status)
    : FbxMarkerMotionWriter(manager, writerId, status, "Motion Analysis TRC File Exporter") {}

FbxMarkerMotionFile* FbxTrcWriter::NewFile() { return FbxConstructNew<FbxTrcFile>(); }

void FbxTrcWriter::SetDefaultOptions() {
    FbxMotionSetBool(GetIOSettings(), kMotionGapsAsValidData, false);
    FbxMotionSetBool(GetIOSettings(), kMotionFromGlobalPosition, false);
}

}  // namespace orvan
