/*
 * Gives a light its properties with their class defaults and links it to an optional shadow
 * texture. Both Create forms and Allocate hand over to the shared object machinery, and
 * ConstructProperties then binds the member handles by property name on top of what the node
 * attribute base has set up. The setters and getters of plain values are those handles themselves,
 * so only the shadow texture has methods here. It is kept as a connection on the root property and
 * looked up again by class at each call.
 */
#include "nodes/light.h"

#include "core/string_list.h"
#include "object/criteria.h"
#include "object/typed_property.h"
#include "scene/class_registry.h"
#include "scene/data_type_registry.h"
#include "shading/texture.h"

namespace orvan {

FbxClassId FbxLight::ClassId;

FbxLight* FbxLight::Create(FbxManager* manager, const char* name) {
    // The unchecked cast relies on ClassId standing for this class or one derived from it; a null
    // result passes through as null.
    return static_cast<FbxLight*>(CreateOfClass(ClassId, manager, name));
}

FbxLight* FbxLight::Create(FbxObject* container, const char* name) {
    return static_cast<FbxLight*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxLight::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxLight>(manager, name, from);
}

FbxLight::FbxLight(FbxManager* manager, const char* name) : FbxNodeAttribute(manager, name) {}

FbxLight::~FbxLight() = default;

namespace {

// Labels stand in the order of the FbxLightType values: position 2, "Spot Light", belongs to
// eFbxLightSpot. A new enum value needs its label at the same position.
const char* const kLightTypeLabels[] = {"Point Light", "Infinite Light", "Spot Light", "Area Light",
                                        "Volume Light"};
const char* const kDecayLabels[] = {"None", "Linear", "Quadratic", "Cubic"};
const char* const kAreaShapeLabels[] = {"Rectangle", "Sphere"};

// Shared by the four barn doors so that they cannot drift apart: each starts at 20, is animatable
// and takes the same limits. The limits are set on every call, whether or not `force` is given.
FbxPropertyT<float> InitBarnDoor(FbxObject* owner, const char* name, bool force) {
    FbxPropertyT<float> door =
        FbxTypedProperty::InitT<float>(owner, name, FbxDataTypeFloat, 20.0f, force, kFbxPropertyAnimatable);
    // The limits are kept in double precision although the value is a float.
    door.SetLimits(-90.0, 90.0);
    return door;
}

}  // namespace

void FbxLight::ConstructProperties(bool forceSet) {
    // The base goes first because its "Color" has to exist before the lookup below can find it
    // again.
    FbxNodeAttribute::ConstructProperties(forceSet);
    using P = FbxTypedProperty;
    constexpr uint32_t kAnim = kFbxPropertyAnimatable;
    FbxDouble3 white;
    white.Set(1.0, 1.0, 1.0);
    FbxDouble3 black;
    black.Set(0.0, 0.0, 0.0);

    // The last argument is the number of labels and has to match the array: 5 here, 4 for the
    // decay and 2 for the area shape.
    LightType = P::InitEnum(this, "LightType", eFbxLightPoint, forceSet, kLightTypeLabels, 5);
    CastLightOnObject = P::InitBool(this, "CastLightOnObject", FbxDataTypeBool, true, forceSet);
    DrawVolumetricLight = P::InitBool(this, "DrawVolumetricLight", FbxDataTypeBool, true, forceSet);
    DrawGroundProjection = P::InitBool(this, "DrawGroundProjection", FbxDataTypeBool, true, forceSet);
    DrawFrontFacingVolumetricLight =
        P::InitBool(this, "DrawFrontFacingVolumetricLight", FbxDataTypeBool, false, forceSet);
    // The same property as the base's "Color": found again, so only the
    // class defaults (force) take the light's white and the animatable flag.
    Color = P::InitDouble3(this, "Color", FbxDataTypeColor, white, forceSet, kAnim);
    Intensity = P::InitDouble(this, "Intensity", FbxDataTypeNumber, 100.0, forceSet, kAnim);
    InnerAngle = P::InitDouble(this, "InnerAngle", FbxDataTypeNumber, 0.0, forceSet, kAnim);
    OuterAngle = P::InitDouble(this, "OuterAngle", FbxDataTypeNumber, 45.0, forceSet, kAnim);
    Fog = P::InitDouble(this, "Fog", FbxDataTypeNumber, 50.0, forceSet, kAnim);
    DecayType = P::InitEnum(this, "DecayType", eFbxLightDecayNone, forceSet, kDecayLabels, 4);
    DecayStart = P::InitDouble(this, "DecayStart", FbxDataTypeNumber, 0.0, forceSet, kAnim);
    FileName = P::InitT<FbxString>(this, "FileName", FbxDataTypeKString, FbxString(), forceSet);
    // Near and far attenuation are switched separately. Both start off with a range of 0 to 0, so
    // enabling one without setting its distances leaves an empty range.
    EnableNearAttenuation = P::InitBool(this, "EnableNearAttenuation", FbxDataTypeBool, false, forceSet);
    NearAttenuationStart =
        P::InitDouble(this, "NearAttenuationStart", FbxDataTypeNumber, 0.0, forceSet, kAnim);
    NearAttenuationEnd = P::InitDouble(this, "NearAttenuationEnd", FbxDataTypeNumber, 0.0, forceSet, kAnim);
    EnableFarAttenuation = P::InitBool(this, "EnableFarAttenuation", FbxDataTypeBool, false, forceSet);
    FarAttenuationStart = P::InitDouble(this, "FarAttenuationStart", FbxDataTypeNumber, 0.0, forceSet, kAnim);
    FarAttenuationEnd = P::InitDouble(this, "FarAttenuationEnd", FbxDataTypeNumber, 0.0, forceSet, kAnim);
    CastShadows = P::InitBool(this, "CastShadows", FbxDataTypeBool, false, forceSet);
    ShadowColor = P::InitDouble3(this, "ShadowColor", FbxDataTypeColor, black, forceSet, kAnim);
    AreaLightShape =
        P::InitEnum(this, "AreaLightShape", eFbxLightAreaRectangle, forceSet, kAreaShapeLabels, 2);
    LeftBarnDoor = InitBarnDoor(this, "LeftBarnDoor", forceSet);
    RightBarnDoor = InitBarnDoor(this, "RightBarnDoor", forceSet);
    TopBarnDoor = InitBarnDoor(this, "TopBarnDoor", forceSet);
    BottomBarnDoor = InitBarnDoor(this, "BottomBarnDoor", forceSet);
    // Unlike the other switches of the light, this one carries the animatable flag, as the four
    // door angles do.
    EnableBarnDoor = P::InitBool(this, "EnableBarnDoor", FbxDataTypeBool, false, forceSet, kAnim);
}

void FbxLight::GetTypeFlags(FbxStringList& flags) const {
    (void)flags.Add("Light");  // a void query: a flag the list cannot hold is left out
}

bool FbxLight::SetShadowTexture(FbxTexture* texture) {
    // The connection is made on the root property, the same place GetShadowTexture searches, and
    // is independent of the text in FileName.
    return mRootProperty.ConnectSrcObject(texture);
}

FbxTexture* FbxLight::GetShadowTexture() const {
    // The texture class id is asked for at run time; while it is not valid there is nothing to
    // filter by, and the answer is null.
    const FbxClassId textureClass = FbxGetKitClassId(kFbxClassTexture);
    if (!textureClass.IsValid()) return nullptr;
    return FbxCast<FbxTexture>(mRootProperty.GetSrcObjectByCriteria(FbxCriteria::ObjectType(textureClass)));
}

}  // namespace orvan
