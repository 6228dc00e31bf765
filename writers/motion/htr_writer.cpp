/*
 * Turns the motion of a skeleton into HTR text: FbxHtrFile prints the sections and FbxHtrWriter
 * gathers what goes into them. Write checks the document and the node names, lists the segments,
 * lets a rest pose replace their base values, samples all frames and only then prints, because
 * sampling runs frame by frame while the file is laid out segment by segment. mSegments is the
 * state these steps share: a parent stands before its children, and the samples, lengths and
 * printed sections all follow its order.
 */
#include "writers/motion/htr_writer.h"

#include <climits>
#include <cmath>

#include "core/object_name_record.h"
#include "geometry/pose.h"
#include "io/io_settings.h"
#include "nodes/node.h"
#include "scene/scene.h"
#include "writers/motion/motion_options.h"
#include "writers/motion/motion_scene.h"

namespace orvan {

// ---- FbxHtrFile

FbxHtrFile::FbxHtrFile(bool reportMessages) : FbxMotionTextFile("HTR", " \t\r\n", "#", true, reportMessages) {}

void FbxHtrFile::WriteHeader(int segments, int frames, int frameRate) {
    Print(0, "[Header]\n");
    Print(0, "FileType HTR\n");
    Print(0, "DataType HTRS\n");
    Print(0, "FileVersion 1\n");
    Print(0, "NumSegments %d\n", segments);
    Print(0, "NumFrames %d\n", frames);
    Print(0, "DataFrameRate %d\n", frameRate);
    Print(0, "EulerRotationOrder ZYX\n");
    // Names the unit of the written lengths, so it has to agree with mUnit, by which the writer
    // divides: at 0.1 a translation of 2.5 is written as 25.
    Print(0, "CalibrationUnits mm\n");
    Print(0, "RotationUnits Degrees\n");
    Print(0, "GlobalAxisofGravity Y\n");
    Print(0, "BoneLengthAxis Y\n");
    Print(0, "ScaleFactor 1.0\n");
}

void FbxHtrFile::WriteHierarchyTag() { Print(0, "[SegmentNames&Hierarchy]\n"); }

void FbxHtrFile::WriteSegmentParent(const char* name, const char* parentName) {
    Print(0, "%s\t%s\n", name, parentName ? parentName : "GLOBAL");
}

void FbxHtrFile::WriteBasePositionTag() { Print(0, "[BasePosition]\n"); }

void FbxHtrFile::WriteBasePosition(const char* name, const FbxVector4& t, const FbxVector4& r, double boneLength) {
    Print(0, "%s\t%.10g\t%.10g\t%.10g\t%.10g\t%.10g\t%.10g\t%.10g\n", name, t[0], t[1], t[2], r[0], r[1], r[2],
          boneLength);
}

void FbxHtrFile::WriteSegmentTag(const char* name) { Print(0, "[%s]\n", name); }

// The eighth column is a constant; nothing the writer samples reaches it.
void FbxHtrFile::WriteFrame(int frameNumber, const FbxVector4& t, const FbxVector4& r) {
    Print(0, "%d\t%.10g\t%.10g\t%.10g\t%.10g\t%.10g\t%.10g\t1.0\n", frameNumber, t[0], t[1], t[2], r[0], r[1], r[2]);
}

void FbxHtrFile::WriteEndTag() { Print(0, "[EndOfFile]\n"); }

// For "Hips" this looks for "Hips_RESTPOSE"; a null name is searched as the bare suffix. The name
// alone decides here, so Write still asks the pose whether it is a rest pose.
FbxPose* FbxHtrFile::FindRestPose(FbxScene& scene, const char* name) {
    const FbxString wanted = FbxString(name ? name : "") + "_RESTPOSE";
    for (int i = 0; i < scene.GetPoseCount(); ++i) {
        FbxPose* pose = scene.GetPose(i);
        if (pose && wanted.EqualsText(pose->GetName())) return pose;
    }
    return nullptr;
}

// ---- FbxHtrWriter

namespace {

// GetWriteOptions turns the option off, while Write falls back to true when the option is missing,
// so the two cases start from different roots of the motion.
const FbxMotionDefault kHtrDefaults[] = {{kMotionFromGlobalPosition, false}};

}  // namespace

// The base keeps the pointer to the table, not a copy of its entries, and the count passed here
// must match the table's length.
FbxHtrWriter::FbxHtrWriter(FbxManager* manager, int writerId, FbxStatus* status)
    : FbxMotionFileWriter<FbxHtrFile>(manager, writerId, status, {true, kHtrDefaults, 1}) {}

// The text may stand anywhere in the name: a childless "Foot_End2" is an end node, but "Foot_End"
// with a child is an ordinary segment.
bool FbxHtrWriter::IsEndNode(const FbxNode* node) {
    return node && node->GetChildCount() == 0 && FbxString(node->GetName()).FindText("_End") >= 0;
}

// Parents are added before their children, so a segment's index is always above its parent's.
// After a false answer mSegments may be partly filled, and the caller has to clear it.
bool FbxHtrWriter::CollectSegments(FbxNode* root) {
    // The segment of each depth on the way down to the node entered.
    FbxArray<int> path;
    const auto enter = [this, &path](FbxNode* node, int depth) {
        if (IsEndNode(node)) return FbxWalkStep::eOver;
        Segment segment;
        segment.mNode = node;
        segment.mParent = depth > 0 ? path[depth - 1] : -1;
        // A segment stands at its rest translation: the rotation offset and
        // the static translation; its frames hold how far it moved from there.
        const FbxDouble3 translation = node->LclTranslation.Get();
        segment.mRestOffset = node->GetRotationOffset(eFbxSourcePivot)
                                  .Add(FbxVector4(translation[0], translation[1], translation[2], 0.0));
        segment.mPreRotation = node->GetPreRotation(eFbxSourcePivot);
        segment.mBaseOffset = segment.mRestOffset;
        segment.mBaseRotation = segment.mPreRotation;
        const int index = mSegments.Add(segment);
        if (index < 0) return FbxWalkStep::eStop;
        // Entries left by a finished branch are overwritten. With A holding B and D, and B holding
        // C, the nodes A, B, C get 0, 1, 2; D then enters at depth 1, takes path[0] = 0 as its
        // parent and puts its own index 3 into path[1].
        if (path.GetCount() > depth) path[depth] = index;
        else if (path.Add(index) < 0) return FbxWalkStep::eStop;
        return FbxWalkStep::eInto;
    };
    return FbxWalkSubtree(root, enter, [](FbxNode*, int) {});
}

// Appends one frame, six floats per segment in segment order: translation in file units, then
// rotation. Write finds the values again by this layout, so a change here must be matched there.
void FbxHtrWriter::Sample(FbxTime time, FbxArray<float>& samples) {
    const double toFile = 1.0 / mUnit;
    for (int s = 0; s < mSegments.GetCount(); ++s) {
        Segment& segment = mSegments[s];
        FbxVector4 t, r;
        // Only the first segment can use its global transform, which brings in the motion of the
        // nodes above it; the others are written relative to their parent. A global x of 12 with a
        // rest x of 10 gives 2.
        if (s == 0 && mFromGlobalPosition) {
            const FbxAffineMatrix g = segment.mNode->EvaluateGlobalTransform(time);
            const FbxVector4 gt = g.GetT();
            t = FbxVector4(gt[0] - segment.mRestOffset[0], gt[1] - segment.mRestOffset[1],
                           gt[2] - segment.mRestOffset[2], 0.0);
            r = FbxMotionRotation(segment.mBaseRotation).Inverse().Multiply(FbxMotionOrientation(g)).GetR();
        } else {
            FbxAffineMatrix rotation;
            FbxMotionLocalChannels(*segment.mNode, time, segment.mRestOffset,
                                   FbxMotionRotation(segment.mPreRotation), t, rotation);
            r = rotation.GetR();
        }
        // The samples are kept as single-precision keys would hold them.
        const float values[6] = {static_cast<float>(t[0] * toFile), static_cast<float>(t[1] * toFile),
                                 static_cast<float>(t[2] * toFile), static_cast<float>(r[0]),
                                 static_cast<float>(r[1]),          static_cast<float>(r[2])};
        for (float value : values) (void)samples.Add(value);  // room was reserved
    }
}

bool FbxHtrWriter::Write(FbxDocument* document) {
    // Has to come first: besides checking the document and the open file, it notes the count of
    // failed allocations that FinishWrite compares against.
    FbxScene* scene = CheckDocument(document);
    if (!scene) return false;
    FbxNode* root = FindChainEndNode(*scene);
    if (!root) {
        SetError("Can not find root node");
        return false;
    }
    // A name is one field of a line whose fields are parted by whitespace, so a space inside it
    // would shift the columns.
    FbxString message("Spaces are not allowed in HTR node names:");
    if (!CheckNodeNamesForSpaces(root, message)) {
        SetError(message.Buffer());
        return false;
    }
    const FbxIOSettings* settings = GetIOSettings();
    mFromGlobalPosition = FbxMotionBool(settings, kMotionFromGlobalPosition, true);
    mSegments.Clear();
    const int frameCount = FbxMotionInt(settings, kMotionFrameCount, 0);
    const int frames = frameCount > 0 ? frameCount : 0;
    FbxArray<float> samples;
    const bool collected = CollectSegments(root);
    // Counted in 64 bits because the product can pass the int range that Reserve takes: 1,000,000
    // frames of 400 segments need 2,400,000,000 floats. Such a size is reported as out of memory.
    const int64_t values = static_cast<int64_t>(frames) * mSegments.GetCount() * 6;
    if (!collected || values > INT32_MAX || (values > 0 && !samples.Reserve(static_cast<int>(values)))) {
        mSegments.Clear();
        FbxMotionSetOutOfMemory(mStatus);
        return false;
    }

    // A rest pose replaces the base positions; the channels stay relative to
    // the node's own rest translation and pre-rotation.
    const FbxNode* poseOwner = mFromGlobalPosition ? root->GetParent() : scene->GetRootNode();
    FbxPose* pose = poseOwner ? FbxHtrFile::FindRestPose(*scene, poseOwner->GetName()) : nullptr;
    if (pose && pose->IsRestPose()) {
        for (int s = 0; s < mSegments.GetCount(); ++s) {
            const int item = pose->FindByName(FbxObjectNameRecord(mSegments[s].mNode->GetName()), 3);
            // A segment the pose does not hold, or holds with a global matrix, keeps the base
            // taken from its node.
            if (item < 0 || !pose->IsLocalMatrix(item)) continue;
            const FbxMatrix& matrix = pose->GetMatrix(item);
            FbxAffineMatrix affine;
            for (int row = 0; row < 4; ++row) affine[row] = matrix.GetRow(row);
            mSegments[s].mBaseOffset = affine.GetT();
            mSegments[s].mBaseRotation = affine.GetR();
        }
    }

    // A segment reaches to its first child; a leaf has no length to show.
    const double toFile = 1.0 / mUnit;
    FbxArray<double> lengths;
    if (!lengths.Resize(mSegments.GetCount())) {
        mSegments.Clear();
        FbxMotionSetOutOfMemory(mStatus);
        return false;
    }
    // Runs backwards so that the first child writes last and wins: with children 1 and 3 under
    // segment 0, the length of 3 is replaced by that of 1. It stops before 0, whose parent index
    // of -1 must not be used. It also follows the rest pose step, as the pose may change the
    // offsets.
    for (int s = mSegments.GetCount() - 1; s > 0; --s)
        lengths[mSegments[s].mParent] = mSegments[s].mBaseOffset.Length() * toFile;

    FbxTime time = FbxMotionTime(settings, kMotionStart);
    const FbxTime period = FbxMotionFramePeriod(settings);
    // Frame i is taken at the start time plus i periods; with a zero period every frame shows the
    // start time.
    for (int i = 0; i < frames; ++i) {
        Sample(time, samples);
        time = time.Add(period);
    }
    // Without a positive period there is no rate: 0, never a division by 0.
    const double seconds = period.GetSecondDouble();
    // The fraction is dropped, so 29.97 frames per second become 29. The clamp in the next call
    // guards the cast, which is undefined for values beyond int.
    const double rate = seconds > 0.0 ? std::trunc(1.0 / seconds) : 0.0;
    mFile->WriteHeader(mSegments.GetCount(), frameCount, rate < static_cast<double>(INT_MAX) ? static_cast<int>(rate) : INT_MAX);
    mFile->WriteHierarchyTag();
    for (int s = 0; s < mSegments.GetCount(); ++s) {
        const int parent = mSegments[s].mParent;
        mFile->WriteSegmentParent(mSegments[s].mNode->GetName(), parent >= 0 ? mSegments[parent].mNode->GetName() : nullptr);
    }
    mFile->WriteBasePositionTag();
    for (int s = 0; s < mSegments.GetCount(); ++s) {
        const FbxVector4& offset = mSegments[s].mBaseOffset;
        mFile->WriteBasePosition(mSegments[s].mNode->GetName(),
                                 FbxVector4(offset[0] * toFile, offset[1] * toFile, offset[2] * toFile, 0.0),
                                 mSegments[s].mBaseRotation, lengths[s]);
    }
    const int count = mSegments.GetCount();
    for (int s = 0; s < count; ++s) {
        mFile->WriteSegmentTag(mSegments[s].mNode->GetName());
        for (int k = 0; k < frames; ++k) {
            // Picks one segment's values out of the frame-ordered samples: with 3 segments, frame
            // index 2 of segment 1 starts at (2 * 3 + 1) * 6 = 42. The size_t cast keeps the
            // product out of int arithmetic.
            const float* v = samples.GetArray() + (static_cast<size_t>(k) * count + s) * 6;
            mFile->WriteFrame(k + 1, FbxVector4(v[0], v[1], v[2], 0.0), FbxVector4(v[3], v[4], v[5], 0.0));
        }
    }
    mFile->WriteEndTag();
    mSegments.Clear();
    // The print calls above are not checked one by one; a failed write comes to light here.
    return FinishWrite();
}

}  // namespace orvan
