/*
 * Keeps a privately owned copy of a weight matrix on an object whose two geometries are not stored
 * but looked up through the connections of its root property. SetValues is where a new matrix
 * comes in, and Copy goes through it too. Objects are made by the manager from ClassId.
 */
#include "geometry/geometry_weighted_map.h"

#include "core/alloc.h"
#include "geometry/geometry.h"
#include "scene/manager.h"

namespace orvan {

FbxClassId FbxGeometryWeightedMap::ClassId;

FbxGeometryWeightedMap* FbxGeometryWeightedMap::CreateInManager(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxGeometryWeightedMap*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxGeometryWeightedMap* FbxGeometryWeightedMap::Create(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    return static_cast<FbxGeometryWeightedMap*>(container->GetManager()->CreateObjectOfClass(ClassId, name, container));
}

FbxObject* FbxGeometryWeightedMap::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxGeometryWeightedMap>(manager, name, from);
}

FbxGeometryWeightedMap::~FbxGeometryWeightedMap() { FbxDestroyAndFree(mValues); }

void FbxGeometryWeightedMap::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    mValues = nullptr;
}

// The pointer is set to null after the free because the destructor frees mValues as well.
void FbxGeometryWeightedMap::Destruct(bool recursive) {
    FbxDestroyAndFree(mValues);
    mValues = nullptr;
    FbxObject::Destruct(recursive);
}

FbxObject& FbxGeometryWeightedMap::Copy(const FbxObject& other) {
    // Copying a map onto itself must stop here: SetValues frees the old matrix before it reads the
    // new one.
    if (!IsDistinctSameClass(&other)) return *this;
    FbxObject::Copy(other);
    // Without memory for the copy the map is left without values.
    (void)SetValues(static_cast<const FbxGeometryWeightedMap&>(other).mValues);
    return *this;
}

bool FbxGeometryWeightedMap::SetValues(const FbxWeightedMapping* mapping) {
    FbxDestroyAndFree(mValues);
    mValues = nullptr;
    if (!mapping) return true;
    const int sources = mapping->GetRowCount(0);
    const int destinations = mapping->GetRowCount(1);
    FbxWeightedMapping* copy = FbxConstructNew<FbxWeightedMapping>(sources, destinations);
    // The row counts are compared to detect a constructor that ran short of memory. For 8 source
    // and 20 destination points, the copy must report 8 and 20 rows before any relation is copied.
    if (!copy || copy->GetRowCount(0) != sources || copy->GetRowCount(1) != destinations || !copy->CopyFrom(*mapping)) {
        FbxDestroyAndFree(copy);
        return false;
    }
    // Stored only once complete, so mValues is either null or a full copy.
    mValues = copy;
    return true;
}

FbxGeometry* FbxGeometryWeightedMap::GetSourceGeometry() const {
    return static_cast<FbxGeometry*>(mRootProperty.GetSrcObjectOfClass(FbxGeometry::ClassId));
}

FbxGeometry* FbxGeometryWeightedMap::GetDestinationGeometry() const {
    return static_cast<FbxGeometry*>(mRootProperty.GetDstObjectOfClass(FbxGeometry::ClassId));
}

}  // namespace orvan
