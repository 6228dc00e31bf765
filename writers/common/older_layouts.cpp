// The scene changes the FBX 7 writer's older versions and the FBX 6 writer
// share: area lights, the older spot-light angles, the character's newer
// settings and roll convention, and the turned constraint connections.
#include "writers/common/older_layouts.h"

#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "geometry/character.h"
#include "geometry/constraint.h"
#include "nodes/light.h"
#include "object/data_type.h"
#include "object/property.h"
#include "scene/scene.h"
#include "writers/common/copy_property_animation.h"
#include "writers/common/scene_changes.h"

namespace orvan {

namespace {

const char* const kCharacterLimbs[] = {"LeftUpLeg", "LeftLeg", "RightUpLeg",  "RightLeg",
                                       "LeftArm",   "LeftForeArm", "RightArm", "RightForeArm"};
const char* const kCharacterSettings[] = {
    "RealisticShoulder",        "CollarStiffnessX",        "CollarStiffnessY",         "CollarStiffnessZ",
    "ExtraCollarRatio",         "LeftLegMaxExtensionAngle", "RightLegMaxExtensionAngle", "LeftArmMaxExtensionAngle",
    "RightArmMaxExtensionAngle", "StretchStartArmsAndLegs", "StretchStopArmsAndLegs",   "SnSScaleArmsAndLegs",
    "SnSReachLeftWrist",        "SnSReachRightWrist",      "SnSReachLeftAnkle",        "SnSReachRightAnkle",
    "SnSScaleSpine",            "SnSScaleSpineChildren",   "SnSSpineFreedom",          "SnSReachChestEnd",
    "SnSScaleNeck",             "SnSNeckFreedom",          "SnSReachHead"};

class AreaLightAsPoint : public FbxSceneChange {
public:
    explicit AreaLightAsPoint(FbxLight* light) : mLight(light) {}
    void Undo() override { mLight->LightType.Set(eFbxLightArea); }

private:
    FbxLight* mLight;
};

/// A number property of the host's that the write gave another value and
/// the animatable flag.
class NumberValue : public FbxSceneChange {
public:
    explicit NumberValue(const FbxProperty& property)
        : mProperty(property),
          mValue(property.Get<double>()),
          mAnimatable(property.GetFlag(kFbxPropertyAnimatable)) {}
    void Undo() override {
        if (!mProperty.IsValid()) return;
        (void)mProperty.Set<double>(mValue);
        mProperty.ModifyFlag(kFbxPropertyAnimatable, mAnimatable);
    }

private:
    FbxProperty mProperty;
    double mValue;
    bool mAnimatable;
};

class CharacterVersion : public FbxSceneChange {
public:
    explicit CharacterVersion(FbxCharacter* character) : mCharacter(character) {}
    void Undo() override { mCharacter->RestoreCurrentVersion(); }

private:
    FbxCharacter* mCharacter;
};

/// A constraint property whose connection was turned around, its first
/// source object becoming a destination.
class TurnedConnection : public FbxSceneChange {
public:
    TurnedConnection(const FbxProperty& property, FbxObject* constrained)
        : mProperty(property), mConstrained(constrained) {}
    /// Keeps the destinations the turn drops; false when they do not fit,
    /// and the turn must not be made.
    bool KeepDestinations() {
        const int destinations = mProperty.GetDstPropertyCount();
        if (destinations > 0 && !mDestinations.Reserve(destinations)) return false;
        for (int i = 0; i < destinations; ++i) (void)mDestinations.Add(mProperty.GetDstProperty(i));  // reserved
        return true;
    }
    void Turn() {
        mProperty.DisconnectSrcObject(mConstrained);
        mProperty.DisconnectAllDst();
        // A refused connection leaves the constraint without its object while
        // the file is written; the file then simply lacks that link.
        (void)mProperty.ConnectDstObject(mConstrained);
        mTurned = true;
    }
    void Undo() override {
        if (!mTurned) return;
        mProperty.DisconnectDstObject(mConstrained);
        // The lists keep the room the turn freed, so these reconnections
        // need no memory.
        (void)mProperty.ConnectSrcObject(mConstrained);
        for (int k = 0; k < mDestinations.GetCount(); ++k) (void)mProperty.ConnectDstProperty(mDestinations[k]);
    }

private:
    FbxProperty mProperty;
    FbxObject* mConstrained;
    FbxArray<FbxProperty> mDestinations;
    bool mTurned = false;
};

bool TurnProperty(FbxWriterSceneChanges& changes, FbxProperty property) {
    if (!property.IsValid()) return true;
    FbxObject* constrained = property.GetSrcObject(0);
    if (!constrained) return true;
    // Recorded first, with every destination the turn drops: a turn that
    // could not be taken back is not made.
    TurnedConnection* turn = changes.Record<TurnedConnection>(property, constrained);
    if (!turn || !turn->KeepDestinations()) return false;
    turn->Turn();
    return true;
}

}  // namespace

bool FbxWriteAreaLightAsPoint(FbxWriterSceneChanges& changes, FbxLight& light, bool keepStorage) {
    if (light.LightType.Get() != eFbxLightArea) return true;
    if (!changes.Record<AreaLightAsPoint>(&light)) return false;
    (void)static_cast<FbxProperty&>(light.LightType).Set<int32_t>(eFbxLightPoint, !keepStorage);
    return true;
}

bool FbxGiveOlderLightAngles(FbxWriterSceneChanges& changes, FbxLight& light, FbxScene& scene, bool share) {
    const char* const kPairs[2][2] = {{"HotSpot", "InnerAngle"}, {"Cone angle", "OuterAngle"}};
    for (const auto& pair : kPairs) {
        bool found = false;
        FbxProperty older = FbxProperty::CreateOnObject(&light, FbxDataTypeNumber, pair[0], "", true, &found);
        if (!older.IsValid()) return false;
        if (found) {
            // A property of the host's that holds no single number is not
            // the older angle: it is written as it is.
            if (FbxTypeComponentCount(older.GetType()) != 1) continue;
            if (!changes.Record<NumberValue>(older)) return false;
        } else if (!changes.RecordAddedProperty(older)) {
            return false;
        }
        older.ModifyFlag(kFbxPropertyAnimatable, true);
        FbxProperty current = light.FindProperty(pair[1]);
        if (!current.IsValid()) continue;
        (void)older.CopyValue(current);  // both are numbers
        if (!FbxGivePropertyAnimation(changes, older, current, scene, share)) return false;
    }
    return true;
}

bool FbxHideNewerCharacterProperties(FbxWriterSceneChanges& changes, FbxCharacter& character) {
    for (const char* limb : kCharacterLimbs) {
        for (const char* suffix : {"RollEx", "RollExLink", "RollExMode"}) {
            FbxString name(limb);
            name += suffix;
            if (!changes.HideProperty(character.FindProperty(name.Buffer()))) return false;
        }
    }
    for (const char* name : kCharacterSettings)
        if (!changes.HideProperty(character.FindProperty(name))) return false;
    return true;
}

bool FbxDowngradeCharacterRoll(FbxWriterSceneChanges& changes, FbxCharacter& character) {
    if (!changes.Record<CharacterVersion>(&character)) return false;
    character.SetVersion(0);
    return true;
}

bool FbxTurnConstrainedObjects(FbxWriterSceneChanges& changes, FbxConstraint& constraint) {
    switch (constraint.GetConstraintType()) {
        case FbxConstraint::ePosition:
        case FbxConstraint::eRotation:
        case FbxConstraint::eScale:
        case FbxConstraint::eAim:
            return TurnProperty(changes, constraint.FindProperty("Constrained Object"));
        case FbxConstraint::eParent:
            return TurnProperty(changes, constraint.FindProperty("Constrained object (Child)"));
        case FbxConstraint::eSingleChainIK:
            return TurnProperty(changes, constraint.FindProperty("First Joint")) &&
                   TurnProperty(changes, constraint.FindProperty("End Joint"));
        default:
            return true;
    }
}

}  // namespace orvan
