#pragma once

#include <cstdint>

#include "core/fbx_string.h"
#include "core/vector.h"
#include "geometry/character_node_id.h"
#include "geometry/constraint.h"
#include "geometry/control_set.h"
#include "nodes/node.h"

namespace orvan {

/// Values of "Posture".
enum class FbxCharacterPosture : int32_t { eBiped = 0, eQuadruped = 1 };
/// Values of the compensation, damping and most stabilization modes.
enum class FbxCharacterOffAutoUserMode : int32_t { eOff = 0, eAuto = 1, eUser = 2 };
/// Values of the displacement-memory, displacement-damping and the
/// stabilization time and perimeter modes.
enum class FbxCharacterAutoUserMode : int32_t { eAuto = 0, eUser = 1 };
/// Values of "RollExtractionMode".
enum class FbxCharacterRollExtractionMode : int32_t { eRelative = 0, eAbsolute = 1 };
/// Values of "FootFloorPivot" and "HandFloorPivot".
enum class FbxCharacterFloorPivot : int32_t { eAuto = 0, eAnkle = 1, eToes = 2 };
/// Values of "FootContactType".
enum class FbxCharacterFootContactType : int32_t { eNormal = 0, eAnkle = 1, eToeBase = 2, eHoof = 3 };
/// Values of "HandContactType".
enum class FbxCharacterHandContactType : int32_t { eNormal = 0, eWrist = 1, eFingerBase = 2, eHoof = 3 };
/// Values of "FootFingerContactMode" and "HandFingerContactMode".
enum class FbxCharacterFingerContactMode : int32_t { eSticky = 0, eSpread = 1, eStickyAndSpread = 2 };
/// Values of "HipsTranslationMode".
enum class FbxCharacterHipsTranslationMode : int32_t { eWorldRigid = 0, eBodyRigid = 1 };
/// Values of "ContactBehaviour".
enum class FbxCharacterContactBehaviour : int32_t { eNeverSync = 0, eSyncOnKey = 1, eAlwaysSync = 2 };

/// The unit in which a parameter of the older file layout is expressed.
enum class FbxCharacterPropertyUnit : int32_t {
    eNone = 0,
    ePercent = 1,
    eTime = 2,
    eLength = 3,
    eAngle = 4,
    eEnum = 5,
    eReal = 6
};

/// One row of the table that maps a parameter of the older file layout to
/// the character properties holding its mode and its value ("" for none).
struct FbxCharacterPropertyInfo {
    const char* mKey;
    const char* mModeProperty;
    const char* mValueProperty;
    /// The component of a "Vector" value property; 0 otherwise.
    int mComponent;
    FbxCharacterPropertyUnit mUnit;
};

/// Where a character takes its input from, as GetInputType answers it.
enum class FbxCharacterInputType : int32_t { eCharacter = 1, eControlSetPlug = 2, eNone = 4 };

/// The link of one character node id: the scene node it maps to (not
/// owned), a template name, offsets and an optional rotation space. Copies
/// and assignments take every field but the property handles, which stay
/// with the record they were made for.
struct FbxCharacterLink {
    FbxCharacterLink() { Reset(); }
    FbxCharacterLink(const FbxCharacterLink& other) { *this = other; }
    FbxCharacterLink& operator=(const FbxCharacterLink& other);
    /// The defaults: no node, no name, zero offsets, unit scaling, no
    /// rotation space, axis length 1, every property handle invalid.
    void Reset();

    FbxNode* mNode;
    FbxString mName;
    FbxVector4 mOffsetT;
    FbxVector4 mOffsetR;
    FbxVector4 mOffsetS;
    FbxVector4 mParentROffset;
    bool mHasRotationSpace;
    FbxLimits mRotationLimits;
    FbxVector4 mPreRotation;
    FbxVector4 mPostRotation;
    int mRotationOrder;
    double mAxisLength;
    /// The character's "<name>Link" property of this id.
    FbxProperty mPropertyLink;
    /// Optional stand-ins for the offsets and the name: a writer that finds
    /// one of the offsets valid takes its value instead of the field.
    FbxProperty mPropertyOffsetT;
    FbxProperty mPropertyOffsetR;
    FbxProperty mPropertyOffsetS;
    FbxProperty mPropertyParentROffset;
    FbxProperty mPropertyName;
};

/// A character rig: a constraint of type 7 that maps the 201 character node
/// ids to scene nodes, keeps its settings for retargeting and solving as
/// typed properties, owns a control set and takes its input from another
/// character or a control set plug. With it come the static vocabulary of
/// the node ids, their groups and the table of the older layout's
/// parameters. Every node it links carries an entry naming the link, so
/// that a destroyed node clears it.
class FbxCharacter : public FbxConstraint {
public:
    static FbxClassId ClassId;

    static FbxCharacter* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxCharacter* Create(FbxObject* container, const char* name);
    /// Null, with nothing left behind, when the control set, a setting or a
    /// link property cannot be made.
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);
    /// Memory and the constructor, without the construction step (no
    /// properties, no link properties) and without flags, plus the control
    /// set every character relies on (GetControlSet answers a reference):
    /// null, with nothing left behind, when either cannot be made.
    static FbxCharacter* AllocateBare(FbxManager& manager, const char* name);

    FbxCharacter(FbxManager* manager, const char* name);
    ~FbxCharacter() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// Only from another character: the property values, every link that
    /// has a node or a name (without its node), the control set's flags and
    /// names, each effector that has a node reset.
    FbxObject& Copy(const FbxObject& other) override;
    /// Type 0: a copy whose control set refers to the clones of this
    /// character's control-set nodes, found in (or added to) `cloneSet`, or
    /// made by a clone manager without one. Other types as the object's.
    FbxObject* Clone(int cloneType = 0, FbxObject* container = nullptr,
                     FbxObjectMap* cloneSet = nullptr) const override;
    /// The properties, version 460, empty links, a new control set, then a
    /// "<name>Link" property per node id, tagged 1000 + id.
    void Construct(const FbxObject* from) override;
    /// The constraint's three properties, then the 236 settings in their
    /// fixed order.
    void ConstructProperties(bool forceSet) override;
    /// Reset, the control set freed, then the object's destruction.
    void Destruct(bool recursive) override;
    /// "Character".
    void GetTypeFlags(FbxStringList& flags) const override;
    /// Refuses a second connection of one source to the root; takes a plug
    /// or a character connected to the root as its input; links or unlinks
    /// a node connected to or disconnected from a link property.
    bool ConnectNotify(const FbxConnectEvent& event) override;
    EType GetConstraintType() const override { return eCharacter; }

    // ---- Links

    /// Stores `link` (every field but the property handles) for the id and
    /// moves the node entry to the new node; with `updateLinkProperty` the
    /// link property's only source becomes the new node. False for an id
    /// above 200 (negative ids included), and false with no node kept when
    /// the node's entry cannot be stored.
    [[nodiscard]] bool SetCharacterLink(unsigned int nodeId, const FbxCharacterLink& link,
                                        bool updateLinkProperty = true);
    /// False above 200 and for a link with neither node nor name.
    [[nodiscard]] bool GetCharacterLink(unsigned int nodeId, FbxCharacterLink* out = nullptr) const;
    /// The character's own record; null above 200.
    FbxCharacterLink* GetCharacterLinkRecord(unsigned int nodeId);
    /// The first source object of the link properties in node-id order, or
    /// null.
    FbxObject* GetLinkedObject() const;
    /// Owned by the character, from its construction to its destruction.
    FbxControlSet& GetControlSet() const { return *mControlSet; }
    /// Forgets `node` in the slot one of its character link entries names,
    /// leaving the node's entries alone: the node's destruction calls this
    /// while it drops them itself.
    void ForgetNode(int linkType, int nodeId, int index, const FbxNode* node);

    // ---- Input

    /// The first source of "SourceObject", or null.
    FbxObject* GetSourceObject() const;
    /// Type 1 with a character or type 2 with a control set plug: the object
    /// becomes "SourceObject" and "Character" or "ControlSet". Anything else
    /// changes nothing.
    void SetInput(int inputType, FbxObject* object);
    FbxCharacterInputType GetInputType() const;

    // ---- Version and roll convention

    int GetVersion() const { return mVersion; }
    /// Stores the version and converts the four roll properties whatever
    /// the versions are: SetVersion(0) before writing an older file.
    void SetVersion(int version);
    /// Converts back the roll properties SetVersion converted when the
    /// version is below 460; the version is 460 afterwards in every case.
    void RestoreCurrentVersion();
    bool IsLegacyVersion() const { return mVersion < kCurrentVersion; }
    /// Inverts a roll setting (v to 100 - v for a number, not b for a bool)
    /// and its channel value and keys in every layer of the character's
    /// scene. False, the setting as it was, for an invalid property or when
    /// the new value could not be stored.
    [[nodiscard]] bool ConvertRollProperty(FbxProperty& property);

    /// Empties the names, every link and the control set; the link
    /// properties stay.
    void Reset();

    static constexpr int kCurrentVersion = 460;

    // ---- Node ids and groups. Group and index outside the tables give -1
    // (ids and versions) or null (names); a failed search leaves every
    // output unchanged.

    static int GetCharacterGroupCount(int group);
    static int GetCharacterGroupElementByIndex(int group, int index);
    static const char* GetCharacterGroupNameByIndex(int group, int index);
    static int GetCharacterGroupVersionByIndex(int group, int index);
    /// The first entry named `name` (case-sensitive; null is ""), searched
    /// group by group. With `limitGroups` only groups 0 to the value `group`
    /// holds on entry are searched, all of them when that is above 12.
    [[nodiscard]] static bool FindCharacterGroupIndexByName(const char* name, bool limitGroups, int& group,
                                                            int& index);
    [[nodiscard]] static bool FindCharacterGroupIndexByElement(int nodeId, int& group, int& index);
    /// "Reference" for id 67, which no group holds.
    [[nodiscard]] static bool GetCharacterNodeNameFromNodeId(int nodeId, const char*& name);
    /// 4000 for id 67.
    [[nodiscard]] static bool GetCharacterNodeVersionFromNodeId(int nodeId, int& version);
    /// 67 for "Reference".
    [[nodiscard]] static bool GetCharacterNodeIdFromNodeName(const char* name, int& nodeId);

    // ---- Parameters of the older layout

    /// 199: the rows of the parameter table.
    static int GetCharacterPropertyCount();
    /// Copies the row's fields (`keyMode` receives the mode property too);
    /// a row outside 0..198 leaves every output unchanged and answers false.
    [[nodiscard]] static bool GetCharacterPropertyInfo(const char*& valueProperty, const char*& modeProperty,
                                                       FbxCharacterPropertyUnit& unit, int& component,
                                                       const char*& key, const char*& keyMode, int row);
    /// The row of the first equal key; the outputs stay unchanged, and the
    /// answer is false, when no row has it.
    [[nodiscard]] static bool GetCharacterPropertyInfoByName(const char*& valueProperty,
                                                             const char*& modeProperty,
                                                             FbxCharacterPropertyUnit& unit, int& component,
                                                             const char* key);
    /// The first row whose key is `key` (case-sensitive), or null.
    static const FbxCharacterPropertyInfo* FindCharacterPropertyInfo(const char* key);

    // ---- Settings, in creation order

    FbxProperty SourceObject;
    FbxProperty DestinationObject;
    FbxProperty Actor;
    FbxProperty Character;
    FbxProperty ControlSet;
    FbxPropertyT<int32_t> PullIterationCount;
    FbxPropertyT<FbxCharacterPosture> Posture;
    FbxPropertyT<bool> ForceActorSpace;
    FbxPropertyT<double> ScaleCompensation;
    FbxPropertyT<FbxCharacterOffAutoUserMode> ScaleCompensationMode;
    FbxPropertyT<double> HipsHeightCompensation;
    FbxPropertyT<FbxCharacterOffAutoUserMode> HipsHeightCompensationMode;
    FbxPropertyT<double> AnkleHeightCompensation;
    FbxPropertyT<FbxCharacterOffAutoUserMode> AnkleHeightCompensationMode;
    FbxPropertyT<double> AnkleProximityCompensation;
    FbxPropertyT<FbxCharacterOffAutoUserMode> AnkleProximityCompensationMode;
    FbxPropertyT<double> MassCenterCompensation;
    FbxPropertyT<bool> ApplyLimits;
    FbxPropertyT<double> ChestReduction;
    FbxPropertyT<double> CollarReduction;
    FbxPropertyT<double> NeckReduction;
    FbxPropertyT<double> HeadReduction;
    FbxPropertyT<double> ReachActorLeftAnkle;
    FbxPropertyT<double> ReachActorRightAnkle;
    FbxPropertyT<double> ReachActorLeftKnee;
    FbxPropertyT<double> ReachActorRightKnee;
    FbxPropertyT<double> ReachActorChest;
    FbxPropertyT<double> ReachActorHead;
    FbxPropertyT<double> ReachActorLeftWrist;
    FbxPropertyT<double> ReachActorRightWrist;
    FbxPropertyT<double> ReachActorLeftElbow;
    FbxPropertyT<double> ReachActorRightElbow;
    FbxPropertyT<double> ReachActorLeftFingerBase;
    FbxPropertyT<double> ReachActorRightFingerBase;
    FbxPropertyT<double> ReachActorLeftToesBase;
    FbxPropertyT<double> ReachActorRightToesBase;
    FbxPropertyT<double> ReachActorLeftFingerBaseRotation;
    FbxPropertyT<double> ReachActorRightFingerBaseRotation;
    FbxPropertyT<double> ReachActorLeftToesBaseRotation;
    FbxPropertyT<double> ReachActorRightToesBaseRotation;
    FbxPropertyT<double> ReachActorLeftAnkleRotation;
    FbxPropertyT<double> ReachActorRightAnkleRotation;
    FbxPropertyT<double> ReachActorHeadRotation;
    FbxPropertyT<double> ReachActorLeftWristRotation;
    FbxPropertyT<double> ReachActorRightWristRotation;
    FbxPropertyT<double> ReachActorChestRotation;
    FbxPropertyT<double> ReachActorLowerChestRotation;
    FbxPropertyT<FbxDouble3> HipsTOffset;
    FbxPropertyT<FbxDouble3> ChestTOffset;
    FbxPropertyT<double> LeftUpLegRoll;
    FbxPropertyT<bool> LeftUpLegRollMode;
    FbxPropertyT<double> LeftLegRoll;
    FbxPropertyT<bool> LeftLegRollMode;
    FbxPropertyT<double> RightUpLegRoll;
    FbxPropertyT<bool> RightUpLegRollMode;
    FbxPropertyT<double> RightLegRoll;
    FbxPropertyT<bool> RightLegRollMode;
    FbxPropertyT<double> LeftArmRoll;
    FbxPropertyT<bool> LeftArmRollMode;
    FbxPropertyT<double> LeftForeArmRoll;
    FbxPropertyT<bool> LeftForeArmRollMode;
    FbxPropertyT<double> RightArmRoll;
    FbxPropertyT<bool> RightArmRollMode;
    FbxPropertyT<double> RightForeArmRoll;
    FbxPropertyT<bool> RightForeArmRollMode;
    FbxPropertyT<double> LeftUpLegRollEx;
    FbxPropertyT<bool> LeftUpLegRollExMode;
    FbxPropertyT<double> LeftLegRollEx;
    FbxPropertyT<bool> LeftLegRollExMode;
    FbxPropertyT<double> RightUpLegRollEx;
    FbxPropertyT<bool> RightUpLegRollExMode;
    FbxPropertyT<double> RightLegRollEx;
    FbxPropertyT<bool> RightLegRollExMode;
    FbxPropertyT<double> LeftArmRollEx;
    FbxPropertyT<bool> LeftArmRollExMode;
    FbxPropertyT<double> LeftForeArmRollEx;
    FbxPropertyT<bool> LeftForeArmRollExMode;
    FbxPropertyT<double> RightArmRollEx;
    FbxPropertyT<bool> RightArmRollExMode;
    FbxPropertyT<double> RightForeArmRollEx;
    FbxPropertyT<bool> RightForeArmRollExMode;
    FbxPropertyT<FbxCharacterRollExtractionMode> RollExtractionMode;
    FbxPropertyT<bool> FootFloorContact;
    FbxPropertyT<bool> FootAutomaticToes;
    FbxPropertyT<FbxCharacterFloorPivot> FootFloorPivot;
    FbxPropertyT<double> FootBottomToAnkle;
    FbxPropertyT<double> FootBackToAnkle;
    FbxPropertyT<double> FootMiddleToAnkle;
    FbxPropertyT<double> FootFrontToMiddle;
    FbxPropertyT<double> FootInToAnkle;
    FbxPropertyT<double> FootOutToAnkle;
    FbxPropertyT<double> FootContactSize;
    FbxPropertyT<double> FootContactStiffness;
    FbxPropertyT<double> FootFingerContactRollStiffness;
    FbxPropertyT<bool> HandFloorContact;
    FbxPropertyT<bool> HandAutomaticFingers;
    FbxPropertyT<FbxCharacterFloorPivot> HandFloorPivot;
    FbxPropertyT<double> HandBottomToWrist;
    FbxPropertyT<double> HandBackToWrist;
    FbxPropertyT<double> HandMiddleToWrist;
    FbxPropertyT<double> HandFrontToMiddle;
    FbxPropertyT<double> HandInToWrist;
    FbxPropertyT<double> HandOutToWrist;
    FbxPropertyT<double> HandContactSize;
    FbxPropertyT<double> HandContactStiffness;
    FbxPropertyT<double> HandFingerContactRollStiffness;
    FbxPropertyT<double> CtrlPullLeftToeBase;
    FbxPropertyT<double> CtrlPullLeftFoot;
    FbxPropertyT<double> CtrlPullLeftKnee;
    FbxPropertyT<double> CtrlPullRightToeBase;
    FbxPropertyT<double> CtrlPullRightFoot;
    FbxPropertyT<double> CtrlPullRightKnee;
    FbxPropertyT<double> CtrlPullLeftFingerBase;
    FbxPropertyT<double> CtrlPullLeftHand;
    FbxPropertyT<double> CtrlPullLeftElbow;
    FbxPropertyT<double> CtrlPullRightFingerBase;
    FbxPropertyT<double> CtrlPullRightHand;
    FbxPropertyT<double> CtrlPullRightElbow;
    FbxPropertyT<double> CtrlChestPullLeftHand;
    FbxPropertyT<double> CtrlChestPullRightHand;
    FbxPropertyT<double> CtrlPullHead;
    FbxPropertyT<double> CtrlResistHipsPosition;
    FbxPropertyT<double> CtrlEnforceGravity;
    FbxPropertyT<double> CtrlResistHipsOrientation;
    FbxPropertyT<double> CtrlResistChestPosition;
    FbxPropertyT<double> CtrlResistChestOrientation;
    FbxPropertyT<double> CtrlResistLeftCollar;
    FbxPropertyT<double> CtrlResistRightCollar;
    FbxPropertyT<double> CtrlResistLeftKnee;
    FbxPropertyT<double> CtrlResistMaximumExtensionLeftKnee;
    FbxPropertyT<double> CtrlResistCompressionFactorLeftKnee;
    FbxPropertyT<double> CtrlResistRightKnee;
    FbxPropertyT<double> CtrlResistMaximumExtensionRightKnee;
    FbxPropertyT<double> CtrlResistCompressionFactorRightKnee;
    FbxPropertyT<double> CtrlResistLeftElbow;
    FbxPropertyT<double> CtrlResistMaximumExtensionLeftElbow;
    FbxPropertyT<double> CtrlResistCompressionFactorLeftElbow;
    FbxPropertyT<double> CtrlResistRightElbow;
    FbxPropertyT<double> CtrlResistMaximumExtensionRightElbow;
    FbxPropertyT<double> CtrlResistCompressionFactorRightElbow;
    FbxPropertyT<double> CtrlSpineStiffness;
    FbxPropertyT<double> CtrlNeckStiffness;
    FbxPropertyT<bool> MirrorMode;
    FbxPropertyT<double> ShoulderCorrection;
    FbxPropertyT<bool> LeftKneeKillPitch;
    FbxPropertyT<bool> RightKneeKillPitch;
    FbxPropertyT<bool> LeftElbowKillPitch;
    FbxPropertyT<bool> RightElbowKillPitch;
    FbxPropertyT<FbxCharacterHipsTranslationMode> HipsTranslationMode;
    FbxPropertyT<bool> WriteReference;
    FbxPropertyT<bool> SyncMode;
    FbxPropertyT<double> Damping;
    FbxPropertyT<double> OrientationDamping;
    FbxPropertyT<FbxCharacterOffAutoUserMode> OrientationDampingMode;
    FbxPropertyT<double> DisplacementDamping;
    FbxPropertyT<FbxCharacterOffAutoUserMode> DisplacementDampingMode;
    FbxPropertyT<double> DisplacementMemory;
    FbxPropertyT<FbxCharacterAutoUserMode> DisplacementMemoryMode;
    FbxPropertyT<double> HipsDisplacementDamping;
    FbxPropertyT<FbxCharacterAutoUserMode> HipsDisplacementDampingMode;
    FbxPropertyT<double> AnkleDisplacementDamping;
    FbxPropertyT<FbxCharacterAutoUserMode> AnkleDisplacementDampingMode;
    FbxPropertyT<double> WristDisplacementDamping;
    FbxPropertyT<FbxCharacterAutoUserMode> WristDisplacementDampingMode;
    FbxPropertyT<double> Stabilization;
    FbxPropertyT<double> AnkleStabilizationTime;
    FbxPropertyT<FbxCharacterAutoUserMode> AnkleStabilizationTimeMode;
    FbxPropertyT<double> AnkleStabilizationPerimeter;
    FbxPropertyT<FbxCharacterAutoUserMode> AnkleStabilizationPerimeterMode;
    FbxPropertyT<double> AnkleStabilizationAngularPerimeter;
    FbxPropertyT<FbxCharacterOffAutoUserMode> AnkleStabilizationAngularPerimeterMode;
    FbxPropertyT<double> AnkleStabilizationFloorProximity;
    FbxPropertyT<FbxCharacterOffAutoUserMode> AnkleStabilizationFloorProximityMode;
    FbxPropertyT<double> AnkleStabilizationDamping;
    FbxPropertyT<FbxCharacterOffAutoUserMode> AnkleStabilizationDampingMode;
    FbxPropertyT<double> AnkleStabilizationRecoveryTime;
    FbxPropertyT<FbxCharacterOffAutoUserMode> AnkleStabilizationRecoveryTimeMode;
    FbxPropertyT<double> LeftHandThumbTip;
    FbxPropertyT<double> LeftHandIndexTip;
    FbxPropertyT<double> LeftHandMiddleTip;
    FbxPropertyT<double> LeftHandRingTip;
    FbxPropertyT<double> LeftHandPinkyTip;
    FbxPropertyT<double> LeftHandExtraFingerTip;
    FbxPropertyT<double> RightHandThumbTip;
    FbxPropertyT<double> RightHandIndexTip;
    FbxPropertyT<double> RightHandMiddleTip;
    FbxPropertyT<double> RightHandRingTip;
    FbxPropertyT<double> RightHandPinkyTip;
    FbxPropertyT<double> RightHandExtraFingerTip;
    FbxPropertyT<double> LeftFootThumbTip;
    FbxPropertyT<double> LeftFootIndexTip;
    FbxPropertyT<double> LeftFootMiddleTip;
    FbxPropertyT<double> LeftFootRingTip;
    FbxPropertyT<double> LeftFootPinkyTip;
    FbxPropertyT<double> LeftFootExtraFingerTip;
    FbxPropertyT<double> RightFootThumbTip;
    FbxPropertyT<double> RightFootIndexTip;
    FbxPropertyT<double> RightFootMiddleTip;
    FbxPropertyT<double> RightFootRingTip;
    FbxPropertyT<double> RightFootPinkyTip;
    FbxPropertyT<double> RightFootExtraFingerTip;
    FbxPropertyT<bool> FingerSolving;
    FbxPropertyT<bool> FootFingerContact;
    FbxPropertyT<FbxCharacterFootContactType> FootContactType;
    FbxPropertyT<FbxCharacterFingerContactMode> FootFingerContactMode;
    FbxPropertyT<bool> HandFingerContact;
    FbxPropertyT<FbxCharacterHandContactType> HandContactType;
    FbxPropertyT<FbxCharacterFingerContactMode> HandFingerContactMode;
    FbxPropertyT<FbxCharacterContactBehaviour> ContactBehaviour;
    FbxPropertyT<double> VamVersion;
    FbxPropertyT<bool> Characterize;
    FbxPropertyT<bool> LockXForm;
    FbxPropertyT<bool> LockPick;
    FbxPropertyT<double> RealisticShoulder;
    FbxPropertyT<double> CollarStiffnessX;
    FbxPropertyT<double> CollarStiffnessY;
    FbxPropertyT<double> CollarStiffnessZ;
    FbxPropertyT<double> ExtraCollarRatio;
    FbxPropertyT<double> LeftLegMaxExtensionAngle;
    FbxPropertyT<double> RightLegMaxExtensionAngle;
    FbxPropertyT<double> LeftArmMaxExtensionAngle;
    FbxPropertyT<double> RightArmMaxExtensionAngle;
    FbxPropertyT<double> StretchStartArmsAndLegs;
    FbxPropertyT<double> StretchStopArmsAndLegs;
    FbxPropertyT<double> SnSScaleArmsAndLegs;
    FbxPropertyT<double> SnSReachLeftWrist;
    FbxPropertyT<double> SnSReachRightWrist;
    FbxPropertyT<double> SnSReachLeftAnkle;
    FbxPropertyT<double> SnSReachRightAnkle;
    FbxPropertyT<double> SnSScaleSpine;
    FbxPropertyT<double> SnSScaleSpineChildren;
    FbxPropertyT<double> SnSSpineFreedom;
    FbxPropertyT<double> SnSReachChestEnd;
    FbxPropertyT<double> SnSScaleNeck;
    FbxPropertyT<double> SnSNeckFreedom;
    FbxPropertyT<double> SnSReachHead;

private:
    /// The control-set node's counterpart in a clone: through the clone set
    /// when there is one, else through a clone manager.
    static FbxNode* CloneOfNode(FbxNode* node, FbxObject* container, FbxObjectMap* cloneSet);

    int mVersion;
    // Which of the four rolls SetVersion converted, one bit each: a roll
    // whose value could not be stored is not converted back either.
    unsigned mConvertedRolls;
    FbxCharacterLink mLinks[kFbxCharacterNodeIdCount];
    FbxControlSet* mControlSet;
};

}  // namespace orvan
