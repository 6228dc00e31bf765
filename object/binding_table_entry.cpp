/*
 * Stores the two ends of a binding and lets typed views read or write them. A view holds a
 * borrowed entry and a side, and decides whether it applies by comparing the kind text stored for
 * that end with its own. Text passes through a view only while the kinds match: otherwise reads
 * give the empty text and writes are dropped.
 */
#include "object/binding_table_entry.h"

#include <cstring>

namespace orvan {

FbxBindingTableEntry::FbxBindingTableEntry() : mUserData(nullptr) {
    // These views are built only for their constructors, which stamp both ends as unknown.
    const FbxEntryView sourceView(this, true, true);
    const FbxEntryView destinationView(this, false, true);
}

void FbxBindingTableEntry::SetEntryType(const char* type, bool isSource) {
    (isSource ? mSourceType : mDestinationType) = type;
}

const char* FbxBindingTableEntry::GetEntryType(bool isSource) const {
    return (isSource ? mSourceType : mDestinationType).Buffer();
}

FbxEntryView::FbxEntryView(FbxBindingTableEntry* entry, bool isSource, bool create)
    : mIsSource(isSource), mEntry(entry) {
    CreateIfAsked(create);
}

FbxEntryView::~FbxEntryView() = default;

bool FbxEntryView::IsValid() const {
    return mEntry && std::strcmp(mEntry->GetEntryType(mIsSource), EntryType()) == 0;
}

bool FbxEntryView::Create() {
    if (!mEntry) return false;
    // Only the kind changes. A constant end that a property view stamps keeps its text, which then
    // reads as a property name.
    mEntry->SetEntryType(EntryType(), mIsSource);
    return true;
}

const char* FbxEntryView::EntryType() const {
    return kEntryType;
}

const char* FbxEntryView::GetText() const {
    if (!IsValid()) return "";
    return mIsSource ? mEntry->GetSource() : mEntry->GetDestination();
}

void FbxEntryView::SetText(const char* text) {
    if (!IsValid()) return;
    if (mIsSource)
        mEntry->SetSource(text);
    else
        mEntry->SetDestination(text);
}

// Virtual calls from a constructor reach only the class being built, so
// each view stamps its own kind from its own constructor.
void FbxEntryView::CreateIfAsked(bool create) {
    if (create && mEntry && !IsValid()) Create();
}

FbxPropertyEntryView::FbxPropertyEntryView(FbxBindingTableEntry* entry, bool isSource, bool create)
    : FbxEntryView(entry, isSource) {
    CreateIfAsked(create);
}

const char* FbxPropertyEntryView::EntryType() const {
    return kEntryType;
}

FbxConstantEntryView::FbxConstantEntryView(FbxBindingTableEntry* entry, bool isSource, bool create)
    : FbxEntryView(entry, isSource) {
    CreateIfAsked(create);
}

const char* FbxConstantEntryView::EntryType() const {
    return kEntryType;
}

FbxOperatorEntryView::FbxOperatorEntryView(FbxBindingTableEntry* entry, bool isSource, bool create)
    : FbxEntryView(entry, isSource) {
    CreateIfAsked(create);
}

const char* FbxOperatorEntryView::EntryType() const {
    return kEntryType;
}

}  // namespace orvan
