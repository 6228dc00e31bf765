/*
 * Produces a marker motion file in C3D form on top of the stream's encoders, and refuses scenes
 * whose frame numbers do not fit. WriteHeader has to come first, since it sets the fields that the
 * POINT group and the frames read. WriteMarkerNames then closes the parameter section and works
 * out where the data begins, WriteFrame appends the points, and Finish patches the header. The
 * mScale chosen in the header decides between integer and float points.
 */
#include "writers/motion/c3d_writer.h"

#include <cstdio>
#include <cstring>

#include "io/io_settings.h"
#include "writers/motion/motion_options.h"

namespace orvan {

// ---- FbxC3dFile

FbxC3dFile::~FbxC3dFile() {
    if (mOutput.IsOpen()) mOutput.Close(false);
}

bool FbxC3dFile::Open(FbxSafeOutput& save, const char* fileName, const char* mode) {
    if (mOutput.IsOpen()) mOutput.Close(false);
    return mode && mode[0] == 'w' && mOutput.Open(save, fileName);
}

bool FbxC3dFile::OpenStream(FbxStream* stream) {
    if (mOutput.IsOpen()) mOutput.Close(false);
    return mOutput.OpenStream(stream);
}

bool FbxC3dFile::Close(bool keep) { return mOutput.IsOpen() && mOutput.Close(keep); }

void FbxC3dFile::WriteHeader(int markerCount, FbxTime start, int frameCount, double frameRate, double scale) {
    mFirstWord = 0x5002;
    mPointCount = markerCount;
    mAnalogChannelCount = 0;
    // Frames are numbered from 1: the start time's frame is frame 1.
    mFirstFrame = FbxMotionRoundHalfUp(start, frameRate, 1.0);
    mLastFrame = mFirstFrame + frameCount - 1;
    mMaximumGap = 0;
    // Only the sign of `scale` counts: the integer form uses its own fixed factor.
    mScale = scale >= 0.0 ? 0.14490029f : -1.0f;
    mDataStart = 0;
    mAnalogSamplesPerFrame = 1;
    mFrameRate = static_cast<float>(frameRate);
    mEventCount = 0;
    WriteHeaderBlock();
    mFirstWord = 2;
    // The header fields take 302 bytes, so 210 zeros follow and the parameters start at block 2.
    // This counts on the output beginning at offset 0.
    WritePadding(512 - Tell());
}

void FbxC3dFile::WriteMarkerNames(const FbxArray<FbxString*>& names) {
    WritePointGroup();
    const int count = names.GetCount();
    int longest = 0;
    for (int k = 0; k < count; ++k) {
        const int length = names[k] ? static_cast<int>(std::strlen(names[k]->Buffer())) : 0;
        if (length > longest) longest = length;
    }
    if (longest > kLongestLabel) longest = kLongestLabel;
    // The extra column keeps a blank after the longest label; with the cap of 254 the width is at
    // most 255, which still fits its dimension byte.
    const int width = longest + 1;
    for (const char* base : {"LABELS", "DESCRIPTIONS"}) {
        const bool labels = base[0] == 'L';
        // The row count is a byte as well, so 300 markers give LABELS with 255 rows and LABELS2
        // with 45. Without markers the loop writes no parameter.
        for (int first = 0, chunk = 1; first < count; first += kLabelChunk, ++chunk) {
            const int rows = count - first > kLabelChunk ? kLabelChunk : count - first;
            const int rowWidth = labels ? width : 32;
            FbxC3dValue value(nullptr, eFbxC3dChar, {rows, rowWidth});
            if (!value.Ok()) {
                // Reported as a failed allocation when the write ends.
                continue;
            }
            for (int r = 0; r < rows; ++r) {
                value.SetText(r, labels && names[first + r] ? names[first + r]->Buffer() : "", rowWidth);
                // A control character in a label would reach a reader's lines.
                char* row = reinterpret_cast<char*>(value.GetData()) + static_cast<size_t>(r) * static_cast<size_t>(rowWidth);
                for (int k = 0; k < rowWidth; ++k)
                    if (static_cast<unsigned char>(row[k]) < 0x20 || row[k] == 0x7F) row[k] = '_';
                // The last column is the one past the longest kept label: a
                // longer name ends before it.
                if (labels) value.GetData()[static_cast<size_t>(r) * static_cast<size_t>(rowWidth) + rowWidth - 1] = ' ';
            }
            char name[32];
            if (chunk == 1) std::snprintf(name, sizeof(name), "%s", base);
            else std::snprintf(name, sizeof(name), "%s%i", base, chunk);
            FbxC3dParameter parameter;
            parameter.mName = name;
            parameter.mId = 1;
            parameter.mValue = &value;
            parameter.Write(*this);
        }
    }
    const int64_t end = Tell();
    // An end at byte 1300 rounds up to 1536; blocks count from 1, so the data starts in block 4
    // and the parameters take blocks 2 and 3.
    const int64_t boundary = (end + 511) / 512 * 512;
    mDataStart = static_cast<int>(boundary / 512 + 1);
    // The parameter section fills the blocks from block 2 to the data; its
    // count is a byte.
    const int64_t blocks = mDataStart - 2;
    mParametersTooLong = blocks > 255;
    if (mDataStartValueOffset >= 0 && mParameterBlocksOffset >= 0) {
        Seek(mDataStartValueOffset);
        WriteWord(static_cast<uint16_t>(mDataStart));
        Seek(mParameterBlocksOffset);
        WriteByte(static_cast<uint8_t>(blocks));
        // The padding and the frames are written at the current position, so it has to return to
        // the end first.
        Seek(end);
    }
    WritePadding(boundary - end);
}

void FbxC3dFile::WriteFrame(const FbxVector4* samples, int markerCount, FbxTime, int) {
    for (int k = 0; k < markerCount; ++k) {
        // (1, 2, 3) becomes (-1, 3, 2): swapping Y and Z alone would mirror the motion, and
        // negating X makes it a rotation again.
        const double point[3] = {-samples[k][0], samples[k][2], samples[k][1]};
        FbxC3dPointSample sample;
        // The fourth component marks a gap: above 0.5 the point is written as invalid.
        sample.mValid = samples[k][3] <= 0.5 ? 1 : 0;
        sample.Write(*this, static_cast<double>(mScale), point, 0.1);
    }
}

void FbxC3dFile::Finish() {
    // The patches leave the position near the start of the file, so the frames must all be written
    // before.
    mHeaderWordPatch.Rewrite(*this, static_cast<uint16_t>(mFirstWord | 0x5000));
    mDataStartPatch.Rewrite(*this, static_cast<uint16_t>(mDataStart));
}

// ---- FbxC3dWriter

namespace {

const FbxMotionDefault kC3dDefaults[] = {
    {kMotionGapsAsValidData, false}, {kMotionC3DRealFormat, true}, {kMotionFromGlobalPosition, false}};

}  // namespace

FbxC3dWriter::FbxC3dWriter(FbxManager* manager, int writerId, FbxStatus* status)
    : FbxMarkerMotionWriter(manager, writerId, status, "Vicon C3D File Exporter", {false, kC3dDefaults, 3}) {}

bool FbxC3dWriter::PreprocessScene(FbxScene&) {
    FbxIOSettings* settings = GetIOSettings();
    const int64_t frames = FbxMotionInt(settings, kMotionFrameCount, 0);
    // Frames are numbered from 1 in 16-bit words.
    const int64_t first = FbxMotionRoundHalfUp(FbxMotionTime(settings, kMotionStart),
                                               FbxMotionDouble(settings, kMotionFrameRate, 0.0), 1.0);
    // With a first frame of 65000, 536 frames end at 65535 and pass, while 537 do not. A frame
    // count below 1 is refused too.
    if (frames >= 1 && first >= 1 && first + frames - 1 <= 65535) return true;
    SetError("Vicon C3D only support frame range [0, 65536]");
    return false;
}

FbxMarkerMotionFile* FbxC3dWriter::NewFile() { return FbxConstructNew<FbxC3dFile>(); }

}  // namespace orvan
