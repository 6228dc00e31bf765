/*
 * Writes a character's links as nested field blocks, first the blocks that stand for one node,
 * then the blocks that gather a group of nodes. Both kinds end in the same link writer, which
 * looks up the record by node id, refreshes its offsets from the properties and adds the rotation
 * space when the record has one. One test decides throughout whether a link is written, so a node
 * outside the scene is left out unless a template name stands for it. Writing therefore changes
 * the character's records, though not its properties.
 */
#include "writers/common/character_fields.h"

#include "core/vector.h"
#include "geometry/character.h"
#include "io/fbx/field_file.h"
#include "nodes/limits.h"
#include "nodes/node.h"
#include "object/property.h"

namespace orvan {

namespace {

/// The single-node blocks before the groups, with their character node ids.
const struct {
    const char* mName;
    int mNodeId;
} kSingleNodeBlocks[] = {
    {"REFERENCE", kFbxCharacterReferenceNodeId},
    {"LEFT_FLOOR", 68},
    {"RIGHT_FLOOR", 69},
    {"LEFT_HANDFLOOR", 96},
    {"RIGHT_HANDFLOOR", 97}};

/// The groups in file order; group 8 has no block of its own.
const struct {
    const char* mName;
    // These numbers do not follow the file order: group 9 comes fourth and group 7 last. Name and
    // number must stay paired when an entry is moved.
    int mGroup;
} kGroupBlocks[] = {{"BASE", 0},      {"AUXILIARY", 1}, {"SPINE", 2},     {"NECK", 9},
                    {"ROLL", 3},      {"SPECIAL", 4},   {"LEFTHAND", 5},  {"RIGHTHAND", 6},
                    {"LEFTFOOT", 10}, {"RIGHTFOOT", 11}, {"PROPS", 7}};

/// A link is written when its node lies in the scene being written, or when
/// a template name stands for the node.
bool IsLinkWritable(const FbxCharacterLink& link, const FbxScene* scene) {
    // With a null scene no node counts as present, and only links with a template name are
    // written.
    const bool present = scene && link.mNode && link.mNode->GetScene() == scene;
    return present || !link.mName.IsEmpty();
}

void TakeOffset(const FbxProperty& property, FbxVector4& offset) {
    // Without a valid property the record's offset stays as it is and is written with that value.
    if (property.IsValid()) offset = FbxVector4(property.GetDouble3());
}

}  // namespace

void FbxWriteCharacterLinkBlocks(FbxFieldFile& file, FbxCharacter* character, const FbxScene* scene) {
    // Readers expect every one of these blocks, even an empty one.
    for (const auto& block : kSingleNodeBlocks) {
        file.FieldWriteBegin(block.mName);
        file.FieldWriteBlockBegin();
        // A link that may not be written adds no fields, which leaves the block open and closed
        // with nothing inside.
        FbxWriteCharacterLinkFields(file, character, block.mNodeId, scene);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    for (const auto& block : kGroupBlocks) {
        file.FieldWriteBegin(block.mName);
        file.FieldWriteBlockBegin();
        FbxWriteCharacterGroupLinks(file, character, block.mGroup, scene);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}

void FbxWriteCharacterGroupLinks(FbxFieldFile& file, FbxCharacter* character, int group, const FbxScene* scene) {
    const int count = FbxCharacter::GetCharacterGroupCount(group);
    for (int i = 0; i < count; ++i) {
        const int nodeId = FbxCharacter::GetCharacterGroupElementByIndex(group, i);
        FbxCharacterLink link;
        // Negative ids are dropped before the cast, which would turn -1 into a very large unsigned
        // id.
        if (nodeId < 0 || !character->GetCharacterLink(static_cast<unsigned int>(nodeId), &link)) continue;
        // Tested before "LINK" is begun; the field writer makes the same test, but by then an
        // empty block would already stand in the file.
        if (!IsLinkWritable(link, scene)) continue;
        // The name comes from the same group and index as the node id, so the two belong to the
        // same element.
        const char* name = FbxCharacter::GetCharacterGroupNameByIndex(group, i);
        file.FieldWriteBegin("LINK");
        file.FieldWriteString(name ? name : "");
        file.FieldWriteBlockBegin();
        FbxWriteCharacterLinkFields(file, character, nodeId, scene);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}

void FbxWriteCharacterLinkFields(FbxFieldFile& file, FbxCharacter* character, int nodeId, const FbxScene* scene) {
    // This takes a pointer to the character's own record, not a filled local as the group walk
    // does, because the offsets assigned below must stay in the character.
    FbxCharacterLink* link =
        character && nodeId >= 0 ? character->GetCharacterLinkRecord(static_cast<unsigned int>(nodeId)) : nullptr;
    if (!link || !IsLinkWritable(*link, scene)) return;
    if (!link->mName.IsEmpty()) file.FieldWriteNamedString("NAME", link->mName.Buffer());
    // The offset properties hold the current values; the record follows
    // them, so after a save the two agree.
    TakeOffset(link->mPropertyOffsetT, link->mOffsetT);
    TakeOffset(link->mPropertyOffsetR, link->mOffsetR);
    TakeOffset(link->mPropertyOffsetS, link->mOffsetS);
    TakeOffset(link->mPropertyParentROffset, link->mParentROffset);
    static const char* const kNames[4][3] = {{"TOFFSETX", "TOFFSETY", "TOFFSETZ"},
                                             {"ROFFSETX", "ROFFSETY", "ROFFSETZ"},
                                             {"SOFFSETX", "SOFFSETY", "SOFFSETZ"},
                                             {"PARENTROFFSETX", "PARENTROFFSETY", "PARENTROFFSETZ"}};
    // The order must match the rows of kNames, as one index serves both: offset 1 with axis 2
    // writes "ROFFSETZ" from mOffsetR.mData[2]. The fourth component of each vector is not
    // written.
    const FbxVector4* values[4] = {&link->mOffsetT, &link->mOffsetR, &link->mOffsetS, &link->mParentROffset};
    for (int offset = 0; offset < 4; ++offset)
        for (int axis = 0; axis < 3; ++axis)
            file.FieldWriteNamedDouble(kNames[offset][axis], values[offset]->mData[axis]);
    if (link->mHasRotationSpace) FbxWriteCharacterRotationSpace(file, *link);
}

void FbxWriteCharacterRotationSpace(FbxFieldFile& file, const FbxCharacterLink& link) {
    const FbxLimits& limits = link.mRotationLimits;
    file.FieldWriteBegin("ROTATIONSPACE");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedDouble3("PRE", link.mPreRotation.mData);
    file.FieldWriteNamedDouble3("POST", link.mPostRotation.mData);
    file.FieldWriteNamedDouble("AXISLEN", link.mAxisLength);
    file.FieldWriteNamedInt("ORDER", link.mRotationOrder);
    // The six switches are written as 1 or 0, the minimum ones before the maximum ones.
    file.FieldWriteNamedInt("XMINENABLE", limits.GetMinXActive() ? 1 : 0);
    file.FieldWriteNamedInt("YMINENABLE", limits.GetMinYActive() ? 1 : 0);
    file.FieldWriteNamedInt("ZMINENABLE", limits.GetMinZActive() ? 1 : 0);
    file.FieldWriteNamedInt("XMAXENABLE", limits.GetMaxXActive() ? 1 : 0);
    file.FieldWriteNamedInt("YMAXENABLE", limits.GetMaxYActive() ? 1 : 0);
    file.FieldWriteNamedInt("ZMAXENABLE", limits.GetMaxZActive() ? 1 : 0);
    // Both limit vectors are written whole, even for axes whose limit is off, so only the switches
    // above tell whether a value applies.
    FbxVector4 minimum, maximum;
    limits.GetMin(&minimum);
    limits.GetMax(&maximum);
    file.FieldWriteNamedDouble3("MIN", minimum.mData);
    file.FieldWriteNamedDouble3("MAX", maximum.mData);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

}  // namespace orvan
