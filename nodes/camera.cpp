/*
 * Keeps a camera's dependent properties in step and converts between focal length, field of view
 * and aspect values. Named output and film formats are read from tables, and setters that change a
 * single value by hand switch the matching format back to custom. SetFormat and SetPixelRatio call
 * each other, so the order of steps in SetFormat decides which format is recorded in the end. Film
 * sizes are stored in inches, while focal lengths are in millimetres.
 */
#include "nodes/camera.h"

#include <cmath>

#include "core/string_list.h"
#include "scene/class_registry.h"
#include "shading/texture.h"

namespace orvan {

FbxClassId FbxCamera::ClassId;

namespace {

// Limits of the near and far planes, used when a property has none.
constexpr double kPlaneMin = 0.001;
constexpr double kPlaneMax = 600000.0;
constexpr double kPixelRatioMin = 0.05;
constexpr double kPixelRatioMax = 20.0;
constexpr double kFilmSizeMin = 0.0001;
constexpr double kInchToMm = 25.4;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// The squeeze factor widens the film in Aperture: format 7 is 0.864 inches wide with squeeze 2,
// which counts as 43.8912 mm.
struct FilmFormat {
    double mWidth;
    double mHeight;
    double mSqueeze;
};

// Film sizes in inches of formats 1 to 11.
const FilmFormat kFilmFormats[] = {
    {0.404, 0.295, 1.0}, {0.493, 0.292, 1.0}, {0.864, 0.63, 1.0},  {0.816, 0.612, 1.0},
    {0.98, 0.735, 1.0},  {0.825, 0.446, 1.0}, {0.864, 0.732, 2.0}, {2.066, 0.906, 1.0},
    {1.485, 0.991, 1.0}, {2.08, 1.48, 1.0},   {2.772, 2.072, 1.0},
};

struct OutputFormat {
    double mWidth;
    double mHeight;
    double mPixelRatio;
};

// Resolutions and pixel ratios of formats 1 to 10; the ratios are the exact
// stored doubles, not their rounded forms.
const OutputFormat kOutputFormats[] = {
    {720, 486, 0.8999999999775},    {640, 480, 0.999999999975},     {570, 486, 1.1368421052347366},
    {720, 576, 1.06666666664},      {1920, 1080, 0.99999999995625}, {640, 480, 0.999999999975},
    {320, 200, 0.8333333333124999}, {320, 240, 0.999999999975},     {128, 128, 1.3333333333},
    {1280, 1024, 1.06666666664},
};

double ClampToLimits(const FbxProperty& property, double value, double minimum, double maximum) {
    // Limits set on the property replace the defaults passed in, each on its own, so a property
    // may have its own minimum and still use the default maximum.
    if (property.HasMinLimit()) minimum = property.GetMinLimit();
    if (property.HasMaxLimit()) maximum = property.GetMaxLimit();
    if (value < minimum) return minimum;
    if (value > maximum) return maximum;
    return value;
}

}  // namespace

FbxCamera* FbxCamera::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxCamera*>(CreateOfClass(ClassId, manager, name));
}

FbxCamera* FbxCamera::Create(FbxObject* container, const char* name) {
    return static_cast<FbxCamera*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxCamera::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxCamera>(manager, name, from);
}

FbxCamera::FbxCamera(FbxManager* manager, const char* name) : FbxNodeAttribute(manager, name) {}

FbxCamera::~FbxCamera() = default;

FbxObject& FbxCamera::Copy(const FbxObject& other) {
    if (!IsDistinctSameClass(&other)) return *this;
    FbxObject::Copy(other);
    const FbxCamera& camera = static_cast<const FbxCamera&>(other);
    // The base copy cannot know the members this class adds, so they are assigned here.
    mBackgroundMediaName = camera.mBackgroundMediaName;
    mBackgroundFileName = camera.mBackgroundFileName;
    return *this;
}

void FbxCamera::GetTypeFlags(FbxStringList& flags) const {
    (void)flags.Add("Camera");  // a void query: a flag the list cannot hold is left out
}

void FbxCamera::Reset() {
    ResetPropertiesToClassDefaults();
    // The last up vector is a member outside the property set, so the property reset does not
    // reach it.
    mLastUp = FbxVector4(0.0, 1.0, 0.0, 1.0);
}

// ---- Computations

namespace {

// The film size in millimetres along the side that the angle of view spans. Only the vertical mode
// uses the height; every other mode uses the squeezed width.
double Aperture(const FbxCamera& camera) {
    if (camera.ApertureMode.Get() == FbxCamera::eVertical) return camera.FilmHeight.Get() * kInchToMm;
    return camera.FilmWidth.Get() * kInchToMm * camera.FilmSqueezeRatio.Get();
}

}  // namespace

double FbxCamera::ComputeFocalLength(double angleOfView) const {
    // A zero angle has a zero tangent, and the division below would be by zero.
    if (angleOfView == 0.0) return 0.0;
    // Half the aperture over the tangent of half the angle. A film width of 0.816 inches without
    // squeeze is 20.7264 mm, so 90 degrees gives 10.3632 mm, and ComputeFieldOfView turns that
    // back into 90.
    return Aperture(*this) / std::tan(angleOfView * kDegToRad * 0.5) * 0.5;
}

double FbxCamera::ComputeFieldOfView(double focalLength) const {
    if (focalLength == 0.0) return 0.0;
    return 2.0 * std::atan(Aperture(*this) / focalLength * 0.5) * kRadToDeg;
}

double FbxCamera::ComputePixelRatio(unsigned int width, unsigned int height, double screenRatio) {
    // Divided in floating point: 640 / 480 must not become 1.
    const double w = width <= 1 ? 1.0 : static_cast<double>(width);
    // Sizes of 0 count as 1, which keeps both divisions finite. For 720 by 576 on a 4:3 screen,
    // 1.3333 / 1.25 gives a pixel ratio of about 1.0667.
    const double h = height <= 1 ? 1.0 : static_cast<double>(height);
    return screenRatio / (w / h);
}

// ---- Output format and aspect

void FbxCamera::SetFormat(int format) {
    // Saved because the mode is forced to fixed resolution below, and the sizes are then rewritten
    // to suit the mode that was in use.
    const int previousMode = AspectRatioMode.Get();
    // Any format outside the table only marks the camera as custom and leaves sizes, ratio and
    // mode alone. The nested calls with eCustomFormat end here.
    if (format < eD1NTSC || format > eFullscreen) {
        CameraFormat.Set(eCustomFormat);
        return;
    }
    const OutputFormat& entry = kOutputFormats[format - 1];
    AspectWidth.Set(entry.mWidth);
    AspectHeight.Set(entry.mHeight > 1.0 ? entry.mHeight : 1.0);
    SetFormat(eCustomFormat);
    AspectRatioMode.Set(eFixedResolution);
    SetPixelRatio(entry.mPixelRatio);
    // Has to follow SetPixelRatio, which resets the format to custom whenever the ratio changes.
    CameraFormat.Set(format);
    switch (previousMode) {
        case eFixedRatio:
            // The height must be read before it becomes 1. For 720 by 576 with pixel ratio 1.0667
            // the width becomes about 1.3333, the picture's ratio on screen.
            AspectWidth.Set(AspectWidth.Get() / AspectHeight.Get() * PixelAspectRatio.Get());
            AspectHeight.Set(1.0);
            AspectRatioMode.Set(previousMode);
            break;
        case eFixedWidth:
            // In this mode the height is a fraction of the width: 720 by 576 becomes 720 and 0.8.
            // The fixed-height case mirrors it and gives 1.25 and 576.
            AspectHeight.Set(AspectHeight.Get() / AspectWidth.Get());
            AspectRatioMode.Set(previousMode);
            break;
        case eFixedHeight:
            AspectWidth.Set(AspectWidth.Get() / AspectHeight.Get());
            AspectRatioMode.Set(previousMode);
            break;
        default:
            break;
    }
}

void FbxCamera::SetAspect(int mode, double width, double height) {
    // Values that are pixel counts are raised to at least 1 and those that are ratios to at least
    // 0.001, so later divisions by them are not by zero. In fixed-width mode, for example, 1920
    // and 0.5625 stand for a height of 1080.
    auto atLeast = [](double value, double minimum) { return value < minimum ? minimum : value; };
    switch (mode) {
        case eWindowSize:
            AspectWidth.Set(width);
            AspectHeight.Set(height);
            break;
        case eFixedRatio:
            AspectWidth.Set(atLeast(width, 0.001));
            AspectHeight.Set(1.0);
            break;
        case eFixedResolution:
            AspectWidth.Set(atLeast(width, 1.0));
            AspectHeight.Set(atLeast(height, 1.0));
            break;
        case eFixedWidth:
            AspectWidth.Set(atLeast(width, 1.0));
            AspectHeight.Set(atLeast(height, 0.001));
            break;
        case eFixedHeight:
            AspectWidth.Set(atLeast(width, 0.001));
            AspectHeight.Set(atLeast(height, 1.0));
            break;
        // An unknown mode leaves both sizes as they were, yet it is still stored and the format
        // still becomes custom.
        default:
            break;
    }
    SetFormat(eCustomFormat);
    AspectRatioMode.Set(mode);
}

void FbxCamera::SetPixelRatio(double ratio) {
    // Setting the ratio already in use must not turn a named format into a custom one.
    if (ratio == PixelAspectRatio.Get()) return;
    PixelAspectRatio.Set(ClampToLimits(PixelAspectRatio, ratio, kPixelRatioMin, kPixelRatioMax));
    SetFormat(eCustomFormat);
}

// ---- Planes

void FbxCamera::SetNearPlane(double distance) {
    const double nearValue = ClampToLimits(NearPlane, distance, kPlaneMin, kPlaneMax);
    NearPlane.Set(nearValue);
    // Far is kept at or beyond near: with far at 5, a near plane of 10 moves far to 10.
    // SetFarPlane pulls near back in the same way.
    if (FarPlane.Get() < nearValue) FarPlane.Set(nearValue);
}

void FbxCamera::SetFarPlane(double distance) {
    const double farValue = ClampToLimits(FarPlane, distance, kPlaneMin, kPlaneMax);
    FarPlane.Set(farValue);
    if (NearPlane.Get() > farValue) NearPlane.Set(farValue);
}

// ---- Film back

void FbxCamera::SetApertureFormat(int format) {
    if (format >= e16mmTheatrical && format <= eIMAX) {
        // Format numbers start at 1 and table rows at 0.
        const FilmFormat& entry = kFilmFormats[format - 1];
        FilmFormatIndex.Set(format);
        FilmWidth.Set(entry.mWidth);
        FilmHeight.Set(entry.mHeight);
        FilmSqueezeRatio.Set(entry.mSqueeze);
    } else {
        FilmFormatIndex.Set(eCustomAperture);
    }
    // Computed for custom formats too, because SetFilmValue relies on this call to refresh the
    // ratio after a width or height change. A film of 0.816 by 0.612 gives 1.3333.
    FilmAspectRatio.Set(FilmWidth.Get() / FilmHeight.Get());
}

namespace {

// A film value that differs from the current one, raised to the smallest
// film size, makes the film format custom.
void SetFilmValue(FbxCamera& camera, FbxPropertyT<double>& property, double value) {
    // An unchanged value keeps the named film format. The comparison uses the value as given,
    // before it is raised to the minimum.
    if (value == property.Get()) return;
    property.Set(value > kFilmSizeMin ? value : kFilmSizeMin);
    camera.SetApertureFormat(FbxCamera::eCustomAperture);
}

}  // namespace

void FbxCamera::SetApertureWidth(double width) {
    SetFilmValue(*this, FilmWidth, width);
}

void FbxCamera::SetApertureHeight(double height) {
    SetFilmValue(*this, FilmHeight, height);
}

void FbxCamera::SetSqueezeRatio(double ratio) {
    SetFilmValue(*this, FilmSqueezeRatio, ratio);
}

// ---- Textures

bool FbxCamera::SetForegroundTexture(FbxTexture* texture) {
    return ForegroundTexture.SetReferencedObject(texture);
}

FbxTexture* FbxCamera::GetForegroundTexture() const {
    FbxObject* source = ForegroundTexture.GetReferencedObject();
    const FbxClassId textureClass = FbxGetKitClassId(kFbxClassTexture);
    // The referenced object may be of another class, so its runtime class is checked before the
    // cast; without a registered texture class the answer is null.
    if (!source || !textureClass.IsValid() || !source->IsRuntime(textureClass)) return nullptr;
    return static_cast<FbxTexture*>(source);
}

}  // namespace orvan
