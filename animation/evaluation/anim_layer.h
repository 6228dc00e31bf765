#pragma once

#include <cstdint>

#include "core/vector.h"
#include "scene/collection.h"

namespace orvan {

class FbxAnimCurveNode;

/// How a layer's values combine with the result of the layers below it.
enum class FbxAnimLayerBlendMode : int32_t { Additive = 0, Override = 1, OverridePassthrough = 2 };
/// How rotations of successive layers accumulate.
enum class FbxAnimLayerRotationAccumulation : int32_t { ByLayer = 0, ByChannel = 1 };
/// How scalings of successive layers accumulate.
enum class FbxAnimLayerScaleAccumulation : int32_t { Multiply = 0, Additive = 1 };

/// One layer of an animation stack: its members are the curve nodes that
/// animate properties, and its properties say how the evaluator blends it
/// over the layers below. Owns nothing; the manager owns the curve nodes.
class FbxAnimLayer : public FbxCollection {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxAnimLayer* Create(FbxManager* manager, const char* name);
    /// The layer becomes a member of the container; null when the container
    /// is null or has no manager.
    [[nodiscard]] static FbxAnimLayer* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);
    /// Allocates and constructs a layer without running Construct or setting
    /// flags; null when memory runs out. Freed with FbxObject::DestroyObject.
    static FbxAnimLayer* AllocateAndConstruct(FbxManager* manager, const char* name);

    FbxAnimLayer(FbxManager* manager, const char* name);
    ~FbxAnimLayer() override;
    FbxClassId GetClassId() const override { return ClassId; }
    void ConstructProperties(bool forceSet) override;
    virtual FbxAnimLayer* GetSelf() { return this; }

    /// A new curve node for `property`, made in the layer's scene and
    /// connected to the layer and to the property (which becomes animated).
    /// Null for an invalid or non-animatable property, a layer in no scene,
    /// or when creation fails (nothing is connected then). Never reuses an
    /// existing curve node.
    [[nodiscard]] FbxAnimCurveNode* CreateCurveNode(FbxProperty& property);
    /// Writes the defaults into every layer property.
    void Reset();
    /// Sets or clears the override bypass of value type code 1..24; 24 sets
    /// all of bits 0..23 at once (or clears the whole mask). Other codes do nothing.
    void SetBlendModeBypass(int typeCode, bool on);
    /// False outside 1..23; otherwise whether the bit of the code is set.
    bool GetBlendModeBypass(int typeCode) const;

    /// The member curve nodes, in member order.
    int GetCurveNodeCount() const;
    FbxAnimCurveNode* GetCurveNode(int index) const;

    FbxPropertyT<double> Weight;  // a percentage, 100 is full weight
    FbxPropertyT<bool> Mute;
    FbxPropertyT<bool> Solo;
    FbxPropertyT<bool> Lock;
    FbxPropertyT<FbxDouble3> Color;
    FbxPropertyT<int32_t> BlendMode;  // FbxAnimLayerBlendMode
    FbxPropertyT<int32_t> RotationAccumulationMode;  // FbxAnimLayerRotationAccumulation
    FbxPropertyT<int32_t> ScaleAccumulationMode;  // FbxAnimLayerScaleAccumulation
    FbxPropertyT<uint64_t> BlendModeBypass;  // bit n: type code n always blends as Override
};

}  // namespace orvan
