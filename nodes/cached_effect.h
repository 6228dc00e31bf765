#pragma once

#include <cstdint>

#include "nodes/node_attribute.h"

namespace orvan {

class FbxCache;

/// A node attribute that binds a cache object (joined to it as a source,
/// owned by the manager) with a category.
class FbxCachedEffect : public FbxNodeAttribute {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxCachedEffect* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    [[nodiscard]] static FbxCachedEffect* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxCachedEffect(FbxManager* manager, const char* name);
    ~FbxCachedEffect() override;

    FbxClassId GetClassId() const override { return ClassId; }
    FbxNodeAttributeType GetAttributeType() const override { return eFbxAttributeCachedEffect; }
    /// With another effect of exactly this class: the property values, then
    /// the other's cache and category.
    FbxObject& Copy(const FbxObject& other) override;
    void ConstructProperties(bool forceSet) override;
    /// "CachedEffect" while object flag 4 is set, else "Null".
    const char* GetTypeName() const override;
    /// "Cached_Effect" while object flag 4 is set, else "Null".
    void GetTypeFlags(FbxStringList& flags) const override;

    int GetCategory() const { return Category.Get(); }
    /// Stores the category; a non-null cache replaces every connected one.
    void SetCache(FbxCache* cache, int category);
    /// The first connected cache, or null.
    FbxCache* GetCache() const;
    int GetCacheCount() const;
    /// Null outside 0..count-1.
    FbxCache* GetCacheAt(int index) const;

    FbxPropertyT<int32_t> Category;
};

}  // namespace orvan
