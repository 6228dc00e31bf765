// The camera and light elements of library_cameras and library_lights, and
// the scene's ambient light as one more light and node of the visual scene.
#include <cmath>

#include "core/number_format.h"
#include "nodes/camera.h"
#include "nodes/global_settings.h"
#include "nodes/light.h"
#include "nodes/node.h"
#include "object/value_types.h"
#include "scene/scene.h"
#include "writers/collada/collada_elements.h"
#include "writers/collada/collada_text.h"
#include "writers/collada/collada_writer.h"

namespace orvan {
namespace {

// Both the id of the ambient light's element and, behind a "#", the url by which its node refers
// to it; the two must stay the same text or the reference finds nothing.
constexpr char kAmbientLight[] = "SceneAmbient";
// Film sizes are in inches; Collada's apertures in centimetres, through 2.54
// as a float holds it.
constexpr double kInchToCentimetre = static_cast<double>(2.54f);
// Ten to the fifth: moves five decimals in front of the point, so that floor can drop the rest.
constexpr double kApertureScale = 100000.0;

// A detached element with "id" and "name"; null when it cannot be made.
xmlNode* NewNamedElement(const char* element, const char* name) {
    xmlNode* node = ColladaNewElement(element);
    if (ColladaAddAttribute(node, "id", name) && ColladaAddAttribute(node, "name", name)) return node;
    // The element has no parent yet, so no document would free it; xmlFreeNode also takes an "id"
    // that was added before "name" failed.
    if (node) xmlFreeNode(node);
    return nullptr;
}

// Takes ownership of the element: it ends up either in the library's tree or freed with the writer
// marked as failed. A null element passes straight through without a new failure, since
// WriteCamera and WriteLight have by then reported the reason.
xmlNode* AddToLibrary(FbxColladaWriter& writer, int library, xmlNode* element) {
    xmlNode* parent = element ? writer.GetLibrary(library) : nullptr;
    if (element && (!parent || !xmlAddChild(parent, element))) {
        xmlFreeNode(element);
        writer.SetFailed();
        return nullptr;
    }
    return element;
}

FbxString Named(const char* text, const char* name) {
    FbxString message(text);
    message += name;
    return message;
}

// A child holding a real with its "sid" (left out when null).
xmlNode* AddValue(xmlNode* parent, const char* name, const char* sid, double value) {
    xmlNode* element = ColladaAddTextChild(parent, name, value);
    return sid ? ColladaAddAttribute(element, "sid", sid) : element;
}

// The film size in centimetres, cut (not rounded) to five decimals.
double ApertureInCentimetres(double inches) {
    // One inch gives 253999.996 before the floor, as the float lies just under 2.54, and so
    // 2.53999; rounding would give 2.54.
    return std::floor(inches * kInchToCentimetre * kApertureScale) / kApertureScale;
}

// The sid is left out when null, as for the ambient light. The result is that of the last step
// made, which WriteLight takes as its sign of success.
xmlNode* AddColor(xmlNode* parent, const char* sid, const FbxDouble3& color) {
    ColladaText text;
    text.AppendReals(color.mData, 3, " ");
    xmlNode* element = ColladaAddTextChild(parent, "color", text.ToString());
    return sid ? ColladaAddAttribute(element, "sid", sid) : element;
}

}  // namespace

// Returns a detached element that the caller must attach or free, as AddCameraToLibrary does
// through AddToLibrary. A node without a camera is reported as an error, while an element that
// cannot be made marks the whole writer as failed.
xmlNode* FbxColladaWriter::WriteCamera(FbxNode* node) {
    FbxCamera* camera = node ? node->GetCamera() : nullptr;
    if (!camera) {
        ReportError(Named("Could not get camera for node ", node ? node->GetName() : ""));
        return nullptr;
    }
    xmlNode* element = NewNamedElement("camera", camera->GetName());
    if (!element) {
        SetFailed();
        return nullptr;
    }
    // The order of the calls from here on is the order in the document, and Collada's schema fixes
    // it: technique_common before any technique, and within the projection the field of view or
    // magnification, then aspect_ratio, znear and zfar.
    xmlNode* optics = ColladaAddEmptyChild(element, "optics");
    xmlNode* common = ColladaAddEmptyChild(optics, "technique_common");
    const int projectionType = camera->CameraProjectionType.Get();
    const bool orthographic = projectionType == FbxCamera::eOrthogonal;
    xmlNode* projection = ColladaAddEmptyChild(common, orthographic ? "orthographic" : "perspective");
    // A perspective has a horizontal or vertical field of view, or both, and
    // with both no aspect ratio, which they give.
    bool aspect = true;
    if (orthographic) {
        // Only the horizontal magnification is written; the vertical one follows from it and the
        // aspect ratio below.
        AddValue(projection, "xmag", "xmag", camera->OrthoZoom.Get());
    } else if (projectionType == FbxCamera::ePerspective) {
        // The aperture mode tells which property holds the angle: FieldOfViewX and FieldOfViewY
        // when both count, otherwise the single FieldOfView, read as horizontal or vertical.
        switch (camera->GetApertureMode()) {
            case FbxCamera::eHorizAndVert:
                AddValue(projection, "xfov", "xfov", camera->FieldOfViewX.Get());
                AddValue(projection, "yfov", "yfov", camera->FieldOfViewY.Get());
                aspect = false;
                break;
            case FbxCamera::eHorizontal:
                AddValue(projection, "xfov", "xfov", camera->FieldOfView.Get());
                break;
            case FbxCamera::eVertical:
                AddValue(projection, "yfov", "yfov", camera->FieldOfView.Get());
                break;
            case FbxCamera::eFocalLength:
                // In this mode the angle is worked out from the focal length, and the stored
                // FieldOfView is not read.
                AddValue(projection, "xfov", "xfov", camera->ComputeFieldOfView(camera->FocalLength.Get()));
                break;
            default:
                ReportWarning(Named("unknown camera aperture mode for camera: ", camera->GetName()));
                AddValue(projection, "xfov", "xfov", camera->FieldOfView.Get());
                break;
        }
    } else {
        // A projection of no known type is written as a perspective, with
        // the camera's field of view.
        AddValue(projection, "xfov", "xfov", camera->FieldOfView.Get());
    }
    // The unit cancels out, so the film sizes stay in inches here: 0.816 by 0.612 gives 1.3333.
    // The squeeze ratio is not part of it and goes out on its own as lens_squeeze.
    if (aspect)
        AddValue(projection, "aspect_ratio", nullptr,
                 camera->GetApertureWidth() / camera->GetApertureHeight());
    AddValue(projection, "znear", "znear", camera->NearPlane.Get());
    AddValue(projection, "zfar", "zfar", camera->FarPlane.Get());

    xmlNode* technique = ColladaAddTechnique(optics, "FCOLLADA");
    ColladaAddTextChild(technique, "vertical_aperture", ApertureInCentimetres(camera->GetApertureHeight()));
    ColladaAddTextChild(technique, "horizontal_aperture", ApertureInCentimetres(camera->GetApertureWidth()));
    if (!ColladaAddTextChild(technique, "lens_squeeze", camera->GetSqueezeRatio())) SetFailed();
    return element;
}

xmlNode* FbxColladaWriter::AddCameraToLibrary(FbxNode* node) {
    // A camera that several nodes share is written once.
    FbxCamera* camera = node ? node->GetCamera() : nullptr;
    // The name is the key, being what WriteCamera writes as the id. Without a camera the search is
    // skipped, and WriteCamera reports the error.
    if (xmlNode* written =
            camera ? ColladaFindChildByAttribute(mLibraries[eLibraryCameras], "id", camera->GetName())
                   : nullptr)
        return written;
    return AddToLibrary(*this, eLibraryCameras, WriteCamera(node));
}

// A null node asks for the scene's ambient light; a node that has no light is an error. The
// element returned is detached and belongs to the caller.
xmlNode* FbxColladaWriter::WriteLight(FbxNode* node) {
    FbxLight* light = node ? node->GetLight() : nullptr;
    if (node && !light) {
        ReportError(Named("Could not get light for node ", node->GetName()));
        return nullptr;
    }
    // For the ambient light the type is a mere filler, as the code below tests for a light before
    // it reads the type.
    const int type = light ? light->LightType.Get() : eFbxLightPoint;
    // Area and volume lights have no Collada kind; the element is not made.
    if (light && type != eFbxLightPoint && type != eFbxLightDirectional && type != eFbxLightSpot) {
        // The text takes 20 characters, an int at most 11 and the end one more, so 48 is enough.
        char text[48];
        FbxFormat(text, sizeof text, "Unknown light type: %d", type);
        ReportError(text);
        return nullptr;
    }
    xmlNode* element = NewNamedElement("light", light ? light->GetName() : kAmbientLight);
    if (!element) {
        SetFailed();
        return nullptr;
    }
    xmlNode* common = ColladaAddEmptyChild(element, "technique_common");
    xmlNode* last = nullptr;
    if (!light) {
        FbxGlobalSettings* settings = mScene ? mScene->GetGlobalSettings() : nullptr;
        // Without global settings the ambient light is black.
        const FbxColor ambient = settings ? settings->GetAmbientColor() : FbxColor(0.0, 0.0, 0.0);
        FbxDouble3 color;
        color.Set(ambient.mRed, ambient.mGreen, ambient.mBlue);
        last = AddColor(ColladaAddEmptyChild(common, "ambient"), nullptr, color);
    } else {
        // The check above has let only three types through, so what is neither directional nor
        // spot is a point light.
        const char* kind = type == eFbxLightDirectional ? "directional" : type == eFbxLightSpot ? "spot" : "point";
        xmlNode* kindElement = ColladaAddEmptyChild(common, kind);
        last = AddColor(kindElement, "color", light->Color.Get());
        if (type == eFbxLightSpot) last = AddValue(kindElement, "falloff_angle", "angle", light->OuterAngle.Get());
        // The scene's intensity is a percentage.
        last = AddValue(ColladaAddTechnique(element, "SORN"), "intensity", "intensity",
                        light->Intensity.Get() / 100.0);
    }
    if (!last) SetFailed();
    return element;
}

// A null node skips the search, so each such call adds another ambient element with the same id;
// WriteAmbientLight should therefore run once per document.
xmlNode* FbxColladaWriter::AddLightToLibrary(FbxNode* node) {
    FbxLight* light = node ? node->GetLight() : nullptr;
    if (xmlNode* written =
            light ? ColladaFindChildByAttribute(mLibraries[eLibraryLights], "id", light->GetName()) : nullptr)
        return written;
    return AddToLibrary(*this, eLibraryLights, WriteLight(node));
}

void FbxColladaWriter::WriteAmbientLight(xmlNode* visualScene) {
    FbxGlobalSettings* settings = mScene ? mScene->GetGlobalSettings() : nullptr;
    if (!settings) return;
    const FbxColor color = settings->GetAmbientColor();
    // Black adds no light, so nothing is written; one channel other than zero is enough to write
    // it.
    if (color.mRed == 0.0 && color.mGreen == 0.0 && color.mBlue == 0.0) return;
    // The light goes into the library before the node is made, so a failure leaves no instance
    // that points to a missing light. AddLightToLibrary has already marked the writer as failed.
    if (!AddLightToLibrary(nullptr)) return;
    FbxString url("#");
    url += kAmbientLight;
    xmlNode* instance = ColladaAddEmptyChild(ColladaAddEmptyChild(visualScene, "node"), "instance_light");
    if (!ColladaAddAttribute(instance, "url", url)) SetFailed();
}

}  // namespace orvan
