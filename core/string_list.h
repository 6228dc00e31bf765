#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "core/fbx_string.h"

namespace orvan {

/// One text of a string list with the pointer-sized reference value the
/// caller attached to it (a pointer or an integer; not owned).
struct FbxStringListItem {
    FbxString mString;
    uintptr_t mReference;
};

/// Ordered list of texts, each with a reference value. The list owns its
/// items; copies copy every text and reference. Bad indices get the failure
/// values (false, -1, null) and change nothing. This base form is the one
/// records embed; FbxStringList is the same list as a class of its own.
class FbxStringListBase {
public:
    FbxStringListBase();
    /// An item that cannot be copied for lack of memory is left out.
    FbxStringListBase(const FbxStringListBase& other);
    FbxStringListBase& operator=(const FbxStringListBase& other);
    virtual ~FbxStringListBase();

    /// False when `index` is not an item of the list.
    virtual bool SetStringAt(int index, const char* text);
    /// Inserts at min(index, count) and answers the item's index; -1 for a
    /// negative index or when memory runs out.
    virtual int InsertAt(int index, const char* text, uintptr_t reference = 0);
    virtual void RemoveAt(int index);
    /// Frees every item and the item array.
    virtual void Clear();
    /// Appends every text to `text`, with "~" between two items.
    virtual void GetText(FbxString& text) const;
    /// Replaces the items with the pieces of `text` between '~' signs (empty
    /// ones too, but none after a final '~'), reference 0 each; answers the
    /// last insertion's result, 0 for an empty text.
    virtual int SetText(const char* text);

    int Add(const char* text, uintptr_t reference = 0) { return InsertAt(GetCount(), text, reference); }
    int GetCount() const { return mItems.GetCount(); }
    /// The item's text, null outside the list.
    const char* GetStringAt(int index) const;
    /// The item's reference value, 0 outside the list.
    uintptr_t GetReferenceAt(int index) const;
    /// Index of the first item whose text equals `text` byte for byte, or -1.
    int Find(const char* text) const;
    /// Sorts the items by text without regard to ASCII case; equal texts keep their order.
    void Sort();
    /// Binary search on a list sorted by Sort: the first item equal to `text`
    /// without regard to case, or exactly when `caseSensitive`; -1 when none.
    int FindSorted(const char* text, bool caseSensitive) const;

private:
    void CopyItems(const FbxStringListBase& other);

    FbxArray<FbxStringListItem*> mItems;
};

/// The list of texts with a reference each that the kit hands around.
class FbxStringList : public FbxStringListBase {
public:
    FbxStringList() = default;
    FbxStringList(const FbxStringList& other) = default;
    FbxStringList& operator=(const FbxStringList& other) = default;
    ~FbxStringList() override;
};

}  // namespace orvan
