#include "writers/motion/amc_writer.h"

#include "io/io_settings.h"
#include "nodes/node.h"
#include "scene/scene.h"
#include "writers/motion/asf_rotation.h"
#include "writers/motion/motion_options.h"
#include "writers/motion/motion_scene.h"

namespace orvan {
namespace {

int OrderOf(const FbxNode& node) {
    int order = 0;
    node.GetRotationOrder(eFbxSourcePivot, &order);
    return order;
}

}  // namespace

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
                               const FbxAffineMatrix* matrix) {
    Print(0, "%d\n", frameNumber);
    if (skeleton.mRoot) WriteAmcBone(skeleton, *skeleton.mRoot, time, matrix);
}

void FbxAmcFile::WriteAmcBone(const FbxAsfSkeleton& skeleton, const FbxAsfBone& bone, FbxTime time,
                              const FbxAffineMatrix* matrix) {
    FbxAffineMatrix sm;
    if (matrix) sm.SetS(matrix->GetS());
    if (bone.mDofCount > 0) {
        FbxVector4 t, r;
        const int order = FbxAsfRotationOrderFromDofs(bone.mDofCount, bone.mDofs);
        if (bone.mNode) {
            // The channels as the pivot normalisation leaves them: relative
            // to the node's rotation offset and pre-rotation, in its order.
            FbxVector4 translation;
            FbxAffineMatrix rotation;
            FbxMotionLocalChannels(*bone.mNode, time, bone.mRestRotationOffset,
                                   FbxMotionRotation(bone.mRestPreRotation), translation, rotation);
            if (bone.mHasTranslationCurve) t = translation;
            if (bone.mHasRotationCurve) r = FbxAmcGetOrderedRotation(rotation, OrderOf(*bone.mNode));
            if (bone.mHasScalingCurve) sm.SetS(bone.mNode->EvaluateLocalScaling(time));
        }
        if (!bone.mParent) {
            t = bone.mOffset.Add(t);
            r = FbxAmcGetOrderedRotation(FbxMotionRotation(bone.mAxis).Multiply(FbxAmcSetOrderedRotation(r, order)),
                                         order);
        }
        if (matrix) {
            t = matrix->MultT(t);
            r = FbxAmcGetOrderedRotation(FbxMotionOrientation(*matrix).Multiply(FbxAmcSetOrderedRotation(r, order)),
                                         order);
        }
        if (bone.mParent) {
            t = t.Add(bone.mRestRotationOffset);
            const FbxAffineMatrix w = bone.mParentInverse.Multiply(bone.mGlobal);
            const FbxAffineMatrix rotation = w.Inverse()
                                                 .Multiply(FbxMotionRotation(bone.mRestPreRotation))
                                                 .Multiply(FbxAmcSetOrderedRotation(r, order))
                                                 .Multiply(FbxMotionRotation(bone.mRestPostRotation).Inverse());
            r = FbxAmcGetOrderedRotation(rotation, order);
            t = t.Subtract(bone.mParentInverse.MultT(bone.mParentOffset));
        }
        const double toInches = skeleton.mLengthFactor / 2.54;
        t = FbxVector4(t[0] * toInches, t[1] * toInches, t[2] * toInches, 0.0);
        if (bone.mParent) t = bone.mParentGlobal.MultT(t);
        t = bone.mInverseGlobal.MultT(t);
        Print(0, "%s ", bone.mName);
        for (int i = 0; i < bone.mDofCount; ++i) {
            double value = 0.0;
            switch (bone.mDofs[i]) {
                case eFbxAsfTx: value = t[0]; break;
                case eFbxAsfTy: value = t[1]; break;
                case eFbxAsfTz: value = t[2]; break;
                case eFbxAsfRz: value = r[2]; break;
                case eFbxAsfRy: value = r[1]; break;
                case eFbxAsfRx: value = r[0]; break;
                default: continue;
            }
            Print(0, " %.10g", value);
        }
        Print(0, "\n");
    }
    for (int i = 0; i < bone.mChildren.GetCount(); ++i) WriteAmcBone(skeleton, *bone.mChildren[i], time, &sm);
}

// ---- FbxAmcWriter

FbxAmcWriter::FbxAmcWriter(FbxManager* manager, int writerId, FbxStatus* status)
    : FbxMotionFileWriter<FbxAmcFile>(manager, writerId, status) {}

FbxAmcFile* FbxAmcWriter::NewFile() {
    FbxAmcFile* file = FbxConstructNew<FbxAmcFile>(false);
    if (file) file->SetIOSettings(GetIOSettings());
    return file;
}

void FbxAmcWriter::GetWriteOptions() {
    FbxIOSettings* settings = GetIOSettings();
    FbxMotionLoadOptions(settings);
    FbxMotionSetBool(settings, kMotionFromGlobalPosition, false);
    FbxMotionSetBool(settings, kAmcFrameRateUsed, true);
    FbxMotionSetBool(settings, kAmcFrameRange, false);
    FbxMotionSetBool(settings, kAmcMotionTranslation, false);
}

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
    skeleton->BindToScene(q);
    const int frameCount = FbxMotionInt(settings, kMotionFrameCount, 0);
    FbxTime time = FbxMotionTime(settings, kMotionStart);
    const double rate = FbxMotionDouble(settings, kMotionFrameRate, 0.0);
    const FbxTime period = FbxMotionFramePeriod(settings);
    const int first = FbxMotionRoundHalfUp(time, rate);
    const bool fromGlobal = FbxMotionBool(settings, kMotionFromGlobalPosition, true);
    FbxNode* parent = fromGlobal ? q->GetParent() : nullptr;
    FbxAffineMatrix m;
    mFile->WriteAmcHeader(*skeleton, FbxMotionBool(settings, kAmcFrameRateUsed, true), rate,
                          FbxMotionBool(settings, kAmcFrameRange, true), first,
                          static_cast<int>(static_cast<int64_t>(first) + frameCount - 1));
    for (int i = 1; i <= frameCount; ++i) {
        if (parent) m = parent->EvaluateGlobalTransform(time);
        mFile->WriteAmcFrame(*skeleton, time, i, fromGlobal ? &m : nullptr);
        time = time.Add(period);
    }
    // The kept skeleton keeps no node of this scene.
    skeleton->Unbind();
    return FinishWrite();
}

}  // namespace orvan
