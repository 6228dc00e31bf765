#pragma once

#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "nodes/node_attribute.h"

namespace orvan {

/// A node attribute that switches between cameras: a default camera index
/// and a list of camera names, which the switcher owns.
class FbxCameraSwitcher : public FbxNodeAttribute {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxCameraSwitcher* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    [[nodiscard]] static FbxCameraSwitcher* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxCameraSwitcher(FbxManager* manager, const char* name);
    ~FbxCameraSwitcher() override;

    FbxClassId GetClassId() const override { return ClassId; }
    FbxNodeAttributeType GetAttributeType() const override { return eFbxAttributeCameraSwitcher; }
    /// With another switcher of exactly this class: the property values and
    /// exactly the other's camera names.
    FbxObject& Copy(const FbxObject& other) override;
    void ConstructProperties(bool forceSet) override;
    /// Frees the names, then the object's own destruction.
    void Destruct(bool recursive) override;

    int GetDefaultCameraIndex() const { return CameraIndex.Get(); }
    void SetDefaultCameraIndex(int index) { CameraIndex.Set(index); }

    /// Appends an owned copy of `name` (null counts as empty); answers its
    /// index, -1 when memory runs out.
    int AddCameraName(const char* name);
    int GetCameraNameCount() const { return mCameraNames.GetCount(); }
    /// The name at `index`, null outside 0..count-1.
    const char* GetCameraName(int index) const;
    /// Destroys every name and frees the list's storage.
    void ClearCameraNames();

    FbxPropertyT<int32_t> CameraIndex;

private:
    FbxArray<FbxString*> mCameraNames;
};

}  // namespace orvan
