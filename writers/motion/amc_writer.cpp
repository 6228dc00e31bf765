/*
 * Writes the motion of a scene as AMC text: a header, then for each frame its number and one line
 * of channel values per bone. Write takes the skeleton kept in the export motion options, binds it
 * to the scene, samples the requested frames and unbinds it again. Within a frame the bones share
 * an array of states, one per bone, holding the turn and end point that child bones start from.
 * The array is sized once before the first frame and refilled in every frame.
 */
#include "writers/motion/amc_writer.h"

#include "io/io_settings.h"
#include "nodes/node.h"
#include "scene/scene.h"
#include "writers/motion/asf_rotation.h"
#include "writers/motion/motion_options.h"
#include "writers/motion/motion_scene.h"

namespace orvan {

// ---- FbxAmcFile

FbxAmcFile::FbxAmcFile(bool reportMessages) : FbxMotionTextFile("AMC", " \t, ()\r\n", "#", true, reportMessages) {}

void FbxAmcFile::WriteAmcHeader(const FbxAsfSkeleton&, bool rateUsed, double frameRate, bool rangeUsed,
                                int firstFrame, int lastFrame) {
    if (rateUsed) Print(0, "%s %g\n", ":SAMPLES-PER-SECOND", frameRate);
    if (rangeUsed) Print(0, "%s %d-%d\n", ":FRAME-RANGE", firstFrame, lastFrame);
    Print(0, "%s\n", ":FULLY-SPECIFIED");
    Print(0, "%s\n", ":DEGREES");
}

void FbxAmcFile::WriteAmcFrame(const FbxAsfSkeleton& skeleton, FbxTime time, int frameNumber,
                               const FbxAffineMatrix* base, FbxArray<FbxAmcBoneState>& states) {
    Print(0, "%d\n", frameNumber);
    // With a length factor of 1, a translation of 25.4 is written as 10.
    const double toFile = skeleton.mLengthFactor / 2.54;
    // Parents come before their bones: each bone starts from its parent's
    // state as the reader will have it.
    for (int i = 0; i < skeleton.mBones.GetCount() && i < states.GetCount(); ++i) {
        const FbxAsfBone& bone = *skeleton.mBones[i];
        const FbxAmcBoneState* parent = bone.mParent ? &states[bone.mParent->mIndex] : nullptr;
        const FbxAffineMatrix parentTurn = parent ? parent->mTurn : FbxAffineMatrix();
        const FbxVector4 parentEnd = parent ? parent->mEnd : FbxVector4();
        FbxAmcBoneState& state = states[i];
        // A bone without a node or without dofs keeps this turn, so its vector follows the parent
        // rigidly.
        state.mTurn = parentTurn;
        FbxVector4 start = parentEnd, translation, angles;
        const int order = FbxAsfRotationOrderFromDofs(bone.mDofCount, bone.mDofs);
        if (bone.mNode && bone.mDofCount > 0) {
            FbxAffineMatrix global = bone.mNode->EvaluateGlobalTransform(time);
            if (base) global = base->Multiply(global);
            // The turn from the rest pose that carries the bone's vector
            // where the node's own axes put it.
            state.mTurn = FbxMotionOrientation(global).Multiply(bone.mGlobal.Inverse());
            // The root's axes are the scene's (its orientation is written 0).
            const FbxAffineMatrix axis = bone.mParent ? FbxMotionRotation(bone.mAxis) : FbxAffineMatrix();
            // Taking out the parent's turn and changing to the bone's axes leaves only the bone's
            // own rotation. A bone that turns exactly as its parent gives the identity here.
            const FbxAffineMatrix toAxis = axis.Inverse().Multiply(parentTurn.Inverse());
            angles = FbxAmcGetOrderedRotation(toAxis.Multiply(state.mTurn).Multiply(axis), order);
            bool translates = false;
            // Relies on the translation dofs having the lowest enum values; a rotation value
            // placed before eFbxAsfTz would count as a translation.
            for (int d = 0; d < bone.mDofCount; ++d) translates = translates || bone.mDofs[d] <= eFbxAsfTz;
            if (translates) {
                // Measured from the parent's computed end, not from the parent node's position. A
                // bone without translation dofs keeps that end as its start, wherever its node
                // lies.
                translation = toAxis.MultT(global.GetT().Subtract(parentEnd));
                start = global.GetT();
            }
        }
        const FbxVector4 vector = state.mTurn.MultT(bone.mOffset);
        state.mEnd = FbxVector4(start[0] + vector[0], start[1] + vector[1], start[2] + vector[2], 0.0);
        // Skips only the output: the state must be filled before this, because child bones read
        // it.
        if (bone.mDofCount == 0) continue;
        Print(0, "%s ", bone.mName);
        for (int d = 0; d < bone.mDofCount; ++d) {
            double value = 0.0;
            switch (bone.mDofs[d]) {
                case eFbxAsfTx: value = translation[0] * toFile; break;
                case eFbxAsfTy: value = translation[1] * toFile; break;
                case eFbxAsfTz: value = translation[2] * toFile; break;
                case eFbxAsfRz: value = angles[2]; break;
                case eFbxAsfRy: value = angles[1]; break;
                case eFbxAsfRx: value = angles[0]; break;
                // Continues the dof loop, so a dof without a case prints no value, not a zero.
                default: continue;
            }
            // Adding 0.0 turns a negative zero into a positive one, so "-0" is not printed.
            Print(0, " %.10g", value + 0.0);
        }
        Print(0, "\n");
    }
}

// ---- FbxAmcWriter

namespace {

const FbxMotionDefault kAmcDefaults[] = {{kMotionFromGlobalPosition, false},
                                         {kAmcFrameRateUsed, true},
                                         {kAmcFrameRange, false},
                                         {kAmcMotionTranslation, false}};

}  // namespace

// The 4 is the entry count of kAmcDefaults and must change with the table.
FbxAmcWriter::FbxAmcWriter(FbxManager* manager, int writerId, FbxStatus* status)
    : FbxMotionFileWriter<FbxAmcFile>(manager, writerId, status, {true, kAmcDefaults, 4}) {}

bool FbxAmcWriter::Write(FbxDocument* document) {
    FbxScene* scene = CheckDocument(document);
    if (!scene) return false;
    FbxNode* q = FindChainEndNode(*scene);
    if (!q) {
        SetError("Scene must have a single root node");
        return false;
    }
    FbxIOSettings* settings = GetIOSettings();
    FbxAsfSkeleton* skeleton = settings ? FbxAsfSkeletonOf(settings->GetExportMotionOptions().GetASFScene()) : nullptr;
    if (!skeleton) {
        // What the AMC writer says when no ASF export came first.
        if (mStatus) *mStatus = FbxStatus(FbxStatus::UnknownError);
        return false;
    }
    FbxArray<FbxAmcBoneState> states;
    // The states need one entry per bone, since WriteAmcFrame finds a parent's state by its bone
    // index. A failed bind and a failed resize are both reported as out of memory.
    if (!skeleton->BindToScene(q) || !states.Resize(skeleton->mBones.GetCount())) {
        skeleton->Unbind();
        FbxMotionSetOutOfMemory(mStatus);
        return false;
    }
    const int frameCount = FbxMotionInt(settings, kMotionFrameCount, 0);
    FbxTime time = FbxMotionTime(settings, kMotionStart);
    const double rate = FbxMotionDouble(settings, kMotionFrameRate, 0.0);
    const FbxTime period = FbxMotionFramePeriod(settings);
    const int first = FbxMotionRoundHalfUp(time, rate);
    // Without the global position the values are relative to the chain-end
    // node's parent.
    FbxNode* parent = FbxMotionBool(settings, kMotionFromGlobalPosition, true) ? nullptr : q->GetParent();
    // The last frame is inclusive: first 10 with 5 frames gives 10-14. The 64-bit sum keeps first
    // + frameCount from overflowing before the 1 is taken off.
    mFile->WriteAmcHeader(*skeleton, FbxMotionBool(settings, kAmcFrameRateUsed, true), rate,
                          FbxMotionBool(settings, kAmcFrameRange, true), first,
                          static_cast<int>(static_cast<int64_t>(first) + frameCount - 1));
    // Frame numbers count from 1 whatever the first frame of the range is. A count of 0 or less
    // writes the header alone.
    for (int i = 1; i <= frameCount; ++i) {
        // Evaluated anew for each frame, because the parent may itself be animated.
        const FbxAffineMatrix base = parent ? parent->EvaluateGlobalTransform(time).Inverse() : FbxAffineMatrix();
        mFile->WriteAmcFrame(*skeleton, time, i, parent ? &base : nullptr, states);
        time = time.Add(period);
    }
    // The kept skeleton keeps no node of this scene.
    skeleton->Unbind();
    return FinishWrite();
}

}  // namespace orvan
