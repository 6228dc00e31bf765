/*
 * Lets the generic red-black tree map record addresses to pointer-sized values. The descriptor
 * supplies the node layout and the callbacks for comparing, copying and zeroing, and the wrappers
 * turn an address into the integer key.
 */
#include "geometry/convert/triangulation/address_map.h"

#include <cstddef>
#include <cstring>

namespace orvan {
namespace {

bool AddressMapLess(const void* a, const void* b) {
    return *static_cast<const uintptr_t*>(a) < *static_cast<const uintptr_t*>(b);
}
// Serves for keys and values alike, as both are uintptr_t.
void AddressMapCopy(void* destination, const void* source) {
    std::memcpy(destination, source, sizeof(uintptr_t));
}
void AddressMapZero(void* destination) {
    std::memset(destination, 0, sizeof(uintptr_t));
}

}  // namespace

const FbxRBTreeDescriptor kFbxAddressMap = {
    static_cast<int32_t>(sizeof(FbxAddressMapNode)),
    static_cast<int32_t>(offsetof(FbxAddressMapNode, key)),
    static_cast<int32_t>(offsetof(FbxAddressMapNode, value)),
    &AddressMapLess,
    &AddressMapCopy,
    &AddressMapCopy,
    &AddressMapZero,
    nullptr,
    nullptr,
    &FbxRBTree::DefaultDestroyAll,
    &FbxRBTree::DefaultLowerBound,
    &FbxRBTree::DefaultUpperBound,
    &FbxRBTree::DefaultInsertPosition,
};

// The cast relies on link being the node's first member. The result points into the node, so
// writing through it changes the stored value.
uintptr_t* FbxAddressMapFind(FbxRBTree& map, const void* address) {
    const uintptr_t key = reinterpret_cast<uintptr_t>(address);
    FbxRBTreeNode* node = map.Find(&key);
    return node == map.End() ? nullptr : &reinterpret_cast<FbxAddressMapNode*>(node)->value;
}

bool FbxAddressMapInsert(FbxRBTree& map, const void* address, uintptr_t value) {
    const uintptr_t key = reinterpret_cast<uintptr_t>(address);
    return map.InsertUnique(&key, &value) != nullptr;
}

// Only the key is passed, so a new entry gets its value from AddressMapZero.
uintptr_t* FbxAddressMapFindOrInsert(FbxRBTree& map, const void* address) {
    const uintptr_t key = reinterpret_cast<uintptr_t>(address);
    return static_cast<uintptr_t*>(map.FindOrInsert(&key));
}

}  // namespace orvan
