#pragma once

#include <cstdint>

#include "core/affine_matrix.h"
#include "nodes/camera.h"

namespace orvan {

/// Values of "Stereo": how the two eye cameras of a rig are set apart.
enum FbxCameraStereoMode : int32_t {
    eFbxStereoNone = 0,
    eFbxStereoConverged = 1,
    eFbxStereoOffAxis = 2,
    eFbxStereoParallel = 3
};

/// A camera that drives a left and a right eye camera, joined to it through
/// two reference properties; the eye cameras stay owned by the manager.
class FbxCameraStereo : public FbxCamera {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxCameraStereo* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    [[nodiscard]] static FbxCameraStereo* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxCameraStereo(FbxManager* manager, const char* name);
    ~FbxCameraStereo() override;

    FbxClassId GetClassId() const override { return ClassId; }
    FbxNodeAttributeType GetAttributeType() const override { return eFbxAttributeCameraStereo; }
    /// The camera's properties, then the rig's.
    void ConstructProperties(bool forceSet) override;
    /// The list "CameraStereo".
    void GetTypeFlags(FbxStringList& flags) const override;

    /// Every property back to its class default.
    void Reset();

    /// Makes `camera` the only source of "LeftCamera"; answers whether it
    /// is connected (false for null or when the owner refuses).
    bool SetLeftCamera(FbxCamera* camera);
    bool SetRightCamera(FbxCamera* camera);
    /// The connected eye camera, null when none is or it is no camera.
    FbxCamera* GetLeftCamera() const;
    FbxCamera* GetRightCamera() const;

    /// Drives the lens and film of both eye cameras from this camera's
    /// properties; false, with nothing connected, when an eye is missing.
    bool ConnectProperties();

    /// The offset of each eye from the rig, by the stereo mode.
    FbxAffineMatrix GetLeftCameraLocalMatrix() const;
    FbxAffineMatrix GetRightCameraLocalMatrix() const;
    /// The node's global transform at time 0 times the eye's local matrix;
    /// the identity when the stereo camera is on no node.
    FbxAffineMatrix GetLeftCameraGlobalMatrix() const;
    FbxAffineMatrix GetRightCameraGlobalMatrix() const;
    /// The horizontal film offset of each eye by the stereo mode; 0 when
    /// that eye camera is missing.
    double ReevaluateLeftCameraFilmOffsetX() const;
    double ReevaluateRightCameraFilmOffsetX() const;

    FbxPropertyT<int32_t> Stereo;
    FbxPropertyT<double> InteraxialSeparation;
    FbxPropertyT<double> ZeroParallax;
    FbxPropertyT<double> ToeInAdjust;
    FbxPropertyT<double> FilmOffsetRightCam;
    FbxPropertyT<double> FilmOffsetLeftCam;
    FbxProperty RightCamera;
    FbxProperty LeftCamera;
    FbxPropertyT<FbxString> PrecompFileName;
    FbxPropertyT<FbxString> RelativePrecompFileName;

private:
    FbxAffineMatrix EyeLocalMatrix(double side) const;
    FbxAffineMatrix EyeGlobalMatrix(double side) const;
    double EyeFilmOffsetX(const FbxCamera* eye, double side) const;
};

}  // namespace orvan
