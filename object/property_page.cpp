/*
 * Stores properties as entries keyed by id, on pages that form a chain: what a page lacks is read
 * from the page it is an instance of. An entry holds a definition, a value and a connection
 * record, each reference counted, plus flags, and each of these is resolved along the chain by
 * itself, so one property may draw its parts from different pages. Value and flag changes go to a
 * local entry, created on demand and removed again once it holds nothing. The ids come from one
 * counter shared by a root page and its instances, so an id means the same property all along a
 * chain. Names are found by walking the ids, or through an index that callers open and close
 * around many lookups.
 */
#include "object/property_page.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "core/alloc.h"
#include "core/fbx_string.h"
#include "core/string_list.h"
#include "object/property_handle.h"
#include "object/type_conversion.h"

namespace orvan {

namespace {

// Null symbols read as the empty string, so callers can pass the result to strcmp or use it as an
// index key without a test.
const char* SymbolText(const FbxStringSymbol& symbol) {
    const char* text = symbol.Get();
    return text ? text : "";
}

// Interns `text`; false when a pool exists and the text could not be added
// (without a pool every symbol is null and names read as empty).
bool Intern(const char* text, FbxStringSymbol& symbol) {
    symbol = FbxStringSymbol(text);
    return !symbol.IsNull() || !FbxStringPool::Get();
}

// Frees a shared record that no entry took.
template <typename T>
void DropIfUnused(T* item) {
    // Items are created with a count of zero and gain their first reference in Replace. The AddRef
    // before Release brings the count from 0 to 1 and back to 0, so the item goes through its
    // normal end of life. An item some entry already holds is left alone.
    if (item && item->GetRefCount() == 0) {
        item->AddRef();
        item->Release();
    }
}

// Makes `slot` point to `item`, taking the new reference before the old one
// goes so that the same item may be stored again.
template <typename T>
void Replace(T*& slot, T* item) {
    // If slot and item are the same record with a count of 1, this order gives 2 and then 1.
    // Releasing first would bring it to 0 and destroy the record about to be stored.
    if (item) item->AddRef();
    if (slot) slot->Release();
    slot = item;
}

bool ValidSlot(int slot) { return slot >= 0 && slot < 4; }

// Entry records in the first chunk of a page's pool.
constexpr int32_t kInitialEntryRecords = 32;

}  // namespace

// ---- FbxPropertyInfo

FbxPropertyInfo::FbxPropertyInfo()
    : mType(kFbxTypeUndefined),
      mTypePage(nullptr),
      mUserTag(0),
      mLimits{nullptr, nullptr, nullptr, nullptr},
      mLimitType(kFbxTypeUndefined),
      mUserData(nullptr),
      mReserved(nullptr),
      mEnumList(nullptr),
      mRefCount(0) {}

// The limits are untyped blocks, so they are given back under mLimitType; this is why all limits
// of one definition must share a type. The user data pointer is not freed here and stays the
// business of whoever set it.
FbxPropertyInfo::~FbxPropertyInfo() {
    for (void*& limit : mLimits) {
        if (limit) FbxTypeDeallocate(mLimitType, limit);
        limit = nullptr;
    }
    FbxDestroyAndFree(mEnumList);
    mName.Clear();
    mLabel.Clear();
}

// Returns a record that nobody references yet: the caller must store it through Replace or give it
// to DropIfUnused. With a type page, GetType takes its answer from that page and mType is not
// consulted.
FbxPropertyInfo* FbxPropertyInfo::Create(const char* name, FbxTypeCode type, FbxPropertyPage* typePage) {
    FbxPropertyInfo* info = FbxConstructNew<FbxPropertyInfo>();
    if (!info) return nullptr;
    if (!Intern(name, info->mName)) {
        FbxDestroyAndFree(info);
        return nullptr;
    }
    info->mType = type;
    info->mTypePage = typePage;
    return info;
}

// Copies just what identifies the property: name, type and type page. Label, user tag, user data,
// limits and enum texts are left out; CloneComplete adds them. The type page pointer is shared,
// not counted.
FbxPropertyInfo* FbxPropertyInfo::Clone() const {
    FbxPropertyInfo* info = FbxConstructNew<FbxPropertyInfo>();
    if (!info) return nullptr;
    info->mName = mName;
    info->mType = mType;
    info->mTypePage = mTypePage;
    return info;
}

// Either the whole definition is copied or null is returned; a half-filled copy is destroyed
// before leaving.
FbxPropertyInfo* FbxPropertyInfo::CloneComplete() const {
    FbxPropertyInfo* info = Clone();
    if (!info) return nullptr;
    info->mLabel = mLabel;
    info->mUserTag = mUserTag;
    info->mUserData = mUserData;
    // Set before any limit is allocated, because the destructor uses it to free the limits already
    // made when a later step fails.
    info->mLimitType = mLimitType;
    bool ok = true;
    for (int slot = 0; slot < 4 && ok; ++slot) {
        if (!mLimits[slot]) continue;
        info->mLimits[slot] = FbxTypeAllocate(mLimitType);
        ok = info->mLimits[slot] && FbxTypeCopy(info->mLimits[slot], mLimitType, mLimits[slot], mLimitType);
    }
    if (ok && mEnumList) {
        info->mEnumList = FbxConstructNew<FbxStringList>(*mEnumList);
        // A list that lost texts while being copied shows up as a smaller count and is treated as
        // a failure, like a list that could not be made.
        ok = info->mEnumList && info->mEnumList->GetCount() == mEnumList->GetCount();
    }
    if (!ok) {
        FbxDestroyAndFree(info);
        return nullptr;
    }
    return info;
}

void FbxPropertyInfo::Release() {
    if (--mRefCount <= 0) FbxDestroyAndFree(this);
}

// Follows the type page to its root property, and on from there while that root is itself typed by
// a page. A property typed by page A, whose root is typed by page B, whose root has no type page,
// gets the mType of B's root. A page without a root definition ends the search as undefined. The
// pages must not refer to each other in a ring, or the loop would not end.
FbxTypeCode FbxPropertyInfo::GetType() const {
    const FbxPropertyInfo* info = this;
    while (info->mTypePage) {
        info = info->mTypePage->GetInfo(0);
        if (!info) return kFbxTypeUndefined;
    }
    return info->mType;
}

// ---- FbxPropertyValue

FbxPropertyValue::~FbxPropertyValue() { FbxTypeDestroyAt(mType, mValue); }

// Makes an unreferenced holder whose value is default constructed, then filled from `initial` if
// one is given. An initial value for a reference type is not copied. A type of size zero gives a
// valid holder without a value, on which Get and Set both return false.
FbxPropertyValue* FbxPropertyValue::Create(FbxTypeCode type, const void* initial) {
    // The value lives in the holder's own block, after it: one allocation
    // per holder, freed with it.
    constexpr size_t kAlign = alignof(std::max_align_t);
    // Rounds the holder's size up to the strictest alignment so that a value of any type can
    // follow it. With a holder of 24 bytes and an alignment of 16, (24 + 15) / 16 * 16 puts the
    // value at byte 32.
    constexpr size_t kOffset = (sizeof(FbxPropertyValue) + kAlign - 1) / kAlign * kAlign;
    const size_t size = FbxTypeSizeOf(type);
    void* block = FbxMalloc(size == 0 ? sizeof(FbxPropertyValue) : kOffset + size);
    if (!block) return nullptr;
    FbxPropertyValue* holder = new (block) FbxPropertyValue(type);
    if (size == 0) return holder;
    holder->mValue = FbxTypeConstructAt(type, static_cast<char*>(block) + kOffset);
    // A holder that lost its value (no memory for it, or for a copied text)
    // is no holder: the caller must not store a silently reset value.
    if (!holder->mValue ||
        (initial && type != kFbxTypeReference && !FbxTypeCopy(holder->mValue, type, initial, type))) {
        FbxDestroyAndFree(holder);
        return nullptr;
    }
    return holder;
}

void FbxPropertyValue::Release() {
    if (--mRefCount <= 0) FbxDestroyAndFree(this);
}

// Converts from the stored type to the type the caller asks for; false when there is no value, no
// destination or the conversion fails.
bool FbxPropertyValue::Get(void* out, FbxTypeCode outType) const {
    return mValue && out && FbxTypeCopy(out, outType, mValue, mType);
}

// The holder keeps its own type: the incoming value is converted to it, whatever type the caller
// passes.
bool FbxPropertyValue::Set(const void* value, FbxTypeCode valueType) {
    return mValue && value && FbxTypeCopy(mValue, mType, value, valueType);
}

// ---- FbxPropertyConnect

FbxPropertyConnect* FbxPropertyConnect::Create(FbxPropertyPage* page, int32_t id) {
    return FbxConstructNew<FbxPropertyConnect>(page, id);
}

void FbxPropertyConnect::Release() {
    if (--mRefCount <= 0) FbxDestroyAndFree(this);
}

// ---- FbxPropertyPage: construction and destruction

int FbxPropertyPage::NameKeyCompare::operator()(const NameKey& a, const NameKey& b) const {
    // Ordering by parent first lets the same name occur under different parents: (3, "z") sorts
    // before (5, "a"), and names are compared only when the parents are equal.
    if (a.mParentId != b.mParentId) return a.mParentId < b.mParentId ? -1 : 1;
    const int order = std::strcmp(a.mName, b.mName);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

FbxPropertyPage::FbxPropertyPage()
    : mOwnerObject(nullptr),
      mRootPoint(nullptr),
      mLocalIdBits(0),
      mInstanceOf(nullptr),
      mInheritingIndex(-1),
      mNameIndexCount(0),
      mIdCounter(nullptr) {
    // The first entries come from one chunk made now. Without memory for it
    // the pool simply makes its chunks as entries arrive.
    (void)mEntries.GetAllocator().Reserve(kInitialEntryRecords);
}

// Makes the id counter that instances of this page will share. It has to exist before the first
// property is added, since Add refuses to work without it.
bool FbxPropertyPage::InitRoot() {
    mIdCounter = static_cast<IdCounter*>(FbxMalloc(sizeof(IdCounter)));
    if (!mIdCounter) return false;
    mIdCounter->mRefCount = 1;
    mIdCounter->mNextId = 0;
    return true;
}

FbxPropertyPage* FbxPropertyPage::CreateRoot() { return CreateRoot("", kFbxTypeUndefined); }

FbxPropertyPage* FbxPropertyPage::CreateRoot(const char* name, FbxTypeCode type) {
    FbxPropertyPage* page = FbxConstructNew<FbxPropertyPage>();
    if (!page) return nullptr;
    // The root property must get id 0, with -1 as its parent; code throughout the page relies on 0
    // being the root. On failure the page's destructor also frees the counter, whose single
    // reference is this page's.
    if (!page->InitRoot() || page->AddProperty(-1, name, type) != 0) {
        FbxDestroyAndFree(page);
        return nullptr;
    }
    return page;
}

FbxPropertyPage* FbxPropertyPage::CreateRoot(const char* name, FbxPropertyPage* typePage) {
    FbxPropertyPage* page = FbxConstructNew<FbxPropertyPage>();
    if (!page) return nullptr;
    if (!page->InitRoot() || page->AddProperty(-1, name, typePage) != 0) {
        FbxDestroyAndFree(page);
        return nullptr;
    }
    return page;
}

// The new page starts without entries and sees all properties through `instanceOf`. It takes a
// share in the id counter, so properties added later to either page cannot receive the same id.
FbxPropertyPage* FbxPropertyPage::CreateInstance(FbxPropertyPage* instanceOf) {
    if (!instanceOf) return nullptr;
    FbxPropertyPage* page = FbxConstructNew<FbxPropertyPage>();
    if (!page) return nullptr;
    const int index = instanceOf->mInheritingPages.Add(page);
    // Registration comes before mInstanceOf is set, so a page that could not be registered is
    // destroyed without touching the other page's list.
    if (index < 0) {
        FbxDestroyAndFree(page);
        return nullptr;
    }
    page->mInstanceOf = instanceOf;
    page->mInheritingIndex = index;
    page->mIdCounter = instanceOf->mIdCounter;
    if (page->mIdCounter) ++page->mIdCounter->mRefCount;
    return page;
}

void FbxPropertyPage::SetOwnerObject(FbxObject* object) {
    if (object == mOwnerObject) return;
    // Objects set themselves on their fresh pages, which have no records yet.
    for (const auto& node : mEntries) {
        // One entry with a connection record is enough: the notice names no entry, so the search
        // stops at the first.
        if (node.GetValue() && node.GetValue()->mConnect) {
            FbxConnectionPointFilter::NoteChangedAnswers();
            break;
        }
    }
    mOwnerObject = object;
}

// Called while this page is being destroyed, to make `child` independent of it. The child loses
// the whole chain above, not just this page, so definitions and values are looked up from here
// upwards and given to the child where it has none of its own. Connection records are not handed
// down.
void FbxPropertyPage::HandDownTo(FbxPropertyPage* child) {
    const int32_t limit = GetIdLimit();
    for (int32_t id = 0; id < limit; ++id) {
        if (!child->FindEntry(id)) continue;
        // The child keeps the flags it sees now, its own overrides included.
        const uint32_t effective = child->GetFlags(id);
        // True when this page or one above it has an entry for the id. A property that only the
        // child knows keeps its flag record as it is.
        const bool flagsFromHere = GetLocalFlags(id) != nullptr;
        FbxPropertyPageEntry* entry = child->GetOrCreateLocalEntry(id);
        if (!entry) continue;
        if (!entry->mInfo) {
            FbxPropertyInfo* inherited = GetInfo(id);
            if (inherited) {
                // A complete copy: labels, limits and enum texts are part of
                // what the child used. Without memory it shares the record.
                FbxPropertyInfo* copy = inherited->CloneComplete();
                Replace(entry->mInfo, copy ? copy : inherited);
            }
        }
        if (!entry->mValue) {
            FbxPropertyValue* inherited = GetValueHolder(id);
            if (inherited) {
                FbxPropertyValue* copy = inherited->Clone();
                Replace(entry->mValue, copy ? copy : inherited);
            }
        }
        if (flagsFromHere) {
            entry->mFlags.mMask |= kFbxPropertyFlagsAll;
            // The effective flags become the child's own, with the mask set to match, so later
            // reads need no page above. Bits outside kFbxPropertyFlagsAll keep their local values.
            entry->mFlags.mValues = (entry->mFlags.mValues & ~kFbxPropertyFlagsAll) | (effective & kFbxPropertyFlagsAll);
        }
    }
    // The link is cut last, because the lookups through the child above still climb through it.
    child->mInstanceOf = nullptr;
}

// The order matters: inheriting pages take their copies while the entries still exist, then the
// entries go, and then the page leaves its own parent's list and gives up its share of the
// counter.
FbxPropertyPage::~FbxPropertyPage() {
    for (int i = 0; i < mInheritingPages.GetCount(); ++i) HandDownTo(mInheritingPages[i]);
    // Points into the connection record of entry 0, which the next line may free.
    mRootPoint = nullptr;
    for (auto& node : mEntries) FreeEntry(node.GetValue());
    mEntries.Clear();
    if (mInstanceOf) {
        // Every object of a class inherits from its class page: the page
        // knows its place among them rather than looking for it.
        FbxArray<FbxPropertyPage*>& siblings = mInstanceOf->mInheritingPages;
        const bool placed = mInheritingIndex >= 0 && mInheritingIndex < siblings.GetCount() &&
                            siblings[mInheritingIndex] == this;
        const int index = placed ? mInheritingIndex : siblings.Find(this);
        if (index >= 0) {
            FbxPropertyPage* last = siblings.GetLast();
            // The last sibling fills the gap, so removal does not shift the rest, and its stored
            // index must follow it. Removing B from [A, B, C, D] gives [A, D, C] with D's index
            // set to 1. When this page is itself the last, it is written over itself and then
            // dropped.
            siblings[index] = last;
            last->mInheritingIndex = index;
            siblings.RemoveLast();
        }
    }
    // Pages that inherited from this one hold their own references, so the counter outlives it and
    // the ids they hand out go on from the same number.
    if (mIdCounter && --mIdCounter->mRefCount == 0) FbxFree(mIdCounter);
    mIdCounter = nullptr;
    mInheritingPages.Clear();
    mNameIndex.Clear();
}

FbxPropertyPage* FbxPropertyPage::GetInheritingPage(int index) const {
    return index >= 0 && index < mInheritingPages.GetCount() ? mInheritingPages[index] : nullptr;
}

// ---- Entries

// Walks the ids of a page's chain in ascending order from just above a
// start id. Each page of the chain keeps its place in its own tree, so a step
// costs one comparison per page rather than one search per page; the lookups
// that walk children and names make one step per id they pass.
class FbxPropertyPage::ChainWalk {
public:
    // Starts just above `start`, and a negative start is raised to 0, so the root property itself
    // is not visited. The walk holds pointers to tree nodes: entries of the chain must not be
    // removed while it runs.
    ChainWalk(const FbxPropertyPage* page, int32_t start) : mId(start < 0 ? 0 : start) {
        for (; page && mCount < kPlaces; page = page->mInstanceOf) mPlaces[mCount++] = page->mEntries.UpperBound(mId);
        // The first page that found no place, or null when the whole chain fits. From there on
        // Next searches the trees directly.
        mDeeper = page;
    }

    /// Moves to the next id of the chain; false after the last.
    bool Next() {
        // Merges the pages like sorted lists: the smallest key at any place comes next. If the
        // object page has ids {1, 4} and its class page {1, 2, 4}, the walk gives 1, 2, 4, each
        // once.
        int32_t next = -1;
        for (int i = 0; i < mCount; ++i)
            if (mPlaces[i] && (next == -1 || mPlaces[i]->GetKey() < next)) next = mPlaces[i]->GetKey();
        // Pages past the kept places (a rare long chain) are searched afresh.
        for (const FbxPropertyPage* page = mDeeper; page; page = page->mInstanceOf)
            if (const auto* node = page->mEntries.UpperBound(mId))
                if (next == -1 || node->GetKey() < next) next = node->GetKey();
        if (next == -1) return false;
        mId = next;
        mEntry = nullptr;
        mInfo = nullptr;
        // Nearest page first, so Take keeps the nearest entry and definition. Each page that holds
        // the id moves on, including those whose items were not used; otherwise the same id would
        // come up again.
        for (int i = 0; i < mCount; ++i) {
            if (!mPlaces[i] || mPlaces[i]->GetKey() != next) continue;
            Take(mPlaces[i]->GetValue());
            mPlaces[i] = EntryMap::Successor(mPlaces[i]);
        }
        // Stopping at the first definition is enough, since Take sets the entry no later than the
        // definition.
        for (const FbxPropertyPage* page = mDeeper; page && !mInfo; page = page->mInstanceOf)
            if (FbxPropertyPageEntry* entry = page->GetLocalEntry(next)) Take(entry);
        return true;
    }
    int32_t Id() const { return mId; }
    /// The nearest page's entry for the id, as FindEntry gives it.
    FbxPropertyPageEntry* Entry() const { return mEntry; }
    /// The nearest definition, as GetInfo gives it.
    FbxPropertyInfo* Info() const { return mInfo; }

private:
    static constexpr int kPlaces = 16;
    void Take(FbxPropertyPageEntry* entry) {
        if (!mEntry) mEntry = entry;
        // The entry and the definition may come from different pages: a local entry with just a
        // value supplies the entry, and the class page behind it the definition.
        if (!mInfo) mInfo = entry->mInfo;
    }

    const EntryMap::RecordType* mPlaces[kPlaces];
    int mCount = 0;
    const FbxPropertyPage* mDeeper = nullptr;
    int32_t mId;
    FbxPropertyPageEntry* mEntry = nullptr;
    FbxPropertyInfo* mInfo = nullptr;
};

// The memory is raw, so each field is set by hand here; a field added to the entry needs its
// starting value here too. An empty flag mask means that the entry decides no flag.
FbxPropertyPageEntry* FbxPropertyPage::NewEntry(int32_t parentId) {
    FbxPropertyPageEntry* entry = static_cast<FbxPropertyPageEntry*>(FbxMalloc(sizeof(FbxPropertyPageEntry)));
    if (!entry) return nullptr;
    entry->mInfo = nullptr;
    entry->mValue = nullptr;
    entry->mConnect = nullptr;
    entry->mParentId = parentId;
    entry->mFlags = {0, 0};
    return entry;
}

// Drops the entry's references and its memory, but leaves the tree alone: the caller takes the
// node out or clears the tree itself.
void FbxPropertyPage::FreeEntry(FbxPropertyPageEntry* entry) {
    if (!entry) return;
    if (entry->mInfo) entry->mInfo->Release();
    if (entry->mValue) entry->mValue->Release();
    if (entry->mConnect) entry->mConnect->Release();
    FbxFree(entry);
}

// On false nothing was stored and the caller still owns `entry` and must free it. The id's bit is
// set together with the insertion, because GetLocalEntry trusts a clear bit to mean that the id is
// absent.
bool FbxPropertyPage::InsertEntry(int32_t id, FbxPropertyPageEntry* entry) {
    if (!mEntries.Insert(id, entry).second) return false;
    mLocalIdBits |= IdBit(id);
    return true;
}

FbxPropertyPageEntry* FbxPropertyPage::GetLocalEntry(int32_t id) const {
    // Most lookups on an object's page find nothing and go on to its class
    // page: the bits answer them without a walk down the tree.
    if (!(mLocalIdBits & IdBit(id))) return nullptr;
    // A set bit means no more than that the id may be here: RemoveEntry does not clear it, so the
    // tree still has the last word.
    const auto* node = mEntries.Find(id);
    return node ? node->GetValue() : nullptr;
}

// Returns the nearest entry even if it holds nothing but flags or a connection. Code that needs a
// definition or value must use GetInfo or GetValueHolder, which pass over entries lacking that
// item. The optional `holder` receives the page found, or null.
FbxPropertyPageEntry* FbxPropertyPage::FindEntry(int32_t id, FbxPropertyPage** holder) const {
    for (const FbxPropertyPage* page = this; page; page = page->mInstanceOf) {
        if (FbxPropertyPageEntry* entry = page->GetLocalEntry(id)) {
            if (holder) *holder = const_cast<FbxPropertyPage*>(page);
            return entry;
        }
    }
    if (holder) *holder = nullptr;
    return nullptr;
}

// If an object page holds just the value of property 5, GetValueHolder(5) stops there, while this
// lookup goes on to the class page that has the definition. Callers compare `holder` with the page
// to tell local from inherited.
FbxPropertyInfo* FbxPropertyPage::GetInfo(int32_t id, FbxPropertyPage** holder) const {
    for (const FbxPropertyPage* page = this; page; page = page->mInstanceOf) {
        FbxPropertyPageEntry* entry = page->GetLocalEntry(id);
        if (entry && entry->mInfo) {
            if (holder) *holder = const_cast<FbxPropertyPage*>(page);
            return entry->mInfo;
        }
    }
    if (holder) *holder = nullptr;
    return nullptr;
}

FbxPropertyValue* FbxPropertyPage::GetValueHolder(int32_t id, FbxPropertyPage** holder) const {
    for (const FbxPropertyPage* page = this; page; page = page->mInstanceOf) {
        FbxPropertyPageEntry* entry = page->GetLocalEntry(id);
        if (entry && entry->mValue) {
            if (holder) *holder = const_cast<FbxPropertyPage*>(page);
            return entry->mValue;
        }
    }
    if (holder) *holder = nullptr;
    return nullptr;
}

FbxPropertyConnect* FbxPropertyPage::GetConnect(int32_t id, FbxPropertyPage** holder) const {
    for (const FbxPropertyPage* page = this; page; page = page->mInstanceOf) {
        FbxPropertyPageEntry* entry = page->GetLocalEntry(id);
        if (entry && entry->mConnect) {
            if (holder) *holder = const_cast<FbxPropertyPage*>(page);
            return entry->mConnect;
        }
    }
    if (holder) *holder = nullptr;
    return nullptr;
}

// Despite the name, the record may belong to a page further up: this is the nearest entry's record
// on the chain. Callers that mean to write must check `holder` first or use MakeLocalFlags.
FbxPropertyFlags* FbxPropertyPage::GetLocalFlags(int32_t id, FbxPropertyPage** holder) const {
    FbxPropertyPageEntry* entry = FindEntry(id, holder);
    return entry ? &entry->mFlags : nullptr;
}

// The loop does not stop at a match, so the last assignment wins: the page farthest up the chain
// that holds a value.
FbxPropertyPage* FbxPropertyPage::GetTopValuePage(int32_t id) const {
    FbxPropertyPage* top = nullptr;
    for (const FbxPropertyPage* page = this; page; page = page->mInstanceOf) {
        FbxPropertyPageEntry* entry = page->GetLocalEntry(id);
        if (entry && entry->mValue) top = const_cast<FbxPropertyPage*>(page);
    }
    return top;
}

// ---- Properties and ids

int32_t FbxPropertyPage::AddProperty(int32_t parentId, const char* name, FbxTypeCode type) {
    FbxPropertyInfo* info = FbxPropertyInfo::Create(name, type, nullptr);
    FbxPropertyValue* value = info ? FbxPropertyValue::Create(type, nullptr) : nullptr;
    // Reached without a value when either the definition or the value could not be made; a
    // definition without its value must not be left behind.
    if (!value) {
        DropIfUnused(info);
        return -1;
    }
    return Add(parentId, info, value, nullptr, false);
}

// Makes a property of the type that the page describes, with copies of the type's child
// properties. Without a page it becomes a plain property of undefined type.
int32_t FbxPropertyPage::AddProperty(int32_t parentId, const char* name, FbxPropertyPage* typePage) {
    if (!typePage) return AddProperty(parentId, name, kFbxTypeUndefined);
    const FbxTypeCode type = typePage->GetType(0);
    FbxPropertyInfo* info = FbxPropertyInfo::Create(name, type, typePage);
    FbxPropertyValue* value = info ? FbxPropertyValue::Create(type, nullptr) : nullptr;
    if (!value) {
        DropIfUnused(info);
        return -1;
    }
    return Add(parentId, info, value, nullptr, true);
}

int32_t FbxPropertyPage::AddProperty(int32_t parentId, const char* name, const FbxDataType& dataType) {
    return AddProperty(parentId, name, dataType.GetTypeInfoHandle().GetPage());
}

// Adds one entry under the next free id and, for a compound type, its children by recursion.
// Returns the new id or -1; on failure the ids are handed back, and a definition or value passed
// in is freed unless someone else holds it.
int32_t FbxPropertyPage::Add(int32_t parentId, FbxPropertyInfo* info, FbxPropertyValue* value,
                             FbxPropertyConnect* connect, bool copyChildren) {
    auto refuse = [info, value]() {
        DropIfUnused(info);
        DropIfUnused(value);
        return -1;
    };
    if (!mIdCounter) return refuse();
    const int32_t id = mIdCounter->mNextId;
    FbxPropertyPageEntry* entry = NewEntry(parentId);
    if (!entry) return refuse();
    if (!InsertEntry(id, entry)) {
        FbxFree(entry);
        return refuse();
    }
    // The id is used up only once its entry is in the tree, so a refused insertion leaves no gap.
    ++mIdCounter->mNextId;
    Replace(entry->mInfo, info);
    Replace(entry->mValue, value);
    Replace(entry->mConnect, connect);
    // Must follow the line that stores the connection, since it reads the entry to find the root's
    // point.
    NoteConnect(id, entry);
    // Every flag starts explicitly cleared at the property's own level.
    entry->mFlags = {0, kFbxPropertyFlagsAll};
    // A property the open name index cannot list, or a compound one short of
    // a child, is not made at all: every entry from `id` on is this call's.
    bool whole = mNameIndex.IsEmpty() || !info || AddToNameIndex(parentId, id);

    // Direct children of the type page's root are copied here, and deeper levels come from each
    // child's own type page in the recursive call. If the new property is 10 and the type has two
    // children, the first itself with three, the ids are 11 for the first, 12 to 14 for its
    // children and 15 for the second.
    if (whole && copyChildren && info && info->mTypePage) {
        FbxPropertyPage* typePage = info->mTypePage;
        for (int32_t child = typePage->GetChild(0); child != -1 && whole; child = typePage->GetSibling(child)) {
            FbxPropertyInfo* childInfo = typePage->GetInfo(child);
            FbxPropertyValue* childValue = typePage->GetValueHolder(child);
            FbxPropertyInfo* infoCopy = childInfo ? childInfo->Clone() : nullptr;
            FbxPropertyValue* valueCopy = childValue ? childValue->Clone() : nullptr;
            // A child lacking a definition or value on the type page is fine; a copy that failed
            // is not. The half that succeeded has no reference yet and is dropped here.
            if ((childInfo && !infoCopy) || (childValue && !valueCopy)) {
                DropIfUnused(infoCopy);
                DropIfUnused(valueCopy);
                whole = false;
                break;
            }
            // From here on the copies belong to the call: it stores them or frees them when it
            // fails.
            const int32_t childId = Add(id, infoCopy, valueCopy, nullptr, true);
            if (childId < 0) {
                whole = false;
                break;
            }
            // The copied child's record names the child's own new id, so that
            // the connection walk resolves to the copy and not to whichever
            // property holds the type page's id here.
            if (typePage->GetConnect(child) && !GetOrCreateLocalConnect(childId)) whole = false;
        }
    }
    // Goes back from the newest id to `id`. If child 12 fails after 11 was made for property 10,
    // the inner call has already put the counter back to 12, and this one removes 11 and 10.
    if (!whole) {
        // Removing the entries lets go of the items as `refuse` would.
        for (int32_t made = mIdCounter->mNextId - 1; made >= id; --made) RemoveEntry(made);
        // With the entries gone these ids are free again, and the next property gets the number
        // this one would have had.
        mIdCounter->mNextId = id;
        return -1;
    }
    return id;
}

// Removes this page's entry only; the property stays visible if a page further up the chain has
// it.
bool FbxPropertyPage::RemoveEntry(int32_t id) {
    auto* node = mEntries.Find(id);
    if (!node) return false;
    FbxPropertyPageEntry* entry = node->GetValue();
    const int32_t parentId = entry->mParentId;
    FbxPropertyInfo* info = entry->mInfo;
    if (info && !mNameIndex.IsEmpty()) {
        auto* named = mNameIndex.Find(NameKey{parentId, SymbolText(info->mName)});
        // The name stays listed while a page above still has the id, and an index node that
        // belongs to another property of the same name and parent is not touched.
        if (named && named->GetValue() == id && (!mInstanceOf || !mInstanceOf->FindEntry(id)))
            mNameIndex.RemoveNode(named);
    }
    mEntries.RemoveNode(node);
    // For the root this clears the stored connection point before FreeEntry may destroy the record
    // it points into.
    NoteConnect(id, nullptr);
    FreeEntry(entry);
    return true;
}

// Gives an entry on this page that may be written to. A new one takes just the parent id from the
// nearest entry; its items are null and its mask empty, so reads give the same answers as before
// until the caller fills something in. Null when the chain does not know the id or memory runs
// out.
FbxPropertyPageEntry* FbxPropertyPage::GetOrCreateLocalEntry(int32_t id) {
    if (FbxPropertyPageEntry* entry = GetLocalEntry(id)) return entry;
    FbxPropertyPageEntry* found = FindEntry(id);
    if (!found) return nullptr;
    FbxPropertyPageEntry* entry = NewEntry(found->mParentId);
    if (!entry) return nullptr;
    if (!InsertEntry(id, entry)) {
        FbxFree(entry);
        return nullptr;
    }
    return entry;
}

// An entry with no item and no overridden flag adds nothing to what the chain above says. The
// parent id does not count as content. Pointers to the entry are dead after this call if it was
// removed.
void FbxPropertyPage::RemoveEntryIfEmpty(int32_t id) {
    FbxPropertyPageEntry* entry = GetLocalEntry(id);
    if (entry && !entry->mInfo && !entry->mValue && !entry->mConnect && entry->mFlags.mMask == 0) RemoveEntry(id);
}

// The result -1 stands both for the root property, which has no parent, and for an id the chain
// does not know.
int32_t FbxPropertyPage::GetParent(int32_t id) const {
    FbxPropertyPageEntry* entry = FindEntry(id);
    return entry ? entry->mParentId : -1;
}

bool FbxPropertyPage::IsDescendantOf(int32_t id, int32_t ancestorId) const {
    // Everything counts as below the root, so an ancestor of 0 or less is answered without
    // climbing and without checking that `id` exists. For other ancestors a property is not its
    // own descendant.
    if (ancestorId < 1) return true;
    for (int32_t parent = GetParent(id); parent != -1; parent = GetParent(parent))
        if (parent == ancestorId) return true;
    return false;
}

// One past the highest id on the chain: with highest ids 5 here and 9 on the page above, the
// result is 10. It is 0 for a chain without entries, and ids below the limit may be unused.
int32_t FbxPropertyPage::GetIdLimit() const {
    int32_t limit = 0;
    for (const FbxPropertyPage* page = this; page; page = page->mInstanceOf) {
        const auto* last = page->mEntries.Maximum();
        if (last && last->GetKey() + 1 > limit) limit = last->GetKey() + 1;
    }
    return limit;
}

int32_t FbxPropertyPage::GetNextId(int32_t id) const {
    // The search is for ids strictly above the start, so the root is not returned: with ids 0, 1
    // and 2, GetNextId(-1) gives 1.
    const int32_t start = id < 0 ? 0 : id;
    int32_t next = -1;
    for (const FbxPropertyPage* page = this; page; page = page->mInstanceOf) {
        const auto* node = page->mEntries.UpperBound(start);
        if (node && (next == -1 || node->GetKey() < next)) next = node->GetKey();
    }
    return next;
}

// The walk begins just above the parent, which relies on children having higher ids than their
// parents. The counter hands out rising ids, so this holds when the parent exists before its
// children.
int32_t FbxPropertyPage::GetChild(int32_t parentId) const {
    if (parentId == -1) return -1;
    ChainWalk walk(this, parentId);
    while (walk.Next())
        if (walk.Entry()->mParentId == parentId) return walk.Id();
    return -1;
}

// The next higher id with the same parent. Together with GetChild this lists children in the order
// they were made; the root has no siblings.
int32_t FbxPropertyPage::GetSibling(int32_t id) const {
    if (id == -1) return -1;
    const int32_t parentId = GetParent(id);
    if (parentId == -1) return -1;
    ChainWalk walk(this, id);
    while (walk.Next())
        if (walk.Entry()->mParentId == parentId) return walk.Id();
    return -1;
}

int32_t FbxPropertyPage::GetFirstDescendant(int32_t ancestorId) const {
    return GetNextDescendant(ancestorId, ancestorId);
}

// Goes by ascending id, not by depth. If 2 is a child of 1, 3 a child of the root and 4 a child of
// 2, the descendants of 1 come as 2 and then 4. Pass the last result as `currentId` to continue.
int32_t FbxPropertyPage::GetNextDescendant(int32_t ancestorId, int32_t currentId) const {
    for (int32_t id = GetNextId(currentId); id != -1; id = GetNextId(id))
        if (GetParent(id) != -1 && IsDescendantOf(id, ancestorId)) return id;
    return -1;
}

// ---- Names

template <typename Match>
int32_t FbxPropertyPage::FindByNameMatching(int32_t parentId, const char* name, bool caseSensitive,
                                            const Match& match) const {
    if (!name) name = "";
    if (!mNameIndex.IsEmpty()) {
        // While the index is open it answers every lookup, spelled exactly.
        const auto* node = mNameIndex.Find(NameKey{parentId, name});
        // A miss is final, with no walk after it, so names added while the index is open must be
        // entered in it; Add does this.
        if (!node) return -1;
        const int32_t id = node->GetValue();
        FbxPropertyInfo* info = GetInfo(id);
        // The index holds one id per parent and name. If that one fails the type test, a sibling
        // of the same name may still pass, so the walk below gets its turn.
        if (match(info)) return id;
    }
    // The root can be found by name only through the index, where it is listed under parent -1;
    // the walk looks for children.
    if (parentId == -1) return -1;
    // One walk over the ids above the parent visits its children in order.
    ChainWalk walk(this, parentId);
    while (walk.Next()) {
        if (walk.Entry()->mParentId != parentId) continue;
        FbxPropertyInfo* info = walk.Info();
        if (!info || !match(info)) continue;
        const char* childName = SymbolText(info->mName);
        if (caseSensitive ? std::strcmp(childName, name) == 0 : FbxEqualsNoCase(childName, name)) return walk.Id();
    }
    return -1;
}

template <typename Match>
int32_t FbxPropertyPage::FindHierarchicalMatching(int32_t parentId, const char* path, bool caseSensitive,
                                                  const char* separators, const Match& match) const {
    if (!path) path = "";
    auto any = [](const FbxPropertyInfo*) { return true; };
    for (;;) {
        // Any character of `separators` ends a segment. For "a|b" with separators "|" the cut is
        // at 1: "a" is looked up under the parent, then "b" under the id found. With null or empty
        // separators the whole path is one name.
        const size_t cut = separators && *separators ? std::strcspn(path, separators) : std::strlen(path);
        if (path[cut] == '\0') return FindByNameMatching(parentId, path, caseSensitive, match);
        const FbxString segment(path, cut);
        // Segments on the way may be of any type; the caller's type test applies to the last name
        // alone.
        parentId = FindByNameMatching(parentId, segment.Buffer(), caseSensitive, any);
        if (parentId == -1) return -1;
        path += cut + 1;
    }
}

int32_t FbxPropertyPage::FindByName(int32_t parentId, const char* name, const FbxPropertyPage* typePage,
                                    bool caseSensitive) const {
    // A null type page means that any type will do.
    return FindByNameMatching(parentId, name, caseSensitive, [typePage](const FbxPropertyInfo* info) {
        return !typePage || (info && info->mTypePage == typePage);
    });
}

int32_t FbxPropertyPage::FindByName(int32_t parentId, const char* name, const FbxDataType& dataType,
                                    bool caseSensitive) const {
    FbxPropertyPage* typePage = dataType.GetTypeInfoHandle().GetPage();
    // Here a data type without a page matches just the properties that have no type page
    // themselves, unlike the overload above, where null accepts all.
    return FindByNameMatching(parentId, name, caseSensitive, [typePage](const FbxPropertyInfo* info) {
        return info && info->mTypePage == typePage;
    });
}

// The path form of FindByName with a type page; null again accepts any type at the last segment.
int32_t FbxPropertyPage::FindByNameHierarchical(int32_t parentId, const char* path, const FbxPropertyPage* typePage,
                                                bool caseSensitive, const char* separators) const {
    return FindHierarchicalMatching(parentId, path, caseSensitive, separators,
                                    [typePage](const FbxPropertyInfo* info) {
                                        return !typePage || (info && info->mTypePage == typePage);
                                    });
}

// The path form of FindByName with a data type, where a type without a page is matched exactly and
// is no wildcard.
int32_t FbxPropertyPage::FindByNameHierarchical(int32_t parentId, const char* path, const FbxDataType& dataType,
                                                bool caseSensitive, const char* separators) const {
    FbxPropertyPage* typePage = dataType.GetTypeInfoHandle().GetPage();
    return FindHierarchicalMatching(parentId, path, caseSensitive, separators,
                                    [typePage](const FbxPropertyInfo* info) {
                                        return info && info->mTypePage == typePage;
                                    });
}

bool FbxPropertyPage::AddToNameIndex(int32_t parentId, int32_t id) {
    FbxPropertyInfo* info = GetInfo(id);
    // Without a definition there is no name to list, which is no failure.
    if (!info) return true;
    // A node that was already there counts as success too, so a second property of the same name
    // under one parent does not make the addition fail.
    return mNameIndex.Insert(NameKey{parentId, SymbolText(info->mName)}, id).first != nullptr;
}

// Openings nest: the first one fills the index and the matching last EndNameIndex empties it.
// Returns false when the index could not be filled completely.
bool FbxPropertyPage::BeginNameIndex() {
    if (mNameIndexCount++ > 0) return true;
    // Room for a node per entry of the chain in one piece, rather than a
    // block per name; the index lives only while it is open.
    int32_t entries = 0;
    for (const FbxPropertyPage* page = this; page; page = page->mInstanceOf) {
        // Stops adding before the total would pass INT32_MAX, checked by subtraction so that the
        // test itself cannot overflow.
        if (page->mEntries.GetSize() > INT32_MAX - entries) break;
        entries += page->mEntries.GetSize();
    }
    // With nothing to list the index stays empty but counts as open; lookups treat an empty index
    // as absent and walk instead.
    if (entries == 0) return true;
    bool ok = mNameIndex.GetAllocator().Reserve(entries);
    // The walk that follows starts above id 0, so the root is entered separately, under its parent
    // -1.
    if (ok && FindEntry(0)) ok = AddToNameIndex(GetParent(0), 0);
    ChainWalk walk(this, -1);
    while (ok && walk.Next()) ok = AddToNameIndex(walk.Entry()->mParentId, walk.Id());
    // A partial index would hide names; a refused opening leaves the index
    // closed, as it was, so that the next opening fills it again.
    if (!ok) {
        CloseNameIndex();
        // The refused opening is not counted, so the caller has nothing to end for it.
        --mNameIndexCount;
    }
    return ok;
}

void FbxPropertyPage::EndNameIndex() {
    // A surplus call while nothing is open changes nothing, and the count does not go below zero.
    if (mNameIndexCount > 0 && --mNameIndexCount == 0) CloseNameIndex();
}

void FbxPropertyPage::CloseNameIndex() {
    // The nodes go first, then the memory reserved for them.
    mNameIndex.Clear();
    mNameIndex.GetAllocator().Release();
}

// ---- Definition items

const char* FbxPropertyPage::GetName(int32_t id) const {
    FbxPropertyInfo* info = GetInfo(id);
    return info ? SymbolText(info->mName) : "";
}

const char* FbxPropertyPage::GetLabel(int32_t id) const {
    FbxPropertyInfo* info = GetInfo(id);
    return info ? SymbolText(info->mLabel) : "";
}

// The label goes into the definition found on the chain. If that belongs to a page above, all
// pages that read the same record see the change; MakeLocalInfo gives a page its own record first.
bool FbxPropertyPage::SetLabel(int32_t id, const char* label) {
    FbxPropertyInfo* info = GetInfo(id);
    if (!info) return false;
    FbxStringSymbol symbol;
    // Interned into a local symbol, so that a failure leaves the old label in place.
    if (!Intern(label, symbol)) return false;
    info->mLabel = symbol;
    return true;
}

int32_t FbxPropertyPage::GetUserTag(int32_t id) const {
    FbxPropertyInfo* info = GetInfo(id);
    return info ? info->mUserTag : 0;
}

// Like SetLabel, writes to the definition found, which may be one shared with other pages.
bool FbxPropertyPage::SetUserTag(int32_t id, int32_t tag) {
    FbxPropertyInfo* info = GetInfo(id);
    if (!info) return false;
    info->mUserTag = tag;
    return true;
}

void* FbxPropertyPage::GetUserData(int32_t id) const {
    FbxPropertyInfo* info = GetInfo(id);
    return info ? info->mUserData : nullptr;
}

bool FbxPropertyPage::SetUserData(int32_t id, void* data) {
    FbxPropertyInfo* info = GetInfo(id);
    if (!info) return false;
    info->mUserData = data;
    return true;
}

// The basic type after following type pages, whereas GetTypePage returns just the first page on
// that path.
FbxTypeCode FbxPropertyPage::GetType(int32_t id) const {
    FbxPropertyInfo* info = GetInfo(id);
    return info ? info->GetType() : kFbxTypeUndefined;
}

FbxPropertyPage* FbxPropertyPage::GetTypePage(int32_t id) const {
    FbxPropertyInfo* info = GetInfo(id);
    return info ? info->mTypePage : nullptr;
}

FbxDataType FbxPropertyPage::GetDataType(int32_t id) const {
    FbxPropertyInfo* info = GetInfo(id);
    // A data type is represented by a handle to property 0 of its type page; properties without
    // such a page give an empty data type.
    return info && info->mTypePage ? FbxDataType(FbxPropertyHandle(info->mTypePage, 0)) : FbxDataType();
}

// Slots run from 0 to 3; any other number reads as not set, without a lookup.
bool FbxPropertyPage::HasLimit(int32_t id, int slot) const {
    FbxPropertyInfo* info = ValidSlot(slot) ? GetInfo(id) : nullptr;
    return info && info->mLimits[slot];
}

bool FbxPropertyPage::GetLimit(int32_t id, int slot, void* out, FbxTypeCode outType) const {
    FbxPropertyInfo* info = ValidSlot(slot) ? GetInfo(id) : nullptr;
    if (!info || !info->mLimits[slot] || !out) return false;
    return FbxTypeCopy(out, outType, info->mLimits[slot], info->mLimitType);
}

// Stores the limit converted to the property's type, in the definition found on the chain. False
// for a bad slot, an unknown id, a null value or a failed conversion.
bool FbxPropertyPage::SetLimit(int32_t id, int slot, const void* value, FbxTypeCode valueType) {
    FbxPropertyInfo* info = ValidSlot(slot) ? GetInfo(id) : nullptr;
    if (!info || !value) return false;
    if (!info->mLimits[slot]) {
        // A constructed value of the property's type: the conversion writes
        // into it as into any value of that type (texts and blobs included).
        const FbxTypeCode type = info->GetType();
        // One mLimitType covers all four slots. If a limit is present under another type, a new
        // one is refused, since changing the type would make the old block be read and freed as
        // something it is not.
        for (void* limit : info->mLimits)
            if (limit && info->mLimitType != type) return false;
        info->mLimits[slot] = FbxTypeAllocate(type);
        if (!info->mLimits[slot]) return false;
        info->mLimitType = type;
    }
    return FbxTypeCopy(info->mLimits[slot], info->mLimitType, value, valueType);
}

// ---- Enum texts

namespace {

// The list is made at the first edit. Readers test mEnumList directly and take null to mean that
// there are no texts.
FbxStringList* EnumListOf(FbxPropertyInfo* info) {
    if (!info->mEnumList) info->mEnumList = FbxConstructNew<FbxStringList>();
    return info->mEnumList;
}

}  // namespace

// Returns the index of the new text, or -1 when the property is no enum, the text is already
// listed or the list cannot be made. A null text is taken as empty.
int FbxPropertyPage::AddEnumValue(int32_t id, const char* text) {
    FbxPropertyInfo* info = GetInfo(id);
    if (!info || info->GetType() != kFbxTypeEnum) return -1;
    FbxStringList* list = EnumListOf(info);
    if (!list) return -1;
    if (!text) text = "";
    if (list->Find(text) != -1) return -1;
    return list->Add(text);
}

// Unlike AddEnumValue this does not look for an equal text already in the list.
bool FbxPropertyPage::InsertEnumValue(int32_t id, int index, const char* text) {
    FbxPropertyInfo* info = GetInfo(id);
    if (!info || info->GetType() != kFbxTypeEnum) return false;
    FbxStringList* list = EnumListOf(info);
    return list && list->InsertAt(index, text ? text : "") >= 0;
}

bool FbxPropertyPage::SetEnumValue(int32_t id, int index, const char* text) {
    FbxPropertyInfo* info = GetInfo(id);
    if (!info || info->GetType() != kFbxTypeEnum) return false;
    FbxStringList* list = EnumListOf(info);
    return list && list->SetStringAt(index, text ? text : "");
}

bool FbxPropertyPage::RemoveEnumValue(int32_t id, int index) {
    FbxPropertyInfo* info = GetInfo(id);
    if (!info || info->GetType() != kFbxTypeEnum) return false;
    FbxStringList* list = EnumListOf(info);
    // The index is tested here because RemoveAt gives no result that could be passed on to the
    // caller.
    if (!list || index < 0 || index >= list->GetCount()) return false;
    list->RemoveAt(index);
    return true;
}

int FbxPropertyPage::GetEnumCount(int32_t id) const {
    FbxPropertyInfo* info = GetInfo(id);
    return info && info->mEnumList ? info->mEnumList->GetCount() : 0;
}

// Three outcomes to tell apart: an empty string for an unknown id, null for a property that is no
// enum or has no list yet, and otherwise what the list holds at the index.
const char* FbxPropertyPage::GetEnumValue(int32_t id, int index) const {
    FbxPropertyInfo* info = GetInfo(id);
    if (!info) return "";
    if (info->GetType() != kFbxTypeEnum || !info->mEnumList) return nullptr;
    return info->mEnumList->GetStringAt(index);
}

// ---- Values

bool FbxPropertyPage::GetValue(int32_t id, void* out, FbxTypeCode outType) const {
    FbxPropertyValue* holder = GetValueHolder(id);
    return holder && holder->Get(out, outType);
}

bool FbxPropertyPage::GetTopValue(int32_t id, void* out, FbxTypeCode outType) const {
    FbxPropertyPage* top = GetTopValuePage(id);
    // The page was chosen because its own entry has a value, so entry and value need no further
    // test.
    return top && top->GetLocalEntry(id)->mValue->Get(out, outType);
}

// Writes to this page, copying an inherited holder first so that the pages above keep theirs. With
// `compareWithInherited` a value equal to the inherited one is not stored locally. If the class
// page has 5 and the object 7, setting 5 removes the object's copy and returns true; if the object
// already inherits 5, setting 5 stores nothing and returns false.
bool FbxPropertyPage::SetValue(int32_t id, const void* value, FbxTypeCode valueType, bool compareWithInherited) {
    if (!value) return false;
    if (compareWithInherited) {
        FbxTypeScratch scratch(valueType);
        // Without scratch memory the comparison is skipped and the value is stored in the normal
        // way.
        if (void* current = scratch.Get()) {
            FbxPropertyPage* holderPage = nullptr;
            FbxPropertyValue* holder = GetValueHolder(id, &holderPage);
            bool decided = false;
            bool result = false;
            if (holder && holderPage != this) {
                // The value is inherited now. If it equals the new one nothing is done; otherwise
                // this stays undecided and the code below makes a local copy.
                decided = holder->Get(current, valueType) && FbxTypeCompare(current, value, valueType);
            } else {
                // The value is local, or there is none at all. The comparison has to look above
                // this page, since the nearest holder would be the local one about to be replaced.
                FbxPropertyValue* above = mInstanceOf ? mInstanceOf->GetValueHolder(id) : nullptr;
                if (above && above->Get(current, valueType) && FbxTypeCompare(current, value, valueType)) {
                    RevertValue(id, eFbxInherit);
                    decided = true;
                    result = true;
                }
            }
            if (decided) return result;
        }
    }
    FbxPropertyPage* holderPage = nullptr;
    FbxPropertyValue* holder = GetValueHolder(id, &holderPage);
    if (!holder) return false;
    if (holderPage != this) {
        // The clone keeps the inherited type, so Set converts to the type the property had before.
        holder = MakeLocalValue(id);
        if (!holder) return false;
    }
    return holder->Set(value, valueType);
}

// Without `toRoot`, anything not held on this page counts as inherited, a missing value included.
// With it, the value must also come from the topmost page that has one: for object, class A and
// its base B, a value on both A and B gives false, and a value on B alone gives true.
bool FbxPropertyPage::IsValueInherited(int32_t id, bool toRoot) const {
    FbxPropertyPage* holderPage = nullptr;
    FbxPropertyValue* holder = GetValueHolder(id, &holderPage);
    if (!toRoot) return !holder || holderPage != this;
    if (holder && holderPage == this) return false;
    if (!holder) return true;
    return !(holderPage->mInstanceOf && holderPage->mInstanceOf->GetValueHolder(id));
}

bool FbxPropertyPage::SetValueInherited(int32_t id, FbxInheritType mode) {
    switch (mode) {
        case eFbxOverride: {
            MakeLocalValue(id);
            FbxPropertyPageEntry* entry = GetLocalEntry(id);
            // MakeLocalValue may fail, so the answer is read from the entry: true means that a
            // value is now on this page.
            return entry && entry->mValue;
        }
        case eFbxInherit:
            RevertValue(id, eFbxInherit);
            // RevertValue keeps the local value when no page above could supply one, and the
            // answer is then false.
            return IsValueInherited(id, false);
        default:
            return false;
    }
}

// ---- Flags

uint32_t FbxPropertyPage::GetFlags(int32_t id) const {
    FbxPropertyPage* holder = nullptr;
    FbxPropertyFlags* flags = GetLocalFlags(id, &holder);
    if (!flags) return 0;
    // At the top of the chain there is nothing to combine with, so the value word is returned as
    // it is.
    if (!holder->mInstanceOf) return flags->mValues;
    // Starts from the nearest page with an entry and recurses from the page above it, so each
    // record is laid over the combined result of those further up.
    return flags->ApplyOver(holder->mInstanceOf->GetFlags(id));
}

uint32_t FbxPropertyPage::GetInheritedFlags(int32_t id) const {
    return mInstanceOf ? mInstanceOf->GetFlags(id) : 0;
}

namespace {

void SetBits(FbxPropertyFlags& record, uint32_t flags, bool value) {
    // The mask marks the bits this record decides, also when they are cleared. Clearing 0x6 in a
    // record with mask 0x1 and values 0xF gives mask 0x7 and values 0x9.
    record.mMask |= flags;
    record.mValues = value ? (record.mValues | flags) : (record.mValues & ~flags);
}

}  // namespace

// Changes flags on this page. With `compareWithInherited` it avoids keeping bits that the chain
// above already gives, much as SetValue does for values.
bool FbxPropertyPage::ChangeFlags(int32_t id, uint32_t flags, bool value, bool compareWithInherited) {
    if (compareWithInherited) {
        FbxPropertyPage* holder = nullptr;
        FbxPropertyFlags* record = GetLocalFlags(id, &holder);
        if (record && holder == this) {
            SetBits(*record, flags, value);
            // Compared with what the pages above make of the bits, not with
            // the nearest record's raw word, which need not decide them.
            if (mInstanceOf && mInstanceOf->FindEntry(id) &&
                (GetInheritedFlags(id) & flags) == (record->mValues & flags)) {
                // The bits agree with those above, so this page stops deciding them. Once the mask
                // is empty, RevertFlags may free the entry with `record` in it, so the record must
                // not be used after that.
                record->mMask &= ~flags;
                record->mValues &= ~flags;
                if (record->mMask == 0) RevertFlags(id, eFbxInherit);
            }
            return true;
        }
        if (record) {
            const uint32_t effective = GetFlags(id) & flags;
            // The record lies on a page above and already has the wanted effect, so no local one
            // is made. Setting 0x6 needs nothing when both bits are set above; with just 0x2 set
            // it does.
            if (value ? effective == flags : effective == 0) return true;
        }
    }
    FbxPropertyFlags* record = MakeLocalFlags(id);
    if (!record) return false;
    SetBits(*record, flags, value);
    return true;
}

// Override pins the bits at their present inherited values, so that later changes above no longer
// reach them; inherit lets them follow the chain again. Overriding needs a page above that knows
// the property.
bool FbxPropertyPage::SetFlagsInheritance(FbxInheritType mode, uint32_t flags, int32_t id) {
    if (mode == eFbxOverride) {
        if (!mInstanceOf || !mInstanceOf->FindEntry(id)) return false;
        FbxPropertyFlags* record = MakeLocalFlags(id);
        if (!record) return false;
        const uint32_t inherited = GetInheritedFlags(id);
        record->mMask |= flags;
        // Replaces the chosen bits and keeps the rest: values 0x9, flags 0x3 and inherited 0x2
        // give 0x8 | 0x2 = 0xA.
        record->mValues = (record->mValues & ~flags) | (inherited & flags);
        return true;
    }
    if (mode == eFbxInherit) {
        FbxPropertyPage* holder = nullptr;
        FbxPropertyFlags* record = GetLocalFlags(id, &holder);
        if (!record) return false;
        // If the nearest record is further up, the flags are inherited already and the call
        // succeeds without a change.
        if (holder == this) {
            record->mMask &= ~flags;
            record->mValues &= ~flags;
            if (record->mMask == 0) RevertFlags(id, eFbxInherit);
        }
        return true;
    }
    return false;
}

// Without `checkChain`, asks whether this page leaves all the given bits undecided. With it, the
// answer is also false when two pages above decide any of the bits: one class page setting them
// still gives true, a class page and its base both setting them gives false.
bool FbxPropertyPage::IsFlagInherited(uint32_t flags, bool checkChain, int32_t id) const {
    if (!checkChain) {
        FbxPropertyPageEntry* entry = GetLocalEntry(id);
        return !(entry && (entry->mFlags.mMask & flags));
    }
    int overriding = 0;
    FbxPropertyPage* holder = nullptr;
    FbxPropertyFlags* record = GetLocalFlags(id, &holder);
    while (record) {
        if (record->mMask & flags) {
            if (holder == this || ++overriding == 2) return false;
        }
        FbxPropertyPage* above = holder->mInstanceOf;
        // Continues from the page above the last record, and GetLocalFlags moves `holder` along
        // with it.
        record = above ? above->GetLocalFlags(id, &holder) : nullptr;
    }
    return true;
}

// ---- Local copies and reverting

FbxPropertyInfo* FbxPropertyPage::MakeLocalInfo(int32_t id) {
    // Gives this page a definition of its own, or returns the one it already has. The copy is the
    // short one from Clone, so label, limits and enum texts do not come along. Null when the id is
    // unknown or memory runs out.
    FbxPropertyPage* holder = nullptr;
    FbxPropertyInfo* info = GetInfo(id, &holder);
    if (!info || holder == this) return info;
    FbxPropertyPageEntry* entry = GetOrCreateLocalEntry(id);
    FbxPropertyInfo* copy = entry ? info->Clone() : nullptr;
    if (!copy) return nullptr;
    Replace(entry->mInfo, copy);
    return copy;
}

// Gives this page its own value holder, starting with the inherited value. The inherited holder is
// left as it was.
FbxPropertyValue* FbxPropertyPage::MakeLocalValue(int32_t id) {
    FbxPropertyPage* holder = nullptr;
    FbxPropertyValue* value = GetValueHolder(id, &holder);
    if (!value || holder == this) return value;
    FbxPropertyPageEntry* entry = GetOrCreateLocalEntry(id);
    FbxPropertyValue* copy = entry ? value->Clone() : nullptr;
    if (!copy) return nullptr;
    Replace(entry->mValue, copy);
    return copy;
}

// A fresh record has an empty mask, so it decides nothing until the caller sets bits in it.
FbxPropertyFlags* FbxPropertyPage::MakeLocalFlags(int32_t id) {
    FbxPropertyPageEntry* entry = GetOrCreateLocalEntry(id);
    return entry ? &entry->mFlags : nullptr;
}

// In inherit mode a local definition is dropped only if the chain above has one to take its place;
// any other mode drops it regardless. The entry itself may disappear too.
void FbxPropertyPage::RevertInfo(int32_t id, FbxInheritType mode) {
    if (mode == eFbxInherit && !(mInstanceOf && mInstanceOf->GetInfo(id))) return;
    FbxPropertyPageEntry* entry = GetLocalEntry(id);
    if (!entry || !entry->mInfo) return;
    // The cast lets the template deduce its type, which a bare nullptr would not.
    Replace(entry->mInfo, static_cast<FbxPropertyInfo*>(nullptr));
    RemoveEntryIfEmpty(id);
}

void FbxPropertyPage::RevertValue(int32_t id, FbxInheritType mode) {
    if (mode == eFbxInherit && !(mInstanceOf && mInstanceOf->GetValueHolder(id))) return;
    FbxPropertyPageEntry* entry = GetLocalEntry(id);
    if (!entry || !entry->mValue) return;
    Replace(entry->mValue, static_cast<FbxPropertyValue*>(nullptr));
    RemoveEntryIfEmpty(id);
}

void FbxPropertyPage::RevertFlags(int32_t id, FbxInheritType mode) {
    // Flags are part of every entry, so any entry above is enough to inherit from; no particular
    // item is needed.
    if (mode == eFbxInherit && !(mInstanceOf && mInstanceOf->FindEntry(id))) return;
    FbxPropertyPageEntry* entry = GetLocalEntry(id);
    if (!entry) return;
    entry->mFlags = {0, 0};
    RemoveEntryIfEmpty(id);
}

// Moves what this page holds one step up the chain. The items are shared with the target first and
// then dropped here, so they keep at least one reference throughout. Connection records stay where
// they are.
void FbxPropertyPage::PushToInstanceOf() {
    FbxPropertyPage* target = mInstanceOf;
    if (!target) return;
    for (auto* node = mEntries.Minimum(); node;) {
        const int32_t id = node->GetKey();
        FbxPropertyPageEntry* own = node->GetValue();
        FbxPropertyPageEntry* entry = target->GetOrCreateLocalEntry(id);
        // A null entry has two causes: the target's chain does not know the id, which is put right
        // here, or memory ran out, in which case this page keeps its items.
        if (!entry && !target->FindEntry(id)) {
            entry = target->NewEntry(own->mParentId);
            if (entry && !target->InsertEntry(id, entry)) {
                FbxFree(entry);
                entry = nullptr;
            }
        }
        if (entry) {
            // Looked up from this page, so the local item wins; if there is none, the target
            // receives the one it already saw, which Replace allows.
            Replace(entry->mInfo, GetInfo(id));
            Replace(entry->mValue, GetValueHolder(id));
            // Must come before the reverts, since they may free the entry `own` points to.
            entry->mFlags = own->mFlags;
            RevertInfo(id, eFbxInherit);
            RevertValue(id, eFbxInherit);
            RevertFlags(id, eFbxInherit);
        }
        // The node may be gone after the reverts, so the next one is searched by id rather than
        // reached from the old node.
        node = mEntries.UpperBound(id);
    }
}

// ---- Connections

FbxPropertyConnect* FbxPropertyPage::GetOrCreateLocalConnect(int32_t id) {
    FbxPropertyPageEntry* entry = GetOrCreateLocalEntry(id);
    if (!entry) return nullptr;
    if (!entry->mConnect) {
        // The record remembers this page and id, and ReadBack later uses them to name the property
        // at the other end of a connection. It is therefore made per page, not cloned from a page
        // above.
        FbxPropertyConnect* connect = FbxPropertyConnect::Create(this, id);
        if (!connect) return nullptr;
        Replace(entry->mConnect, connect);
        NoteConnect(id, entry);
    }
    return entry->mConnect;
}

void FbxPropertyPage::NoteConnect(int32_t id, const FbxPropertyPageEntry* entry) {
    // Keeps the shortcut for the root's point in step with entry 0. It has to be called wherever
    // that entry gains or loses its connection record, and other ids pass through without effect.
    if (id == 0) mRootPoint = entry && entry->mConnect ? &entry->mConnect->GetConnectionPoint() : nullptr;
}

// Looks at this page alone: unlike GetConnect, a connection record on a page above is not used.
FbxConnectionPoint* FbxPropertyPage::GetLocalPoint(int32_t id) const {
    // An object's links (parent, children, attributes, scene) are all on its
    // root property: its point is kept on the page's first line.
    if (id == 0) return mRootPoint;
    FbxPropertyPageEntry* entry = GetLocalEntry(id);
    return entry && entry->mConnect ? &entry->mConnect->GetConnectionPoint() : nullptr;
}

bool FbxPropertyPage::ConnectSource(int32_t id, FbxPropertyPage* otherPage, int32_t otherId, uint32_t connectionType) {
    // Both ends are checked before any record is made, so a request naming an unknown property
    // creates no connection records.
    if (!otherPage || !FindEntry(id) || !otherPage->FindEntry(otherId)) return false;
    FbxPropertyConnect* mine = GetOrCreateLocalConnect(id);
    FbxPropertyConnect* other = mine ? otherPage->GetOrCreateLocalConnect(otherId) : nullptr;
    if (!other) return false;
    return mine->GetConnectionPoint().ConnectSrc(&other->GetConnectionPoint(), connectionType);
}

bool FbxPropertyPage::ConnectDestination(int32_t id, FbxPropertyPage* otherPage, int32_t otherId,
                                         uint32_t connectionType) {
    if (!otherPage || !FindEntry(id) || !otherPage->FindEntry(otherId)) return false;
    // As in ConnectSource, both records are made local, since the connection is to join these two
    // pages and not the ones they inherit from.
    FbxPropertyConnect* mine = GetOrCreateLocalConnect(id);
    FbxPropertyConnect* other = mine ? otherPage->GetOrCreateLocalConnect(otherId) : nullptr;
    if (!other) return false;
    return mine->GetConnectionPoint().ConnectDst(&other->GetConnectionPoint(), connectionType);
}

// No record is created for this: an end without a local point has no connection to take away, and
// the result is false.
bool FbxPropertyPage::DisconnectSource(int32_t id, FbxPropertyPage* otherPage, int32_t otherId) {
    FbxConnectionPoint* mine = GetLocalPoint(id);
    FbxConnectionPoint* other = otherPage ? otherPage->GetLocalPoint(otherId) : nullptr;
    return mine && other && mine->DisconnectSrc(other);
}

bool FbxPropertyPage::DisconnectDestination(int32_t id, FbxPropertyPage* otherPage, int32_t otherId) {
    FbxConnectionPoint* mine = GetLocalPoint(id);
    FbxConnectionPoint* other = otherPage ? otherPage->GetLocalPoint(otherId) : nullptr;
    return mine && other && mine->DisconnectDst(other);
}

bool FbxPropertyPage::IsConnectedSource(int32_t id, FbxPropertyPage* otherPage, int32_t otherId) const {
    return FindSource(id, otherPage, otherId) != -1;
}

bool FbxPropertyPage::IsConnectedDestination(int32_t id, FbxPropertyPage* otherPage, int32_t otherId) const {
    return FindDestination(id, otherPage, otherId) != -1;
}

// The position of the other property among the sources, or -1 when either end has no local point
// or the two are not connected.
int FbxPropertyPage::FindSource(int32_t id, FbxPropertyPage* otherPage, int32_t otherId) const {
    FbxConnectionPoint* mine = GetLocalPoint(id);
    FbxConnectionPoint* other = otherPage ? otherPage->GetLocalPoint(otherId) : nullptr;
    return mine && other ? mine->FindSrc(other) : -1;
}

int FbxPropertyPage::FindDestination(int32_t id, FbxPropertyPage* otherPage, int32_t otherId) const {
    FbxConnectionPoint* mine = GetLocalPoint(id);
    FbxConnectionPoint* other = otherPage ? otherPage->GetLocalPoint(otherId) : nullptr;
    return mine && other ? mine->FindDst(other) : -1;
}

// The filtered lookups answer from the point's cached mirror for the filter;
// when memory for that mirror cannot be found, the same answer is read
// through the filter from the point itself, never "none".
// A point with no connection on the side looked at answers without its
// filtered cache: there is nothing to filter, and a cache made for every
// lookup of every childless node would cost a search of the point's caches
// and the cache itself, per node. A point with a few connections on that
// side (most objects: a parent, a document, an attribute) reads them
// through the filter too: the test of a few ends costs less than finding the
// cache among the point's others, and a cache per filter and per object
// would add to every object's memory what every later walk then reads.
namespace {

constexpr int kFilteredInPlace = 8;

// The filtered cache of `point` for a side holding `count` ends, or null
// when that side is read through the filter. Reading in place answers as a
// cache would only while the filter's answers are those it gave when each
// end was connected: a filter whose answers may vary, or a change of an
// answer since the point's ends were connected (an object that took
// another class while connected, which a cache does not see), keeps the
// caches.
FbxConnectionPoint* CacheFor(FbxConnectionPoint& point, int count, FbxConnectionPointFilter* filter) {
    // Null is therefore returned only when a filter was given, which is why the callers may use
    // `*filter` without a test after a null result.
    if (!filter) return &point;
    // With all conditions met, 8 ends are read in place and 9 go to the cache.
    if (count <= kFilteredInPlace && filter->HasFixedAnswers() && point.AnswersAsWhenConnected()) return nullptr;
    return point.GetOrCreateSubPoint(filter);
}

}  // namespace

int FbxPropertyPage::GetSourceCount(int32_t id, FbxConnectionPointFilter* filter) const {
    FbxConnectionPoint* point = GetLocalPoint(id);
    if (!point || point->GetSrcCount() == 0) return 0;
    if (FbxConnectionPoint* cached = CacheFor(*point, point->GetSrcCount(), filter)) return cached->GetSrcCount();
    return point->GetFilteredSrcCount(*filter);
}

int FbxPropertyPage::GetDestinationCount(int32_t id, FbxConnectionPointFilter* filter) const {
    FbxConnectionPoint* point = GetLocalPoint(id);
    if (!point || point->GetDstCount() == 0) return 0;
    if (FbxConnectionPoint* cached = CacheFor(*point, point->GetDstCount(), filter)) return cached->GetDstCount();
    return point->GetFilteredDstCount(*filter);
}

namespace {

// Turns a connection point back into its page and property id. Either output may be null, and both
// are left untouched when the result is false.
bool ReadBack(FbxConnectionPoint* other, FbxPropertyPage** page, int32_t* otherId) {
    FbxPropertyConnect* owner = other ? other->GetOwner() : nullptr;
    if (!owner) return false;
    if (page) *page = owner->GetPage();
    if (otherId) *otherId = owner->GetPropertyId();
    return true;
}

}  // namespace

// With a filter, `index` counts the ends that pass it, so it runs up to GetSourceCount for the
// same filter and not up to the number of all sources.
bool FbxPropertyPage::GetSource(int32_t id, int index, FbxConnectionPointFilter* filter, FbxPropertyPage** page,
                                int32_t* otherId) const {
    FbxConnectionPoint* point = GetLocalPoint(id);
    if (!point || point->GetSrcCount() == 0) return false;
    FbxConnectionPoint* cached = CacheFor(*point, point->GetSrcCount(), filter);
    return ReadBack(cached ? cached->GetSrc(index) : point->GetFilteredSrc(*filter, index), page, otherId);
}

// The same as GetSource for the other side; use GetDestinationCount with the same filter for the
// range of `index`.
bool FbxPropertyPage::GetDestination(int32_t id, int index, FbxConnectionPointFilter* filter, FbxPropertyPage** page,
                                     int32_t* otherId) const {
    FbxConnectionPoint* point = GetLocalPoint(id);
    if (!point || point->GetDstCount() == 0) return false;
    FbxConnectionPoint* cached = CacheFor(*point, point->GetDstCount(), filter);
    return ReadBack(cached ? cached->GetDst(index) : point->GetFilteredDst(*filter, index), page, otherId);
}

bool FbxPropertyPage::ClearAllConnections(int32_t id) {
    FbxPropertyConnect* connect = GetConnect(id);
    if (!connect) return false;
    // The lists are emptied but the record stays in its entry, so the root's stored point remains
    // valid.
    connect->GetConnectionPoint().ClearLists();
    return true;
}

}  // namespace orvan
