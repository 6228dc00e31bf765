/*
 * Implements a doubly linked list of nodes and, on top of it, heap blocks that each carry a hidden
 * header in front of their data. The header holds the list node, with the data size as its value,
 * and the owning list, so a data pointer alone is enough to find, resize, move or free a block.
 * Callers see only data pointers, and the block functions step back to the header and relink it.
 * Linking appends at the tail, so list order is the order of latest linking.
 */
#include "components/iff/FLIB/flib_list.h"

#include <cstddef>
#include <cstring>

#include "components/iff/FLIB/flib_core.h"
#include "core/alloc.h"

namespace orvan {
namespace {

// What lies in front of a block's data: its node (whose value is the data
// size) and the list it is linked into.
struct BlockHeader {
    // Must stay the first member: the loops over whole block lists cast a node pointer straight to
    // its header.
    FlibNode mNode;
    FlibList* mOwner;
};
// Rounded up so the data keeps the strictest standard alignment. With 16-byte alignment, a 40-byte
// header would take (40 + 15) / 16 * 16 = 48 bytes.
constexpr size_t kHeaderBytes = (sizeof(BlockHeader) + alignof(std::max_align_t) - 1) /
                                alignof(std::max_align_t) * alignof(std::max_align_t);

BlockHeader* HeaderOf(const void* data) {
    return reinterpret_cast<BlockHeader*>(static_cast<char*>(const_cast<void*>(data)) - kHeaderBytes);
}
void* DataOf(BlockHeader* header) {
    return reinterpret_cast<char*>(header) + kHeaderBytes;
}

void Link(BlockHeader* header, FlibList* list) {
    header->mOwner = list;
    if (list) FlibListAddTail(list, &header->mNode);
}

void Unlink(BlockHeader* header) {
    if (header->mOwner) FlibListUnlink(header->mOwner, &header->mNode);
    header->mOwner = nullptr;
}

}  // namespace

void FlibListInit(FlibList* list) {
    list->mFirst = nullptr;
    list->mLast = nullptr;
}

void FlibListAddTail(FlibList* list, FlibNode* node) {
    node->mNext = nullptr;
    node->mPrevious = list->mLast;
    if (list->mLast)
        list->mLast->mNext = node;
    else
        list->mFirst = node;
    list->mLast = node;
}

void FlibListAddHead(FlibList* list, FlibNode* node) {
    node->mPrevious = nullptr;
    node->mNext = list->mFirst;
    if (list->mFirst)
        list->mFirst->mPrevious = node;
    else
        list->mLast = node;
    list->mFirst = node;
}

// The ends of the list change only if they point at this node, so a node with null links that is
// in no list leaves the list as it was.
void FlibListUnlink(FlibList* list, FlibNode* node) {
    if (node->mPrevious)
        node->mPrevious->mNext = node->mNext;
    else if (list->mFirst == node)
        list->mFirst = node->mNext;
    if (node->mNext)
        node->mNext->mPrevious = node->mPrevious;
    else if (list->mLast == node)
        list->mLast = node->mPrevious;
    node->mNext = nullptr;
    node->mPrevious = nullptr;
}

void FlibListReleaseNodes(FlibList* list) {
    while (FlibNode* node = list->mFirst) {
        FlibListUnlink(list, node);
        FbxFree(node->mName);
        FbxFree(node);
    }
}

uint32_t FlibListCount(const FlibList* list) {
    uint32_t count = 0;
    for (const FlibNode* node = list->mFirst; node; node = node->mNext) ++count;
    return count;
}

// With lastMatch the walk goes on to the end and returns the final match in walking direction;
// otherwise it stops at the first.
FlibNode* FlibListWalk(const FlibList* list, FlibListVisitor visit, void* data, bool backward, bool lastMatch) {
    if (!list || !visit) return nullptr;
    FlibNode* found = nullptr;
    for (FlibNode* node = backward ? list->mLast : list->mFirst; node;) {
        // The visitor may unlink the node it is given.
        FlibNode* next = backward ? node->mPrevious : node->mNext;
        if (visit(node, data)) {
            found = node;
            if (!lastMatch) break;
        }
        node = next;
    }
    return found;
}

namespace {

int HoldsValue(FlibNode* node, void* data) {
    return node->mValue == *static_cast<uint32_t*>(data);
}

}  // namespace

FlibNode* FlibListFindValue(const FlibList* list, uint32_t value, bool fromEnd) {
    return FlibListWalk(list, &HoldsValue, &value, fromEnd, false);
}

void* FlibBlockAlloc(FlibList* list, uint32_t size, bool zeroed) {
    const size_t bytes = kHeaderBytes + size;
    BlockHeader* header = static_cast<BlockHeader*>(zeroed ? FbxCalloc(1, bytes) : FbxMalloc(bytes));
    if (!header) {
        FlibSetError(kFlibNoMemory);
        return nullptr;
    }
    // Plain malloc leaves the header undefined, so it is cleared even when the data is not.
    std::memset(header, 0, sizeof(BlockHeader));
    header->mNode.mValue = size;
    Link(header, list);
    return DataOf(header);
}

void FlibBlockFree(void* data) {
    if (!data) return;
    BlockHeader* header = HeaderOf(data);
    Unlink(header);
    FbxFree(header);
}

// An existing block stays with its current owner, and list is used only when data is null. Success
// or failure, a listed block ends up at the tail.
void* FlibBlockResize(FlibList* list, void* data, uint32_t size) {
    if (!data) return FlibBlockAlloc(list, size, false);
    BlockHeader* header = HeaderOf(data);
    FlibList* owner = header->mOwner;
    // The node moves with the block: take it out of its list first.
    Unlink(header);
    BlockHeader* moved = static_cast<BlockHeader*>(FbxRealloc(header, kHeaderBytes + size));
    if (!moved) {
        // A failed realloc leaves the old block intact, so it goes back to its owner and the
        // caller's pointer stays valid.
        Link(header, owner);
        FlibSetError(kFlibNoMemory);
        return nullptr;
    }
    moved->mNode.mValue = size;
    Link(moved, owner);
    return DataOf(moved);
}

// Contents are not carried over to a larger block. A 64-byte block asked for 32 is returned
// unchanged; asked for 100, it is replaced, and freed only once the new one exists.
void* FlibBlockEnsure(FlibList* list, void* data, uint32_t size) {
    if (data && FlibBlockSize(data) >= size) return data;
    void* fresh = FlibBlockAlloc(list, size, false);
    if (!fresh) return nullptr;
    FlibBlockFree(data);
    return fresh;
}

uint32_t FlibBlockSize(const void* data) {
    return data ? HeaderOf(data)->mNode.mValue : 0;
}

// A null target leaves the block without an owner.
void FlibBlockMove(void* data, FlibList* to) {
    if (!data) return;
    BlockHeader* header = HeaderOf(data);
    Unlink(header);
    Link(header, to);
}

// Each move takes the head off from, which ends the loop and keeps the order. The two lists must
// differ, or a non-empty one would cycle forever.
void FlibBlockAppendAll(FlibList* from, FlibList* to) {
    while (FlibNode* node = from->mFirst) FlibBlockMove(DataOf(reinterpret_cast<BlockHeader*>(node)), to);
}

void FlibBlockFreeAll(FlibList* list) {
    while (FlibNode* node = list->mFirst) FlibBlockFree(DataOf(reinterpret_cast<BlockHeader*>(node)));
}

// Counts data bytes without headers. The sum is 64-bit because two blocks of 3,000,000,000 bytes
// already exceed 32 bits.
uint64_t FlibBlockListBytes(const FlibList* list, uint32_t* blocks) {
    uint64_t bytes = 0;
    uint32_t count = 0;
    for (const FlibNode* node = list->mFirst; node; node = node->mNext) {
        bytes += node->mValue;
        ++count;
    }
    if (blocks) *blocks = count;
    return bytes;
}

}  // namespace orvan
