#pragma once

#include <cstdint>

#include "nodes/node_attribute.h"
#include "object/property.h"

namespace orvan {

class FbxManager;
class FbxStringList;
class FbxTexture;

/// Kinds of light source, the values of "LightType".
enum FbxLightType : int32_t {
    eFbxLightPoint = 0,
    eFbxLightDirectional = 1,
    eFbxLightSpot = 2,
    eFbxLightArea = 3,
    eFbxLightVolume = 4
};

/// How the intensity falls off with distance, the values of "DecayType".
enum FbxLightDecayType : int32_t {
    eFbxLightDecayNone = 0,
    eFbxLightDecayLinear = 1,
    eFbxLightDecayQuadratic = 2,
    eFbxLightDecayCubic = 3
};

/// Shapes of an area light, the values of "AreaLightShape".
enum FbxLightAreaShape : int32_t { eFbxLightAreaRectangle = 0, eFbxLightAreaSphere = 1 };

/// The node attribute of a light source. Its whole state is its properties;
/// a shadow texture may be joined to it as a source object, which the
/// manager keeps owning.
class FbxLight : public FbxNodeAttribute {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxLight* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    [[nodiscard]] static FbxLight* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxLight(FbxManager* manager, const char* name);
    ~FbxLight() override;

    FbxClassId GetClassId() const override { return ClassId; }
    FbxNodeAttributeType GetAttributeType() const override { return eFbxAttributeLight; }
    /// The base's "Color", then the light's properties; the light's white,
    /// animatable colour replaces the base's grey in the class defaults.
    void ConstructProperties(bool forceSet) override;
    /// The list "Light".
    void GetTypeFlags(FbxStringList& flags) const override;

    /// Joins `texture` to the light as a source object; answers the
    /// connection's result (false for null).
    bool SetShadowTexture(FbxTexture* texture);
    /// The first source object that is a texture, or null.
    FbxTexture* GetShadowTexture() const;

    FbxPropertyT<int32_t> LightType;
    FbxPropertyT<bool> CastLightOnObject;
    FbxPropertyT<bool> DrawVolumetricLight;
    FbxPropertyT<bool> DrawGroundProjection;
    FbxPropertyT<bool> DrawFrontFacingVolumetricLight;
    FbxPropertyT<double> Intensity;
    /// Cone angles in degrees.
    FbxPropertyT<double> InnerAngle;
    FbxPropertyT<double> OuterAngle;
    FbxPropertyT<double> Fog;
    FbxPropertyT<int32_t> DecayType;
    FbxPropertyT<double> DecayStart;
    /// Stored only; nothing here opens the file.
    FbxPropertyT<FbxString> FileName;
    FbxPropertyT<bool> EnableNearAttenuation;
    FbxPropertyT<double> NearAttenuationStart;
    FbxPropertyT<double> NearAttenuationEnd;
    FbxPropertyT<bool> EnableFarAttenuation;
    FbxPropertyT<double> FarAttenuationStart;
    FbxPropertyT<double> FarAttenuationEnd;
    FbxPropertyT<bool> CastShadows;
    FbxPropertyT<FbxDouble3> ShadowColor;
    FbxPropertyT<int32_t> AreaLightShape;
    /// Barn-door angles in degrees, single precision, limited to -90..90.
    FbxPropertyT<float> LeftBarnDoor;
    FbxPropertyT<float> RightBarnDoor;
    FbxPropertyT<float> TopBarnDoor;
    FbxPropertyT<float> BottomBarnDoor;
    FbxPropertyT<bool> EnableBarnDoor;
};

}  // namespace orvan
