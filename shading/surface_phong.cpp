/*
 * Extends the Lambert material with specular, shininess and reflection channels. Creation follows
 * the same ClassId route as the other materials, and ConstructProperties runs the whole Lambert
 * chain before adding its own properties.
 */
#include "shading/surface_phong.h"

#include "object/typed_property.h"
#include "scene/data_type_registry.h"
#include "shading/shading_create.h"

namespace orvan {

FbxClassId FbxSurfacePhong::ClassId;

FbxSurfacePhong* FbxSurfacePhong::Create(FbxManager* manager, const char* name) {
    return FbxCreateShadingObject<FbxSurfacePhong>(manager, name);
}

FbxSurfacePhong* FbxSurfacePhong::Create(FbxObject* container, const char* name) {
    return FbxCreateShadingObject<FbxSurfacePhong>(container, name);
}

FbxObject* FbxSurfacePhong::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxSurfacePhong>(manager, name, from);
}

FbxSurfacePhong::FbxSurfacePhong(FbxManager* manager, const char* name) : FbxSurfaceLambert(manager, name) {}

FbxSurfacePhong::~FbxSurfacePhong() = default;

void FbxSurfacePhong::ConstructProperties(bool forceSet) {
    // Makes the inherited channels and ShadingModel, and leaves that name at "Lambert" for the
    // moment.
    FbxSurfaceLambert::ConstructProperties(forceSet);
    using P = FbxTypedProperty;
    constexpr uint32_t kAnim = kFbxPropertyAnimatable;
    FbxDouble3 black, specular;
    black.Set(0.0, 0.0, 0.0);
    specular.Set(0.2, 0.2, 0.2);
    Specular = P::InitDouble3(this, kSpecular, FbxDataTypeColor, specular, forceSet, kAnim);
    SpecularFactor = P::InitDouble(this, kSpecularFactor, FbxDataTypeNumber, 1.0, forceSet, kAnim);
    Shininess = P::InitDouble(this, kShininess, FbxDataTypeNumber, 20.0, forceSet, kAnim);
    Reflection = P::InitDouble3(this, kReflection, FbxDataTypeColor, black, forceSet, kAnim);
    ReflectionFactor = P::InitDouble(this, kReflectionFactor, FbxDataTypeNumber, 1.0, forceSet, kAnim);
    // Has to stay after the Lambert call. SetShadingModelName is not virtual, so the base runs its
    // own version and writes "Lambert"; this later call turns it into "Phong".
    SetShadingModelName();
}

}  // namespace orvan
