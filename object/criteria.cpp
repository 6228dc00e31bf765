/*
 * Builds yes/no tests on properties as trees of reference-counted nodes and shares one node among
 * repeated requests. The factories at the end look a request up in a process-wide cache, make the
 * node when it is new, and answer an invalid criteria when an operand is invalid or a node cannot
 * be made. A connection point reaches a tree through the filter embedded in its top node: the
 * filter turns the connected end into a property handle, and the node evaluates it, asking its
 * operands in turn. Destroying the registry drops the cache's references, and the next request
 * starts a new cache.
 */
#include "object/criteria.h"

#include <typeinfo>

#include "core/alloc.h"
#include "core/fbx_map.h"
#include "object/object.h"
#include "object/property_page.h"

namespace orvan {

// ---- The filter embedded in every node

FbxConnectionPointFilter* FbxCriteriaFilter::Ref() {
    // The filter has no count of its own. A reference on it is one on the node that contains it,
    // so a point holding the filter keeps the whole tree alive.
    mOwner->AddRef();
    return this;
}

// Giving back the last reference can end the node and this embedded filter with it, so the caller
// must not touch the filter afterwards.
void FbxCriteriaFilter::Unref() { mOwner->Release(); }

uint32_t FbxCriteriaFilter::GetUniqueId() const { return mOwner->GetKind(); }

bool FbxCriteriaFilter::IsValid(FbxConnectionPoint* point) const {
    FbxPropertyConnect* owner = point ? point->GetOwner() : nullptr;
    // A point without an owner has to be refused here. Passed on as a handle without a page, it
    // would be accepted by the property test and by the negation of an object type test.
    if (!owner) return false;
    return mOwner->IsValid(FbxPropertyHandle(owner->GetPage(), owner->GetPropertyId()));
}

bool FbxCriteriaFilter::IsValidEnd(FbxConnectionPoint* point, FbxPropertyPage* page, int32_t id,
                                   uint32_t connectionType) const {
    if (!page) return IsValidConnection(point, connectionType);
    // Builds the same handle as IsValid, but from the page and id the list already holds, so the
    // point and its owner are not read.
    return mOwner->IsValid(FbxPropertyHandle(page, id));
}

bool FbxCriteriaFilter::IsEqual(const FbxConnectionPointFilter* other) const {
    // The kind is a cheap first test. It is only a number that another filter class could also
    // return, so the dynamic_cast below still has to confirm the type before mOwner is read.
    if (!other || other->GetUniqueId() != GetUniqueId()) return false;
    const FbxCriteriaFilter* criteria = dynamic_cast<const FbxCriteriaFilter*>(other);
    return criteria && criteria->mOwner->IsEqual(mOwner);
}

// ---- Nodes

bool FbxCriteriaNode::IsValid(const FbxPropertyHandle&) const { return true; }

// A node class that does not override this equals nothing, not even itself.
bool FbxCriteriaNode::IsEqual(const FbxCriteriaNode*) const { return false; }

// Pairs with FbxConstructNew, which makes the nodes below. The destructor is virtual, so a
// composite gives back its operands on this path.
void FbxCriteriaNode::Destroy() { FbxDestroyAndFree(this); }

namespace {

/// And (or-flag false) or or (or-flag true) of two nodes, each kept by one
/// reference.
class FbxCriteriaBinaryNode : public FbxCriteriaNode {
public:
    // IsEqual casts on the strength of this number alone, so no two node classes may share one.
    // And and Or do share it, which is why IsEqual also compares mIsOr.
    static constexpr uint32_t kKind = 0x14000001;

    FbxCriteriaBinaryNode(FbxCriteriaNode* left, FbxCriteriaNode* right, bool isOr)
        : mLeft(left), mRight(right), mIsOr(isOr) {
        mLeft->AddRef();
        mRight->AddRef();
    }
    ~FbxCriteriaBinaryNode() override {
        mLeft->Release();
        mRight->Release();
    }

    uint32_t GetKind() const override { return kKind; }
    bool IsValid(const FbxPropertyHandle& property) const override {
        // The left operand is asked first and the right one only when the left has not settled the
        // answer.
        return mIsOr ? (mLeft->IsValid(property) || mRight->IsValid(property))
                     : (mLeft->IsValid(property) && mRight->IsValid(property));
    }
    bool IsEqual(const FbxCriteriaNode* other) const override {
        if (!other || other->GetKind() != kKind) return false;
        const auto* binary = static_cast<const FbxCriteriaBinaryNode*>(other);
        // Operands are compared by position: And(a, b) does not equal And(b, a) when a and b
        // differ.
        return binary->mIsOr == mIsOr && mLeft->IsEqual(binary->mLeft) && mRight->IsEqual(binary->mRight);
    }

private:
    FbxCriteriaNode* mLeft;
    FbxCriteriaNode* mRight;
    bool mIsOr;
};

class FbxCriteriaNotNode : public FbxCriteriaNode {
public:
    static constexpr uint32_t kKind = 0x14000002;

    explicit FbxCriteriaNotNode(FbxCriteriaNode* operand) : mOperand(operand) { mOperand->AddRef(); }
    ~FbxCriteriaNotNode() override { mOperand->Release(); }

    uint32_t GetKind() const override { return kKind; }
    // Refusals are inverted too: a handle without a page fails the object type test and therefore
    // passes its negation.
    bool IsValid(const FbxPropertyHandle& property) const override { return !mOperand->IsValid(property); }
    bool IsEqual(const FbxCriteriaNode* other) const override {
        return other && other->GetKind() == kKind &&
               mOperand->IsEqual(static_cast<const FbxCriteriaNotNode*>(other)->mOperand);
    }

private:
    FbxCriteriaNode* mOperand;
};

/// The other end is the root property of an object of the class, or, when
/// strict, of exactly that class.
template <uint32_t Kind, bool Strict>
class FbxCriteriaObjectTypeNodeOf : public FbxCriteriaNode {
public:
    static constexpr uint32_t kKind = Kind;

    explicit FbxCriteriaObjectTypeNodeOf(const FbxClassId& classId) : mClassId(classId) {}

    uint32_t GetKind() const override { return kKind; }
    bool IsValid(const FbxPropertyHandle& property) const override {
        // Index 0 is the root property, which stands for the object itself; other properties of a
        // matching object are refused.
        if (!property.GetPage() || property.GetIndex() != 0) return false;
        FbxObject* object = property.GetOwnerObject();
        if (!object) return false;
        return Strict ? object->GetRuntimeClassId().IsEqual(mClassId) : object->IsRuntime(mClassId);
    }
    bool IsEqual(const FbxCriteriaNode* other) const override {
        // The strict and the loose form have different kinds, so they are never equal even for the
        // same class.
        return other && other->GetKind() == kKind &&
               static_cast<const FbxCriteriaObjectTypeNodeOf*>(other)->mClassId.IsEqual(mClassId);
    }

private:
    FbxClassId mClassId;
};

using FbxCriteriaObjectTypeNode = FbxCriteriaObjectTypeNodeOf<0x14000003, false>;
using FbxCriteriaObjectTypeStrictNode = FbxCriteriaObjectTypeNodeOf<0x14000004, true>;

/// Any property but a root property; an invalid handle passes too.
class FbxCriteriaIsPropertyNode : public FbxCriteriaNode {
public:
    static constexpr uint32_t kKind = 0x14000005;

    uint32_t GetKind() const override { return kKind; }
    bool IsValid(const FbxPropertyHandle& property) const override {
        return !property.GetPage() || property.GetIndex() != 0;
    }
    bool IsEqual(const FbxCriteriaNode* other) const override { return other && other->GetKind() == kKind; }
};

}  // namespace

// ---- The cache

struct FbxCriteriaRegistry::Cache {
    using ClassMap = FbxMap<const FbxClassIdInfo*, FbxCriteria>;
    using NodeMap = FbxMap<FbxCriteriaNode*, FbxCriteria>;
    using PairMap = FbxMap<FbxCriteriaNode*, NodeMap*>;

    ClassMap mObjectType;
    ClassMap mObjectTypeStrict;
    FbxCriteria mIsProperty;
    // Two levels: the left operand leads to a map keyed by the right one. Keys are compared as
    // pointers, and a recorded node holds references on both its operands, so the right operand
    // used as a key stays alive as long as its entry.
    PairMap mAnd;
    PairMap mOr;
    NodeMap mNot;

    // The nodes last answered, by a hash of the request: walks of the scene
    // ask for the same few criteria for every object, and a request met
    // here costs no search of the maps. A slot only ever names a node one
    // of the maps keeps, and the maps let go of none before the cache ends.
    struct Recent {
        const void* left;
        const void* right;
        FbxCriteriaNode* node;
    };
    static constexpr size_t kRecentSlots = 32;
    using RecentSlots = Recent[kRecentSlots];
    RecentSlots mRecentType = {};
    RecentSlots mRecentAnd = {};
    RecentSlots mRecentOr = {};

    static Recent& SlotOf(RecentSlots& slots, const void* left, const void* right) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(left);
        const uintptr_t b = reinterpret_cast<uintptr_t>(right);
        // The unequal shifts keep a pair made of the same pointer twice from cancelling to zero.
        // For example, left 0x1000 with a null right gives 0x100 before the multiplication and
        // slot 25 after the mask. The mask needs kRecentSlots to be a power of two. Different
        // requests can share a slot, so callers must compare the stored pointers.
        const uintptr_t mixed = ((a >> 4) ^ (b >> 3) ^ (b >> 9)) * 0x9e3779b9u;
        return slots[(mixed >> 8) & (kRecentSlots - 1)];
    }
};

namespace {

FbxCriteriaRegistry::Cache* gCriteriaCache = nullptr;

}  // namespace

FbxCriteriaRegistry::Cache* FbxCriteriaRegistry::Get() {
    // When the cache cannot be made the pointer stays null, so callers test the result and a later
    // call tries again.
    if (!gCriteriaCache) gCriteriaCache = FbxConstructNew<Cache>();
    return gCriteriaCache;
}

void FbxCriteriaRegistry::Destroy() {
    Cache* cache = gCriteriaCache;
    if (!cache) return;
    // The pair maps hold plain pointers to their inner maps, so clearing them would not free
    // those. Freeing an inner map also lets go of the nodes recorded in it.
    for (Cache::PairMap* pairs : {&cache->mAnd, &cache->mOr})
        for (auto& node : *pairs) FbxDestroyAndFree(node.GetValue());
    cache->mNot.Clear();
    cache->mOr.Clear();
    cache->mAnd.Clear();
    cache->mIsProperty.Release();
    cache->mObjectTypeStrict.Clear();
    cache->mObjectType.Clear();
    FbxDestroyAndFree(cache);
    gCriteriaCache = nullptr;
}

// ---- Handles and factories

namespace {

// Finds `key` in `map`, or makes a node with `make` and records it. A node
// that cannot be made is not recorded, so a later request tries again;
// `kept` (when given) tells whether the map holds the node answered.
template <typename Map, typename Key, typename Make>
FbxCriteria FindOrMake(Map& map, const Key& key, const Make& make, bool* kept = nullptr) {
    if (const auto* node = map.Find(key)) {
        if (kept) *kept = true;
        return node->GetValue();
    }
    FbxCriteria made = make();
    // If the insertion fails the caller still gets a working node, but nothing else holds it.
    const bool recorded = made.IsValid() && map.Insert(key, made).first != nullptr;
    if (kept) *kept = recorded;
    return made;
}

}  // namespace

FbxCriteria FbxCriteria::ObjectType(const FbxClassId& classId) {
    FbxCriteriaRegistry::Cache* cache = FbxCriteriaRegistry::Get();
    if (!cache) return FbxCriteria();
    const FbxClassIdInfo* info = classId.GetClassIdInfo();
    FbxCriteriaRegistry::Cache::Recent& slot = FbxCriteriaRegistry::Cache::SlotOf(cache->mRecentType, info, nullptr);
    // An empty slot has a null left, so without the node test a request with null class info would
    // match it. The right side is always null in this table and needs no comparison.
    if (slot.node && slot.left == info) return Share(slot.node);
    bool kept = false;
    FbxCriteria criteria = FindOrMake(
        cache->mObjectType, info, [&] { return Adopt(FbxConstructNew<FbxCriteriaObjectTypeNode>(classId)); }, &kept);
    // The slot takes no reference. Storing a node the map did not keep would leave a dangling
    // pointer once the caller let go of it.
    if (kept) slot = {info, nullptr, criteria.mNode};
    return criteria;
}

FbxCriteria FbxCriteria::ObjectTypeStrict(const FbxClassId& classId) {
    FbxCriteriaRegistry::Cache* cache = FbxCriteriaRegistry::Get();
    if (!cache) return FbxCriteria();
    return FindOrMake(cache->mObjectTypeStrict, classId.GetClassIdInfo(),
                      [&] { return Adopt(FbxConstructNew<FbxCriteriaObjectTypeStrictNode>(classId)); });
}

FbxCriteria FbxCriteria::IsProperty() {
    FbxCriteriaRegistry::Cache* cache = FbxCriteriaRegistry::Get();
    if (!cache) return FbxCriteria();
    // A failed attempt leaves the member invalid, so the next request tries again.
    if (!cache->mIsProperty.IsValid()) cache->mIsProperty = Adopt(FbxConstructNew<FbxCriteriaIsPropertyNode>());
    return cache->mIsProperty;
}

// Shared by And and Or, each passing its own maps and slots. The first And(a, b) makes the inner
// map for a, records a node under b and fills the slot; the second returns from the slot. And(b,
// a) gets a node of its own.
template <typename Pairs, typename Recent>
FbxCriteria FbxCriteria::Combine(Pairs& pairs, Recent& recent, FbxCriteriaNode* left, FbxCriteriaNode* right,
                                 bool isOr) {
    auto& slot = FbxCriteriaRegistry::Cache::SlotOf(recent, left, right);
    if (slot.node && slot.left == left && slot.right == right) return Share(slot.node);
    auto* inner = pairs.Find(left);
    if (!inner) {
        auto* made = FbxConstructNew<FbxCriteriaRegistry::Cache::NodeMap>();
        if (!made) return FbxCriteria();
        inner = pairs.Insert(left, made).first;
        if (!inner) {
            // The failed insertion left the new map without an owner, so it is freed here.
            FbxDestroyAndFree(made);
            return FbxCriteria();
        }
    }
    bool kept = false;
    FbxCriteria criteria = FindOrMake(
        *inner->GetValue(), right, [&] { return Adopt(FbxConstructNew<FbxCriteriaBinaryNode>(left, right, isOr)); },
        &kept);
    if (kept) slot = {left, right, criteria.mNode};
    return criteria;
}

FbxCriteria FbxCriteria::And(const FbxCriteria& left, const FbxCriteria& right) {
    // The binary node's constructor dereferences both operands, so an invalid one has to be
    // stopped here.
    FbxCriteriaRegistry::Cache* cache = left.mNode && right.mNode ? FbxCriteriaRegistry::Get() : nullptr;
    if (!cache) return FbxCriteria();
    return Combine(cache->mAnd, cache->mRecentAnd, left.mNode, right.mNode, false);
}

FbxCriteria FbxCriteria::Or(const FbxCriteria& other) const {
    FbxCriteriaRegistry::Cache* cache = mNode && other.mNode ? FbxCriteriaRegistry::Get() : nullptr;
    if (!cache) return FbxCriteria();
    return Combine(cache->mOr, cache->mRecentOr, mNode, other.mNode, true);
}

FbxCriteria FbxCriteria::Not() const {
    FbxCriteriaRegistry::Cache* cache = mNode ? FbxCriteriaRegistry::Get() : nullptr;
    if (!cache) return FbxCriteria();
    FbxCriteriaNode* operand = mNode;
    // Double negation is not folded: negating a Not node records another node wrapped around it.
    return FindOrMake(cache->mNot, operand, [&] { return Adopt(FbxConstructNew<FbxCriteriaNotNode>(operand)); });
}

}  // namespace orvan
