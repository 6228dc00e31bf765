#pragma once

#include <cstdint>

#include "object/class_id.h"
#include "object/connection_point.h"
#include "object/property_handle.h"

namespace orvan {

class FbxCriteriaNode;

/// The connection filter embedded in every criteria node: it hands the
/// property at the other end of a connection to its node, and counts
/// references on the node for the connection points that keep it.
class FbxCriteriaFilter : public FbxConnectionPointFilter {
public:
    explicit FbxCriteriaFilter(FbxCriteriaNode* owner) : mOwner(owner) {}

    FbxConnectionPointFilter* Ref() override;
    /// The node is destroyed with its last reference.
    void Unref() override;
    /// The node's kind constant.
    uint32_t GetUniqueId() const override;
    /// A point without an owner property is rejected.
    bool IsValid(FbxConnectionPoint* point) const override;
    /// The same test of the end's (page, id), read from the list.
    bool IsValidEnd(FbxConnectionPoint* point, FbxPropertyPage* page, int32_t id,
                    uint32_t connectionType) const override;
    bool IsEqual(const FbxConnectionPointFilter* other) const override;
    /// Every test reads what an end's connection record and its object fix
    /// when they are made (the record's page and property id, the page's
    /// object, the object's class); a change of an object's run-time class,
    /// or of a connected page's object, is told through NoteChangedAnswers.
    bool HasFixedAnswers() const override { return true; }

    FbxCriteriaNode* GetOwner() const { return mOwner; }

private:
    FbxCriteriaNode* mOwner;
};

/// One node of a criteria expression: shared, reference-counted, made by
/// the factories of FbxCriteria and kept by their cache. The base accepts
/// every property and equals nothing.
class FbxCriteriaNode {
public:
    static constexpr uint32_t kKind = 0x14000000;

    FbxCriteriaNode() : mFilter(this), mRefCount(1) {}
    virtual ~FbxCriteriaNode() = default;
    FbxCriteriaNode(const FbxCriteriaNode&) = delete;
    FbxCriteriaNode& operator=(const FbxCriteriaNode&) = delete;

    virtual uint32_t GetKind() const { return kKind; }
    /// Whether the property at the other end of a connection passes.
    virtual bool IsValid(const FbxPropertyHandle& property) const;
    virtual bool IsEqual(const FbxCriteriaNode* other) const;

    FbxCriteriaFilter* GetFilter() { return &mFilter; }
    void AddRef() { ++mRefCount; }
    /// Destroys the node and frees its storage at the last reference.
    void Release() {
        if (--mRefCount <= 0) Destroy();
    }
    int32_t GetRefCount() const { return mRefCount; }

private:
    void Destroy();

    FbxCriteriaFilter mFilter;
    int32_t mRefCount;
};

/// A filter of connected ends: the other end is the root property of an
/// object of a class (or a derived one, or exactly that class), or any
/// property that is not a root property, combined with and, or and not.
/// A handle to a shared node; equal requests give the same node. An empty
/// criteria (no memory) has no node and must not be handed to a
/// connection walk.
class FbxCriteria {
public:
    FbxCriteria() : mNode(nullptr) {}
    FbxCriteria(const FbxCriteria& other) : mNode(other.mNode) {
        if (mNode) mNode->AddRef();
    }
    FbxCriteria& operator=(const FbxCriteria& other) {
        if (other.mNode) other.mNode->AddRef();
        if (mNode) mNode->Release();
        mNode = other.mNode;
        return *this;
    }
    ~FbxCriteria() { Release(); }

    static FbxCriteria ObjectType(const FbxClassId& classId);
    static FbxCriteria ObjectTypeStrict(const FbxClassId& classId);
    static FbxCriteria IsProperty();
    /// `left` and then `right`: And(a, b) and And(b, a) are distinct nodes.
    static FbxCriteria And(const FbxCriteria& left, const FbxCriteria& right);
    FbxCriteria Or(const FbxCriteria& other) const;
    FbxCriteria Not() const;

    /// Drops this handle's reference and empties it.
    void Release() {
        if (mNode) mNode->Release();
        mNode = nullptr;
    }
    bool IsValid() const { return mNode != nullptr; }
    FbxCriteriaNode* GetQuery() const { return mNode; }
    /// The filter to hand to a connection walk; null for an empty criteria.
    FbxConnectionPointFilter* GetFilter() const { return mNode ? mNode->GetFilter() : nullptr; }

private:
    template <typename Pairs, typename Recent>
    static FbxCriteria Combine(Pairs& pairs, Recent& recent, FbxCriteriaNode* left, FbxCriteriaNode* right,
                               bool isOr);
    /// A handle that takes over `node`'s creation reference (null: empty).
    static FbxCriteria Adopt(FbxCriteriaNode* node) {
        FbxCriteria criteria;
        criteria.mNode = node;
        return criteria;
    }
    /// A new handle on `node`, which another keeps.
    static FbxCriteria Share(FbxCriteriaNode* node) {
        node->AddRef();
        return Adopt(node);
    }

    FbxCriteriaNode* mNode;
};

/// The process-wide cache behind the factories of FbxCriteria: one node per
/// distinct request, created by the first factory call.
class FbxCriteriaRegistry {
public:
    /// Empties and frees the cache. Nodes that handles or connection points
    /// still reference stay alive until they let go; the next factory call
    /// starts a fresh cache.
    static void Destroy();

    /// The cache record, known only to the factories.
    struct Cache;

private:
    friend class FbxCriteria;
    /// The cache, created on first use; null when memory runs out.
    static Cache* Get();
};

}  // namespace orvan
