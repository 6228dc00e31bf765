#pragma once

#include "core/vector.h"
#include "shading/surface_material.h"

namespace orvan {

/// A material with the diffuse lighting channels: emissive, ambient,
/// diffuse, bump and normal map, transparency and displacement. Its shading
/// model is "Lambert".
class FbxSurfaceLambert : public FbxSurfaceMaterial {
public:
    static FbxClassId ClassId;

    static FbxSurfaceLambert* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxSurfaceLambert* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);
    /// Memory and the constructor only (FbxAllocateBareObject).
    static FbxSurfaceLambert* AllocateBare(FbxManager& manager, const char* name);

    FbxSurfaceLambert(FbxManager* manager, const char* name);
    ~FbxSurfaceLambert() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// The base's properties, the fifteen channels, then "Lambert".
    void ConstructProperties(bool forceSet) override;
    void SetShadingModelName() { ShadingModel.Set(FbxString("Lambert")); }

    FbxPropertyT<FbxDouble3> Emissive;
    FbxPropertyT<double> EmissiveFactor;
    FbxPropertyT<FbxDouble3> Ambient;
    FbxPropertyT<double> AmbientFactor;
    FbxPropertyT<FbxDouble3> Diffuse;
    FbxPropertyT<double> DiffuseFactor;
    FbxPropertyT<FbxDouble3> NormalMap;
    FbxPropertyT<FbxDouble3> Bump;
    FbxPropertyT<double> BumpFactor;
    FbxPropertyT<FbxDouble3> TransparentColor;
    FbxPropertyT<double> TransparencyFactor;
    FbxPropertyT<FbxDouble3> DisplacementColor;
    FbxPropertyT<double> DisplacementFactor;
    FbxPropertyT<FbxDouble3> VectorDisplacementColor;
    FbxPropertyT<double> VectorDisplacementFactor;
};

}  // namespace orvan
