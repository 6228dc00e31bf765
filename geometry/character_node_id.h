#pragma once

#include <cstdint>

namespace orvan {

/// The thirteen groups into which the character node ids are sorted, in
/// the order in which every search walks them.
enum FbxCharacterGroupId : int32_t {
    eFbxCharacterGroupBase = 0,
    eFbxCharacterGroupAuxiliary = 1,
    eFbxCharacterGroupSpine = 2,
    eFbxCharacterGroupRoll = 3,
    eFbxCharacterGroupSpecial = 4,
    eFbxCharacterGroupLeftHand = 5,
    eFbxCharacterGroupRightHand = 6,
    eFbxCharacterGroupProps = 7,
    eFbxCharacterGroupGameModeParent = 8,
    eFbxCharacterGroupNeck = 9,
    eFbxCharacterGroupLeftFoot = 10,
    eFbxCharacterGroupRightFoot = 11,
    eFbxCharacterGroupFloorContact = 12,
    eFbxCharacterGroupCount = 13
};

/// Character node ids run from 0 to 200; "Reference" is the one id that
/// belongs to no group.
constexpr int kFbxCharacterNodeIdCount = 201;
constexpr int kFbxCharacterReferenceNodeId = 67;

}  // namespace orvan
