/*
 * Keeps the results of evaluation for one time, so that repeated queries need no new computation.
 * Node entries sit in a hash table keyed by address, property entries in a map ordered by property
 * handle, and found curve nodes in a map from handle to layer. The lookups create entries on
 * demand, unevaluated; the invalidating calls and Reset only clear flags, so entry pointers stay
 * valid, while Flush deletes the entries. The state owns its entries and the per-layer maps.
 */
#include "animation/evaluation/anim_eval_state.h"

#include <cstdint>

#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "core/alloc.h"
#include "nodes/node.h"
#include "object/object.h"
#include "object/property_page.h"

namespace orvan {

// ---- Node entries

FbxAnimEvalNodeEntry::FbxAnimEvalNodeEntry(FbxNode* node)
    : mEvaluated(false), mTransformCache(node ? &node->GetTransformCache() : nullptr) {}

FbxAnimEvalNodeEntry* FbxAnimEvalNodeEntry::Create(FbxNode* node) {
    return FbxConstructNew<FbxAnimEvalNodeEntry>(node);
}

void FbxAnimEvalNodeEntry::Delete(FbxAnimEvalNodeEntry* entry) { FbxDestroyAndFree(entry); }

// ---- Property entries

FbxAnimEvalPropertyEntry::FbxAnimEvalPropertyEntry() : mEvaluated(false), mValue(nullptr) {}

FbxAnimEvalPropertyEntry::~FbxAnimEvalPropertyEntry() {
    // The entry is the holder's only user, so the count is not consulted.
    FbxDestroyAndFree(mValue);
    mValue = nullptr;
}

FbxAnimEvalPropertyEntry* FbxAnimEvalPropertyEntry::Create(const FbxProperty& property) {
    FbxAnimEvalPropertyEntry* entry = FbxConstructNew<FbxAnimEvalPropertyEntry>();
    // An invalid property still gets an entry, but one without a holder: its Get answers false and
    // its type is 0.
    if (!entry || !property.IsValid()) return entry;
    entry->mValue = FbxPropertyValue::Create(property.GetType(), nullptr);
    if (!entry->mValue) {
        // An entry without its holder would answer a valid property as an invalid one.
        Delete(entry);
        return nullptr;
    }
    return entry;
}

void FbxAnimEvalPropertyEntry::Delete(FbxAnimEvalPropertyEntry* entry) { FbxDestroyAndFree(entry); }

bool FbxAnimEvalPropertyEntry::Get(void* out, FbxTypeCode type) const {
    return mValue && out && mValue->Get(out, type);
}

FbxTypeCode FbxAnimEvalPropertyEntry::GetType() const { return mValue ? mValue->GetType() : 0; }

// ---- Curve-node search

FbxAnimCurveNode* FbxAnimEvalFindCurveNode(const FbxProperty& property, FbxAnimLayer* layer) {
    // A property can have curve nodes from several layers among its sources; the first one that is
    // a member of this layer wins. Nothing can match before the curve node class is registered.
    if (!layer || !property.IsValid() || !FbxAnimCurveNode::ClassId.IsValid()) return nullptr;
    const int count = property.GetSrcObjectCount();
    for (int i = 0; i < count; ++i) {
        FbxObject* source = property.GetSrcObject(i);
        if (source && source->IsRuntime(FbxAnimCurveNode::ClassId) && layer->IsMember(source))
            return static_cast<FbxAnimCurveNode*>(source);
    }
    return nullptr;
}

// ---- The state

FbxAnimEvalState::FbxAnimEvalState() : mTime(FbxTimeInfinite) {}

FbxAnimEvalState::~FbxAnimEvalState() { Flush(); }

size_t FbxAnimEvalState::NodeTable::SlotOf(const FbxNode* node) const {
    // Objects are at least 16-byte aligned; a multiplicative hash spreads
    // the rest of the address over the table.
    const uint64_t bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node)) >> 4;
    // The mask works as a modulo only because the slot count is a power of two. With 64 slots,
    // address 0x1000 gives bits 0x100, the upper half of the product is 0x3779B97F, and the mask
    // 63 picks slot 63.
    return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ULL) >> 32) & mMask;
}

FbxAnimEvalNodeEntry* FbxAnimEvalState::NodeTable::Find(const FbxNode* node) const {
    if (!mSlots || !node) return nullptr;
    // Probes slot by slot and wraps at the end, so after slot 63 of 64 comes slot 0. The loop ends
    // because Insert always leaves empty slots, and stopping at the first one is correct because
    // entries are never removed singly.
    for (size_t i = SlotOf(node);; i = (i + 1) & mMask) {
        if (mSlots[i].node == node) return mSlots[i].entry;
        if (!mSlots[i].node) return nullptr;
    }
}

bool FbxAnimEvalState::NodeTable::Insert(FbxNode* node, FbxAnimEvalNodeEntry* entry) {
    // On false the table has not taken the entry, and the caller must delete it.
    if (!node) return false;
    // At most half full, so that a search ends within a few slots.
    if (!mSlots || static_cast<size_t>(mCount + 1) * 2 > mMask + 1) {
        // Doubling keeps the count a power of two. With 64 slots the 32nd node still fits, since
        // 64 is not above 64; the 33rd gives 66 and grows the table to 128.
        const size_t slots = mSlots ? (mMask + 1) * 2 : 64;
        if (slots > SIZE_MAX / sizeof(Slot)) return false;
        // Zeroed memory matters: a null node is what marks a slot as empty.
        Slot* grown = static_cast<Slot*>(FbxCalloc(slots, sizeof(Slot)));
        // No member has changed yet, so the old table remains usable after a failure.
        if (!grown) return false;
        Slot* old = mSlots;
        const size_t oldSlots = mSlots ? mMask + 1 : 0;
        mSlots = grown;
        mMask = slots - 1;
        // Entries cannot be copied across in place, because the new mask sends them to different
        // slots.
        for (size_t k = 0; k < oldSlots; ++k) {
            if (!old[k].node) continue;
            size_t i = SlotOf(old[k].node);
            while (mSlots[i].node) i = (i + 1) & mMask;
            mSlots[i] = old[k];
        }
        FbxFree(old);
    }
    size_t i = SlotOf(node);
    while (mSlots[i].node) {
        // A node already present is refused rather than overwritten, which would lose the only
        // pointer to its old entry.
        if (mSlots[i].node == node) return false;
        i = (i + 1) & mMask;
    }
    mSlots[i] = Slot{node, entry};
    ++mCount;
    return true;
}

// Frees the slots but not the entries they point to; those have to be deleted first, as Flush
// does.
void FbxAnimEvalState::NodeTable::Clear() {
    FbxFree(mSlots);
    mSlots = nullptr;
    mMask = 0;
    mCount = 0;
}

// Entries and their holders are kept for reuse at the new time. The curve node cache stays too,
// because which curve drives a property does not depend on time.
void FbxAnimEvalState::Reset(const FbxTime& time) {
    mTime = time;
    mNodeCache.ForEachEntry([](FbxAnimEvalNodeEntry* entry) {
        if (entry) entry->mEvaluated = false;
    });
    for (auto& node : mPropertyCache)
        if (node.GetValue()) node.GetValue()->mEvaluated = false;
}

// Invalidates every entry pointer handed out earlier. Entries go before their tables, which hold
// the only pointers to them.
void FbxAnimEvalState::Flush() {
    mTime = FbxTimeInfinite;
    mNodeCache.ForEachEntry([](FbxAnimEvalNodeEntry* entry) { FbxAnimEvalNodeEntry::Delete(entry); });
    mNodeCache.Clear();
    for (auto& node : mPropertyCache) FbxAnimEvalPropertyEntry::Delete(node.GetValue());
    mPropertyCache.Clear();
    // Destroys the per-layer map that GetCurveNode allocated.
    for (auto& node : mCurveNodeCache) FbxDestroyAndFree(node.GetValue());
    mCurveNodeCache.Clear();
}

FbxAnimEvalNodeEntry* FbxAnimEvalState::GetNodeEntry(FbxNode* node) {
    if (!node) return nullptr;
    if (FbxAnimEvalNodeEntry* found = mNodeCache.Find(node)) return found;
    FbxAnimEvalNodeEntry* entry = FbxAnimEvalNodeEntry::Create(node);
    if (!entry) return nullptr;
    if (!mNodeCache.Insert(node, entry)) {
        // The table did not take the entry, so it would leak if it were not deleted here.
        FbxAnimEvalNodeEntry::Delete(entry);
        return nullptr;
    }
    return entry;
}

FbxAnimEvalPropertyEntry* FbxAnimEvalState::GetPropertyEntry(const FbxProperty& property) {
    auto* found = mPropertyCache.Find(property.GetHandle());
    // A handle outlives the property it named when an object or property is
    // destroyed and another one takes its place: a holder of the old type
    // would convert every value it is given into that type.
    if (found && found->GetValue() && found->GetValue()->GetType() == property.GetType()) return found->GetValue();
    // Created before the old entry is deleted, so running out of memory leaves the map with a
    // valid entry instead of a dangling one.
    FbxAnimEvalPropertyEntry* entry = FbxAnimEvalPropertyEntry::Create(property);
    if (!entry) return nullptr;
    if (found) {
        FbxAnimEvalPropertyEntry::Delete(found->GetValue());
        // Replaced in place: the key is the same handle, so the map's order is unaffected.
        found->GetValue() = entry;
        return entry;
    }
    if (!mPropertyCache.Insert(property.GetHandle(), entry).second) {
        FbxAnimEvalPropertyEntry::Delete(entry);
        return nullptr;
    }
    return entry;
}

// Only successful searches are recorded. A property without a curve is searched again on each
// call, so a curve connected later is found, while a recorded answer stays until
// InvalidateProperty or Flush drops it.
FbxAnimCurveNode* FbxAnimEvalState::GetCurveNode(const FbxProperty& property, FbxAnimLayer* layer) {
    auto* inner = mCurveNodeCache.Find(property.GetHandle());
    if (inner && inner->GetValue()) {
        if (auto* cached = inner->GetValue()->Find(layer)) return cached->GetValue();
    }
    FbxAnimCurveNode* curveNode = FbxAnimEvalFindCurveNode(property, layer);
    if (!curveNode) return nullptr;
    // Recording is only a shortcut: when memory runs out the answer stands
    // and the next call searches again.
    if (!inner) {
        FbxAnimEvalLayerCurveNodes* map = FbxConstructNew<FbxAnimEvalLayerCurveNodes>();
        if (!map) return curveNode;
        inner = mCurveNodeCache.Insert(property.GetHandle(), map).first;
        if (!inner) {
            FbxDestroyAndFree(map);
            return curveNode;
        }
    }
    // The outcome is ignored because a failed insertion merely costs another search.
    inner->GetValue()->Insert(layer, curveNode);
    return curveNode;
}

// Never creates an entry, so null may simply mean the node has not been asked for yet.
FbxAnimEvalNodeEntry* FbxAnimEvalState::FindNodeEntry(FbxNode* node) const {
    if (!node) return nullptr;
    return mNodeCache.Find(node);
}

void FbxAnimEvalState::InvalidatePropertiesOf(const FbxObject& object) {
    // Every property of an object lives on its page, and the cache is
    // ordered by page first: the object's entries form one run.
    FbxPropertyPage* page = object.GetRootProperty().GetHandle().GetPage();
    if (!page) return;
    // The smallest id makes a key that sorts before the page's other handles, so the walk starts
    // at the object's first cached property and stops at the first entry of another page.
    for (auto* node = mPropertyCache.UpperBound(FbxPropertyHandle(page, INT32_MIN));
         node && node->GetKey().GetPage() == page; node = decltype(mPropertyCache)::Successor(node))
        if (node->GetValue()) node->GetValue()->mEvaluated = false;
}

void FbxAnimEvalState::InvalidateNode(FbxNode* node) {
    if (!node) return;
    // Touches this node's entry alone; entries of its children keep their flags.
    if (FbxAnimEvalNodeEntry* found = mNodeCache.Find(node)) found->mEvaluated = false;
}

// Clears the value and also forgets the recorded curve nodes, so the next GetCurveNode searches
// the connections afresh. The answer tells whether curve nodes had been recorded, not whether a
// value was cached.
bool FbxAnimEvalState::InvalidateProperty(const FbxProperty& property) {
    if (auto* found = mPropertyCache.Find(property.GetHandle()))
        if (found->GetValue()) found->GetValue()->mEvaluated = false;
    auto* inner = mCurveNodeCache.Find(property.GetHandle());
    if (!inner) return false;
    // The map must be destroyed before its node is removed, since the node holds the pointer to
    // it.
    FbxDestroyAndFree(inner->GetValue());
    mCurveNodeCache.RemoveNode(inner);
    return true;
}

}  // namespace orvan
