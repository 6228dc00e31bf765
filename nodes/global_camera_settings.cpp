/*
 * Keeps a scene's seven producer cameras, its default camera name and its camera switcher. One
 * table of standard views drives everything: the constructor makes a camera and a node per table
 * row, restoring the defaults writes the row's values into the camera, and name lookups return the
 * row's index, which is also the camera's slot. Cameras are released through the nodes that hold
 * them, so a camera is stored only once it has a node.
 */
#include "nodes/global_camera_settings.h"

#include <cstring>

#include "io/status.h"
#include "nodes/camera.h"
#include "nodes/camera_switcher.h"
#include "nodes/node.h"
#include "scene/scene.h"

namespace orvan {
namespace {

constexpr int kProducerCount = 7;

/// One producer view, in the order of the record's camera slots.
struct ProducerView {
    const char* mName;
    int32_t mProjection;
    double mPosition[3];
    double mUp[3];
};

constexpr double kFar = 10000.0;

// The row order must match mProducers, whose slots the header's getters read by fixed index. Top
// and Bottom look along Y, so their up vector is -Z: an up vector along Y would be parallel to the
// line of sight.
const ProducerView kProducerViews[kProducerCount] = {
    {"Producer Perspective", FbxCamera::ePerspective, {0.0, 75.0, 300.0}, {0.0, 1.0, 0.0}},
    {"Producer Front", FbxCamera::eOrthogonal, {0.0, 0.0, kFar}, {0.0, 1.0, 0.0}},
    {"Producer Back", FbxCamera::eOrthogonal, {0.0, 0.0, -kFar}, {0.0, 1.0, 0.0}},
    {"Producer Left", FbxCamera::eOrthogonal, {-kFar, 0.0, 0.0}, {0.0, 1.0, 0.0}},
    {"Producer Right", FbxCamera::eOrthogonal, {kFar, 0.0, 0.0}, {0.0, 1.0, 0.0}},
    {"Producer Top", FbxCamera::eOrthogonal, {0.0, kFar, 0.0}, {0.0, 0.0, -1.0}},
    {"Producer Bottom", FbxCamera::eOrthogonal, {0.0, -kFar, 0.0}, {0.0, 0.0, -1.0}},
};

constexpr const char* kSwitcherName = "Camera Switcher";

// Slot index (into kProducerViews) of a producer name, or -1.
int FindProducer(const char* name) {
    for (int i = 0; i < kProducerCount; ++i)
        if (std::strcmp(name, kProducerViews[i].mName) == 0) return i;
    return -1;
}

FbxDouble3 Triple(const double (&values)[3]) { return FbxDouble3{{values[0], values[1], values[2]}}; }

// Reset comes first, as it would undo the values set after it. The focal length is computed from
// the same 40 degrees as the field of view, so the two agree. The position goes both to the camera
// and to its node's translation.
void SetUpProducer(FbxCamera& camera, const ProducerView& view) {
    camera.Reset();
    camera.FieldOfView.Set(40.0);
    camera.FocalLength.Set(camera.ComputeFocalLength(40.0));
    camera.NearPlane.Set(0.1);
    camera.FarPlane.Set(10000.0);
    camera.CameraProjectionType.Set(view.mProjection);
    camera.UpVector.Set(Triple(view.mUp));
    camera.Position.Set(Triple(view.mPosition));
    if (FbxNode* node = camera.GetNode()) {
        node->SetVisibility(false);
        node->Show.Set(false);
        node->LclTranslation.Set(Triple(view.mPosition));
    }
}

// Destroys the node that holds `attribute`, which takes the attribute with it.
void DestroyNodeOf(FbxNodeAttribute* attribute) {
    if (!attribute) return;
    // An attribute without a node is left alone.
    if (FbxNode* node = attribute->GetNode()) node->Destroy(false);
}

}  // namespace

FbxGlobalCameraSettings::FbxGlobalCameraSettings(FbxManager* manager, FbxScene* scene) : mScene(scene) {
    CreateProducerCameras(manager);
}

FbxGlobalCameraSettings::~FbxGlobalCameraSettings() { ClearProducerCameras(); }

// Without a manager every slot stays null, but the default name and viewing mode are still set.
void FbxGlobalCameraSettings::CreateProducerCameras(FbxManager* manager) {
    if (manager) {
        for (int i = 0; i < kProducerCount; ++i) {
            FbxCamera* camera = FbxCamera::Create(manager, "");
            if (!camera) continue;
            FbxNode* node = FbxNode::CreateInManager(manager, kProducerViews[i].mName);
            if (!node) {
                // No node holds this camera yet, and clearing works through nodes, so it has to be
                // destroyed here. Skipping the slot instead of closing the gap keeps the later
                // cameras at their table index.
                camera->Destroy(false);
                continue;
            }
            node->SetNodeAttribute(camera);
            mProducers[i] = camera;
        }
    }
    RestoreDefaultSettings();
}

void FbxGlobalCameraSettings::RestoreDefaultSettings() {
    mDefaultCamera = kProducerViews[0].mName;
    mDefaultViewingMode = 0;
    for (int i = 0; i < kProducerCount; ++i)
        if (FbxCamera* camera = mProducers[i]) SetUpProducer(*camera, kProducerViews[i]);
}

// mScene is not taken over, and the copied name is not looked up in this record's scene.
FbxGlobalCameraSettings& FbxGlobalCameraSettings::operator=(const FbxGlobalCameraSettings& other) {
    if (this == &other) return *this;
    mDefaultCamera = other.mDefaultCamera;
    mDefaultViewingMode = other.mDefaultViewingMode;
    for (int i = 0; i < kProducerCount; ++i) {
        FbxCamera* target = mProducers[i];
        const FbxCamera* from = other.mProducers[i];
        if (target && from) target->Copy(*from);
    }
    return *this;
}

bool FbxGlobalCameraSettings::SetDefaultCamera(const char* name, FbxStatus* status) {
    if (status) status->Clear();
    if (!name || !*name) {
        if (status) status->SetCodeDefaultText(FbxStatus::InvalidParameter);
        return false;
    }
    // The fixed names are tested first, so they are accepted even without a scene.
    bool accepted = FindProducer(name) >= 0 || std::strcmp(name, kSwitcherName) == 0;
    if (!accepted && mScene) {
        // The search runs over the objects connected to the scene's root property, not down the
        // node tree, and stops at the first node with exactly this name.
        const FbxProperty& root = mScene->GetRootProperty();
        const int count = root.GetSrcObjectCount();
        for (int i = 0; i < count && !accepted; ++i) {
            FbxObject* source = root.GetSrcObject(i);
            accepted = source && source->GetClassId().Is(FbxNode::ClassId) && std::strcmp(source->GetName(), name) == 0;
        }
    }
    if (!accepted) {
        if (status) status->SetCode(FbxStatus::UnknownError, "Unable to find specified camera");
        return false;
    }
    mDefaultCamera = name;
    return true;
}

void FbxGlobalCameraSettings::SetCameraSwitcher(FbxCameraSwitcher* switcher) {
    // Without this test, setting the same switcher again would destroy its node and then keep the
    // pointer.
    if (switcher == mSwitcher) return;
    DestroyNodeOf(mSwitcher);
    mSwitcher = switcher;
}

bool FbxGlobalCameraSettings::CopyProducerCamera(const char* name, const FbxCamera* camera) {
    if (!name || !*name || !camera) return false;
    const int index = FindProducer(name);
    if (index < 0) return false;
    FbxCamera* target = mProducers[index];
    if (!target) return false;
    target->Copy(*camera);
    return true;
}

bool FbxGlobalCameraSettings::IsProducerCamera(const FbxCamera* camera) const {
    // Slots without a camera are null, so a null argument would otherwise match one of them.
    if (!camera) return false;
    for (const FbxCamera* producer : mProducers)
        if (producer == camera) return true;
    return false;
}

// Each pointer is nulled after its node is destroyed, so a second call, such as the destructor's
// after an explicit one, finds nothing to destroy.
void FbxGlobalCameraSettings::ClearProducerCameras() {
    for (FbxCamera*& producer : mProducers) {
        DestroyNodeOf(producer);
        producer = nullptr;
    }
    DestroyNodeOf(mSwitcher);
    mSwitcher = nullptr;
}

}  // namespace orvan
