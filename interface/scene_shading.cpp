// Materials, textures, cameras and lights made through the C interface.
// Every argument is checked before the first object is made; an object made
// before a later step fails is destroyed again, so a refused or failed call
// leaves the scene as it was.
#include <cstdint>

#include "OrvanFbxExporter.h"
#include "core/fbx_string.h"
#include "core/vector.h"
#include "interface/export_context.h"
#include "interface/handles.h"
#include "nodes/camera.h"
#include "nodes/light.h"
#include "nodes/node.h"
#include "object/data_type.h"
#include "object/property.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "shading/file_texture.h"
#include "shading/surface_material.h"
#include "shading/surface_phong.h"
#include "shading/texture.h"

namespace orvan {
namespace {

// The material properties a texture can be connected to, by channel number.
// The last three exist on Phong materials only.
const char* const kMaterialChannels[] = {
    FbxSurfaceMaterial::kDiffuse,         FbxSurfaceMaterial::kEmissive,  FbxSurfaceMaterial::kAmbient,
    FbxSurfaceMaterial::kNormalMap,       FbxSurfaceMaterial::kBump,      FbxSurfaceMaterial::kTransparentColor,
    FbxSurfaceMaterial::kShininess,       FbxSurfaceMaterial::kSpecular,  FbxSurfaceMaterial::kReflection};
constexpr unsigned kMaterialChannelCount = sizeof(kMaterialChannels) / sizeof(kMaterialChannels[0]);

// Every creating call writes its properties through the property system
// under the value type the host's value has; what a property refuses (an
// enumeration value outside its list, an equal value) is the property's
// business and is not reported.
void SetValue(FbxObject& object, const char* name, const void* value, FbxTypeCode type) {
    FbxProperty property = object.FindProperty(name);
    if (property.IsValid()) (void)property.Set(value, type, true);
}
void SetBool(FbxObject& object, const char* name, bool value) { SetValue(object, name, &value, kFbxTypeBool); }
void SetDouble(FbxObject& object, const char* name, double value) {
    SetValue(object, name, &value, kFbxTypeNumber);
}
void SetDouble3(FbxObject& object, const char* name, double x, double y, double z) {
    FbxDouble3 value{{x, y, z}};
    SetValue(object, name, &value, kFbxTypeVector);
}
void SetEnum(FbxObject& object, const char* name, int32_t value) { SetValue(object, name, &value, kFbxTypeEnum); }
void SetText(FbxObject& object, const char* name, const char* value) {
    const FbxString text(value);
    SetValue(object, name, &text, kFbxTypeKString);
}

// The checks of the node argument of CameraCreate and LightCreate: null asks
// for a new node, anything else must be a node of the context. False after
// the refusal line.
bool CheckOptionalNode(const void* handle, FbxNode*& node, const char* function) {
    node = nullptr;
    if (!handle) return true;
    node = CheckHandle<FbxNode>(handle, function);
    return node != nullptr;
}

// Makes `attribute` the only attribute of `node`, or of a new node named
// `name` under the scene's root when `node` is null, and hands it to the
// host. On failure every object this made is gone again, the attribute too,
// and the host's node is as it was.
bool AttachAndRemember(FbxScene& scene, FbxNode* node, FbxNodeAttribute* attribute, const char* name) {
    FbxNode* made = nullptr;
    if (!node) {
        made = FbxNode::Create(&scene, name);
        if (!made) {
            attribute->Destroy();
            return false;
        }
        SetDouble3(*made, "Lcl Rotation", 0.0, 0.0, 0.0);
        if (!scene.GetRootNode() || !scene.GetRootNode()->AddChild(made)) {
            made->Destroy();
            attribute->Destroy();
            return false;
        }
        node = made;
    }
    // Known before the node takes it: taking it destroys the node's other
    // attributes, which cannot be undone.
    if (!RememberHandle(attribute)) {
        if (made) made->Destroy();
        attribute->Destroy();
        return false;
    }
    // The former default attribute comes back detached; it stays in the
    // scene, where the host may still hold it.
    (void)node->SetNodeAttribute(attribute);
    if (node->GetNodeAttribute() != attribute) {
        // Out of memory while connecting; the node kept what it had.
        attribute->Destroy();
        if (made) made->Destroy();
        return false;
    }
    return true;
}

}  // namespace
}  // namespace orvan

using namespace orvan;

ORVAN_API OrvanFbxSurfaceMaterial* ORVAN_CALL OrvanFbxExporter_CreatePhongMaterial(const char* name, double red,
                                                                                   double green, double blue) {
    static const char kFunction[] = "CreatePhongMaterial";
    if (!CheckContextScene(kFunction)) return nullptr;
    FbxManager* manager = ExportContextManager();
    const double colour[] = {red, green, blue};
    if (!CheckName(name, kFunction) || !CheckFinite(colour, 3, kFunction)) return nullptr;

    FbxSurfacePhong* material = FbxSurfacePhong::Create(manager, name);
    if (!material) return nullptr;
    material->SetName(name);
    SetDouble3(*material, FbxSurfaceMaterial::kEmissive, 0.0, 0.0, 0.0);
    SetDouble3(*material, FbxSurfaceMaterial::kAmbient, 0.0, 0.0, 0.0);
    SetDouble(*material, FbxSurfaceMaterial::kAmbientFactor, 1.0);
    SetDouble3(*material, FbxSurfaceMaterial::kDiffuse, red, green, blue);
    SetDouble(*material, FbxSurfaceMaterial::kDiffuseFactor, 1.0);
    SetDouble(*material, FbxSurfaceMaterial::kTransparencyFactor, 1.0);
    SetText(*material, FbxSurfaceMaterial::kShadingModel, "Phong");
    SetDouble(*material, FbxSurfaceMaterial::kShininess, 0.5);
    SetDouble3(*material, FbxSurfaceMaterial::kSpecular, 0.0, 0.0, 0.0);
    SetDouble(*material, FbxSurfaceMaterial::kSpecularFactor, 0.3);
    SetDouble3(*material, FbxSurfaceMaterial::kBump, 0.0, 0.0, 0.0);
    SetDouble(*material, FbxSurfaceMaterial::kBumpFactor, 1.0);
    if (!RememberCreated(material)) return nullptr;
    return ToHandle<OrvanFbxSurfaceMaterial>(material);
}

ORVAN_API OrvanFbxTexture* ORVAN_CALL OrvanFbxExporter_CreateTexture(const char* fileName, const char* name,
                                                                     int textureUse, int alphaSource) {
    static const char kFunction[] = "CreateTexture";
    if (!CheckContextScene(kFunction)) return nullptr;
    FbxManager* manager = ExportContextManager();
    // A null file name is allowed: the texture then has none.
    if (!CheckName(name, kFunction)) return nullptr;

    FbxFileTexture* texture = FbxFileTexture::Create(manager, "");
    if (!texture) return nullptr;
    // False for a null or empty name, which leaves the texture without one.
    (void)texture->SetFileName(fileName);
    texture->SetName(name);
    texture->SetTextureUse(static_cast<FbxTextureUse>(textureUse));
    texture->SetMappingType(eFbxTextureMappingUV);
    texture->SetMaterialUse(eFbxFileTextureModelMaterial);
    texture->SetSwapUV(false);
    // Kept as given; the writers write codes they do not know as "None".
    texture->SetAlphaSource(static_cast<FbxTextureAlphaSource>(alphaSource));
    texture->SetTranslation(0.0, 0.0);
    texture->SetScale(1.0, 1.0);
    texture->SetRotation(0.0, 0.0, 0.0);
    SetDouble(*texture, "Texture alpha", 0.0);
    texture->SetBlendMode(eFbxTextureBlendModulate);
    if (!RememberCreated(texture)) return nullptr;
    return ToHandle<OrvanFbxTexture>(texture);
}

ORVAN_API void ORVAN_CALL OrvanFbxExporter_MaterialSetTexture(OrvanFbxSurfaceMaterial* material,
                                                              OrvanFbxTexture* texture, unsigned int channel) {
    static const char kFunction[] = "MaterialSetTexture";
    FbxSurfaceMaterial* surface = CheckHandle<FbxSurfaceMaterial>(material, kFunction);
    if (!surface) return;
    FbxTexture* image = CheckHandle<FbxTexture>(texture, kFunction);
    if (!image) return;
    if (channel >= kMaterialChannelCount) return;
    // A material without the channel (the Phong-only ones on a Lambert)
    // takes nothing.
    FbxProperty property = surface->FindProperty(kMaterialChannels[channel]);
    if (!property.IsValid()) return;
    // The call answers nothing; a connection that cannot be made leaves the
    // channel as it was.
    (void)property.ConnectSrcObject(image, 0);
}

ORVAN_API OrvanFbxCamera* ORVAN_CALL OrvanFbxExporter_CameraCreate(const char* name, OrvanFbxNode* node,
                                                                   double nearDistance, double farPlane,
                                                                   double fieldOfView) {
    static const char kFunction[] = "CameraCreate";
    FbxScene* scene = CheckContextScene(kFunction);
    if (!scene) return nullptr;
    const double values[] = {nearDistance, farPlane, fieldOfView};
    FbxNode* target = nullptr;
    if (!CheckName(name, kFunction) || !CheckOptionalNode(node, target, kFunction) ||
        !CheckFinite(values, 3, kFunction))
        return nullptr;

    FbxCamera* camera = FbxCamera::Create(scene, name);
    if (!camera) return nullptr;
    (void)camera->SetFrontPlaneDistance(nearDistance);  // an equal value stays as it is
    // Readers take the near clipping plane from "NearPlane" (Collada's
    // znear is written from it too): the front plane alone would leave them
    // the default of 10. Set before the far plane, which lowers it when the
    // far plane lies nearer.
    camera->SetNearPlane(nearDistance);
    camera->SetFarPlane(farPlane);
    SetBool(*camera, "ViewCameraToLookAt", false);
    SetEnum(*camera, "FocusSource", 1);  // "Specific Distance"
    SetDouble(*camera, "FocusDistance", (nearDistance + farPlane) * 0.5);
    camera->SetApertureFormat(0);
    (void)camera->SetApertureMode(2);  // "Vertical"; an equal value stays as it is
    SetDouble(*camera, "FieldOfView", fieldOfView);
    SetEnum(*camera, "FrontPlaneDistanceMode", 1);  // "Absolute From Camera"
    SetEnum(*camera, "BackPlaneDistanceMode", 1);
    SetBool(*camera, "UseDepthOfField", false);
    if (!AttachAndRemember(*scene, target, camera, name)) return nullptr;
    return ToHandle<OrvanFbxCamera>(camera);
}

ORVAN_API bool ORVAN_CALL OrvanFbxExporter_CameraSetProjectionType(OrvanFbxCamera* camera, int projectionType) {
    FbxCamera* object = CheckHandle<FbxCamera>(camera, "CameraSetProjectionType");
    if (!object) return false;
    const int32_t value = projectionType;
    FbxProperty property = object->FindProperty("CameraProjectionType");
    return property.IsValid() && property.Set(&value, kFbxTypeEnum, true);
}

ORVAN_API OrvanFbxLight* ORVAN_CALL OrvanFbxExporter_LightCreate(const char* name, OrvanFbxNode* node,
                                                                 int lightType, double red, double green,
                                                                 double blue, double intensity, bool castLight,
                                                                 bool castShadows) {
    static const char kFunction[] = "LightCreate";
    FbxScene* scene = CheckContextScene(kFunction);
    if (!scene) return nullptr;
    const double values[] = {red, green, blue, intensity};
    FbxNode* target = nullptr;
    if (!CheckName(name, kFunction) || !CheckOptionalNode(node, target, kFunction) ||
        !CheckFinite(values, 4, kFunction))
        return nullptr;

    FbxLight* light = FbxLight::Create(scene, name);
    if (!light) return nullptr;
    SetEnum(*light, "LightType", lightType);
    SetDouble3(*light, "Color", red, green, blue);
    SetDouble(*light, "Intensity", intensity);
    // An infinite light does not fall off with distance.
    if (lightType != 1) SetEnum(*light, "DecayType", 2);  // "Quadratic"
    SetBool(*light, "CastShadows", castShadows);
    SetBool(*light, "CastLightOnObject", castLight);
    if (!AttachAndRemember(*scene, target, light, name)) return nullptr;
    return ToHandle<OrvanFbxLight>(light);
}
