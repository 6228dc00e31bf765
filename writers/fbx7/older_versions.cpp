// The scene fitted to the layout of older FBX 7 versions around a write,
// and put back afterwards.
#include "writers/fbx7/writer_fbx7.h"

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
#include "writers/fbx6/copy_property_animation.h"

namespace orvan {

namespace {

constexpr int kVersion2011 = 201100;
constexpr int kVersion2012 = 201200;
constexpr int kVersion2013 = 201300;
constexpr int kVersion2014 = 201400;

/// The kinds a 2011 file cannot hold.
// Every curve node animating `property` in the scene's layers, with the
// curves on its channels.
void DestroyAnimation(FbxProperty& property, FbxScene& scene) {
    for (int s = 0; s < scene.GetAnimStackCount(); ++s) {
        FbxAnimStack* stack = scene.GetAnimStack(s);
        for (int l = 0; stack && l < stack->GetLayerCount(); ++l) {
            FbxAnimLayer* layer = stack->GetLayer(l);
            if (layer) FbxDestroyCurveNodeAndCurves(property.GetCurveNode(layer, false));
        }
    }
}

bool IsUnknownTo2011(FbxObject* object) {
    return FbxCast<FbxBlendShape>(object) || FbxCast<FbxBlendShapeChannel>(object) || FbxCast<FbxShape>(object) ||
           FbxCast<FbxLine>(object) || FbxCast<FbxProceduralTexture>(object);
}

const char* const kCharacterLimbs[] = {"LeftUpLeg", "LeftLeg", "RightUpLeg",  "RightLeg",
                                       "LeftArm",   "LeftForeArm", "RightArm", "RightForeArm"};
const char* const kCharacterSettings[] = {
    "RealisticShoulder",        "CollarStiffnessX",        "CollarStiffnessY",         "CollarStiffnessZ",
    "ExtraCollarRatio",         "LeftLegMaxExtensionAngle", "RightLegMaxExtensionAngle", "LeftArmMaxExtensionAngle",
    "RightArmMaxExtensionAngle", "StretchStartArmsAndLegs", "StretchStopArmsAndLegs",   "SnSScaleArmsAndLegs",
    "SnSReachLeftWrist",        "SnSReachRightWrist",      "SnSReachLeftAnkle",        "SnSReachRightAnkle",
    "SnSScaleSpine",            "SnSScaleSpineChildren",   "SnSSpineFreedom",          "SnSReachChestEnd",
    "SnSScaleNeck",             "SnSNeckFreedom",          "SnSReachHead"};

/// Turns the connection of a constraint property around: its first source
/// object O becomes a destination of the property.
void TurnConstraintProperty(FbxProperty property) {
    if (!property.IsValid()) return;
    FbxObject* constrained = property.GetSrcObject(0);
    if (!constrained) return;
    property.DisconnectSrcObject(constrained);
    property.DisconnectAllDst();
    // A refused connection leaves the constraint without its object; the
    // file then simply lacks that link.
    (void)property.ConnectDstObject(constrained);
}

void FreeChanges(FbxArray<FbxWriter7Impl::PreparedChange*>& changes) {
    for (int i = 0; i < changes.GetCount(); ++i) FbxDestroyAndFree(changes[i]);
    changes.Clear();
}

}  // namespace

void FbxWriter7Impl::HideProperty(FbxObject* object, const char* name) {
    if (!object || !name) return;
    FbxProperty property = object->FindProperty(name);
    if (!property.IsValid() || property.GetFlag(kFbxPropertyNotSavable)) return;
    PreparedChange* record = FbxConstructNew<PreparedChange>(PreparedChange{object, FbxString(name)});
    // Hidden without a record the property would stay hidden after the
    // write, so it is left as it is.
    if (!record || mHiddenProperties.Add(record) < 0) {
        FbxDestroyAndFree(record);
        if (!mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        return;
    }
    property.ModifyFlag(kFbxPropertyNotSavable, true);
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
            if (!mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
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
                    geometry->AddShapeNameProperty(name);
                    FbxProperty shapeProperty = geometry->FindProperty(name.Buffer());
                    if (shapeProperty.IsValid()) {
                        (void)shapeProperty.CopyValue(percent);  // a value of another type stays as it was
                        if (curve) {
                            if (FbxAnimCurve* moved = shapeProperty.GetCurveByPropertyName(layer, true))
                                moved->CopyFrom(*curve, true);
                            curve->Destroy();
                            curve = nullptr;
                        }
                    }
                }
                if (curveNode) curveNode->Destroy();
                percent.Destroy();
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
                // Only objects that were savable get the flag back afterwards.
                if (object->GetObjectFlags(FbxObject::kSavable)) {
                    if (mUnsavedObjects.Add(object) < 0) {
                        if (!mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
                        continue;
                    }
                    object->SetObjectFlags(FbxObject::kSavable, false);
                }
            } else if (FbxCast<FbxNode>(object)) {
                HideProperty(object, "Visibility Inheritance");
            } else if (FbxCast<FbxVideo>(object)) {
                HideProperty(object, "ImageSequence");
                HideProperty(object, "ImageSequenceOffset");
            } else if (FbxLight* light = FbxCast<FbxLight>(object)) {
                if (light->LightType.Get() == eFbxLightArea) {
                    if (mAreaLights.Add(light) >= 0)
                        light->LightType.Set(eFbxLightPoint);
                    else if (!mStatus->Error())
                        mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
                }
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
                const char* const kPairs[2][2] = {{"HotSpot", "InnerAngle"}, {"Cone angle", "OuterAngle"}};
                for (const auto& pair : kPairs) {
                    bool found = false;
                    FbxProperty older =
                        FbxProperty::CreateOnObject(light, FbxDataTypeNumber, pair[0], "", true, &found);
                    if (!older.IsValid()) continue;
                    if (!found) {
                        PreparedChange* record =
                            FbxConstructNew<PreparedChange>(PreparedChange{light, FbxString(pair[0])});
                        if (!record || mAddedProperties.Add(record) < 0) {
                            // Unrecorded, the property would outlive the write: it goes now.
                            FbxDestroyAndFree(record);
                            older.Destroy();
                            if (!mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
                            continue;
                        }
                    }
                    older.ModifyFlag(kFbxPropertyAnimatable, true);
                    FbxProperty current = light->FindProperty(pair[1]);
                    if (current.IsValid()) {
                        (void)older.CopyValue(current);  // both are numbers
                        FbxCopyPropertyAnimation(older, current, &scene);
                    }
                    HideProperty(light, pair[1]);
                }
            } else if (FbxCharacter* character = FbxCast<FbxCharacter>(object)) {
                for (const char* limb : kCharacterLimbs) {
                    for (const char* suffix : {"RollEx", "RollExLink", "RollExMode"}) {
                        FbxString name(limb);
                        name += suffix;
                        HideProperty(character, name.Buffer());
                    }
                }
                for (const char* name : kCharacterSettings) HideProperty(character, name);
                character->SetVersion(0);
            }
        }
    }
    if (version <= kVersion2014) {
        for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
            FbxConstraint* constraint = FbxCast<FbxConstraint>(root.GetSrcObject(i));
            if (!constraint) continue;
            switch (constraint->GetConstraintType()) {
                case FbxConstraint::ePosition:
                case FbxConstraint::eRotation:
                case FbxConstraint::eScale:
                case FbxConstraint::eAim:
                    TurnConstraintProperty(constraint->FindProperty("Constrained Object"));
                    break;
                case FbxConstraint::eParent:
                    TurnConstraintProperty(constraint->FindProperty("Constrained object (Child)"));
                    break;
                case FbxConstraint::eSingleChainIK:
                    TurnConstraintProperty(constraint->FindProperty("First Joint"));
                    TurnConstraintProperty(constraint->FindProperty("End Joint"));
                    break;
                default:
                    break;
            }
        }
    }
}

void FbxWriter7Impl::RestoreSceneAfterWrite(FbxScene& scene, int version) {
    if (version <= 0) return;
    if (version < kVersion2012) {
        for (int i = 0; i < mUnsavedObjects.GetCount(); ++i)
            mUnsavedObjects[i]->SetObjectFlags(FbxObject::kSavable, true);
        mUnsavedObjects.Clear();
        for (int i = 0; i < mAreaLights.GetCount(); ++i) mAreaLights[i]->LightType.Set(eFbxLightArea);
        mAreaLights.Clear();
    }
    if (version < kVersion2013) {
        // Only the properties the preparation made go; a light that had its
        // own "HotSpot" keeps it.
        for (int i = 0; i < mAddedProperties.GetCount(); ++i) {
            FbxProperty added = mAddedProperties[i]->mObject->FindProperty(mAddedProperties[i]->mName.Buffer());
            if (!added.IsValid()) continue;
            // The animation copied onto it goes too: left behind, its curve
            // nodes and curves would be written, unattached, by every later
            // save, one more set each time.
            DestroyAnimation(added, scene);
            added.Destroy();
        }
        FreeChanges(mAddedProperties);
        FbxProperty& root = scene.GetRootProperty();
        for (int i = 0; i < root.GetSrcObjectCount(); ++i)
            if (FbxCharacter* character = FbxCast<FbxCharacter>(root.GetSrcObject(i)))
                character->RestoreCurrentVersion();
    }
    for (int i = 0; i < mHiddenProperties.GetCount(); ++i) {
        FbxProperty hidden = mHiddenProperties[i]->mObject->FindProperty(mHiddenProperties[i]->mName.Buffer());
        if (hidden.IsValid()) hidden.ModifyFlag(kFbxPropertyNotSavable, false);
    }
    FreeChanges(mHiddenProperties);
}

}  // namespace orvan
