/*
 * Stores the thresholds and display levels of a level-of-detail group as numbered children,
 * "Level0", "Level1" and so on, of two compound properties. The public methods check the index and
 * the compound, then share FindLevel and SetLevel for the actual access. The number of children is
 * cached per compound, with 0 meaning that it has to be counted. Adding relies on that count both
 * for the next name and for keeping the cache right, so the count is always fetched first.
 */
#include "nodes/lod_group.h"

#include <cstdio>

#include "core/number_format.h"
#include "core/string_list.h"
#include "object/typed_property.h"
#include "scene/data_type_registry.h"

namespace orvan {

FbxClassId FbxLODGroup::ClassId;

FbxLODGroup* FbxLODGroup::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxLODGroup*>(CreateOfClass(ClassId, manager, name));
}

FbxLODGroup* FbxLODGroup::Create(FbxObject* container, const char* name) {
    return static_cast<FbxLODGroup*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxLODGroup::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxLODGroup>(manager, name, from);
}

FbxLODGroup::FbxLODGroup(FbxManager* manager, const char* name)
    : FbxNodeAttribute(manager, name), mNbThresholds(0), mNbDisplayLevels(0) {}

FbxLODGroup::~FbxLODGroup() = default;

void FbxLODGroup::Construct(const FbxObject* from) {
    FbxNodeAttribute::Construct(from);
    // Zero marks both counts as unknown, so the first query walks the children instead of trusting
    // a number.
    mNbThresholds = 0;
    mNbDisplayLevels = 0;
}

void FbxLODGroup::ConstructProperties(bool forceSet) {
    FbxNodeAttribute::ConstructProperties(forceSet);
    using P = FbxTypedProperty;
    MinMaxDistance = P::InitBool(this, "MinMaxDistance", FbxDataTypeBool, false, forceSet);
    MinDistance = P::InitDouble(this, "MinDistance", FbxDataTypeNumber, -100.0, forceSet);
    MaxDistance = P::InitDouble(this, "MaxDistance", FbxDataTypeNumber, 100.0, forceSet);
    WorldSpace = P::InitBool(this, "WorldSpace", FbxDataTypeBool, false, forceSet);
    // The two compounds are only containers; their levels are created later, one at a time, by the
    // Add methods.
    mThresholds = FbxProperty::CreateOnObject(this, FbxDataTypeCompound, "Thresholds", "", true, nullptr);
    mDisplayLevels =
        FbxProperty::CreateOnObject(this, FbxDataTypeCompound, "DisplayLevels", "", true, nullptr);
}

void FbxLODGroup::GetTypeFlags(FbxStringList& flags) const {
    (void)flags.Add("LodGroup");  // a void query: a flag the list cannot hold is left out
}

FbxObject& FbxLODGroup::Copy(const FbxObject& other) {
    if (!IsDistinctSameClass(&other)) return *this;
    // The copy keeps handles to its own compounds: bound to the source's,
    // it would write into the source and dangle once the source is gone.
    FbxObject::Copy(other);
    // Counts taken before the copy may no longer fit the children. A cached 2 would otherwise be
    // kept even if the group now had 5 levels.
    mNbThresholds = 0;
    mNbDisplayLevels = 0;
    return *this;
}

// Walks the sibling chain only while `count` is 0 and otherwise returns the cached number. An
// empty compound is therefore checked again at each call, which costs little, and an invalid one
// counts as 0.
int FbxLODGroup::CountChildren(const FbxProperty& compound, int& count) {
    if (count == 0 && compound.IsValid())
        for (FbxProperty child = compound.GetChild(); child.IsValid(); child = child.GetSibling()) ++count;
    return count;
}

FbxProperty FbxLODGroup::FindLevel(const FbxProperty& compound, int level) {
    // Large enough for any int: "Level", up to 11 characters for the number and the terminator
    // make 17.
    char name[25];
    FbxFormat(name, sizeof(name), "Level%d", level);
    return compound.FindChild(name, true);
}

// Writes one level, creating it first if `create` is set and it is missing. `value` is untyped, so
// it must point to what `type` names: an FbxDistance for kFbxTypeDistance, an int32_t for
// kFbxTypeEnum.
bool FbxLODGroup::SetLevel(const FbxProperty& compound, int& count, int level, const void* value,
                           FbxTypeCode type, bool create) {
    FbxProperty child = FindLevel(compound, level);
    if (!child.IsValid() && create) {
        char name[25];
        FbxFormat(name, sizeof(name), "Level%d", level);
        const FbxDataType& dataType = type == kFbxTypeDistance ? FbxDataTypeDistance : FbxDataTypeEnum;
        child = FbxProperty::CreateChild(compound, dataType, name, "", true, nullptr);
        // Only a child made here raises the cached count; overwriting an existing level leaves it
        // alone.
        if (child.IsValid()) ++count;
    }
    if (!child.IsValid()) return false;
    child.Set(value, type, false);
    return true;
}

int FbxLODGroup::GetNumThresholds() const {
    return CountChildren(mThresholds, mNbThresholds);
}

bool FbxLODGroup::AddThreshold(const FbxDistance& distance) {
    if (!mThresholds.IsValid()) return false;
    // Fills the cache before SetLevel increments it. With three uncounted children this gives 3,
    // so "Level3" is created and the cache becomes 4; without it the cache would go from 0 to 1
    // and stay wrong.
    const int count = GetNumThresholds();
    return SetLevel(mThresholds, mNbThresholds, count, &distance, kFbxTypeDistance, true);
}

bool FbxLODGroup::SetThreshold(int index, const FbxDistance& distance) {
    if (index < 0 || index >= GetNumThresholds() || !mThresholds.IsValid()) return false;
    // With `create` false a missing level is refused, so setting can never lengthen the list.
    return SetLevel(mThresholds, mNbThresholds, index, &distance, kFbxTypeDistance, false);
}

bool FbxLODGroup::GetThreshold(int index, FbxDistance& distance) const {
    if (index < 0 || index > GetNumThresholds() || !mThresholds.IsValid()) return false;
    FbxProperty child = FindLevel(mThresholds, index);
    // On failure `distance` keeps the caller's value.
    if (!child.IsValid()) return false;
    distance = child.GetDistance();
    return true;
}

int FbxLODGroup::GetNumDisplayLevels() const {
    return CountChildren(mDisplayLevels, mNbDisplayLevels);
}

bool FbxLODGroup::AddDisplayLevel(int value) {
    if (!mDisplayLevels.IsValid()) return false;
    const int count = GetNumDisplayLevels();
    // SetLevel reads through an untyped pointer, so the value is first put in a variable of the
    // exact width of the enum type.
    const int32_t stored = value;
    return SetLevel(mDisplayLevels, mNbDisplayLevels, count, &stored, kFbxTypeEnum, true);
}

bool FbxLODGroup::SetDisplayLevel(int index, int value) {
    if (index < 0 || index >= GetNumDisplayLevels() || !mDisplayLevels.IsValid()) return false;
    const int32_t stored = value;
    return SetLevel(mDisplayLevels, mNbDisplayLevels, index, &stored, kFbxTypeEnum, false);
}

bool FbxLODGroup::GetDisplayLevel(int index, int& value) const {
    if (index < 0 || index > GetNumDisplayLevels() || !mDisplayLevels.IsValid()) return false;
    FbxProperty child = FindLevel(mDisplayLevels, index);
    if (!child.IsValid()) return false;
    // Read into a local first, so that `value` changes only once the read has succeeded.
    int32_t stored = 0;
    if (!child.Get(&stored, kFbxTypeEnum)) return false;
    value = stored;
    return true;
}

}  // namespace orvan
