// The scene fitted to the layout of older FBX 7 versions around a write,
// each change recorded with its undo, and put back afterwards.
#include "writers/fbx7/writer_fbx7_impl.h"

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/alloc.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/character.h"
#include "geometry/constraint.h"
#include "geometry/geometry.h"
#include "geometry/shape.h"
#include "io/status.h"
#include "nodes/light.h"
#include "nodes/line.h"
#include "nodes/node.h"
#include "object/data_type.h"
#include "object/property.h"
#include "scene/scene.h"
#include "shading/procedural_texture.h"
#include "shading/video.h"
#include "writers/common/older_layouts.h"

namespace orvan {

namespace {

constexpr int kVersion2011 = 201100;
constexpr int kVersion2012 = 201200;
constexpr int kVersion2014 = 201400;

/// The kinds a 2011 file cannot hold.
bool IsUnknownTo2011(FbxObject* object) {
    return FbxCast<FbxBlendShape>(object) || FbxCast<FbxBlendShapeChannel>(object) || FbxCast<FbxShape>(object) ||
           FbxCast<FbxLine>(object) || FbxCast<FbxProceduralTexture>(object);
}

}  // namespace

void FbxWriter7Impl::HideProperty(FbxObject* object, const char* name) {
    if (!object || !name) return;
    // Hidden without a record the property would stay hidden after the
    // write, so it is left as it is.
    if (!mSceneChanges.HideProperty(object->FindProperty(name))) ReportOutOfMemory();
}

bool FbxWriter7Impl::RecordAddedProperty(FbxProperty& property) {
    if (mSceneChanges.RecordAddedProperty(property)) return true;
    ReportOutOfMemory();
    return false;
}

void FbxWriter7Impl::ReportOutOfMemory() {
    if (!mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
}

void FbxWriter7Impl::UnsaveObject(FbxObject* object) {
    if (!mSceneChanges.UnsaveObject(object)) ReportOutOfMemory();
}

void FbxWriter7Impl::ConvertBlendShapeAnimation(FbxScene& scene) {
    FbxAnimStack* stack = scene.GetAnimStack(0);
    if (!stack) return;
    FbxAnimLayer* layer = stack->GetLayer(0);
    FbxProperty& root = scene.GetRootProperty();
    // Every geometry of the scene, not only as many as there are shapes:
    // a blended geometry listed late must not lose its animation. They are
    // gathered first, since destroying curves below reorders the scene's
    // objects.
    FbxArray<FbxGeometry*> geometries;
    for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
        FbxGeometry* geometry = FbxCast<FbxGeometry>(root.GetSrcObject(i));
        if (geometry && geometries.Add(geometry) < 0) {
            ReportOutOfMemory();
            return;
        }
    }
    for (int i = 0; i < geometries.GetCount(); ++i) {
        FbxGeometry* geometry = geometries[i];
        const int blendShapes = geometry->GetDeformerCount(FbxDeformer::eBlendShape);
        for (int b = 0; b < blendShapes; ++b) {
            auto* blendShape = static_cast<FbxBlendShape*>(geometry->GetDeformer(b, FbxDeformer::eBlendShape));
            for (int c = 0; blendShape && c < blendShape->GetChannelCount(); ++c) {
                FbxBlendShapeChannel* channel = blendShape->GetChannel(c);
                if (!channel) continue;
                FbxProperty percent = channel->FindProperty("DeformPercent");
                if (!percent.IsValid()) continue;
                FbxAnimCurveNode* curveNode = layer ? percent.GetCurveNode(layer, false) : nullptr;
                FbxAnimCurve* curve = layer ? percent.GetCurveByPropertyName(layer, false) : nullptr;
                if (FbxShape* target = channel->GetTargetShape(0)) {
                    const FbxString name(target->GetName());
                    const bool existed = geometry->FindProperty(name.Buffer()).IsValid();
                    geometry->AddShapeNameProperty(name);
                    FbxProperty shapeProperty = geometry->FindProperty(name.Buffer());
                    // Recorded, it goes again after the write, with the
                    // animation copied onto it.
                    if (shapeProperty.IsValid() && !existed && !RecordAddedProperty(shapeProperty)) continue;
                    if (shapeProperty.IsValid()) {
                        (void)shapeProperty.CopyValue(percent);  // a value of another type stays as it was
                        if (curve) {
                            if (FbxAnimCurve* moved = shapeProperty.GetCurveByPropertyName(layer, true))
                                moved->CopyFrom(*curve, true);
                        }
                    }
                }
                // The file of this layout has no "DeformPercent": the property
                // and its animation are left out of it, and kept for the host.
                if (curveNode) {
                    UnsaveObject(curveNode);
                    for (unsigned int k = 0; k < curveNode->GetChannelsCount(); ++k)
                        for (int n = 0; n < curveNode->GetCurveCount(static_cast<int>(k)); ++n)
                            UnsaveObject(curveNode->GetCurve(static_cast<int>(k), n));
                }
                HideProperty(channel, "DeformPercent");
            }
        }
    }
}

void FbxWriter7Impl::PrepareSceneForVersion(FbxScene& scene, int version) {
    if (version <= 0) return;
    FbxProperty& root = scene.GetRootProperty();
    if (version <= kVersion2011) {
        ConvertBlendShapeAnimation(scene);
        for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
            FbxObject* object = root.GetSrcObject(i);
            if (!object) continue;
            if (IsUnknownTo2011(object)) {
                UnsaveObject(object);
            } else if (FbxCast<FbxNode>(object)) {
                HideProperty(object, "Visibility Inheritance");
            } else if (FbxCast<FbxVideo>(object)) {
                HideProperty(object, "ImageSequence");
                HideProperty(object, "ImageSequenceOffset");
            } else if (FbxLight* light = FbxCast<FbxLight>(object)) {
                // An area light is a point light to this layout: its type is
                // left out, so that the template's point type stands. Hidden
                // rather than set back to the class's value, whose undo would
                // need memory for the host's value again.
                if (light->LightType.Get() == eFbxLightArea) HideProperty(light, "LightType");
                for (const char* name : {"AreaLightShape", "LeftBarnDoor", "RightBarnDoor", "TopBarnDoor",
                                         "BottomBarnDoor", "EnableBarnDoor"})
                    HideProperty(light, name);
            }
        }
    }
    if (version <= kVersion2012) {
        for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
            FbxObject* object = root.GetSrcObject(i);
            if (FbxLight* light = FbxCast<FbxLight>(object)) {
                // Copies, not shared curves: this layout writes the curves
                // of each property as objects of their own.
                if (!FbxGiveOlderLightAngles(mSceneChanges, *light, scene, false)) ReportOutOfMemory();
                HideProperty(light, "InnerAngle");
                HideProperty(light, "OuterAngle");
            } else if (FbxCharacter* character = FbxCast<FbxCharacter>(object)) {
                if (!FbxHideNewerCharacterProperties(mSceneChanges, *character) ||
                    !FbxDowngradeCharacterRoll(mSceneChanges, *character))
                    ReportOutOfMemory();
            }
        }
    }
    if (version <= kVersion2014) {
        for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
            FbxConstraint* constraint = FbxCast<FbxConstraint>(root.GetSrcObject(i));
            if (!constraint) continue;
            if (!FbxTurnConstrainedObjects(mSceneChanges, *constraint)) ReportOutOfMemory();
        }
    }
}

void FbxWriter7Impl::RestoreSceneAfterWrite() { mSceneChanges.Restore(); }

}  // namespace orvan
