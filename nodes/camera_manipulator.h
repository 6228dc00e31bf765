#pragma once

#include <cstdint>

#include "core/affine_matrix.h"
#include "core/fbx_time.h"
#include "core/vector.h"
#include "object/object.h"
#include "object/property.h"

namespace orvan {

class FbxCamera;
class FbxManager;
class FbxNode;

/// What viewport input currently does to the camera.
enum class FbxCameraManipulatorAction : int32_t {
    Idle = 0,
    RotateAroundInterest = 1,
    MoveTowardInterest = 2,
    Slide = 3,
    SlideAndMove = 4
};

/// Drives the camera connected to "Camera" from viewport input: input edits
/// a target state kept here, and Update moves the real camera toward it,
/// smoothed over time when "Smooth" is set. Without a camera (or with
/// something else on "Camera") every action and update does nothing. The
/// manager owns the manipulator; the camera is only borrowed.
class FbxCameraManipulator : public FbxObject {
public:
    static FbxClassId ClassId;

    static FbxCameraManipulator* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxCameraManipulator* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxCameraManipulator(FbxManager* manager, const char* name);
    ~FbxCameraManipulator() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// Not savable; starts from Reset.
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;
    /// With "Restore" set, the camera gets its saved state back first.
    void Destruct(bool recursive) override;
    /// Refuses a camera whose roll, node or node ancestors are animated.
    bool ConnectNotify(const FbxConnectEvent& event) override;
    /// A camera about to be replaced is restored (with "Restore"); a new one
    /// has its state saved, its rotation aimed at its interest, and becomes
    /// the target state.
    bool PropertyNotify(int kind, FbxProperty& property) override;

    // ---- The camera and its nodes (null when missing)

    FbxCamera* GetCamera() const;
    FbxNode* GetCameraNode() const;
    FbxNode* GetTargetNode() const;
    FbxNode* GetUpTargetNode() const;

    // ---- Camera state. The setters also set the current layer's curve
    // node of the property when there is one, so evaluation agrees.

    /// The camera node's "Lcl Translation"; zero without node.
    FbxVector4 GetCameraPosition() const;
    void SetCameraPosition(const FbxVector4& position);
    /// The camera node's "Lcl Rotation" in degrees; zero without node.
    FbxVector4 GetCameraRotation() const;
    void SetCameraRotation(const FbxVector4& rotation);
    /// The target node's translation, else the camera's "InterestPosition".
    FbxVector4 GetCameraInterest() const;
    void SetCameraInterest(const FbxVector4& interest);
    /// The up target node's translation; zero (and nothing set) without one.
    FbxVector4 GetCameraUpTarget() const;
    void SetCameraUpTarget(const FbxVector4& upTarget);
    /// Rotation then post-rotation of the camera node.
    FbxAffineMatrix GetCameraOrientation() const;
    /// The camera rotation that, followed by the node's post-rotation, gives
    /// `orientation`; nothing without node.
    void SetCameraOrientation(const FbxAffineMatrix& orientation);

    // ---- View axes

    /// Back (from the interest toward the position), up and right unit axes
    /// from `upHint`; answers the distance. 0, outputs untouched, without camera.
    double ComputeViewAxes(FbxVector4& back, FbxVector4& up, FbxVector4& right, const FbxVector4& position,
                           const FbxVector4& interest, const FbxVector4& upHint) const;
    /// Rows 0, 1, 2 become back, up and right; the identity without camera.
    void BuildViewMatrix(FbxAffineMatrix& out, const FbxVector4& position, const FbxVector4& interest,
                         const FbxVector4& upHint) const;
    /// Turns the camera to face its interest with its "UpVector".
    void AlignRotationToInterest();

    // ---- Input

    /// Cancels the current action and starts `action` at viewport point (x, y).
    void BeginAction(FbxCameraManipulatorAction action, float x, float y);
    /// The input moved to (x, y, z): the target state follows the action.
    void NotifyMove(float x, float y, float z = 0.0f);
    /// BeginAction at (0, 0), NotifyMove, then back to Idle.
    void DoAction(FbxCameraManipulatorAction action, float x, float y, float z = 0.0f);
    FbxCameraManipulatorAction GetCurrentAction() const { return mCurrentAction; }

    /// Moves the camera toward the target state by "SmoothSpeed" x the
    /// elapsed seconds of the way, or all of it without smoothing.
    void Update(const FbxTime& elapsed);
    /// Aims at the scene's bounding box (of the selected nodes only for
    /// FrameSelected) and backs off to see all of it; false without scene,
    /// camera or box.
    bool FrameAll(const FbxTime& time = FbxTimeInfinite);
    bool FrameSelected(const FbxTime& time = FbxTimeInfinite);
    bool FrameBounds(bool selectedOnly, const FbxTime& time);
    /// The position along the view from `center` at which the box fits the
    /// view; sets the target zoom of an orthogonal camera. Zero without camera.
    void ComputeFramingPosition(FbxVector4& out, const FbxVector4& boxMin, const FbxVector4& boxMax,
                                const FbxVector4& center, const FbxVector4& position,
                                const FbxAffineMatrix& orientation, const FbxTime& time);
    /// Re-centres the view on the nearest shown geometry under viewport
    /// point (x, y); nothing moves when nothing is hit.
    void PanToPickedPoint(float x, float y, bool cullBackFaces = false, const FbxTime& time = FbxTimeInfinite);
    /// Idle, and the target state taken from the camera as it is now.
    void Reset();

    // ---- Target state (what Update moves the camera toward)

    const FbxVector4& GetTargetPosition() const { return mTargetPosition; }
    const FbxVector4& GetTargetInterest() const { return mTargetInterest; }
    const FbxVector4& GetTargetUpTarget() const { return mTargetUpTarget; }
    const FbxAffineMatrix& GetTargetOrientation() const { return mTargetOrientation; }
    double GetTargetOrthoZoom() const { return mTargetOrthoZoom; }

    // ---- Properties, in creation order

    FbxProperty Camera;
    FbxPropertyT<float> ViewportWidth;
    FbxPropertyT<float> ViewportHeight;
    FbxPropertyT<bool> Smooth;
    FbxPropertyT<double> SmoothSpeed;
    FbxPropertyT<bool> InvertX;
    FbxPropertyT<bool> InvertY;
    FbxPropertyT<bool> Restore;

private:
    bool IsOrthogonal() const;
    /// The saved position, rotation and interest written back to the camera.
    void RestoreCamera();
    /// A candidate position moved to one unit before the interest when it
    /// would come closer than that or pass it.
    FbxVector4 StopBeforeInterest(const FbxVector4& candidate) const;

    FbxCameraManipulatorAction mCurrentAction = FbxCameraManipulatorAction::Idle;
    float mBeginX = 0.0f, mBeginY = 0.0f, mBeginZ = 0.0f;
    float mLastX = 0.0f, mLastY = 0.0f, mLastZ = 0.0f;
    FbxVector4 mStartPosition;
    FbxVector4 mRightAxis, mUpAxis, mViewAxis;
    bool mUpsideDown = false;
    double mTargetOrthoZoom = 0.0;
    FbxVector4 mTargetPosition, mTargetInterest, mTargetUpTarget;
    FbxAffineMatrix mTargetOrientation;
    FbxVector4 mSavedPosition, mSavedRotation, mSavedInterest;
};

}  // namespace orvan
