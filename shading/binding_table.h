#pragma once

#include "core/fbx_string.h"
#include "object/binding_table_entry.h"
#include "object/object.h"
#include "object/property.h"

namespace orvan {

class FbxManager;

/// The common base of binding tables and binding operators: an ordered list
/// of entries that the object owns. Entries are appended and edited in
/// place; only a copy replaces them all.
class FbxBindingTableBase : public FbxObject {
public:
    static FbxClassId ClassId;

    FbxBindingTableBase(FbxManager* manager, const char* name);
    ~FbxBindingTableBase() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// With another object of exactly this class: names, property values
    /// and a copy of every entry, with the copies' user data null.
    FbxObject& Copy(const FbxObject& other) override;

    /// A new entry with empty sides of type "FbxUnknownEntry"; null when
    /// memory runs out. The pointer stays valid until the next entry is
    /// added.
    FbxBindingTableEntry* AppendEntry();
    int GetEntryCount() const { return mCount; }
    /// The caller keeps `index` within [0, GetEntryCount()).
    FbxBindingTableEntry& GetEntry(int index);
    const FbxBindingTableEntry& GetEntry(int index) const;
    /// The first entry whose source (or destination) is exactly `name`.
    FbxBindingTableEntry* FindEntryBySource(const char* name);
    const FbxBindingTableEntry* FindEntryBySource(const char* name) const;
    FbxBindingTableEntry* FindEntryByDestination(const char* name);
    const FbxBindingTableEntry* FindEntryByDestination(const char* name) const;

private:
    /// Room for `more` further entries, growing by half at least.
    bool Reserve(int more);
    void DestroyEntries();

    FbxBindingTableEntry* mEntries;
    int mCapacity;
    int mCount;
};

/// A table of bindings between the names of one side (shader parameters)
/// and those of the other (properties, constants, operators), with the
/// shader code and description files it was made for. The addresses are
/// stored as given; nothing here opens them.
class FbxBindingTable : public FbxBindingTableBase {
public:
    static FbxClassId ClassId;

    static FbxBindingTable* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxBindingTable* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxBindingTable(FbxManager* manager, const char* name);
    ~FbxBindingTable() override;

    FbxClassId GetClassId() const override { return ClassId; }
    void ConstructProperties(bool forceSet) override;

    FbxPropertyT<FbxString> TargetName;
    FbxPropertyT<FbxString> TargetType;
    FbxPropertyT<FbxString> CodeAbsoluteURL;
    FbxPropertyT<FbxString> CodeRelativeURL;
    FbxPropertyT<FbxString> CodeTAG;
    FbxPropertyT<FbxString> DescAbsoluteURL;
    FbxPropertyT<FbxString> DescRelativeURL;
    FbxPropertyT<FbxString> DescTAG;
};

}  // namespace orvan
