/*
 * Makes Lambert materials and gives each its channel properties with their default values. Both
 * Create forms go through the shading templates, which ask the manager for an object of ClassId,
 * so that id has to be bound to the class table first. The constructor only passes its arguments
 * on; the channel members receive their properties in ConstructProperties, which builds on the
 * base material's own.
 */
#include "shading/surface_lambert.h"

#include "object/typed_property.h"
#include "scene/data_type_registry.h"
#include "shading/shading_create.h"

namespace orvan {

FbxClassId FbxSurfaceLambert::ClassId;

FbxSurfaceLambert* FbxSurfaceLambert::Create(FbxManager* manager, const char* name) {
    return FbxCreateShadingObject<FbxSurfaceLambert>(manager, name);
}

FbxSurfaceLambert* FbxSurfaceLambert::Create(FbxObject* container, const char* name) {
    return FbxCreateShadingObject<FbxSurfaceLambert>(container, name);
}

FbxObject* FbxSurfaceLambert::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxSurfaceLambert>(manager, name, from);
}

FbxSurfaceLambert* FbxSurfaceLambert::AllocateBare(FbxManager& manager, const char* name) {
    return FbxAllocateBareObject<FbxSurfaceLambert>(manager, name);
}

FbxSurfaceLambert::FbxSurfaceLambert(FbxManager* manager, const char* name) : FbxSurfaceMaterial(manager, name) {}

FbxSurfaceLambert::~FbxSurfaceLambert() = default;

void FbxSurfaceLambert::ConstructProperties(bool forceSet) {
    // The base call comes first because it makes ShadingModel, which the last step here writes to.
    FbxSurfaceMaterial::ConstructProperties(forceSet);
    using P = FbxTypedProperty;
    constexpr uint32_t kAnim = kFbxPropertyAnimatable;
    FbxDouble3 black, ambient, diffuse;
    black.Set(0.0, 0.0, 0.0);
    ambient.Set(0.2, 0.2, 0.2);
    diffuse.Set(0.8, 0.8, 0.8);
    Emissive = P::InitDouble3(this, kEmissive, FbxDataTypeColor, black, forceSet, kAnim);
    EmissiveFactor = P::InitDouble(this, kEmissiveFactor, FbxDataTypeNumber, 1.0, forceSet, kAnim);
    Ambient = P::InitDouble3(this, kAmbient, FbxDataTypeColor, ambient, forceSet, kAnim);
    AmbientFactor = P::InitDouble(this, kAmbientFactor, FbxDataTypeNumber, 1.0, forceSet, kAnim);
    Diffuse = P::InitDouble3(this, kDiffuse, FbxDataTypeColor, diffuse, forceSet, kAnim);
    DiffuseFactor = P::InitDouble(this, kDiffuseFactor, FbxDataTypeNumber, 1.0, forceSet, kAnim);
    // Bump and normal map are vectors rather than colours.
    Bump = P::InitDouble3(this, kBump, FbxDataTypeVector, black, forceSet);
    // Bump, normal map and the displacement channels are made without the animatable flag, unlike
    // the colour channels and their factors.
    NormalMap = P::InitDouble3(this, kNormalMap, FbxDataTypeVector, black, forceSet);
    BumpFactor = P::InitDouble(this, kBumpFactor, FbxDataTypeNumber, 1.0, forceSet);
    TransparentColor = P::InitDouble3(this, kTransparentColor, FbxDataTypeColor, black, forceSet, kAnim);
    // The one factor that starts at 0.0 instead of 1.0, so a new material has no transparency
    // until it is raised.
    TransparencyFactor = P::InitDouble(this, kTransparencyFactor, FbxDataTypeNumber, 0.0, forceSet, kAnim);
    DisplacementColor = P::InitDouble3(this, kDisplacementColor, FbxDataTypeColor, black, forceSet);
    DisplacementFactor = P::InitDouble(this, kDisplacementFactor, FbxDataTypeNumber, 1.0, forceSet);
    VectorDisplacementColor = P::InitDouble3(this, kVectorDisplacementColor, FbxDataTypeColor, black, forceSet);
    VectorDisplacementFactor = P::InitDouble(this, kVectorDisplacementFactor, FbxDataTypeNumber, 1.0, forceSet);
    // Replaces the base's "Unknown" whatever forceSet says. A derived class that wants another
    // name has to set it after this method returns.
    SetShadingModelName();
}

}  // namespace orvan
