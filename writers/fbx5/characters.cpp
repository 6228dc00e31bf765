// Characters, their control sets and parameters, the constraints section
// and the poses of the older FBX 5 layout.
#include <cstring>

#include "core/alloc.h"
#include "core/matrix.h"
#include "geometry/character.h"
#include "geometry/character_pose.h"
#include "geometry/control_set.h"
#include "geometry/control_set_plug.h"
#include "geometry/pose.h"
#include "io/fbx/field_file.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "nodes/node.h"
#include "object/criteria.h"
#include "object/data_type.h"
#include "object/property.h"
#include "scene/document.h"
#include "scene/scene.h"
#include "writers/common/allocation_watch.h"
#include "writers/common/older_layout.h"
#include "writers/common/writer_options.h"
#include "writers/fbx5/writer_fbx5.h"

namespace orvan {

namespace {

// The parameter table has one row fewer than its declared size.
constexpr int kFbx5CharacterParameterCount = 199;

// Turns a document's characters, control sets and poses into nested fields of one shared
// mFieldFile, so the order of calls is the order of the file. WriteCharacters opens a block per
// character and WriteCharacter fills it with links, node groups, parameters and the control set.
// WriteConstraints and WriteSceneGenericPersistence are separate sections that walk the same
// document by class and index. Helpers that write bare fields rely on their caller having opened
// the block. The small functions at the top decide which links count as set and make a null
// document look empty.
bool Fbx5InScene(const FbxNode* node, const FbxDocument* document) {
    // The pointers are compared, so the document has to be the node's scene itself; a document
    // that merely contains that scene does not match. A null node or document gives false.
    return node && document && node->GetScene() == document;
}

/// The link record of the id when it counts as set: its node is in the
/// document's scene or it carries a name.
const FbxCharacterLink* Fbx5SetLink(FbxCharacter* character, int nodeId, const FbxDocument* document) {
    const FbxCharacterLink* link = character ? character->GetCharacterLinkRecord(static_cast<unsigned>(nodeId)) : nullptr;
    // Either half is enough. A record with a node from another scene and an empty name counts as
    // unset, while the same record with a name counts as set. Callers get null for a missing
    // record and for an unset one alike.
    if (!link || (!Fbx5InScene(link->mNode, document) && link->mName.IsEmpty())) return nullptr;
    return link;
}

void Fbx5WriteOffsets(FbxFieldFile& file, const FbxVector4& t, const FbxVector4& r, const FbxVector4& s) {
    // The row picks the vector and the column its component, so this table and the values array
    // must both keep the order t, r, s. For v = 1 and axis = 2 the field is ROFFSETZ and its value
    // r[2].
    static const char* const kNames[3][3] = {{"TOFFSETX", "TOFFSETY", "TOFFSETZ"},
                                             {"ROFFSETX", "ROFFSETY", "ROFFSETZ"},
                                             {"SOFFSETX", "SOFFSETY", "SOFFSETZ"}};
    const FbxVector4* values[3] = {&t, &r, &s};
    for (int v = 0; v < 3; ++v)
        for (int axis = 0; axis < 3; ++axis) file.FieldWriteNamedDouble(kNames[v][axis], (*values[v])[axis]);
}

// A null document counts as empty, so loops bounded by this value do not run and callers need no
// test of their own.
int Fbx5DocumentCount(FbxDocument* document, const FbxClassId& classId) {
    return document ? document->GetMemberCount(FbxCriteria::ObjectType(classId)) : 0;
}

// The index runs over the members of the given class alone, from 0 to one less than
// Fbx5DocumentCount for that class. Callers cast the result statically, which holds only while
// they cast to the class they asked for.
FbxObject* Fbx5DocumentObject(FbxDocument* document, const FbxClassId& classId, int index) {
    return document ? document->GetMember(FbxCriteria::ObjectType(classId), index) : nullptr;
}

/// A property's value as a number: ints, bools and enums as they are, a
/// component of a three-double value.
double Fbx5NumberOf(const FbxProperty& property, int component) {
    // The stored type is tested first so that Get is asked for a matching type. Only the vector
    // case looks at component: for the value (5, 6, 7) component 1 gives 6, and a component
    // outside 0 to 2 gives 0. A type not listed here is written as 0 as well and raises no error.
    switch (property.GetPropertyDataType().GetType()) {
        case kFbxTypeBool: return property.Get<bool>() ? 1.0 : 0.0;
        case kFbxTypeInteger:
        case kFbxTypeEnum: return property.Get<int32_t>();
        case kFbxTypeNumber: return property.Get<double>();
        case kFbxTypeFloat: return property.Get<float>();
        case kFbxTypeVector: {
            const FbxDouble3 value = property.Get<FbxDouble3>();
            return component >= 0 && component < 3 ? value[component] : 0.0;
        }
        default: return 0.0;
    }
}

// Pairs a block name in the file with a number: a character node id in WriteCharacter's link list,
// a group id in kFbx5Groups.
struct Fbx5NamedId {
    const char* name;
    int id;
};

// The order of the rows is the order of the blocks in the file and does not follow the ids: NECK
// with id 9 comes before ROLL with id 3. WriteCharacter and WriteControlSet both walk this table,
// so a change here alters both sets of blocks.
const Fbx5NamedId kFbx5Groups[] = {{"BASE", 0},       {"AUXILIARY", 1}, {"SPINE", 2},     {"NECK", 9},
                                   {"ROLL", 3},       {"SPECIAL", 4},   {"LEFTHAND", 5},  {"RIGHTHAND", 6},
                                   {"LEFTFOOT", 10},  {"RIGHTFOOT", 11}, {"PROPS", 7}};

}  // namespace

// The block is opened before the character is looked up, so a position that yields no character
// leaves an empty block. Later blocks therefore keep their position, which the CHARACTERINDEX
// field counts on.
void FbxWriterFbx5::WriteCharacters(FbxDocument* document) {
    const int count = Fbx5DocumentCount(document, FbxCharacter::ClassId);
    for (int i = 0; i < count; ++i) {
        mFieldFile->FieldWriteBegin("CHARACTER");
        mFieldFile->FieldWriteBlockBegin();
        WriteCharacter(document, i);
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    }
}

void FbxWriterFbx5::WriteCharacter(FbxDocument* document, int index) {
    FbxCharacter* character = static_cast<FbxCharacter*>(Fbx5DocumentObject(document, FbxCharacter::ClassId, index));
    if (!character) return;
    // Read before the first field is written, because the report at the end of this function is
    // given this earlier count as its starting point. Taken later, it would leave out failures
    // from the fields above it.
    const uint64_t failures = FbxAllocationFailureCount();
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteNamedInt("CHARACTERIZE", 1);
    file.FieldWriteNamedInt("LOCK_XFORM", 0);
    file.FieldWriteNamedInt("LOCK_PICK", 0);
    // WriteConstraints heads the character's entry with the same class-prefixed name, so this
    // string is what ties the two sections together and both must build it the same way.
    file.FieldWriteNamedFbxString("CONSTRAINT", character->GetClassPrefixedName());
    FbxObject* input = character->GetSourceObject();
    // The kind of source selects the number: 1 for another character, 2 for a control set plug,
    // and 4 for anything else, including no source at all.
    const int inputType = FbxCast<FbxCharacter>(input) ? 1 : FbxCast<FbxControlSetPlug>(input) ? 2 : 4;
    file.FieldWriteNamedInt("INPUTOUTPUTTYPE", inputType);
    file.FieldWriteNamedInt("ACTORINDEX", -1);
    // Stays -1 unless the source is a character found in this document. With characters A, B and
    // C, and A driven by C, the search stops at C and writes 2. The position is counted over the
    // same member list WriteCharacters walks, so it also numbers the CHARACTER blocks.
    int inputIndex = -1;
    if (inputType == 1) {
        const int count = Fbx5DocumentCount(document, FbxCharacter::ClassId);
        for (int i = 0; i < count && inputIndex < 0; ++i)
            if (Fbx5DocumentObject(document, FbxCharacter::ClassId, i) == input) inputIndex = i;
    }
    file.FieldWriteNamedInt("CHARACTERINDEX", inputIndex);
    // These nodes get a named block of their own instead of a LINK entry in a group. They are
    // written with always set, so an unset one still has its offsets in the file, at their default
    // values.
    const Fbx5NamedId kLinks[] = {{"REFERENCE", 67}, {"LEFT_FLOOR", 68}, {"RIGHT_FLOOR", 69},
                                  {"LEFT_HANDFLOOR", 96}, {"RIGHT_HANDFLOOR", 97}};
    for (const Fbx5NamedId& link : kLinks) {
        file.FieldWriteBegin(link.name);
        file.FieldWriteBlockBegin();
        WriteCharacterLink(character, link.id, document, true);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    for (const Fbx5NamedId& group : kFbx5Groups) {
        file.FieldWriteBegin(group.name);
        file.FieldWriteBlockBegin();
        // Passing always as true lets WriteCharacterGroup write unset nodes too, though only those
        // whose version number is low enough. The group's block appears even when no link is
        // written into it.
        WriteCharacterGroup(character, group.id, document, true);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteBegin("FILTERSET");
    file.FieldWriteBlockBegin();
    WriteCharacterParameters(character);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBegin("GAMEMODEPARENT");
    file.FieldWriteBlockBegin();
    // This group is written on its own after the parameters because its block has another name and
    // place than those walked through kFbx5Groups. It follows the same rules for required links.
    WriteCharacterGroup(character, eFbxCharacterGroupGameModeParent, document, true);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBegin("KL_CONTROLSET");
    file.FieldWriteBlockBegin();
    // The control set reuses group names such as BASE and SPINE, so its fields have to stay inside
    // the KL_CONTROLSET block to be told apart from the character's own.
    WriteControlSet(character->GetControlSet(), document);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    FbxWriterReportRefusedAllocations(mStatus, failures);
}

// Writes the bare fields of one link into a block the caller has opened. With always false an
// unset link writes nothing; with always true it falls back to the default offsets below.
void FbxWriterFbx5::WriteCharacterLink(FbxCharacter* character, int nodeId, FbxDocument* document, bool always) {
    FbxFieldFile& file = *mFieldFile;
    const FbxCharacterLink* link = Fbx5SetLink(character, nodeId, document);
    if (!link && !always) return;
    // The defaults describe no offset at all: zero translation, zero rotation and a scale of one.
    // They reach the file only for a required link that is unset, since a set link replaces all
    // three.
    FbxVector4 t(0, 0, 0, 0), r(0, 0, 0, 0), s(1, 1, 1, 0);
    if (link) {
        if (link->mNode) file.FieldWriteNamedFbxString("MODEL", link->mNode->GetClassPrefixedName());
        if (!link->mName.IsEmpty()) file.FieldWriteNamedFbxString("NAME", link->mName);
        t = link->mOffsetT;
        r = link->mOffsetR;
        s = link->mOffsetS;
    }
    Fbx5WriteOffsets(file, t, r, s);
    // A required link repeats its nine offset fields, so its block holds eighteen of them against
    // nine for an optional link.
    if (always) Fbx5WriteOffsets(file, t, r, s);
}

void FbxWriterFbx5::WriteCharacterGroup(FbxCharacter* character, int group, FbxDocument* document, bool always) {
    const int count = FbxCharacter::GetCharacterGroupCount(group);
    for (int i = 0; i < count; ++i) {
        const int nodeId = FbxCharacter::GetCharacterGroupElementByIndex(group, i);
        // A node is required when the caller asks for it and its version is below 4001. A node of
        // version 4000 is thus written even when unset, while one of version 4001 appears only
        // when its link is set.
        const bool required = always && FbxCharacter::GetCharacterGroupVersionByIndex(group, i) < 4001;
        // Decided before the LINK block is opened, so a skipped node leaves no empty entry behind.
        if (!Fbx5SetLink(character, nodeId, document) && !required) continue;
        const char* name = FbxCharacter::GetCharacterGroupNameByIndex(group, i);
        mFieldFile->FieldWriteBegin("LINK");
        mFieldFile->FieldWriteString(name ? name : "");
        mFieldFile->FieldWriteBlockBegin();
        // Hands on required and not always, so that a newer node that happens to be set is written
        // in the optional form.
        WriteCharacterLink(character, nodeId, document, required);
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    }
}

void FbxWriterFbx5::WriteCharacterParameters(FbxCharacter* character) {
    FbxFieldFile& file = *mFieldFile;
    for (int row = 0; row < kFbx5CharacterParameterCount; ++row) {
        // Declared inside the loop so that each row starts from empty names and component 0;
        // nothing of an earlier row can carry over if the lookup leaves one of them untouched.
        const char* valueName = nullptr;
        const char* modeName = nullptr;
        const char* key = nullptr;
        const char* keyMode = nullptr;
        FbxCharacterPropertyUnit unit = FbxCharacterPropertyUnit::eNone;
        int component = 0;
        // A row without information is passed over without a PARAM block, so the number of blocks
        // can be smaller than the number of rows. A reader has to go by NAME, not by position.
        if (!FbxCharacter::GetCharacterPropertyInfo(valueName, modeName, unit, component, key, keyMode, row)) continue;
        // A missing or empty name gives an invalid property instead of a search. The row is still
        // written, with 0 for whatever would have come from that property.
        const FbxProperty value = valueName && *valueName ? character->FindProperty(valueName) : FbxProperty();
        const FbxProperty mode = modeName && *modeName ? character->FindProperty(modeName) : FbxProperty();
        int modeValue = 0;
        // A mode is taken only from a bool or an enum property. One of another type leaves MODE at
        // 0, the same as a parameter that has no mode property.
        if (mode.IsValid()) {
            const FbxTypeCode type = mode.GetPropertyDataType().GetType();
            if (type == kFbxTypeBool) modeValue = mode.Get<bool>() ? 1 : 0;
            if (type == kFbxTypeEnum) modeValue = mode.Get<int32_t>();
        }
        file.FieldWriteBegin("PARAM");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedString("NAME", key ? key : "");
        file.FieldWriteNamedInt("MODE", modeValue);
        // A limit the property does not have is written as 0, so MIN and MAX both at 0 can mean
        // that there is no limit.
        file.FieldWriteNamedDouble("MIN", value.IsValid() && value.HasMinLimit() ? value.GetMinLimit() : 0.0);
        file.FieldWriteNamedDouble("MAX", value.IsValid() && value.HasMaxLimit() ? value.GetMaxLimit() : 0.0);
        // The component matters when several rows share one three-double property: each row then
        // picks its own axis through Fbx5NumberOf.
        file.FieldWriteNamedDouble("VALUE0", value.IsValid() ? Fbx5NumberOf(value, component) : 0.0);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}

// Writes at most a MODEL and a NAME field into the caller's open block. The two are independent,
// so a link with a name but no node in this scene keeps its name, and an unset link leaves the
// block empty.
void FbxWriterFbx5::WriteControlSetLink(const FbxControlSet& controlSet, int nodeId, FbxDocument* document) {
    FbxControlSetLink link;
    if (!controlSet.GetControlSetLink(static_cast<unsigned>(nodeId), &link)) return;
    if (Fbx5InScene(link.mNode, document))
        mFieldFile->FieldWriteNamedFbxString("MODEL", link.mNode->GetClassPrefixedName());
    if (!link.mName.IsEmpty()) mFieldFile->FieldWriteNamedFbxString("NAME", link.mName);
}

void FbxWriterFbx5::WriteControlSetGroup(const FbxControlSet& controlSet, int group, FbxDocument* document,
                                         bool) {
    const int count = FbxCharacter::GetCharacterGroupCount(group);
    for (int i = 0; i < count; ++i) {
        const int nodeId = FbxCharacter::GetCharacterGroupElementByIndex(group, i);
        // The link is fetched here only to decide whether the LINK block is needed;
        // WriteControlSetLink fetches it again to write it. Both must test the node and the name
        // alike, or a block could be opened with nothing in it.
        FbxControlSetLink link;
        if (!controlSet.GetControlSetLink(static_cast<unsigned>(nodeId), &link)) continue;
        if (!Fbx5InScene(link.mNode, document) && link.mName.IsEmpty()) continue;
        const char* name = FbxCharacter::GetCharacterGroupNameByIndex(group, i);
        mFieldFile->FieldWriteBegin("LINK");
        mFieldFile->FieldWriteString(name ? name : "");
        mFieldFile->FieldWriteBlockBegin();
        WriteControlSetLink(controlSet, nodeId, document);
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    }
}

void FbxWriterFbx5::WriteEffector(const FbxControlSet& controlSet, int effectorId, FbxDocument* document) {
    FbxEffector effector;
    // The order of the two tests matters: effector.mNode is meaningful only once GetEffectorState
    // has succeeded. Both come before the block is opened, so effectors without a node in this
    // scene leave no trace.
    if (!controlSet.GetEffectorState(static_cast<unsigned>(effectorId), &effector) ||
        !Fbx5InScene(effector.mNode, document))
        return;
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("LINK");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("NAME", FbxControlSet::GetEffectorName(static_cast<unsigned>(effectorId)));
    file.FieldWriteNamedFbxString("MODEL", effector.mNode->GetClassPrefixedName());
    file.FieldWriteNamedInt("SHOW", effector.mShow ? 1 : 0);
    file.FieldWriteNamedInt("TACTIVE", effector.mTActive ? 1 : 0);
    file.FieldWriteNamedInt("RACTIVE", effector.mRActive ? 1 : 0);
    file.FieldWriteNamedInt("CANDIDATE_TACTIVE", effector.mCandidateTActive ? 1 : 0);
    file.FieldWriteNamedInt("CANDIDATE_RACTIVE", effector.mCandidateRActive ? 1 : 0);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

void FbxWriterFbx5::WriteEffectorAux(const FbxControlSet& controlSet, int effectorId, FbxDocument* document) {
    FbxNode* aux = nullptr;
    // The last argument selects auxiliary effector 1, which is why WriteControlSet places these
    // entries under EFFECTOR_AUX1. Unlike WriteEffector's entries, they carry only a name and a
    // model, without the active flags.
    if (!controlSet.GetEffectorAux(static_cast<unsigned>(effectorId), &aux, 1) || !Fbx5InScene(aux, document)) return;
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("LINK");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("NAME", FbxControlSet::GetEffectorName(static_cast<unsigned>(effectorId)));
    file.FieldWriteNamedFbxString("MODEL", aux->GetClassPrefixedName());
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

void FbxWriterFbx5::WriteControlSet(const FbxControlSet& controlSet, FbxDocument* document) {
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteNamedInt("TYPE", controlSet.GetType());
    file.FieldWriteNamedInt("LOCK_XFORM", controlSet.GetLockXForm() ? 1 : 0);
    file.FieldWriteNamedInt("LOCK_PICK", controlSet.GetLockPick() ? 1 : 0);
    file.FieldWriteBegin("REFERENCE");
    file.FieldWriteBlockBegin();
    WriteControlSetLink(controlSet, kFbxCharacterReferenceNodeId, document);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    for (const Fbx5NamedId& group : kFbx5Groups) {
        // The props group is written for the character but not for its control set, so the shared
        // table is filtered here.
        if (group.id == eFbxCharacterGroupProps) continue;
        file.FieldWriteBegin(group.name);
        file.FieldWriteBlockBegin();
        WriteControlSetGroup(controlSet, group.id, document, false);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteBegin("EFFECTOR");
    file.FieldWriteBlockBegin();
    // The effector and auxiliary blocks are written even when no effector qualifies; they are then
    // simply empty.
    for (int id = 0; id < kFbxEffectorCount; ++id) WriteEffector(controlSet, id, document);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBegin("EFFECTOR_AUX1");
    file.FieldWriteBlockBegin();
    for (int id = 0; id < kFbxEffectorCount; ++id) WriteEffectorAux(controlSet, id, document);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

void FbxWriterFbx5::WriteConstraints(FbxDocument* document) {
    const int count = Fbx5DocumentCount(document, FbxCharacter::ClassId);
    // Without characters the whole section is left out. Otherwise one group holds an entry for
    // each character, in the order of the CHARACTER blocks.
    if (count == 0) return;
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Constraints");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedDouble("Version", 4.0);
    file.FieldWriteBegin("Group");
    file.FieldWriteString("Constraint Group");
    file.FieldWriteBlockBegin();
    for (int i = 0; i < count; ++i) {
        FbxObject* character = Fbx5DocumentObject(document, FbxCharacter::ClassId, i);
        file.FieldWriteBegin("Constraint");
        // A position that yields no character still gets an entry, with an empty name, so entries
        // and CHARACTER blocks stay equal in number.
        file.FieldWriteFbxString(character ? character->GetClassPrefixedName() : FbxString());
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedString("Type", "Character");
        file.FieldWriteNamedInt("MultiLayer", 1);
        file.FieldWriteNamedString("Flags", "Active");
        file.FieldWriteNamedString("Description", "Character");
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

void FbxWriterFbx5::WriteSceneGenericPersistence(FbxDocument* document) {
    if (!document) return;
    const bool characters = FbxWriterBoolOption(mIOSettings, fbx_option::kCharacter, true);
    const bool poses = Fbx5DocumentCount(document, FbxPose::ClassId) > 0;
    const bool characterPoses = characters && Fbx5DocumentCount(document, FbxCharacterPose::ClassId) > 0;
    FbxDocumentInfo* info = document->GetDocumentInfo();
    // Tested before the section is opened so that an empty one is never written. Character poses
    // count only when the character option is on, while ordinary poses and the document
    // information do not depend on that option.
    if (!poses && !info && !characterPoses) return;
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("SceneGenericPersistence");
    file.FieldWriteBlockBegin();
    // The result only tells whether the document had character poses, which was settled above, so
    // it is dropped.
    if (characters) (void)WriteCharacterPoses(document);
    WritePoses(document);
    WriteSceneInfo(info);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Returns true once the document has at least one character pose; the result says nothing about
// whether writing them succeeded.
bool FbxWriterFbx5::WriteCharacterPoses(FbxDocument* document) {
    const int count = Fbx5DocumentCount(document, FbxCharacterPose::ClassId);
    if (count == 0) return false;
    FbxFieldFile& file = *mFieldFile;
    for (int i = 0; i < count; ++i) {
        FbxCharacterPose* pose =
            static_cast<FbxCharacterPose*>(Fbx5DocumentObject(document, FbxCharacterPose::ClassId, i));
        if (!pose) continue;
        file.FieldWriteBegin("Pose");
        file.FieldWriteFbxString(pose->GetClassPrefixedName());
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedString("Type", "CharacterPose");
        file.FieldWriteBegin("PoseScene");
        file.FieldWriteBlockBegin();
        (void)WriteCharacterPoseScene(pose);  // a failure is in the status
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    return true;
}

bool FbxWriterFbx5::WriteCharacterPoseScene(FbxCharacterPose* pose) {
    FbxScene* poseScene = pose ? pose->GetPoseScene() : nullptr;
    if (!poseScene) return false;
    // The pose's whole scene goes into the same file as the current one, nested in the PoseScene
    // block the caller opened. A pose without a scene returns earlier and leaves that block empty.
    return FbxWriteOlderLayoutScene(mManager, mIOSettings, *mStatus, poseScene, *mFieldFile,
                                    FbxOlderLayoutCaller::eOlderLayout);
}

void FbxWriterFbx5::WritePoses(FbxDocument* document) {
    const int count = Fbx5DocumentCount(document, FbxPose::ClassId);
    FbxFieldFile& file = *mFieldFile;
    for (int i = 0; i < count; ++i) {
        FbxPose* pose = static_cast<FbxPose*>(Fbx5DocumentObject(document, FbxPose::ClassId, i));
        if (!pose) continue;
        file.FieldWriteBegin("Pose");
        file.FieldWriteFbxString(pose->GetClassPrefixedName());
        file.FieldWriteBlockBegin();
        // A pose that is not a bind pose is written as a rest pose. WritePoseNodes makes the same
        // distinction when it decides on the Local field.
        file.FieldWriteNamedString("Type", pose->IsBindPose() ? "BindPose" : "RestPose");
        WritePoseNodes(pose);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}

void FbxWriterFbx5::WritePoseNodes(FbxPose* pose) {
    FbxFieldFile& file = *mFieldFile;
    // The count has to match the PoseNode blocks that follow. The loop therefore writes a block
    // even for an entry whose node is null, with an empty name.
    file.FieldWriteNamedInt("NbPoseNodes", pose->GetCount());
    for (int i = 0; i < pose->GetCount(); ++i) {
        file.FieldWriteBegin("PoseNode");
        file.FieldWriteBlockBegin();
        FbxNode* node = pose->GetNode(i);
        file.FieldWriteNamedFbxString("Node", node ? node->GetClassPrefixedName() : FbxString());
        const FbxMatrix& matrix = pose->GetMatrix(i);
        file.FieldWriteBegin("Matrix");
        // Sixteen numbers in one field, row by row: element (row, column) lands at position 4 *
        // row + column, so (3, 1) is at position 13 counted from 0.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column) file.FieldWriteDouble(matrix.Get(row, column));
        file.FieldWriteEnd();
        // Only rest poses say whether a matrix is local; a bind pose leaves the field out.
        if (!pose->IsBindPose()) file.FieldWriteNamedInt("Local", pose->IsLocalMatrix(i) ? 1 : 0);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}

}  // namespace orvan
