/*
 * Prints marker positions as plain text: one header line with the counts and the rate, then a line
 * of three numbers per marker for each frame. The lines carry no marker name, so a reader can tell
 * markers apart only by their place within the frame.
 */
#include "writers/motion/aoa_writer.h"

namespace orvan {

FbxAoaFile::FbxAoaFile() : FbxMotionTextFile("AOA", " \t\r\n", "", true, false) {}

void FbxAoaFile::WriteHeader(int markerCount, FbxTime, int frameCount, double frameRate, double) {
    Print(0, "frames = %d nummarkers = %d hz = %g\n", frameCount, markerCount, frameRate);
}

void FbxAoaFile::WriteFrame(const FbxVector4* samples, int markerCount, FbxTime, int) {
    for (int k = 0; k < markerCount; ++k) Print(0, "%g %g %g\n", samples[k][0], samples[k][1], samples[k][2]);
}

FbxAoaWriter::FbxAoaWriter(FbxManager* manager, int writerId, bool mcd, FbxStatus* status)
    : FbxMarkerMotionWriter(manager, writerId, status,
                            mcd ? "Superfluo MCD File Exporter" : "Adaptive Optics AOA File Exporter", {}) {}

FbxMarkerMotionFile* FbxAoaWriter::NewFile() { return FbxConstructNew<FbxAoaFile>(); }

}  // namespace orvan
