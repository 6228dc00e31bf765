/*
 * Gives a camera its full property set, with defaults, value limits, enum labels and animatable
 * flags. The label tables and the small vector helper exist only to feed one method, which lets
 * the base class add its properties first and then creates the camera's own in a fixed sequence,
 * keeping each returned handle in a member. Some steps build on earlier ones: limits go on a
 * handle just created, and the film aspect ratio reads back the film width and height. A last
 * block, run only when values are forced, replaces the view angles and focal length with the class
 * defaults.
 */
#include "nodes/camera.h"
#include "object/typed_property.h"
#include "scene/data_type_registry.h"

namespace orvan {

namespace {

// Builds a vector value in a single expression, so that a default can be written inline as an
// argument of InitDouble3.
FbxDouble3 Vec(double x, double y, double z) {
    FbxDouble3 value;
    value.Set(x, y, z);
    return value;
}

// In these tables a label's position is its enum value, so reordering or inserting entries changes
// what an existing number means. The lengths are repeated by hand in the InitEnum calls below;
// adding a label here means raising the matching count there, or the new entry is not seen.
const char* const kAspectRatioModeLabels[] = {"Window Size", "Fixed Ratio", "Fixed Resolution", "Fixed Width",
                                              "Fixed Height"};
// Twelve entries, values 0 to 11; the InitEnum call for FilmFormatIndex passes that 12.
const char* const kFilmFormatIndexLabels[] = {
    "Aperture Format",    "16mm Theatrical",    "Super 16mm",          "35mm Academy",
    "35mm TV Projection", "35mm Full Aperture", "35mm 185 Projection", "35mm Anamorphic",
    "70mm Projection",    "VistaVision",        "DynaVision",          "IMax"};
const char* const kFilmRollOrderLabels[] = {"Rotate-Translate", "Translate-Rotate"};
const char* const kApertureModeLabels[] = {"Horizontal And Vertical", "Horizontal", "Vertical",
                                           "Focal Length"};
const char* const kGateFitLabels[] = {"No Fit",   "Vertical Fit", "Horizontal Fit",
                                      "Fill Fit", "Overscan Fit", "Stretch Fit"};
// Eleven entries, values 0 to 10, so "Custom Format" is 0 and "320 x 200" is 7.
const char* const kCameraFormatLabels[] = {"Custom Format", "D1 NTSC",   "NTSC",       "PAL",
                                           "D1 PAL",        "HD",        "640 x 480",  "320 x 200",
                                           "320 x 240",     "128 x 128", "Full Screen"};
// The back and front plane tables hold the same texts but stay separate, so one side can gain a
// mode without changing the other.
const char* const kViewFrustumBackPlaneModeLabels[] = {"Disabled", "Always", "When Media"};
const char* const kBackPlaneDistanceModeLabels[] = {"Relative To Interest", "Absolute From Camera"};
const char* const kViewFrustumFrontPlaneModeLabels[] = {"Disabled", "Always", "When Media"};
const char* const kFrontPlaneDistanceModeLabels[] = {"Relative To Interest", "Absolute From Camera"};
const char* const kSafeAreaDisplayStyleLabels[] = {"Round", "Square"};
const char* const kCameraProjectionTypeLabels[] = {"Perspective", "Orthogonal"};
const char* const kFocusSourceLabels[] = {"Camera Interest", "Specific Distance"};
const char* const kAntialiasingMethodLabels[] = {"Camera Interest", "Specific Distance"};
const char* const kFrameSamplingTypeLabels[] = {"Uniform", "Stochastic"};

}  // namespace

// Runs as part of building the object. The arguments follow one pattern: owner, property name,
// data type, default, forceSet and, where given, flags. The name string is what lookups by name
// use, so renaming a member is harmless to them while changing the string is not.
void FbxCamera::ConstructProperties(bool forceSet) {
    // The base class goes first, so the properties it adds come before the camera's own.
    FbxNodeAttribute::ConstructProperties(forceSet);
    using P = FbxTypedProperty;
    // Passed as the last argument for values that may carry animation curves. Calls that leave it
    // out, such as those for the film size or the clip planes, do not ask for that flag.
    constexpr uint32_t kAnim = kFbxPropertyAnimatable;
    Position = P::InitDouble3(this, "Position", FbxDataTypeVector, Vec(0, 0, 0), forceSet, kAnim);
    // The default up direction is +Y. The camera manipulator uses this vector when it turns the
    // camera to face its interest.
    UpVector = P::InitDouble3(this, "UpVector", FbxDataTypeVector, Vec(0, 1, 0), forceSet, kAnim);
    // The manipulator falls back on this point when the camera has no target node.
    InterestPosition =
        P::InitDouble3(this, "InterestPosition", FbxDataTypeVector, Vec(0, 0, 0), forceSet, kAnim);
    // Animatable, but a camera whose roll is in fact animated is refused by the camera
    // manipulator.
    Roll = P::InitDouble(this, "Roll", FbxDataTypeRoll, 0.0, forceSet, kAnim);
    OpticalCenterX = P::InitDouble(this, "OpticalCenterX", FbxDataTypeOpticalCenterX, 0.0, forceSet, kAnim);
    OpticalCenterY = P::InitDouble(this, "OpticalCenterY", FbxDataTypeOpticalCenterY, 0.0, forceSet, kAnim);
    BackgroundColor =
        P::InitDouble3(this, "BackgroundColor", FbxDataTypeColor, Vec(0.63, 0.63, 0.63), forceSet, kAnim);
    TurnTable = P::InitDouble(this, "TurnTable", FbxDataTypeNumber, 0.0, forceSet, kAnim);
    DisplayTurnTableIcon = P::InitBool(this, "DisplayTurnTableIcon", FbxDataTypeBool, false, forceSet);
    UseMotionBlur = P::InitBool(this, "UseMotionBlur", FbxDataTypeBool, false, forceSet);
    UseRealTimeMotionBlur = P::InitBool(this, "UseRealTimeMotionBlur", FbxDataTypeBool, true, forceSet);
    // The property name contains spaces although the member does not; lookups must use the spaced
    // form. The same holds for the background and foreground textures, the foreground opacity and
    // the 2D magnifier values.
    MotionBlurIntensity =
        P::InitDouble(this, "Motion Blur Intensity", FbxDataTypeNumber, 1.0, forceSet, kAnim);
    AspectRatioMode = P::InitEnum(this, "AspectRatioMode", 0, forceSet, kAspectRatioModeLabels, 5);
    AspectWidth = P::InitDouble(this, "AspectWidth", FbxDataTypeNumber, 320.0, forceSet);
    AspectHeight = P::InitDouble(this, "AspectHeight", FbxDataTypeNumber, 200.0, forceSet);
    PixelAspectRatio = P::InitDouble(this, "PixelAspectRatio", FbxDataTypeNumber, 1.0, forceSet);
    // The bounds are reciprocal, 1 / 20 = 0.05, so pixels may be stretched equally far in either
    // direction around the square default of 1.
    PixelAspectRatio.SetLimits(0.05, 20.0);
    FilmOffsetX = P::InitDouble(this, "FilmOffsetX", FbxDataTypeNumber, 0.0, forceSet, kAnim);
    FilmOffsetY = P::InitDouble(this, "FilmOffsetY", FbxDataTypeNumber, 0.0, forceSet, kAnim);
    FilmWidth = P::InitDouble(this, "FilmWidth", FbxDataTypeNumber, 0.816, forceSet);
    FilmHeight = P::InitDouble(this, "FilmHeight", FbxDataTypeNumber, 0.612, forceSet);
    // Derived from the two properties just created, so it must stay after them. With the defaults
    // it is 0.816 / 0.612, about 1.3333. It is computed once here; this code does not update it
    // when the film size changes later.
    FilmAspectRatio = P::InitDouble(this, "FilmAspectRatio", FbxDataTypeNumber,
                                    FilmWidth.Get() / FilmHeight.Get(), forceSet);
    FilmSqueezeRatio = P::InitDouble(this, "FilmSqueezeRatio", FbxDataTypeNumber, 1.0, forceSet);
    FilmFormatIndex = P::InitEnum(this, "FilmFormatIndex", 0, forceSet, kFilmFormatIndexLabels, 12);
    PreScale = P::InitDouble(this, "PreScale", FbxDataTypeNumber, 1.0, forceSet, kAnim);
    FilmTranslateX = P::InitDouble(this, "FilmTranslateX", FbxDataTypeNumber, 0.0, forceSet, kAnim);
    FilmTranslateY = P::InitDouble(this, "FilmTranslateY", FbxDataTypeNumber, 0.0, forceSet, kAnim);
    FilmRollPivotX = P::InitDouble(this, "FilmRollPivotX", FbxDataTypeNumber, 0.0, forceSet, kAnim);
    FilmRollPivotY = P::InitDouble(this, "FilmRollPivotY", FbxDataTypeNumber, 0.0, forceSet, kAnim);
    FilmRollValue = P::InitDouble(this, "FilmRollValue", FbxDataTypeNumber, 0.0, forceSet, kAnim);
    FilmRollOrder = P::InitEnum(this, "FilmRollOrder", 0, forceSet, kFilmRollOrderLabels, 2);
    // Value 2 selects "Vertical", the third label, not the first as in most enums here.
    ApertureMode = P::InitEnum(this, "ApertureMode", 2, forceSet, kApertureModeLabels, 4);
    GateFit = P::InitEnum(this, "GateFit", 0, forceSet, kGateFitLabels, 6);
    FieldOfView = P::InitDouble(this, "FieldOfView", FbxDataTypeFieldOfView, 40.0, forceSet, kAnim);
    // Keeps the angle strictly between 0 and 180 degrees. At either end the tangent of the half
    // angle, which links view angle and focal length, becomes zero or unbounded.
    FieldOfView.SetLimits(1.0, 179.0);
    // Starts at 1, the lower limit; with forceSet the block at the end raises this angle and the Y
    // one to 40.
    FieldOfViewX = P::InitDouble(this, "FieldOfViewX", FbxDataTypeFieldOfViewX, 1.0, forceSet, kAnim);
    FieldOfViewX.SetLimits(1.0, 179.0);
    FieldOfViewY = P::InitDouble(this, "FieldOfViewY", FbxDataTypeFieldOfViewY, 1.0, forceSet, kAnim);
    FieldOfViewY.SetLimits(1.0, 179.0);
    // Derived from the same 40 degrees that FieldOfView starts with, so the two defaults agree.
    // Change them together.
    FocalLength =
        P::InitDouble(this, "FocalLength", FbxDataTypeNumber, ComputeFocalLength(40.0), forceSet, kAnim);
    // Value 0 is "Custom Format", although the 320 by 200 aspect size set above also has a label
    // of its own, at 7.
    CameraFormat = P::InitEnum(this, "CameraFormat", 0, forceSet, kCameraFormatLabels, 11);
    UseFrameColor = P::InitBool(this, "UseFrameColor", FbxDataTypeBool, false, forceSet);
    FrameColor = P::InitDouble3(this, "FrameColor", FbxDataTypeColor, Vec(0.3, 0.3, 0.3), forceSet);
    ShowName = P::InitBool(this, "ShowName", FbxDataTypeBool, true, forceSet);
    ShowInfoOnMoving = P::InitBool(this, "ShowInfoOnMoving", FbxDataTypeBool, true, forceSet);
    ShowGrid = P::InitBool(this, "ShowGrid", FbxDataTypeBool, true, forceSet);
    ShowOpticalCenter = P::InitBool(this, "ShowOpticalCenter", FbxDataTypeBool, false, forceSet);
    ShowAzimut = P::InitBool(this, "ShowAzimut", FbxDataTypeBool, true, forceSet);
    ShowTimeCode = P::InitBool(this, "ShowTimeCode", FbxDataTypeBool, false, forceSet);
    ShowAudio = P::InitBool(this, "ShowAudio", FbxDataTypeBool, false, forceSet);
    AudioColor = P::InitDouble3(this, "AudioColor", FbxDataTypeVector, Vec(0, 1, 0), forceSet);
    NearPlane = P::InitDouble(this, "NearPlane", FbxDataTypeNumber, 10.0, forceSet);
    // The lower bound keeps the near plane off zero, where a perspective projection breaks down
    // because its depth mapping degenerates.
    NearPlane.SetLimits(0.001, 600000.0);
    FarPlane = P::InitDouble(this, "FarPlane", FbxDataTypeNumber, 4000.0, forceSet);
    FarPlane.SetLimits(0.001, 600000.0);
    AutoComputeClipPanes = P::InitBool(this, "AutoComputeClipPanes", FbxDataTypeBool, false, forceSet);
    ViewCameraToLookAt = P::InitBool(this, "ViewCameraToLookAt", FbxDataTypeBool, true, forceSet);
    ViewFrustumNearFarPlane = P::InitBool(this, "ViewFrustumNearFarPlane", FbxDataTypeBool, false, forceSet);
    // Value 2 is "When Media"; the front plane mode below starts the same way.
    ViewFrustumBackPlaneMode =
        P::InitEnum(this, "ViewFrustumBackPlaneMode", 2, forceSet, kViewFrustumBackPlaneModeLabels, 3);
    // Equals the FarPlane default, and with mode 1, "Absolute From Camera", it is measured from
    // the camera. The numbers are separate literals, so changing one default does not move the
    // other. The front plane distance matches NearPlane at 10 in the same way.
    BackPlaneDistance = P::InitDouble(this, "BackPlaneDistance", FbxDataTypeNumber, 4000.0, forceSet, kAnim);
    BackPlaneDistanceMode =
        P::InitEnum(this, "BackPlaneDistanceMode", 1, forceSet, kBackPlaneDistanceModeLabels, 2);
    ViewFrustumFrontPlaneMode =
        P::InitEnum(this, "ViewFrustumFrontPlaneMode", 2, forceSet, kViewFrustumFrontPlaneModeLabels, 3);
    FrontPlaneDistance = P::InitDouble(this, "FrontPlaneDistance", FbxDataTypeNumber, 10.0, forceSet, kAnim);
    FrontPlaneDistanceMode =
        P::InitEnum(this, "FrontPlaneDistanceMode", 1, forceSet, kFrontPlaneDistanceModeLabels, 2);
    LockMode = P::InitBool(this, "LockMode", FbxDataTypeBool, false, forceSet);
    LockInterestNavigation = P::InitBool(this, "LockInterestNavigation", FbxDataTypeBool, false, forceSet);
    BackPlateFitImage = P::InitBool(this, "BackPlateFitImage", FbxDataTypeBool, false, forceSet);
    BackPlateCrop = P::InitBool(this, "BackPlateCrop", FbxDataTypeBool, false, forceSet);
    BackPlateCenter = P::InitBool(this, "BackPlateCenter", FbxDataTypeBool, true, forceSet);
    BackPlateKeepRatio = P::InitBool(this, "BackPlateKeepRatio", FbxDataTypeBool, true, forceSet);
    BackgroundAlphaTreshold =
        P::InitDouble(this, "BackgroundAlphaTreshold", FbxDataTypeNumber, 0.5, forceSet);
    ShowBackplate = P::InitBool(this, "ShowBackplate", FbxDataTypeBool, true, forceSet);
    BackPlaneOffsetX = P::InitDouble(this, "BackPlaneOffsetX", FbxDataTypeNumber, 0.0, forceSet, kAnim);
    BackPlaneOffsetY = P::InitDouble(this, "BackPlaneOffsetY", FbxDataTypeNumber, 0.0, forceSet, kAnim);
    BackPlaneRotation = P::InitDouble(this, "BackPlaneRotation", FbxDataTypeNumber, 0.0, forceSet, kAnim);
    BackPlaneScaleX = P::InitDouble(this, "BackPlaneScaleX", FbxDataTypeNumber, 1.0, forceSet, kAnim);
    BackPlaneScaleY = P::InitDouble(this, "BackPlaneScaleY", FbxDataTypeNumber, 1.0, forceSet, kAnim);
    // A reference property holds no value of its own, hence the null default; the texture is
    // attached by connecting an object to it. The explicit 0 requests no flags.
    BackgroundTexture =
        P::Init(this, "Background Texture", FbxDataTypeObject, nullptr, kFbxTypeReference, forceSet, 0);
    // The plates do not share all defaults: the front one starts fitted to the image, the back one
    // does not.
    FrontPlateFitImage = P::InitBool(this, "FrontPlateFitImage", FbxDataTypeBool, true, forceSet);
    FrontPlateCrop = P::InitBool(this, "FrontPlateCrop", FbxDataTypeBool, false, forceSet);
    FrontPlateCenter = P::InitBool(this, "FrontPlateCenter", FbxDataTypeBool, true, forceSet);
    FrontPlateKeepRatio = P::InitBool(this, "FrontPlateKeepRatio", FbxDataTypeBool, true, forceSet);
    ForegroundOpacity = P::InitDouble(this, "Foreground Opacity", FbxDataTypeNumber, 1.0, forceSet);
    ShowFrontplate = P::InitBool(this, "ShowFrontplate", FbxDataTypeBool, true, forceSet);
    FrontPlaneOffsetX = P::InitDouble(this, "FrontPlaneOffsetX", FbxDataTypeNumber, 0.0, forceSet, kAnim);
    FrontPlaneOffsetY = P::InitDouble(this, "FrontPlaneOffsetY", FbxDataTypeNumber, 0.0, forceSet, kAnim);
    FrontPlaneRotation = P::InitDouble(this, "FrontPlaneRotation", FbxDataTypeNumber, 0.0, forceSet, kAnim);
    FrontPlaneScaleX = P::InitDouble(this, "FrontPlaneScaleX", FbxDataTypeNumber, 1.0, forceSet, kAnim);
    FrontPlaneScaleY = P::InitDouble(this, "FrontPlaneScaleY", FbxDataTypeNumber, 1.0, forceSet, kAnim);
    ForegroundTexture =
        P::Init(this, "Foreground Texture", FbxDataTypeObject, nullptr, kFbxTypeReference, forceSet, 0);
    DisplaySafeArea = P::InitBool(this, "DisplaySafeArea", FbxDataTypeBool, false, forceSet);
    DisplaySafeAreaOnRender = P::InitBool(this, "DisplaySafeAreaOnRender", FbxDataTypeBool, false, forceSet);
    // Value 1 is "Square".
    SafeAreaDisplayStyle =
        P::InitEnum(this, "SafeAreaDisplayStyle", 1, forceSet, kSafeAreaDisplayStyleLabels, 2);
    // A decimal literal for 4:3, not the exact quotient, so compare it with FilmAspectRatio using
    // a tolerance.
    SafeAreaAspectRatio =
        P::InitDouble(this, "SafeAreaAspectRatio", FbxDataTypeNumber, 1.33333333333333, forceSet);
    Use2DMagnifierZoom = P::InitBool(this, "Use2DMagnifierZoom", FbxDataTypeBool, false, forceSet);
    // A C++ identifier cannot begin with a digit, so the member moves "2D" inside the name while
    // the property string keeps it in front.
    Magnifier2DZoom = P::InitDouble(this, "2D Magnifier Zoom", FbxDataTypeNumber, 100.0, forceSet, kAnim);
    Magnifier2DX = P::InitDouble(this, "2D Magnifier X", FbxDataTypeNumber, 50.0, forceSet, kAnim);
    Magnifier2DY = P::InitDouble(this, "2D Magnifier Y", FbxDataTypeNumber, 50.0, forceSet, kAnim);
    CameraProjectionType =
        P::InitEnum(this, "CameraProjectionType", 0, forceSet, kCameraProjectionTypeLabels, 2);
    // Matters to the manipulator's framing, which sets a target zoom when the camera is
    // orthogonal. Unlike FieldOfView, it is not flagged animatable here.
    OrthoZoom = P::InitDouble(this, "OrthoZoom", FbxDataTypeNumber, 1.0, forceSet);
    UseRealTimeDOFAndAA = P::InitBool(this, "UseRealTimeDOFAndAA", FbxDataTypeBool, false, forceSet);
    UseDepthOfField = P::InitBool(this, "UseDepthOfField", FbxDataTypeBool, false, forceSet);
    FocusSource = P::InitEnum(this, "FocusSource", 0, forceSet, kFocusSourceLabels, 2);
    FocusAngle = P::InitDouble(this, "FocusAngle", FbxDataTypeNumber, 3.5, forceSet);
    FocusDistance = P::InitDouble(this, "FocusDistance", FbxDataTypeNumber, 200.0, forceSet);
    UseAntialiasing = P::InitBool(this, "UseAntialiasing", FbxDataTypeBool, false, forceSet);
    AntialiasingIntensity =
        P::InitDouble(this, "AntialiasingIntensity", FbxDataTypeNumber, 0.77777, forceSet);
    AntialiasingMethod = P::InitEnum(this, "AntialiasingMethod", 0, forceSet, kAntialiasingMethodLabels, 2);
    UseAccumulationBuffer = P::InitBool(this, "UseAccumulationBuffer", FbxDataTypeBool, false, forceSet);
    FrameSamplingCount = P::InitInt(this, "FrameSamplingCount", FbxDataTypeInteger, 7, forceSet);
    // Value 1 is "Stochastic".
    FrameSamplingType = P::InitEnum(this, "FrameSamplingType", 1, forceSet, kFrameSamplingTypeLabels, 2);

    // Runs last so that it overrides the values given at creation: FieldOfView goes from 40 to
    // about 25.115 and the X and Y angles from 1 to 40. Without forceSet none of this happens, and
    // the four properties keep what the Init calls left in them.
    if (forceSet) {
        // The class default of the view angle is 25.115 rounded to single
        // precision and widened back, not the double nearest 25.115.
        FieldOfView.Set(static_cast<double>(25.115f));
        FieldOfViewX.Set(40.0);
        FieldOfViewY.Set(40.0);
        // Recomputed so that the focal length follows the new angle instead of the earlier 40. It
        // uses the double 25.115, so converting it back need not reproduce FieldOfView to the last
        // digit.
        FocalLength.Set(ComputeFocalLength(25.115));
    }
}

}  // namespace orvan
