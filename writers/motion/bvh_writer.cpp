/*
 * Writes a joint tree as BVH text by walking the same subtree repeatedly. The first walk prints
 * the hierarchy and stores each joint's rest offset in mOffsets; then one walk per frame prints
 * the channel values relative to those offsets. Values are matched to joints by position alone, so
 * both walks must visit nodes in the same order and agree on which are end sites. Write sets the
 * root and the two options before the first walk and clears the root and the offsets after the
 * last.
 */
#include "writers/motion/bvh_writer.h"

#include <cmath>

#include "animation/evaluation/anim_curve_node.h"
#include "io/io_settings.h"
#include "nodes/node.h"
#include "nodes/node_transform_helper.h"
#include "nodes/skeleton.h"
#include "scene/scene.h"
#include "writers/motion/motion_options.h"

namespace orvan {
namespace {

// Drops rounding noise, so -0.000004 is printed as 0 instead of in exponent form. NaN fails the
// comparison and also becomes 0.
double OffsetFilter(double value) { return std::fabs(value) > 0.00001 ? value : 0.0; }

bool IsAnimatedInCurrentLayer(FbxProperty& property) {
    const FbxAnimCurveNode* curveNode = property.GetCurveNodeInCurrentLayer(false);
    return curveNode && curveNode->IsAnimated();
}

}  // namespace

// ---- FbxBvhFile

FbxBvhFile::FbxBvhFile(bool reportMessages) : FbxMotionTextFile("BioVision", " \t\r\n", "", true, reportMessages) {}

// Leaves the brace open, because child joints or an end site go inside it; the caller closes it
// with WriteCloseBrace at the same depth.
void FbxBvhFile::WriteJoint(const char* name, bool isRoot, const FbxVector4& offset, int depth, bool rotationOnly) {
    if (isRoot) {
        Print(depth, "%s\n", "HIERARCHY");
        Print(depth, "%s %s\n", "ROOT", name);
    } else {
        Print(depth, "%s %s\n", "JOINT", name);
    }
    Print(depth, "%s\n", "{");
    Print(depth + 1, "%s %g %g %g\n", "OFFSET", OffsetFilter(offset[0]), OffsetFilter(offset[1]),
          OffsetFilter(offset[2]));
    if (rotationOnly && !isRoot)
        Print(depth + 1, "%s 3 %s %s %s\n", "CHANNELS", "Zrotation", "Xrotation", "Yrotation");
    else
        Print(depth + 1, "%s 6 %s %s %s %s %s %s\n", "CHANNELS", "Xposition", "Yposition", "Zposition", "Zrotation",
              "Xrotation", "Yrotation");
}

void FbxBvhFile::WriteEndSite(const FbxVector4& offset, int depth) {
    Print(depth, "%s\n", "End Site");
    Print(depth, "%s\n", "{");
    Print(depth + 1, "%s %g %g %g\n", "OFFSET", OffsetFilter(offset[0]), OffsetFilter(offset[1]),
          OffsetFilter(offset[2]));
    Print(depth, "%s\n", "}");
}

void FbxBvhFile::WriteCloseBrace(int depth) { Print(depth, "%s\n", "}"); }

void FbxBvhFile::WriteMotionHeader(int frameCount, double frameTime) {
    Print(0, "%s\n", "MOTION");
    Print(0, "%s\t%d\n", "Frames:", frameCount);
    // Nine digits keep the frame time from drifting over long takes: a thirtieth of a second is
    // written as 0.0333333333, where plain %g gives 0.0333333.
    Print(0, "%s\t%.9g\n", "Frame Time:", frameTime);
}

// The angles arrive in the sequence Y, X, Z and are printed backwards to match the Zrotation,
// Xrotation, Yrotation channels. Angles (10, 20, 30) come out as "30 20 10". The branch condition
// must be the same as in WriteJoint, or the number of values would not fit the declared channels.
void FbxBvhFile::WriteJointMotion(bool isRoot, const FbxVector4& translation, const FbxVector4& angles,
                                  bool rotationOnly) {
    if (rotationOnly && !isRoot)
        Print(0, "%g %g %g ", angles[2], angles[1], angles[0]);
    else
        Print(0, "%g %g %g %g %g %g ", translation[0], translation[1], translation[2], angles[2], angles[1],
              angles[0]);
}

// Each joint's values end with a space and no line break, so this ends the single line that makes
// up a frame.
void FbxBvhFile::EndFrame() { Print(0, "\n"); }

// ---- FbxBvhWriter

namespace {

const FbxMotionDefault kBvhDefaults[] = {{kBvhMotionTranslation, false}, {kMotionFromGlobalPosition, false}};

}  // namespace

FbxBvhWriter::FbxBvhWriter(FbxManager* manager, int writerId, FbxStatus* status)
    : FbxMotionFileWriter<FbxBvhFile>(manager, writerId, status, {true, kBvhDefaults, 2}) {}

// Decides whether a leaf becomes a bare end site or a joint with channels. A leaf with siblings
// stays a joint. An only child is an end site unless it is an animated limb node whose name lacks
// "_End": an animated "Hand" gets channels, while "Hand_End" does not.
bool FbxBvhWriter::IsEndSite(FbxNode* node) const {
    // A file needs its ROOT: the root joint is never written as an end site.
    if (node == mRoot || node->GetChildCount() > 0) return false;
    const FbxNode* parent = node->GetParent();
    if (parent && parent->GetChildCount() != 1) return false;
    const FbxSkeleton* skeleton = node->GetSkeleton();
    if (!skeleton || skeleton->GetSkeletonType() != eFbxSkeletonLimbNode) return true;
    if (!IsAnimatedInCurrentLayer(node->LclTranslation) && !IsAnimatedInCurrentLayer(node->LclRotation)) return true;
    return FbxString(node->GetName()).FindText("_End") >= 0;
}

FbxAffineMatrix FbxBvhWriter::TransformAt(FbxNode* node, FbxTime time) {
    if (node == mRoot && mFromGlobalPosition) return node->EvaluateGlobalTransform(time);
    return node->EvaluateLocalTransform(time);
}

// The root's offset is zero, so its position channels carry its full position.
FbxVector4 FbxBvhWriter::OffsetOf(FbxNode* node) {
    if (node == mRoot || !node->GetScene()) return FbxVector4();
    return TransformAt(node, FbxTimeInfinite).GetT();
}

bool FbxBvhWriter::WriteHierarchy() {
    const auto enter = [this](FbxNode* node, int depth) {
        FbxVector4 t, s;
        if (node->GetScene()) {
            const FbxAffineMatrix m = TransformAt(node, FbxTimeInfinite);
            t = m.GetT();
            s = m.GetS();
        }
        if (IsEndSite(node)) {
            mFile->WriteEndSite(t, depth);
            return FbxWalkStep::eOver;
        }
        // The frames need the offsets again: they are kept, so that every
        // evaluation of one pass is at one time (the evaluator caches one).
        const FbxVector4 offset = OffsetOf(node);
        // Stored only for joints, after end sites have returned, so that the index matches the
        // joint counter in WriteMotion.
        if (mOffsets.Add(offset) < 0) return FbxWalkStep::eStop;
        mFile->WriteJoint(node->GetName(), node == mRoot, offset, depth, mRotationOnly);
        if (node->GetChildCount() > 0) return FbxWalkStep::eInto;
        // The end site points along the bone the node would be locked to,
        // measured without changing the node.
        FbxVector4 post;
        double length = 1.0;
        FbxNodeTransformHelper::ComputeBoneOrientation(node, nullptr, &post, nullptr, &length);
        // Row 0 is the X axis turned by the post-rotation, and the end site lies along it. With no
        // rotation, length 5 and a scale of 2, the end is at (10, 0, 0).
        const FbxVector4 axis = FbxMotionRotation(post).GetRow(0);
        const FbxVector4 end(axis[0] * length * s[0], axis[1] * length * s[1], axis[2] * length * s[2], 0.0);
        mFile->WriteEndSite(end, depth + 1);
        mFile->WriteCloseBrace(depth);
        return FbxWalkStep::eOver;
    };
    // A joint with children closes after them; a leaf closed itself.
    const auto leave = [this](FbxNode* node, int depth) {
        if (node->GetChildCount() > 0) mFile->WriteCloseBrace(depth);
    };
    return FbxWalkSubtree(mRoot, enter, leave);
}

bool FbxBvhWriter::WriteMotion(FbxTime time) {
    // The joints come in the order of the hierarchy, which kept their offsets.
    int joint = 0;
    return FbxVisitSubtree(mRoot, [this, time, &joint](FbxNode* node) {
        if (IsEndSite(node)) return true;
        // Stops the walk instead of reading past the offsets if it meets more joints than the
        // hierarchy stored.
        if (joint >= mOffsets.GetCount()) return false;
        const FbxAffineMatrix m = TransformAt(node, time);
        const FbxVector4 angles = FbxMotionRotation(m.GetR()).GetROrdered(eEulerYXZ);
        // A reader adds the offset back, so only the difference is written: a translation of (0,
        // 12, 0) with offset (0, 10, 0) gives (0, 2, 0).
        mFile->WriteJointMotion(node == mRoot, m.GetT().Subtract(mOffsets[joint++]), angles, mRotationOnly);
        return true;
    });
}

bool FbxBvhWriter::Write(FbxDocument* document) {
    FbxScene* scene = CheckDocument(document, false);
    if (!scene) return false;
    PreprocessScene(*scene);
    if (!mFile) {
        SetError("File not opened");
        return false;
    }
    mRoot = FindChainEndNode(*scene);
    if (!mRoot) {
        SetError("Can not find root node");
        return false;
    }
    FbxString message("Spaces are not allowed in BVH node names:");
    // BVH fields are separated by whitespace, so a name with a space would be split when read. The
    // check comes before anything is printed.
    if (!CheckNodeNamesForSpaces(mRoot, message)) {
        mRoot = nullptr;
        SetError(message.Buffer());
        return false;
    }
    const FbxIOSettings* settings = GetIOSettings();
    mRotationOnly = !FbxMotionBool(settings, kBvhMotionTranslation, true);
    mFromGlobalPosition = FbxMotionBool(settings, kMotionFromGlobalPosition, true);

    mOffsets.Clear();
    bool walked = WriteHierarchy();
    const int frameCount = FbxMotionInt(settings, kMotionFrameCount, 0);
    FbxTime time = FbxMotionTime(settings, kMotionStart);
    const FbxTime period = FbxMotionFramePeriod(settings);
    mFile->WriteMotionHeader(frameCount, period.GetSecondDouble());
    // The first frame is at the start time and each later one a period further on. A count of 0
    // leaves the motion section with only its header.
    for (int i = 0; walked && i < frameCount; ++i) {
        mFile->BeginFrame();
        walked = WriteMotion(time);
        time = time.Add(period);
        mFile->EndFrame();
    }
    mRoot = nullptr;
    mOffsets.Clear();
    PostprocessScene(*scene);
    if (!walked) {
        FbxMotionSetOutOfMemory(mStatus);
        return false;
    }
    return FinishWrite();
}

}  // namespace orvan
