#pragma once

#include <cstddef>

#include "animation/evaluation/anim_evaluator.h"
#include "core/quaternion.h"

namespace orvan {

class FbxAnimStack;

/// The evaluator scenes and managers use: property values blended over the
/// unmuted layers of the scene's current stack, and node transforms composed
/// through each node's transform cache. Owns two scratch buffers that only
/// grow, so that evaluating one property after another stops allocating.
class FbxAnimEvalClassic : public FbxAnimEvaluator {
public:
    static FbxClassId ClassId;

    /// Null without a manager or when the class cannot be created.
    [[nodiscard]] static FbxAnimEvalClassic* Create(FbxManager* manager, const char* name);
    /// Null without a container or when it has no manager.
    [[nodiscard]] static FbxAnimEvalClassic* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);
    /// Allocates and constructs an evaluator without running Construct or
    /// setting flags; null when memory runs out. Freed with FbxObject::DestroyObject.
    static FbxAnimEvalClassic* AllocateAndConstruct(FbxManager* manager, const char* name);

    FbxAnimEvalClassic(FbxManager* manager, const char* name);
    ~FbxAnimEvalClassic() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// The evaluator's construction, empty buffers, object flag 4 cleared.
    void Construct(const FbxObject* from) override;
    /// Frees both buffers, then the evaluator's destruction.
    void Destruct(bool recursive) override;

    void EvaluateNode(FbxAnimEvalNodeEntry* entry, FbxNode* node, const FbxTime& time, int pivotSet,
                      bool applyTarget) override;
    /// Only properties of 1, 2, 3, 4 or 16 components are evaluated; any
    /// other entry stays not evaluated and keeps its value.
    void EvaluateProperty(FbxAnimEvalPropertyEntry* entry, FbxProperty& property, const FbxTime& time) override;

    /// Whether the property has a curve node in the layer (never creates one).
    bool HasCurveNode(FbxProperty& property, FbxAnimLayer* layer);

    /// What a layer blend computes for each kind of value.
    enum BlendKind { eBlendPlain = 0, eBlendRotation = 1, eBlendScaling = 2 };

    /// Per component, by layer blend mode (0 additive, 1 override,
    /// 2 override-passthrough, others leave the result); `weight` is 0-1.
    static void BlendValues(double* result, const double* values, int count, double weight, int mode);
    /// Accumulation 0 multiplies absolute values (signs are lost), 1 blends
    /// as BlendValues, any other leaves the result.
    static void BlendScaling(double* result, const double* values, int count, double weight, int mode,
                             int accumulation);
    /// Accumulation 0 composes the first three values as Euler rotations in
    /// `rotationOrder` through quaternions, 1 blends channel by channel, any
    /// other leaves the result.
    static void BlendRotation(double* result, const double* values, int count, double weight, int mode,
                              int accumulation, int rotationOrder);
    /// Scales the rotation angle of `q` by `t`.
    static void ScaleQuaternionAngle(FbxQuaternion& q, double t);
    static FbxQuaternion Slerp(const FbxQuaternion& q1, const FbxQuaternion& q2, double t);

private:
    /// Blends the layer's curve node for `property` into `result` (count
    /// values); nothing when the layer has no curve node for it.
    void BlendLayer(double* result, int count, FbxProperty& property, FbxAnimEvalNodeEntry* entry,
                    const FbxTime& time, FbxAnimLayer* layer, BlendKind kind);
    void BlendLayerTRS(FbxAnimEvalNodeEntry* entry, FbxNode* node, FbxVector4& t, FbxVector4& r, FbxVector4& s,
                       const FbxTime& time, FbxAnimLayer* layer, bool blend);
    void ComputeLocalTRS(FbxAnimEvalNodeEntry* entry, FbxNode* node, const FbxTime& time, FbxAnimStack* stack);
    void ComputeGlobalTransform(FbxAnimEvalNodeEntry* entry, FbxNode* node, const FbxTime& time, int pivotSet,
                                bool applyTarget);
    void ComputeLocalTransform(FbxAnimEvalNodeEntry* entry, FbxNode* node, const FbxTime& time, int pivotSet,
                               bool applyTarget);
    /// The stack of the evaluator's scene, or null.
    FbxAnimStack* CurrentStack() const;
    /// False when the buffer cannot grow to `count`; it never shrinks.
    static bool Grow(double*& buffer, size_t& capacity, size_t count);

    double* mResult;
    size_t mResultCapacity;
    double* mLayerValues;
    size_t mLayerCapacity;
};

/// Binds the evaluator classes to their rows of the class table.
void FbxBindAnimEvaluatorClasses();

}  // namespace orvan
