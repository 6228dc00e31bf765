/*
 * Implements a marker attribute whose set of properties depends on its type. SetType removes the
 * dynamic properties of the old type and creates those of the new one, both taken from static
 * tables. The getters and setters of the default values check the type first and then find the
 * property by name. The type itself is a plain field, so Reset and Copy write it without passing
 * through SetType. Properties that do not depend on the type, such as Look and Size, are set up in
 * ConstructProperties.
 */
#include "nodes/marker.h"

#include "core/string_list.h"
#include "object/typed_property.h"
#include "scene/data_type_registry.h"

namespace orvan {

namespace {

/// The dynamic properties of one marker type, in creation order.
struct DynamicProperty {
    // Also the lookup key: the literals in the default getters and setters below, and in the
    // handle getters of the header, must match it exactly.
    const char* mName;
    const FbxDataType* mDataType;
};

const DynamicProperty kOpticalProperties[] = {{"Occlusion", &FbxDataTypeOcclusion}};
const DynamicProperty kIKProperties[] = {{"IK Reach Translation", &FbxDataTypeIKReachTranslation},
                                         {"IK Reach Rotation", &FbxDataTypeIKReachRotation},
                                         {"IK Pull", &FbxDataTypeNumber},
                                         {"IK Pull Hips", &FbxDataTypeNumber}};

// The counts are written by hand: a row added to a table above is created and removed by SetType
// only once the number returned here grows with it.
int DynamicPropertiesOf(FbxMarkerType type, const DynamicProperty** list) {
    if (type == eFbxMarkerOptical) {
        *list = kOpticalProperties;
        return 1;
    }
    if (type == eFbxMarkerIKEffector) {
        *list = kIKProperties;
        return 4;
    }
    *list = nullptr;
    // Standard markers and FK effectors own no dynamic properties; with a count of 0 the loops in
    // SetType do not touch the null list.
    return 0;
}

}  // namespace

FbxClassId FbxMarker::ClassId;

FbxMarker* FbxMarker::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxMarker*>(CreateOfClass(ClassId, manager, name));
}

FbxMarker* FbxMarker::Create(FbxObject* container, const char* name) {
    return static_cast<FbxMarker*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxMarker::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxMarker>(manager, name, from);
}

FbxMarker::FbxMarker(FbxManager* manager, const char* name)
    : FbxNodeAttribute(manager, name), mMarkerType(eFbxMarkerStandard) {}

FbxMarker::~FbxMarker() = default;

void FbxMarker::ConstructProperties(bool forceSet) {
    FbxNodeAttribute::ConstructProperties(forceSet);
    static const char* const kLooks[] = {"Cube", "Hard Cross", "Light Cross", "Sphere", "Capsule",
                                         "Box",  "Bone",       "Circle",      "Square", "Stick"};
    // The labels stand in the order of FbxMarkerLook, so "Sphere" at index 3 matches
    // eFbxMarkerLookSphere. The 10 is the number of labels and must change with them.
    Look = FbxTypedProperty::InitEnum(this, "Look", eFbxMarkerLookCube, forceSet, kLooks, 10);
    DrawLink = FbxTypedProperty::InitBool(this, "DrawLink", FbxDataTypeBool, true, forceSet);
    Size = FbxTypedProperty::InitDouble(this, "Size", FbxDataTypeNumber, 100.0, forceSet);
    ShowLabel = FbxTypedProperty::InitBool(this, "ShowLabel", FbxDataTypeBool, false, forceSet);
    FbxDouble3 zero;
    zero.Set(0.0, 0.0, 0.0);
    IKPivot = FbxTypedProperty::InitDouble3(this, "IKPivot", FbxDataTypeVector, zero, forceSet);
}

void FbxMarker::SetType(FbxMarkerType type) {
    if (type == mMarkerType) return;
    const DynamicProperty* list = nullptr;
    // mMarkerType still holds the old type here and is overwritten only at the end. Going from IK
    // effector to optical destroys four properties, then creates one.
    int count = DynamicPropertiesOf(mMarkerType, &list);
    for (int i = 0; i < count; ++i) {
        FbxProperty property = FindProperty(list[i].mName);
        if (property.IsValid()) property.Destroy();
    }
    count = DynamicPropertiesOf(type, &list);
    for (int i = 0; i < count; ++i) {
        bool found = false;
        FbxProperty property =
            FbxProperty::CreateOnObject(this, *list[i].mDataType, list[i].mName, "", true, &found);
        // A property already present under this name is kept as it is, which happens when Reset
        // has left it behind. Only a new one is made animatable and set to 0.0.
        if (!property.IsValid() || found) continue;
        property.ModifyFlag(kFbxPropertyAnimatable, true);
        property.Set(0.0);
    }
    mMarkerType = type;
}

void FbxMarker::Reset() {
    ResetPropertiesToClassDefaults();
    // Written after the class defaults, so that the reset cannot replace the red.
    SetColor(FbxColor(1.0, 0.0, 0.0));
    mMarkerType = eFbxMarkerStandard;
}

// The property holds three components: alpha is dropped here, and GetColor answers 1.0 for it.
void FbxMarker::SetColor(const FbxColor& color) {
    FbxDouble3 rgb;
    rgb.Set(color.mRed, color.mGreen, color.mBlue);
    Color.Set(rgb);
}

FbxColor FbxMarker::GetColor() const {
    return FbxColor(Color.Get(), 1.0);
}

double FbxMarker::GetTyped(const char* name, FbxMarkerType type) const {
    // The type is tested as well as the property, because after Reset a dynamic property can still
    // exist on a marker that is now standard.
    if (mMarkerType != type) return 0.0;
    FbxProperty property = FindProperty(name);
    return property.IsValid() ? property.Get<double>() : 0.0;
}

void FbxMarker::SetTyped(const char* name, FbxMarkerType type, double value) {
    if (mMarkerType != type) return;
    FbxProperty property = FindProperty(name);
    if (property.IsValid()) property.Set(value);
}

double FbxMarker::GetDefaultOcclusion() const {
    return GetTyped("Occlusion", eFbxMarkerOptical);
}
void FbxMarker::SetDefaultOcclusion(double value) {
    SetTyped("Occlusion", eFbxMarkerOptical, value);
}
double FbxMarker::GetDefaultIKReachTranslation() const {
    return GetTyped("IK Reach Translation", eFbxMarkerIKEffector);
}
void FbxMarker::SetDefaultIKReachTranslation(double value) {
    SetTyped("IK Reach Translation", eFbxMarkerIKEffector, value);
}
double FbxMarker::GetDefaultIKReachRotation() const {
    return GetTyped("IK Reach Rotation", eFbxMarkerIKEffector);
}
void FbxMarker::SetDefaultIKReachRotation(double value) {
    SetTyped("IK Reach Rotation", eFbxMarkerIKEffector, value);
}
double FbxMarker::GetDefaultIKPull() const {
    return GetTyped("IK Pull", eFbxMarkerIKEffector);
}
void FbxMarker::SetDefaultIKPull(double value) {
    SetTyped("IK Pull", eFbxMarkerIKEffector, value);
}
double FbxMarker::GetDefaultIKPullHips() const {
    return GetTyped("IK Pull Hips", eFbxMarkerIKEffector);
}
void FbxMarker::SetDefaultIKPullHips(double value) {
    SetTyped("IK Pull Hips", eFbxMarkerIKEffector, value);
}

FbxObject& FbxMarker::Copy(const FbxObject& other) {
    if (!IsDistinctSameClass(&other)) return *this;
    FbxObject::Copy(other);
    mMarkerType = static_cast<const FbxMarker&>(other).mMarkerType;
    return *this;
}

const char* FbxMarker::GetTypeName() const {
    switch (mMarkerType) {
        case eFbxMarkerOptical:
            return "OpticalMarker";
        case eFbxMarkerFKEffector:
            return "FKEffector";
        case eFbxMarkerIKEffector:
            return "IKEffector";
        default:
            return "Marker";
    }
}

// Unlike GetTypeName, the flag is the same for all marker types.
void FbxMarker::GetTypeFlags(FbxStringList& flags) const {
    (void)flags.Add("Marker");  // a void query: a flag the list cannot hold is left out
}

}  // namespace orvan
