// The camera and light elements of library_cameras and library_lights, and
// the scene's ambient light. So far each element carries its id and name;
// the optics and the light kinds come with the rest of the content writers.
#include "core/number_format.h"
#include "nodes/camera.h"
#include "nodes/global_settings.h"
#include "nodes/light.h"
#include "nodes/node.h"
#include "object/value_types.h"
#include "scene/scene.h"
#include "writers/collada/collada_elements.h"
#include "writers/collada/collada_writer.h"

namespace orvan {
namespace {

constexpr char kAmbientLight[] = "SceneAmbient";

// A detached element with "id" and "name"; null when it cannot be made.
xmlNode* NewNamedElement(const char* element, const char* name) {
    xmlNode* node = ColladaNewElement(element);
    if (ColladaAddAttribute(node, "id", name) && ColladaAddAttribute(node, "name", name)) return node;
    if (node) xmlFreeNode(node);
    return nullptr;
}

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

}  // namespace

xmlNode* FbxColladaWriter::WriteCamera(FbxNode* node) {
    FbxCamera* camera = node ? node->GetCamera() : nullptr;
    if (!camera) {
        ReportError(Named("Could not get camera for node ", node ? node->GetName() : ""));
        return nullptr;
    }
    xmlNode* element = NewNamedElement("camera", camera->GetName());
    if (!element) SetFailed();
    return element;
}

xmlNode* FbxColladaWriter::AddCameraToLibrary(FbxNode* node) {
    return AddToLibrary(*this, eLibraryCameras, WriteCamera(node));
}

xmlNode* FbxColladaWriter::WriteLight(FbxNode* node) {
    if (!node) {
        xmlNode* ambient = NewNamedElement("light", kAmbientLight);
        if (!ambient) SetFailed();
        return ambient;
    }
    FbxLight* light = node->GetLight();
    if (!light) {
        ReportError(Named("Could not get light for node ", node->GetName()));
        return nullptr;
    }
    const int type = light->LightType.Get();
    if (type != eFbxLightPoint && type != eFbxLightDirectional && type != eFbxLightSpot) {
        char text[48];
        FbxFormat(text, sizeof text, "Unknown light type: %d", type);
        ReportError(text);
        return nullptr;
    }
    xmlNode* element = NewNamedElement("light", light->GetName());
    if (!element) SetFailed();
    return element;
}

xmlNode* FbxColladaWriter::AddLightToLibrary(FbxNode* node) {
    return AddToLibrary(*this, eLibraryLights, WriteLight(node));
}

void FbxColladaWriter::WriteAmbientLight(xmlNode* visualScene) {
    FbxGlobalSettings* settings = mScene ? mScene->GetGlobalSettings() : nullptr;
    if (!settings) return;
    const FbxColor color = settings->GetAmbientColor();
    if (color.mRed == 0.0 && color.mGreen == 0.0 && color.mBlue == 0.0) return;
    if (!AddLightToLibrary(nullptr)) return;
    FbxString url("#");
    url += kAmbientLight;
    xmlNode* instance = ColladaAddEmptyChild(ColladaAddEmptyChild(visualScene, "node"), "instance_light");
    if (!ColladaAddAttribute(instance, "url", url)) SetFailed();
}

}  // namespace orvan
