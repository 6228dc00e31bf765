#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "core/fbx_string.h"

namespace orvan {

/// An object's names: the one it was created with, the one it has now, and
/// the name space that qualifies it. The record owns its strings.
class FbxObjectNameRecord {
public:
    /// Both names start as `text`; null gives empty names.
    explicit FbxObjectNameRecord(const char* text = nullptr);
    /// Copies the two names only; the copy's name space is empty.
    FbxObjectNameRecord(const FbxObjectNameRecord& other);
    FbxObjectNameRecord& operator=(const FbxObjectNameRecord&) = delete;

    /// Takes the other record's initial and current names; the name space
    /// stays as it is.
    void CopyNames(const FbxObjectNameRecord& other);

    const char* GetInitialName() const { return mInitialName.Buffer(); }
    const char* GetName() const { return mName.Buffer(); }
    const char* GetNameSpace() const { return mNameSpace.Buffer(); }
    /// Sets the initial name and the current name.
    void SetBothNames(const char* text);
    /// Sets the current name; the initial name keeps its value.
    void SetName(const char* text);
    void SetNameSpace(const char* text);
    /// Exchange the current name (the name space) with `text`, without
    /// allocating: how a writer puts back names it changed.
    void SwapName(FbxString& text) { mName.Swap(text); }
    void SwapNameSpace(FbxString& text);
    /// True when the current name is byte for byte the initial name.
    bool IsNameUnchanged() const;
    /// How many times, in this process, a record took a name space that is
    /// not empty: while none has, no walk need look for name spaces.
    static uint64_t GetNameSpaceSetCount();

    /// The parts of the name space between `separator`s, last part first,
    /// each a new FbxString made with FbxConstructNew. The caller owns the
    /// array and its strings (FbxArrayDelete, then FbxDestroyAndFree); null
    /// when memory runs out.
    FbxArray<FbxString*>* GetNameSpaceParts(char separator) const;

private:
    // Kept empty: nothing in the record reads or sets it.
    FbxString mReserved;
    FbxString mInitialName;
    FbxString mName;
    FbxString mNameSpace;
};

/// The name other parts of the kit use for the same record.
using FbxObjectName = FbxObjectNameRecord;

}  // namespace orvan
