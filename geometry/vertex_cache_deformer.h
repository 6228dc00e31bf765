#pragma once

#include <cstdint>

#include "core/fbx_string.h"
#include "geometry/deformer.h"
#include "object/property.h"

namespace orvan {

class FbxCache;
class FbxStringList;

/// A deformer that plays recorded per-vertex data from its cache, its one
/// source of the cache class, onto the geometry it is added to. The cache
/// class lives above this folder, so it is reached only through the
/// connection and the class registry.
class FbxVertexCacheDeformer : public FbxDeformer {
public:
    enum ECacheChannelType { ePositions = 0, eNormals = 1, eUVs = 2, eUserDefined = 3 };

    static FbxClassId ClassId;

    static FbxVertexCacheDeformer* Create(FbxManager* manager, const char* name);
    static FbxVertexCacheDeformer* CreateInManager(FbxManager* manager, const char* name) {
        return Create(manager, name);
    }
    static FbxVertexCacheDeformer* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxVertexCacheDeformer(FbxManager* manager, const char* name) : FbxDeformer(manager, name) {}

    FbxClassId GetClassId() const override { return ClassId; }
    /// "ChannelName" "", "Active" true, "CacheSet" "FbxCacheExport",
    /// "ChannelType" 0 with its four labels, in this order.
    void ConstructProperties(bool forceSet) override;
    void GetTypeFlags(FbxStringList& flags) const override;
    EDeformerType GetDeformerType() const override { return eVertexCache; }
    /// The property values, then the other deformer's cache when it has one.
    FbxObject& Copy(const FbxObject& other) override;

    /// Replaces the cache; null keeps the current one.
    void SetCache(FbxCache* cache);
    /// The first cache source, or null.
    FbxCache* GetCache() const;

    FbxPropertyT<FbxString> ChannelName;
    FbxPropertyT<bool> Active;
    FbxPropertyT<FbxString> CacheSet;
    FbxPropertyT<int32_t> ChannelType;
};

}  // namespace orvan
