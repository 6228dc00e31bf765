#pragma once

#include <cstdint>

#include "core/fbx_string.h"
#include "core/fbx_time.h"
#include "core/matrix.h"
#include "core/vector.h"
#include "nodes/node_attribute.h"
#include "object/property.h"

namespace orvan {

class FbxManager;
class FbxStringList;
class FbxTexture;

/// The node attribute of a camera: position and aim, film back and lens,
/// output format, clipping planes, plates and display and render options,
/// nearly all of it typed properties. A few setters keep related properties
/// consistent (film formats, output formats, near and far planes).
class FbxCamera : public FbxNodeAttribute {
public:
    /// Values of "CameraProjectionType".
    enum EProjectionType : int32_t { ePerspective = 0, eOrthogonal = 1 };
    /// Values of "ApertureMode".
    enum EApertureMode : int32_t { eHorizAndVert = 0, eHorizontal = 1, eVertical = 2, eFocalLength = 3 };
    /// Values of "AspectRatioMode".
    enum EAspectRatioMode : int32_t {
        eWindowSize = 0,
        eFixedRatio = 1,
        eFixedResolution = 2,
        eFixedWidth = 3,
        eFixedHeight = 4
    };
    /// Values of "FilmFormatIndex", in label order.
    enum EApertureFormat : int32_t {
        eCustomAperture = 0,
        e16mmTheatrical,
        eSuper16mm,
        e35mmAcademy,
        e35mmTVProjection,
        e35mmFullAperture,
        e35mm185Projection,
        e35mmAnamorphic,
        e70mmProjection,
        eVistaVision,
        eDynaVision,
        eIMAX
    };
    /// Values of "CameraFormat", in label order.
    enum EFormat : int32_t {
        eCustomFormat = 0,
        eD1NTSC,
        eNTSC,
        ePAL,
        eD1PAL,
        eHD,
        e640x480,
        e320x200,
        e320x240,
        e128x128,
        eFullscreen
    };
    /// Values of the front and back plane modes.
    enum EFrontBackPlaneDisplayMode : int32_t {
        ePlanesDisabled = 0,
        ePlanesAlways = 1,
        ePlanesWhenMedia = 2
    };
    /// Values of the front and back plane distance modes.
    enum EFrontBackPlaneDistanceMode : int32_t { eRelativeToInterest = 0, eAbsoluteFromCamera = 1 };

    static FbxClassId ClassId;

    static FbxCamera* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxCamera* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxCamera(FbxManager* manager, const char* name);
    ~FbxCamera() override;

    FbxClassId GetClassId() const override { return ClassId; }
    FbxNodeAttributeType GetAttributeType() const override { return eFbxAttributeCamera; }
    /// With another camera of exactly this class: the property values, then
    /// the background media and file names (not the foreground ones).
    FbxObject& Copy(const FbxObject& other) override;
    void ConstructProperties(bool forceSet) override;
    /// The list "Camera".
    void GetTypeFlags(FbxStringList& flags) const override;

    /// Every property back to its class default; last up direction 0, 1, 0, 1.
    void Reset();

    // ---- Computations

    /// The focal length in millimetres of a view angle in degrees over the
    /// film's height (vertical mode) or squeezed width; 0 for angle 0.
    double ComputeFocalLength(double angleOfView) const;
    /// The view angle in degrees of a focal length in millimetres; 0 for 0.
    double ComputeFieldOfView(double focalLength) const;
    /// The pixel ratio that shows a width x height image at `screenRatio`;
    /// a width or height of 0 or 1 counts as 1.
    static double ComputePixelRatio(unsigned int width, unsigned int height,
                                    double screenRatio = 1.3333333333);

    // ---- View and projection (camera_view.cpp)

    /// The translation of the first node's global transform at `time`; the
    /// "Position" value without a node. w is 1.
    FbxVector4 EvaluatePosition(const FbxTime& time = FbxTimeInfinite) const;
    /// The look-at target's position, else one unit along the node's X axis
    /// when its rotation is animated, else "InterestPosition".
    FbxVector4 EvaluateLookAtPosition(const FbxTime& time = FbxTimeInfinite) const;
    /// The up direction seen from `position` toward `lookAt`, turned by
    /// "Roll"; kept from flipping against the last one answered, which it
    /// replaces.
    FbxVector4 EvaluateUpDirection(const FbxVector4& position, const FbxVector4& lookAt,
                                   const FbxTime& time = FbxTimeInfinite);
    /// The perspective or orthogonal projection of a width x height
    /// viewport (`useHeight`: the view angle spans the height). The identity
    /// for a size, film, plane or zoom that gives no projection.
    FbxMatrix ComputeProjectionMatrix(int width, int height, bool useHeight = false) const;
    /// Projection x the 90-degree turn about Y x `view`; the identity when
    /// the projection is.
    FbxMatrix ComputeProjectionAndView(int width, int height, const FbxMatrix& view) const;
    /// The unit world direction under viewport point (x, y) at `time`; the
    /// zero vector for a viewport without width or height.
    FbxVector4 ComputeScreenToWorld(float x, float y, float width, float height,
                                    const FbxTime& time = FbxTimeInfinite);
    /// Whether `point` lies between the planes (along the view's x) and
    /// inside the projected square -1..1.
    bool IsPointInView(const FbxMatrix& projection, const FbxMatrix& view, const FbxVector4& point) const;
    /// Conservative: false only when the eight `corners` surely lie outside;
    /// false for null corners.
    bool IsBoundingBoxInView(const FbxMatrix& projection, const FbxMatrix& view,
                             const FbxVector4* corners) const;

    // ---- Output format and aspect

    /// A named output format (1 to 10) sets the resolution and pixel ratio
    /// and keeps a fixed ratio, width or height mode; any other value only
    /// makes the format custom (0).
    void SetFormat(int format);
    int GetFormat() const { return CameraFormat.Get(); }
    /// Stores width and height by the rules of `mode`, makes the format
    /// custom and stores the mode; an unknown mode stores neither size.
    void SetAspect(int mode, double width, double height);
    int GetAspectRatioMode() const { return AspectRatioMode.Get(); }
    /// Clamped into 0.05..20; a change makes the format custom.
    void SetPixelRatio(double ratio);
    double GetPixelRatio() const { return PixelAspectRatio.Get(); }

    // ---- Planes

    /// Clamped into 0.001..600000; the far plane is raised to it when nearer.
    void SetNearPlane(double distance);
    double GetNearPlane() const { return NearPlane.Get(); }
    /// Clamped into 0.001..600000; the near plane is lowered to it when farther.
    void SetFarPlane(double distance);
    double GetFarPlane() const { return FarPlane.Get(); }

    // ---- Film back (inches)

    /// A named film format (1 to 11) sets the film size and squeeze; any
    /// other value selects the custom entry (0). The film aspect ratio is
    /// recomputed in every case.
    void SetApertureFormat(int format);
    int GetApertureFormat() const { return FilmFormatIndex.Get(); }
    bool SetApertureMode(int mode) { return ApertureMode.Set(mode); }
    int GetApertureMode() const { return ApertureMode.Get(); }
    /// A new value (at least 0.0001) makes the film format custom; the
    /// current value changes nothing.
    void SetApertureWidth(double width);
    double GetApertureWidth() const { return FilmWidth.Get(); }
    void SetApertureHeight(double height);
    double GetApertureHeight() const { return FilmHeight.Get(); }
    void SetSqueezeRatio(double ratio);
    double GetSqueezeRatio() const { return FilmSqueezeRatio.Get(); }

    // ---- Plain accessors

    bool SetShowFrontplate(bool value) { return ShowFrontplate.Set(value); }
    bool GetShowFrontplate() const { return ShowFrontplate.Get(); }
    bool SetFrontPlaneMode(int mode) { return ViewFrustumFrontPlaneMode.Set(mode); }
    int GetFrontPlaneMode() const { return ViewFrustumFrontPlaneMode.Get(); }
    bool SetFrontPlaneDistance(double distance) { return FrontPlaneDistance.Set(distance); }
    double GetFrontPlaneDistance() const { return FrontPlaneDistance.Get(); }
    bool SetFrontPlaneDistanceMode(int mode) { return FrontPlaneDistanceMode.Set(mode); }
    int GetFrontPlaneDistanceMode() const { return FrontPlaneDistanceMode.Get(); }
    bool SetForegroundOpacity(double opacity) { return ForegroundOpacity.Set(opacity); }
    double GetForegroundOpacity() const { return ForegroundOpacity.Get(); }
    bool SetBackgroundAlphaTreshold(double threshold) { return BackgroundAlphaTreshold.Set(threshold); }
    double GetBackgroundAlphaTreshold() const { return BackgroundAlphaTreshold.Get(); }
    bool SetBackPlaneDistanceMode(int mode) { return BackPlaneDistanceMode.Set(mode); }
    int GetBackPlaneDistanceMode() const { return BackPlaneDistanceMode.Get(); }
    bool SetViewCameraToLookAt(bool value) { return ViewCameraToLookAt.Set(value); }
    bool GetViewCameraToLookAt() const { return ViewCameraToLookAt.Get(); }
    bool SetBackPlateFitImage(bool value) { return BackPlateFitImage.Set(value); }
    bool GetBackPlateFitImage() const { return BackPlateFitImage.Get(); }
    bool SetBackPlateCrop(bool value) { return BackPlateCrop.Set(value); }
    bool GetBackPlateCrop() const { return BackPlateCrop.Get(); }
    bool SetBackPlateCenter(bool value) { return BackPlateCenter.Set(value); }
    bool GetBackPlateCenter() const { return BackPlateCenter.Get(); }
    bool SetBackPlateKeepRatio(bool value) { return BackPlateKeepRatio.Set(value); }
    bool GetBackPlateKeepRatio() const { return BackPlateKeepRatio.Get(); }
    bool SetFrontPlateFitImage(bool value) { return FrontPlateFitImage.Set(value); }
    bool GetFrontPlateFitImage() const { return FrontPlateFitImage.Get(); }
    bool SetFrontPlateCrop(bool value) { return FrontPlateCrop.Set(value); }
    bool GetFrontPlateCrop() const { return FrontPlateCrop.Get(); }
    bool SetFrontPlateCenter(bool value) { return FrontPlateCenter.Set(value); }
    bool GetFrontPlateCenter() const { return FrontPlateCenter.Get(); }
    bool SetFrontPlateKeepRatio(bool value) { return FrontPlateKeepRatio.Set(value); }
    bool GetFrontPlateKeepRatio() const { return FrontPlateKeepRatio.Get(); }
    bool SetViewNearFarPlanes(bool value) { return ViewFrustumNearFarPlane.Set(value); }
    bool GetViewNearFarPlanes() const { return ViewFrustumNearFarPlane.Get(); }
    bool SetBackPlaneMode(int mode) { return ViewFrustumBackPlaneMode.Set(mode); }
    int GetBackPlaneMode() const { return ViewFrustumBackPlaneMode.Get(); }

    // ---- Media names and textures

    /// The names are stored only; nothing here opens the files.
    void SetBackgroundMediaName(const char* name) { mBackgroundMediaName = name ? name : ""; }
    /// Null when the name is empty.
    const char* GetBackgroundMediaName() const { return TextOrNull(mBackgroundMediaName); }
    void SetBackgroundFileName(const char* name) { mBackgroundFileName = name ? name : ""; }
    const char* GetBackgroundFileName() const { return TextOrNull(mBackgroundFileName); }
    void SetForegroundMediaName(const char* name) { mForegroundMediaName = name ? name : ""; }
    const char* GetForegroundMediaName() const { return TextOrNull(mForegroundMediaName); }
    void SetForegroundFileName(const char* name) { mForegroundFileName = name ? name : ""; }
    const char* GetForegroundFileName() const { return TextOrNull(mForegroundFileName); }
    /// Makes `texture` the only source of "Foreground Texture"; false when
    /// the owner refuses the change or the connection fails (null included).
    bool SetForegroundTexture(FbxTexture* texture);
    /// The first source of "Foreground Texture" when it is a texture, else null.
    FbxTexture* GetForegroundTexture() const;

    /// The up direction kept by the up-direction evaluation.
    const FbxVector4& GetLastUpDirection() const { return mLastUp; }
    void SetLastUpDirection(const FbxVector4& up) { mLastUp = up; }

    // ---- Properties, in creation order

    FbxPropertyT<FbxDouble3> Position;
    FbxPropertyT<FbxDouble3> UpVector;
    FbxPropertyT<FbxDouble3> InterestPosition;
    FbxPropertyT<double> Roll;
    FbxPropertyT<double> OpticalCenterX;
    FbxPropertyT<double> OpticalCenterY;
    FbxPropertyT<FbxDouble3> BackgroundColor;
    FbxPropertyT<double> TurnTable;
    FbxPropertyT<bool> DisplayTurnTableIcon;
    FbxPropertyT<bool> UseMotionBlur;
    FbxPropertyT<bool> UseRealTimeMotionBlur;
    FbxPropertyT<double> MotionBlurIntensity;
    FbxPropertyT<int32_t> AspectRatioMode;
    FbxPropertyT<double> AspectWidth;
    FbxPropertyT<double> AspectHeight;
    FbxPropertyT<double> PixelAspectRatio;
    FbxPropertyT<double> FilmOffsetX;
    FbxPropertyT<double> FilmOffsetY;
    FbxPropertyT<double> FilmWidth;
    FbxPropertyT<double> FilmHeight;
    FbxPropertyT<double> FilmAspectRatio;
    FbxPropertyT<double> FilmSqueezeRatio;
    FbxPropertyT<int32_t> FilmFormatIndex;
    FbxPropertyT<double> PreScale;
    FbxPropertyT<double> FilmTranslateX;
    FbxPropertyT<double> FilmTranslateY;
    FbxPropertyT<double> FilmRollPivotX;
    FbxPropertyT<double> FilmRollPivotY;
    FbxPropertyT<double> FilmRollValue;
    FbxPropertyT<int32_t> FilmRollOrder;
    FbxPropertyT<int32_t> ApertureMode;
    FbxPropertyT<int32_t> GateFit;
    FbxPropertyT<double> FieldOfView;
    FbxPropertyT<double> FieldOfViewX;
    FbxPropertyT<double> FieldOfViewY;
    FbxPropertyT<double> FocalLength;
    FbxPropertyT<int32_t> CameraFormat;
    FbxPropertyT<bool> UseFrameColor;
    FbxPropertyT<FbxDouble3> FrameColor;
    FbxPropertyT<bool> ShowName;
    FbxPropertyT<bool> ShowInfoOnMoving;
    FbxPropertyT<bool> ShowGrid;
    FbxPropertyT<bool> ShowOpticalCenter;
    FbxPropertyT<bool> ShowAzimut;
    FbxPropertyT<bool> ShowTimeCode;
    FbxPropertyT<bool> ShowAudio;
    FbxPropertyT<FbxDouble3> AudioColor;
    FbxPropertyT<double> NearPlane;
    FbxPropertyT<double> FarPlane;
    FbxPropertyT<bool> AutoComputeClipPanes;
    FbxPropertyT<bool> ViewCameraToLookAt;
    FbxPropertyT<bool> ViewFrustumNearFarPlane;
    FbxPropertyT<int32_t> ViewFrustumBackPlaneMode;
    FbxPropertyT<double> BackPlaneDistance;
    FbxPropertyT<int32_t> BackPlaneDistanceMode;
    FbxPropertyT<int32_t> ViewFrustumFrontPlaneMode;
    FbxPropertyT<double> FrontPlaneDistance;
    FbxPropertyT<int32_t> FrontPlaneDistanceMode;
    FbxPropertyT<bool> LockMode;
    FbxPropertyT<bool> LockInterestNavigation;
    FbxPropertyT<bool> BackPlateFitImage;
    FbxPropertyT<bool> BackPlateCrop;
    FbxPropertyT<bool> BackPlateCenter;
    FbxPropertyT<bool> BackPlateKeepRatio;
    FbxPropertyT<double> BackgroundAlphaTreshold;
    FbxPropertyT<bool> ShowBackplate;
    FbxPropertyT<double> BackPlaneOffsetX;
    FbxPropertyT<double> BackPlaneOffsetY;
    FbxPropertyT<double> BackPlaneRotation;
    FbxPropertyT<double> BackPlaneScaleX;
    FbxPropertyT<double> BackPlaneScaleY;
    FbxProperty BackgroundTexture;
    FbxPropertyT<bool> FrontPlateFitImage;
    FbxPropertyT<bool> FrontPlateCrop;
    FbxPropertyT<bool> FrontPlateCenter;
    FbxPropertyT<bool> FrontPlateKeepRatio;
    FbxPropertyT<double> ForegroundOpacity;
    FbxPropertyT<bool> ShowFrontplate;
    FbxPropertyT<double> FrontPlaneOffsetX;
    FbxPropertyT<double> FrontPlaneOffsetY;
    FbxPropertyT<double> FrontPlaneRotation;
    FbxPropertyT<double> FrontPlaneScaleX;
    FbxPropertyT<double> FrontPlaneScaleY;
    FbxProperty ForegroundTexture;
    FbxPropertyT<bool> DisplaySafeArea;
    FbxPropertyT<bool> DisplaySafeAreaOnRender;
    FbxPropertyT<int32_t> SafeAreaDisplayStyle;
    FbxPropertyT<double> SafeAreaAspectRatio;
    FbxPropertyT<bool> Use2DMagnifierZoom;
    FbxPropertyT<double> Magnifier2DZoom;
    FbxPropertyT<double> Magnifier2DX;
    FbxPropertyT<double> Magnifier2DY;
    FbxPropertyT<int32_t> CameraProjectionType;
    FbxPropertyT<double> OrthoZoom;
    FbxPropertyT<bool> UseRealTimeDOFAndAA;
    FbxPropertyT<bool> UseDepthOfField;
    FbxPropertyT<int32_t> FocusSource;
    FbxPropertyT<double> FocusAngle;
    FbxPropertyT<double> FocusDistance;
    FbxPropertyT<bool> UseAntialiasing;
    FbxPropertyT<double> AntialiasingIntensity;
    FbxPropertyT<int32_t> AntialiasingMethod;
    FbxPropertyT<bool> UseAccumulationBuffer;
    FbxPropertyT<int32_t> FrameSamplingCount;
    FbxPropertyT<int32_t> FrameSamplingType;

private:
    static const char* TextOrNull(const FbxString& text) { return text.IsEmpty() ? nullptr : text.Buffer(); }

    FbxString mBackgroundMediaName;
    FbxString mBackgroundFileName;
    FbxString mForegroundMediaName;
    FbxString mForegroundFileName;
    FbxVector4 mLastUp;
};

/// The class binder of the lights, cameras and the smaller node attributes:
/// called once from FbxBindSubsystemClasses.
void FbxBindCameraLightClasses();

}  // namespace orvan
