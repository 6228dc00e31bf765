#pragma once

#include "animation/evaluation/anim_eval_state.h"
#include "core/affine_matrix.h"
#include "core/fbx_time.h"
#include "core/vector.h"
#include "object/object.h"
#include "object/property.h"

namespace orvan {

class FbxAnimCurveNode;
class FbxAnimLayer;
class FbxManager;
class FbxNode;
class FbxPropertyValue;

/// The abstract evaluator: it owns the evaluation cache of one time and
/// answers property values and node transforms from it, calling the two
/// evaluation operations of the concrete class for entries that are not
/// evaluated yet. The references it answers point into the cache: they stay
/// valid until Reset or destruction, and their contents change whenever the
/// entry is evaluated again.
class FbxAnimEvaluator : public FbxObject {
public:
    static FbxClassId ClassId;

    /// Null: the class is abstract and registered without allocator.
    [[nodiscard]] static FbxAnimEvaluator* Create(FbxManager* manager, const char* name);
    [[nodiscard]] static FbxAnimEvaluator* Create(FbxObject* container, const char* name);

    FbxAnimEvaluator(FbxManager* manager, const char* name);
    ~FbxAnimEvaluator() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// The object construction, then a new evaluation state.
    void Construct(const FbxObject* from) override;
    /// Clears the scene's evaluator pointer when it is this one, deletes the
    /// state, then runs the object destruction.
    void Destruct(bool recursive) override;

    // ---- Node queries (pivot set 0 source, 1 destination)

    /// The node's global transform at `time`; the identity for a null node.
    FbxAffineMatrix& GetNodeGlobalTransform(FbxNode* node, const FbxTime& time, int pivotSet = 0,
                                            bool applyTarget = false, bool forceEval = false);
    /// The node's transform relative to its parent; the identity for a null node.
    FbxAffineMatrix& GetNodeLocalTransform(FbxNode* node, const FbxTime& time, int pivotSet = 0,
                                           bool applyTarget = false, bool forceEval = false);
    /// The evaluated "Lcl Translation"; zero for a null node.
    FbxVector4& GetNodeLocalTranslation(FbxNode* node, const FbxTime& time, int pivotSet = 0,
                                        bool applyTarget = false, bool forceEval = false);
    /// The evaluated "Lcl Rotation" in degrees; zero for a null node.
    FbxVector4& GetNodeLocalRotation(FbxNode* node, const FbxTime& time, int pivotSet = 0,
                                     bool applyTarget = false, bool forceEval = false);
    /// The evaluated "Lcl Scaling"; zero for a null node.
    FbxVector4& GetNodeLocalScaling(FbxNode* node, const FbxTime& time, int pivotSet = 0,
                                    bool applyTarget = false, bool forceEval = false);
    /// The node's entry brought up to date; null for a null node or when
    /// memory runs out.
    FbxAnimEvalNodeEntry* GetNodeInfo(FbxNode* node, const FbxTime& time, int pivotSet = 0,
                                      bool applyTarget = false, bool forceEval = false);

    // ---- Property queries

    /// The property's entry brought up to date: read it with Get (type code
    /// conversion). An invalid property's entry has no value and Get answers
    /// false; so does the stand-in entry given when memory runs out.
    FbxAnimEvalPropertyEntry& GetPropertyValue(FbxProperty& property, const FbxTime& time, bool forceEval = false);
    /// The entry's value holder; null for an invalid property or when memory
    /// runs out.
    FbxPropertyValue* GetPropertyValueHolder(FbxProperty& property, const FbxTime& time, bool forceEval = false);
    /// The curve node that animates the property in the layer, through the
    /// curve-node cache; null when there is none (a miss is not cached).
    FbxAnimCurveNode* GetPropertyCurveNode(FbxProperty& property, FbxAnimLayer* layer);

    // ---- Cache control

    /// Frees every cached entry and sets the time back to the undefined one,
    /// here and in the manager's default evaluator when that is another one.
    void Reset();
    /// Called by a node when one of its property values is set: the cached
    /// values of its properties and the transforms of the node, of its
    /// descendants and of the nodes aiming at it (look-at or up-vector
    /// target) are computed again at their next query, even at the same time.
    void InvalidateNode(FbxNode* node);
    /// Called when a curve node is connected to or disconnected from the property.
    void InvalidateProperty(FbxProperty& property);
    /// The state moved to `time`; null only while the evaluator is not
    /// constructed.
    FbxAnimEvalState* GetEvalState(const FbxTime& time);
    /// `time` clamped into the local time span of the scene's current stack;
    /// 0 without a scene or without a current stack.
    FbxTime ValidateTime(const FbxTime& time);

    /// The local translation, rotation and scaling that would give `node`
    /// the global transform `global` at `time`. Zero outputs for a null node.
    void ComputeLocalTRSFromGlobal(FbxVector4& translation, FbxVector4& rotation, FbxVector4& scaling, FbxNode* node,
                                   const FbxAffineMatrix& global, const FbxTime& time, int pivotSet = 0,
                                   bool applyTarget = false, bool forceEval = false);

    // ---- Evaluation operations of the concrete evaluators

    /// Fills the node entry at `time` and sets its evaluated flag.
    virtual void EvaluateNode(FbxAnimEvalNodeEntry* entry, FbxNode* node, const FbxTime& time, int pivotSet,
                              bool applyTarget) = 0;
    /// Fills the property entry's value at `time` and sets its evaluated flag.
    virtual void EvaluateProperty(FbxAnimEvalPropertyEntry* entry, FbxProperty& property, const FbxTime& time) = 0;

protected:
    /// The scene this evaluator was created in (its first scene destination), or null.
    FbxScene* GetEvaluatorScene() const;
    /// The parent of `node`: while a node is evaluated, the parent the walk
    /// above it found, else asked of the node. A deep chain's nodes are met
    /// once on the way up; asking each again on the way down would read
    /// their links out of memory a second time.
    FbxNode* ParentOf(FbxNode* node) const;

private:
    /// Clears the entry of `node`, then those computed from it; `changed`
    /// marks the node whose value was set (followed even when already stale).
    void InvalidateNodeAndDependents(FbxNode* node, bool changed);
    /// Evaluates the parents of `node` that are not evaluated yet, the top one
    /// first, so that evaluating `node` reads only an evaluated parent.
    /// Answers the parent of `node`.
    FbxNode* EvaluateStaleAncestors(FbxNode* node, const FbxTime& time, int pivotSet, bool applyTarget);
    /// EvaluateNode with `parent` known as the node's parent meanwhile.
    void EvaluateNodeBelow(FbxAnimEvalNodeEntry* entry, FbxNode* node, FbxNode* parent, const FbxTime& time,
                           int pivotSet, bool applyTarget);
    /// The entry of `node` evaluated as the queries require; the stand-in
    /// entry (reset) for a null node or when memory runs out.
    FbxAnimEvalNodeEntry& NodeEntry(FbxNode* node, const FbxTime& time, int pivotSet, bool applyTarget,
                                    bool forceEval);

    FbxAnimEvalState* mEvalState;
    FbxNode* mKnownChild = nullptr;  // the node being evaluated, and its parent
    FbxNode* mKnownParent = nullptr;
    FbxAnimEvalNodeEntry mFallbackNodeEntry;
    FbxAnimEvalPropertyEntry mFallbackPropertyEntry;
};

}  // namespace orvan
