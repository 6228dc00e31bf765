/*
 * Changes object names so that repeats, names differing just in letter case and reused name space
 * parts stay apart when written, and takes the added tags off again when names are decoded. The
 * renamer at the end lists the scene's objects by class group, sends each name through a clash
 * strategy and stores the result unless an observer refuses. The strategy remembers names in two
 * hash maps whose records live in reusable memory blocks, so maps and blocks must be emptied
 * together. When a key holds more than two equal names, a map also keeps a balanced tree that
 * tells where a sorted list would have put the next one. Name space parts are handled last, in a
 * walk over the node tree, because they work on the finished names.
 */
#include "io/name_strategy.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "core/alloc.h"
#include "core/object_name_record.h"
#include "core/text_conversion.h"

namespace orvan {

// Hands out room from the front block, else from the first spare block, else from a new one. What
// is left in a block that loses its place at the front is not used until Reuse. A null result
// leaves the blocks as they were.
void* FbxNameBlocks::Take(size_t bytes) {
    // Rounding up to a multiple of 16 (20 becomes 32) keeps each room aligned relative to the
    // first one in its block.
    bytes = (bytes + 15) & ~size_t{15};
    // Just the first spare block is looked at. If it is too small it stays spare, and a new block
    // is made instead.
    if ((!mBlocks || mBlocks->size - mBlocks->used < bytes) && mSpare && mSpare->size >= bytes) {
        Block* block = mSpare;
        mSpare = block->next;
        block->next = mBlocks;
        block->used = 0;
        mBlocks = block;
    }
    if (!mBlocks || mBlocks->size - mBlocks->used < bytes) {
        // Blocks double from 4 KiB to 64 KiB: a pass over a few names keeps
        // little, one over many makes few blocks, and none is so large that
        // the allocator maps and unmaps it for itself (at 128 KiB and more).
        size_t size = mBlocks ? mBlocks->size * 2 : size_t{4096};
        if (size > (size_t{64} << 10)) size = size_t{64} << 10;
        // A request above the cap gets a block of exactly its size; the block after it is held to
        // 64 KiB again.
        if (size < bytes) size = bytes;
        if (size > SIZE_MAX - kBlockHeader) return nullptr;
        Block* block = static_cast<Block*>(FbxMalloc(kBlockHeader + size));
        if (!block) return nullptr;
        block->next = mBlocks;
        block->size = size;
        block->used = 0;
        mBlocks = block;
    }
    void* room = reinterpret_cast<char*>(mBlocks) + kBlockHeader + mBlocks->used;
    mBlocks->used += bytes;
    return room;
}

void FbxNameBlocks::FreeList(Block*& list) {
    while (list) {
        Block* next = list->next;
        FbxFree(list);
        list = next;
    }
}

void FbxNameBlocks::Clear() {
    FreeList(mBlocks);
    FreeList(mSpare);
}

// Moves the blocks to the spare list without freeing them. The newest is pushed first, so the
// oldest ends up in front and is filled first next time. Everything handed out before may now be
// overwritten, so no pointer into the blocks may be kept across this call.
void FbxNameBlocks::Reuse() {
    while (mBlocks) {
        Block* next = mBlocks->next;
        mBlocks->next = mSpare;
        mSpare = mBlocks;
        mBlocks = next;
    }
}

// The text is copied directly behind the record into the same room, so the two share one lifetime
// and are given back together with the blocks, not one by one. A null text is stored as an empty
// one.
FbxNameCount* FbxNameCount::New(FbxNameBlocks& blocks, const char* text) {
    if (!text) text = "";
    const size_t length = std::strlen(text);
    if (length > SIZE_MAX - sizeof(FbxNameCount) - 1) return nullptr;
    auto* count = static_cast<FbxNameCount*>(blocks.Take(sizeof(FbxNameCount) + length + 1));
    if (!count) return nullptr;
    count->mCount = 0;
    std::memcpy(count + 1, text, length + 1);
    return count;
}

namespace {

// ASCII only: the order and the hash must not depend on the process locale.
unsigned char Folded(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// Must be a power of two: the slot of a hash is found with a mask of the slot count less one, and
// doubling keeps that true.
constexpr uint32_t kFirstSlots = 64;

}  // namespace

FbxNameValueMap::~FbxNameValueMap() {
    FreeIndex();
    FreeEntries();
    FbxFree(mSlots);
}

// Compares as unsigned bytes, so bytes from 0x80 up sort after ASCII whether or not char is
// signed.
int FbxNameValueMap::Order::operator()(const char* a, const char* b) const {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        // The ending zero takes part in the comparison, which puts "ab" before "abc".
        if (*x != *y) return *x < *y ? -1 : 1;
        if (*x == 0) return 0;
    }
}

// Also gives the key's length, which Add needs for its copy, so the text is walked once. Without
// case sensitivity "Cube" and "CUBE" get the same hash.
uint32_t FbxNameValueMap::HashOf(const char* name, size_t* length) const {
    // FNV-1a over the key's bytes as they are stored.
    uint32_t hash = 2166136261u;
    const unsigned char* c = reinterpret_cast<const unsigned char*>(name);
    for (; *c; ++c) hash = (hash ^ (mCaseSensitive ? *c : Folded(*c))) * 16777619u;
    *length = static_cast<size_t>(c - reinterpret_cast<const unsigned char*>(name));
    return hash;
}

// The stored key was already folded by Add where folding applies, so just the name asked for is
// folded here.
bool FbxNameValueMap::SameKey(const Entry& entry, const char* name) const {
    ++mComparisons;
    const unsigned char* key = reinterpret_cast<const unsigned char*>(entry.Key());
    const unsigned char* c = reinterpret_cast<const unsigned char*>(name);
    for (;; ++key, ++c) {
        if (*key != (mCaseSensitive ? *c : Folded(*c))) return false;
        if (*key == 0) return true;
    }
}

// Linear probing: the search walks on from the hash's own slot and ends at the first free one. It
// relies on at least one slot being free, which Add guarantees; in a full table a missing key
// would loop for ever.
FbxNameValueMap::Entry* FbxNameValueMap::FindEntry(const char* name, uint32_t hash) const {
    if (mSlotCount == 0) return nullptr;
    const uint32_t mask = mSlotCount - 1;
    for (uint32_t s = hash & mask;; s = (s + 1) & mask) {
        const Slot& slot = mSlots[s];
        if (!slot.entry) return nullptr;
        // The stored hash is compared first, so that the key's text is read just for likely
        // matches.
        if (slot.hash == hash && SameKey(*slot.entry, name)) return slot.entry;
    }
}

// Does not look for an equal key and does not check for room. The caller must know that the key is
// new and that a slot is free.
void FbxNameValueMap::Place(Entry* entry, uint32_t hash) {
    const uint32_t mask = mSlotCount - 1;
    uint32_t s = hash & mask;
    while (mSlots[s].entry) s = (s + 1) & mask;
    mSlots[s] = Slot{entry, hash};
}

// Gives the value of the name that stands first among its equals. Since 0 means not found, a value
// of 0 could not be told from a missing key.
uintptr_t FbxNameValueMap::Find(const char* key) const {
    if (!key || mCount == 0) return 0;
    size_t length = 0;
    const Entry* entry = FindEntry(key, HashOf(key, &length));
    return entry ? entry->first : 0;
}

// Doubles until the keys fill half the slots at most: 100 keys take the table through 64 and 128
// to 256. If memory runs out on the way, the larger table reached so far is kept.
bool FbxNameValueMap::Reserve(int keys) {
    if (keys < 0) return false;
    // Growing a table as long as the keys would fill more than half of it.
    while (static_cast<uint64_t>(keys) * 2 > mSlotCount)
        if (!Grow()) return false;
    return true;
}

bool FbxNameValueMap::Grow() {
    const uint32_t count = mSlotCount ? mSlotCount * 2 : kFirstSlots;
    // Doubling 2^31 slots wraps to 0, which is caught here before the table is touched.
    if (count < mSlotCount) return false;
    Slot* slots = static_cast<Slot*>(FbxCalloc(count, sizeof(Slot)));
    if (!slots) return false;
    Slot* const old = mSlots;
    const uint32_t oldCount = mSlotCount;
    // The new table has to be in place before the loop, because Place works on the members. The
    // hashes kept in the slots spare a second walk over the keys.
    mSlots = slots;
    mSlotCount = count;
    for (uint32_t s = 0; s < oldCount; ++s)
        if (old[s].entry) Place(old[s].entry, old[s].hash);
    FbxFree(old);
    return true;
}

// Nodes refer to each other, and entries to nodes, by place and not by address, so the array may
// move when it grows. A failed growth leaves the index usable at its old capacity.
bool FbxNameValueMap::ReserveIndex(uint32_t nodes) {
    if (nodes <= mIndexCapacity) return true;
    uint32_t capacity = mIndexCapacity ? mIndexCapacity : 64;
    while (capacity < nodes) {
        // From 2^30 one more doubling still fits in 32 bits; from 2^31 it would wrap to 0 and the
        // loop would not end.
        if (capacity > (1u << 30)) return false;
        capacity *= 2;
    }
    void* grown = FbxRealloc(mIndex, static_cast<size_t>(capacity) * sizeof(IndexNode));
    if (!grown) return false;
    mIndex = static_cast<IndexNode*>(grown);
    mIndexCapacity = capacity;
    return true;
}

namespace {

// A fixed mix of the node's place: distinct for distinct places, and the
// same shape of tree for the same additions in every run.
uint32_t PriorityOf(uint32_t place) {
    // Adding a constant, multiplying by an odd number and xoring with a right-shifted copy can
    // each be undone in 32 bits, which is why two places cannot share a priority.
    uint32_t x = place * 0x9e3779b9u + 0x7f4a7c15u;
    x ^= x >> 16;
    x *= 0x85ebca6bu;
    x ^= x >> 13;
    x *= 0xc2b2ae35u;
    x ^= x >> 16;
    return x;
}

}  // namespace

// Swaps a node with its parent, which must exist, while the keys keep their order: the subtree
// between the two changes sides. Only links and totals change, so the places stored in the entries
// stay right.
void FbxNameValueMap::RotateUp(uint32_t node) {
    IndexNode& x = mIndex[node];
    const uint32_t up = x.parent;
    IndexNode& p = mIndex[up];
    if (p.left == node) {
        p.left = x.right;
        if (x.right != kNoNode) mIndex[x.right].parent = up;
        x.right = up;
    } else {
        p.right = x.left;
        if (x.left != kNoNode) mIndex[x.left].parent = up;
        x.left = up;
    }
    // The node above still links to the old parent here, and that link tells which side the raised
    // node has to go on.
    const uint32_t above = p.parent;
    p.parent = node;
    x.parent = above;
    if (above == kNoNode)
        mIndexRoot = node;
    else if (mIndex[above].left == up)
        mIndex[above].left = node;
    else
        mIndex[above].right = node;
    // The raised node now covers what its parent covered, so it takes over that total before the
    // parent's is worked out anew. With p holding 1 name, x holding 2 with 3 below its right side,
    // and 4 below p's right side, p.total is 10; afterwards x.total is 10 and p.total is 1 + 3 + 4
    // = 8.
    x.total = p.total;
    p.total = p.entry->count + TotalOf(p.left) + TotalOf(p.right);
}

// The index is a treap: a search tree by key and at the same time a heap by priority, which keeps
// it shallow even when keys arrive sorted. Room for the node must have been reserved, as nothing
// is checked here, and the key must not be in the index yet.
void FbxNameValueMap::IndexInsert(Entry& entry) {
    const uint32_t node = mIndexCount++;
    entry.node = node;
    mIndex[node] = IndexNode{&entry, kNoNode, kNoNode, kNoNode, PriorityOf(node), entry.count};
    if (mIndexRoot == kNoNode) {
        mIndexRoot = node;
        return;
    }
    // Down to a free place in the keys' order, counting the new names into
    // every subtree passed; then up while the heap order asks it.
    const Order order;
    for (uint32_t at = mIndexRoot;;) {
        ++mIndexSteps;
        IndexNode& here = mIndex[at];
        here.total += entry.count;
        // A reference to the link itself, so that the assignment below hangs the new node into its
        // parent.
        uint32_t& next = order(entry.Key(), here.entry->Key()) < 0 ? here.left : here.right;
        if (next == kNoNode) {
            next = node;
            mIndex[node].parent = at;
            break;
        }
        at = next;
    }
    while (mIndex[node].parent != kNoNode && mIndex[mIndex[node].parent].priority < mIndex[node].priority) {
        ++mIndexSteps;
        RotateUp(node);
    }
}

// Corrects the totals from the entry's own node up to the root, which are exactly the subtrees
// that contain it. The entry's count is changed by the caller; the two must stay in step or
// NamesBefore goes wrong.
void FbxNameValueMap::IndexAdd(const Entry& entry, int delta) {
    for (uint32_t node = entry.node; node != kNoNode; node = mIndex[node].parent) {
        ++mIndexSteps;
        mIndex[node].total += delta;
    }
}

// Counts the names that sort before the entry's first one. It starts with the left subtree and
// climbs: each time the path comes up from a right side, the parent's names and its left subtree
// lie in front as well. With "b" (1 name) as root, "a" (2) on its left and "c" (3) on its right,
// "c" has 0 + 2 + 1 = 3 before it.
int FbxNameValueMap::NamesBefore(const Entry& entry) const {
    uint32_t node = entry.node;
    int before = TotalOf(mIndex[node].left);
    for (uint32_t up = mIndex[node].parent; up != kNoNode; node = up, up = mIndex[up].parent) {
        ++mIndexSteps;
        if (mIndex[up].right == node) before += TotalOf(mIndex[up].left) + mIndex[up].entry->count;
    }
    return before;
}

// Builds the index from the table when Add first needs it, with the counts reached so far. Maps in
// which no name occurs three times thus do without a tree.
bool FbxNameValueMap::IndexKeys() {
    if (!ReserveIndex(static_cast<uint32_t>(mKeys))) return false;
    for (uint32_t s = 0; s < mSlotCount; ++s)
        if (Entry* entry = mSlots[s].entry) IndexInsert(*entry);
    mIndexed = true;
    return true;
}

// The entries keep their old node places, so the entries have to be dropped too, as the destructor
// and Clear do right after this call.
void FbxNameValueMap::FreeIndex() {
    FbxFree(mIndex);
    mIndex = nullptr;
    mIndexCount = 0;
    mIndexCapacity = 0;
    mIndexRoot = kNoNode;
    mIndexed = false;
}

// Replays the binary search a sorted list of all mCount names would make, and returns how many of
// the equal names would stand in front of the new one. The counts must be those from before the
// addition.
int FbxNameValueMap::InsertionPlace(const Entry& entry) const {
    const int length = entry.count;
    // One equal name or none: the search ends in front of them.
    if (length < 2) return 0;
    // More: the search stops at the first equal name it probes, which
    // depends on where the equal names sit among all the others.
    const int before = NamesBefore(entry);
    // With 5 names, 1 of them before and 3 equal, the first probe is place 2, which is an equal
    // name, so the result is 2 - 1 = 1 and the first name stays first. With 2 before and 2 equal,
    // the same probe gives 0 and the new name leads.
    int low = 0;
    int high = mCount - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        if (middle < before) {
            low = middle + 1;
            continue;
        }
        high = middle - 1;
        if (middle < before + length) {
            low = middle;
            break;
        }
    }
    return low - before;
}

// Equal names share one entry that holds their count and the first one's value; the other values
// are not kept. Each step that can fail comes before the entry, the counts or the index totals
// change, so a false result means the name was not added. The key is copied and need not outlive
// the call.
bool FbxNameValueMap::Add(const char* key, uintptr_t value) {
    if (!key) return false;
    size_t length = 0;
    const uint32_t hash = HashOf(key, &length);
    Entry* entry = FindEntry(key, hash);
    if (!entry) {
        // Half the slots at most are taken. A table that cannot grow still
        // takes keys, in longer runs, while it keeps a free slot.
        const uint64_t keys = static_cast<uint64_t>(mKeys) + 1;
        // With 64 slots the 33rd key asks for a larger table. If that fails, keys are still taken
        // up to the 63rd; the 64th is refused, since FindEntry needs a free slot to stop at.
        if (keys * 2 > mSlotCount && !Grow() && keys + 1 > mSlotCount) return false;
        if (mIndexed && !ReserveIndex(mIndexCount + 1)) return false;
        entry = static_cast<Entry*>(mBlocks.Take(sizeof(Entry) + length + 1));
        if (!entry) return false;
        char* stored = reinterpret_cast<char*>(entry + 1);
        for (size_t i = 0; i <= length; ++i)
            stored[i] = static_cast<char>(mCaseSensitive ? key[i] : Folded(static_cast<unsigned char>(key[i])));
        entry->hash = hash;
        entry->count = 1;
        entry->first = value;
        entry->node = kNoNode;
        if (mIndexed) IndexInsert(*entry);
        Place(entry, hash);
        ++mKeys;
        ++mCount;
        return true;
    }
    // The second equal name goes in front of the first; a later one where
    // the sorted map's search puts it, which needs the sorted index.
    if (entry->count >= 2 && !mIndexed && !IndexKeys()) return false;
    if (entry->count == INT_MAX || mCount == INT_MAX) return false;
    // Asked before the counts go up, because the search runs over the names already there. Place 0
    // means the new name is now in front, and Find has to return its value.
    if (InsertionPlace(*entry) == 0) entry->first = value;
    ++entry->count;
    if (mIndexed) IndexAdd(*entry, 1);
    ++mCount;
    return true;
}

// Empties the slots and hands the key memory back for reuse, but leaves mKeys and mCount to the
// caller.
void FbxNameValueMap::FreeEntries() {
    // A renaming pass clears its maps for every class of objects, most of
    // them empty: the table of the largest class is not walked again.
    if (mKeys == 0) return;
    std::fill(mSlots, mSlots + mSlotCount, Slot{nullptr, 0});
    mBlocks.Reuse();
}

// The counts are zeroed last, because FreeEntries reads mKeys to see whether there is anything to
// empty. The slot table and the blocks are kept for the next names, while the index is released.
void FbxNameValueMap::Clear() {
    FreeIndex();
    FreeEntries();
    mKeys = 0;
    mCount = 0;
}

// Cuts at the first "::", so "a::b::c" gives "b::c"; text without it is returned whole. The result
// is at most 255 bytes long and holds until the next call on the same thread. An earlier result
// must not be passed back in, since the buffer is emptied before the text is read.
const char* FbxNameStripDoubleColonPrefix(const char* text) {
    // One buffer per thread: pose code on two threads must not see each
    // other's result.
    thread_local char buffer[256];
    buffer[0] = '\0';
    if (!text) return buffer;
    const char* colons = FbxStrStr(text, "::");
    const char* rest = colons ? colons + 2 : text;
    size_t length = std::strlen(rest);
    if (length > sizeof(buffer) - 1) length = sizeof(buffer) - 1;
    std::memcpy(buffer, rest, length);
    buffer[length] = '\0';
    return buffer;
}

const char* FbxNameStripDoubleColonPrefix(const FbxString& text) { return FbxNameStripDoubleColonPrefix(text.Buffer()); }

}  // namespace orvan

#include "geometry/constraint.h"
#include "geometry/deformer.h"
#include "geometry/pose.h"
#include "geometry/sub_deformer.h"
#include "nodes/global_settings.h"
#include "nodes/node.h"
#include "nodes/node_attribute.h"
#include "object/criteria.h"
#include "object/property.h"
#include "scene/scene.h"
#include "shading/surface_material.h"
#include "shading/texture.h"
#include "shading/video.h"

namespace orvan {

// The order of the groups is the order in which the renamer handles them. A place outside the
// table gives a default id, which callers test with IsValid.
FbxClassId FbxNameClassGroup(int index) {
    switch (index) {
        case 0: return FbxNode::ClassId;
        case 1: return FbxNodeAttribute::ClassId;
        case 2: return FbxPose::ClassId;
        case 3: return FbxGlobalSettings::ClassId;
        case 4: return FbxSurfaceMaterial::ClassId;
        case 5: return FbxTexture::ClassId;
        case 6: return FbxVideo::ClassId;
        case 7: return FbxDeformer::ClassId;
        case 8: return FbxSubDeformer::ClassId;
        case 9: return FbxConstraint::ClassId;
        default: return FbxClassId();
    }
}

// Sorts the root's source objects into groups in one walk, which saves a query by type for each
// object later. The lists are a snapshot: objects connected or removed afterwards are not
// reflected.
FbxNameClassGroupLists::FbxNameClassGroupLists(FbxScene* scene) : mScene(scene) {
    if (!scene) return;
    const FbxProperty& root = scene->GetRootProperty();
    FbxClassId classes[kFbxNameClassGroupCount];
    for (int group = 0; group < kFbxNameClassGroupCount; ++group) classes[group] = FbxNameClassGroup(group);
    const int count = root.GetSrcObjectCount();
    for (int i = 0; i < count; ++i) {
        FbxObject* object = root.GetSrcObject(i);
        if (!object) continue;
        // The loop does not stop at the first match, so an object that belongs to several groups
        // is listed in each of them.
        for (int group = 0; group < kFbxNameClassGroupCount; ++group) {
            if (!classes[group].IsValid() || !object->IsRuntime(classes[group])) continue;
            // Half-filled lists would hide objects. On failure they are all emptied and mListed is
            // not set, so that GetCount and ObjectAt ask the scene instead.
            if (mLists[group].Add(object) < 0) {
                for (FbxArray<FbxObject*>& list : mLists) list.Clear();
                return;
            }
        }
    }
    mListed = true;
}

// Has to choose between list and query the same way as ObjectAt, or a count would not fit the
// places it is used for.
int FbxNameClassGroupLists::GetCount(int group) const {
    if (group < 0 || group >= kFbxNameClassGroupCount || !mScene) return 0;
    if (mListed) return mLists[group].GetCount();
    const FbxClassId classId = FbxNameClassGroup(group);
    return classId.IsValid() ? mScene->GetRootProperty().GetSrcObjectCountByCriteria(FbxCriteria::ObjectType(classId))
                             : 0;
}

FbxObject* FbxNameClassGroupLists::ObjectAt(int group, int index) const {
    if (group < 0 || group >= kFbxNameClassGroupCount || !mScene || index < 0) return nullptr;
    if (mListed) return index < mLists[group].GetCount() ? mLists[group][index] : nullptr;
    const FbxClassId classId = FbxNameClassGroup(group);
    return classId.IsValid() ? mScene->GetRootProperty().GetSrcObjectByCriteria(FbxCriteria::ObjectType(classId), index)
                             : nullptr;
}

}  // namespace orvan

#include "core/alloc.h"
#include "core/object_name_record.h"
#include "core/fbx_map.h"
#include "object/criteria.h"
#include "object/property.h"
#include "scene/scene.h"

namespace orvan {

namespace {

bool IsAsciiLetterOrDigit(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Leading decimal digits; none gives 0.
int32_t ReadDecimal(const char* text) {
    // Unsigned, so that a very long run of digits wraps, where signed overflow would be undefined.
    uint32_t value = 0;
    for (; IsDigit(*text); ++text) value = value * 10u + static_cast<uint32_t>(*text - '0');
    return static_cast<int32_t>(value);
}

// "a:b:c" gives "a:b"; without a separator the result is empty.
FbxString TextBeforeLast(const FbxString& text, char separator) {
    const int last = text.ReverseFindChar(separator);
    return last >= 0 ? text.Left(last) : FbxString();
}

void FreeEntries(FbxArray<FbxNameCountEntry*>& entries) {
    for (int i = 0; i < entries.GetCount(); ++i) FbxDestroyAndFree(entries[i]);
    entries.Clear();
}

// On success the list owns the new entry. If the list cannot take it, the entry is destroyed here
// so that it does not leak.
bool Remember(FbxArray<FbxNameCountEntry*>& entries, const char* text) {
    FbxNameCountEntry* entry = FbxConstructNew<FbxNameCountEntry>(text);
    if (entry && entries.Add(entry) >= 0) return true;
    FbxDestroyAndFree(entry);
    return false;
}

}  // namespace

// --- unique names ----------------------------------------------------------

FbxUniqueNameStrategy::~FbxUniqueNameStrategy() { Clear(); }

void FbxUniqueNameStrategy::Clear() { FreeEntries(mNames); }

// The first use of a name is remembered and left as it is, with false as the result. Each later
// use raises that entry's count and gets it as a suffix. The comparison is exact, so letter case
// makes a different name.
bool FbxUniqueNameStrategy::Rename(FbxObjectName* record) {
    if (!record) return false;
    for (int i = 0; i < mNames.GetCount(); ++i) {
        FbxNameCountEntry* entry = mNames[i];
        if (!entry->mName.EqualsText(record->GetName())) continue;
        ++entry->mCount;
        FbxString name = entry->mName;
        name.AppendInt(entry->mCount);
        record->SetName(name.Buffer());
        return true;
    }
    Remember(mNames, record->GetName());
    return false;
}

// The copy starts without the names seen so far.
FbxNameStrategy* FbxUniqueNameStrategy::Clone() { return FbxConstructNew<FbxUniqueNameStrategy>(); }

// --- clash strategy --------------------------------------------------------

bool FbxNameDecodeCaseSuffix(FbxString& name) {
    // The suffix holds up to two bit masks, one bit per character: "ul" marks letters to turn from
    // upper to lower case, "lu" the reverse. "Cube_ncl2_ul1" has bit 0 set in ul, so 'C' becomes
    // 'c' and the result is "cube". A mask that is missing counts as 0.
    const int q = name.FindText("_ncl2_");
    if (q < 0) return false;
    const FbxString tail = name.MidToEnd(q);
    const int ulAt = tail.FindText("ul");
    const int luAt = tail.FindText("lu");
    const uint32_t ul = ulAt >= 0 ? static_cast<uint32_t>(ReadDecimal(tail.Buffer() + ulAt + 2)) : 0;
    const uint32_t lu = luAt >= 0 ? static_cast<uint32_t>(ReadDecimal(tail.Buffer() + luAt + 2)) : 0;
    for (int j = 0; j < 32 && j < name.GetLen(); ++j) {
        const char c = name[j];
        if ((ul >> j) & 1u && c >= 'A' && c <= 'Z') name[j] = static_cast<char>(c - 'A' + 'a');
        if ((lu >> j) & 1u && c >= 'a' && c <= 'z') name[j] = static_cast<char>(c - 'a' + 'A');
    }
    // Letter changes keep the length, so the place found at the start is still where the suffix
    // begins.
    name = name.Left(q);
    return true;
}

FbxNameClashStrategy::FbxNameClashStrategy(bool decode)
    : mDecode(decode), mSourceSeparator(":"), mNameSpaceSeparator(":") {}

FbxNameClashStrategy::~FbxNameClashStrategy() {
    FreeNames();
    FreeEntries(mNameSpacesSeen);
}

// The maps hold addresses of records inside mCounts, so they must be emptied whenever its blocks
// are given up for reuse.
void FbxNameClashStrategy::FreeNames() {
    mNames.Clear();
    mNamesNoCase.Clear();
    mCounts.Reuse();
}

// Reserving is just a saving of later growth. A failure can be ignored, because Add grows the maps
// by itself.
void FbxNameClashStrategy::ExpectNames(int count) {
    (void)mNames.Reserve(count);
    (void)mNamesNoCase.Reserve(count);
}

// Pass 1 leaves out the check for letter case and pass 2 the one for exact repeats; with another
// value both are made. A change of pass forgets the names, so each walk compares just against what
// it has met itself.
void FbxNameClashStrategy::SetPass(int pass) {
    if (pass != mPass) FreeNames();
    mPass = pass;
}

bool FbxNameClashStrategy::Rename(FbxObjectName* record) { return mDecode ? DecodeName(record) : EncodeName(record); }

// With whole set, the text is cleaned in place and its separators are kept. Otherwise the part
// before the last separator is cleaned into mSplitNameSpace and name keeps the rest: with ':' as
// separator, "a b:c d" leaves "a_b" there and "c_d" in name. DecodeName joins the two again.
FbxString& FbxNameClashStrategy::ReplaceInvalidChars(FbxString& name, const char* replacement, bool whole) {
    const char separator = Separator();
    if (!whole) {
        const int last = name.ReverseFindChar(separator);
        if (last < 0) {
            mSplitNameSpace.Clear();
        } else {
            FbxString space = name.Left(last);
            ReplaceInvalidChars(space, replacement, true);
            mSplitNameSpace = space;
            name = name.MidToEnd(last + 1);
        }
    }
    // Just one character of the replacement is used, so the length stays the same. Bytes are
    // replaced one by one, so a character of two bytes becomes two replacements.
    const char with = replacement && *replacement ? *replacement : '_';
    for (int i = 0; i < name.GetLen(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c != static_cast<unsigned char>(separator) && !IsAsciiLetterOrDigit(c)) name[i] = with;
    }
    return name;
}

// Cleans the name first and looks for clashes after that, because cleaning can make two different
// names equal. The result tells whether a clash suffix was added; a name that was merely cleaned
// is stored in the record but returns false.
bool FbxNameClashStrategy::EncodeName(FbxObjectName* record) {
    if (!record) return false;
    FbxString& name = mEncoded;
    name = record->GetName();
    if (!mNameSpaceSeparator.EqualsString(mSourceSeparator) && !mSourceSeparator.IsEmpty())
        name.ReplaceAll(mSourceSeparator.Buffer(), mNameSpaceSeparator.Buffer());
    if (mReplaceInvalidChars) ReplaceInvalidChars(name, "_", true);
    if (mPrefixLeadingDigit && !name.IsEmpty() && IsDigit(name[0])) {
        FbxString prefixed("_");
        prefixed.AppendString(name);
        name = prefixed;
    }
    record->SetName(name.Buffer());

    bool changed = false;
    // Looked up once, before any suffix is added. The letter case step needs this to be null and
    // the repeat step needs it set, so one call adds one of the two suffixes at most.
    FbxNameCount* exact = reinterpret_cast<FbxNameCount*>(mNames.Find(name.Buffer()));
    if (!mCaseClashDisabled && mPass != 1 && !exact) {
        if (const FbxNameCount* other = reinterpret_cast<FbxNameCount*>(mNamesNoCase.Find(name.Buffer()))) {
            // The new name is written as the remembered one plus the differences. Against "Cube",
            // the name "cuBe" differs at 0, where the remembered letter is upper case (ul = 1),
            // and at 2, where it is lower case (lu = 4), giving "Cube_ncl2_ul1lu4".
            uint32_t ul = 0, lu = 0;
            const char* theirs = other->Name();
            for (int j = 0; j < name.GetLen() && theirs[j]; ++j) {
                if (theirs[j] == name[j]) continue;
                const uint32_t bit = 1u << (j % 32);
                if (theirs[j] >= 'A' && theirs[j] <= 'Z')
                    ul += bit;
                else
                    lu += bit;
            }
            FbxString renamed(other->Name());
            renamed.AppendText("_ncl2_");
            if (ul) {
                renamed.AppendText("ul");
                renamed.AppendInt(static_cast<int32_t>(ul));
            }
            if (lu) {
                renamed.AppendText("lu");
                renamed.AppendInt(static_cast<int32_t>(lu));
            }
            name = renamed;
            record->SetName(name.Buffer());
            changed = true;
        }
    }
    // The number comes from the record of the unsuffixed name, which starts at 0: the second
    // "Cube" becomes "Cube_ncl1_1" and the third "Cube_ncl1_2".
    if (mPass != 2 && exact) {
        ++exact->mCount;
        name = exact->Name();
        name.AppendText("_ncl1_");
        name.AppendInt(exact->mCount);
        record->SetName(name.Buffer());
        changed = true;
    }
    const int last = name.ReverseFindChar(Separator());
    if (last >= 0) record->SetNameSpace(name.Left(last).Buffer());
    // Without memory a name is not remembered (or, missing from the second
    // map only, just not checked for letter case); it is still written. A
    // record no map took stays in the blocks until the pass ends.
    if (FbxNameCount* added = FbxNameCount::New(mCounts, name.Buffer())) {
        // A record's address is not 0, so a 0 from Find means the name is new. In pass 2 repeats
        // are added unchanged, and this is how the maps come to hold equal names.
        if (mNames.Add(name.Buffer(), reinterpret_cast<uintptr_t>(added)))
            (void)mNamesNoCase.Add(name.Buffer(), reinterpret_cast<uintptr_t>(added));
    }
    return changed;
}

// Takes the suffixes off in the reverse order of encoding: "Cube_ncl2_ul1_ncl1_1" is first cut to
// "Cube_ncl2_ul1" and then turned into "cube". The remembered names are not used, so the order of
// the records does not matter.
bool FbxNameClashStrategy::DecodeName(FbxObjectName* record) {
    if (!record) return false;
    FbxString name(record->GetName());
    if (!mNameSpaceSeparator.EqualsString(mSourceSeparator) && !mSourceSeparator.IsEmpty())
        name.ReplaceAll(mSourceSeparator.Buffer(), mNameSpaceSeparator.Buffer());
    bool changed = false;
    const int p = name.FindText("_ncl1_");
    if (p >= 0) {
        const int open = name.ReverseFindChar('(');
        const int cut = open >= 0 ? open : p;
        const int close = name.ReverseFindChar(')');
        bool keep = false;
        if (close > cut)
            for (int i = cut + 1; i < close; ++i)
                if (!IsDigit(name[i])) keep = true;
        // A cut at place 0 would leave an empty name, so such a name is kept, as is one with
        // something other than digits between the cut and the last ')'.
        if (!keep && cut > 0) {
            name = name.Left(cut);
            changed = true;
        }
    }
    if (FbxNameDecodeCaseSuffix(name)) changed = true;
    // Splits the name space off into mSplitNameSpace, so it has to be put back in front before the
    // record gets the name.
    if (mReplaceInvalidChars) ReplaceInvalidChars(name, "_", false);
    if (!mSplitNameSpace.IsEmpty()) {
        FbxString full = mSplitNameSpace;
        full.AppendString(mNameSpaceSeparator);
        full.AppendString(name);
        record->SetName(full.Buffer());
        record->SetNameSpace(mSplitNameSpace.Buffer());
    } else {
        record->SetName(name.Buffer());
    }
    return changed;
}

void FbxNameClashStrategy::SetNodeName(FbxNode* node, const FbxString& name) {
    (void)Apply(*node, name.Buffer(), TextBeforeLast(name, Separator()).Buffer());
}

// Every change the strategy makes to an object passes through here, so the observer can refuse it.
// After the first refusal mStopped is set and later calls return false at once; names changed
// before that stay changed.
bool FbxNameClashStrategy::Apply(FbxObject& object, const char* name, const char* nameSpace) {
    if (mStopped) return false;
    const char* nameNow = object.GetName();
    const char* nameSpaceNow = object.GetNameSpaceText();
    // Null and empty texts count as equal. An object that already has both values is a success,
    // and the observer is not asked.
    if (std::strcmp(nameNow ? nameNow : "", name ? name : "") == 0 &&
        std::strcmp(nameSpaceNow ? nameSpaceNow : "", nameSpace ? nameSpace : "") == 0)
        return true;
    if (mObserver && !mObserver->BeforeRename(object)) {
        mStopped = true;
        return false;
    }
    object.SetName(name);
    object.SetNameSpace(nameSpace);
    return true;
}

// Starts at the node's parent, so the node's own parts are not included. Each part is listed once,
// and the caller has to free the strings in the list.
void FbxNameClashStrategy::CollectAncestorNameSpaces(FbxNode* node, FbxArray<FbxString*>& list) {
    for (FbxNode* parent = node ? node->GetParent() : nullptr; parent; parent = parent->GetParent()) {
        FbxArray<FbxString*>* parts = parent->GetNameSpaceArray(Separator());
        if (!parts) continue;
        for (int i = 0; i < parts->GetCount(); ++i) {
            bool held = false;
            for (int k = 0; k < list.GetCount() && !held; ++k) held = list[k]->EqualsString(*(*parts)[i]);
            // The string moves to the list. Its old place is set to null so that deleting parts
            // below does not free it too.
            if (!held && list.Add((*parts)[i]) >= 0)
                (*parts)[i] = nullptr;
        }
        FbxArrayDelete(*parts);
        FbxDestroyAndFree(parts);
    }
}

bool FbxNameClashStrategy::ReplaceInNameTree(FbxNode* node, const char* oldText, const char* newText) {
    (void)FbxVisitSubtree(node, [&](FbxNode* current) {
        FbxString name(current->GetName());
        name.FindAndReplace(oldText, newText);
        SetNodeName(current, name);
        return true;
    });
    return false;
}

namespace {

// Namespace parts compared byte for byte, as the clash checks compare them.
struct PartOrder {
    int operator()(const FbxString& a, const FbxString& b) const {
        const int order = a.Compare(b.Buffer());
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
};
using PartSet = FbxMap<FbxString, bool, PartOrder>;
using SeenIndex = FbxMap<FbxString, FbxNameCountEntry*, PartOrder>;

}  // namespace

// A part that is declared again outside the subtree that first declared it gets a numbered tag. If
// siblings "ns:a" and "ns:b" both declare "ns", the second is tagged, while a child "ns:c" of the
// first inherits the part and is left alone. With top set, the parts seen are forgotten before and
// after the walk; otherwise they carry over to the next call. The result is false in each case.
bool FbxNameClashStrategy::EncodeNameSpaceClashes(FbxNode* node, bool top) {
    if (!node) return false;
    if (top) FreeEntries(mNameSpacesSeen);
    // Only a node with a name space declares parts that can clash: where no
    // name ever had one, the walk through every node would find nothing.
    if (FbxObjectNameRecord::GetNameSpaceSetCount() == 0) return false;
    // The parts seen so far, found by name (the first entry of a name, as a
    // search of the list would find it), so that a scene of many namespaces
    // costs no search of all of them at every node.
    SeenIndex seen;
    for (int i = 0; i < mNameSpacesSeen.GetCount(); ++i) (void)seen.Insert(mNameSpacesSeen[i]->mName, mNameSpacesSeen[i]);
    const auto remember = [&](const FbxString& text) {
        if (Remember(mNameSpacesSeen, text.Buffer())) (void)seen.Insert(text, mNameSpacesSeen.GetLast());
    };
    // The parts the ancestors of the visited node declare: those above the
    // walk's root, then the parts each node of the open path added, taken
    // back when the walk leaves it. A node's name is final before the walk
    // enters its children, since only a node's own descendants are renamed.
    PartSet inherited;
    FbxArray<FbxString*> above;
    CollectAncestorNameSpaces(node, above);
    for (int i = 0; i < above.GetCount(); ++i) (void)inherited.Insert(*above[i], true);
    FbxArrayDelete(above);
    FbxArray<FbxString*> added;  // the parts the open nodes added, in order
    FbxArray<int> marks;         // per open node, the count of `added` before it

    (void)FbxWalkUnchangingSubtree(
        node,
        [&](FbxNode* current, int) {
            // A node without a namespace declares no part: its lists would
            // be empty, made and freed for nothing at every node.
            const bool declares = current->HasNameSpace();
            if (FbxArray<FbxString*>* own = declares ? current->GetNameSpaceArray(Separator()) : nullptr) {
                for (int i = 0; i < own->GetCount(); ++i) {
                    const FbxString& part = *(*own)[i];
                    // A part that an ancestor declares is the same name space continued, not a
                    // clash.
                    if (inherited.Find(part)) continue;
                    SeenIndex::RecordType* record = seen.Find(part);
                    if (!record) {
                        remember(part);
                        continue;
                    }
                    FbxNameCountEntry* entry = record->GetValue();
                    ++entry->mCount;
                    FbxString tagged = part;
                    tagged.AppendText("_NSclash");
                    tagged.AppendInt(entry->mCount);
                    // The tagged part is remembered as well, so that a later node that already
                    // bears this very name is seen as a clash.
                    remember(tagged);
                    FbxString name(current->GetName());
                    name.FindAndReplace(part.Buffer(), tagged.Buffer());
                    SetNodeName(current, name);
                    // The descendants must follow before the walk reaches them. Their part then
                    // equals the tagged one this node passes down, and they are not tagged a
                    // second time.
                    for (int c = 0; c < current->GetChildCount(); ++c)
                        ReplaceInNameTree(current->GetChild(c), part.Buffer(), tagged.Buffer());
                }
                FbxArrayDelete(*own);
                FbxDestroyAndFree(own);
            }
            // Every node that is entered needs a mark, even one without a name space, because
            // leaving a node removes one.
            if (marks.Add(added.GetCount()) < 0) return FbxWalkStep::eStop;
            // Read again, because the renaming above may have changed the parts the name declares.
            if (FbxArray<FbxString*>* parts = declares ? current->GetNameSpaceArray(Separator()) : nullptr) {
                for (int i = 0; i < parts->GetCount(); ++i) {
                    FbxString* part = (*parts)[i];
                    if (!inherited.Find(*part) && inherited.Insert(*part, true).first) {
                        // A part goes into added just when this node brought it in. Parts from
                        // further up must stay in inherited when the walk leaves this node.
                        if (added.Add(part) >= 0) {
                            (*parts)[i] = nullptr;
                            continue;
                        }
                        (void)inherited.Remove(*part);
                    }
                }
                FbxArrayDelete(*parts);
                FbxDestroyAndFree(parts);
            }
            return FbxWalkStep::eInto;
        },
        [&](FbxNode*, int) {
            // With a mark of 2 and 5 parts in added, the last 3 belong to the node being left and
            // are taken back.
            const int keep = marks.RemoveLast();
            while (added.GetCount() > keep) {
                FbxString* part = added.RemoveLast();
                (void)inherited.Remove(*part);
                FbxDestroyAndFree(part);
            }
        });
    // Frees the parts still held if the walk was stopped before every node was left.
    FbxArrayDelete(added);
    if (top) FreeEntries(mNameSpacesSeen);
    return false;
}

bool FbxNameClashStrategy::DecodeNameSpaceClashes(FbxNode* node) {
    (void)FbxWalkUnchangingSubtree(
        node,
        [&](FbxNode* current, int) {
            FbxString name(current->GetName());
            // Removes one tag per turn until none is left: in "ns_NSclash12:a" the tag starts at
            // 2, its digits end at 12, where the separator is, and "ns" and ":a" are joined to
            // "ns:a".
            for (int at = name.FindText("_NSclash"); at >= 0; at = name.FindText("_NSclash")) {
                // The separator is looked for after the tag and its number: a
                // "_" separator would otherwise be found in the tag itself and
                // the walk would never end.
                int after = at + 8;
                while (after < name.GetLen() && IsDigit(name[after])) ++after;
                const int end =
                    mNameSpaceSeparator.IsEmpty() ? -1 : name.FindText(mNameSpaceSeparator.Buffer(), after);
                // A tag without its separator ends the decoding of this branch.
                if (end < 0) return FbxWalkStep::eOver;
                FbxString cut = name.Left(at);
                cut.AppendText(name.Buffer() + end);
                name = cut;
                SetNodeName(current, name);
            }
            return FbxWalkStep::eInto;
        },
        [](FbxNode*, int) {});
    return false;
}

// --- scene renamer ---------------------------------------------------------

FbxSceneRenamer::~FbxSceneRenamer() { FbxDestroyAndFree(mStrategy); }

// Turns a mode into options and runs the renaming at once; a mode that is not listed changes
// nothing. Options a case does not set keep their defaults. The separators show the direction:
// mode 10 turns "." into ":" while encoding, and mode 11 turns ":" into "." while decoding.
void FbxSceneRenamer::ConfigureForMode(int mode) {
    FbxRenamingOptions o;
    o.sourceSeparator = ":";
    o.nameSpaceSeparator = ":";
    // direction, case clash off, replace, prefix, source, target, encode ns, decode ns
    switch (mode) {
        case 1: case 3: o.encodeNameSpaceClashes = true; break;
        case 2: case 6: break;
        case 4: o.caseClashDisabled = true; o.replaceInvalidChars = false; o.encodeNameSpaceClashes = true; break;
        case 7: o.decode = true; o.decodeNameSpaceClashes = true; break;
        case 10: o.caseClashDisabled = true; o.sourceSeparator = "."; o.decodeNameSpaceClashes = true; break;
        case 11: o.decode = true; o.nameSpaceSeparator = "."; o.encodeNameSpaceClashes = true; break;
        case 12: case 16: o.caseClashDisabled = true; o.replaceInvalidChars = false; break;
        case 13: o.decode = true; o.caseClashDisabled = true; o.replaceInvalidChars = false; o.decodeNameSpaceClashes = true; break;
        case 17:
            o.caseClashDisabled = true;
            o.replaceInvalidChars = false;
            o.prefixLeadingDigit = true;
            o.nameSpaceSeparator = "_";
            o.decodeNameSpaceClashes = true;
            break;
        default: return;
    }
    Run(o);
}

// Renames the objects group by group and the name space parts after that. The strategy lives for
// this one run; its stopped state is copied to mStopped before it is destroyed.
void FbxSceneRenamer::Run(const FbxRenamingOptions& options) {
    if (!mScene) return;
    FbxDestroyAndFree(mStrategy);
    mStrategy = FbxConstructNew<FbxNameClashStrategy>(options.decode);
    // Without memory for the strategy no name is touched.
    if (!mStrategy) return;
    mStrategy->SetCaseClashDisabled(options.caseClashDisabled);
    mStrategy->SetSourceSeparator(options.sourceSeparator);
    mStrategy->SetNameSpaceSeparator(options.nameSpaceSeparator);
    mStrategy->SetReplaceInvalidChars(options.replaceInvalidChars);
    mStrategy->SetPrefixLeadingDigit(options.prefixLeadingDigit);
    mStrategy->SetObserver(mObserver);
    mStopped = false;
    const FbxNameClassGroupLists lists(mScene);
    for (int group = 0; group < kFbxNameClassGroupCount; ++group) {
        const int count = lists.GetCount(group);
        // Decoding looks at each name by itself, so one walk is enough. Encoding compares names
        // with each other and takes two.
        const int walks = options.decode ? 1 : 2;
        for (int walk = 0; walk < walks; ++walk) {
            if (!options.decode) {
                // Letter case comes first, since it can create repeats: "Cube", "cube", "cube"
                // become "Cube" and twice "Cube_ncl2_ul1", and the second walk makes the last one
                // "Cube_ncl2_ul1_ncl1_1". Going back to pass 2 for the next group also forgets
                // this group's names, so equal names in different groups do not clash.
                mStrategy->SetPass(walk == 0 ? 2 : 1);
                mStrategy->ExpectNames(count);
            }
            // One record for all the objects: a name of the same length as
            // the one before it takes its place without an allocation.
            FbxObjectName record;
            for (int i = 0; i < count; ++i) {
                FbxObject* object = lists.ObjectAt(group, i);
                if (!object) break;
                record.SetBothNames(object->GetName());
                // The record is shared and encoding sets a name space just for names with a
                // separator, so the previous object's would otherwise stay.
                record.SetNameSpace(nullptr);
                (void)mStrategy->Rename(&record);
                // After a refusal the remaining loops still start, but each ends at its first
                // object, because Apply keeps returning false.
                if (!mStrategy->Apply(*object, record.GetName(), record.GetNameSpace())) break;
            }
        }
    }
    // Works on the names the loops above have stored, so it has to come after them. It is left out
    // once the observer has refused a change.
    if (options.encodeNameSpaceClashes && !mStrategy->Stopped())
        mStrategy->EncodeNameSpaceClashes(mScene->GetRootNode(), true);
    if (options.decodeNameSpaceClashes && !mStrategy->Stopped())
        mStrategy->DecodeNameSpaceClashes(mScene->GetRootNode());
    mStopped = mStrategy->Stopped();
    FbxDestroyAndFree(mStrategy);
    // Set to null so that neither the destructor nor the next run destroys the strategy again.
    mStrategy = nullptr;
}

}  // namespace orvan
