/*
 * Registers ten classes, the light, the cameras and their relatives, with the class registry, so
 * that objects of these classes can be made through their ids.
 */
#include "nodes/cached_effect.h"
#include "nodes/camera.h"
#include "nodes/camera_manipulator.h"
#include "nodes/camera_stereo.h"
#include "nodes/camera_switcher.h"
#include "nodes/light.h"
#include "nodes/line.h"
#include "nodes/lod_group.h"
#include "nodes/optical_reference.h"
#include "nodes/sub_div.h"
#include "scene/class_registry.h"

namespace orvan {

// Each call hands over a class key, the address of the class's static ClassId and its Allocate
// function. It is the address that is passed, not the id's value, so the id variable itself must
// outlive the registration, which a static member does. A class added to this group needs its own
// line here.
void FbxBindCameraLightClasses() {
    FbxBindKitClass(kFbxClassLight, &FbxLight::ClassId, &FbxLight::Allocate);
    FbxBindKitClass(kFbxClassCamera, &FbxCamera::ClassId, &FbxCamera::Allocate);
    FbxBindKitClass(kFbxClassCameraStereo, &FbxCameraStereo::ClassId, &FbxCameraStereo::Allocate);
    FbxBindKitClass(kFbxClassCameraSwitcher, &FbxCameraSwitcher::ClassId, &FbxCameraSwitcher::Allocate);
    FbxBindKitClass(kFbxClassLODGroup, &FbxLODGroup::ClassId, &FbxLODGroup::Allocate);
    FbxBindKitClass(kFbxClassOpticalReference, &FbxOpticalReference::ClassId, &FbxOpticalReference::Allocate);
    FbxBindKitClass(kFbxClassCachedEffect, &FbxCachedEffect::ClassId, &FbxCachedEffect::Allocate);
    FbxBindKitClass(kFbxClassLine, &FbxLine::ClassId, &FbxLine::Allocate);
    FbxBindKitClass(kFbxClassSubDiv, &FbxSubDiv::ClassId, &FbxSubDiv::Allocate);
    FbxBindKitClass(kFbxClassCameraManipulator, &FbxCameraManipulator::ClassId, &FbxCameraManipulator::Allocate);
}

}  // namespace orvan
