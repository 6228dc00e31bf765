/*
 * Creates the typed properties of a character with their default values, and describes under which
 * key an older file layout stores them. ConstructProperties runs the base construction and then
 * fills one member after another through PropertyMaker, which carries the owner and the force
 * flag. The static table kPropertyInfo does not touch those members: it names properties by
 * string, so a name has to be spelled the same in both places. The lookup functions read that
 * table by row or by key, keep no state of their own, and hand out pointers to its constant text.
 */
#include <cstring>

#include "geometry/character.h"
#include "object/typed_property.h"
#include "scene/data_type_registry.h"

namespace orvan {

namespace {

// Each list holds the texts of one enumeration in the order of its numbers, because an enum
// property stores a position in its list. Reordering labels, or inserting one in the middle,
// changes the meaning of values already stored; here Biped is position 0 and Quadruped position 1.
const char* const kPostureLabels[] = {"Biped", "Quadruped"};
// Auto is position 1 in this list and position 0 in the shorter one below. The stored number 1
// thus reads Auto here but User there, so a mode property must keep the list that goes with its
// enum type.
const char* const kOffAutoUserLabels[] = {"Off", "Auto", "User"};
const char* const kAutoUserLabels[] = {"Auto", "User"};
const char* const kRollExtractionLabels[] = {"Relative", "Absolute"};
// Serves the foot pivot and the hand pivot alike, so a new label would appear on both properties.
const char* const kFloorPivotLabels[] = {"Auto", "Ankle", "Toes"};
// The foot and hand contact lists have the same length and differ only in their two middle labels.
// Each goes with its own enum type, so the compiler keeps the values of one from being assigned to
// the other.
const char* const kFootContactLabels[] = {"Normal", "Ankle", "ToeBase", "Hoof"};
const char* const kHandContactLabels[] = {"Normal", "Wrist", "FingerBase", "Hoof"};
// The combined entry is an ordinary value at position 2, not a mask of the two before it: or-ing
// the positions 0 and 1 gives 1, which is Spread alone.
const char* const kFingerContactLabels[] = {"Sticky", "Spread", "Sticky & Spread"};
const char* const kHipsTranslationLabels[] = {"World Rigid", "Body Rigid"};
const char* const kContactBehaviourLabels[] = {"Never Sync", "Sync On Key", "Always Sync"};

// Short names for the flag bits that Bool, Number and Vector pass on. Bool and Number fall back to
// 0 when no flags are given, so being animatable has to be asked for at each creation.
constexpr uint32_t kAnim = kFbxPropertyAnimatable;
constexpr uint32_t kHidden = kFbxPropertyHidden;
constexpr uint32_t kNotSaved = kFbxPropertyNotSavable;

/// Creates the character's typed properties one after the other, each with
/// an empty label and the force flag of the construction.
class PropertyMaker {
public:
    // The owner is borrowed and has to outlive the maker. ConstructProperties keeps the maker as a
    // local, with the character under construction as owner.
    PropertyMaker(FbxObject* owner, bool force) : mOwner(owner), mForce(force) {}

    FbxProperty Reference(const char* name) const {
        // The null value and the undefined type belong together: there is no default to convert,
        // since an object property refers to its object through a connection and not through a
        // stored value.
        return FbxTypedProperty::Init(mOwner, name, FbxDataTypeObject, nullptr, kFbxTypeUndefined, mForce, 0);
    }
    // Takes no flags, unlike Bool and Number, so an integer that should be animatable needs this
    // signature extended first.
    FbxPropertyT<int32_t> Integer(const char* name, int32_t value) const {
        return FbxTypedProperty::InitInt(mOwner, name, FbxDataTypeInteger, value, mForce);
    }
    FbxPropertyT<bool> Bool(const char* name, bool value, uint32_t flags = 0) const {
        return FbxTypedProperty::InitBool(mOwner, name, FbxDataTypeBool, value, mForce, flags);
    }
    // The flags default to 0, which suits fixed measures such as the foot lengths. Values that are
    // to change over time have to pass kAnim; forgetting it gives a property with the right
    // default but without the animatable flag.
    FbxPropertyT<double> Number(const char* name, double value, uint32_t flags = 0) const {
        return FbxTypedProperty::InitDouble(mOwner, name, FbxDataTypeNumber, value, mForce, flags);
    }
    // Starts at the zero vector in every case. The flags have no default here, so each caller has
    // to state whether the vector is animatable.
    FbxPropertyT<FbxDouble3> Vector(const char* name, uint32_t flags) const {
        return FbxTypedProperty::InitDouble3(mOwner, name, FbxDataTypeVector, FbxDouble3{{0.0, 0.0, 0.0}},
                                             mForce, flags);
    }
    /// An enumeration with its labels, which follow the property's creation.
    template <typename E, int N>
    FbxPropertyT<E> Enum(const char* name, E value, const char* const (&labels)[N]) const {
        // N is deduced from the array, so the count handed over cannot disagree with the list:
        // kPostureLabels gives 2, kFootContactLabels gives 4. A plain pointer to labels would not
        // compile. The value goes in as its int32_t number, and the result is wrapped again so
        // that the member keeps the enum type E.
        return FbxPropertyT<E>(
            FbxTypedProperty::InitEnum(mOwner, name, static_cast<int32_t>(value), mForce, labels, N));
    }

private:
    // Not owned; nothing in this class deletes it.
    FbxObject* mOwner;
    // Handed unchanged to each Init call, so one construction does not mix forced and unforced
    // properties.
    bool mForce;
};

using Unit = FbxCharacterPropertyUnit;

// The parameters of the older file layout, in the order in which that
// layout writes them. "ShoulderCorrection" is the key of two rows; a lookup
// by key always finds the first one.
const FbxCharacterPropertyInfo kPropertyInfo[] = {
    {"PullIterationCount", "", "PullIterationCount", 0, Unit::eReal},
    {"Posture", "", "Posture", 0, Unit::eEnum},
    {"ForceActorSpace", "ForceActorSpace", "", 0, Unit::eNone},
    {"ScaleCompensation", "ScaleCompensationMode", "ScaleCompensation", 0, Unit::eReal},
    {"HipsHeightCompensation", "HipsHeightCompensationMode", "HipsHeightCompensation", 0, Unit::eLength},
    {"AnkleHeightCompensation", "AnkleHeightCompensationMode", "AnkleHeightCompensation", 0, Unit::eLength},
    {"AnkleProximityCompensation", "AnkleProximityCompensationMode", "AnkleProximityCompensation", 0,
     Unit::eLength},
    {"MassCenterCompensation", "", "MassCenterCompensation", 0, Unit::eReal},
    {"ApplyLimits", "ApplyLimits", "", 0, Unit::eNone},
    {"ChestReduction", "", "ChestReduction", 0, Unit::ePercent},
    {"CollarReduction", "", "CollarReduction", 0, Unit::ePercent},
    {"NeckReduction", "", "NeckReduction", 0, Unit::ePercent},
    {"HeadReduction", "", "HeadReduction", 0, Unit::ePercent},
    {"ParamFootContactStiffness", "", "FootContactStiffness", 0, Unit::ePercent},
    {"ParamHandContactStiffness", "", "HandContactStiffness", 0, Unit::ePercent},
    {"ParamFootFingerContactRollStiffness", "", "FootFingerContactRollStiffness", 0, Unit::ePercent},
    {"ParamHandFingerContactRollStiffness", "", "HandFingerContactRollStiffness", 0, Unit::ePercent},
    {"ReachActorLeftAnkle", "", "ReachActorLeftAnkle", 0, Unit::ePercent},
    {"ReachActorRightAnkle", "", "ReachActorRightAnkle", 0, Unit::ePercent},
    {"ReachActorLeftKnee", "", "ReachActorLeftKnee", 0, Unit::ePercent},
    {"ReachActorRightKnee", "", "ReachActorRightKnee", 0, Unit::ePercent},
    {"ReachActorChest", "", "ReachActorChest", 0, Unit::ePercent},
    {"ReachActorHead", "", "ReachActorHead", 0, Unit::ePercent},
    {"ReachActorLeftWrist", "", "ReachActorLeftWrist", 0, Unit::ePercent},
    {"ReachActorRightWrist", "", "ReachActorRightWrist", 0, Unit::ePercent},
    {"ReachActorLeftElbow", "", "ReachActorLeftElbow", 0, Unit::ePercent},
    {"ReachActorRightElbow", "", "ReachActorRightElbow", 0, Unit::ePercent},
    {"ReachActorRightFingerBase", "", "ReachActorRightFingerBase", 0, Unit::ePercent},
    {"ReachActorLeftFingerBase", "", "ReachActorLeftFingerBase", 0, Unit::ePercent},
    {"ReachActorRightToesBase", "", "ReachActorRightToesBase", 0, Unit::ePercent},
    {"ReachActorLeftToesBase", "", "ReachActorLeftToesBase", 0, Unit::ePercent},
    {"ReachActorRightFingerBaseRotation", "", "ReachActorRightFingerBaseRotation", 0, Unit::ePercent},
    {"ReachActorLeftFingerBaseRotation", "", "ReachActorLeftFingerBaseRotation", 0, Unit::ePercent},
    {"ReachActorRightToesBaseRotation", "", "ReachActorRightToesBaseRotation", 0, Unit::ePercent},
    {"ReachActorLeftToesBaseRotation", "", "ReachActorLeftToesBaseRotation", 0, Unit::ePercent},
    {"ReachActorLeftAnkleRotationRotation", "", "ReachActorLeftAnkleRotation", 0, Unit::ePercent},
    {"ReachActorRightAnkleRotation", "", "ReachActorRightAnkleRotation", 0, Unit::ePercent},
    {"ReachActorHeadRotation", "", "ReachActorHeadRotation", 0, Unit::ePercent},
    {"ReachActorLeftWristRotation", "", "ReachActorLeftWristRotation", 0, Unit::ePercent},
    {"ReachActorRightWristRotation", "", "ReachActorRightWristRotation", 0, Unit::ePercent},
    {"ReachActorChestRotation", "", "ReachActorChestRotation", 0, Unit::ePercent},
    {"ReachActorLowerChestRotation", "", "ReachActorLowerChestRotation", 0, Unit::ePercent},
    {"HipsTOffsetX", "", "HipsTOffset", 0, Unit::eLength},
    {"HipsTOffsetY", "", "HipsTOffset", 1, Unit::eLength},
    {"HipsTOffsetZ", "", "HipsTOffset", 2, Unit::eLength},
    {"ChestTOffsetX", "", "ChestTOffset", 0, Unit::eLength},
    {"ChestTOffsetY", "", "ChestTOffset", 1, Unit::eLength},
    {"ChestTOffsetZ", "", "ChestTOffset", 2, Unit::eLength},
    {"LeftUpLegRollEx", "LeftUpLegRollExMode", "LeftUpLegRollEx", 0, Unit::ePercent},
    {"LeftLegRollEx", "LeftLegRollExMode", "LeftLegRollEx", 0, Unit::ePercent},
    {"RightUpLegRollEx", "RightUpLegRollExMode", "RightUpLegRollEx", 0, Unit::ePercent},
    {"RightLegRollEx", "RightLegRollExMode", "RightLegRollEx", 0, Unit::ePercent},
    {"LeftArmRollEx", "LeftArmRollExMode", "LeftArmRollEx", 0, Unit::ePercent},
    {"LeftForeArmRollEx", "LeftForeArmRollExMode", "LeftForeArmRollEx", 0, Unit::ePercent},
    {"RightArmRollEx", "RightArmRollExMode", "RightArmRollEx", 0, Unit::ePercent},
    {"RightForeArmRollEx", "RightForeArmRollExMode", "RightForeArmRollEx", 0, Unit::ePercent},
    {"LeftUpLegRoll", "LeftUpLegRollMode", "LeftUpLegRoll", 0, Unit::ePercent},
    {"LeftLegRoll", "LeftLegRollMode", "LeftLegRoll", 0, Unit::ePercent},
    {"RightUpLegRoll", "RightUpLegRollMode", "RightUpLegRoll", 0, Unit::ePercent},
    {"RightLegRoll", "RightLegRollMode", "RightLegRoll", 0, Unit::ePercent},
    {"LeftArmRoll", "LeftArmRollMode", "LeftArmRoll", 0, Unit::ePercent},
    {"LeftForeArmRoll", "LeftForeArmRollMode", "LeftForeArmRoll", 0, Unit::ePercent},
    {"RightArmRoll", "RightArmRollMode", "RightArmRoll", 0, Unit::ePercent},
    {"RightForeArmRoll", "RightForeArmRollMode", "RightForeArmRoll", 0, Unit::ePercent},
    {"FloorContact", "FootFloorContact", "FootFloorContact", 0, Unit::eNone},
    {"AutomaticToes", "FootAutomaticToes", "", 0, Unit::eNone},
    {"RollExtractionMode", "", "RollExtractionMode", 0, Unit::eEnum},
    {"FloorPivot", "", "FootFloorPivot", 0, Unit::eEnum},
    {"FootBottomToAnkle", "", "FootBottomToAnkle", 0, Unit::eLength},
    {"FootBackToAnkle", "", "FootBackToAnkle", 0, Unit::eLength},
    {"FootMiddleToAnkle", "", "FootMiddleToAnkle", 0, Unit::eLength},
    {"FootFrontToMiddle", "", "FootFrontToMiddle", 0, Unit::eLength},
    {"FootInToAnkle", "", "FootInToAnkle", 0, Unit::eLength},
    {"FootOutToAnkle", "", "FootOutToAnkle", 0, Unit::eLength},
    {"ContactSize", "", "FootContactSize", 0, Unit::eReal},
    {"HandFloorContact", "HandFloorContact", "HandFloorContact", 0, Unit::eNone},
    {"AutomaticFingers", "HandAutomaticFingers", "", 0, Unit::eNone},
    {"HandFloorPivot", "", "HandFloorPivot", 0, Unit::eEnum},
    {"HandBottomToWrist", "", "HandBottomToWrist", 0, Unit::eLength},
    {"HandBackToWrist", "", "HandBackToWrist", 0, Unit::eLength},
    {"HandMiddleToWrist", "", "HandMiddleToWrist", 0, Unit::eLength},
    {"HandFrontToMiddle", "", "HandFrontToMiddle", 0, Unit::eLength},
    {"HandInToWrist", "", "HandInToWrist", 0, Unit::eLength},
    {"HandOutToWrist", "", "HandOutToWrist", 0, Unit::eLength},
    {"HandContactSize", "", "HandContactSize", 0, Unit::eLength},
    {"LeftHandThumbTip", "", "LeftHandThumbTip", 0, Unit::eLength},
    {"LeftHandIndexTip", "", "LeftHandIndexTip", 0, Unit::eLength},
    {"LeftHandMiddleTip", "", "LeftHandMiddleTip", 0, Unit::eLength},
    {"LeftHandRingTip", "", "LeftHandRingTip", 0, Unit::eLength},
    {"LeftHandPinkyTip", "", "LeftHandPinkyTip", 0, Unit::eLength},
    {"LeftHandExtraFingerTip", "", "LeftHandExtraFingerTip", 0, Unit::eLength},
    {"RightHandThumbTip", "", "RightHandThumbTip", 0, Unit::eLength},
    {"RightHandIndexTip", "", "RightHandIndexTip", 0, Unit::eLength},
    {"RightHandMiddleTip", "", "RightHandMiddleTip", 0, Unit::eLength},
    {"RightHandRingTip", "", "RightHandRingTip", 0, Unit::eLength},
    {"RightHandPinkyTip", "", "RightHandPinkyTip", 0, Unit::eLength},
    {"RightHandExtraFingerTip", "", "RightHandExtraFingerTip", 0, Unit::eLength},
    {"LeftFootThumbTip", "", "LeftFootThumbTip", 0, Unit::eLength},
    {"LeftFootIndexTip", "", "LeftFootIndexTip", 0, Unit::eLength},
    {"LeftFootMiddleTip", "", "LeftFootMiddleTip", 0, Unit::eLength},
    {"LeftFootRingTip", "", "LeftFootRingTip", 0, Unit::eLength},
    {"LeftFootPinkyTip", "", "LeftFootPinkyTip", 0, Unit::eLength},
    {"LeftFootExtraFingerTip", "", "LeftFootExtraFingerTip", 0, Unit::eLength},
    {"RightFootThumbTip", "", "RightFootThumbTip", 0, Unit::eLength},
    {"RightFootIndexTip", "", "RightFootIndexTip", 0, Unit::eLength},
    {"RightFootMiddleTip", "", "RightFootMiddleTip", 0, Unit::eLength},
    {"RightFootRingTip", "", "RightFootRingTip", 0, Unit::eLength},
    {"RightFootPinkyTip", "", "RightFootPinkyTip", 0, Unit::eLength},
    {"RightFootExtraFingerTip", "", "RightFootExtraFingerTip", 0, Unit::eLength},
    {"FingerSolving", "FingerSolving", "", 0, Unit::eNone},
    {"FootFingerContact", "FootFingerContact", "FootFingerContact", 0, Unit::eNone},
    {"FootContactType", "", "FootContactType", 0, Unit::eEnum},
    {"FootFingerContactMode", "", "FootFingerContactMode", 0, Unit::eEnum},
    {"HandFingerContact", "HandFingerContact", "HandFingerContact", 0, Unit::eNone},
    {"HandContactType", "", "HandContactType", 0, Unit::eEnum},
    {"HandFingerContactMode", "", "HandFingerContactMode", 0, Unit::eEnum},
    {"CtrlPullLeftToeBase", "", "CtrlPullLeftToeBase", 0, Unit::ePercent},
    {"CtrlPullLeftFoot", "", "CtrlPullLeftFoot", 0, Unit::ePercent},
    {"CtrlPullLeftKnee", "", "CtrlPullLeftKnee", 0, Unit::ePercent},
    {"CtrlPullRightToeBase", "", "CtrlPullRightToeBase", 0, Unit::ePercent},
    {"CtrlPullRightFoot", "", "CtrlPullRightFoot", 0, Unit::ePercent},
    {"CtrlPullRightKnee", "", "CtrlPullRightKnee", 0, Unit::ePercent},
    {"CtrlPullLeftFingerBase", "", "CtrlPullLeftFingerBase", 0, Unit::ePercent},
    {"CtrlPullLeftHand", "", "CtrlPullLeftHand", 0, Unit::ePercent},
    {"CtrlPullLeftElbow", "", "CtrlPullLeftElbow", 0, Unit::ePercent},
    {"CtrlPullRightFingerBase", "", "CtrlPullRightFingerBase", 0, Unit::ePercent},
    {"CtrlPullRightHand", "", "CtrlPullRightHand", 0, Unit::ePercent},
    {"CtrlPullRightElbow", "", "CtrlPullRightElbow", 0, Unit::ePercent},
    {"CtrlChestPullLeftHand", "", "CtrlChestPullLeftHand", 0, Unit::ePercent},
    {"CtrlChestPullRightHand", "", "CtrlChestPullRightHand", 0, Unit::ePercent},
    {"CtrlPullHead", "", "CtrlPullHead", 0, Unit::ePercent},
    {"CtrlResistHipsPosition", "", "CtrlResistHipsPosition", 0, Unit::ePercent},
    {"CtrlEnforceGravity", "", "CtrlEnforceGravity", 0, Unit::ePercent},
    {"CtrlResistHipsOrientation", "", "CtrlResistHipsOrientation", 0, Unit::ePercent},
    {"CtrlResistChestPosition", "", "CtrlResistChestPosition", 0, Unit::ePercent},
    {"CtrlResistChestOrientation", "", "CtrlResistChestOrientation", 0, Unit::ePercent},
    {"CtrlResistLeftCollar", "", "CtrlResistLeftCollar", 0, Unit::ePercent},
    {"CtrlResistRightCollar", "", "CtrlResistRightCollar", 0, Unit::ePercent},
    {"CtrlResistLeftKnee", "", "CtrlResistLeftKnee", 0, Unit::ePercent},
    {"CtrlResistMaximumExtensionLeftKnee", "", "CtrlResistMaximumExtensionLeftKnee", 0, Unit::ePercent},
    {"CtrlResistCompressionFactorLeftKnee", "", "CtrlResistCompressionFactorLeftKnee", 0, Unit::ePercent},
    {"CtrlResistRightKnee", "", "CtrlResistRightKnee", 0, Unit::ePercent},
    {"CtrlResistMaximumExtensionRightKnee", "", "CtrlResistMaximumExtensionRightKnee", 0, Unit::ePercent},
    {"CtrlResistCompressionFactorRightKnee", "", "CtrlResistCompressionFactorRightKnee", 0, Unit::ePercent},
    {"CtrlResistLeftElbow", "", "CtrlResistLeftElbow", 0, Unit::ePercent},
    {"CtrlResistMaximumExtensionLeftElbow", "", "CtrlResistMaximumExtensionLeftElbow", 0, Unit::ePercent},
    {"CtrlResistCompressionFactorLeftElbow", "", "CtrlResistCompressionFactorLeftElbow", 0, Unit::ePercent},
    {"CtrlResistRightElbow", "", "CtrlResistRightElbow", 0, Unit::ePercent},
    {"CtrlResistMaximumExtensionRightElbow", "", "CtrlResistMaximumExtensionRightElbow", 0, Unit::ePercent},
    {"CtrlResistCompressionFactorRightElbow", "", "CtrlResistCompressionFactorRightElbow", 0, Unit::ePercent},
    {"ParamCtrlSpineStiffness", "", "CtrlSpineStiffness", 0, Unit::ePercent},
    {"ParamCtrlNeckStiffness", "", "CtrlNeckStiffness", 0, Unit::ePercent},
    {"Mirror", "MirrorMode", "", 0, Unit::eNone},
    {"ShoulderCorrection", "", "ShoulderCorrection", 0, Unit::ePercent},
    {"LeftKneeKillPitch", "LeftKneeKillPitch", "", 0, Unit::eNone},
    {"RightKneeKillPitch", "RightKneeKillPitch", "", 0, Unit::eNone},
    {"LeftElbowKillPitch", "LeftElbowKillPitch", "", 0, Unit::eNone},
    {"RightElbowKillPitch", "RightElbowKillPitch", "", 0, Unit::eNone},
    {"HipsTranslationMode", "", "HipsTranslationMode", 0, Unit::eEnum},
    {"WriteReference", "WriteReference", "", 0, Unit::eNone},
    {"SyncMode", "SyncMode", "", 0, Unit::eNone},
    {"Damping", "", "Damping", 0, Unit::eReal},
    {"Orientation", "OrientationDampingMode", "OrientationDamping", 0, Unit::eTime},
    {"Displacement", "DisplacementDampingMode", "DisplacementDamping", 0, Unit::eReal},
    {"DisplacementMemory", "DisplacementMemoryMode", "DisplacementMemory", 0, Unit::eTime},
    {"HipsDisplacementDamping", "HipsDisplacementDampingMode", "HipsDisplacementDamping", 0, Unit::eReal},
    {"AnkleDisplacementDamping", "AnkleDisplacementDampingMode", "AnkleDisplacementDamping", 0, Unit::eReal},
    {"WristDisplacementDamping", "WristDisplacementDampingMode", "WristDisplacementDamping", 0, Unit::eReal},
    {"Stabilization", "", "Stabilization", 0, Unit::eReal},
    {"AnkleStabilizationTime", "AnkleStabilizationTimeMode", "AnkleStabilizationTime", 0, Unit::eTime},
    {"AnkleStabilizationPerimeter", "AnkleStabilizationPerimeterMode", "AnkleStabilizationPerimeter", 0,
     Unit::eLength},
    {"AnkleStabilizationAngularPerimeter", "AnkleStabilizationAngularPerimeterMode",
     "AnkleStabilizationAngularPerimeter", 0, Unit::eAngle},
    {"AnkleStabilizationFloorProximity", "AnkleStabilizationFloorProximityMode",
     "AnkleStabilizationFloorProximity", 0, Unit::eLength},
    {"AnkleStabilizationDamping", "AnkleStabilizationDampingMode", "AnkleStabilizationDamping", 0,
     Unit::eTime},
    {"AnkleStabilizationRecoveryTime", "AnkleStabilizationRecoveryTimeMode", "AnkleStabilizationRecoveryTime",
     0, Unit::eTime},
    {"ContactBehaviour", "", "ContactBehaviour", 0, Unit::eNone},
    {"ShoulderCorrection", "", "RealisticShoulder", 0, Unit::eReal},
    {"CollarStiffnessX", "", "CollarStiffnessX", 0, Unit::eReal},
    {"CollarStiffnessY", "", "CollarStiffnessY", 0, Unit::eReal},
    {"CollarStiffnessZ", "", "CollarStiffnessZ", 0, Unit::eReal},
    {"ExtraCollarRatio", "", "ExtraCollarRatio", 0, Unit::ePercent},
    {"LeftLegMaxExtensionAngle", "", "LeftLegMaxExtensionAngle", 0, Unit::eReal},
    {"RightLegMaxExtensionAngle", "", "RightLegMaxExtensionAngle", 0, Unit::eReal},
    {"LeftArmMaxExtensionAngle", "", "LeftArmMaxExtensionAngle", 0, Unit::eReal},
    {"RightArmMaxExtensionAngle", "", "RightArmMaxExtensionAngle", 0, Unit::eReal},
    {"StretchStartArmsAndLegs", "", "StretchStartArmsAndLegs", 0, Unit::eReal},
    {"StretchStopArmsAndLegs", "", "StretchStopArmsAndLegs", 0, Unit::eReal},
    {"SnSScaleArmsAndLegs", "", "SnSScaleArmsAndLegs", 0, Unit::ePercent},
    {"SnSReachLeftWrist", "", "SnSReachLeftWrist", 0, Unit::ePercent},
    {"SnSReachRightWrist", "", "SnSReachRightWrist", 0, Unit::ePercent},
    {"SnSReachLeftAnkle", "", "SnSReachLeftAnkle", 0, Unit::ePercent},
    {"SnSReachRightAnkle", "", "SnSReachRightAnkle", 0, Unit::ePercent},
    {"SnSScaleSpine", "", "SnSScaleSpine", 0, Unit::ePercent},
    {"SnSScaleSpineChildren", "", "SnSScaleSpineChildren", 0, Unit::ePercent},
    {"SnSSpineFreedom", "", "SnSSpineFreedom", 0, Unit::ePercent},
    {"SnSReachChestEnd", "", "SnSReachChestEnd", 0, Unit::ePercent},
    {"SnSScaleNeck", "", "SnSScaleNeck", 0, Unit::ePercent},
    {"SnSNeckFreedom", "", "SnSNeckFreedom", 0, Unit::ePercent},
    {"SnSReachHead", "", "SnSReachHead", 0, Unit::ePercent},
};

// A row holds key, mode property, value property, component and unit, in that order. The component
// selects one number of a vector property: HipsTOffsetX, HipsTOffsetY and HipsTOffsetZ all name
// HipsTOffset, with components 0, 1 and 2. Key and property name may differ, as with ContactSize
// for FootContactSize. The count is computed from the array, so the range check in
// GetCharacterPropertyInfo follows the table by itself.
constexpr int kPropertyInfoCount = static_cast<int>(sizeof(kPropertyInfo) / sizeof(kPropertyInfo[0]));
// Stops the build when a row is added or lost, so a change in the table has to be confirmed here
// as well. Valid rows run from 0 to 198.
static_assert(kPropertyInfoCount == 199, "the parameter table has 199 rows");

}  // namespace

// Creates the properties of the base class first and the character's own after them. The string is
// what identifies a property to the parameter table; the member assigned is the typed handle for
// code that has the character at hand. The order of creation differs from the order of the table
// in places: the finger base values go left before right here and right before left there. The two
// are paired by name and not by position, so neither order has to follow the other.
void FbxCharacter::ConstructProperties(bool forceSet) {
    FbxConstraint::ConstructProperties(forceSet);
    const PropertyMaker make(this, forceSet);
    // These five refer to other objects instead of holding a value. They have no row in the
    // parameter table, so a lookup by key does not find them.
    SourceObject = make.Reference("SourceObject");
    DestinationObject = make.Reference("DestinationObject");
    Actor = make.Reference("Actor");
    Character = make.Reference("Character");
    ControlSet = make.Reference("ControlSet");
    // The one integer among the character's properties, starting at 10 and without the animatable
    // flag.
    PullIterationCount = make.Integer("PullIterationCount", 10);
    Posture = make.Enum("Posture", FbxCharacterPosture::eBiped, kPostureLabels);
    ForceActorSpace = make.Bool("ForceActorSpace", false);
    // Starts at 100, while the three height and proximity compensations after it start at 0. Each
    // of the four has a mode beside it that starts at Auto. The table joins number and mode in one
    // row, so a single lookup of HipsHeightCompensation returns both that name and
    // HipsHeightCompensationMode.
    ScaleCompensation = make.Number("ScaleCompensation", 100.0, kAnim);
    ScaleCompensationMode =
        make.Enum("ScaleCompensationMode", FbxCharacterOffAutoUserMode::eAuto, kOffAutoUserLabels);
    HipsHeightCompensation = make.Number("HipsHeightCompensation", 0.0, kAnim);
    HipsHeightCompensationMode =
        make.Enum("HipsHeightCompensationMode", FbxCharacterOffAutoUserMode::eAuto, kOffAutoUserLabels);
    AnkleHeightCompensation = make.Number("AnkleHeightCompensation", 0.0, kAnim);
    AnkleHeightCompensationMode =
        make.Enum("AnkleHeightCompensationMode", FbxCharacterOffAutoUserMode::eAuto, kOffAutoUserLabels);
    AnkleProximityCompensation = make.Number("AnkleProximityCompensation", 0.0, kAnim);
    AnkleProximityCompensationMode =
        make.Enum("AnkleProximityCompensationMode", FbxCharacterOffAutoUserMode::eAuto, kOffAutoUserLabels);
    // Has no mode property beside it, unlike the compensations above, so its 80 is the whole
    // default.
    MassCenterCompensation = make.Number("MassCenterCompensation", 80.0, kAnim);
    ApplyLimits = make.Bool("ApplyLimits", false);
    // The table gives the four reductions in percent on a scale where the full value is 100 and
    // not 1.0, so the default of 0 means no reduction. A new percent property has to follow the
    // same scale.
    ChestReduction = make.Number("ChestReduction", 0.0, kAnim);
    CollarReduction = make.Number("CollarReduction", 0.0, kAnim);
    NeckReduction = make.Number("NeckReduction", 0.0, kAnim);
    HeadReduction = make.Number("HeadReduction", 0.0, kAnim);
    // In the ReachActor group only the two ankles here and the two ankle rotations further down
    // start at 100; the others start at 0. Left and right carry the same default throughout, so a
    // change on one side needs its twin to keep the character symmetric.
    ReachActorLeftAnkle = make.Number("ReachActorLeftAnkle", 100.0, kAnim);
    ReachActorRightAnkle = make.Number("ReachActorRightAnkle", 100.0, kAnim);
    ReachActorLeftKnee = make.Number("ReachActorLeftKnee", 0.0, kAnim);
    ReachActorRightKnee = make.Number("ReachActorRightKnee", 0.0, kAnim);
    ReachActorChest = make.Number("ReachActorChest", 0.0, kAnim);
    ReachActorHead = make.Number("ReachActorHead", 0.0, kAnim);
    ReachActorLeftWrist = make.Number("ReachActorLeftWrist", 0.0, kAnim);
    ReachActorRightWrist = make.Number("ReachActorRightWrist", 0.0, kAnim);
    ReachActorLeftElbow = make.Number("ReachActorLeftElbow", 0.0, kAnim);
    ReachActorRightElbow = make.Number("ReachActorRightElbow", 0.0, kAnim);
    ReachActorLeftFingerBase = make.Number("ReachActorLeftFingerBase", 0.0, kAnim);
    ReachActorRightFingerBase = make.Number("ReachActorRightFingerBase", 0.0, kAnim);
    ReachActorLeftToesBase = make.Number("ReachActorLeftToesBase", 0.0, kAnim);
    ReachActorRightToesBase = make.Number("ReachActorRightToesBase", 0.0, kAnim);
    ReachActorLeftFingerBaseRotation = make.Number("ReachActorLeftFingerBaseRotation", 0.0, kAnim);
    ReachActorRightFingerBaseRotation = make.Number("ReachActorRightFingerBaseRotation", 0.0, kAnim);
    ReachActorLeftToesBaseRotation = make.Number("ReachActorLeftToesBaseRotation", 0.0, kAnim);
    ReachActorRightToesBaseRotation = make.Number("ReachActorRightToesBaseRotation", 0.0, kAnim);
    ReachActorLeftAnkleRotation = make.Number("ReachActorLeftAnkleRotation", 100.0, kAnim);
    ReachActorRightAnkleRotation = make.Number("ReachActorRightAnkleRotation", 100.0, kAnim);
    ReachActorHeadRotation = make.Number("ReachActorHeadRotation", 0.0, kAnim);
    ReachActorLeftWristRotation = make.Number("ReachActorLeftWristRotation", 0.0, kAnim);
    ReachActorRightWristRotation = make.Number("ReachActorRightWristRotation", 0.0, kAnim);
    ReachActorChestRotation = make.Number("ReachActorChestRotation", 0.0, kAnim);
    ReachActorLowerChestRotation = make.Number("ReachActorLowerChestRotation", 0.0, kAnim);
    // One vector property covers three rows of the table, each of which addresses a single
    // component. A value of 2.5 for the key HipsTOffsetY belongs in component 1 and turns the
    // initial (0, 0, 0) into (0, 2.5, 0); the other two numbers have to be kept. ChestTOffset
    // works the same way.
    HipsTOffset = make.Vector("HipsTOffset", kAnim);
    ChestTOffset = make.Vector("ChestTOffset", kAnim);
    // In this first roll set LeftLegRoll and RightLegRoll start at 60, and the other six values at
    // 0. The table lists the set in percent.
    LeftUpLegRoll = make.Number("LeftUpLegRoll", 0.0, kAnim);
    // The roll modes are plain booleans that start at true, whereas the compensation modes above
    // are enumerations with the labels Off, Auto and User. Code that takes a mode name from the
    // table therefore cannot assume one type for every mode property.
    LeftUpLegRollMode = make.Bool("LeftUpLegRollMode", true);
    LeftLegRoll = make.Number("LeftLegRoll", 60.0, kAnim);
    LeftLegRollMode = make.Bool("LeftLegRollMode", true);
    RightUpLegRoll = make.Number("RightUpLegRoll", 0.0, kAnim);
    RightUpLegRollMode = make.Bool("RightUpLegRollMode", true);
    RightLegRoll = make.Number("RightLegRoll", 60.0, kAnim);
    RightLegRollMode = make.Bool("RightLegRollMode", true);
    LeftArmRoll = make.Number("LeftArmRoll", 0.0, kAnim);
    LeftArmRollMode = make.Bool("LeftArmRollMode", true);
    LeftForeArmRoll = make.Number("LeftForeArmRoll", 0.0, kAnim);
    LeftForeArmRollMode = make.Bool("LeftForeArmRollMode", true);
    RightArmRoll = make.Number("RightArmRoll", 0.0, kAnim);
    RightArmRollMode = make.Bool("RightArmRollMode", true);
    RightForeArmRoll = make.Number("RightForeArmRoll", 0.0, kAnim);
    RightForeArmRollMode = make.Bool("RightForeArmRollMode", true);
    // The second set covers the same eight limb parts with numbers and modes of its own: 80 for
    // the two leg values and 40 for the other six. Both sets have separate rows in the table, so
    // LeftArmRoll and LeftArmRollEx are stored side by side and setting one leaves the other as it
    // is.
    LeftUpLegRollEx = make.Number("LeftUpLegRollEx", 40.0, kAnim);
    LeftUpLegRollExMode = make.Bool("LeftUpLegRollExMode", true);
    LeftLegRollEx = make.Number("LeftLegRollEx", 80.0, kAnim);
    LeftLegRollExMode = make.Bool("LeftLegRollExMode", true);
    RightUpLegRollEx = make.Number("RightUpLegRollEx", 40.0, kAnim);
    RightUpLegRollExMode = make.Bool("RightUpLegRollExMode", true);
    RightLegRollEx = make.Number("RightLegRollEx", 80.0, kAnim);
    RightLegRollExMode = make.Bool("RightLegRollExMode", true);
    LeftArmRollEx = make.Number("LeftArmRollEx", 40.0, kAnim);
    LeftArmRollExMode = make.Bool("LeftArmRollExMode", true);
    LeftForeArmRollEx = make.Number("LeftForeArmRollEx", 40.0, kAnim);
    LeftForeArmRollExMode = make.Bool("LeftForeArmRollExMode", true);
    RightArmRollEx = make.Number("RightArmRollEx", 40.0, kAnim);
    RightArmRollExMode = make.Bool("RightArmRollExMode", true);
    RightForeArmRollEx = make.Number("RightForeArmRollEx", 40.0, kAnim);
    RightForeArmRollExMode = make.Bool("RightForeArmRollExMode", true);
    // Enum passes no flags on, so neither this property nor the other enumerations here ask to be
    // animatable.
    RollExtractionMode =
        make.Enum("RollExtractionMode", FbxCharacterRollExtractionMode::eRelative, kRollExtractionLabels);
    // The table enters this one property as both the mode and the value of its row FloorContact,
    // so both names from a lookup lead to the same boolean. HandFloorContact, FootFingerContact
    // and HandFingerContact are entered in the same way; code that writes mode and value
    // separately writes these four twice.
    FootFloorContact = make.Bool("FootFloorContact", false);
    // Its key in the table is AutomaticToes, without the Foot prefix. FootFloorPivot and
    // FootContactSize likewise drop the prefix in their keys, FloorPivot and ContactSize, while
    // HandFloorPivot and HandContactSize keep theirs.
    FootAutomaticToes = make.Bool("FootAutomaticToes", false);
    FootFloorPivot = make.Enum("FootFloorPivot", FbxCharacterFloorPivot::eAuto, kFloorPivotLabels);
    // The foot measures and the contact size are created without the animatable flag, unlike the
    // stiffness values that follow them.
    FootBottomToAnkle = make.Number("FootBottomToAnkle", 0.0);
    FootBackToAnkle = make.Number("FootBackToAnkle", 4.5);
    FootMiddleToAnkle = make.Number("FootMiddleToAnkle", 13.0);
    FootFrontToMiddle = make.Number("FootFrontToMiddle", 7.0);
    FootInToAnkle = make.Number("FootInToAnkle", 5.0);
    FootOutToAnkle = make.Number("FootOutToAnkle", 5.0);
    FootContactSize = make.Number("FootContactSize", 100.0);
    // The table key has a Param prefix that the property name lacks, and so have the keys of the
    // other three contact stiffness values. A lookup of FootContactStiffness returns null;
    // ParamFootContactStiffness finds the row.
    FootContactStiffness = make.Number("FootContactStiffness", 0.0, kAnim);
    FootFingerContactRollStiffness = make.Number("FootFingerContactRollStiffness", 0.0, kAnim);
    HandFloorContact = make.Bool("HandFloorContact", false);
    HandAutomaticFingers = make.Bool("HandAutomaticFingers", false);
    HandFloorPivot = make.Enum("HandFloorPivot", FbxCharacterFloorPivot::eAuto, kFloorPivotLabels);
    // Repeats the seven foot defaults number for number, 0, 4.5, 13, 7, 5, 5 and 100, as separate
    // properties. Nothing ties the two groups together, so a new default for the foot leaves the
    // hand as it was.
    HandBottomToWrist = make.Number("HandBottomToWrist", 0.0);
    HandBackToWrist = make.Number("HandBackToWrist", 4.5);
    HandMiddleToWrist = make.Number("HandMiddleToWrist", 13.0);
    HandFrontToMiddle = make.Number("HandFrontToMiddle", 7.0);
    HandInToWrist = make.Number("HandInToWrist", 5.0);
    HandOutToWrist = make.Number("HandOutToWrist", 5.0);
    HandContactSize = make.Number("HandContactSize", 100.0);
    HandContactStiffness = make.Number("HandContactStiffness", 0.0, kAnim);
    HandFingerContactRollStiffness = make.Number("HandFingerContactRollStiffness", 0.0, kAnim);
    // Of the pull values down to CtrlPullHead only the two hands start at 100. Feet, knees, toe
    // and finger bases, elbows, the chest pulls and the head start at 0.
    CtrlPullLeftToeBase = make.Number("CtrlPullLeftToeBase", 0.0, kAnim);
    CtrlPullLeftFoot = make.Number("CtrlPullLeftFoot", 0.0, kAnim);
    CtrlPullLeftKnee = make.Number("CtrlPullLeftKnee", 0.0, kAnim);
    CtrlPullRightToeBase = make.Number("CtrlPullRightToeBase", 0.0, kAnim);
    CtrlPullRightFoot = make.Number("CtrlPullRightFoot", 0.0, kAnim);
    CtrlPullRightKnee = make.Number("CtrlPullRightKnee", 0.0, kAnim);
    CtrlPullLeftFingerBase = make.Number("CtrlPullLeftFingerBase", 0.0, kAnim);
    CtrlPullLeftHand = make.Number("CtrlPullLeftHand", 100.0, kAnim);
    CtrlPullLeftElbow = make.Number("CtrlPullLeftElbow", 0.0, kAnim);
    CtrlPullRightFingerBase = make.Number("CtrlPullRightFingerBase", 0.0, kAnim);
    CtrlPullRightHand = make.Number("CtrlPullRightHand", 100.0, kAnim);
    CtrlPullRightElbow = make.Number("CtrlPullRightElbow", 0.0, kAnim);
    CtrlChestPullLeftHand = make.Number("CtrlChestPullLeftHand", 0.0, kAnim);
    CtrlChestPullRightHand = make.Number("CtrlChestPullRightHand", 0.0, kAnim);
    CtrlPullHead = make.Number("CtrlPullHead", 0.0, kAnim);
    CtrlResistHipsPosition = make.Number("CtrlResistHipsPosition", 0.0, kAnim);
    // Starts at 60, between resist values for hips and chest that start at 0, so it is the one
    // nonzero default of these five.
    CtrlEnforceGravity = make.Number("CtrlEnforceGravity", 60.0, kAnim);
    CtrlResistHipsOrientation = make.Number("CtrlResistHipsOrientation", 0.0, kAnim);
    CtrlResistChestPosition = make.Number("CtrlResistChestPosition", 0.0, kAnim);
    CtrlResistChestOrientation = make.Number("CtrlResistChestOrientation", 0.0, kAnim);
    // The fourteen resist values from the collars to the elbows start at 50, the middle of the
    // percent scale. Each knee and each elbow has three of them: the resistance itself, one for
    // maximum extension and one for the compression factor. A joint treated alike on both sides
    // therefore takes six assignments.
    CtrlResistLeftCollar = make.Number("CtrlResistLeftCollar", 50.0, kAnim);
    CtrlResistRightCollar = make.Number("CtrlResistRightCollar", 50.0, kAnim);
    CtrlResistLeftKnee = make.Number("CtrlResistLeftKnee", 50.0, kAnim);
    CtrlResistMaximumExtensionLeftKnee = make.Number("CtrlResistMaximumExtensionLeftKnee", 50.0, kAnim);
    CtrlResistCompressionFactorLeftKnee = make.Number("CtrlResistCompressionFactorLeftKnee", 50.0, kAnim);
    CtrlResistRightKnee = make.Number("CtrlResistRightKnee", 50.0, kAnim);
    CtrlResistMaximumExtensionRightKnee = make.Number("CtrlResistMaximumExtensionRightKnee", 50.0, kAnim);
    CtrlResistCompressionFactorRightKnee = make.Number("CtrlResistCompressionFactorRightKnee", 50.0, kAnim);
    CtrlResistLeftElbow = make.Number("CtrlResistLeftElbow", 50.0, kAnim);
    CtrlResistMaximumExtensionLeftElbow = make.Number("CtrlResistMaximumExtensionLeftElbow", 50.0, kAnim);
    CtrlResistCompressionFactorLeftElbow = make.Number("CtrlResistCompressionFactorLeftElbow", 50.0, kAnim);
    CtrlResistRightElbow = make.Number("CtrlResistRightElbow", 50.0, kAnim);
    CtrlResistMaximumExtensionRightElbow = make.Number("CtrlResistMaximumExtensionRightElbow", 50.0, kAnim);
    CtrlResistCompressionFactorRightElbow = make.Number("CtrlResistCompressionFactorRightElbow", 50.0, kAnim);
    // As with the contact stiffness values, the keys for the spine and neck stiffness carry the
    // prefix Param: ParamCtrlSpineStiffness leads to CtrlSpineStiffness.
    CtrlSpineStiffness = make.Number("CtrlSpineStiffness", 0.0, kAnim);
    CtrlNeckStiffness = make.Number("CtrlNeckStiffness", 0.0, kAnim);
    // Stored under the key Mirror. The table has it in the mode column, so a lookup returns its
    // name through modeProperty and not through valueProperty.
    MirrorMode = make.Bool("MirrorMode", false);
    // A lookup of the key ShoulderCorrection leads to this property, in percent, although
    // RealisticShoulder further down has a row with the same key.
    ShoulderCorrection = make.Number("ShoulderCorrection", 0.0, kAnim);
    // The four pitch switches are on and off values with the unit eNone, entered in the table's
    // mode column. Code that handles only valueProperty would pass over them.
    LeftKneeKillPitch = make.Bool("LeftKneeKillPitch", false);
    RightKneeKillPitch = make.Bool("RightKneeKillPitch", false);
    LeftElbowKillPitch = make.Bool("LeftElbowKillPitch", false);
    RightElbowKillPitch = make.Bool("RightElbowKillPitch", false);
    HipsTranslationMode = make.Enum("HipsTranslationMode", FbxCharacterHipsTranslationMode::eWorldRigid,
                                    kHipsTranslationLabels);
    WriteReference = make.Bool("WriteReference", false);
    // The one property here that is created hidden. It still has a row in the table, so a walk
    // over the rows or a lookup of its key finds it all the same.
    SyncMode = make.Bool("SyncMode", false, kHidden);
    Damping = make.Number("Damping", 0.0, kAnim);
    // The key for this value is only Orientation, and the key for DisplacementDamping only
    // Displacement, but their modes keep the full names. The units differ as well: the table lists
    // orientation damping as a time and displacement damping as a real number.
    OrientationDamping = make.Number("OrientationDamping", 0.0, kAnim);
    OrientationDampingMode =
        make.Enum("OrientationDampingMode", FbxCharacterOffAutoUserMode::eAuto, kOffAutoUserLabels);
    DisplacementDamping = make.Number("DisplacementDamping", 0.0, kAnim);
    DisplacementDampingMode =
        make.Enum("DisplacementDampingMode", FbxCharacterOffAutoUserMode::eAuto, kOffAutoUserLabels);
    // The six modes from here to AnkleStabilizationPerimeterMode use the two-label list, which has
    // no Off. Their default Auto is label 0, while the Auto of the two damping modes just above is
    // label 1, so a raw number must not be copied from one kind to the other.
    DisplacementMemory = make.Number("DisplacementMemory", 0.0, kAnim);
    DisplacementMemoryMode =
        make.Enum("DisplacementMemoryMode", FbxCharacterAutoUserMode::eAuto, kAutoUserLabels);
    HipsDisplacementDamping = make.Number("HipsDisplacementDamping", 0.0, kAnim);
    HipsDisplacementDampingMode =
        make.Enum("HipsDisplacementDampingMode", FbxCharacterAutoUserMode::eAuto, kAutoUserLabels);
    AnkleDisplacementDamping = make.Number("AnkleDisplacementDamping", 0.0, kAnim);
    AnkleDisplacementDampingMode =
        make.Enum("AnkleDisplacementDampingMode", FbxCharacterAutoUserMode::eAuto, kAutoUserLabels);
    WristDisplacementDamping = make.Number("WristDisplacementDamping", 0.0, kAnim);
    WristDisplacementDampingMode =
        make.Enum("WristDisplacementDampingMode", FbxCharacterAutoUserMode::eAuto, kAutoUserLabels);
    Stabilization = make.Number("Stabilization", 0.0, kAnim);
    AnkleStabilizationTime = make.Number("AnkleStabilizationTime", 0.0, kAnim);
    AnkleStabilizationTimeMode =
        make.Enum("AnkleStabilizationTimeMode", FbxCharacterAutoUserMode::eAuto, kAutoUserLabels);
    AnkleStabilizationPerimeter = make.Number("AnkleStabilizationPerimeter", 0.0, kAnim);
    AnkleStabilizationPerimeterMode =
        make.Enum("AnkleStabilizationPerimeterMode", FbxCharacterAutoUserMode::eAuto, kAutoUserLabels);
    // From this value on, the four remaining ankle modes use the list with Off again, so each of
    // them can be switched off through its mode.
    AnkleStabilizationAngularPerimeter = make.Number("AnkleStabilizationAngularPerimeter", 0.0, kAnim);
    AnkleStabilizationAngularPerimeterMode = make.Enum(
        "AnkleStabilizationAngularPerimeterMode", FbxCharacterOffAutoUserMode::eAuto, kOffAutoUserLabels);
    AnkleStabilizationFloorProximity = make.Number("AnkleStabilizationFloorProximity", 0.0, kAnim);
    AnkleStabilizationFloorProximityMode = make.Enum("AnkleStabilizationFloorProximityMode",
                                                     FbxCharacterOffAutoUserMode::eAuto, kOffAutoUserLabels);
    AnkleStabilizationDamping = make.Number("AnkleStabilizationDamping", 0.0, kAnim);
    // The only mode that starts at Off; every other mode with these three labels starts at Auto.
    // Bringing it in line with its neighbours would change the default of newly created
    // characters.
    AnkleStabilizationDampingMode =
        make.Enum("AnkleStabilizationDampingMode", FbxCharacterOffAutoUserMode::eOff, kOffAutoUserLabels);
    AnkleStabilizationRecoveryTime = make.Number("AnkleStabilizationRecoveryTime", 0.0, kAnim);
    AnkleStabilizationRecoveryTimeMode = make.Enum("AnkleStabilizationRecoveryTimeMode",
                                                   FbxCharacterOffAutoUserMode::eAuto, kOffAutoUserLabels);
    // The 24 tip values, six for each hand and each foot, all start at 0.5 and are created without
    // the animatable flag. The table lists each under its own key as a length, so a new finger
    // needs a property here, a row there and a higher row count in the assertion.
    LeftHandThumbTip = make.Number("LeftHandThumbTip", 0.5);
    LeftHandIndexTip = make.Number("LeftHandIndexTip", 0.5);
    LeftHandMiddleTip = make.Number("LeftHandMiddleTip", 0.5);
    LeftHandRingTip = make.Number("LeftHandRingTip", 0.5);
    LeftHandPinkyTip = make.Number("LeftHandPinkyTip", 0.5);
    LeftHandExtraFingerTip = make.Number("LeftHandExtraFingerTip", 0.5);
    RightHandThumbTip = make.Number("RightHandThumbTip", 0.5);
    RightHandIndexTip = make.Number("RightHandIndexTip", 0.5);
    RightHandMiddleTip = make.Number("RightHandMiddleTip", 0.5);
    RightHandRingTip = make.Number("RightHandRingTip", 0.5);
    RightHandPinkyTip = make.Number("RightHandPinkyTip", 0.5);
    RightHandExtraFingerTip = make.Number("RightHandExtraFingerTip", 0.5);
    LeftFootThumbTip = make.Number("LeftFootThumbTip", 0.5);
    LeftFootIndexTip = make.Number("LeftFootIndexTip", 0.5);
    LeftFootMiddleTip = make.Number("LeftFootMiddleTip", 0.5);
    LeftFootRingTip = make.Number("LeftFootRingTip", 0.5);
    LeftFootPinkyTip = make.Number("LeftFootPinkyTip", 0.5);
    LeftFootExtraFingerTip = make.Number("LeftFootExtraFingerTip", 0.5);
    RightFootThumbTip = make.Number("RightFootThumbTip", 0.5);
    RightFootIndexTip = make.Number("RightFootIndexTip", 0.5);
    RightFootMiddleTip = make.Number("RightFootMiddleTip", 0.5);
    RightFootRingTip = make.Number("RightFootRingTip", 0.5);
    RightFootPinkyTip = make.Number("RightFootPinkyTip", 0.5);
    RightFootExtraFingerTip = make.Number("RightFootExtraFingerTip", 0.5);
    // Starts switched on, unlike the finger contact switches for foot and hand below, which start
    // at false.
    FingerSolving = make.Bool("FingerSolving", true);
    FootFingerContact = make.Bool("FootFingerContact", false);
    FootContactType = make.Enum("FootContactType", FbxCharacterFootContactType::eNormal, kFootContactLabels);
    // Starts at Spread, the label at position 1, and not at the first entry. Clearing the value to
    // 0 selects Sticky and does not restore the default; the hand's mode below behaves alike.
    FootFingerContactMode =
        make.Enum("FootFingerContactMode", FbxCharacterFingerContactMode::eSpread, kFingerContactLabels);
    HandFingerContact = make.Bool("HandFingerContact", false);
    HandContactType = make.Enum("HandContactType", FbxCharacterHandContactType::eNormal, kHandContactLabels);
    HandFingerContactMode =
        make.Enum("HandFingerContactMode", FbxCharacterFingerContactMode::eSpread, kFingerContactLabels);
    ContactBehaviour =
        make.Enum("ContactBehaviour", FbxCharacterContactBehaviour::eNeverSync, kContactBehaviourLabels);
    // This and the next three have no row in the parameter table. Code that copies a character by
    // walking the rows does not meet them and has to treat them separately.
    VamVersion = make.Number("VamVersion", 1.0);
    Characterize = make.Bool("Characterize", true);
    // Both locks carry the not-savable flag, so a lock set while working is not meant to be
    // written out with the character. They start unlocked.
    LockXForm = make.Bool("LockXForm", false, kNotSaved);
    LockPick = make.Bool("LockPick", false, kNotSaved);
    // Its row shares the key ShoulderCorrection with an earlier one, so a lookup by key does not
    // reach it. It can be read by row number through GetCharacterPropertyInfo, which then gives
    // ShoulderCorrection as key and RealisticShoulder as valueProperty. The unit is real here and
    // percent in the earlier row.
    RealisticShoulder = make.Number("RealisticShoulder", 0.0, kAnim);
    // Three single numbers and not one vector: each has its own row with component 0, whereas the
    // axes of HipsTOffset share one property.
    CollarStiffnessX = make.Number("CollarStiffnessX", 0.0, kAnim);
    CollarStiffnessY = make.Number("CollarStiffnessY", 0.0, kAnim);
    CollarStiffnessZ = make.Number("CollarStiffnessZ", 0.0, kAnim);
    // Starts at 50 and is listed in percent, between the collar stiffness values and the extension
    // angles, which the table lists as real numbers.
    ExtraCollarRatio = make.Number("ExtraCollarRatio", 50.0, kAnim);
    // The four extension limits start at 180, the same for arms and legs. The table gives their
    // unit as real and not as angle, so code that converts by unit passes these numbers through as
    // they are.
    LeftLegMaxExtensionAngle = make.Number("LeftLegMaxExtensionAngle", 180.0, kAnim);
    RightLegMaxExtensionAngle = make.Number("RightLegMaxExtensionAngle", 180.0, kAnim);
    LeftArmMaxExtensionAngle = make.Number("LeftArmMaxExtensionAngle", 180.0, kAnim);
    RightArmMaxExtensionAngle = make.Number("RightArmMaxExtensionAngle", 180.0, kAnim);
    // The defaults 90 and 110 put the start 20 below the stop. They are two separate properties,
    // so code that moves one has to look at the other to keep that order.
    StretchStartArmsAndLegs = make.Number("StretchStartArmsAndLegs", 90.0, kAnim);
    StretchStopArmsAndLegs = make.Number("StretchStopArmsAndLegs", 110.0, kAnim);
    // All the SnS values are listed in percent and start at 0, except for the two freedoms of
    // spine and neck, which start at 10.
    SnSScaleArmsAndLegs = make.Number("SnSScaleArmsAndLegs", 0.0, kAnim);
    SnSReachLeftWrist = make.Number("SnSReachLeftWrist", 0.0, kAnim);
    SnSReachRightWrist = make.Number("SnSReachRightWrist", 0.0, kAnim);
    SnSReachLeftAnkle = make.Number("SnSReachLeftAnkle", 0.0, kAnim);
    SnSReachRightAnkle = make.Number("SnSReachRightAnkle", 0.0, kAnim);
    SnSScaleSpine = make.Number("SnSScaleSpine", 0.0, kAnim);
    SnSScaleSpineChildren = make.Number("SnSScaleSpineChildren", 0.0, kAnim);
    SnSSpineFreedom = make.Number("SnSSpineFreedom", 10.0, kAnim);
    SnSReachChestEnd = make.Number("SnSReachChestEnd", 0.0, kAnim);
    SnSScaleNeck = make.Number("SnSScaleNeck", 0.0, kAnim);
    SnSNeckFreedom = make.Number("SnSNeckFreedom", 10.0, kAnim);
    SnSReachHead = make.Number("SnSReachHead", 0.0, kAnim);
}

// Gives the upper bound for the row argument of GetCharacterPropertyInfo: a full walk goes from 0
// to this number minus one. It counts rows and not properties, since each of the two offset
// vectors takes three rows.
int FbxCharacter::GetCharacterPropertyCount() {
    return kPropertyInfoCount;
}

// Copies one row into the outputs, for code that walks the whole layout in the order in which it
// is written. Row 3, for example, gives ScaleCompensation as value and key, ScaleCompensationMode
// as mode and mode key, component 0 and the unit eReal. The strings point to constant text in the
// table, so the caller keeps the pointers without copying and must not free them.
bool FbxCharacter::GetCharacterPropertyInfo(const char*& valueProperty, const char*& modeProperty,
                                            FbxCharacterPropertyUnit& unit, int& component, const char*& key,
                                            const char*& keyMode, int row) {
    // Tested before any output is written: for a row of -1 or 199 the caller's variables keep
    // their old contents, so the result has to be checked before they are used.
    if (row < 0 || row >= kPropertyInfoCount) return false;
    const FbxCharacterPropertyInfo& info = kPropertyInfo[row];
    valueProperty = info.mValueProperty;
    modeProperty = info.mModeProperty;
    unit = info.mUnit;
    component = info.mComponent;
    key = info.mKey;
    // In the file a mode goes by the name of its property, so the same pointer is handed out
    // twice. The row Orientation gives OrientationDampingMode for both, although its value uses
    // the shorter key.
    keyMode = info.mModeProperty;
    return true;
}

// Gives the same data as the lookup by row, for code that has read a key from a file and needs the
// property behind it. The key of the mode is not among the outputs, as it equals modeProperty.
// ContactSize, for example, yields FootContactSize with component 0 and the unit eReal.
bool FbxCharacter::GetCharacterPropertyInfoByName(const char*& valueProperty, const char*& modeProperty,
                                                  FbxCharacterPropertyUnit& unit, int& component,
                                                  const char* key) {
    const FbxCharacterPropertyInfo* info = FindCharacterPropertyInfo(key);
    // A null key and an unknown key end here alike, with all the outputs untouched.
    if (!info) return false;
    valueProperty = info->mValueProperty;
    modeProperty = info->mModeProperty;
    unit = info->mUnit;
    component = info->mComponent;
    return true;
}

// Compares the key with one row after another, up to 199 of them, and returns a pointer into the
// static table. The result stays valid for the whole run and is not the caller's to free; null
// means that no row has the key.
const FbxCharacterPropertyInfo* FbxCharacter::FindCharacterPropertyInfo(const char* key) {
    // strcmp may not be given a null pointer, so this test has to stay ahead of the loop.
    if (!key) return nullptr;
    // The comparison is exact and case-sensitive, and it looks at keys alone: MirrorMode finds
    // nothing, Mirror does. Because the loop leaves at the first match, the row order decides
    // between equal keys. Moving the later ShoulderCorrection row ahead of the earlier one would
    // make that key lead to RealisticShoulder.
    for (const FbxCharacterPropertyInfo& info : kPropertyInfo)
        if (std::strcmp(info.mKey, key) == 0) return &info;
    return nullptr;
}

}  // namespace orvan
