/*
 * Turns marker samples into tab-separated text, with each marker owning three columns from the
 * label lines to the last frame. Open keeps the file's name for WriteHeader, so it has to run
 * first; the label lines and the frames follow. Names pass through FieldCharacter one character at
 * a time, so none can shift a column.
 */
#include "writers/motion/trc_writer.h"

#include "io/io_settings.h"
#include "writers/motion/motion_options.h"

namespace orvan {

namespace {

// A tab, line feed or other control character in a name would move the
// fields after it.
char FieldCharacter(char c) {
    // Where char is signed, bytes from 0x80 up are negative and would count as control characters
    // without this cast.
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F ? '_' : c;
}

}  // namespace

FbxTrcFile::FbxTrcFile() : FbxMotionTextFile("TRC", "\t\r\n", "", true, false) {}

bool FbxTrcFile::Open(FbxSafeOutput& save, const char* fileName, const char* mode) {
    const char* name = fileName ? fileName : "";
    // Both separators count: "a/b\c.trc" leaves "c.trc".
    for (const char* c = name; *c; ++c)
        if (*c == '/' || *c == '\\') name = c + 1;
    mFileName = name;
    return FbxMotionTextFile::Open(save, fileName, mode);
}

void FbxTrcFile::WriteHeader(int markerCount, FbxTime start, int frameCount, double frameRate, double) {
    Print(0, "%s", "PathFileType\t4\t(X/Y/Z)\t");
    // A stream save sets no name through Open, so a fixed word fills the field.
    if (mFileName.IsEmpty()) Print(0, "%s", "Morwend");
    for (const char* c = mFileName.Buffer(); *c; ++c) Print(0, "%c", FieldCharacter(*c));
    Print(0, "%s", "\t\n");
    Print(0, "%s", "DataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\tOrigDataRate\tOrigDataStartFrame\tOrigNumFrames\t\n");
    Print(0, "%.2f\t%.2f\t%d\t%d\tmm\t%.2f\t%d\t%d\t\n", frameRate, frameRate, frameCount, markerCount, frameRate,
          FbxMotionRoundHalfUp(start, frameRate, 1.0), frameCount);
}

void FbxTrcFile::WriteMarkerNames(const FbxArray<FbxString*>& names) {
    Print(0, "%s", "Frame#\tTime\t");
    for (int k = 0; k < names.GetCount(); ++k) {
        for (const char* c = names[k] ? names[k]->Buffer() : ""; *c; ++c)
            Print(0, "%c", FieldCharacter(*c));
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
        // The fourth component marks occlusion, and up to 0.5 the marker is visible. A coordinate
        // of 1.25 is written as 12.50000; an occluded marker still writes three tabs, which keeps
        // later columns aligned.
        if (s[3] <= 0.5) Print(0, "\t%.5f\t%.5f\t%.5f", s[0] * 10.0, s[1] * 10.0, s[2] * 10.0);
        else Print(0, "%s", "\t\t\t");
    }
    Print(0, "%s", " \n");
}

namespace {

// The constructor below passes the number of entries as a literal 2, so the two must change
// together.
const FbxMotionDefault kTrcDefaults[] = {{kMotionGapsAsValidData, false}, {kMotionFromGlobalPosition, false}};

}  // namespace

FbxTrcWriter::FbxTrcWriter(FbxManager* manager, int writerId, FbxStatus* status)
    : FbxMarkerMotionWriter(manager, writerId, status, "Motion Analysis TRC File Exporter", {false, kTrcDefaults, 2}) {}

FbxMarkerMotionFile* FbxTrcWriter::NewFile() { return FbxConstructNew<FbxTrcFile>(); }

}  // namespace orvan
