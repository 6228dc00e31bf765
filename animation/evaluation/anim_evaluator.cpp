#include "animation/evaluation/anim_evaluator.h"

#include "animation/evaluation/anim_stack.h"
#include "core/alloc.h"
#include "core/fbx_array.h"
#include "nodes/node.h"
#include "scene/manager.h"
#include "scene/scene.h"

namespace orvan {

FbxClassId FbxAnimEvaluator::ClassId;

FbxAnimEvaluator* FbxAnimEvaluator::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxAnimEvaluator*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxAnimEvaluator* FbxAnimEvaluator::Create(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    return static_cast<FbxAnimEvaluator*>(container->GetManager()->CreateObjectOfClass(ClassId, name, container));
}

FbxAnimEvaluator::FbxAnimEvaluator(FbxManager* manager, const char* name)
    : FbxObject(manager, name), mEvalState(nullptr), mFallbackNodeEntry(nullptr) {}

FbxAnimEvaluator::~FbxAnimEvaluator() {
    // Destruct normally deleted the state; an object torn down without it
    // must not leak it.
    FbxDestroyAndFree(mEvalState);
}

void FbxAnimEvaluator::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    if (!mEvalState) mEvalState = FbxConstructNew<FbxAnimEvalState>();
}

void FbxAnimEvaluator::Destruct(bool recursive) {
    FbxScene* scene = GetEvaluatorScene();
    if (scene && scene->GetAnimEvaluator() == this) scene->SetAnimEvaluator(nullptr);
    if (FbxManager* manager = GetManager()) manager->ForgetDefaultEvaluator(this);
    FbxDestroyAndFree(mEvalState);
    mEvalState = nullptr;
    FbxObject::Destruct(recursive);
}

FbxScene* FbxAnimEvaluator::GetEvaluatorScene() const { return GetScene(); }

// ---- Node queries

FbxAnimEvalNodeEntry* FbxAnimEvaluator::GetNodeInfo(FbxNode* node, const FbxTime& time, int pivotSet,
                                                    bool applyTarget, bool forceEval) {
    if (!node || !mEvalState) return nullptr;
    if (mEvalState->GetTime() != time) mEvalState->SetTime(time);
    FbxAnimEvalNodeEntry* entry = mEvalState->GetNodeEntry(node);
    if (!entry) return nullptr;
    if (!entry->mEvaluated || forceEval) {
        FbxNode* parent = EvaluateStaleAncestors(node, time, pivotSet, applyTarget);
        EvaluateNodeBelow(entry, node, parent, time, pivotSet, applyTarget);
    }
    return entry;
}

FbxNode* FbxAnimEvaluator::ParentOf(FbxNode* node) const {
    if (node && node == mKnownChild) return mKnownParent;
    return node ? node->GetParent() : nullptr;
}

void FbxAnimEvaluator::EvaluateNodeBelow(FbxAnimEvalNodeEntry* entry, FbxNode* node, FbxNode* parent,
                                         const FbxTime& time, int pivotSet, bool applyTarget) {
    // A look-at target evaluated meanwhile knows its own nodes' parents, and
    // puts these back when it is done.
    FbxNode* const outerChild = mKnownChild;
    FbxNode* const outerParent = mKnownParent;
    mKnownChild = node;
    mKnownParent = parent;
    EvaluateNode(entry, node, time, pivotSet, applyTarget);
    mKnownChild = outerChild;
    mKnownParent = outerParent;
}

FbxNode* FbxAnimEvaluator::EvaluateStaleAncestors(FbxNode* node, const FbxTime& time, int pivotSet,
                                                  bool applyTarget) {
    // A node's evaluation asks for its parent's, which asks for its own
    // parent's: from the top down each of them finds its parent evaluated,
    // so a deep chain never recurses on its depth. Without memory for the
    // list the evaluation recurses as it would anyway.
    FbxNode* const parent = node->GetParent();
    FbxArray<FbxNode*> stale;
    FbxNode* above = parent;  // ends as the evaluated node above the stale ones, or null
    for (; above; above = above->GetParent()) {
        const FbxAnimEvalNodeEntry* entry = mEvalState->FindNodeEntry(above);
        if (entry && entry->mEvaluated) break;
        if (stale.Add(above) < 0) return parent;
    }
    for (int i = stale.GetCount() - 1; i >= 0; --i) {
        FbxAnimEvalNodeEntry* entry = mEvalState->GetNodeEntry(stale[i]);
        if (entry && !entry->mEvaluated)
            EvaluateNodeBelow(entry, stale[i], i + 1 < stale.GetCount() ? stale[i + 1] : above, time, pivotSet,
                              applyTarget);
    }
    return parent;
}

FbxAnimEvalNodeEntry& FbxAnimEvaluator::NodeEntry(FbxNode* node, const FbxTime& time, int pivotSet,
                                                  bool applyTarget, bool forceEval) {
    if (FbxAnimEvalNodeEntry* entry = GetNodeInfo(node, time, pivotSet, applyTarget, forceEval)) return *entry;
    // A caller may have written through an earlier answer, so the stand-in
    // starts from its initial values every time.
    mFallbackNodeEntry = FbxAnimEvalNodeEntry(nullptr);
    return mFallbackNodeEntry;
}

FbxAffineMatrix& FbxAnimEvaluator::GetNodeGlobalTransform(FbxNode* node, const FbxTime& time, int pivotSet,
                                                          bool applyTarget, bool forceEval) {
    return NodeEntry(node, time, pivotSet, applyTarget, forceEval).mGX;
}

FbxAffineMatrix& FbxAnimEvaluator::GetNodeLocalTransform(FbxNode* node, const FbxTime& time, int pivotSet,
                                                         bool applyTarget, bool forceEval) {
    return NodeEntry(node, time, pivotSet, applyTarget, forceEval).mLX;
}

FbxVector4& FbxAnimEvaluator::GetNodeLocalTranslation(FbxNode* node, const FbxTime& time, int pivotSet,
                                                      bool applyTarget, bool forceEval) {
    return NodeEntry(node, time, pivotSet, applyTarget, forceEval).mLT;
}

FbxVector4& FbxAnimEvaluator::GetNodeLocalRotation(FbxNode* node, const FbxTime& time, int pivotSet,
                                                   bool applyTarget, bool forceEval) {
    return NodeEntry(node, time, pivotSet, applyTarget, forceEval).mLR;
}

FbxVector4& FbxAnimEvaluator::GetNodeLocalScaling(FbxNode* node, const FbxTime& time, int pivotSet,
                                                  bool applyTarget, bool forceEval) {
    return NodeEntry(node, time, pivotSet, applyTarget, forceEval).mLS;
}

// ---- Property queries

FbxAnimEvalPropertyEntry& FbxAnimEvaluator::GetPropertyValue(FbxProperty& property, const FbxTime& time,
                                                             bool forceEval) {
    FbxAnimEvalPropertyEntry* entry = nullptr;
    if (mEvalState) {
        if (mEvalState->GetTime() != time) mEvalState->SetTime(time);
        entry = mEvalState->GetPropertyEntry(property);
    }
    if (!entry) {
        mFallbackPropertyEntry.mEvaluated = false;
        return mFallbackPropertyEntry;
    }
    if (!entry->mEvaluated || forceEval) EvaluateProperty(entry, property, time);
    return *entry;
}

FbxPropertyValue* FbxAnimEvaluator::GetPropertyValueHolder(FbxProperty& property, const FbxTime& time,
                                                           bool forceEval) {
    return GetPropertyValue(property, time, forceEval).mValue;
}

FbxAnimCurveNode* FbxAnimEvaluator::GetPropertyCurveNode(FbxProperty& property, FbxAnimLayer* layer) {
    return mEvalState ? mEvalState->GetCurveNode(property, layer) : FbxAnimEvalFindCurveNode(property, layer);
}

// ---- Cache control

void FbxAnimEvaluator::Reset() {
    if (mEvalState) mEvalState->Flush();
    // Properties outside any scene are answered by the manager's default
    // evaluator, so its answers go stale with ours; it is never created here.
    FbxManager* manager = GetManager();
    FbxAnimEvaluator* fallback = manager ? manager->FindDefaultEvaluator() : nullptr;
    if (fallback && fallback != this && fallback->mEvalState) fallback->mEvalState->Flush();
}

void FbxAnimEvaluator::InvalidateNode(FbxNode* node) {
    if (!mEvalState || !node) return;
    mEvalState->InvalidatePropertiesOf(*node);
    InvalidateNodeAndDependents(node, true);
}

void FbxAnimEvaluator::InvalidateNodeAndDependents(FbxNode* node, bool changed) {
    // A node is evaluated only after its parent and targets, so nothing
    // cached was computed from a node that has no entry; below the changed
    // node, one that is already stale has had its dependents cleared. The
    // nodes still to clear are kept in a list of our own, so that a deep
    // chain cannot exhaust the stack; without memory for it every entry is
    // cleared, which costs a later evaluation time but never a stale answer.
    FbxArray<FbxNode*> pending;
    for (FbxNode* current = node; current; current = pending.GetCount() > 0 ? pending.RemoveLast() : nullptr) {
        FbxAnimEvalNodeEntry* entry = mEvalState->FindNodeEntry(current);
        if (!entry) continue;
        const bool wasEvaluated = entry->mEvaluated;
        entry->mEvaluated = false;
        if (!wasEvaluated && !(changed && current == node)) continue;
        bool listed = true;
        const int childCount = current->GetChildCount();
        for (int i = 0; i < childCount && listed; ++i)
            if (FbxNode* child = current->GetChild(i)) listed = pending.Add(child) >= 0;
        // Nodes aiming at this one hold it through their look-at or up-vector property.
        const FbxProperty& root = current->GetRootProperty();
        const int destinationCount = root.GetDstPropertyCount();
        for (int i = 0; i < destinationCount && listed; ++i) {
            const FbxProperty destination = root.GetDstProperty(i);
            FbxNode* aiming = dynamic_cast<FbxNode*>(destination.GetFbxObject());
            if (aiming && (destination == aiming->LookAtProperty || destination == aiming->UpVectorProperty))
                listed = pending.Add(aiming) >= 0;
        }
        if (!listed) {
            mEvalState->Reset(mEvalState->GetTime());
            return;
        }
    }
}

void FbxAnimEvaluator::InvalidateProperty(FbxProperty& property) {
    if (mEvalState) mEvalState->InvalidateProperty(property);
}

FbxAnimEvalState* FbxAnimEvaluator::GetEvalState(const FbxTime& time) {
    if (mEvalState && mEvalState->GetTime() != time) mEvalState->SetTime(time);
    return mEvalState;
}

FbxTime FbxAnimEvaluator::ValidateTime(const FbxTime& time) {
    FbxScene* scene = GetEvaluatorScene();
    FbxAnimStack* stack = scene ? scene->GetCurrentAnimStack() : nullptr;
    if (!stack) return FbxTime(0);
    const FbxTimeSpan span = stack->GetLocalTimeSpan();
    if (time < span.GetStart()) return span.GetStart();
    if (time > span.GetStop()) return span.GetStop();
    return time;
}

void FbxAnimEvaluator::ComputeLocalTRSFromGlobal(FbxVector4& translation, FbxVector4& rotation,
                                                 FbxVector4& scaling, FbxNode* node, const FbxAffineMatrix& global,
                                                 const FbxTime& time, int pivotSet, bool applyTarget,
                                                 bool forceEval) {
    translation = FbxVector4();
    rotation = FbxVector4();
    scaling = FbxVector4();
    if (!node) return;
    GetNodeInfo(node, time, pivotSet, applyTarget, forceEval);
    FbxAffineMatrix local = global;
    if (FbxNode* parent = node->GetParent()) {
        if (FbxAnimEvalNodeEntry* parentEntry = GetNodeInfo(parent, time, pivotSet, applyTarget, false))
            local = parentEntry->mGX.Inverse().Multiply(global);
    }
    const FbxNodeTransformCache& cache = node->GetTransformCache();
    FbxAffineMatrix rotationOnly;
    rotationOnly.SetR(local.GetR());
    cache.ComputeRotationEuler(&rotation, rotationOnly, false);
    scaling = local.GetS();
    FbxAffineMatrix scalingOnly;
    scalingOnly.SetS(scaling);
    cache.RemovePivotOffset(&translation, local.GetT(), rotationOnly, scalingOnly);
}

}  // namespace orvan
