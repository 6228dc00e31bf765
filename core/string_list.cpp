/*
 * Keeps an ordered list of owned text items and turns it into one separated text and back.
 * Copying, Add and SetText all store their items through InsertAt, which makes the item before it
 * makes room for it. Sort and FindSorted share one comparison without case, so FindSorted relies
 * on a Sort after the last change to the texts.
 */
#include "core/string_list.h"

#include <cstring>

#include "core/alloc.h"
#include "core/stable_sort.h"

namespace orvan {
namespace {

constexpr char kSeparator = '~';

int CompareNoCase(const FbxStringListItem* item, const char* text) {
    return item->mString.CompareNoCase(text);
}

}  // namespace

FbxStringListBase::FbxStringListBase() = default;

FbxStringListBase::FbxStringListBase(const FbxStringListBase& other) {
    // During construction the virtual InsertAt behind Add resolves to this base's version, even
    // for a derived list; in an assignment an override would run.
    CopyItems(other);
}

FbxStringListBase& FbxStringListBase::operator=(const FbxStringListBase& other) {
    if (&other != this) {
        Clear();
        CopyItems(other);
    }
    return *this;
}

FbxStringListBase::~FbxStringListBase() {
    mItems.DeleteAndClear();
}

FbxStringList::~FbxStringList() = default;

void FbxStringListBase::CopyItems(const FbxStringListBase& other) {
    for (int i = 0; i < other.GetCount(); ++i) Add(other.mItems[i]->mString, other.mItems[i]->mReference);
}

bool FbxStringListBase::SetStringAt(int index, const char* text) {
    if (index < 0 || index >= GetCount()) return false;
    mItems[index]->mString = text;
    return true;
}

int FbxStringListBase::InsertAt(int index, const char* text, uintptr_t reference) {
    if (index < 0) return -1;
    FbxStringListItem* item = FbxConstructNew<FbxStringListItem>();
    if (!item) return -1;
    item->mString = text;
    item->mReference = reference;
    // An index past the end is clamped, so 10 in a list of 3 inserts at 3. If the array cannot
    // take the pointer, nothing else owns the item and it is freed.
    const int at = mItems.InsertAt(index < GetCount() ? index : GetCount(), item);
    if (at < 0) FbxDestroyAndFree(item);
    return at;
}

void FbxStringListBase::RemoveAt(int index) {
    if (index < 0 || index >= GetCount()) return;
    FbxDestroyAndFree(mItems.RemoveAt(index));
}

void FbxStringListBase::Clear() {
    mItems.DeleteAndClear();
}

void FbxStringListBase::GetText(FbxString& text) const {
    for (int i = 0; i < GetCount(); ++i) {
        if (i > 0) text += kSeparator;
        text += mItems[i]->mString;
    }
}

int FbxStringListBase::SetText(const char* text) {
    // The old items go first, even for a null text, so `text` must not point into one of them.
    Clear();
    int result = 0;
    if (!text) return result;
    const char* piece = text;
    // Stops at the terminator, so "a~~b" gives "a", "" and "b", while "a~" gives just "a".
    while (*piece) {
        const char* end = std::strchr(piece, kSeparator);
        if (!end) {
            result = Add(piece);
            break;
        }
        result = Add(FbxString(piece, static_cast<size_t>(end - piece)));
        piece = end + 1;
    }
    return result;
}

const char* FbxStringListBase::GetStringAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return mItems[index]->mString.Buffer();
}

uintptr_t FbxStringListBase::GetReferenceAt(int index) const {
    if (index < 0 || index >= GetCount()) return 0;
    return mItems[index]->mReference;
}

int FbxStringListBase::Find(const char* text) const {
    if (!text) return -1;
    for (int i = 0; i < GetCount(); ++i)
        if (mItems[i]->mString.Compare(text) == 0) return i;
    return -1;
}

void FbxStringListBase::Sort() {
    FbxStableSort(mItems.GetArray(), GetCount(), [](const FbxStringListItem* a, const FbxStringListItem* b) {
        return CompareNoCase(a, b->mString.Buffer()) < 0;
    });
}

int FbxStringListBase::FindSorted(const char* text, bool caseSensitive) const {
    if (!text) return -1;
    int low = 0;
    int high = GetCount();
    // Narrows to the first item not less than `text`. For "b" in "a", "B", "b", "c", high goes to
    // 2 and 1, then low to 1: the answer is 1, or 2 when case counts.
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (CompareNoCase(mItems[middle], text) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    // Texts that differ only in case sit together; the exact one is among them.
    for (int i = low; i < GetCount() && CompareNoCase(mItems[i], text) == 0; ++i)
        if (!caseSensitive || mItems[i]->mString.Compare(text) == 0) return i;
    return -1;
}

}  // namespace orvan
