#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "core/fbx_map.h"
#include "core/string_pool.h"
#include "object/connection_point.h"
#include "object/data_type.h"

namespace orvan {

class FbxObject;
class FbxPropertyPage;
class FbxStringList;

/// Every flag bit a property can carry (bits 0 to 22).
constexpr uint32_t kFbxPropertyFlagsAll = 0x7FFFFF;

/// Whether a level holds an item itself or takes it from the pages above.
enum FbxInheritType : int32_t { eFbxOverride = 0, eFbxInherit = 1, eFbxDeleted = 2 };

/// The flags of one level: the bits set in the mask are decided here and
/// take their values from the values word; the others come from above.
struct FbxPropertyFlags {
    uint32_t mValues;
    uint32_t mMask;

    /// These flags laid over the flags inherited from above.
    uint32_t ApplyOver(uint32_t inherited) const { return (inherited & ~mMask) | mValues; }
};

/// The shared definition of a property: name, label, type, limits, enum
/// texts and user data. Reference-counted by the entries that point to it;
/// the last release frees the limits and the enum list.
class FbxPropertyInfo {
public:
    /// A definition with reference count 0; null when memory runs out.
    /// `typePage` (compound and derived types) wins over `type` when set.
    [[nodiscard]] static FbxPropertyInfo* Create(const char* name, FbxTypeCode type, FbxPropertyPage* typePage);
    /// A new definition with the same name and the same type code or type
    /// page, nothing else; null when memory runs out.
    FbxPropertyInfo* Clone() const;
    /// Clone plus the label, user tag, user data, limits and enum texts, for
    /// pages that must keep a definition they used to inherit. Null when
    /// memory runs out.
    FbxPropertyInfo* CloneComplete() const;

    void AddRef() { ++mRefCount; }
    /// Drops one reference; the definition is freed at 0.
    void Release();
    int32_t GetRefCount() const { return mRefCount; }

    /// The type code, followed through the root definitions of type pages;
    /// 0 when a type page has no root definition.
    FbxTypeCode GetType() const;

    FbxStringSymbol mName;
    FbxStringSymbol mLabel;
    FbxTypeCode mType;
    /// The page of the data type the property was created with (whose root
    /// property gives the code), or null for a property made from a code.
    FbxPropertyPage* mTypePage;
    int32_t mUserTag;
    /// Minimum, soft minimum, maximum, soft maximum: values of the type
    /// recorded in mLimitType, each made on demand.
    void* mLimits[4];
    FbxTypeCode mLimitType;
    void* mUserData;
    void* mReserved;
    FbxStringList* mEnumList;

private:
    FbxPropertyInfo();
    ~FbxPropertyInfo();
    template <typename T, typename... Args>
    friend T* FbxConstructNew(Args&&... args);
    template <typename T>
    friend void FbxDestroyAndFree(T* object);

    int32_t mRefCount;
};

/// The shared value holder of a property: one value of its type code.
/// Reference-counted by the entries that point to it.
class FbxPropertyValue {
public:
    /// A holder of a zero value of `type`, with `initial` (a value of the same
    /// type, or null) copied in unless the type is a reference. Null when
    /// memory runs out; a type of size 0 holds no storage.
    [[nodiscard]] static FbxPropertyValue* Create(FbxTypeCode type, const void* initial);
    /// A new holder of the same type holding a copy of this value.
    FbxPropertyValue* Clone() const { return Create(mType, mValue); }

    void AddRef() { ++mRefCount; }
    void Release();
    int32_t GetRefCount() const { return mRefCount; }

    FbxTypeCode GetType() const { return mType; }
    /// The stored value, null for a type without storage.
    void* GetStorage() const { return mValue; }
    /// Converts the stored value into `out` of `outType`; false without
    /// storage or when the conversion is refused.
    bool Get(void* out, FbxTypeCode outType) const;
    /// Converts `value` of `valueType` into the stored value.
    bool Set(const void* value, FbxTypeCode valueType);

private:
    FbxPropertyValue(FbxTypeCode type) : mRefCount(0), mType(type), mValue(nullptr) {}
    ~FbxPropertyValue();
    template <typename T, typename... Args>
    friend T* FbxConstructNew(Args&&... args);
    template <typename T>
    friend void FbxDestroyAndFree(T* object);

    int32_t mRefCount;
    FbxTypeCode mType;
    void* mValue;
};

/// The connection record of one property on one page: the property's
/// connection point and the (page, id) it belongs to. Shared by reference;
/// the last release destroys the point, which disconnects every other end.
class FbxPropertyConnect {
public:
    /// A record with reference count 0; null when memory runs out.
    [[nodiscard]] static FbxPropertyConnect* Create(FbxPropertyPage* page, int32_t id);

    void AddRef() { ++mRefCount; }
    void Release();

    FbxConnectionPoint& GetConnectionPoint() { return mConnectionPoint; }
    FbxPropertyPage* GetPage() const { return mPage; }
    int32_t GetPropertyId() const { return mId; }

private:
    FbxPropertyConnect(FbxPropertyPage* page, int32_t id)
        : mRefCount(0), mConnectionPoint(this), mPage(page), mId(id) {}
    ~FbxPropertyConnect() = default;
    template <typename T, typename... Args>
    friend T* FbxConstructNew(Args&&... args);
    template <typename T>
    friend void FbxDestroyAndFree(T* object);

    int32_t mRefCount;
    FbxConnectionPoint mConnectionPoint;
    FbxPropertyPage* mPage;
    int32_t mId;
};

/// What one page holds for one property id. A null item is taken from the
/// pages above; the entry holds one reference on each item it points to.
struct FbxPropertyPageEntry {
    FbxPropertyInfo* mInfo;
    FbxPropertyValue* mValue;
    FbxPropertyConnect* mConnect;
    int32_t mParentId;
    FbxPropertyFlags mFlags;
};

/// The storage of properties: per id, a definition, a value holder, a
/// connection record and flags. A page may be an instance of another page,
/// and then takes every item it does not hold itself from that page and the
/// pages above it. Ids are shared along the chain, handed out in creation
/// order and never reused. Pages come from FbxMalloc (Create*) and end with
/// Destroy.
class FbxPropertyPage {
public:
    /// A root page whose root property (id 0) has an empty name and type 0;
    /// null when memory runs out.
    [[nodiscard]] static FbxPropertyPage* CreateRoot();
    [[nodiscard]] static FbxPropertyPage* CreateRoot(const char* name, FbxTypeCode type);
    /// A root page whose root property takes its type from `typePage`.
    [[nodiscard]] static FbxPropertyPage* CreateRoot(const char* name, FbxPropertyPage* typePage);
    /// A page inheriting from `instanceOf` and sharing its ids; null for a
    /// null page or when memory runs out.
    [[nodiscard]] static FbxPropertyPage* CreateInstance(FbxPropertyPage* instanceOf);
    /// Hands what the inheriting pages use down to them, then frees the page.
    static void Destroy(FbxPropertyPage* page) { FbxDestroyAndFree(page); }

    FbxPropertyPage(const FbxPropertyPage&) = delete;
    FbxPropertyPage& operator=(const FbxPropertyPage&) = delete;

    FbxPropertyPage* GetInstanceOf() const { return mInstanceOf; }
    int GetInheritingPageCount() const { return mInheritingPages.GetCount(); }
    /// Null outside the list.
    FbxPropertyPage* GetInheritingPage(int index) const;
    /// The object whose properties this page holds; null for class-level
    /// and data-type pages.
    FbxObject* GetOwnerObject() const { return mOwnerObject; }
    /// A page that already has connection records tells the connection
    /// filters that their answers may change (the criteria ask a connected
    /// end's object through its page).
    void SetOwnerObject(FbxObject* object);

    // ---- Lookups along the chain

    /// This page's entry or the nearest one above; `holder` gets the page
    /// that has it. Null when no page of the chain has the id.
    FbxPropertyPageEntry* FindEntry(int32_t id, FbxPropertyPage** holder = nullptr) const;
    /// This page's own entry, or null.
    FbxPropertyPageEntry* GetLocalEntry(int32_t id) const;
    /// Each item is inherited on its own: the nearest entry that has it.
    FbxPropertyInfo* GetInfo(int32_t id, FbxPropertyPage** holder = nullptr) const;
    FbxPropertyValue* GetValueHolder(int32_t id, FbxPropertyPage** holder = nullptr) const;
    FbxPropertyConnect* GetConnect(int32_t id, FbxPropertyPage** holder = nullptr) const;
    /// The flags record of the nearest entry.
    FbxPropertyFlags* GetLocalFlags(int32_t id, FbxPropertyPage** holder = nullptr) const;
    /// The page farthest up the chain that holds a value for the id, or null.
    FbxPropertyPage* GetTopValuePage(int32_t id) const;

    // ---- Properties and ids

    /// A new child of `parentId` with a new definition and a zero value of
    /// the type; -1 when memory runs out.
    [[nodiscard]] int32_t AddProperty(int32_t parentId, const char* name, FbxTypeCode type);
    /// The same with the type of `typePage`'s root property; the children of
    /// a compound type page are copied under the new property.
    [[nodiscard]] int32_t AddProperty(int32_t parentId, const char* name, FbxPropertyPage* typePage);
    /// The same with the page of `dataType` (a property of code 0 for an
    /// invalid data type).
    [[nodiscard]] int32_t AddProperty(int32_t parentId, const char* name, const FbxDataType& dataType);
    /// Stores a new entry under the next id (references taken on the items)
    /// and answers the id, listed in an open name index and with every child
    /// of a compound type. -1 when memory runs out: nothing is added, no id is
    /// used, and a definition or value that nothing else holds is freed.
    [[nodiscard]] int32_t Add(int32_t parentId, FbxPropertyInfo* info, FbxPropertyValue* value, FbxPropertyConnect* connect,
                bool copyChildren);
    /// Removes and frees this page's own entry; false when it has none.
    bool RemoveEntry(int32_t id);
    /// This page's own entry, made empty (flags 0 and 0) when the id is only
    /// inherited; null when no page of the chain has the id or memory runs out.
    FbxPropertyPageEntry* GetOrCreateLocalEntry(int32_t id);

    int32_t GetParent(int32_t id) const;
    bool IsChildOf(int32_t id, int32_t parentId) const { return GetParent(id) == parentId; }
    bool IsDescendantOf(int32_t id, int32_t ancestorId) const;
    /// One more than the greatest id of the chain; 0 when it holds none.
    int32_t GetIdLimit() const;
    /// The smallest id of the chain above `id` (-1 counting as 0); -1 when none.
    int32_t GetNextId(int32_t id) const;
    int32_t GetChild(int32_t parentId) const;
    int32_t GetSibling(int32_t id) const;
    int32_t GetFirstDescendant(int32_t ancestorId) const;
    int32_t GetNextDescendant(int32_t ancestorId, int32_t currentId) const;

    /// The child of `parentId` with the name; with a filter, the child's
    /// type page (or data type) must be it. -1 when none.
    int32_t FindByName(int32_t parentId, const char* name, const FbxPropertyPage* typePage,
                       bool caseSensitive) const;
    int32_t FindByName(int32_t parentId, const char* name, const FbxDataType& dataType, bool caseSensitive) const;
    /// Walks `path` cut at the first of `separators` each time; the filter
    /// applies to the last segment only.
    int32_t FindByNameHierarchical(int32_t parentId, const char* path, const FbxPropertyPage* typePage,
                                   bool caseSensitive, const char* separators) const;
    int32_t FindByNameHierarchical(int32_t parentId, const char* path, const FbxDataType& dataType,
                                   bool caseSensitive, const char* separators) const;

    /// Opens the name index (the first opening fills it from the chain).
    /// False when memory ran out while filling; the index then stays closed.
    bool BeginNameIndex();
    void EndNameIndex();
    bool IsNameIndexOpen() const { return mNameIndexCount > 0; }

    // ---- Definition items (shared with the pages above; never copied here)

    const char* GetName(int32_t id) const;
    const char* GetLabel(int32_t id) const;
    bool SetLabel(int32_t id, const char* label);
    int32_t GetUserTag(int32_t id) const;
    bool SetUserTag(int32_t id, int32_t tag);
    void* GetUserData(int32_t id) const;
    bool SetUserData(int32_t id, void* data);
    FbxTypeCode GetType(int32_t id) const;
    FbxPropertyPage* GetTypePage(int32_t id) const;
    /// The data type the property was created with; invalid when none.
    FbxDataType GetDataType(int32_t id) const;

    /// Limit slots 0 to 3: minimum, soft minimum, maximum, soft maximum.
    bool HasLimit(int32_t id, int slot) const;
    bool GetLimit(int32_t id, int slot, void* out, FbxTypeCode outType) const;
    bool SetLimit(int32_t id, int slot, const void* value, FbxTypeCode valueType);

    /// Enum texts, only for properties of type 17.
    int AddEnumValue(int32_t id, const char* text);
    bool InsertEnumValue(int32_t id, int index, const char* text);
    bool SetEnumValue(int32_t id, int index, const char* text);
    bool RemoveEnumValue(int32_t id, int index);
    int GetEnumCount(int32_t id) const;
    const char* GetEnumValue(int32_t id, int index) const;

    // ---- Values

    bool GetValue(int32_t id, void* out, FbxTypeCode outType) const;
    /// The value of the topmost page of the chain that holds one.
    bool GetTopValue(int32_t id, void* out, FbxTypeCode outType) const;
    bool SetValue(int32_t id, const void* value, FbxTypeCode valueType, bool compareWithInherited);
    bool IsValueInherited(int32_t id, bool toRoot) const;
    bool SetValueInherited(int32_t id, FbxInheritType mode);

    // ---- Flags

    uint32_t GetFlags(int32_t id) const;
    bool ChangeFlags(int32_t id, uint32_t flags, bool value, bool compareWithInherited);
    bool SetFlagsInheritance(FbxInheritType mode, uint32_t flags, int32_t id);
    bool IsFlagInherited(uint32_t flags, bool checkChain, int32_t id) const;

    // ---- Connections

    /// Connects (otherPage, otherId) as a source of `id`; both properties
    /// get connection records of their own pages first.
    bool ConnectSource(int32_t id, FbxPropertyPage* otherPage, int32_t otherId, uint32_t connectionType);
    bool ConnectDestination(int32_t id, FbxPropertyPage* otherPage, int32_t otherId, uint32_t connectionType);
    /// Only between records that the two pages hold themselves.
    bool DisconnectSource(int32_t id, FbxPropertyPage* otherPage, int32_t otherId);
    bool DisconnectDestination(int32_t id, FbxPropertyPage* otherPage, int32_t otherId);
    bool IsConnectedSource(int32_t id, FbxPropertyPage* otherPage, int32_t otherId) const;
    bool IsConnectedDestination(int32_t id, FbxPropertyPage* otherPage, int32_t otherId) const;
    /// Position of the other property in this one's list, -1 when absent.
    int FindSource(int32_t id, FbxPropertyPage* otherPage, int32_t otherId) const;
    int FindDestination(int32_t id, FbxPropertyPage* otherPage, int32_t otherId) const;
    /// Counts through the filter's sub-point when a filter is given (through
    /// the filter itself when memory for the sub-point runs out); 0 without a
    /// record of this page's own.
    int GetSourceCount(int32_t id, FbxConnectionPointFilter* filter) const;
    int GetDestinationCount(int32_t id, FbxConnectionPointFilter* filter) const;
    bool GetSource(int32_t id, int index, FbxConnectionPointFilter* filter, FbxPropertyPage** page,
                   int32_t* otherId) const;
    bool GetDestination(int32_t id, int index, FbxConnectionPointFilter* filter, FbxPropertyPage** page,
                        int32_t* otherId) const;
    /// Forgets the lists of the record found through the chain, without
    /// touching the other ends (mass teardown only).
    bool ClearAllConnections(int32_t id);

    // ---- Handing items between pages

    FbxPropertyInfo* MakeLocalInfo(int32_t id);
    FbxPropertyValue* MakeLocalValue(int32_t id);
    FbxPropertyFlags* MakeLocalFlags(int32_t id);
    /// Mode 1 does nothing when no page above holds the item.
    void RevertInfo(int32_t id, FbxInheritType mode);
    void RevertValue(int32_t id, FbxInheritType mode);
    void RevertFlags(int32_t id, FbxInheritType mode);
    /// Moves what this page built into its instance-of page, which then
    /// holds the definitions, values and flags this page inherits again.
    void PushToInstanceOf();

private:
    struct IdCounter {
        int32_t mRefCount;
        int32_t mNextId;
    };
    struct NameKey {
        int32_t mParentId;
        const char* mName;
    };
    struct NameKeyCompare {
        int operator()(const NameKey& a, const NameKey& b) const;
    };
    using EntryMap = FbxMap<int32_t, FbxPropertyPageEntry*, FbxDefaultCompare<int32_t>, FbxChunkNodePool>;
    using NameMap = FbxMap<NameKey, int32_t, NameKeyCompare, FbxChunkNodePool>;
    class ChainWalk;
    template <typename Match>
    int32_t FindByNameMatching(int32_t parentId, const char* name, bool caseSensitive, const Match& match) const;
    template <typename Match>
    int32_t FindHierarchicalMatching(int32_t parentId, const char* path, bool caseSensitive,
                                     const char* separators, const Match& match) const;

    FbxPropertyPage();
    ~FbxPropertyPage();
    template <typename T, typename... Args>
    friend T* FbxConstructNew(Args&&... args);
    template <typename T>
    friend void FbxDestroyAndFree(T* object);

    bool InitRoot();
    FbxPropertyPageEntry* NewEntry(int32_t parentId);
    static void FreeEntry(FbxPropertyPageEntry* entry);
    bool AddToNameIndex(int32_t parentId, int32_t id);
    void CloseNameIndex();
    void RemoveEntryIfEmpty(int32_t id);
    FbxPropertyConnect* GetOrCreateLocalConnect(int32_t id);
    FbxConnectionPoint* GetLocalPoint(int32_t id) const;
    uint32_t GetInheritedFlags(int32_t id) const;
    void HandDownTo(FbxPropertyPage* child);

    /// Called when the record of the local entry of `id` may have changed.
    void NoteConnect(int32_t id, const FbxPropertyPageEntry* entry);
    /// A local entry to the tree, which keeps the bits in step.
    [[nodiscard]] bool InsertEntry(int32_t id, FbxPropertyPageEntry* entry);
    /// Bit `id % 64` is set once an entry of such an id joined the tree (a
    /// removed entry leaves its bit): a clear bit means no local entry.
    static uint64_t IdBit(int32_t id) { return uint64_t{1} << (static_cast<uint32_t>(id) & 63u); }

    // The object, the root point and the bits first, beside the tree's
    // root: a scan of a long connection list asks each end's page for its
    // object, a walk of the scene asks each object for its links, and each
    // property lookup asks the bits, so all sit on the page's first line.
    FbxObject* mOwnerObject;
    /// The connection point of the local entry of id 0, or null: kept by
    /// NoteConnect whenever that entry or its record comes or goes.
    FbxConnectionPoint* mRootPoint;
    uint64_t mLocalIdBits;
    EntryMap mEntries;
    FbxPropertyPage* mInstanceOf;
    FbxArray<FbxPropertyPage*> mInheritingPages;
    /// This page's place in its instanceOf's mInheritingPages.
    int mInheritingIndex;
    int32_t mNameIndexCount;
    NameMap mNameIndex;
    IdCounter* mIdCounter;
};

}  // namespace orvan
