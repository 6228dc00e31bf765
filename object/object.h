#pragma once

#include <cstdint>

#include "core/object_name_record.h"
#include "object/class_id.h"
#include "object/property.h"

namespace orvan {

class FbxManager;

/// The base of every registered class: a name, a class identity, flags and
/// a root property under which the object's properties live. Objects are
/// made through their class's allocator and owned by their manager.
class FbxObject {
public:
    /// Object flags.
    static constexpr uint32_t kInitialized = 0x01;
    static constexpr uint32_t kSystem = 0x02;
    static constexpr uint32_t kSavable = 0x04;
    static constexpr uint32_t kContentLoaded = 0x20;

    /// The class id of FbxObject itself, filled by the class registration.
    static FbxClassId ClassId;

    /// Both names start as `name` (null: empty); flags 0x24; no root
    /// property until construction gives the object its page.
    FbxObject(FbxManager* manager, const char* name);
    virtual ~FbxObject();
    FbxObject(const FbxObject&) = delete;
    FbxObject& operator=(const FbxObject&) = delete;

    /// The class's static class id; every registered class overrides it.
    virtual FbxClassId GetClassId() const { return ClassId; }
    /// The id the object was created under, else the static one.
    FbxClassId GetRuntimeClassId() const { return mRuntimeClassId.IsValid() ? mRuntimeClassId : GetClassId(); }
    void SetRuntimeClassId(const FbxClassId& classId) { mRuntimeClassId = classId; }
    /// The runtime class is `classId` or derives from it.
    bool IsRuntime(const FbxClassId& classId) const { return GetRuntimeClassId().Is(classId); }

    const char* GetName() const { return mName.GetName(); }
    /// Sets the current name; the initial name is kept.
    void SetName(const char* name) { mName.SetName(name); }
    FbxManager* GetManager() const { return mManager; }

    /// Whether any of `flags` is set.
    bool GetObjectFlags(uint32_t flags) const { return (mObjectFlags & flags) != 0; }
    /// Sets or clears `flags`; answers the new flags.
    uint32_t SetObjectFlags(uint32_t flags, bool value);

    FbxProperty& GetRootProperty() { return mRootProperty; }
    const FbxProperty& GetRootProperty() const { return mRootProperty; }
    /// The object whose page this object's page inherits from (a reference
    /// clone's source), or null.
    FbxObject* GetReferencedObject() const;
    bool IsReferencing() const { return GetReferencedObject() != nullptr; }

    /// Told of every connect and disconnect at both ends, in the order of
    /// the connection protocol; a false answer to a request vetoes it.
    virtual bool ConnectNotify(const FbxConnectEvent& event);
    /// Told before a value is set (kFbxPropertyNotifyAboutToSet: false
    /// vetoes), after it was set, and before it is read (false refuses the
    /// read), while the object is initialized.
    virtual bool PropertyNotify(int kind, FbxProperty& property);

protected:
    FbxProperty mRootProperty;

private:
    FbxObjectNameRecord mName;
    FbxClassId mRuntimeClassId;
    FbxManager* mManager;
    uint32_t mObjectFlags;
};

}  // namespace orvan
