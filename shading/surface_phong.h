#pragma once

#include "shading/surface_lambert.h"

namespace orvan {

/// A Lambert material with the specular and reflection channels; its
/// shading model is "Phong". The C interface builds its materials as these.
class FbxSurfacePhong : public FbxSurfaceLambert {
public:
    static FbxClassId ClassId;

    static FbxSurfacePhong* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxSurfacePhong* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxSurfacePhong(FbxManager* manager, const char* name);
    ~FbxSurfacePhong() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// Lambert's properties, the five channels, then "Phong".
    void ConstructProperties(bool forceSet) override;
    void SetShadingModelName() { ShadingModel.Set(FbxString("Phong")); }

    FbxPropertyT<FbxDouble3> Specular;
    FbxPropertyT<double> SpecularFactor;
    FbxPropertyT<double> Shininess;
    FbxPropertyT<FbxDouble3> Reflection;
    FbxPropertyT<double> ReflectionFactor;
};

}  // namespace orvan
