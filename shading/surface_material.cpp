/*
 * Makes the base surface material, an object with just a shading model name and a layered flag.
 * Creation runs through the shading templates by ClassId, and ConstructProperties adds the two
 * properties after those of FbxObject. The lighting channels are left to derived classes, which
 * call this ConstructProperties before adding their own.
 */
#include "shading/surface_material.h"

#include "object/typed_property.h"
#include "scene/data_type_registry.h"
#include "shading/shading_create.h"

namespace orvan {

FbxClassId FbxSurfaceMaterial::ClassId;

FbxSurfaceMaterial* FbxSurfaceMaterial::Create(FbxManager* manager, const char* name) {
    return FbxCreateShadingObject<FbxSurfaceMaterial>(manager, name);
}

FbxSurfaceMaterial* FbxSurfaceMaterial::Create(FbxObject* container, const char* name) {
    return FbxCreateShadingObject<FbxSurfaceMaterial>(container, name);
}

FbxObject* FbxSurfaceMaterial::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxSurfaceMaterial>(manager, name, from);
}

FbxSurfaceMaterial* FbxSurfaceMaterial::AllocateBare(FbxManager& manager, const char* name) {
    return FbxAllocateBareObject<FbxSurfaceMaterial>(manager, name);
}

FbxSurfaceMaterial::FbxSurfaceMaterial(FbxManager* manager, const char* name) : FbxObject(manager, name) {}

FbxSurfaceMaterial::~FbxSurfaceMaterial() = default;

void FbxSurfaceMaterial::ConstructProperties(bool forceSet) {
    FbxObject::ConstructProperties(forceSet);
    // Starts as "Unknown"; the Lambert and Phong versions of this method overwrite it once this
    // call has returned.
    ShadingModel = FbxTypedProperty::InitT<FbxString>(this, kShadingModel, FbxDataTypeKString,
                                                      FbxString(kShadingModelDefault), forceSet);
    MultiLayer = FbxTypedProperty::InitBool(this, kMultiLayer, FbxDataTypeBool, false, forceSet);
}

}  // namespace orvan
