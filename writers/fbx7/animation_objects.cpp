// Animation stacks, layers, curve nodes and curves.
#include "writers/common/allocation_watch.h"
#include "writers/common/writer_options.h"
#include "writers/fbx7/writer_fbx7_impl.h"

#include "animation/curves/anim_curve.h"
#include "animation/curves/kfcurve_key.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "io/fbx/curve_field_writer.h"
#include "io/fbx/field_file.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "scene/document_info.h"
#include "scene/scene.h"
#include "scene/thumbnail.h"

namespace orvan {

namespace {

/// Both bits of the clamp-progressive modifier: a tangent the 4007 key form
/// cannot hold.
constexpr uint32_t kUnstorableIn4007 = kKFCurveGenericClampProgressive;

bool CannotStoreIn4007(const FbxAnimCurve& curve, int key) {
    return (curve.KeyGetTangentMode(key, true) & kUnstorableIn4007) == kUnstorableIn4007;
}

}  // namespace

bool FbxWriter7Impl::WriteAnimation(FbxDocument* document) {
    if (!FbxWriterBoolOption(mIOSettings, fbx_option::kAnimation, true)) return true;
    return WriteAnimationStacks(document) && WriteAnimationLayers(document) && WriteAnimationCurveNodes(document) &&
           WriteAnimationCurves(document);
}

bool FbxWriter7Impl::WriteAnimStack(FbxAnimStack* stack) {
    if (!stack) return false;
    const FbxWriterAllocationWatch watch(mStatus);
    // A reference whose original has no reference name gets no block.
    if (!WriteObjectHeader(stack, "AnimationStack", stack->GetTypeName())) return false;
    mFieldFile->FieldWriteBlockBegin();
    WritePropertiesWithProgress(stack);
    FbxDocumentInfo* info = mScene ? mScene->GetDocumentInfo() : nullptr;
    FbxThumbnail* thumbnail = info ? info->GetSceneThumbnail() : nullptr;
    // Files up to this version carry the scene's thumbnail in every stack,
    // its properties once beside the nested block and once inside it.
    if (thumbnail && GetTargetVersionNumber() <= 201400) {
        WritePropertiesWithProgress(thumbnail);
        (void)WriteThumbnailBlock(thumbnail);  // a thumbnail without an image writes nothing
    }
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

bool FbxWriter7Impl::WriteAnimLayer(FbxAnimLayer* layer) {
    if (!layer) return false;
    const FbxWriterAllocationWatch watch(mStatus);
    if (!WriteObjectHeader(layer, "AnimationLayer", layer->GetTypeName())) return false;
    mFieldFile->FieldWriteBlockBegin();
    WritePropertiesWithProgress(layer);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

bool FbxWriter7Impl::WriteAnimCurveNode(FbxAnimCurveNode* curveNode) {
    if (!curveNode) return false;
    const FbxWriterAllocationWatch watch(mStatus);
    if (!WriteObjectHeader(curveNode, "AnimationCurveNode", curveNode->GetTypeName())) return false;
    mFieldFile->FieldWriteBlockBegin();
    WritePropertiesWithProgress(curveNode);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

bool FbxWriter7Impl::WriteAnimCurve(FbxAnimCurve* curve) {
    if (!curve) return false;
    const FbxWriterAllocationWatch watch(mStatus);
    // A curve without keys carries nothing a reader needs.
    if (curve->KeyGetCount() <= 0) return true;
    if (!WriteObjectHeader(curve, "AnimationCurve", curve->GetTypeName())) return false;
    mFieldFile->FieldWriteBlockBegin();
    WritePropertiesWithProgress(curve);
    FbxCurveFieldWriter out(*mFieldFile);
    // The store's failures are those of the field file and stay in its status.
    if (GetTargetVersionNumber() != 201100) {
        (void)curve->Store(out, false);
    } else {
        int first = -1;
        for (int i = 0; i < curve->KeyGetCount() && first < 0; ++i)
            if (CannotStoreIn4007(*curve, i)) first = i;
        if (first < 0) {
            (void)curve->Store(out, true);
        } else {
            // The keys the old form cannot hold become user tangents with
            // the slopes the curve has there; a copy takes the change, so the
            // curve written stays as it was. The copy joins no scene.
            FbxAnimCurve* copy = FbxAnimCurve::CreateInManager(curve->GetManager(), curve->GetName());
            if (!copy) {
                if (!mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
            } else {
                copy->CopyFrom(*curve, true);
                for (int i = first; i < copy->KeyGetCount() && i < curve->KeyGetCount(); ++i) {
                    if (!CannotStoreIn4007(*copy, i)) continue;
                    copy->KeySetTangentMode(i, kKFCurveTangentUser);
                    const FbxTime time = curve->KeyGetTime(i);
                    copy->KeySetLeftDerivative(i, curve->EvaluateLeftDerivative(time));
                    copy->KeySetRightDerivative(i, curve->EvaluateRightDerivative(time));
                }
                (void)copy->Store(out, true);
                copy->Destroy();
            }
        }
    }
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

}  // namespace orvan
