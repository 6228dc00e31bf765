/*
 * Turns calls on a page-and-id pair into calls on the property page, which holds the data and does
 * the work; what is added here is guards and the wrapping of results. Ids coming back from the
 * page go through At, which keeps the same page and maps -1 to an invalid handle, while new pages
 * go through RootOf, which picks id 0. Most calls test only the page pointer, but Add and the
 * connection calls need IsValid, so an id of -1 stops them too.
 */
#include "object/property_handle.h"

#include <cstdint>

namespace orvan {

// The addresses are compared as integers because the built-in < on pointers to unrelated objects
// has no specified result. Ids decide only within one page: ids 2 and 5 of the same page sort in
// that order. Two handles are equivalent here exactly when operator== holds, but the order between
// pages can differ from run to run.
bool FbxPropertyHandle::operator<(const FbxPropertyHandle& other) const {
    const uintptr_t a = reinterpret_cast<uintptr_t>(mPage);
    const uintptr_t b = reinterpret_cast<uintptr_t>(other.mPage);
    return a != b ? a < b : mIndex < other.mIndex;
}

// ---- Identity and owner

FbxObject* FbxPropertyHandle::GetOwnerObject() const { return mPage ? mPage->GetOwnerObject() : nullptr; }

// The owner belongs to the page, not to one property: no id is passed, so the change shows through
// every handle on that page.
void FbxPropertyHandle::SetOwnerObject(FbxObject* object) {
    if (mPage) mPage->SetOwnerObject(object);
}

// Having a parent page is not enough: an instance of a page without an owner object gives false.
bool FbxPropertyHandle::IsReferencing() const {
    return mPage && mPage->GetInstanceOf() && mPage->GetInstanceOf()->GetOwnerObject();
}

int FbxPropertyHandle::GetReferencedByCount() const { return mPage ? mPage->GetInheritingPageCount() : 0; }

// Null can mean no page, no inheriting page at that index, or an inheriting page without an owner.
// Loop up to GetReferencedByCount instead of stopping at the first null.
FbxObject* FbxPropertyHandle::GetReferencedBy(int index) const {
    FbxPropertyPage* page = mPage ? mPage->GetInheritingPage(index) : nullptr;
    return page ? page->GetOwnerObject() : nullptr;
}

// ---- Definition

const char* FbxPropertyHandle::GetName() const { return mPage ? mPage->GetName(mIndex) : ""; }

const char* FbxPropertyHandle::GetLabel() const { return mPage ? mPage->GetLabel(mIndex) : ""; }

bool FbxPropertyHandle::SetLabel(const char* label) { return mPage && mPage->SetLabel(mIndex, label); }

FbxTypeCode FbxPropertyHandle::GetType() const { return mPage ? mPage->GetType(mIndex) : kFbxTypeUndefined; }

FbxPropertyHandle FbxPropertyHandle::GetDataType() const {
    FbxPropertyPage* typePage = mPage ? mPage->GetTypePage(mIndex) : nullptr;
    // A data type is a page of its own, described by its root property, hence id 0 and not this
    // handle's id.
    return typePage ? FbxPropertyHandle(typePage, 0) : FbxPropertyHandle();
}

FbxDataType FbxPropertyHandle::GetPropertyDataType() const {
    return mPage ? mPage->GetDataType(mIndex) : FbxDataType();
}

int32_t FbxPropertyHandle::GetUserTag() const { return mPage ? mPage->GetUserTag(mIndex) : 0; }

bool FbxPropertyHandle::SetUserTag(int32_t tag) { return mPage && mPage->SetUserTag(mIndex, tag); }

void* FbxPropertyHandle::GetUserDataPtr() const { return mPage ? mPage->GetUserData(mIndex) : nullptr; }

bool FbxPropertyHandle::SetUserDataPtr(void* data) { return mPage && mPage->SetUserData(mIndex, data); }

// The slot numbers are fixed by the inline wrappers in the header: 0 minimum, 1 soft minimum, 2
// maximum, 3 soft maximum. HasMaxLimit, for example, arrives here as slot 2.
bool FbxPropertyHandle::HasLimit(int slot) const { return mPage && mPage->HasLimit(mIndex, slot); }

bool FbxPropertyHandle::GetLimit(int slot, void* out, FbxTypeCode type) const {
    return mPage && mPage->GetLimit(mIndex, slot, out, type);
}

bool FbxPropertyHandle::SetLimit(int slot, const void* value, FbxTypeCode type) {
    return mPage && mPage->SetLimit(mIndex, slot, value, type);
}

// Without a page the answer is -1 and not 0, since 0 could be taken for a position in the list.
int FbxPropertyHandle::AddEnumValue(const char* text) { return mPage ? mPage->AddEnumValue(mIndex, text) : -1; }

bool FbxPropertyHandle::InsertEnumValue(int index, const char* text) {
    return mPage && mPage->InsertEnumValue(mIndex, index, text);
}

bool FbxPropertyHandle::SetEnumValue(int index, const char* text) {
    return mPage && mPage->SetEnumValue(mIndex, index, text);
}

bool FbxPropertyHandle::RemoveEnumValue(int index) { return mPage && mPage->RemoveEnumValue(mIndex, index); }

int FbxPropertyHandle::GetEnumCount() const { return mPage ? mPage->GetEnumCount(mIndex) : 0; }

const char* FbxPropertyHandle::GetEnumValue(int index) const {
    return mPage ? mPage->GetEnumValue(mIndex, index) : "";
}

// ---- Flags

uint32_t FbxPropertyHandle::GetFlags() const { return mPage ? mPage->GetFlags(mIndex) : 0; }

bool FbxPropertyHandle::ModifyFlag(uint32_t flags, bool value) {
    return mPage && mPage->ChangeFlags(mIndex, flags, value, true);
}

// True means inherited. The page takes the id last in this call and the next one, while the other
// flag calls take it first.
bool FbxPropertyHandle::GetFlagsInheritType(uint32_t flags, bool checkChain) const {
    return mPage && mPage->IsFlagInherited(flags, checkChain, mIndex);
}

bool FbxPropertyHandle::SetFlagsInheritType(FbxInheritType mode, uint32_t flags) {
    return mPage && mPage->SetFlagsInheritance(mode, flags, mIndex);
}

// ---- Values

bool FbxPropertyHandle::GetValue(void* out, FbxTypeCode type) const {
    return mPage && mPage->GetValue(mIndex, out, type);
}

bool FbxPropertyHandle::SetValue(const void* value, FbxTypeCode type, bool checkEqual) {
    return mPage && mPage->SetValue(mIndex, value, type, checkEqual);
}

bool FbxPropertyHandle::GetDefaultValue(void* out, FbxTypeCode type) const {
    return mPage && mPage->GetTopValue(mIndex, out, type);
}

// A handle without a page reports eFbxOverride, so that answer alone does not prove the property
// holds a value of its own.
FbxInheritType FbxPropertyHandle::GetValueInheritType(bool checkChain) const {
    if (!mPage) return eFbxOverride;
    return mPage->IsValueInherited(mIndex, checkChain) ? eFbxInherit : eFbxOverride;
}

bool FbxPropertyHandle::SetValueInheritType(FbxInheritType type) {
    return mPage && mPage->SetValueInherited(mIndex, type);
}

// ---- Navigation

FbxPropertyHandle FbxPropertyHandle::GetParent() const {
    return mPage ? At(mPage->GetParent(mIndex)) : FbxPropertyHandle();
}

FbxPropertyHandle FbxPropertyHandle::GetChild() const {
    return mPage ? At(mPage->GetChild(mIndex)) : FbxPropertyHandle();
}

FbxPropertyHandle FbxPropertyHandle::GetSibling() const {
    return mPage ? At(mPage->GetSibling(mIndex)) : FbxPropertyHandle();
}

FbxPropertyHandle FbxPropertyHandle::GetFirstDescendent() const {
    return mPage ? At(mPage->GetFirstDescendant(mIndex)) : FbxPropertyHandle();
}

// This handle is the top of the walk and stays the same; `previous` is the last result. Start with
// GetFirstDescendent, since an invalid `previous` ends the walk at once.
FbxPropertyHandle FbxPropertyHandle::GetNextDescendent(const FbxPropertyHandle& previous) const {
    // An id has meaning only together with its page, so a `previous` from another page cannot be
    // continued from.
    if (!mPage || previous.mPage != mPage) return FbxPropertyHandle();
    return At(mPage->GetNextDescendant(mIndex, previous.mIndex));
}

// Both handles must hold the same page pointer. A property seen through an instance page is not a
// child of one addressed through the parent page, even where the ids would fit.
bool FbxPropertyHandle::IsChildOf(const FbxPropertyHandle& other) const {
    return mPage && other.mPage == mPage && mPage->IsChildOf(mIndex, other.mIndex);
}

bool FbxPropertyHandle::IsDescendentOf(const FbxPropertyHandle& other) const {
    return mPage && other.mPage == mPage && mPage->IsDescendantOf(mIndex, other.mIndex);
}

FbxPropertyHandle FbxPropertyHandle::Find(const char* name, bool caseSensitive) const {
    if (!mPage) return FbxPropertyHandle();
    // FindByName also accepts an FbxDataType, so the cast names the page-pointer overload; null
    // there means no type filter.
    return At(mPage->FindByName(mIndex, name, static_cast<const FbxPropertyPage*>(nullptr), caseSensitive));
}

// Only the page of `dataType` is used. Its id is ignored, so a handle to any property of a type
// page filters like a handle to its root.
FbxPropertyHandle FbxPropertyHandle::Find(const char* name, const FbxPropertyHandle& dataType,
                                          bool caseSensitive) const {
    if (!mPage) return FbxPropertyHandle();
    // An invalid data type filters nothing out, as no filter would.
    return At(mPage->FindByName(mIndex, name, dataType.mPage, caseSensitive));
}

FbxPropertyHandle FbxPropertyHandle::Find(const char* name, const FbxDataType& dataType, bool caseSensitive) const {
    if (!mPage) return FbxPropertyHandle();
    return At(mPage->FindByName(mIndex, name, dataType, caseSensitive));
}

FbxPropertyHandle FbxPropertyHandle::FindHierarchical(const char* name, const char* separators,
                                                      bool caseSensitive) const {
    if (!mPage) return FbxPropertyHandle();
    return At(mPage->FindByNameHierarchical(mIndex, name, static_cast<const FbxPropertyPage*>(nullptr),
                                            caseSensitive, separators));
}

FbxPropertyHandle FbxPropertyHandle::FindHierarchical(const char* name, const FbxPropertyHandle& dataType,
                                                      const char* separators, bool caseSensitive) const {
    if (!mPage) return FbxPropertyHandle();
    return At(mPage->FindByNameHierarchical(mIndex, name, dataType.mPage, caseSensitive, separators));
}

FbxPropertyHandle FbxPropertyHandle::FindHierarchical(const char* name, const FbxDataType& dataType,
                                                      const char* separators, bool caseSensitive) const {
    if (!mPage) return FbxPropertyHandle();
    return At(mPage->FindByNameHierarchical(mIndex, name, dataType, caseSensitive, separators));
}

// ---- Creation and destruction

FbxPropertyHandle FbxPropertyHandle::Add(const char* name, const FbxPropertyHandle& dataType) {
    // A page pointer alone is not enough here: an id of -1 would otherwise be handed on as the
    // parent of the new property.
    if (!IsValid()) return FbxPropertyHandle();
    return At(mPage->AddProperty(mIndex, name, dataType.mPage));
}

FbxPropertyHandle FbxPropertyHandle::Add(const char* name, const FbxDataType& dataType) {
    if (!IsValid()) return FbxPropertyHandle();
    return At(mPage->AddProperty(mIndex, name, dataType));
}

namespace {

// The null test makes a failed creation equal to a default handle. Without it the result would be
// a null page with id 0, which is invalid but compares unequal to FbxPropertyHandle().
FbxPropertyHandle RootOf(FbxPropertyPage* page) { return page ? FbxPropertyHandle(page, 0) : FbxPropertyHandle(); }

}  // namespace

FbxPropertyHandle FbxPropertyHandle::CreateRootPage() { return RootOf(FbxPropertyPage::CreateRoot()); }

// The instance is made of the parent's whole page; the id in `parent` plays no part.
FbxPropertyHandle FbxPropertyHandle::CreateInstancePage(const FbxPropertyHandle& parent) {
    return RootOf(FbxPropertyPage::CreateInstance(parent.mPage));
}

FbxPropertyHandle FbxPropertyHandle::CreateNamedRootPage(const char* name, FbxTypeCode type) {
    return RootOf(FbxPropertyPage::CreateRoot(name, type));
}

FbxPropertyHandle FbxPropertyHandle::CreateDerivedRootPage(const char* name, const FbxPropertyHandle& parentDataType) {
    return RootOf(FbxPropertyPage::CreateRoot(name, parentDataType.mPage));
}

// Only this handle is reset. Copies keep the old page pointer and id, so after a root is destroyed
// they must not be used again.
bool FbxPropertyHandle::DestroyProperty() {
    if (!mPage) return false;
    bool done = false;
    if (mIndex == 0) {
        FbxPropertyPage::Destroy(mPage);
        done = true;
    } else {
        FbxPropertyPage* holder = nullptr;
        // The entry may sit on a page further up the chain, so removal goes to the page FindEntry
        // reports and not to mPage. If id 4 is held only by the parent page, it is removed there,
        // and other pages inheriting from it lose it too.
        if (mPage->FindEntry(mIndex, &holder)) done = holder->RemoveEntry(mIndex);
    }
    // The reset also happens when nothing was removed, so a false result still leaves the handle
    // invalid.
    mPage = nullptr;
    mIndex = -1;
    return done;
}

bool FbxPropertyHandle::PushPropertiesToParentInstance() {
    // Pushing concerns the whole page, so a handle with id 3 is refused, as is a page without a
    // parent. False means nothing was moved.
    if (!mPage || mIndex != 0 || !mPage->GetInstanceOf()) return false;
    mPage->PushToInstanceOf();
    return true;
}

// The name index belongs to the page, so it may be ended through another handle on the same page.
bool FbxPropertyHandle::BeginNameIndex() { return mPage && mPage->BeginNameIndex(); }

void FbxPropertyHandle::EndNameIndex() {
    if (mPage) mPage->EndNameIndex();
}

// ---- Connections

bool FbxPropertyHandle::ConnectSrc(const FbxPropertyHandle& source, uint32_t connectionType) {
    return IsValid() && source.IsValid() &&
           mPage->ConnectSource(mIndex, source.mPage, source.mIndex, connectionType);
}

bool FbxPropertyHandle::ConnectDst(const FbxPropertyHandle& destination, uint32_t connectionType) {
    return IsValid() && destination.IsValid() &&
           mPage->ConnectDestination(mIndex, destination.mPage, destination.mIndex, connectionType);
}

bool FbxPropertyHandle::DisconnectSrc(const FbxPropertyHandle& source) {
    return IsValid() && source.IsValid() && mPage->DisconnectSource(mIndex, source.mPage, source.mIndex);
}

bool FbxPropertyHandle::DisconnectDst(const FbxPropertyHandle& destination) {
    return IsValid() && destination.IsValid() &&
           mPage->DisconnectDestination(mIndex, destination.mPage, destination.mIndex);
}

bool FbxPropertyHandle::IsConnectedSrc(const FbxPropertyHandle& source) const {
    return IsValid() && source.IsValid() && mPage->IsConnectedSource(mIndex, source.mPage, source.mIndex);
}

bool FbxPropertyHandle::IsConnectedDst(const FbxPropertyHandle& destination) const {
    return IsValid() && destination.IsValid() &&
           mPage->IsConnectedDestination(mIndex, destination.mPage, destination.mIndex);
}

// Use the same filter here as in GetSrc, so that indexes from 0 to the count minus one refer to
// the same filtered list.
int FbxPropertyHandle::GetSrcCount(FbxConnectionPointFilter* filter) const {
    return IsValid() ? mPage->GetSourceCount(mIndex, filter) : 0;
}

int FbxPropertyHandle::GetDstCount(FbxConnectionPointFilter* filter) const {
    return IsValid() ? mPage->GetDestinationCount(mIndex, filter) : 0;
}

// The connected end can be on a different page, so the page fills in both page and id. At would
// not do here, since it pairs the id with this handle's own page.
FbxPropertyHandle FbxPropertyHandle::GetSrc(FbxConnectionPointFilter* filter, int index) const {
    FbxPropertyPage* page = nullptr;
    int32_t id = -1;
    if (!IsValid() || !mPage->GetSource(mIndex, index, filter, &page, &id)) return FbxPropertyHandle();
    return FbxPropertyHandle(page, id);
}

FbxPropertyHandle FbxPropertyHandle::GetDst(FbxConnectionPointFilter* filter, int index) const {
    FbxPropertyPage* page = nullptr;
    int32_t id = -1;
    if (!IsValid() || !mPage->GetDestination(mIndex, index, filter, &page, &id)) return FbxPropertyHandle();
    return FbxPropertyHandle(page, id);
}

// Nothing is cleared; the result tells whether the page returns a connection record for this id.
bool FbxPropertyHandle::ClearConnectCache() { return IsValid() && mPage->GetConnect(mIndex) != nullptr; }

bool FbxPropertyHandle::ClearAllConnections() { return IsValid() && mPage->ClearAllConnections(mIndex); }

}  // namespace orvan
