/*
 * Builds, copies and destroys layer elements whose direct array holds pointers to separately typed
 * value arrays. Create and Clone both start from a fresh element: TakeDefinitions copies the types
 * and names first, because AllocateArrays sizes the direct array from the types, and the element
 * is given its owner only once it is filled. The element owns the arrays and name strings behind
 * its pointers, so Clear frees those before it empties the containers.
 */
#include "geometry/layer_element_user_data.h"

#include <cstring>

#include "core/alloc.h"
#include "geometry/layer_container.h"
#include "scene/data_type_registry.h"

namespace orvan {

namespace {

/// A new user array for a data type of base code 9 to 12; null (no array)
/// for any other code, and when memory runs out.
FbxLayerElementArray* NewUserArray(FbxTypeCode code) {
    switch (code) {
        case kFbxTypeBool: return FbxConstructNew<FbxLayerElementArrayTemplate<bool>>();
        case kFbxTypeInteger: return FbxConstructNew<FbxLayerElementArrayTemplate<int>>();
        case kFbxTypeFloat: return FbxConstructNew<FbxLayerElementArrayTemplate<float>>();
        case kFbxTypeNumber: return FbxConstructNew<FbxLayerElementArrayTemplate<double>>();
        default: return nullptr;
    }
}

// Must accept exactly the codes NewUserArray has a case for: AllocateArrays uses it to tell a null
// entry that is expected from a failed allocation.
bool HasUserArray(FbxTypeCode code) { return code >= kFbxTypeBool && code <= kFbxTypeNumber; }

}  // namespace

FbxLayerElementUserData::FbxLayerElementUserData() : mId(0) {}

// The user arrays and names are held by raw pointer, so they have to be freed here, while the
// members still exist. A destructor does not dispatch to a derived override, which the qualified
// call makes plain.
FbxLayerElementUserData::~FbxLayerElementUserData() { FbxLayerElementUserData::Clear(); }

// Appends, so it expects empty lists. The types set the count: with three types and one name, the
// last two names are empty, and surplus names are ignored. After false the lists may be partly
// filled, so callers destroy the element.
bool FbxLayerElementUserData::TakeDefinitions(const FbxArray<FbxDataType>& dataTypes,
                                              const FbxArray<const char*>& dataNames) {
    if (!mDataTypes.Reserve(dataTypes.GetCount()) || !mDataNames.Reserve(dataTypes.GetCount())) return false;
    for (int i = 0; i < dataTypes.GetCount(); ++i) {
        mDataTypes.Add(dataTypes[i]);
        FbxString* name = FbxConstructNew<FbxString>(i < dataNames.GetCount() ? dataNames[i] : "");
        // The type is already added at this point, leaving one type more than names. Clear copes,
        // since it walks the names by their own count.
        if (!name) return false;
        mDataNames.Add(name);
    }
    return true;
}

FbxLayerElementUserData* FbxLayerElementUserData::Create(FbxLayerContainer* owner, const char* name, int id,
                                                         const FbxArray<FbxDataType>& dataTypes,
                                                         const FbxArray<const char*>& dataNames) {
    FbxLayerElementUserData* element = FbxConstructNew<FbxLayerElementUserData>();
    if (!element) return nullptr;
    element->mId = id;
    element->SetName(name);
    element->SetType(FbxDataTypeLayerElementUserData);
    if (!element->TakeDefinitions(dataTypes, dataNames) || !element->AllocateArrays()) {
        element->Destroy();
        return nullptr;
    }
    element->SetOwner(owner, 0);
    // Reading the owner back shows whether the element was really taken. A null owner is allowed
    // and leaves the element without one.
    if (owner && element->GetOwner() != owner) {
        element->Destroy();
        return nullptr;
    }
    return element;
}

FbxLayerElementUserData* FbxLayerElementUserData::Clone(FbxLayerContainer* owner,
                                                        const FbxLayerElementUserData* other) {
    if (!other) return nullptr;
    FbxLayerElementUserData* element = FbxConstructNew<FbxLayerElementUserData>();
    if (!element) return nullptr;
    element->mId = other->mId;
    element->SetType(FbxDataTypeLayerElementUserData);
    FbxArray<const char*> names;
    bool ok = names.Reserve(other->mDataNames.GetCount());
    // These pointers borrow the source's buffers and are needed just until TakeDefinitions has
    // built the element's own strings.
    for (int i = 0; ok && i < other->mDataNames.GetCount(); ++i) names.Add(other->mDataNames[i]->Buffer());
    ok = ok && element->TakeDefinitions(other->mDataTypes, names) && element->AllocateArrays();
    for (int i = 0; ok && i < other->GetDirectArrayCount() && i < element->GetDirectArrayCount(); ++i) {
        if (!HasUserArray(element->mDataTypes[i].GetType())) continue;
        auto* target = static_cast<FbxLayerElementArray*>(element->GetDirectArray()[i]);
        auto* source = static_cast<FbxLayerElementArray*>(other->GetDirectArray()[i]);
        if (!target || !source) continue;
        target->AssignValues(*source);
        ok = target->GetStatus() == eFbxLayerArraySuccess;
    }
    // The clone keeps the modes and the indices too: without them the
    // copied values could no longer be mapped onto the geometry.
    if (ok) {
        element->mMappingMode = other->mMappingMode;
        element->mReferenceMode = other->mReferenceMode;
        element->mIndexArray->Assign(*other->mIndexArray);
        ok = element->mIndexArray->GetStatus() == eFbxLayerArraySuccess;
    }
    if (ok) {
        element->SetOwner(owner, 0);
        ok = !owner || element->GetOwner() == owner;
    }
    if (!ok) {
        element->Destroy();
        return nullptr;
    }
    return element;
}

// Meant for an element without user arrays: the loop overwrites entries without freeing what they
// held.
bool FbxLayerElementUserData::AllocateArrays() {
    if (!FbxLayerElementTemplate::AllocateArrays()) return false;
    const int count = mDataTypes.GetCount();
    mDirectArray->SetCount(count);
    if (mDirectArray->GetStatus() != eFbxLayerArraySuccess || mDirectArray->RawCount() != count) return false;
    if (count == 0) return true;
    void** entries = mDirectArray->GetLocked(eFbxLayerArrayReadWriteLock);
    if (!entries) return false;
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        const FbxTypeCode code = mDataTypes[i].GetType();
        entries[i] = NewUserArray(code);
        // The loop carries on after a failure, so that all entries are set and the lock is
        // released before returning. For the types bool, an unsupported kind and double, the
        // entries become array, null, array, and the result is still true.
        if (HasUserArray(code) && !entries[i]) ok = false;
    }
    mDirectArray->Release(&entries);
    return ok;
}

void FbxLayerElementUserData::DestroyUserArrays() {
    // Straight from the storage: the arrays must go even while someone
    // holds a read lock on the direct array.
    FbxLayerElementArrayStorage* storage = mDirectArray ? mDirectArray->GetStorage() : nullptr;
    if (!storage) return;
    for (int i = 0; i < storage->GetCount(); ++i) {
        FbxLayerElementArray* array = nullptr;
        std::memcpy(&array, storage->ValueAt(i), sizeof(array));
        FbxDestroyAndFree(array);
        // A zeroed slot cannot lead to a second destruction if the destructor or another Clear
        // comes by while the slot still exists.
        std::memset(storage->ValueAt(i), 0, sizeof(array));
    }
}

bool FbxLayerElementUserData::Clear() {
    DestroyUserArrays();
    for (int i = 0; i < mDataNames.GetCount(); ++i) FbxDestroyAndFree(mDataNames[i]);
    mDataNames.Clear();
    mDataTypes.Clear();
    if (mDirectArray) mDirectArray->Clear();
    if (mIndexArray) mIndexArray->Clear();
    return true;
}

// Counts pointers, indices and definitions, but not the values in the user arrays or the text of
// the names. With 8-byte pointers, two types and ten indices give 16 + 40 + 4 = 60, plus the two
// definitions.
int FbxLayerElementUserData::MemorySize() const {
    int size = GetDirectArrayCount() * static_cast<int>(sizeof(void*)) +
               (mIndexArray ? mIndexArray->RawCount() : 0) * 4 + 4;
    if (mDataTypes.GetCount() > 0)
        size += mDataTypes.GetCount() * static_cast<int>(sizeof(FbxDataType) + sizeof(FbxString*));
    return size;
}

// Compares addresses, not contents: an equal array at another address is refused.
// DestroyUserArrays frees whatever the slots hold, so a foreign pointer must not get in.
bool FbxLayerElementUserData::AcceptReadValues(const void* values, int count) const {
    if (count != GetDirectArrayCount()) return false;
    FbxLayerElementArrayStorage* storage = mDirectArray->GetStorage();
    return count == 0 || std::memcmp(values, storage->Values(), static_cast<size_t>(count) * sizeof(void*)) == 0;
}

void* FbxLayerElementUserData::GetDirectArrayVoid(int index, bool* status) {
    if (index < 0 || index >= GetDirectArrayCount()) {
        if (status) *status = false;
        return nullptr;
    }
    // True means just that the index is in range; the entry itself is null for an unsupported data
    // type. The typed getters also return null with a true status when the kind differs.
    if (status) *status = true;
    return GetDirectArray()[index];
}

FbxDataType FbxLayerElementUserData::GetDataType(int index) const {
    return index >= 0 && index < mDataTypes.GetCount() ? mDataTypes[index] : FbxDataType();
}

// The returned text belongs to the element and lasts no longer than its names, which Clear frees.
const char* FbxLayerElementUserData::GetDataName(int index) const {
    return index >= 0 && index < mDataNames.GetCount() ? mDataNames[index]->Buffer() : "";
}

}  // namespace orvan
