/*
 * Holds the fixed vocabulary of character node ids and answers lookups in it, from a position in a
 * group to an entry and from an id or a name back to its position. Two parallel arrays, one of
 * pointers to the group tables and one of their lengths, are indexed by the same group number, and
 * each lookup goes through both. The id and name conversions run the searches first and then fall
 * back on one extra entry that stands outside the groups. All tables are constant, so the methods
 * keep no state and need no order of calls.
 */
#include <cstddef>
#include <cstring>

#include "geometry/character.h"

namespace orvan {

namespace {

/// One entry of a group: the node id, its name and the file format version
/// with which the id came.
struct GroupEntry {
    int mNodeId;
    // Points to a string literal, so a name handed out to a caller stays valid for the whole run
    // and must not be freed.
    const char* mName;
    // Belongs to the single entry, not to the group: the auxiliary and hand groups mix 4000 with
    // 4500, and the roll group mixes 4000 with 4600.
    int mVersion;
};

// The order within each group is part of the format: index-based access and
// every search follow it (the roll group holds 93 before 92, 95 before 94).
const GroupEntry kBaseGroup[] = {
    {0, "Hips", 4000},          {1, "LeftUpLeg", 4000},    {2, "LeftLeg", 4000},   {3, "LeftFoot", 4000},
    {5, "RightUpLeg", 4000},    {6, "RightLeg", 4000},     {7, "RightFoot", 4000}, {9, "Spine", 4000},
    {12, "LeftArm", 4000},      {13, "LeftForeArm", 4000}, {14, "LeftHand", 4000}, {16, "RightArm", 4000},
    {17, "RightForeArm", 4000}, {18, "RightHand", 4000},   {20, "Head", 4000},
};

// An index here says nothing about the id: index 4 is id 19, index 5 is id 98 and index 7 jumps on
// to id 199.
const GroupEntry kAuxiliaryGroup[] = {
    {4, "LeftToeBase", 4000},
    {8, "RightToeBase", 4000},
    {11, "LeftShoulder", 4000},
    {15, "RightShoulder", 4000},
    {19, "Neck", 4000},
    {98, "LeftFingerBase", 4500},
    {99, "RightFingerBase", 4500},
    {199, "LeftShoulderExtra", 4500},
    {200, "RightShoulderExtra", 4500},
};

// The ids are not one run: index 0 is id 10, while indexes 1 to 8 hold ids 29 to 36.
const GroupEntry kSpineGroup[] = {
    {10, "Spine1", 4000}, {29, "Spine2", 4000}, {30, "Spine3", 4000},
    {31, "Spine4", 4000}, {32, "Spine5", 4000}, {33, "Spine6", 4000},
    {34, "Spine7", 4000}, {35, "Spine8", 4000}, {36, "Spine9", 4000},
};

// The first eight entries, ids 21 to 28, carry version 4000 and the eight "Ex" entries after them
// carry 4600.
const GroupEntry kRollGroup[] = {
    {21, "LeftUpLegRoll", 4000},     {22, "LeftLegRoll", 4000},      {23, "RightUpLegRoll", 4000},
    {24, "RightLegRoll", 4000},      {25, "LeftArmRoll", 4000},      {26, "LeftForeArmRoll", 4000},
    {27, "RightArmRoll", 4000},      {28, "RightForeArmRoll", 4000}, {88, "LeftUpLegRollEx", 4600},
    {89, "LeftLegRollEx", 4600},     {90, "RightUpLegRollEx", 4600}, {91, "RightLegRollEx", 4600},
    {93, "LeftForeArmRollEx", 4600}, {92, "LeftArmRollEx", 4600},    {95, "RightForeArmRollEx", 4600},
    {94, "RightArmRollEx", 4600},
};

const GroupEntry kSpecialGroup[] = {
    {70, "HipsTranslation", 4000},
};

// Three joints per finger come first (indexes 0 to 14, ids 37 to 51), and the entries of version
// 4500 follow from index 15. A finger's joints are therefore not adjacent: "LeftHandThumb3" is at
// index 2, but "LeftHandThumb4" is at index 16.
const GroupEntry kLeftHandGroup[] = {
    {37, "LeftHandThumb1", 4000},        {38, "LeftHandThumb2", 4000},
    {39, "LeftHandThumb3", 4000},        {40, "LeftHandIndex1", 4000},
    {41, "LeftHandIndex2", 4000},        {42, "LeftHandIndex3", 4000},
    {43, "LeftHandMiddle1", 4000},       {44, "LeftHandMiddle2", 4000},
    {45, "LeftHandMiddle3", 4000},       {46, "LeftHandRing1", 4000},
    {47, "LeftHandRing2", 4000},         {48, "LeftHandRing3", 4000},
    {49, "LeftHandPinky1", 4000},        {50, "LeftHandPinky2", 4000},
    {51, "LeftHandPinky3", 4000},        {109, "LeftInHandThumb", 4500},
    {110, "LeftHandThumb4", 4500},       {111, "LeftInHandIndex", 4500},
    {112, "LeftHandIndex4", 4500},       {113, "LeftInHandMiddle", 4500},
    {114, "LeftHandMiddle4", 4500},      {115, "LeftInHandRing", 4500},
    {116, "LeftHandRing4", 4500},        {117, "LeftInHandPinky", 4500},
    {118, "LeftHandPinky4", 4500},       {119, "LeftInHandExtraFinger", 4500},
    {120, "LeftHandExtraFinger1", 4500}, {121, "LeftHandExtraFinger2", 4500},
    {122, "LeftHandExtraFinger3", 4500}, {123, "LeftHandExtraFinger4", 4500},
};

// Runs parallel to the left hand: the same index gives the matching joint, with an id higher by
// 15, such as 37 and 52 at index 0 or 123 and 138 at index 29. Code that mirrors by index relies
// on both tables keeping the same order.
const GroupEntry kRightHandGroup[] = {
    {52, "RightHandThumb1", 4000},        {53, "RightHandThumb2", 4000},
    {54, "RightHandThumb3", 4000},        {55, "RightHandIndex1", 4000},
    {56, "RightHandIndex2", 4000},        {57, "RightHandIndex3", 4000},
    {58, "RightHandMiddle1", 4000},       {59, "RightHandMiddle2", 4000},
    {60, "RightHandMiddle3", 4000},       {61, "RightHandRing1", 4000},
    {62, "RightHandRing2", 4000},         {63, "RightHandRing3", 4000},
    {64, "RightHandPinky1", 4000},        {65, "RightHandPinky2", 4000},
    {66, "RightHandPinky3", 4000},        {124, "RightInHandThumb", 4500},
    {125, "RightHandThumb4", 4500},       {126, "RightInHandIndex", 4500},
    {127, "RightHandIndex4", 4500},       {128, "RightInHandMiddle", 4500},
    {129, "RightHandMiddle4", 4500},      {130, "RightInHandRing", 4500},
    {131, "RightHandRing4", 4500},        {132, "RightInHandPinky", 4500},
    {133, "RightHandPinky4", 4500},       {134, "RightInHandExtraFinger", 4500},
    {135, "RightHandExtraFinger1", 4500}, {136, "RightHandExtraFinger2", 4500},
    {137, "RightHandExtraFinger3", 4500}, {138, "RightHandExtraFinger4", 4500},
};

const GroupEntry kPropsGroup[] = {
    {71, "Props0", 4000}, {72, "Props1", 4000}, {73, "Props2", 4000},
    {74, "Props3", 4000}, {75, "Props4", 4000},
};

// Blocks of three alternate between left and right, so a right entry sits three indexes and three
// ids after its left one, as with 77 and 80 for the knees.
const GroupEntry kGameModeParentGroup[] = {
    {76, "GameModeParentLeftHipRoll", 4000},      {77, "GameModeParentLeftKnee", 4000},
    {78, "GameModeParentLeftKneeRoll", 4000},     {79, "GameModeParentRightHipRoll", 4000},
    {80, "GameModeParentRightKnee", 4000},        {81, "GameModeParentRightKneeRoll", 4000},
    {82, "GameModeParentLeftShoulderRoll", 4000}, {83, "GameModeParentLeftElbow", 4000},
    {84, "GameModeParentLeftElbowRoll", 4000},    {85, "GameModeParentRightShoulderRoll", 4000},
    {86, "GameModeParentRightElbow", 4000},       {87, "GameModeParentRightElbowRoll", 4000},
};

// These are the numbered necks; plain "Neck" is id 19 in the auxiliary group.
const GroupEntry kNeckGroup[] = {
    {100, "Neck1", 4500}, {101, "Neck2", 4500}, {102, "Neck3", 4500},
    {103, "Neck4", 4500}, {104, "Neck5", 4500}, {105, "Neck6", 4500},
    {106, "Neck7", 4500}, {107, "Neck8", 4500}, {108, "Neck9", 4500},
};

// Unlike the hands, each toe is one block of five, the "InFoot" entry followed by joints 1 to 4,
// and the id is 139 plus the index: "LeftFootIndex2" at index 7 is id 146.
const GroupEntry kLeftFootGroup[] = {
    {139, "LeftInFootThumb", 4500},      {140, "LeftFootThumb1", 4500},
    {141, "LeftFootThumb2", 4500},       {142, "LeftFootThumb3", 4500},
    {143, "LeftFootThumb4", 4500},       {144, "LeftInFootIndex", 4500},
    {145, "LeftFootIndex1", 4500},       {146, "LeftFootIndex2", 4500},
    {147, "LeftFootIndex3", 4500},       {148, "LeftFootIndex4", 4500},
    {149, "LeftInFootMiddle", 4500},     {150, "LeftFootMiddle1", 4500},
    {151, "LeftFootMiddle2", 4500},      {152, "LeftFootMiddle3", 4500},
    {153, "LeftFootMiddle4", 4500},      {154, "LeftInFootRing", 4500},
    {155, "LeftFootRing1", 4500},        {156, "LeftFootRing2", 4500},
    {157, "LeftFootRing3", 4500},        {158, "LeftFootRing4", 4500},
    {159, "LeftInFootPinky", 4500},      {160, "LeftFootPinky1", 4500},
    {161, "LeftFootPinky2", 4500},       {162, "LeftFootPinky3", 4500},
    {163, "LeftFootPinky4", 4500},       {164, "LeftInFootExtraFinger", 4500},
    {165, "LeftFootExtraFinger1", 4500}, {166, "LeftFootExtraFinger2", 4500},
    {167, "LeftFootExtraFinger3", 4500}, {168, "LeftFootExtraFinger4", 4500},
};

// Same order as the left foot, with each id higher by 30.
const GroupEntry kRightFootGroup[] = {
    {169, "RightInFootThumb", 4500},      {170, "RightFootThumb1", 4500},
    {171, "RightFootThumb2", 4500},       {172, "RightFootThumb3", 4500},
    {173, "RightFootThumb4", 4500},       {174, "RightInFootIndex", 4500},
    {175, "RightFootIndex1", 4500},       {176, "RightFootIndex2", 4500},
    {177, "RightFootIndex3", 4500},       {178, "RightFootIndex4", 4500},
    {179, "RightInFootMiddle", 4500},     {180, "RightFootMiddle1", 4500},
    {181, "RightFootMiddle2", 4500},      {182, "RightFootMiddle3", 4500},
    {183, "RightFootMiddle4", 4500},      {184, "RightInFootRing", 4500},
    {185, "RightFootRing1", 4500},        {186, "RightFootRing2", 4500},
    {187, "RightFootRing3", 4500},        {188, "RightFootRing4", 4500},
    {189, "RightInFootPinky", 4500},      {190, "RightFootPinky1", 4500},
    {191, "RightFootPinky2", 4500},       {192, "RightFootPinky3", 4500},
    {193, "RightFootPinky4", 4500},       {194, "RightInFootExtraFinger", 4500},
    {195, "RightFootExtraFinger1", 4500}, {196, "RightFootExtraFinger2", 4500},
    {197, "RightFootExtraFinger3", 4500}, {198, "RightFootExtraFinger4", 4500},
};

// The hand contacts do not follow the foot contacts in id order: indexes 1 and 2 are ids 69 and
// 96.
const GroupEntry kFloorContactGroup[] = {
    {68, "LeftFloorContact", 4000},
    {69, "RightFloorContact", 4000},
    {96, "LeftHandFloorContact", 4000},
    {97, "RightHandFloorContact", 4000},
};
// The position in this array is the group number callers use, so the order must match that of
// kGroupCounts below. Arrays decay to pointers here and lose their length, which is why the counts
// are kept separately.
const GroupEntry* const kGroups[eFbxCharacterGroupCount] = {
    kBaseGroup,     kAuxiliaryGroup, kSpineGroup,        kRollGroup,           kSpecialGroup,
    kLeftHandGroup, kRightHandGroup, kPropsGroup,        kGameModeParentGroup, kNeckGroup,
    kLeftFootGroup, kRightFootGroup, kFloorContactGroup,
};

// Binds to the array itself, so N is deduced from its type: 15 for the base group and 1 for the
// special group. Passing a decayed pointer, such as an element of kGroups, does not compile.
template <size_t N>
constexpr int CountOf(const GroupEntry (&)[N]) {
    return static_cast<int>(N);
}

// Taken from the arrays themselves, so that no count can run past its group.
const int kGroupCounts[eFbxCharacterGroupCount] = {
    CountOf(kBaseGroup),         CountOf(kAuxiliaryGroup), CountOf(kSpineGroup),
    CountOf(kRollGroup),         CountOf(kSpecialGroup),   CountOf(kLeftHandGroup),
    CountOf(kRightHandGroup),    CountOf(kPropsGroup),     CountOf(kGameModeParentGroup),
    CountOf(kNeckGroup),         CountOf(kLeftFootGroup),  CountOf(kRightFootGroup),
    CountOf(kFloorContactGroup),
};

// The name of the one id without a group entry. The id and name conversions below test for it by
// hand, while index access and the group searches cannot reach it.
const char kReferenceName[] = "Reference";
constexpr int kReferenceVersion = 4000;

// The single bounds check for access by position; null means that either number is out of range.
const GroupEntry* EntryAt(int group, int index) {
    // The group is tested before the index because kGroupCounts[group] may only be read once the
    // group is known to be valid.
    if (group < 0 || group >= eFbxCharacterGroupCount || index < 0 || index >= kGroupCounts[group])
        return nullptr;
    return &kGroups[group][index];
}

}  // namespace

int FbxCharacter::GetCharacterGroupCount(int group) {
    return group >= 0 && group < eFbxCharacterGroupCount ? kGroupCounts[group] : -1;
}

// The -1 for a bad position cannot be mistaken for an id, since the ids in the tables start at 0.
int FbxCharacter::GetCharacterGroupElementByIndex(int group, int index) {
    const GroupEntry* entry = EntryAt(group, index);
    return entry ? entry->mNodeId : -1;
}

const char* FbxCharacter::GetCharacterGroupNameByIndex(int group, int index) {
    const GroupEntry* entry = EntryAt(group, index);
    return entry ? entry->mName : nullptr;
}

int FbxCharacter::GetCharacterGroupVersionByIndex(int group, int index) {
    const GroupEntry* entry = EntryAt(group, index);
    return entry ? entry->mVersion : -1;
}

// Linear search with an exact strcmp. `group` is both input and output when `limitGroups` is set:
// a hit overwrites the limit, so a caller that searches again must set it anew. For "Neck" with a
// limit of 2, the answer is group 1, index 4; with a limit of 0 the search fails and `group` stays
// 0.
bool FbxCharacter::FindCharacterGroupIndexByName(const char* name, bool limitGroups, int& group, int& index) {
    // strcmp must not receive null; as no entry has an empty name, a null name simply finds
    // nothing.
    if (!name) name = "";
    int last = eFbxCharacterGroupCount - 1;
    // The limit is copied before `group` can be overwritten, and values past the last group leave
    // the full range in place. A negative limit makes `last` negative, so the loop does not run
    // and the search fails.
    if (limitGroups && group < last) last = group;
    for (int g = 0; g <= last; ++g) {
        for (int i = 0; i < kGroupCounts[g]; ++i) {
            if (std::strcmp(kGroups[g][i].mName, name) == 0) {
                group = g;
                index = i;
                return true;
            }
        }
    }
    return false;
}

// Each id occurs once across all the tables, so the first match is the only one. Id 93, for
// example, gives group 3, index 12, and any id outside the tables, negative ones included, runs
// through to false.
bool FbxCharacter::FindCharacterGroupIndexByElement(int nodeId, int& group, int& index) {
    for (int g = 0; g < eFbxCharacterGroupCount; ++g) {
        for (int i = 0; i < kGroupCounts[g]; ++i) {
            if (kGroups[g][i].mNodeId == nodeId) {
                group = g;
                index = i;
                return true;
            }
        }
    }
    return false;
}

bool FbxCharacter::GetCharacterNodeNameFromNodeId(int nodeId, const char*& name) {
    int group = 0, index = 0;
    // The search has just produced a valid pair, so the tables are indexed directly, without
    // EntryAt.
    if (FindCharacterGroupIndexByElement(nodeId, group, index)) {
        name = kGroups[group][index].mName;
        return true;
    }
    // Reached only when no group has the id; the output is written after this test, so an unknown
    // id leaves it untouched.
    if (nodeId != kFbxCharacterReferenceNodeId) return false;
    name = kReferenceName;
    return true;
}

bool FbxCharacter::GetCharacterNodeVersionFromNodeId(int nodeId, int& version) {
    int group = 0, index = 0;
    if (FindCharacterGroupIndexByElement(nodeId, group, index)) {
        version = kGroups[group][index].mVersion;
        return true;
    }
    if (nodeId != kFbxCharacterReferenceNodeId) return false;
    version = kReferenceVersion;
    return true;
}

// The reverse of GetCharacterNodeNameFromNodeId: "Hips" gives 0 and that id gives "Hips" again.
// Zero is a valid id, so callers have to go by the returned bool.
bool FbxCharacter::GetCharacterNodeIdFromNodeName(const char* name, int& nodeId) {
    int group = 0, index = 0;
    // With the limit off, the 0 in `group` is ignored and all groups are searched.
    if (FindCharacterGroupIndexByName(name, false, group, index)) {
        nodeId = kGroups[group][index].mNodeId;
        return true;
    }
    // The search accepts a null name, but this second strcmp does not, so null is ruled out first.
    if (!name || std::strcmp(name, kReferenceName) != 0) return false;
    nodeId = kFbxCharacterReferenceNodeId;
    return true;
}

}  // namespace orvan
