/*
 * Stores the entries of binding tables and operators in one raw memory block that the object
 * manages by hand, and sets up the text properties of the table class. Appending goes through a
 * reserve step that may move the whole block, so pointers to entries don't survive it. Lookups
 * scan the block in order, and copying builds a complete second block before the old one is
 * released. Capacity, count and block pointer must always change together.
 */
#include "shading/binding_table.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "core/alloc.h"
#include "object/typed_property.h"
#include "scene/data_type_registry.h"
#include "shading/shading_create.h"

namespace orvan {

FbxClassId FbxBindingTableBase::ClassId;
FbxClassId FbxBindingTable::ClassId;

FbxBindingTableBase::FbxBindingTableBase(FbxManager* manager, const char* name)
    : FbxObject(manager, name), mEntries(nullptr), mCapacity(0), mCount(0) {}

FbxBindingTableBase::~FbxBindingTableBase() { DestroyEntries(); }

void FbxBindingTableBase::DestroyEntries() {
    // The block is raw memory, so each constructed entry needs its destructor called before the
    // block is freed. Slots from mCount on were never constructed and must be left alone.
    for (int i = 0; i < mCount; ++i) mEntries[i].~FbxBindingTableEntry();
    FbxFree(mEntries);
    mEntries = nullptr;
    mCapacity = 0;
    mCount = 0;
}

bool FbxBindingTableBase::Reserve(int more) {
    // Subtracting keeps this test from overflowing, where mCount + more could.
    if (more <= mCapacity - mCount) return true;
    const long long wanted = static_cast<long long>(mCount) + more;
    const long long grown = static_cast<long long>(mCapacity) + mCapacity / 2;
    // Starting from nothing, single appends give capacities of 1, 2, 3, 4, 6, 9 and 13: the half
    // adds nothing at 1, so the wanted count decides at first.
    const long long capacity = wanted > grown ? wanted : grown;
    // Limiting the byte size to INT32_MAX also ensures that the capacity fits the int it is stored
    // in.
    if (capacity > INT32_MAX / static_cast<long long>(sizeof(FbxBindingTableEntry))) return false;
    auto* storage = static_cast<FbxBindingTableEntry*>(
        FbxMalloc(static_cast<size_t>(capacity) * sizeof(FbxBindingTableEntry)));
    if (!storage) return false;
    // Entries are moved by copy construction and destruction, not as raw bytes, because they are
    // objects with their own copy constructor. The old block is untouched up to here, so a failed
    // allocation loses nothing.
    for (int i = 0; i < mCount; ++i) {
        new (storage + i) FbxBindingTableEntry(mEntries[i]);
        mEntries[i].~FbxBindingTableEntry();
    }
    FbxFree(mEntries);
    mEntries = storage;
    mCapacity = static_cast<int>(capacity);
    return true;
}

FbxBindingTableEntry* FbxBindingTableBase::AppendEntry() {
    if (!Reserve(1)) return nullptr;
    FbxBindingTableEntry* entry = new (mEntries + mCount) FbxBindingTableEntry();
    // The count rises only after the entry is constructed, so DestroyEntries never meets an
    // unconstructed slot.
    ++mCount;
    return entry;
}

FbxBindingTableEntry& FbxBindingTableBase::GetEntry(int index) { return mEntries[index]; }
const FbxBindingTableEntry& FbxBindingTableBase::GetEntry(int index) const { return mEntries[index]; }

FbxBindingTableEntry* FbxBindingTableBase::FindEntryBySource(const char* name) {
    // The search lives in the const overload. Casting the const away is allowed because this
    // overload is called on a non-const table.
    return const_cast<FbxBindingTableEntry*>(static_cast<const FbxBindingTableBase*>(this)->FindEntryBySource(name));
}

const FbxBindingTableEntry* FbxBindingTableBase::FindEntryBySource(const char* name) const {
    // A null name finds nothing, which also keeps it away from strcmp.
    if (!name) return nullptr;
    for (int i = 0; i < mCount; ++i)
        if (std::strcmp(mEntries[i].GetSource(), name) == 0) return &mEntries[i];
    return nullptr;
}

FbxBindingTableEntry* FbxBindingTableBase::FindEntryByDestination(const char* name) {
    return const_cast<FbxBindingTableEntry*>(
        static_cast<const FbxBindingTableBase*>(this)->FindEntryByDestination(name));
}

const FbxBindingTableEntry* FbxBindingTableBase::FindEntryByDestination(const char* name) const {
    if (!name) return nullptr;
    for (int i = 0; i < mCount; ++i)
        if (std::strcmp(mEntries[i].GetDestination(), name) == 0) return &mEntries[i];
    return nullptr;
}

FbxObject& FbxBindingTableBase::Copy(const FbxObject& other) {
    // Copying from itself or from an object of another class changes nothing, and the static_cast
    // below depends on this test.
    if (!IsDistinctSameClass(&other)) return *this;
    const FbxBindingTableBase& table = static_cast<const FbxBindingTableBase&>(other);
    // The new entries are made first, so that a copy that runs out of
    // memory leaves the old ones in place.
    auto* storage = static_cast<FbxBindingTableEntry*>(
        table.mCount > 0 ? FbxMalloc(static_cast<size_t>(table.mCapacity) * sizeof(FbxBindingTableEntry)) : nullptr);
    if (table.mCount > 0 && !storage) return *this;
    FbxObject::Copy(other);
    for (int i = 0; i < table.mCount; ++i) {
        new (storage + i) FbxBindingTableEntry(table.mEntries[i]);
        // The user data belongs to whoever set it on the other table.
        storage[i].SetUserDataPtr(nullptr);
    }
    // The old entries go only now, after all the new ones have been constructed.
    DestroyEntries();
    mEntries = storage;
    // Without entries no block was allocated, so the capacity must be 0 too. Otherwise Reserve
    // would report room and AppendEntry would construct an entry at a null address.
    mCapacity = table.mCount > 0 ? table.mCapacity : 0;
    mCount = table.mCount;
    return *this;
}

FbxBindingTable* FbxBindingTable::Create(FbxManager* manager, const char* name) {
    return FbxCreateShadingObject<FbxBindingTable>(manager, name);
}

FbxBindingTable* FbxBindingTable::Create(FbxObject* container, const char* name) {
    return FbxCreateShadingObject<FbxBindingTable>(container, name);
}

FbxObject* FbxBindingTable::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxBindingTable>(manager, name, from);
}

FbxBindingTable::FbxBindingTable(FbxManager* manager, const char* name) : FbxBindingTableBase(manager, name) {}

FbxBindingTable::~FbxBindingTable() = default;

void FbxBindingTable::ConstructProperties(bool forceSet) {
    FbxBindingTableBase::ConstructProperties(forceSet);
    // Every property is made the same way and differs only in name, data type and starting text.
    // The URL properties hold an FbxString like the others, but carry the XRefUrl data type.
    auto text = [this, forceSet](const char* name, const FbxDataType& type, const char* value) {
        return FbxTypedProperty::InitT<FbxString>(this, name, type, FbxString(value), forceSet);
    };
    TargetName = text("TargetName", FbxDataTypeKString, "");
    TargetType = text("TargetType", FbxDataTypeKString, "");
    CodeAbsoluteURL = text("CodeAbsoluteURL", FbxDataTypeXRefUrl, "");
    CodeRelativeURL = text("CodeRelativeURL", FbxDataTypeXRefUrl, "");
    CodeTAG = text("CodeTAG", FbxDataTypeKString, "shader");
    DescAbsoluteURL = text("DescAbsoluteURL", FbxDataTypeXRefUrl, "");
    DescRelativeURL = text("DescRelativeURL", FbxDataTypeXRefUrl, "");
    DescTAG = text("DescTAG", FbxDataTypeKString, "shader");
}

}  // namespace orvan
