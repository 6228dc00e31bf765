/*
 * Connects cache objects to a node attribute as sources of its root property and finds them again
 * by class. SetCache makes the connection, and the getters query the connections each time instead
 * of keeping a pointer, so they reflect connections changed elsewhere. Copy goes through SetCache,
 * so both effects end up sharing one cache object.
 */
#include "nodes/cached_effect.h"

#include "core/string_list.h"
#include "object/criteria.h"
#include "object/typed_property.h"
#include "scene/class_registry.h"

namespace orvan {

FbxClassId FbxCachedEffect::ClassId;

namespace {

FbxCriteria CacheCriteria() {
    return FbxCriteria::ObjectType(FbxGetKitClassId(kFbxClassCache));
}

}  // namespace

FbxCachedEffect* FbxCachedEffect::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxCachedEffect*>(CreateOfClass(ClassId, manager, name));
}

FbxCachedEffect* FbxCachedEffect::Create(FbxObject* container, const char* name) {
    return static_cast<FbxCachedEffect*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxCachedEffect::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxCachedEffect>(manager, name, from);
}

FbxCachedEffect::FbxCachedEffect(FbxManager* manager, const char* name) : FbxNodeAttribute(manager, name) {}

FbxCachedEffect::~FbxCachedEffect() = default;

void FbxCachedEffect::ConstructProperties(bool forceSet) {
    FbxNodeAttribute::ConstructProperties(forceSet);
    Category = FbxTypedProperty::InitEnum(this, "Category", 3, forceSet, nullptr, 0);
}

const char* FbxCachedEffect::GetTypeName() const {
    return GetObjectFlags(FbxObject::kSavable) ? "CachedEffect" : "Null";
}

void FbxCachedEffect::GetTypeFlags(FbxStringList& flags) const {
    (void)flags.Add(GetObjectFlags(FbxObject::kSavable) ? "Cached_Effect" : "Null");  // a void query: a flag the list cannot hold is left out
}

FbxObject& FbxCachedEffect::Copy(const FbxObject& other) {
    if (!IsDistinctSameClass(&other)) return *this;
    FbxObject::Copy(other);
    const FbxCachedEffect& effect = static_cast<const FbxCachedEffect&>(other);
    SetCache(effect.GetCache(), effect.GetCategory());
    return *this;
}

void FbxCachedEffect::SetCache(FbxCache* cache, int category) {
    Category.Set(category);
    // A null cache changes the category only; a cache connected earlier stays connected.
    if (!cache) return;
    // Old caches must go first, since GetCache answers the one at index 0 and would otherwise go
    // on finding an earlier one.
    mRootProperty.DisconnectAllSrcObjectByCriteria(CacheCriteria());
    (void)mRootProperty.ConnectSrcObject(reinterpret_cast<FbxObject*>(cache));  // void interface; GetCache tells
}

FbxCache* FbxCachedEffect::GetCache() const {
    return GetCacheAt(0);
}

int FbxCachedEffect::GetCacheCount() const {
    // Without a registered cache class there is nothing to filter by, so the count is 0 and
    // GetCacheAt then answers null for every index.
    if (!FbxGetKitClassId(kFbxClassCache).IsValid()) return 0;
    return mRootProperty.GetSrcObjectCountByCriteria(CacheCriteria());
}

FbxCache* FbxCachedEffect::GetCacheAt(int index) const {
    if (index < 0 || index >= GetCacheCount()) return nullptr;
    return reinterpret_cast<FbxCache*>(mRootProperty.GetSrcObjectByCriteria(CacheCriteria(), index));
}

}  // namespace orvan
