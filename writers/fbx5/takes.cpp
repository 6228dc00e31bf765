// The takes of the older FBX 5 layout: one "Take" block per animation stack,
// the curves of the stack's first layer stored through the animation
// engine's curve nodes, and the shape channels renamed for the takes around
// the whole write.
#include <cstdint>
#include <cstring>

#include "animation/curves/kfcurve.h"
#include "animation/curves/kfcurve_node.h"
#include "animation/curves/kfcurve_store.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/alloc.h"
#include "core/fbx_array.h"
#include "core/fbx_time.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/deformer.h"
#include "geometry/geometry.h"
#include "geometry/shape.h"
#include "io/fbx/curve_field_writer.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "nodes/camera_switcher.h"
#include "nodes/global_camera_settings.h"
#include "nodes/node.h"
#include "object/criteria.h"
#include "object/property.h"
#include "scene/document.h"
#include "scene/document_info.h"
#include "scene/scene.h"
#include "scene/take_info.h"
#include "shading/surface_material.h"
#include "shading/texture.h"
#include "writers/fbx5/writer_fbx5.h"

namespace orvan {

namespace {

constexpr char kFbx5Dashes[] = "----------------------------------------------------";

void Fbx5TakeComments(FbxFieldFile& file, const char* title) {
    file.WriteComment(title);
    file.WriteComment(kFbx5Dashes);
    file.WriteComment("");
}

/// The stack of that name among the scene's sources, and its first layer.
FbxAnimLayer* Fbx5FirstLayer(FbxScene* scene, const char* name) {
    FbxObject* stack = scene->GetRootProperty().FindSrcObject(FbxCriteria::ObjectType(FbxAnimStack::ClassId), name);
    return stack ? static_cast<FbxAnimLayer*>(stack->GetRootProperty().GetSrcObjectOfClass(FbxAnimLayer::ClassId, 0))
                 : nullptr;
}

/// Calls `visit(scene, geometry, stack names)` for the geometry with target
/// shapes of each node under `root` (the node itself included), children
/// before their parents. A refused allocation on the way is counted and
/// fails the write.
template <typename Visit>
void Fbx5EachShapedGeometry(FbxNode* root, const Visit& visit) {
    FbxScene* scene = root ? root->GetScene() : nullptr;
    if (!scene) return;
    FbxArray<FbxNode*> nodes;
    FbxArray<FbxString*> stacks;
    scene->FillAnimStackNameArray(stacks);
    (void)FbxWriterFbx5::CollectTree(root, nodes);
    for (int i = nodes.GetCount() - 1; i >= 0; --i) {
        FbxGeometry* geometry = FbxCastToGeometry(nodes[i]->GetNodeAttribute());
        if (geometry && geometry->GetShapeCount() > 0) visit(scene, geometry, stacks);
    }
    for (int i = 0; i < stacks.GetCount(); ++i) FbxDestroyAndFree(stacks[i]);
}

/// The older names the renaming stores in a geometry, freed when the write's
/// renaming is taken back.
class Fbx5LegacyShapeNames : public FbxSceneChange {
public:
    explicit Fbx5LegacyShapeNames(FbxGeometry* geometry) : mGeometry(geometry) {}
    void Undo() override { mGeometry->ClearLegacyShapeNames(); }

private:
    FbxGeometry* mGeometry;
};

/// Records the names the renaming changes in the geometry, before it
/// changes them: without a layer the name of every target shape; with a
/// take's layer, found as the renaming finds it, the names of the curve
/// nodes on that layer of each shape's channel weight and of the geometry's
/// property named as the shape is named now (a take renamed before may have
/// renamed the shape). False when memory runs out.
bool Fbx5RecordShapeNames(FbxWriterSceneChanges& changes, FbxGeometry* geometry, FbxAnimLayer* layer) {
    for (int b = 0; b < geometry->GetDeformerCount(FbxDeformer::eBlendShape); ++b) {
        FbxBlendShape* blend = static_cast<FbxBlendShape*>(geometry->GetDeformer(b, FbxDeformer::eBlendShape));
        for (int c = 0; blend && c < blend->GetChannelCount(); ++c) {
            FbxBlendShapeChannel* channel = blend->GetChannel(c);
            for (int t = 0; channel && t < channel->GetTargetShapeCount(); ++t) {
                FbxShape* shape = channel->GetTargetShape(t);
                if (!shape) continue;
                if (!layer) {
                    if (!changes.RecordName(shape)) return false;
                    continue;
                }
                FbxAnimCurveNode* percent = channel->DeformPercent.GetCurveNode(layer, false);
                if (percent && !changes.RecordName(percent)) return false;
                FbxProperty named = geometry->FindProperty(shape->GetName(), true);
                FbxAnimCurveNode* own = named.IsValid() ? named.GetCurveNode(layer, false) : nullptr;
                if (own && !changes.RecordName(own)) return false;
            }
        }
    }
    return true;
}

}  // namespace

bool FbxWriterFbx5::CollectTree(FbxNode* root, FbxArray<FbxNode*>& nodes) {
    return FbxVisitSubtree(root, [&nodes](FbxNode* node) { return nodes.Add(node) >= 0; });
}

void FbxWriterFbx5::WriteTakes(FbxDocument* document) {
    FbxScene* scene = FbxCast<FbxScene>(document);
    if (!scene) return;
    FbxFieldFile& file = *mFieldFile;
    FbxArray<FbxString*> names;
    document->FillAnimStackNameArray(names);
    Fbx5TakeComments(file, "Takes and animation section");
    file.FieldWriteBegin("Takes");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedFbxString("Current", document->mActiveAnimStackName.Get());
    FbxCameraSwitcher* switcher = scene->GetGlobalCameraSettings().GetCameraSwitcher();
    FbxNode* switcherNode = switcher ? switcher->GetNode() : nullptr;
    FbxDocumentInfo* documentInfo = document->GetDocumentInfo();
    FbxThumbnail* thumbnail = documentInfo ? documentInfo->GetSceneThumbnail() : nullptr;
    for (int n = 0; n < names.GetCount(); ++n) {
        const FbxString& name = *names[n];
        if (name.EqualsText("Default")) continue;
        // A take without a record gets one, kept in the document; a record
        // memory refused is stood in for by one of this write only.
        FbxTakeInfo own;
        own.mName = name;
        FbxTakeInfo* info = document->GetTakeInfo(name.Buffer());
        if (!info) {
            (void)document->SetTakeInfo(own);
            info = document->GetTakeInfo(name.Buffer());
            if (!info) info = &own;
        } else if (!info->mSelect) {
            continue;
        }
        file.FieldWriteBegin("Take");
        file.FieldWriteFbxString(name);
        file.FieldWriteBlockBegin();
        FbxString takeFile = name + ".tak";
        for (int i = 0; i < takeFile.GetLen(); ++i)
            if (takeFile[i] == ' ' || takeFile[i] == '\t') takeFile[i] = '_';
        file.FieldWriteNamedFbxString("FileName", takeFile);
        FbxAnimStack* stack = static_cast<FbxAnimStack*>(
            scene->GetRootProperty().FindSrcObject(FbxCriteria::ObjectType(FbxAnimStack::ClassId), name.Buffer()));
        FbxAnimLayer* layer = Fbx5FirstLayer(scene, name.Buffer());
        // A stack without layer has nothing to store: its take ends after
        // its file name, and the next take follows.
        if (layer) {
            const bool localEmpty = info->mLocalTimeStart == FbxTime(0) && info->mLocalTimeStop == FbxTime(0);
            const bool referenceEmpty =
                info->mReferenceTimeStart == FbxTime(0) && info->mReferenceTimeStop == FbxTime(0);
            FbxTimeSpan span(FbxTime(INT64_MAX), FbxTime(INT64_MIN + 1));
            if (localEmpty || referenceEmpty) {
                FbxTimeSpan part;
                if (switcherNode && switcherNode->GetAnimationInterval(&part, stack)) span.UnionAssign(part);
                if (scene->GetRootNode()->GetAnimationInterval(&part, stack)) span.UnionAssign(part);
                if (span.GetStop() < span.GetStart()) {
                    FbxTime oneSecond;
                    oneSecond.SetTime(0, 0, 1, 0, 0);
                    span.Set(FbxTime(0), oneSecond);
                }
            }
            if (localEmpty) {
                info->mLocalTimeStart = span.GetStart();
                info->mLocalTimeStop = span.GetStop();
            }
            if (referenceEmpty) {
                info->mReferenceTimeStart = span.GetStart();
                info->mReferenceTimeStop = span.GetStop();
            }
            file.FieldWriteNamedTimeSpan("LocalTime", info->mLocalTimeStart, info->mLocalTimeStop);
            file.FieldWriteNamedTimeSpan("ReferenceTime", info->mReferenceTimeStart, info->mReferenceTimeStop);
            if (!info->mDescription.IsEmpty()) file.FieldWriteNamedFbxString("Comments", info->mDescription);
            if (thumbnail) (void)WriteThumbnail(thumbnail);  // false only for a thumbnail without an image
            Fbx5TakeComments(file, "Models animation");
            if (switcherNode) WriteObjectTake(switcherNode, layer, "Model", false);
            WriteModelTakes(scene->GetRootNode(), layer);
            Fbx5TakeComments(file, "Textures animation");
            const FbxCriteria textures = FbxCriteria::ObjectType(FbxTexture::ClassId);
            for (int i = 0; i < document->GetMemberCount(textures); ++i)
                WriteObjectTake(document->GetMember(textures, i), layer, "Texture", false);
            Fbx5TakeComments(file, "Materials animation");
            const FbxCriteria materials = FbxCriteria::ObjectType(FbxSurfaceMaterial::ClassId);
            for (int i = 0; i < document->GetMemberCount(materials); ++i)
                WriteObjectTake(document->GetMember(materials, i), layer, "Material", true);
        }
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    for (int i = 0; i < names.GetCount(); ++i) FbxDestroyAndFree(names[i]);
}

void FbxWriterFbx5::WriteObjectTake(FbxObject* object, FbxAnimLayer* layer, const char* blockName,
                                    bool scaleShininess) {
    if (!object) return;
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBegin(blockName);
    file.FieldWriteFbxString(object->GetClassPrefixedName());
    KFCurveNode* temp = KFCurveNodeCreate("temp", nullptr);
    if (!temp && !mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
    // The mirrors made here are released afterwards; one that existed
    // before stays, as its owner left it.
    FbxArray<FbxAnimCurveNode*> made;
    for (FbxProperty property = object->GetFirstProperty(); temp && property.IsValid();
         property = object->GetNextProperty(property)) {
        FbxAnimCurveNode* curveNode = property.GetCurveNode(layer, false);
        if (!curveNode) continue;
        const bool existed = curveNode->GetKFCurveNode(true) != nullptr;
        KFCurveNode* engine = curveNode->GetKFCurveNode();
        if (!existed && engine && made.Add(curveNode) < 0) {
            curveNode->ReleaseKFCurveNode();
            engine = nullptr;
        }
        if (!engine || temp->Add(engine) < 0) {
            if (!mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        }
    }
    if (temp) WriteChannels(temp, scaleShininess);
    if (temp) {
        while (temp->GetCount() > 0) temp->Remove(temp->GetCount() - 1);
        KFCurveNodeDestroy(temp);
    }
    for (int i = 0; i < made.GetCount(); ++i) made[i]->ReleaseKFCurveNode();
    file.FieldWriteEnd();
}

void FbxWriterFbx5::WriteModelTakes(FbxNode* node, FbxAnimLayer* layer) {
    FbxArray<FbxNode*> nodes;
    const bool whole = CollectTree(node, nodes);
    if (!whole && !mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
    // The first entry is the node itself, whose own block its caller writes.
    for (int i = 1; i < nodes.GetCount(); ++i) WriteObjectTake(nodes[i], layer, "Model", false);
}

void FbxWriterFbx5::WriteChannels(KFCurveNode* temp, bool scaleShininess) {
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedDouble("Version", 1.1);
    // The layout keeps shininess a hundred times larger; materials name
    // their shininess channel either way.
    KFCurve* shininess = nullptr;
    if (scaleShininess) {
        KFCurveNode* found = temp->FindRecursive("Shininess");
        if (!found) found = temp->FindRecursive(FbxSurfaceMaterial::kShininess);
        shininess = found ? found->GetCurve() : nullptr;
    }
    if (shininess) {
        (void)shininess->KeyScaleValue(false, 100.0f);
        shininess->SetValue(shininess->GetValue() * 100.0f);
    }
    FbxCurveFieldWriter writer(file);
    const int keyVersion = file.GetLegacyLayoutFlag() ? kKFCurveKeyVersion4004 : kKFCurveKeyVersion4005;
    for (int i = 0; i < temp->GetCount(); ++i) {
        const KFCurveNode* child = temp->Get(i);
        if (child && !KFCurveNodeStore(*child, writer, false, true, true, "Channel", false, keyVersion) &&
            !mStatus->Error())
            mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
    }
    if (shininess) {
        (void)shininess->KeyScaleValue(false, 0.01f);
        shininess->SetValue(shininess->GetValue() * 0.01f);
    }
    file.FieldWriteBlockEnd();
}

void FbxWriterFbx5::PrepareShapeAnimations(FbxNode* root) {
    Fbx5EachShapedGeometry(root, [this](FbxScene* scene, FbxGeometry* geometry, const FbxArray<FbxString*>& stacks) {
        // The record alone takes the renaming back: every name is kept
        // before the take that changes it is converted, and the older names
        // the geometry stores go with it. A take whose names could not be
        // kept is not converted (the refused memory fails the write).
        if (!Fbx5RecordShapeNames(mShapeChanges, geometry, nullptr) ||
            !mShapeChanges.Record<Fbx5LegacyShapeNames>(geometry))
            return;
        geometry->ClearLegacyShapeNames();
        for (int s = 0; s < stacks.GetCount(); ++s) {
            FbxAnimLayer* layer = Fbx5FirstLayer(scene, stacks[s]->Buffer());
            if (layer && !Fbx5RecordShapeNames(mShapeChanges, geometry, layer)) return;
            geometry->ConvertShapeNamesToLegacy(*stacks[s]);
        }
    });
}

void FbxWriterFbx5::RestoreShapeAnimations() { mShapeChanges.Restore(); }

}  // namespace orvan
