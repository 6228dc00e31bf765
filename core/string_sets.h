#pragma once

#include "core/fbx_map.h"
#include "core/fbx_string.h"

namespace orvan {

/// Texts ordered without regard to the case of ASCII letters; every other
/// byte counts by its value. Texts that differ only in their letters' case
/// are one key.
struct FbxStringNoCaseCompare {
    int operator()(const FbxString& a, const FbxString& b) const;
};

/// Texts in byte order.
using FbxStringSet = FbxOrderedSet<FbxString>;
/// Texts in the order of FbxStringNoCaseCompare, as file names are matched
/// on systems that ignore the case of names.
using FbxStringSetNoCase = FbxOrderedSet<FbxString, FbxStringNoCaseCompare>;

/// A record holding one text.
struct FbxStringRecord {
    FbxString mText;
};

inline bool FbxIsWholeCopy(const FbxStringRecord& copy, const FbxStringRecord& original) {
    return FbxIsWholeCopy(copy.mText, original.mText);
}

/// Records by their key text, in byte order.
using FbxStringRecordMap = FbxOrderedMap<FbxString, FbxStringRecord>;

// Built once, in core/string_sets.cpp.
extern template class FbxSet<FbxString>;
extern template class FbxSet<FbxString, FbxStringNoCaseCompare>;
extern template class FbxMap<FbxString, FbxStringRecord>;

}  // namespace orvan
