#pragma once

// The lists of the IFF library (open streams, notes, search lists, tracked
// memory blocks) and the tracked blocks themselves: heap blocks that carry a
// list node in front of their data, so that a stream releases every block it
// owns when it closes.

#include <cstdint>

namespace orvan {

/// A list node: links, a 32-bit value and a heap name (null or from the
/// allocation hooks) that is released with the node.
struct FlibNode {
    FlibNode* mNext;
    FlibNode* mPrevious;
    uint32_t mValue;
    char* mName;
};

/// A list of nodes; first and last are null when it is empty, and a walk
/// from the first node along mNext ends at null after the last one.
struct FlibList {
    FlibNode* mFirst;
    FlibNode* mLast;
};

void FlibListInit(FlibList* list);
void FlibListAddTail(FlibList* list, FlibNode* node);
void FlibListAddHead(FlibList* list, FlibNode* node);
/// Mends the neighbours' links (and the list's ends) and clears the node's.
void FlibListUnlink(FlibList* list, FlibNode* node);
/// Unlinks and releases every node of the list with its name.
void FlibListReleaseNodes(FlibList* list);
/// The number of nodes.
uint32_t FlibListCount(const FlibList* list);
/// Answers nonzero for the node a walk is looking for.
using FlibListVisitor = int (*)(FlibNode* node, void* data);
/// Walks the list from its first node (from its last when `backward`) and
/// answers the first node the visitor answers nonzero for; with `lastMatch`
/// the walk goes on to the end and answers the last such node. Null when
/// there is none.
FlibNode* FlibListWalk(const FlibList* list, FlibListVisitor visit, void* data, bool backward, bool lastMatch);
/// The first node (the last when `fromEnd`) holding `value`, or null.
FlibNode* FlibListFindValue(const FlibList* list, uint32_t value, bool fromEnd);

/// A tracked block of `size` data bytes (zeroed when asked), linked into
/// `list` when one is given. Null with library code 33 when the allocation
/// fails. The data is aligned for any type.
void* FlibBlockAlloc(FlibList* list, uint32_t size, bool zeroed);
/// Unlinks the block from its list and releases it; null does nothing.
void FlibBlockFree(void* data);
/// Resizes the block keeping its contents (and its list); null with 33 and
/// the block unchanged when that fails. A null block is allocated in `list`.
void* FlibBlockResize(FlibList* list, void* data, uint32_t size);
/// A block of at least `size` bytes: `data` itself when it is large enough,
/// else a new block in `list` replacing it, contents not kept. Null with 33
/// (and `data` unchanged) when the new block cannot be had.
void* FlibBlockEnsure(FlibList* list, void* data, uint32_t size);
/// Data bytes of the block (0 for null).
uint32_t FlibBlockSize(const void* data);
/// Moves a block to another list (null: to none).
void FlibBlockMove(void* data, FlibList* to);
/// Moves every block of `from` to the end of `to`.
void FlibBlockAppendAll(FlibList* from, FlibList* to);
/// Releases every block of the list.
void FlibBlockFreeAll(FlibList* list);
/// Data bytes and blocks held by the list.
uint64_t FlibBlockListBytes(const FlibList* list, uint32_t* blocks);

}  // namespace orvan
