#pragma once

#include "core/fbx_string.h"
#include "object/object.h"
#include "object/property.h"

namespace orvan {

class FbxManager;

/// The base of the surface materials: the name of the shading model and
/// whether the material is layered. The channel names below are the ones
/// every channel property is made and looked up by; textures reach a channel
/// as sources of its property.
class FbxSurfaceMaterial : public FbxObject {
public:
    static FbxClassId ClassId;

    static constexpr const char* kShadingModel = "ShadingModel";
    static constexpr const char* kMultiLayer = "MultiLayer";
    static constexpr const char* kEmissive = "EmissiveColor";
    static constexpr const char* kEmissiveFactor = "EmissiveFactor";
    static constexpr const char* kAmbient = "AmbientColor";
    static constexpr const char* kAmbientFactor = "AmbientFactor";
    static constexpr const char* kDiffuse = "DiffuseColor";
    static constexpr const char* kDiffuseFactor = "DiffuseFactor";
    static constexpr const char* kSpecular = "SpecularColor";
    static constexpr const char* kSpecularFactor = "SpecularFactor";
    static constexpr const char* kShininess = "ShininessExponent";
    static constexpr const char* kBump = "Bump";
    static constexpr const char* kNormalMap = "NormalMap";
    static constexpr const char* kBumpFactor = "BumpFactor";
    static constexpr const char* kTransparentColor = "TransparentColor";
    static constexpr const char* kTransparencyFactor = "TransparencyFactor";
    static constexpr const char* kReflection = "ReflectionColor";
    static constexpr const char* kReflectionFactor = "ReflectionFactor";
    static constexpr const char* kDisplacementColor = "DisplacementColor";
    static constexpr const char* kDisplacementFactor = "DisplacementFactor";
    static constexpr const char* kVectorDisplacementColor = "VectorDisplacementColor";
    static constexpr const char* kVectorDisplacementFactor = "VectorDisplacementFactor";
    /// The shading model of a plain material.
    static constexpr const char* kShadingModelDefault = "Unknown";

    static FbxSurfaceMaterial* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxSurfaceMaterial* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);
    /// Memory and the constructor only (FbxAllocateBareObject).
    static FbxSurfaceMaterial* AllocateBare(FbxManager& manager, const char* name);

    FbxSurfaceMaterial(FbxManager* manager, const char* name);
    ~FbxSurfaceMaterial() override;

    FbxClassId GetClassId() const override { return ClassId; }
    void ConstructProperties(bool forceSet) override;

    FbxPropertyT<FbxString> ShadingModel;
    FbxPropertyT<bool> MultiLayer;
};

}  // namespace orvan
