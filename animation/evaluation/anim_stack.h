#pragma once

#include "core/fbx_string.h"
#include "core/fbx_time.h"
#include "scene/collection.h"

namespace orvan {

class FbxAnimCurveNode;
class FbxAnimEvaluator;
class FbxAnimLayer;
class FbxStatus;
class FbxTakeInfo;

/// One named animation of a scene (what writers store as a take): its
/// members are its layers, the first of which is the base layer, and its
/// properties carry a description and the local and reference time spans.
/// Owns nothing; the manager owns the layers.
class FbxAnimStack : public FbxCollection {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxAnimStack* Create(FbxManager* manager, const char* name);
    /// The stack becomes a member of the container (normally a scene); null
    /// when the container is null or has no manager.
    [[nodiscard]] static FbxAnimStack* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);
    /// Allocates and constructs a stack without running Construct or setting
    /// flags; null when memory runs out. Freed with FbxObject::DestroyObject.
    static FbxAnimStack* AllocateAndConstruct(FbxManager* manager, const char* name);

    FbxAnimStack(FbxManager* manager, const char* name);
    ~FbxAnimStack() override;
    FbxClassId GetClassId() const override { return ClassId; }
    void ConstructProperties(bool forceSet) override;
    /// A stack that is its scene's current stack first leaves the scene
    /// without one, so the scene never points at a dead stack.
    void Destruct(bool recursive) override;

    /// Description and both spans from the take, or an empty description and
    /// zero times without one. Answers true.
    bool Reset(const FbxTakeInfo* takeInfo = nullptr);

    FbxTimeSpan GetLocalTimeSpan() const;
    void SetLocalTimeSpan(const FbxTimeSpan& span);
    FbxTimeSpan GetReferenceTimeSpan() const;
    void SetReferenceTimeSpan(const FbxTimeSpan& span);

    /// The member layers, in member order; layer 0 is the base layer.
    int GetLayerCount() const;
    FbxAnimLayer* GetLayer(int index) const;
    /// The member curve nodes, in member order.
    int GetCurveNodeCount() const;
    FbxAnimCurveNode* GetCurveNode(int index) const;

    /// Folds every layer into the base layer by sampling the evaluator from
    /// `start` to `stop` every `period`, then destroys the other layers.
    /// False, with nothing changed, with exactly one layer, without an
    /// evaluator or a scene, or for a period that is not positive or gives
    /// more samples than a curve can hold (the status then says why).
    bool BakeLayers(FbxAnimEvaluator* evaluator, FbxTime start, FbxTime stop, FbxTime period,
                    FbxStatus* status = nullptr);

    FbxPropertyT<FbxString> Description;
    FbxPropertyT<FbxTime> LocalStart;
    FbxPropertyT<FbxTime> LocalStop;
    FbxPropertyT<FbxTime> ReferenceStart;
    FbxPropertyT<FbxTime> ReferenceStop;
};

/// Binds the stack, layer and curve node classes to their class-table rows.
void FbxBindAnimStackClasses();

}  // namespace orvan
