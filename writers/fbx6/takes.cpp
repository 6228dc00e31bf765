// The takes section of an FBX 6 file: a "Take" per animation stack with its
// spans, its time warps and the channel trees of every animated object.
#include <cstring>

#include "animation/curves/anim_curve.h"
#include "animation/curves/kfcurve_engine.h"
#include "animation/curves/kfcurve_node.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/alloc.h"
#include "geometry/constraint.h"
#include "geometry/generic_node.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "nodes/camera_switcher.h"
#include "nodes/global_camera_settings.h"
#include "nodes/node.h"
#include "nodes/node_attribute.h"
#include "object/criteria.h"
#include "scene/document_info.h"
#include "scene/scene.h"
#include "scene/take_info.h"
#include "shading/surface_material.h"
#include "shading/texture.h"
#include "writers/common/allocation_watch.h"
#include "writers/common/channel_conversion.h"
#include "writers/fbx6/writer_fbx6_impl.h"

namespace orvan {

namespace {

constexpr char kTakeDashes[] = "----------------------------------------------------";
static_assert(sizeof kTakeDashes == 53, "52 dashes");

const char* const kTransformNames[3] = {"Lcl Translation", "Lcl Rotation", "Lcl Scaling"};

bool IsTransformName(const char* name) {
    for (const char* transform : kTransformNames)
        if (std::strcmp(name, transform) == 0) return true;
    return false;
}

/// A span with both ends at 0 is one the take information leaves to the writer.
bool SpanIsSet(const FbxTime& start, const FbxTime& stop) { return start.Get() != 0 || stop.Get() != 0; }

/// The key span of the take: the root node's and the camera switcher's
/// node's, 0 to one second when there is none.
FbxTimeSpan ComputeTakeSpan(FbxScene& scene, FbxAnimStack* stack) {
    FbxTimeSpan span(FbxTime(INT64_MAX), FbxTime(INT64_MIN + 1));
    if (FbxNode* root = scene.GetRootNode()) (void)root->GetAnimationInterval(&span, stack, 0);
    FbxCameraSwitcher* switcher = scene.GetGlobalCameraSettings().GetCameraSwitcher();
    if (FbxNode* node = switcher ? switcher->GetNode(0) : nullptr) {
        FbxTimeSpan own(FbxTime(INT64_MAX), FbxTime(INT64_MIN + 1));
        if (node->GetAnimationInterval(&own, stack, 0)) {
            if (own.GetStart() < span.GetStart()) span.SetStart(own.GetStart());
            if (span.GetStop() < own.GetStop()) span.SetStop(own.GetStop());
        }
    }
    if (span.GetStop() < span.GetStart()) {
        FbxTime second;
        second.SetTime(0, 0, 1);
        span.Set(FbxTime(0), second);
    }
    return span;
}

}  // namespace

bool FbxWriterFbx6Impl::HasAnimation(FbxObject* object, FbxAnimLayer* layer) {
    if (!object || !layer) return false;
    FbxPropertyNameIndexGuard index(object->GetRootProperty());
    for (FbxProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        FbxAnimCurveNode* node = property.GetCurveNode(layer, false);
        const unsigned int channels = node ? node->GetChannelsCount() : 0;
        for (unsigned int c = 0; c < channels; ++c) {
            const FbxAnimCurve* curve = node->GetCurve(static_cast<int>(c), 0);
            if (curve && curve->KeyGetCount() > 0) return true;
        }
    }
    return false;
}

void FbxWriterFbx6Impl::StoreChannel(FbxAnimCurveNode* node) {
    FbxCurveNodeHandle handle;
    FbxGetKFCurveNode(handle, node);
    if (node && !handle.mNode) ReportOutOfMemory();
    FbxLinkTimeWarp(node, handle.mNode, &mTimeWarpNodes);
    if (!FbxStoreCurveNodeChannel(handle, mFieldFile)) ReportOutOfMemory();
}

void FbxWriterFbx6Impl::WriteObjectChannels(FbxObject* object, FbxAnimLayer* layer) {
    if (!object || !layer) return;
    FbxAnimCurveNode* transform[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3; ++i) {
        FbxProperty property = object->FindProperty(kTransformNames[i], true);
        if (property.IsValid()) transform[i] = property.GetCurveNode(layer, false);
    }
    if (transform[0] || transform[1] || transform[2]) {
        mFieldFile->FieldWriteBegin("Channel");
        mFieldFile->FieldWriteString("Transform");
        mFieldFile->FieldWriteBlockBegin();
        for (FbxAnimCurveNode* node : transform)
            if (node) StoreChannel(node);
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    }
    for (FbxAnimCurveNode* node : transform) FbxReleaseKFCurveNode(node);
    for (FbxProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        if (IsTransformName(property.GetNameAsText())) continue;
        FbxAnimCurveNode* node = property.GetCurveNode(layer, false);
        if (!node) continue;
        StoreChannel(node);
        FbxReleaseKFCurveNode(node);
    }
}

void FbxWriterFbx6Impl::WriteModelsAnimation(FbxScene* scene, FbxAnimLayer* layer) {
    // The scene's sources are its objects (the document's "SourceObject"
    // property holds none of them).
    const FbxProperty& root = scene->GetRootProperty();
    const FbxCriteria nodes = FbxCriteria::ObjectType(FbxNode::ClassId);
    const int count = root.GetSrcObjectCountByCriteria(nodes);
    for (int i = 0; i < count; ++i) {
        FbxNode* node = FbxCast<FbxNode>(root.GetSrcObjectByCriteria(nodes, i));
        if (!node) continue;
        FbxNodeAttribute* attribute = node->GetNodeAttribute();
        if (!HasAnimation(node, layer) && !HasAnimation(attribute, layer)) continue;
        mFieldFile->FieldWriteBegin("Model");
        mFieldFile->FieldWriteFbxString(node->GetClassPrefixedName());
        mFieldFile->FieldWriteBlockBegin();
        mFieldFile->FieldWriteNamedDouble("Version", 1.1);
        WriteObjectChannels(node, layer);
        if (attribute) WriteObjectChannels(attribute, layer);
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    }
}

void FbxWriterFbx6Impl::ClearTimeWarps() {
    // The map is ours only while this writer stores channels: a later store
    // anywhere must never look into it.
    FbxPointerMap* current = KFCurveNodeSetTimeWarpRegistry(nullptr);
    if (current && current != &mTimeWarpNodes) (void)KFCurveNodeSetTimeWarpRegistry(current);
    for (int i = 0; i < mTimeWarpNodes.GetCount(); ++i)
        FbxDestroyTimeWarpNode(reinterpret_cast<KFCurveNode*>(mTimeWarpNodes.GetAt(i)));
    mTimeWarpNodes.Clear();
}

bool FbxWriterFbx6Impl::WriteTimeWarps(FbxScene* scene, FbxAnimStack* stack) {
    FbxPointerMap* current = KFCurveNodeSetTimeWarpRegistry(nullptr);
    if (current && current != &mTimeWarpNodes) (void)KFCurveNodeSetTimeWarpRegistry(current);
    if (!scene || !stack) return false;
    FbxTimeWarpSet* set = scene->GetTakeTimeWarpSet(stack->GetName());
    if (!set || set->mTimeWarps.GetCount() == 0) return true;
    mFieldFile->FieldWriteBegin("TimeWarps");
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("Version", 100);
    for (int i = 0; i < set->mTimeWarps.GetCount(); ++i) {
        uintptr_t number = 0;
        FbxObject* curve = reinterpret_cast<FbxObject*>(set->mTimeWarps.GetAt(i, &number));
        FbxString name("TimeWarp");
        name.AppendInt(i);
        KFCurveNode* node = FbxCreateTimeWarpNode(curve, name.Buffer());
        if (!node) {
            if (FbxCast<FbxAnimCurve>(curve)) ReportOutOfMemory();
            continue;
        }
        if (!mTimeWarpNodes.Add(number, reinterpret_cast<uintptr_t>(node))) {
            FbxDestroyTimeWarpNode(node);
            ReportOutOfMemory();
            continue;
        }
        mFieldFile->FieldWriteBegin("TW");
        mFieldFile->FieldWriteInt(static_cast<int32_t>(static_cast<intptr_t>(number)));
        mFieldFile->FieldWriteBlockBegin();
        FbxCurveNodeHandle handle{node};
        if (!FbxStoreCurveNodeChannel(handle, mFieldFile)) ReportOutOfMemory();
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    }
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    (void)KFCurveNodeSetTimeWarpRegistry(&mTimeWarpNodes);
    return true;
}

bool FbxWriterFbx6Impl::WriteTakes(FbxDocument* document) {
    FbxScene* scene = FbxCast<FbxScene>(document);
    if (!scene) return false;
    // A collection cut short by a refused allocation would pass for a whole
    // section: every refusal meanwhile fails the save.
    const uint64_t failures = FbxAllocationFailureCount();
    // The kinds are looked up once, before any take is written.
    struct Kind {
        const FbxClassId* classId;
        const char* comment;
        const char* field;
    };
    const Kind kinds[4] = {{&FbxGenericNode::ClassId, "Generic nodes animation", "GenericNode"},
                           {&FbxTexture::ClassId, "Textures animation", "Texture"},
                           {&FbxSurfaceMaterial::ClassId, "Materials animation", "Material"},
                           {&FbxConstraint::ClassId, "Constraints animation", "Constraint"}};
    int counts[4];
    const FbxProperty& root = scene->GetRootProperty();
    for (int k = 0; k < 4; ++k) counts[k] = root.GetSrcObjectCountByCriteria(FbxCriteria::ObjectType(*kinds[k].classId));
    FbxArray<FbxString*> names;
    scene->FillAnimStackNameArray(names);
    FbxDocumentInfo* sceneInfo = scene->GetDocumentInfo();
    FbxThumbnail* thumbnail = sceneInfo ? sceneInfo->GetSceneThumbnail() : nullptr;
    FbxCameraSwitcher* switcher = scene->GetGlobalCameraSettings().GetCameraSwitcher();

    mFieldFile->WriteComment("Takes and animation section");
    mFieldFile->WriteComment(kTakeDashes);
    mFieldFile->WriteComment("");
    mFieldFile->FieldWriteBegin("Takes");
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedFbxString("Current", scene->mActiveAnimStackName.Get());
    for (int n = 0; n < names.GetCount(); ++n) {
        const FbxString& name = *names[n];
        if (name == "Default") continue;
        FbxTakeInfo* info = scene->GetTakeInfo(name.Buffer());
        if (!info) {
            // The take information made here stays with the scene.
            FbxTakeInfo made;
            made.mName = name;
            if (scene->SetTakeInfo(made)) info = scene->GetTakeInfo(name.Buffer());
            if (!info) {
                ReportOutOfMemory();
                continue;
            }
        } else if (!info->mSelect) {
            continue;
        }
        mFieldFile->FieldWriteBegin("Take");
        mFieldFile->FieldWriteFbxString(name);
        mFieldFile->FieldWriteBlockBegin();
        mFieldFile->FieldWriteNamedFbxString("FileName", FbxTakeFileName(name.Buffer()));
        FbxAnimStack* stack = FbxCast<FbxAnimStack>(
            scene->GetRootProperty().FindSrcObject(FbxCriteria::ObjectType(FbxAnimStack::ClassId), name.Buffer()));
        FbxAnimLayer* layer = stack ? stack->GetLayer(0) : nullptr;
        // A take without animation is closed after its file name; the takes
        // after it are still written.
        if (layer) {
            const bool localSet = SpanIsSet(info->mLocalTimeStart, info->mLocalTimeStop);
            const bool referenceSet = SpanIsSet(info->mReferenceTimeStart, info->mReferenceTimeStop);
            const FbxTimeSpan span = localSet && referenceSet ? FbxTimeSpan() : ComputeTakeSpan(*scene, stack);
            if (!localSet) {
                info->mLocalTimeStart = span.GetStart();
                info->mLocalTimeStop = span.GetStop();
            }
            if (!referenceSet) {
                info->mReferenceTimeStart = span.GetStart();
                info->mReferenceTimeStop = span.GetStop();
            }
            mFieldFile->FieldWriteNamedTimeSpan("LocalTime", info->mLocalTimeStart, info->mLocalTimeStop);
            mFieldFile->FieldWriteNamedTimeSpan("ReferenceTime", info->mReferenceTimeStart, info->mReferenceTimeStop);
            if (!info->mDescription.IsEmpty()) mFieldFile->FieldWriteNamedFbxString("Comments", info->mDescription);
            (void)WriteTimeWarps(scene, stack);  // a scene and a stack are given
            if (thumbnail) WriteThumbnail(thumbnail);

            mFieldFile->WriteComment("");
            mFieldFile->WriteComment("Models animation");
            mFieldFile->WriteComment(kTakeDashes);
            if (FbxNode* switcherNode = switcher ? switcher->GetNode(0) : nullptr)
                WriteObjectChannels(switcherNode, layer);
            WriteModelsAnimation(scene, layer);
            for (int k = 0; k < 4; ++k) {
                mFieldFile->WriteComment("");
                mFieldFile->WriteComment(kinds[k].comment);
                mFieldFile->WriteComment(kTakeDashes);
                if (k == 2) mFieldFile->WriteComment("");
                for (int i = 0; i < counts[k]; ++i) {
                    FbxObject* object = root.GetSrcObjectByCriteria(FbxCriteria::ObjectType(*kinds[k].classId), i);
                    if (!HasAnimation(object, layer)) continue;
                    mFieldFile->FieldWriteBegin(kinds[k].field);
                    mFieldFile->FieldWriteFbxString(object->GetClassPrefixedName());
                    mFieldFile->FieldWriteBlockBegin();
                    mFieldFile->FieldWriteNamedDouble("Version", 1.1);
                    WriteObjectChannels(object, layer);
                    mFieldFile->FieldWriteBlockEnd();
                    mFieldFile->FieldWriteEnd();
                }
            }
        }
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    }
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    names.DeleteAndClear();
    ClearTimeWarps();
    FbxWriterReportRefusedAllocations(mStatus, failures);
    return true;
}

}  // namespace orvan
