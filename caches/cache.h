#pragma once

#include <cstdint>

#include "core/fbx_string.h"
#include "object/object.h"
#include "object/property.h"

namespace orvan {

class FbxStatus;
struct FbxCacheImpl;

/// The kind of file a cache stands for, the value of "CacheFileType".
/// Values above 3 are no known kind.
enum FbxCacheFileType : int32_t {
    FbxCacheFileNone = 0,
    FbxCacheFilePC2 = 1,      ///< ".pc2"
    FbxCacheFileMC = 2,       ///< ".xml" description with "mc" or "mcx" data files
    FbxCacheFileAlembic = 3,  ///< ".abc", reading only
};

/// A vertex cache on disk as a scene object: its file names and kind are
/// properties (so that FBX files carry them). Caches are made by the manager
/// and owned by it; handles given out are borrowed.
class FbxCache : public FbxObject {
public:
    static FbxClassId ClassId;

    /// A new cache in `manager`; null without a manager, when the class is
    /// not bound (FbxBindCacheClasses) or when memory runs out.
    [[nodiscard]] static FbxCache* Create(FbxManager* manager, const char* name);
    /// The same in the container's manager, joined to the container; null
    /// when the container is null or has no manager.
    [[nodiscard]] static FbxCache* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxCache(FbxManager* manager, const char* name);
    ~FbxCache() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// Object construction, an empty read buffer and a closed cache; a cache
    /// not made as a copy starts with file type 0.
    void Construct(const FbxObject* from) override;
    /// "CacheFileName" "", "CacheAbsoluteFileName" "", "CacheFileType" 0.
    void ConstructProperties(bool forceSet) override;
    /// Drops an open file without writing a description, then the buffers.
    void Destruct(bool recursive) override;

    // ---- Files and properties
    /// Sets "CacheFileName" then "CacheAbsoluteFileName" (null: empty); false,
    /// with code 2 in the status, when a value could not be stored.
    [[nodiscard]] bool SetCacheFileName(const char* relativeName, const char* absoluteName,
                                        FbxStatus* status = nullptr);
    void GetCacheFileName(FbxString& relativeName, FbxString& absoluteName) const;
    [[nodiscard]] bool SetCacheFileType(FbxCacheFileType type, FbxStatus* status = nullptr);
    FbxCacheFileType GetCacheFileType() const;

    FbxPropertyT<FbxString> CacheFileName;
    FbxPropertyT<FbxString> CacheAbsoluteFileName;
    FbxPropertyT<int32_t> CacheFileType;

private:
    FbxCacheImpl* mImpl;
};

/// Gives the cache class its allocator; called once at start-up from
/// FbxBindBuiltInWriters (the model cannot reach this folder). Calling it
/// again changes nothing.
void FbxBindCacheClasses();

}  // namespace orvan
