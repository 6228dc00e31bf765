#pragma once

#include <cstdint>

#include "core/rbtree.h"

namespace orvan {

/// A red-black tree entry keyed by a record's address, holding one
/// pointer-sized value: the copy of a record for the mesh's deep copy, a
/// point index or a flag for the triangulator.
struct FbxAddressMapNode {
    FbxRBTreeNode link;
    uintptr_t key;
    uintptr_t value;
};

/// The descriptor of such trees; a value inserted without one is zero.
extern const FbxRBTreeDescriptor kFbxAddressMap;

/// The value stored for `address`; null when it has none.
uintptr_t* FbxAddressMapFind(FbxRBTree& map, const void* address);
/// Stores `value` for `address` (one present already keeps its value);
/// false when memory runs out.
[[nodiscard]] bool FbxAddressMapInsert(FbxRBTree& map, const void* address, uintptr_t value);
/// The value stored for `address`, inserted as zero when missing; null when
/// memory runs out.
uintptr_t* FbxAddressMapFindOrInsert(FbxRBTree& map, const void* address);

}  // namespace orvan
