#pragma once

#include <cstdint>

#include "core/fbx_string.h"
#include "object/property_handle.h"

namespace orvan {

class FbxManager;
class FbxObject;

/// Creates, constructs and returns a new object of a class in `manager`
/// (null when it cannot); `from` is the object to reference, or null.
using FbxObjectCreateProc = FbxObject* (*)(FbxManager& manager, const char* name, const FbxObject* from);

/// The record behind a class id; one per registered class, from FbxMalloc.
struct FbxClassIdInfo {
    FbxString mName;
    FbxClassIdInfo* mParent;
    FbxObjectCreateProc mAllocator;
    FbxString mFileTypeName;
    FbxString mFileSubTypeName;
    FbxString mObjectTypePrefix;
    /// The class-level root property; invalid while the class has no instance.
    FbxPropertyHandle mClassRootProperty;
    /// Constructed and not yet destructed objects of exactly this class.
    int32_t mInstanceCount;
};

/// The run-time identity of a registered class: one pointer to its record,
/// or null for the empty id. Ids are equal when they share the record;
/// copies never own it, and only Destroy frees it.
class FbxClassId {
public:
    // Constant-initialised, so the static ClassId members of the classes need
    // no static constructor: the registry fills them at set-up.
    constexpr FbxClassId() : mInfo(nullptr) {}
    constexpr explicit FbxClassId(FbxClassIdInfo* info) : mInfo(info) {}
    /// A new record (empty id when memory runs out). Null names give empty
    /// texts; an empty parent gives a class without parent.
    FbxClassId(const char* name, const FbxClassId& parent, FbxObjectCreateProc allocator,
               const char* fileTypeName = nullptr, const char* fileSubTypeName = nullptr);

    /// Frees the record and empties this id; every copy then dangles.
    void Destroy();

    bool IsValid() const { return mInfo != nullptr; }
    FbxClassIdInfo* GetClassIdInfo() const { return mInfo; }
    /// "" for the empty id.
    const char* GetName() const;
    FbxClassId GetParent() const;
    /// This class is `other` or derives from it; false when either is empty.
    bool Is(const FbxClassId& other) const;
    bool IsEqual(const FbxClassId& other) const { return mInfo == other.mInfo; }
    bool IsNotEqual(const FbxClassId& other) const { return mInfo != other.mInfo; }
    bool operator==(const FbxClassId& other) const { return mInfo == other.mInfo; }
    bool operator!=(const FbxClassId& other) const { return mInfo != other.mInfo; }

    /// A new object through the class's allocator; null without one.
    FbxObject* Create(FbxManager& manager, const char* name, const FbxObject* from) const;
    bool SetAllocator(FbxObjectCreateProc allocator);

    /// With `askParent`, an empty name is taken from the nearest ancestor
    /// that has one (the topmost's, possibly empty, when none has).
    const char* GetFileTypeName(bool askParent = false) const;
    /// Not inherited.
    const char* GetFileSubTypeName() const;
    bool SetFileTypeName(const char* text);
    bool SetFileSubTypeName(const char* text);
    /// The nearest non-empty prefix of the class and its ancestors.
    const char* GetObjectTypePrefix() const;
    void SetObjectTypePrefix(const char* text);

    /// The handle in the record, to read or replace; null for the empty id.
    FbxPropertyHandle* GetClassRootPropertyHandle() const;
    /// The new instance count; 0 for the empty id.
    int ClassInstanceIncRef();
    int ClassInstanceDecRef();
    int GetInstanceCount() const;

private:
    FbxClassIdInfo* mInfo;
};

}  // namespace orvan
