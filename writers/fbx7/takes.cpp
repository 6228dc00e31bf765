// The "Takes" section: each animation stack of a scene but "Default" as a
// take, with its file name, time spans, comments and the scene thumbnail.
#include "writers/fbx7/writer_fbx7_impl.h"

#include <cstdint>
#include <cstring>

#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/alloc.h"
#include "core/fbx_time.h"
#include "io/fbx/field_file.h"
#include "nodes/global_settings.h"
#include "scene/document_info.h"
#include "scene/scene.h"
#include "scene/thumbnail.h"
#include "writers/common/channel_conversion.h"

namespace orvan {

namespace {

// Looks for one curve node connected to the root property of a layer and stops at the first it
// finds. Null layers are passed over, so a stack with no layers, or with layers that hold no curve
// nodes, gives false, and WriteTakes then uses the global span for it.
bool HasCurveNodes(const FbxAnimStack* stack) {
    for (int l = 0; l < stack->GetLayerCount(); ++l) {
        const FbxAnimLayer* layer = stack->GetLayer(l);
        if (!layer) continue;
        const FbxProperty& root = layer->GetRootProperty();
        for (int i = 0; i < root.GetSrcObjectCount(); ++i)
            if (FbxIsA<FbxAnimCurveNode>(root.GetSrcObject(i))) return true;
    }
    return false;
}

// Walks the same layers and connections as HasCurveNodes. `span` goes in and out: each node gets
// what the earlier ones left in it, across the stacks of the section too.
void WidenByCurveNodes(const FbxAnimStack* stack, FbxTimeSpan& span) {
    for (int l = 0; l < stack->GetLayerCount(); ++l) {
        const FbxAnimLayer* layer = stack->GetLayer(l);
        if (!layer) continue;
        const FbxProperty& root = layer->GetRootProperty();
        for (int i = 0; i < root.GetSrcObjectCount(); ++i)
            if (const FbxAnimCurveNode* node = FbxCast<FbxAnimCurveNode>(root.GetSrcObject(i)))
                (void)node->GetAnimationInterval(span);  // a node without keys leaves the span as it is
    }
}

}  // namespace

void FbxWriter7Impl::WriteTakes(FbxDocument* document) {
    FbxScene* scene = FbxCast<FbxScene>(document);
    if (!scene) return;
    // Read before the section allocates anything, because ReportRefusedAllocations at the end
    // needs the count from before it.
    const uint64_t failures = FbxAllocationFailureCount();
    const FbxGlobalSettings* settings = scene->GetGlobalSettings();
    const FbxTimeSpan globalSpan = settings ? settings->GetTimeSpan() : FbxTimeSpan();

    SectionBanner("Takes section", true);
    mFieldFile->FieldWriteBegin("Takes");
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedFbxString("Current", scene->mActiveAnimStackName.Get());

    // One span for the whole section, never reset between takes: a take
    // with untouched times shows everything animated up to and including it.
    FbxTimeSpan span(FbxTime(INT64_MAX), FbxTime(INT64_MIN + 1));
    FbxDocumentInfo* info = scene->GetDocumentInfo();
    FbxThumbnail* thumbnail = info ? info->GetSceneThumbnail() : nullptr;
    const FbxProperty& root = scene->GetRootProperty();
    for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
        FbxAnimStack* stack = FbxCast<FbxAnimStack>(root.GetSrcObject(i));
        // The "Default" stack is left before the span is touched, so its curves do not count in
        // the times of the other takes.
        if (!stack || std::strcmp(stack->GetName(), "Default") == 0) continue;
        // A stack without curve nodes puts the global span in place of what was gathered so far,
        // and an animated take after it goes on from there.
        if (HasCurveNodes(stack))
            WidenByCurveNodes(stack, span);
        else
            span = globalSpan;

        mFieldFile->FieldWriteBegin("Take");
        mFieldFile->FieldWriteString(stack->GetName());
        mFieldFile->FieldWriteBlockBegin();
        mFieldFile->FieldWriteNamedFbxString("FileName", FbxTakeFileName(stack->GetName()));
        // Still inverted, with its start at INT64_MAX, when the curve nodes had no keys. It then
        // becomes zero to one second, and since `span` itself is changed, the next take starts
        // from that.
        if (span.GetStop() < span.GetStart()) {
            FbxTime oneSecond;
            oneSecond.SetTime(0, 0, 1, 0, 0);
            span.Set(FbxTime(0), oneSecond);
        }
        // One changed end is enough to take both from the stack: with just LocalStop set, the
        // start also comes from the stack and not from `span`. The reference times below follow
        // the same rule.
        const bool ownLocal = stack->LocalStart.IsValueModified() || stack->LocalStop.IsValueModified();
        const FbxTimeSpan local = ownLocal ? stack->GetLocalTimeSpan() : span;
        mFieldFile->FieldWriteNamedTimeSpan("LocalTime", local.GetStart(), local.GetStop());
        const bool ownReference =
            stack->ReferenceStart.IsValueModified() || stack->ReferenceStop.IsValueModified();
        const FbxTimeSpan reference = ownReference ? stack->GetReferenceTimeSpan() : span;
        mFieldFile->FieldWriteNamedTimeSpan("ReferenceTime", reference.GetStart(), reference.GetStop());
        const FbxString comments = stack->Description.Get();
        if (!comments.IsEmpty()) mFieldFile->FieldWriteNamedFbxString("Comments", comments);
        // False only for a thumbnail without an image, which then has no block.
        if (thumbnail) (void)WriteThumbnailBlock(thumbnail);
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    }
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    ReportRefusedAllocations(failures);
}

}  // namespace orvan
