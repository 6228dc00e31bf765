// The scene fitted to the FBX 6 layout around a write, every change but
// the names recorded with its undo and taken back afterwards, and the
// objects of sub-documents lent to the written document for one body.
#include <cstdint>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "caches/cache.h"
#include "core/alloc.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/character.h"
#include "geometry/constraint.h"
#include "geometry/deformer.h"
#include "geometry/geometry.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/shape.h"
#include "geometry/sub_deformer.h"
#include "io/fbx/field_file.h"
#include "io/file_name_strategy.h"
#include "io/status.h"
#include "nodes/cached_effect.h"
#include "nodes/global_settings.h"
#include "nodes/light.h"
#include "nodes/line.h"
#include "nodes/node.h"
#include "nodes/node_attribute.h"
#include "object/criteria.h"
#include "object/data_type.h"
#include "object/property.h"
#include "scene/data_type_registry.h"
#include "scene/document.h"
#include "scene/scene.h"
#include "shading/material_converter.h"
#include "shading/procedural_texture.h"
#include "shading/surface_material.h"
#include "shading/video.h"
#include "writers/common/object_collectors.h"
#include "writers/common/older_layouts.h"
#include "writers/fbx6/writer_fbx6_impl.h"

namespace orvan {

namespace {

constexpr int kVersion2009 = 200900;
constexpr int kVersion2010 = 201000;

/// The names whose files hide the newer properties and keep material
/// textures on layer elements.
bool IsLegacyDialect(const FbxString& name) {
    for (const char* dialect : {"FBX200508_KL70", "FBX60_KL60", "FBX200602_KL75", "FBX200608", "FBX200611",
                                "FBX200900", "FBX201000"})
        if (name == dialect) return true;
    return false;
}

/// Whether an FBX 6 file of `version` has no room for the property's type.
bool IsUnknownType(const FbxProperty& property, int version) {
    const FbxTypeCode code = property.GetType();
    if (code >= kFbxTypeByte && code <= kFbxTypeHalfFloat) return version < kVersion2010;
    if (code == kFbxTypeVector2 || code == kFbxTypeBlob || code == kFbxTypeDistance || code == kFbxTypeDateTime)
        return version < kVersion2009;
    return property.GetPropertyDataType() == FbxDataTypeCompound && version < kVersion2009;
}

/// A cache that only cached effects and the scene that holds it use.
bool IsEffectsOnlyCache(FbxObject* object) {
    if (!FbxCast<FbxCache>(object)) return false;
    const FbxProperty& root = object->GetRootProperty();
    const int effects = root.GetDstObjectCountByCriteria(FbxCriteria::ObjectType(FbxCachedEffect::ClassId));
    return root.GetDstObjectCount() == effects + 1;
}

/// The objects the layout keeps out of the object section.
bool IsUnsavedKind(FbxObject* object) {
    return FbxCast<FbxBlendShape>(object) || FbxCast<FbxBlendShapeChannel>(object) || FbxCast<FbxShape>(object) ||
           FbxCast<FbxLine>(object) || FbxCast<FbxProceduralTexture>(object) || FbxCast<FbxCachedEffect>(object) ||
           IsEffectsOnlyCache(object);
}

/// The name prefix of an unnamed deformer on a node.
const char* DeformerPrefix(const FbxDeformer& deformer) {
    switch (deformer.GetDeformerType()) {
        case FbxDeformer::eSkin:
            return "Skin ";
        case FbxDeformer::eVertexCache:
            return "VertexCache ";
        default:
            return " ";
    }
}

}  // namespace

void FbxWriterFbx6Impl::ReportOutOfMemory() {
    if (mStatus && !mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
}

void FbxWriterFbx6Impl::HideProperty(FbxObject* object, const char* name) {
    if (!object || !name) return;
    if (!mSceneChanges.HideProperty(object->FindProperty(name))) ReportOutOfMemory();
}

void FbxWriterFbx6Impl::PrepareShapeAnimation(FbxDocument* document) {
    FbxProperty& root = document->GetRootProperty();
    FbxAnimStack* stack = FbxCast<FbxAnimStack>(root.GetSrcObjectOfClass(FbxAnimStack::ClassId, 0));
    FbxAnimLayer* layer = stack ? stack->GetLayer(0) : nullptr;
    for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
        FbxGeometry* geometry = FbxCast<FbxGeometry>(root.GetSrcObject(i));
        const int blendShapes = geometry ? geometry->GetDeformerCount(FbxDeformer::eBlendShape) : 0;
        for (int b = 0; b < blendShapes; ++b) {
            auto* blendShape = static_cast<FbxBlendShape*>(geometry->GetDeformer(b, FbxDeformer::eBlendShape));
            for (int c = 0; blendShape && c < blendShape->GetChannelCount(); ++c) {
                FbxBlendShapeChannel* channel = blendShape->GetChannel(c);
                FbxShape* target = channel ? channel->GetTargetShape(0) : nullptr;
                if (!target) continue;
                const FbxString name(target->GetName());
                const bool existed = geometry->FindProperty(name.Buffer()).IsValid();
                // A property the host named so already is the host's: it is
                // written as it is.
                if (existed) continue;
                geometry->AddShapeNameProperty(name);
                FbxProperty weight = geometry->FindProperty(name.Buffer());
                if (!weight.IsValid()) continue;
                if (!mSceneChanges.RecordAddedProperty(weight)) {
                    ReportOutOfMemory();
                    continue;
                }
                FbxProperty percent = channel->FindProperty("DeformPercent");
                if (!percent.IsValid()) continue;
                (void)weight.CopyValue(percent);  // both are numbers
                FbxAnimCurve* curve = layer ? percent.GetCurveByPropertyName(layer, false) : nullptr;
                if (!curve) continue;
                // The curve node and curve are recorded on their own: taken
                // back before the property, they go without a search.
                if (!mSceneChanges.ReserveCreated()) {
                    ReportOutOfMemory();
                    continue;
                }
                FbxAnimCurveNode* node = weight.GetCurveNode(layer, true);
                mSceneChanges.Created(node);
                if (!node) continue;
                if (!mSceneChanges.ReserveCreated()) {
                    ReportOutOfMemory();
                    continue;
                }
                FbxAnimCurve* copy = node->CreateCurve(node->GetName(), 0);
                mSceneChanges.Created(copy);
                if (copy) copy->CopyFrom(*curve, true);
            }
        }
    }
}

void FbxWriterFbx6Impl::HideNewerProperties(FbxScene& scene, int version) {
    FbxProperty& root = scene.GetRootProperty();
    // From 2010 on the file has room for every type: no property is looked at.
    for (int i = 0; version < kVersion2010 && i < root.GetSrcObjectCount(); ++i) {
        FbxObject* object = root.GetSrcObject(i);
        if (!object) continue;
        for (FbxProperty property = object->GetFirstProperty(); property.IsValid();
             property = object->GetNextProperty(property))
            if (IsUnknownType(property, version) && !mSceneChanges.HideProperty(property)) ReportOutOfMemory();
    }
    for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
        FbxObject* object = root.GetSrcObject(i);
        if (FbxCast<FbxNode>(object)) {
            HideProperty(object, "Visibility Inheritance");
        } else if (FbxCast<FbxVideo>(object)) {
            HideProperty(object, "ImageSequence");
            HideProperty(object, "ImageSequenceOffset");
        } else if (FbxCast<FbxLight>(object)) {
            for (const char* name : {"InnerAngle", "OuterAngle", "AreaLightShape", "LeftBarnDoor", "RightBarnDoor",
                                     "TopBarnDoor", "BottomBarnDoor", "EnableBarnDoor"})
                HideProperty(object, name);
        }
    }
    // The markers travel in the settings block; each one's own flag comes
    // back after the write.
    if (FbxGlobalSettings* settings = scene.GetGlobalSettings()) {
        if (!mSceneChanges.HideProperty(settings->CurrentTimeMarker)) ReportOutOfMemory();
        if (!mSceneChanges.HideProperty(settings->TimeMarker)) ReportOutOfMemory();
        for (FbxProperty marker = settings->TimeMarker.GetChild(); marker.IsValid(); marker = marker.GetSibling())
            if (!mSceneChanges.HideProperty(marker)) ReportOutOfMemory();
    }
}

bool FbxWriterFbx6Impl::IsMovedChannelTexture(const FbxProperty& property, const FbxObject* source) const {
    for (int i = 0; i < mMovedTextures.GetCount(); ++i) {
        const FbxMaterialConverter::MovedTexture& moved = mMovedTextures[i];
        if (moved.mTexture == source && property.GetFbxObject() == moved.mMaterial &&
            property == moved.mMaterial->FindProperty(kFbxMaterialChannelNames[moved.mChannel]))
            return true;
    }
    return false;
}

void FbxWriterFbx6Impl::PreprocessScene(FbxScene& scene) {
    mSceneChanges.Restore();  // nothing of an earlier write is left to take back
    mMovedTextures.Clear();
    mJoinedGeometries.Clear();
    const uint64_t failures = FbxAllocationFailureCount();
    FbxProperty& root = scene.GetRootProperty();

    // The body gives each file texture the video of its file; made now, a
    // new video is fitted and named like the others, so the first save of a
    // scene writes what every later one does.
    scene.CreateVideosForTextures();
    PrepareShapeAnimation(&scene);
    for (int i = 0; i < root.GetSrcObjectCount(); ++i)
        if (IsUnsavedKind(root.GetSrcObject(i)) && !mSceneChanges.UnsaveObject(root.GetSrcObject(i)))
            ReportOutOfMemory();

    // The names given and made unique for the file are the file's: the host
    // gets its own back.
    // Names that could not be noted are not changed (the save fails).
    const bool rename = mSceneChanges.RecordNames(scene);
    if (!rename) ReportOutOfMemory();
    const FbxCriteria attributes = FbxCriteria::ObjectType(FbxNodeAttribute::ClassId);
    for (int i = 0; rename && i < root.GetSrcObjectCountByCriteria(attributes); ++i) {
        FbxObject* attribute = root.GetSrcObjectByCriteria(attributes, i);
        if (!attribute || *attribute->GetName()) continue;
        FbxNode* node = FbxCast<FbxNode>(attribute->GetRootProperty().GetDstObjectOfClass(FbxNode::ClassId, 0));
        if (node) {
            attribute->SetName(node->GetName());
        } else {
            FbxString name("NodeAttribute ");
            name.AppendInt(i);
            attribute->SetName(name.Buffer());
        }
    }
    const FbxCriteria deformers = FbxCriteria::ObjectType(FbxDeformer::ClassId);
    for (int i = 0; rename && i < root.GetSrcObjectCountByCriteria(deformers); ++i) {
        FbxDeformer* deformer = FbxCast<FbxDeformer>(root.GetSrcObjectByCriteria(deformers, i));
        if (!deformer || *deformer->GetName()) continue;
        FbxObject* attribute = deformer->GetRootProperty().GetDstObjectOfClass(FbxNodeAttribute::ClassId, 0);
        FbxObject* node = attribute ? attribute->GetRootProperty().GetDstObjectOfClass(FbxNode::ClassId, 0) : nullptr;
        if (node) deformer->SetName((FbxString(DeformerPrefix(*deformer)) + node->GetName()).Buffer());
    }
    const FbxCriteria subDeformers = FbxCriteria::ObjectType(FbxSubDeformer::ClassId);
    for (int i = 0; rename && i < root.GetSrcObjectCountByCriteria(subDeformers); ++i) {
        FbxObject* subDeformer = root.GetSrcObjectByCriteria(subDeformers, i);
        if (!subDeformer || *subDeformer->GetName()) continue;
        FbxObject* node = subDeformer->GetRootProperty().GetSrcObjectOfClass(FbxNode::ClassId, 0);
        if (node) subDeformer->SetName((FbxString("Cluster ") + node->GetName()).Buffer());
    }

    for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
        if (FbxLight* light = FbxCast<FbxLight>(root.GetSrcObject(i))) {
            // Shared, not copied: the takes write the angles' curves once
            // more under the older names. Only the templates of
            // "FBX200900v7" leave out what a light inherits.
            if (!FbxWriteAreaLightAsPoint(mSceneChanges, *light, !mPropertyTemplates) ||
                !FbxGiveOlderLightAngles(mSceneChanges, *light, scene, true))
                ReportOutOfMemory();
        }
    }
    for (int i = 0; i < root.GetSrcObjectCount(); ++i)
        if (FbxConstraint* constraint = FbxCast<FbxConstraint>(root.GetSrcObject(i)))
            if (!FbxTurnConstrainedObjects(mSceneChanges, *constraint)) ReportOutOfMemory();

    // The material textures stay on their channels: the converter's way back
    // to them neither gives each geometry its layers as they were nor works
    // without memory. Each geometry's layers are converted for the write and
    // put back after it.
    if (IsLegacyDialect(mWriter->GetFileExportVersion())) {
        HideNewerProperties(scene, FbxFileVersionFromName(mWriter->GetFileExportVersion().Buffer()));
        ConvertMaterialTextures(scene);
    }
    for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
        if (FbxCharacter* character = FbxCast<FbxCharacter>(root.GetSrcObject(i))) {
            if (!FbxHideNewerCharacterProperties(mSceneChanges, *character) ||
                !FbxDowngradeCharacterRoll(mSceneChanges, *character))
                ReportOutOfMemory();
        }
    }
    // The takes carry the animation; its objects stay out of the object
    // section, each getting its own flag back afterwards.
    for (const FbxClassId* kind :
         {&FbxAnimStack::ClassId, &FbxAnimLayer::ClassId, &FbxAnimCurveNode::ClassId, &FbxAnimCurve::ClassId}) {
        const FbxCriteria criteria = FbxCriteria::ObjectType(*kind);
        for (int i = 0; i < root.GetSrcObjectCountByCriteria(criteria); ++i)
            if (!mSceneChanges.UnsaveObject(root.GetSrcObjectByCriteria(criteria, i))) ReportOutOfMemory();
    }

    if (rename) {
        FbxFbx6NameStrategy names;
        (void)names.EncodeScene(&scene);  // true when a name changed
        mSceneChanges.DropUnchangedNames();
    }
    // A name not remembered may clash in the file: that is no whole save.
    if (FbxAllocationFailureCount() != failures) ReportOutOfMemory();
}

bool FbxWriterFbx6Impl::PostprocessScene(FbxScene&) {
    mSceneChanges.Restore();  // the converted layers go with it
    mMovedTextures.Clear();
    mJoinedGeometries.Clear();
    int version = FbxFileVersionFromName(mWriter->GetFileExportVersion().Buffer());
    if (version == -1) version = 6100;
    return version < kVersion2009;
}

// ---- Sub-documents

void FbxWriterFbx6Impl::CollectExternalObjects(FbxDocument* document, bool topLevel) {
    if (!document) return;
    struct Walk {
        FbxWriterFbx6Impl& writer;
        void Collect(FbxDocument& from, const FbxString& prefix, int depth) {
            FbxProperty& root = from.GetRootProperty();
            if (depth < kFbxWriterMaxDocumentDepth) {
                for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
                    FbxDocument* sub = FbxCast<FbxDocument>(root.GetSrcObject(i));
                    if (sub) Collect(*sub, prefix + "::" + sub->GetNameWithoutNameSpace(), depth + 1);
                }
            }
            for (int i = root.GetSrcObjectCount() - 1; i >= 0; --i) {
                FbxObject* object = root.GetSrcObject(i);
                if (!object) continue;
                FbxExternalObject* entry = FbxConstructNew<FbxExternalObject>();
                if (!entry || writer.mExternalObjects.Add(entry) < 0) {
                    FbxDestroyAndFree(entry);
                    writer.ReportOutOfMemory();
                    continue;
                }
                entry->mObject = object;
                entry->mDocument = &from;
                entry->mRestoreName = object->GetName();
                entry->mRestoreInitialName = object->GetInitialName();
                entry->mWriteName = prefix + "::" + object->GetNameWithoutNameSpace();
                from.RemoveMember(object);
            }
        }
    };
    if (topLevel) RestoreExternalObjects(document);
    const uint64_t failures = FbxAllocationFailureCount();
    const int first = mExternalObjects.GetCount();
    Walk walk{*this};
    FbxProperty& root = document->GetRootProperty();
    FbxArray<FbxDocument*> subs;
    for (int i = 0; i < root.GetSrcObjectCount(); ++i)
        if (FbxDocument* sub = FbxCast<FbxDocument>(root.GetSrcObject(i)))
            if (subs.Add(sub) < 0) ReportOutOfMemory();
    for (int i = 0; i < subs.GetCount(); ++i) walk.Collect(*subs[i], subs[i]->GetNameWithoutNameSpace(), 1);
    for (int i = first; i < mExternalObjects.GetCount(); ++i) {
        FbxExternalObject& entry = *mExternalObjects[i];
        entry.mObject->SetInitialName(entry.mWriteName.Buffer());
        // An object the document does not take is written where it is.
        if (!document->AddMember(entry.mObject)) ReportOutOfMemory();
    }
    if (FbxAllocationFailureCount() != failures) ReportOutOfMemory();
}

void FbxWriterFbx6Impl::RestoreExternalObjects(FbxDocument* document) {
    // The last taken out goes back first, so each sub-document gets its
    // members back in their former order.
    for (int i = mExternalObjects.GetCount() - 1; i >= 0; --i) {
        FbxExternalObject* entry = mExternalObjects[i];
        FbxObject* object = entry->mObject;
        object->SetInitialName(entry->mRestoreInitialName.Buffer());
        object->SetName(entry->mRestoreName.Buffer());
        if (document) document->RemoveMember(object);
        if (entry->mDocument) (void)entry->mDocument->AddMember(object);  // the slot it left is free again
        FbxDestroyAndFree(entry);
    }
    mExternalObjects.Clear();
}

}  // namespace orvan
