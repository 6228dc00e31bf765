/*
 * Defines a geometry class that adds no data to its base: both Create overloads pass ClassId to
 * CreateOfClass, and Allocate builds the instance.
 */
#include "shading/procedural_geometry.h"

namespace orvan {

FbxClassId FbxProceduralGeometry::ClassId;

FbxProceduralGeometry* FbxProceduralGeometry::Create(FbxManager* manager, const char* name) {
    // Unchecked downcast: it holds only while ClassId stands for this class or one derived from
    // it.
    return static_cast<FbxProceduralGeometry*>(CreateOfClass(ClassId, manager, name));
}

FbxProceduralGeometry* FbxProceduralGeometry::Create(FbxObject* container, const char* name) {
    return static_cast<FbxProceduralGeometry*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxProceduralGeometry::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxProceduralGeometry>(manager, name, from);
}

FbxProceduralGeometry::~FbxProceduralGeometry() = default;

}  // namespace orvan
