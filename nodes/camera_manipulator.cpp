/*
 * Turns pointer movement, framing and picking into a goal pose for one connected camera, then
 * moves the camera toward that goal. BeginAction freezes the axes of a drag, and NotifyMove,
 * FrameBounds and PanToPickedPoint change only the mTarget fields; the camera itself moves when
 * Update is called with the elapsed time. Connecting a camera saves its pose, turns it to its
 * interest and resets the goal to match, so a new camera does not jump. RestoreCamera can write
 * the saved pose back when the camera is replaced or the manipulator is destroyed.
 */
#include "nodes/camera_manipulator.h"

#include <cmath>

#include "animation/evaluation/anim_curve_node.h"
#include "nodes/camera.h"
#include "nodes/node.h"
#include "nodes/node_ray_intersection.h"
#include "object/typed_property.h"
#include "scene/data_type_registry.h"
#include "scene/manager.h"
#include "scene/scene.h"

namespace orvan {

FbxClassId FbxCameraManipulator::ClassId;

namespace {

// Pointer deltas, positions and directions that differ by no more than this count as unchanged.
constexpr double kTolerance = 1e-6;
// Floor for the zoom goal. Zoom steps are a fraction of the current zoom, so a zoom that reached 0
// could never grow again.
constexpr double kMinOrthoZoom = 0.001;
const FbxVector4 kZero(0.0, 0.0, 0.0, 0.0);

// Takes its argument by value, so the caller's vector keeps its length.
FbxVector4 Unit(FbxVector4 v) {
    v.Normalize();
    return v;
}

FbxDouble3 AsDouble3(const FbxVector4& v) {
    FbxDouble3 d;
    d.Set(v[0], v[1], v[2]);
    return d;
}

FbxAffineMatrix RotationOf(const FbxVector4& degrees) {
    FbxAffineMatrix m;
    m.SetROnly(degrees);
    return m;
}

// The property and, when the current layer animates it, its curve node's
// channels: otherwise the evaluated value would not move.
void SetTriple(FbxPropertyT<FbxDouble3>& property, const FbxVector4& value) {
    property.Set(AsDouble3(value));
    if (FbxAnimCurveNode* curveNode = property.GetCurveNodeInCurrentLayer(false))
        for (int i = 0; i < 3; ++i) (void)curveNode->SetChannelValue(i, value[i]);
}

bool IsTransformAnimated(FbxNode* node) {
    return node->LclTranslation.IsAnimated() || node->LclRotation.IsAnimated() || node->LclScaling.IsAnimated();
}

// Whether the node or any of its ancestors has animated transforms in the
// current layer.
bool FbxIsNodeOrAncestorAnimated(FbxNode* node) {
    // The walk starts at the node itself, and a null node gives false, so a camera that hangs on
    // no node is not refused for its transforms.
    for (; node; node = node->GetParent())
        if (IsTransformAnimated(node)) return true;
    return false;
}

}  // namespace

FbxCameraManipulator* FbxCameraManipulator::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxCameraManipulator*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxCameraManipulator* FbxCameraManipulator::Create(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    return static_cast<FbxCameraManipulator*>(
        container->GetManager()->CreateObjectOfClass(ClassId, name, container));
}

FbxObject* FbxCameraManipulator::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxCameraManipulator>(manager, name, from);
}

FbxCameraManipulator::FbxCameraManipulator(FbxManager* manager, const char* name) : FbxObject(manager, name) {}

FbxCameraManipulator::~FbxCameraManipulator() = default;

// Clearing the savable flag marks the manipulator as a tool that is not to be stored with the
// scene. Reset then gives the drag state and the goal defined values, even while no camera is
// connected.
void FbxCameraManipulator::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    SetObjectFlags(kSavable, false);
    Reset();
}

void FbxCameraManipulator::ConstructProperties(bool forceSet) {
    FbxObject::ConstructProperties(forceSet);
    const bool f = forceSet;
    // A reference property has no value: its default is having no source.
    Camera = FbxTypedProperty::Init(this, "Camera", FbxDataTypeObject, nullptr, kFbxTypeReference, f, 0);
    // Both sizes start at 0 and have to be set by the application: until then slides are not
    // scaled by the viewport and picking finds no direction.
    ViewportWidth = FbxTypedProperty::InitT<float>(this, "ViewportWidth", FbxDataTypeFloat, 0.0f, f);
    ViewportHeight = FbxTypedProperty::InitT<float>(this, "ViewportHeight", FbxDataTypeFloat, 0.0f, f);
    Smooth = FbxTypedProperty::InitBool(this, "Smooth", FbxDataTypeBool, true, f);
    // The share of the remaining way covered per second, as Update uses it: with 10, a step of
    // 0.04 seconds covers 0.4 of the way.
    SmoothSpeed = FbxTypedProperty::InitDouble(this, "SmoothSpeed", FbxDataTypeNumber, 10.0, f);
    InvertX = FbxTypedProperty::InitBool(this, "InvertX", FbxDataTypeBool, false, f);
    InvertY = FbxTypedProperty::InitBool(this, "InvertY", FbxDataTypeBool, false, f);
    Restore = FbxTypedProperty::InitBool(this, "Restore", FbxDataTypeBool, false, f);
}

void FbxCameraManipulator::Destruct(bool recursive) {
    // Must run before the base class takes the object apart, because restoring still needs the
    // connection to the camera. The validity test covers an object whose properties were never
    // made.
    if (Restore.IsValid() && Restore.Get()) RestoreCamera();
    FbxObject::Destruct(recursive);
}

bool FbxCameraManipulator::ConnectNotify(const FbxConnectEvent& event) {
    // Only a request to connect something to this object's own Camera property is examined.
    // Returning false refuses it; other events, and sources that are not cameras, go on to the
    // base class.
    if (event.mKind == FbxConnectEvent::eConnectRequest && event.mSrc && event.mDst &&
        event.mDst->GetFbxObject() == this && *event.mDst == Camera) {
        if (FbxCamera* camera = FbxCast<FbxCamera>(event.mSrc->GetFbxObject())) {
            // The manipulator writes static values: an animated camera would
            // override them at every evaluation.
            if (camera->Roll.IsAnimated() || FbxIsNodeOrAncestorAnimated(camera->GetNode(0))) return false;
        }
    }
    return FbxObject::ConnectNotify(event);
}

bool FbxCameraManipulator::PropertyNotify(int kind, FbxProperty& property) {
    if (property == Camera) {
        if (kind == kFbxPropertyNotifyAboutToSet) {
            // At this stage the property still leads to the old camera, so that is the one that
            // gets its saved pose back.
            if (Restore.Get()) RestoreCamera();
        } else if (kind == kFbxPropertyNotifySet) {
            // The order matters: the pose is saved before the alignment changes the rotation, so a
            // restore undoes the alignment too, and Reset comes last so that the goal starts from
            // the aligned rotation.
            mSavedPosition = GetCameraPosition();
            mSavedRotation = GetCameraRotation();
            mSavedInterest = GetCameraInterest();
            AlignRotationToInterest();
            Reset();
        }
    }
    return FbxObject::PropertyNotify(kind, property);
}

// ---- The camera and its nodes

FbxCamera* FbxCameraManipulator::GetCamera() const {
    // Looked up afresh on every call, so no pointer is kept that could outlive the connection. The
    // getters and setters below build on this and fall back to null, zero or doing nothing without
    // a camera.
    return Camera.IsValid() ? FbxCast<FbxCamera>(Camera.GetSrcObject(0)) : nullptr;
}

FbxNode* FbxCameraManipulator::GetCameraNode() const {
    FbxCamera* camera = GetCamera();
    return camera ? camera->GetNode(0) : nullptr;
}

FbxNode* FbxCameraManipulator::GetTargetNode() const {
    FbxNode* node = GetCameraNode();
    return node ? node->GetLookAtTarget() : nullptr;
}

FbxNode* FbxCameraManipulator::GetUpTargetNode() const {
    FbxNode* node = GetCameraNode();
    return node ? node->GetUpVectorTarget() : nullptr;
}

bool FbxCameraManipulator::IsOrthogonal() const {
    FbxCamera* camera = GetCamera();
    return camera && camera->CameraProjectionType.Get() == FbxCamera::eOrthogonal;
}

// ---- Camera state

FbxVector4 FbxCameraManipulator::GetCameraPosition() const {
    FbxNode* node = GetCameraNode();
    // The local translation, with no parent transform applied. Interest and up target are read the
    // same way, so the arithmetic on them treats their values as lying in one space.
    return node ? FbxVector4(node->LclTranslation.Get()) : kZero;
}

void FbxCameraManipulator::SetCameraPosition(const FbxVector4& position) {
    if (FbxNode* node = GetCameraNode()) SetTriple(node->LclTranslation, position);
}

FbxVector4 FbxCameraManipulator::GetCameraRotation() const {
    FbxNode* node = GetCameraNode();
    return node ? FbxVector4(node->LclRotation.Get()) : kZero;
}

void FbxCameraManipulator::SetCameraRotation(const FbxVector4& rotation) {
    if (FbxNode* node = GetCameraNode()) SetTriple(node->LclRotation, rotation);
}

FbxVector4 FbxCameraManipulator::GetCameraInterest() const {
    // A look-at target node takes precedence over the camera's own InterestPosition.
    // SetCameraInterest makes the same choice, so a value written is read back from the same
    // place.
    if (FbxNode* target = GetTargetNode()) return FbxVector4(target->LclTranslation.Get());
    FbxCamera* camera = GetCamera();
    return camera ? FbxVector4(camera->InterestPosition.Get()) : kZero;
}

void FbxCameraManipulator::SetCameraInterest(const FbxVector4& interest) {
    if (FbxNode* target = GetTargetNode())
        SetTriple(target->LclTranslation, interest);
    else if (FbxCamera* camera = GetCamera())
        camera->InterestPosition.Set(AsDouble3(interest));
}

FbxVector4 FbxCameraManipulator::GetCameraUpTarget() const {
    FbxNode* upTarget = GetUpTargetNode();
    return upTarget ? FbxVector4(upTarget->LclTranslation.Get()) : kZero;
}

void FbxCameraManipulator::SetCameraUpTarget(const FbxVector4& upTarget) {
    if (FbxNode* node = GetUpTargetNode()) SetTriple(node->LclTranslation, upTarget);
}

// The local rotation multiplied by the node's post-rotation. SetCameraOrientation inverts exactly
// this product, so the two have to be changed together.
FbxAffineMatrix FbxCameraManipulator::GetCameraOrientation() const {
    FbxAffineMatrix orientation = RotationOf(GetCameraRotation());
    if (FbxNode* node = GetCameraNode())
        orientation = orientation.Multiply(RotationOf(FbxVector4(node->PostRotation.Get())));
    return orientation;
}

void FbxCameraManipulator::SetCameraOrientation(const FbxAffineMatrix& orientation) {
    FbxNode* node = GetCameraNode();
    if (!node) return;
    const FbxAffineMatrix post = RotationOf(FbxVector4(node->PostRotation.Get()));
    // Solves orientation = rotation x post for the rotation, by multiplying with the inverse of
    // post on the right, and stores it as Euler angles.
    SetCameraRotation(orientation.Multiply(post.Inverse()).MatrixToEuler());
}

// ---- View axes

double FbxCameraManipulator::ComputeViewAxes(FbxVector4& back, FbxVector4& up, FbxVector4& right,
                                             const FbxVector4& position, const FbxVector4& interest,
                                             const FbxVector4& upHint) const {
    if (!GetCamera()) return 0.0;
    // Points from the interest to the camera, not along the line of sight. The distance is taken
    // before normalizing, as the return value.
    back = position.Subtract(interest);
    const double distance = back.Length();
    // Camera and interest at the same point give no direction, so the X axis stands in; a zero up
    // hint is likewise replaced by Y below.
    if (back.IsNearlyEqual(kZero, kTolerance))
        back = FbxVector4(1.0, 0.0, 0.0, 0.0);
    else
        back.Normalize();
    up = upHint;
    if (up.IsNearlyEqual(kZero, kTolerance)) up[1] = 1.0;
    // With the position at (0, 0, 10), the interest at the origin and up along Y, back is (0, 0,
    // 1) and this axis comes out as (-1, 0, 0). The second cross product then rebuilds up as (0,
    // 1, 0), perpendicular to both even when the hint was tilted.
    right = Unit(back.CrossProduct(up));
    up = Unit(right.CrossProduct(back));
    return distance;
}

void FbxCameraManipulator::BuildViewMatrix(FbxAffineMatrix& out, const FbxVector4& position,
                                           const FbxVector4& interest, const FbxVector4& upHint) const {
    out.SetIdentity();
    FbxVector4 back, up, right;
    if (!GetCamera()) return;
    ComputeViewAxes(back, up, right, position, interest, upHint);
    // BeginAction reads the axes back from these same rows: 0 for back, 1 for up, 2 for right. The
    // row order must stay the same in both places.
    out.SetRow(0, back);
    out.SetRow(1, up);
    out.SetRow(2, right);
}

// Replaces the whole orientation with one built from position, interest and UpVector, so a tilt
// held in the previous rotation is not kept.
void FbxCameraManipulator::AlignRotationToInterest() {
    FbxCamera* camera = GetCamera();
    if (!camera) return;
    FbxAffineMatrix view;
    BuildViewMatrix(view, GetCameraPosition(), GetCameraInterest(), FbxVector4(camera->UpVector.Get()));
    SetCameraOrientation(view);
}

// ---- Input

void FbxCameraManipulator::BeginAction(FbxCameraManipulatorAction action, float x, float y) {
    // Idle comes first, so a failed start leaves NotifyMove without effect.
    mCurrentAction = FbxCameraManipulatorAction::Idle;
    FbxCamera* camera = GetCamera();
    if (!camera) return;
    mBeginX = mLastX = x;
    mBeginY = mLastY = y;
    mBeginZ = mLastZ = 0.0f;
    mCurrentAction = action;
    // The start values come from the goal, not from the camera, which may still be gliding. A drag
    // begun in the middle of a glide therefore continues from where the last one was heading.
    mStartPosition = mTargetPosition;
    mRightAxis = mTargetOrientation.GetRow(2);
    mUpAxis = mTargetOrientation.GetRow(1);
    mViewAxis = mTargetOrientation.GetRow(0);
    const int type = camera->CameraProjectionType.Get();
    if (type != FbxCamera::ePerspective) {
        // An orthogonal view has no depth to turn around in: it slides.
        if (action == FbxCameraManipulatorAction::RotateAroundInterest && type == FbxCamera::eOrthogonal)
            mCurrentAction = FbxCameraManipulatorAction::SlideAndMove;
        return;
    }
    if (action == FbxCameraManipulatorAction::RotateAroundInterest) {
        // The test needs the view's own up axis, so it has to precede the next line, which swaps
        // that axis for the camera's UpVector as the axis of horizontal turns.
        mUpsideDown = mUpAxis.DotProduct(FbxVector4(0.0, 1.0, 0.0, 0.0)) < 0.0;
        mUpAxis = FbxVector4(camera->UpVector.Get());
    }
}

// Keeps a move from reaching or passing the interest. With the interest at the origin and the
// start at (10, 0, 0), a candidate at (0.5, 0, 0) is too close and one at (-3, 0, 0) has crossed
// over; both become (1, 0, 0), one unit away on the starting side.
FbxVector4 FbxCameraManipulator::StopBeforeInterest(const FbxVector4& candidate) const {
    const FbxVector4 toCandidate = mTargetInterest.Subtract(candidate);
    const FbxVector4 toStart = mTargetInterest.Subtract(mStartPosition);
    if (toCandidate.Length() < 1.0 || toStart.DotProduct(toCandidate) < 0.0)
        return mTargetInterest.Subtract(Unit(toStart));
    return candidate;
}

void FbxCameraManipulator::NotifyMove(float x, float y, float z) {
    if (!GetCamera() || mCurrentAction == FbxCameraManipulatorAction::Idle) return;
    double dx = static_cast<double>(x) - mLastX;
    double dy = static_cast<double>(y) - mLastY;
    const double dz = static_cast<double>(z) - mLastZ;
    // Returns without storing the new pointer position, so very small movements add up until they
    // pass the tolerance.
    if (std::fabs(dx) <= kTolerance && std::fabs(dy) <= kTolerance && std::fabs(dz) <= kTolerance) return;
    if (InvertX.Get()) dx = -dx;
    if (InvertY.Get()) dy = -dy;

    const bool ortho = IsOrthogonal();
    const bool hasUpTarget = GetUpTargetNode() != nullptr;
    FbxVector4 right = mRightAxis, up = mUpAxis, view = mViewAxis;
    if (mCurrentAction != FbxCameraManipulatorAction::RotateAroundInterest) {
        // Steps grow with the distance to the interest, so a drag feels alike near and far. At
        // distance 500 a pixel moves 0.5 units along the view; at distance 5 the result of 0.005
        // is raised to 0.01. Rotation works with angles and needs no such scaling.
        const double d = mTargetInterest.Subtract(mTargetPosition).Length();
        double s = d / 1000.0;
        if (s < 0.01) s = 0.01;
        if (s > 100.0) s = 100.0;
        view.MultiplyInPlace(s);
        // A viewport without width has no pixel size to scale by.
        const double width = ViewportWidth.Get();
        // At distance 500 in a viewport 1000 wide, one pixel slides 0.5 units. Orthogonal slides
        // are scaled by the zoom goal instead, in the cases below.
        if (!ortho && width != 0.0) {
            right.MultiplyInPlace(d / width);
            up.MultiplyInPlace(d / width);
        }
    }

    switch (mCurrentAction) {
    case FbxCameraManipulatorAction::RotateAroundInterest: {
        // Upside down, the horizontal turn is reversed so that the picture still follows the
        // pointer. Three pixels make one unit of angle, so a drag of 90 gives 30.
        const double a = mUpsideDown ? dx : -dx;
        const FbxQuaternion qa(mTargetOrientation.GetRow(2), dy / 3.0);
        const FbxQuaternion qb(up, a / 3.0);
        FbxAffineMatrix r;
        r.QuaternionToMatrix(qb.Product(qa));
        // Position, up target and orientation all take the same turn about the interest, so the
        // distance stays the same and the view keeps its aim.
        mTargetPosition = mTargetInterest.Add(r.MultT(mTargetPosition.Subtract(mTargetInterest)));
        if (hasUpTarget) mTargetUpTarget = mTargetInterest.Add(r.MultT(mTargetUpTarget.Subtract(mTargetInterest)));
        mTargetOrientation = r.Multiply(mTargetOrientation);
        break;
    }
    case FbxCameraManipulatorAction::MoveTowardInterest: {
        if (ortho) {
            // The step is relative: with a zoom of 2, a net drag of 100 adds 0.2, or ten percent.
            // The negated comparison below also catches a zoom that is not a number.
            mTargetOrthoZoom += (dy - dx) * (mTargetOrthoZoom / 1000.0);
            if (!(mTargetOrthoZoom > kMinOrthoZoom)) mTargetOrthoZoom = kMinOrthoZoom;
            break;
        }
        const FbxVector4 candidate = StopBeforeInterest(mTargetPosition.Add(view.MultiplyScalar(dy - dx)));
        // This leaves only the switch, so the pointer position is still stored and the blocked
        // movement is not made up for later.
        if (candidate.IsNearlyEqual(mTargetPosition, kTolerance)) break;
        mTargetUpTarget.AddInPlace(candidate.Subtract(mTargetPosition));
        mTargetPosition = candidate;
        break;
    }
    case FbxCameraManipulatorAction::Slide: {
        // Position and interest shift by the same offset, which leaves viewing direction and
        // distance unchanged.
        FbxVector4 offset = right.MultiplyScalar(dx).Add(up.MultiplyScalar(dy));
        if (ortho) offset.MultiplyInPlace(mTargetOrthoZoom);
        mTargetPosition.AddInPlace(offset);
        mTargetInterest.AddInPlace(offset);
        if (hasUpTarget) mTargetUpTarget.AddInPlace(offset);
        break;
    }
    case FbxCameraManipulatorAction::SlideAndMove: {
        FbxVector4 offset = right.MultiplyScalar(dx).Add(up.MultiplyScalar(dy));
        FbxVector4 move = view.MultiplyScalar(-dz);
        if (ortho) {
            // Without depth to travel through, dz changes the zoom: at zoom 1, a dz of 100 lowers
            // it to 0.9. The slide is then scaled by the new zoom, and the move along the view is
            // dropped.
            mTargetOrthoZoom -= (mTargetOrthoZoom / 1000.0) * dz;
            if (!(mTargetOrthoZoom > kMinOrthoZoom)) mTargetOrthoZoom = kMinOrthoZoom;
            offset.MultiplyInPlace(mTargetOrthoZoom);
            move = kZero;
        } else {
            // The limit is checked before the slide is added, while position and interest still
            // belong together. The slide then shifts both, but the move along the view shifts only
            // the position, which is what changes the distance.
            const FbxVector4 candidate = StopBeforeInterest(mTargetPosition.Add(move));
            move = candidate.IsNearlyEqual(mTargetPosition, kTolerance) ? kZero : candidate.Subtract(mTargetPosition);
        }
        mTargetPosition.AddInPlace(offset.Add(move));
        mTargetInterest.AddInPlace(offset);
        if (hasUpTarget) mTargetUpTarget.AddInPlace(offset.Add(move));
        break;
    }
    case FbxCameraManipulatorAction::Idle:
        break;
    }
    mLastX = x;
    mLastY = y;
    mLastZ = z;
}

void FbxCameraManipulator::DoAction(FbxCameraManipulatorAction action, float x, float y, float z) {
    // Starting at the origin turns x, y and z into plain offsets, so one call acts as a complete
    // drag. Only the goal changes; Update still has to carry it to the camera.
    BeginAction(action, 0.0f, 0.0f);
    NotifyMove(x, y, z);
    mCurrentAction = FbxCameraManipulatorAction::Idle;
}

void FbxCameraManipulator::Update(const FbxTime& elapsed) {
    FbxCamera* camera = GetCamera();
    if (!camera) return;
    FbxVector4 p = GetCameraPosition();
    FbxVector4 i = GetCameraInterest();
    double z = camera->OrthoZoom.Get();
    // Equal fourth components keep the comparisons below to x, y and z.
    p[3] = i[3] = mTargetPosition[3] = mTargetInterest[3] = 1.0;
    if (p.IsNearlyEqual(mTargetPosition, kTolerance) && i.IsNearlyEqual(mTargetInterest, kTolerance) &&
        std::fabs(z - mTargetOrthoZoom) <= kTolerance)
        return;

    const bool ortho = camera->CameraProjectionType.Get() == FbxCamera::eOrthogonal;
    const bool hasUpTarget = GetUpTargetNode() != nullptr;
    FbxAffineMatrix m = GetCameraOrientation();
    FbxVector4 u = hasUpTarget ? GetCameraUpTarget() : kZero;

    // A coarser tolerance than the one for being done: a goal this close is taken over exactly in
    // the else branch, since steps by a fraction would only creep up on it.
    const bool distant = !p.IsNearlyEqual(mTargetPosition, 0.01) || !i.IsNearlyEqual(mTargetInterest, 0.01) ||
                     std::fabs(z - mTargetOrthoZoom) > 1e-5;
    if (Smooth.Get() && elapsed.Get() != 0 && distant) {
        // The fraction of the remaining way for this step, capped at 1 so that a long pause
        // between calls cannot overshoot. At speed 10, 0.1 seconds or more arrive at once.
        double f = std::fabs(SmoothSpeed.Get() * elapsed.GetSecondDouble());
        if (!(f < 1.0)) f = 1.0;
        const FbxVector4 a = p.Subtract(i);
        const FbxVector4 b = mTargetPosition.Subtract(mTargetInterest);
        if (a.CrossProduct(b).IsNearlyEqual(FbxVector4(0.0, 0.0, 0.0, 1.0), kTolerance)) {
            // The offsets are parallel: no turn, only a move.
            p.AddInPlace(mTargetPosition.Subtract(p).MultiplyScalar(f));
            u.AddInPlace(mTargetUpTarget.Subtract(u).MultiplyScalar(f));
        } else {
            const FbxAffineMatrix mi = m.SlerpRotation(mTargetOrientation, f);
            // The turn from the old orientation to the new one, so it has to be computed before m
            // is overwritten. Applied to the offsets from the interest, it leads the camera along
            // an arc rather than straight through the space between.
            const FbxAffineMatrix d = mi.Multiply(m.Inverse());
            m = mi;
            p = i.Add(d.MultT(a));
            u = i.Add(d.MultT(u.Subtract(i)));
            const double lengthA = a.Length();
            const double lengthB = b.Length();
            if (std::fabs(lengthB - lengthA) > kTolerance) {
                // Corrects the distance after the turn: from 10 to a goal of 6 with f at 0.5, the
                // camera moves 2 units toward the interest. A goal farther out makes the factor
                // negative and moves it away.
                const FbxVector4 step = Unit(i.Subtract(p)).MultiplyScalar((lengthA - lengthB) * f);
                p.AddInPlace(step);
                u.AddInPlace(step);
            }
            if (!i.IsNearlyEqual(mTargetInterest, kTolerance)) {
                // The same step that the interest takes below, given to camera and up target so
                // that they travel with it.
                const FbxVector4 step = mTargetInterest.Subtract(i).MultiplyScalar(f);
                p.AddInPlace(step);
                u.AddInPlace(step);
            }
        }
        // Comes after both branches because the turn and the distance correction need the old
        // interest.
        i.AddInPlace(mTargetInterest.Subtract(i).MultiplyScalar(f));
        if (ortho) z += (mTargetOrthoZoom - z) * f;
    } else {
        m = mTargetOrientation;
        p = mTargetPosition;
        i = mTargetInterest;
        if (hasUpTarget) u = mTargetUpTarget;
        if (ortho) z = mTargetOrthoZoom;
    }
    // The up target and the zoom are written back only where they apply, so a perspective camera
    // keeps its OrthoZoom.
    SetCameraOrientation(m);
    SetCameraPosition(p);
    SetCameraInterest(i);
    if (hasUpTarget) SetCameraUpTarget(u);
    if (ortho) camera->OrthoZoom.Set(z);
}

bool FbxCameraManipulator::FrameAll(const FbxTime& time) { return FrameBounds(false, time); }

bool FbxCameraManipulator::FrameSelected(const FbxTime& time) { return FrameBounds(true, time); }

bool FbxCameraManipulator::FrameBounds(bool selectedOnly, const FbxTime& time) {
    FbxScene* scene = GetScene();
    if (!scene || !GetCamera()) return false;
    FbxVector4 boxMin, boxMax, center;
    // Without a bounding box the goal stays untouched and the caller gets false.
    if (!scene->ComputeBoundingBox(boxMin, boxMax, center, selectedOnly, time)) return false;
    // Shifting the position along with the interest keeps the viewing direction; the framing then
    // changes only the distance along it.
    const FbxVector4 offset = center.Subtract(mTargetInterest);
    FbxVector4 position;
    ComputeFramingPosition(position, boxMin, boxMax, center, mTargetPosition.Add(offset), mTargetOrientation,
                           time);
    // Uses the old position goal, so it must come before that goal is replaced.
    mTargetUpTarget.AddInPlace(position.Subtract(mTargetPosition));
    mTargetInterest = center;
    mTargetPosition = position;
    return true;
}

void FbxCameraManipulator::ComputeFramingPosition(FbxVector4& out, const FbxVector4& boxMin,
                                                  const FbxVector4& boxMax, const FbxVector4& center,
                                                  const FbxVector4& position, const FbxAffineMatrix& orientation,
                                                  const FbxTime& time) {
    FbxCamera* camera = GetCamera();
    if (!camera) {
        out = kZero;
        return;
    }
    const bool ortho = camera->CameraProjectionType.Get() == FbxCamera::eOrthogonal;
    FbxVector4 r = position.Subtract(center);
    // An orthogonal view backs away along the direction saved when the camera was connected, not
    // the current one.
    if (ortho) r = mSavedPosition.Subtract(mSavedInterest);
    r.Normalize();
    if (r.IsNearlyEqual(kZero, kTolerance)) r = FbxVector4(1.0, 0.0, 0.0, 0.0);

    const double halfAngle =
        camera->ComputeFieldOfView(camera->FocalLength.EvaluateValue<double>(time)) * 0.008726646259971648;
    const double aspect = camera->FilmAspectRatio.Get();
    const double nearPlane = camera->NearPlane.EvaluateValue<double>(time);
    const double farPlane = camera->FarPlane.EvaluateValue<double>(time);

    // Brings the box into the camera's axes. Each corner, taken from the center, is split into a
    // depth along l, growing toward the camera, and a remainder across it; the extremes of both
    // describe the box as seen.
    const FbxAffineMatrix w = orientation.Inverse();
    const FbxVector4 l = w.MultT(r);
    double minDepth = 0.0, maxDepth = 0.0;
    FbxVector4 minPerp, maxPerp;
    for (int c = 0; c < 8; ++c) {
        // The bits of c pick the sides: c = 5 takes the largest x, the smallest y and the largest
        // z. Corner 0 seeds the extremes.
        const FbxVector4 corner((c & 1) ? boxMax[0] : boxMin[0], (c & 2) ? boxMax[1] : boxMin[1],
                                (c & 4) ? boxMax[2] : boxMin[2], 1.0);
        const FbxVector4 q = w.MultT(corner.Subtract(center));
        const double depth = q.DotProduct(l);
        const FbxVector4 perp = q.Subtract(l.MultiplyScalar(depth / l.DotProduct(l)));
        if (c == 0 || depth < minDepth) minDepth = depth;
        if (c == 0 || depth > maxDepth) maxDepth = depth;
        for (int k = 0; k < 3; ++k) {
            if (c == 0 || perp[k] < minPerp[k]) minPerp[k] = perp[k];
            if (c == 0 || perp[k] > maxPerp[k]) maxPerp[k] = perp[k];
        }
    }
    const double k = ortho ? aspect : 1.0 / aspect;
    const double size = FbxLength3((maxPerp[0] - minPerp[0]) * k, (maxPerp[1] - minPerp[1]) * k,
                                   (maxPerp[2] - minPerp[2]) * k);
    double h = size / std::atan(halfAngle);
    // h is the distance from the center, so h - maxDepth is that of the nearest corner. With h at
    // 5, maxDepth at 4.5 and the near plane at 1, that corner is only 0.5 away and h becomes 7.
    if (nearPlane > h - maxDepth || nearPlane > h - minDepth) h += 2.0 * nearPlane;
    if (h - maxDepth > farPlane && h - minDepth > farPlane) h -= 2.0 * nearPlane;
    if (h < 0.0) h = nearPlane;
    // A lens without angle or a film without aspect frames nothing: keep
    // the position rather than send the camera to infinity.
    if (!std::isfinite(h)) {
        out = position;
        return;
    }
    // Set only after the check for a finite distance, so a framing that fails keeps the zoom goal.
    // A size of 200 gives 0.2.
    if (ortho) mTargetOrthoZoom = size * 0.001;
    out = center.Add(r.MultiplyScalar(h));
}

void FbxCameraManipulator::PanToPickedPoint(float x, float y, bool cullBackFaces, const FbxTime& time) {
    FbxScene* scene = GetScene();
    FbxCamera* camera = GetCamera();
    if (!scene || !camera) return;
    FbxNode* root = scene->GetRootNode();
    FbxArray<FbxNode*> candidates;
    for (int n = 0; n < scene->GetNodeCount(); ++n) {
        FbxNode* node = scene->GetNode(n);
        // Gathers the shown nodes apart from the root; a failed Add abandons the pick before
        // anything has changed.
        if (node && node != root && node->Show.Get() && candidates.Add(node) < 0) return;
    }
    if (candidates.GetCount() == 0) return;
    const FbxVector4 direction =
        camera->ComputeScreenToWorld(x, y, ViewportWidth.Get(), ViewportHeight.Get(), time);
    // No viewport, no direction: nothing can be under the point.
    if (direction.IsNearlyEqual(kZero, 0.0)) return;
    FbxVector4 picked = mTargetInterest;
    // Negative means no hit so far. The loop keeps the hit closest to the camera's goal position.
    double nearest = -1.0;
    for (int n = 0; n < candidates.GetCount(); ++n) {
        FbxVector4 hit;
        if (!FbxNodeIntersectRay(candidates[n], mTargetPosition, direction, hit, cullBackFaces, time)) continue;
        const double distance = hit.Distance(mTargetPosition);
        if (nearest < 0.0 || distance < nearest) {
            nearest = distance;
            picked = hit;
        }
    }
    // True both when nothing was hit, as picked still holds the interest, and when the hit lies on
    // the interest.
    if (picked.IsNearlyEqual(mTargetInterest, kTolerance)) return;
    const FbxVector4 offset = picked.Subtract(mTargetInterest);
    // One offset for all three centers the picked point while keeping distance and orientation.
    mTargetPosition.AddInPlace(offset);
    mTargetInterest.AddInPlace(offset);
    mTargetUpTarget.AddInPlace(offset);
}

// Ends a running action and sets the goal to the camera's present state, so a glide still under
// way stops and the next Update finds nothing to do.
void FbxCameraManipulator::Reset() {
    mCurrentAction = FbxCameraManipulatorAction::Idle;
    mBeginX = mBeginY = mBeginZ = mLastX = mLastY = mLastZ = 0.0f;
    mStartPosition = mRightAxis = mUpAxis = mViewAxis = kZero;
    mUpsideDown = false;
    FbxCamera* camera = GetCamera();
    mTargetOrthoZoom = camera ? camera->OrthoZoom.Get() : 0.0;
    mTargetPosition = GetCameraPosition();
    mTargetInterest = GetCameraInterest();
    mTargetUpTarget = GetCameraUpTarget();
    mTargetOrientation = GetCameraOrientation();
}

// Writes the local rotation back directly, as it was saved, without going through the
// post-rotation.
void FbxCameraManipulator::RestoreCamera() {
    SetCameraPosition(mSavedPosition);
    SetCameraRotation(mSavedRotation);
    SetCameraInterest(mSavedInterest);
}

}  // namespace orvan
