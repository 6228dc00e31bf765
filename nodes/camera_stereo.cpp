/*
 * Models a stereo camera rig: it creates the rig's properties, links the rig to two eye cameras,
 * and works out where each eye stands and how far its film is shifted. The left and right methods
 * are thin wrappers that pass a side of -1 or 1 to a shared routine. Matrices and film offsets are
 * computed from the current property values on each call and returned, not written to the eye
 * cameras. Both eyes have to be set before ConnectProperties can link anything, and a film offset
 * needs its own eye; the matrices need neither.
 */
#include "nodes/camera_stereo.h"

#include <cmath>

#include "core/string_list.h"
#include "nodes/node.h"
#include "object/typed_property.h"
#include "scene/class_registry.h"
#include "scene/data_type_registry.h"

namespace orvan {

FbxClassId FbxCameraStereo::ClassId;

namespace {

// The order follows FbxCameraStereoMode, because the position in this list is the stored value: 2
// is both "Off-axis" and eFbxStereoOffAxis.
const char* const kStereoLabels[] = {"None", "Converged", "Off-axis", "Parallel"};

constexpr double kStereoRadToDeg = 57.29577951308232;
// Millimetres of focal length per inch of film offset, doubled.
constexpr double kOffAxisScale = 50.8;
constexpr double kLeft = -1.0;
constexpr double kRight = 1.0;

// The lens and film properties that the rig drives in both eye cameras.
const char* const kDrivenProperties[] = {"FocalLength", "FarPlane",   "NearPlane",
                                         "FilmWidth",   "FilmHeight", "FilmSqueezeRatio"};

FbxCamera* EyeCamera(const FbxProperty& property) {
    FbxObject* source = property.GetReferencedObject();
    // The reference property is declared for objects in general, so the class check has to come
    // before the downcast. An empty reference and a non-camera both end as null.
    if (!source || !source->IsRuntime(FbxCamera::ClassId)) return nullptr;
    return static_cast<FbxCamera*>(source);
}

}  // namespace

FbxCameraStereo* FbxCameraStereo::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxCameraStereo*>(CreateOfClass(ClassId, manager, name));
}

FbxCameraStereo* FbxCameraStereo::Create(FbxObject* container, const char* name) {
    return static_cast<FbxCameraStereo*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxCameraStereo::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxCameraStereo>(manager, name, from);
}

FbxCameraStereo::FbxCameraStereo(FbxManager* manager, const char* name) : FbxCamera(manager, name) {}

FbxCameraStereo::~FbxCameraStereo() = default;

void FbxCameraStereo::ConstructProperties(bool forceSet) {
    FbxCamera::ConstructProperties(forceSet);
    using P = FbxTypedProperty;
    constexpr uint32_t kAnim = kFbxPropertyAnimatable;
    // The default 0 is eFbxStereoNone, and the 4 has to match the number of entries in
    // kStereoLabels.
    Stereo = P::InitEnum(this, "Stereo", 0, forceSet, kStereoLabels, 4);
    InteraxialSeparation =
        P::InitDouble(this, "InteraxialSeparation", FbxDataTypeNumber, 0.0, forceSet, kAnim);
    ZeroParallax = P::InitDouble(this, "ZeroParallax", FbxDataTypeNumber, 0.0, forceSet, kAnim);
    ToeInAdjust = P::InitDouble(this, "ToeInAdjust", FbxDataTypeNumber, 0.0, forceSet, kAnim);
    FilmOffsetRightCam = P::InitDouble(this, "FilmOffsetRightCam", FbxDataTypeNumber, 0.0, forceSet, kAnim);
    FilmOffsetLeftCam = P::InitDouble(this, "FilmOffsetLeftCam", FbxDataTypeNumber, 0.0, forceSet, kAnim);
    RightCamera = P::Init(this, "RightCamera", FbxDataTypeObject, nullptr, kFbxTypeReference, forceSet, 0);
    LeftCamera = P::Init(this, "LeftCamera", FbxDataTypeObject, nullptr, kFbxTypeReference, forceSet, 0);
    PrecompFileName = P::InitT<FbxString>(this, "PrecompFileName", FbxDataTypeKString, FbxString(), forceSet);
    RelativePrecompFileName =
        P::InitT<FbxString>(this, "RelativePrecompFileName", FbxDataTypeKString, FbxString(), forceSet);
}

void FbxCameraStereo::GetTypeFlags(FbxStringList& flags) const {
    (void)flags.Add("CameraStereo");  // a void query: a flag the list cannot hold is left out
}

void FbxCameraStereo::Reset() {
    ResetPropertiesToClassDefaults();
}

// A failed connection is reported, not answered as a success.
bool FbxCameraStereo::SetLeftCamera(FbxCamera* camera) {
    return LeftCamera.SetReferencedObject(camera);
}

bool FbxCameraStereo::SetRightCamera(FbxCamera* camera) {
    return RightCamera.SetReferencedObject(camera);
}

FbxCamera* FbxCameraStereo::GetLeftCamera() const {
    return EyeCamera(LeftCamera);
}

FbxCamera* FbxCameraStereo::GetRightCamera() const {
    return EyeCamera(RightCamera);
}

bool FbxCameraStereo::ConnectProperties() {
    // Both eyes are checked before the first connection, so a rig with only one eye is left
    // untouched.
    FbxCamera* eyes[] = {GetLeftCamera(), GetRightCamera()};
    if (!eyes[0] || !eyes[1]) return false;
    for (FbxCamera* eye : eyes) {
        for (const char* name : kDrivenProperties) {
            FbxProperty target = eye->FindProperty(name);
            // The rig's property is the source and the eye's property of the same name the
            // destination. The first refusal ends both loops, and links made before it stay in
            // place.
            if (!target.ConnectSrcProperty(FindProperty(name))) return false;
        }
    }
    return true;
}

FbxAffineMatrix FbxCameraStereo::EyeLocalMatrix(double side) const {
    FbxVector4 translation(0.0, 0.0, 0.0, 1.0);
    FbxVector4 rotation(0.0, 0.0, 0.0, 1.0);
    const FbxVector4 scaling(1.0, 1.0, 1.0, 1.0);
    const int mode = Stereo.Get();
    const double separation = InteraxialSeparation.Get();
    // Each eye moves half the separation along X: with a separation of 6 the left eye sits at -3
    // and the right eye at 3.
    if (mode != eFbxStereoNone) translation[0] = separation * 0.5 * side;
    // Off-axis eyes turn by the toe-in alone; their convergence comes from the film shift in
    // EyeFilmOffsetX.
    if (mode == eFbxStereoOffAxis) rotation[1] = side * ToeInAdjust.Get();
    if (mode == eFbxStereoConverged) {
        // A zero parallax distance would divide by zero: the eyes then
        // converge at infinity, as parallel ones do.
        const double parallax = ZeroParallax.Get();
        // Half the separation over the parallax distance is the tangent of the turn. Separation 6
        // and parallax 100 give atan(0.03), about 1.72 degrees, so without toe-in the left eye
        // turns by -1.72 and the right by 1.72.
        const double angle =
            parallax != 0.0 ? std::atan(separation / (parallax * 2.0)) * kStereoRadToDeg : 0.0;
        rotation[1] = side * (angle + ToeInAdjust.Get());
    }
    return FbxAffineMatrix(translation, rotation, scaling);
}

FbxAffineMatrix FbxCameraStereo::GetLeftCameraLocalMatrix() const {
    return EyeLocalMatrix(kLeft);
}

FbxAffineMatrix FbxCameraStereo::GetRightCameraLocalMatrix() const {
    return EyeLocalMatrix(kRight);
}

FbxAffineMatrix FbxCameraStereo::EyeGlobalMatrix(double side) const {
    FbxNode* node = GetNode(0);
    if (!node) return FbxAffineMatrix();
    // The eye's matrix stands on the right of the product, so its offset is taken in the node's
    // own space and turns with the node.
    return node->EvaluateGlobalTransform(FbxTime(0)).Multiply(EyeLocalMatrix(side));
}

FbxAffineMatrix FbxCameraStereo::GetLeftCameraGlobalMatrix() const { return EyeGlobalMatrix(kLeft); }

FbxAffineMatrix FbxCameraStereo::GetRightCameraGlobalMatrix() const { return EyeGlobalMatrix(kRight); }

double FbxCameraStereo::EyeFilmOffsetX(const FbxCamera* eye, double side) const {
    if (!eye) return 0.0;
    // The eye's own offset is only a fallback for a mode outside the four known values; each known
    // mode overwrites it below.
    double offset = eye->FilmOffsetX.Get();
    const double parallax = ZeroParallax.Get();
    // Without a parallax distance the off-axis shift has no meaning; the
    // eye keeps only its own offset term.
    const double shift =
        parallax != 0.0 ? FocalLength.Get() * InteraxialSeparation.Get() / (parallax * kOffAxisScale) : 0.0;
    const double eyeOffset = side < 0.0 ? FilmOffsetLeftCam.Get() : FilmOffsetRightCam.Get();
    switch (Stereo.Get()) {
        case eFbxStereoNone:
        case eFbxStereoParallel:
            // These modes ignore the per-eye offset properties as well as the eye camera's own
            // offset.
            offset = 0.0;
            break;
        case eFbxStereoConverged:
            offset = eyeOffset;
            break;
        case eFbxStereoOffAxis:
            // The shift has opposite signs for the two eyes. The rig's focal length 35, separation
            // 6 and parallax 100 give 210 / 5080, about 0.041 inches, which is added for the left
            // eye and subtracted for the right.
            offset = eyeOffset - side * shift;
            break;
        default:
            break;
    }
    return offset;
}

double FbxCameraStereo::ReevaluateLeftCameraFilmOffsetX() const {
    return EyeFilmOffsetX(GetLeftCamera(), kLeft);
}

double FbxCameraStereo::ReevaluateRightCameraFilmOffsetX() const {
    return EyeFilmOffsetX(GetRightCamera(), kRight);
}

}  // namespace orvan
