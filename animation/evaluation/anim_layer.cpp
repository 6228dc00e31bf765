/*
 * Implements an animation layer: a collection whose members include the curve nodes that animate
 * properties, together with the layer's own weight, mute, solo, lock, color and blending settings.
 * Curve nodes made here are joined both to the layer, as members, and to the animated property, as
 * sources, and the counting and lookup methods then filter the members by class. Blend bypass is
 * held as one bit per type code in a single 64-bit property, so every change to it reads, edits
 * and writes back the whole mask.
 */
#include "animation/evaluation/anim_layer.h"

#include "animation/evaluation/anim_curve_node.h"
#include "object/typed_property.h"
#include "scene/data_type_registry.h"
#include "scene/manager.h"
#include "scene/scene.h"

namespace orvan {

FbxClassId FbxAnimLayer::ClassId;

namespace {

constexpr double kDefaultWeight = 100.0;
constexpr FbxDouble3 kDefaultColor = {{0.8, 0.8, 0.8}};
// Type code 24 stands for "every code": bits 0 to 23.
constexpr int kBypassAllCodes = 24;
// (1 << 24) - 1 is 16777215, the low 24 bits set.
constexpr uint64_t kBypassAllMask = (uint64_t(1) << kBypassAllCodes) - 1;

}  // namespace

FbxAnimLayer* FbxAnimLayer::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxAnimLayer*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxAnimLayer* FbxAnimLayer::Create(FbxObject* container, const char* name) {
    FbxManager* manager = container ? container->GetManager() : nullptr;
    return manager ? static_cast<FbxAnimLayer*>(manager->CreateObjectOfClass(ClassId, name, container)) : nullptr;
}

FbxObject* FbxAnimLayer::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxAnimLayer>(manager, name, from);
}

FbxAnimLayer* FbxAnimLayer::AllocateAndConstruct(FbxManager* manager, const char* name) {
    return FbxConstructNew<FbxAnimLayer>(manager, name);
}

FbxAnimLayer::FbxAnimLayer(FbxManager* manager, const char* name) : FbxCollection(manager, name) {}

FbxAnimLayer::~FbxAnimLayer() = default;

// The base class's properties come first. Weight alone is passed the animatable flag here, the
// flag CreateCurveNode demands of a property. The defaults are repeated in Reset, so a change to
// one belongs in both.
void FbxAnimLayer::ConstructProperties(bool forceSet) {
    FbxCollection::ConstructProperties(forceSet);
    Weight = FbxTypedProperty::InitDouble(this, "Weight", FbxDataTypeNumber, kDefaultWeight, forceSet,
                                          kFbxPropertyAnimatable);
    Mute = FbxTypedProperty::InitBool(this, "Mute", FbxDataTypeBool, false, forceSet);
    Solo = FbxTypedProperty::InitBool(this, "Solo", FbxDataTypeBool, false, forceSet);
    Lock = FbxTypedProperty::InitBool(this, "Lock", FbxDataTypeBool, false, forceSet);
    Color = FbxTypedProperty::InitDouble3(this, "Color", FbxDataTypeColor, kDefaultColor, forceSet);
    BlendMode = FbxTypedProperty::InitEnum(this, "BlendMode", 0, forceSet, nullptr, 0);
    RotationAccumulationMode = FbxTypedProperty::InitEnum(this, "RotationAccumulationMode", 0, forceSet, nullptr, 0);
    ScaleAccumulationMode = FbxTypedProperty::InitEnum(this, "ScaleAccumulationMode", 0, forceSet, nullptr, 0);
    BlendModeBypass =
        FbxTypedProperty::InitT<uint64_t>(this, "BlendModeBypass", FbxDataTypeULongLong, uint64_t(0), forceSet);
}

// Needs a valid, animatable property and a layer that is in a scene, since the new node is created
// in that scene. Any failure answers null.
FbxAnimCurveNode* FbxAnimLayer::CreateCurveNode(FbxProperty& property) {
    if (!property.IsValid() || !property.GetFlag(kFbxPropertyAnimatable)) return nullptr;
    FbxScene* scene = GetScene();
    if (!scene) return nullptr;
    FbxAnimCurveNode* node = FbxAnimCurveNode::CreateTypedCurveNode(property, scene);
    if (!node) return nullptr;
    // A node joined to only one side would animate nothing or be found in no
    // layer; it is taken back whole instead.
    if (!AddMember(node)) {
        node->Destroy();
        return nullptr;
    }
    // The earlier flag is remembered because the property may already be animated through another
    // curve node; a failed connection must then leave the flag set.
    const bool wasAnimated = property.GetFlag(kFbxPropertyAnimated);
    property.ModifyFlag(kFbxPropertyAnimated, true);
    if (!property.ConnectSrcObject(node)) {
        if (!wasAnimated) property.ModifyFlag(kFbxPropertyAnimated, false);
        node->Destroy();
        return nullptr;
    }
    return node;
}

// Restores the settings only; the layer's members, curve nodes included, stay.
void FbxAnimLayer::Reset() {
    Weight.Set(kDefaultWeight);
    Mute.Set(false);
    Solo.Set(false);
    Lock.Set(false);
    Color.Set(kDefaultColor);
    BlendMode.Set(0);
    RotationAccumulationMode.Set(0);
    ScaleAccumulationMode.Set(0);
    BlendModeBypass.Set(0);
}

void FbxAnimLayer::SetBlendModeBypass(int typeCode, bool on) {
    if (typeCode < 1 || typeCode > kBypassAllCodes) return;
    uint64_t mask = BlendModeBypass.Get();
    if (typeCode == kBypassAllCodes) {
        mask = on ? kBypassAllMask : 0;
    } else {
        // With mask 8 (code 3 on), turning on code 1 gives 8 | 2 = 10; turning off code 3 then
        // gives 10 & ~8 = 2.
        const uint64_t bit = uint64_t(1) << typeCode;
        mask = on ? (mask | bit) : (mask & ~bit);
    }
    BlendModeBypass.Set(mask);
}

bool FbxAnimLayer::GetBlendModeBypass(int typeCode) const {
    // Code 24 is accepted by the setter but is no bit of its own, so asking for it answers false
    // even after everything was switched on.
    if (typeCode < 1 || typeCode > kBypassAllCodes - 1) return false;
    return (BlendModeBypass.Get() & (uint64_t(1) << typeCode)) != 0;
}

int FbxAnimLayer::GetCurveNodeCount() const {
    if (!FbxAnimCurveNode::ClassId.IsValid()) return 0;
    return GetMemberCount(FbxCriteria::ObjectType(FbxAnimCurveNode::ClassId));
}

FbxAnimCurveNode* FbxAnimLayer::GetCurveNode(int index) const {
    if (!FbxAnimCurveNode::ClassId.IsValid()) return nullptr;
    // The index counts curve nodes, not all members, by the same criteria as GetCurveNodeCount.
    // The unchecked cast relies on that filter.
    return static_cast<FbxAnimCurveNode*>(GetMember(FbxCriteria::ObjectType(FbxAnimCurveNode::ClassId), index));
}

}  // namespace orvan
