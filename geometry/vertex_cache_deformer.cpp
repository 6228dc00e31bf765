/*
 * Defines a deformer whose settings are four properties and whose cache is held as a source
 * connection on its root property, not as a pointer member. SetCache, GetCache and, through them,
 * Copy find that connection with the same class criteria, so sources of other classes are left
 * alone.
 */
#include "geometry/vertex_cache_deformer.h"

#include "core/string_list.h"
#include "object/criteria.h"
#include "object/typed_property.h"
#include "scene/class_registry.h"
#include "scene/data_type_registry.h"

namespace orvan {

FbxClassId FbxVertexCacheDeformer::ClassId;

namespace {

FbxCriteria CacheCriteria() { return FbxCriteria::ObjectType(FbxGetKitClassId(kFbxClassCache)); }

}  // namespace

FbxVertexCacheDeformer* FbxVertexCacheDeformer::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxVertexCacheDeformer*>(FbxCreateInManager(ClassId, manager, name));
}

FbxVertexCacheDeformer* FbxVertexCacheDeformer::Create(FbxObject* container, const char* name) {
    return static_cast<FbxVertexCacheDeformer*>(FbxCreateInContainer(ClassId, container, name));
}

FbxObject* FbxVertexCacheDeformer::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxVertexCacheDeformer>(manager, name, from);
}

void FbxVertexCacheDeformer::ConstructProperties(bool forceSet) {
    FbxDeformer::ConstructProperties(forceSet);
    using P = FbxTypedProperty;
    // Labels are indexed by ECacheChannelType, so eUVs = 2 shows "UVs"; a new enum value needs its
    // label at the same position and a larger count below.
    static const char* const kChannelTypes[] = {"Positions", "Normals", "UVs", "UserDefined"};
    ChannelName = P::InitT<FbxString>(this, "ChannelName", FbxDataTypeKString, FbxString(), forceSet);
    Active = P::InitBool(this, "Active", FbxDataTypeBool, true, forceSet);
    CacheSet = P::InitT<FbxString>(this, "CacheSet", FbxDataTypeKString, FbxString("FbxCacheExport"), forceSet);
    ChannelType = P::InitEnum(this, "ChannelType", ePositions, forceSet, kChannelTypes, 4);
}

void FbxVertexCacheDeformer::GetTypeFlags(FbxStringList& flags) const { (void)flags.Add("Deformer"); }  // void interface: short when memory runs out

FbxObject& FbxVertexCacheDeformer::Copy(const FbxObject& other) {
    if (!IsDistinctSameClass(&other)) return *this;
    FbxDeformer::Copy(other);
    // Both deformers then share one cache object; if the other has none, this one keeps its own.
    SetCache(static_cast<const FbxVertexCacheDeformer&>(other).GetCache());
    return *this;
}

void FbxVertexCacheDeformer::SetCache(FbxCache* cache) {
    if (!cache) return;
    // Old links go first because GetCache takes source 0, which could otherwise still be the
    // former cache.
    mRootProperty.DisconnectAllSrcObjectByCriteria(CacheCriteria());
    (void)mRootProperty.ConnectSrcObject(reinterpret_cast<FbxObject*>(cache));  // void setter: a refused link leaves it unset
}

FbxCache* FbxVertexCacheDeformer::GetCache() const {
    if (!FbxGetKitClassId(kFbxClassCache).IsValid()) return nullptr;
    // FbxCache is only forward-declared here, so the cast adjusts no address.
    return reinterpret_cast<FbxCache*>(mRootProperty.GetSrcObjectByCriteria(CacheCriteria(), 0));
}

}  // namespace orvan
