#pragma once

#include <cstdint>

#include "core/fbx_string.h"

namespace orvan {

class FbxCamera;
class FbxCameraSwitcher;
class FbxManager;
class FbxScene;
class FbxStatus;

/// The seven producer cameras of a scene (perspective and six orthographic
/// views), the default camera name, a viewing mode and an optional camera
/// switcher. The scene owns the record; the record owns the producer
/// camera nodes (never children of the root node) and the switcher's node.
class FbxGlobalCameraSettings {
public:
    /// Creates the producer cameras through `manager`; a camera that cannot
    /// be made stays null.
    FbxGlobalCameraSettings(FbxManager* manager, FbxScene* scene);
    ~FbxGlobalCameraSettings();
    FbxGlobalCameraSettings(const FbxGlobalCameraSettings&) = delete;
    /// Copies the name and viewing mode and, camera by camera, the producer
    /// cameras present on both sides; the switcher is not copied.
    FbxGlobalCameraSettings& operator=(const FbxGlobalCameraSettings& other);
    void Copy(const FbxGlobalCameraSettings& other) { *this = other; }

    /// Name "Producer Perspective", viewing mode 0 and every producer camera
    /// set back to its standard view; the switcher is kept.
    void RestoreDefaultSettings();

    /// Accepts a producer name, "Camera Switcher" or the name of a node of
    /// the scene; code 3 for a null or empty name, code 1 "Unable to find
    /// specified camera" otherwise, the stored name unchanged.
    bool SetDefaultCamera(const char* name, FbxStatus* status = nullptr);
    const char* GetDefaultCamera() const { return mDefaultCamera.Buffer(); }
    /// Stored as given; only 0 has a meaning here.
    void SetDefaultViewingMode(int mode) { mDefaultViewingMode = mode; }
    int GetDefaultViewingMode() const { return mDefaultViewingMode; }

    FbxCamera* GetCameraProducerPerspective() const { return mProducers[0]; }
    FbxCamera* GetCameraProducerFront() const { return mProducers[1]; }
    FbxCamera* GetCameraProducerBack() const { return mProducers[2]; }
    FbxCamera* GetCameraProducerLeft() const { return mProducers[3]; }
    FbxCamera* GetCameraProducerRight() const { return mProducers[4]; }
    FbxCamera* GetCameraProducerTop() const { return mProducers[5]; }
    FbxCamera* GetCameraProducerBottom() const { return mProducers[6]; }

    FbxCameraSwitcher* GetCameraSwitcher() const { return mSwitcher; }
    /// Destroys the node of the previous switcher (when it has one), then
    /// keeps `switcher`, whose node the record owns from now on.
    void SetCameraSwitcher(FbxCameraSwitcher* switcher);

    /// Copies `camera` into the producer camera of that name; false for a
    /// null or empty name, a null camera, an unknown name or a missing
    /// producer camera.
    bool CopyProducerCamera(const char* name, const FbxCamera* camera);
    /// True when `camera` is one of the seven (never for null).
    bool IsProducerCamera(const FbxCamera* camera) const;

    /// Destroys the nodes of the producer cameras and of the switcher and
    /// clears every pointer.
    void ClearProducerCameras();

private:
    void CreateProducerCameras(FbxManager* manager);

    FbxScene* mScene;
    FbxString mDefaultCamera;
    int32_t mDefaultViewingMode = 0;
    /// Perspective, Front, Back, Left, Right, Top, Bottom.
    FbxCamera* mProducers[7] = {};
    FbxCameraSwitcher* mSwitcher = nullptr;
};

}  // namespace orvan
