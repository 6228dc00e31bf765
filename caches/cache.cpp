#include "caches/cache.h"

#include "caches/cache_impl.h"
#include "core/alloc.h"
#include "io/status.h"
#include "object/typed_property.h"
#include "scene/class_registry.h"
#include "scene/manager.h"

namespace orvan {

FbxClassId FbxCache::ClassId;

void FbxBindCacheClasses() {
    FbxBindKitClass(kFbxClassCache, &FbxCache::ClassId, &FbxCache::Allocate);
}

FbxCache* FbxCache::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxCache*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxCache* FbxCache::Create(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    return static_cast<FbxCache*>(container->GetManager()->CreateObjectOfClass(ClassId, name, container));
}

FbxObject* FbxCache::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxCache>(manager, name, from);
}

FbxCache::FbxCache(FbxManager* manager, const char* name) : FbxObject(manager, name), mImpl(nullptr) {}

FbxCache::~FbxCache() = default;

void FbxCache::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    // A missing state counts as a failed allocation, which the allocator
    // sees: the cache is then never handed out.
    mImpl = FbxConstructNew<FbxCacheImpl>();
    if (!from) (void)CacheFileType.Set(FbxCacheFileNone);  // the default the properties already hold
}

void FbxCache::ConstructProperties(bool forceSet) {
    FbxObject::ConstructProperties(forceSet);
    using P = FbxTypedProperty;
    CacheFileName = P::InitT<FbxString>(this, "CacheFileName", FbxDataTypeKString, FbxString(), forceSet);
    CacheAbsoluteFileName =
        P::InitT<FbxString>(this, "CacheAbsoluteFileName", FbxDataTypeKString, FbxString(), forceSet);
    CacheFileType = P::InitEnum(this, "CacheFileType", FbxCacheFileNone, forceSet, nullptr, 0);
}

void FbxCache::Destruct(bool recursive) {
    if (mImpl) {
        FbxFree(mImpl->mPC2Buffer);
        FbxFree(mImpl->mReadBuffer);
        FbxFree(mImpl->mReadFloats);
        FbxDestroyAndFree(mImpl);
        mImpl = nullptr;
    }
    FbxObject::Destruct(recursive);
}

bool FbxCache::SetCacheFileName(const char* relativeName, const char* absoluteName, FbxStatus* status) {
    if (status) status->Clear();
    const FbxString relative(relativeName ? relativeName : "");
    const FbxString absolute(absoluteName ? absoluteName : "");
    if (CacheFileName.Set(relative) && CacheAbsoluteFileName.Set(absolute) &&
        CacheFileName.Get() == relative && CacheAbsoluteFileName.Get() == absolute)
        return true;
    if (status) status->SetCode(FbxStatus::InsufficientMemory);
    return false;
}

void FbxCache::GetCacheFileName(FbxString& relativeName, FbxString& absoluteName) const {
    relativeName = CacheFileName.Get();
    absoluteName = CacheAbsoluteFileName.Get();
}

bool FbxCache::SetCacheFileType(FbxCacheFileType type, FbxStatus* status) {
    if (status) status->Clear();
    if (CacheFileType.Set(type)) return true;
    if (status) status->SetCode(FbxStatus::UnknownError);
    return false;
}

FbxCacheFileType FbxCache::GetCacheFileType() const {
    return static_cast<FbxCacheFileType>(CacheFileType.Get());
}

}  // namespace orvan
