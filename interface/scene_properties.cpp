// Typed property setters of the C interface: the host names a top-level
// property of any object it holds; the property is found by its exact name
// or made with the setter's data type, and the value goes through the
// property system, which converts it into the property's own type.
#include <cstdint>

#include "OrvanFbxExporter.h"
#include "core/fbx_string.h"
#include "core/vector.h"
#include "interface/handles.h"
#include "object/data_type.h"
#include "object/object.h"
#include "object/property.h"
#include "object/value_types.h"
#include "scene/manager.h"

namespace orvan {
namespace {

// The checks every setter makes before it touches the object: a live object
// of the context, a name, finite numbers. Null after the refusal line.
FbxObject* CheckTarget(const void* handle, const char* name, const double* values, int count,
                       const char* function) {
    FbxObject* object = CheckObjectHandle(handle, function);
    if (!object) return nullptr;
    if (!CheckName(name, function)) return nullptr;
    if (count > 0 && !CheckFinite(values, count, function)) return nullptr;
    return object;
}

// Finds the property `name` of `object` or makes it with the data type
// registered as `dataTypeName`, then writes `value` under `type`. A property
// made here that does not take the value is removed again, so a failed call
// leaves no empty property behind.
bool WriteProperty(FbxObject& object, const char* name, const char* dataTypeName, const void* value,
                   FbxTypeCode type) {
    FbxManager* manager = object.GetManager();
    if (!manager) return false;
    const FbxDataType& dataType = manager->FindDataType(dataTypeName);
    bool found = false;
    FbxProperty property = FbxProperty::CreateOnObject(&object, dataType, name, "", true, &found);
    if (!property.IsValid()) return false;
    if (property.Set(value, type, true)) return true;
    if (!found) (void)property.Destroy();
    return false;
}

}  // namespace
}  // namespace orvan

using namespace orvan;

ORVAN_API bool ORVAN_CALL OrvanFbxExporter_SetBoolProperty(OrvanFbxObject* object, const char* name,
                                                           bool value) {
    FbxObject* target = CheckTarget(object, name, nullptr, 0, "SetBoolProperty");
    return target && WriteProperty(*target, name, "Bool", &value, kFbxTypeBool);
}

ORVAN_API bool ORVAN_CALL OrvanFbxExporter_SetLongProperty(OrvanFbxObject* object, const char* name,
                                                           long long value) {
    FbxObject* target = CheckTarget(object, name, nullptr, 0, "SetLongProperty");
    const int64_t wide = value;
    return target && WriteProperty(*target, name, "LongLong", &wide, kFbxTypeLongLong);
}

ORVAN_API bool ORVAN_CALL OrvanFbxExporter_SetDoubleProperty(OrvanFbxObject* object, const char* name,
                                                             double value) {
    FbxObject* target = CheckTarget(object, name, &value, 1, "SetDoubleProperty");
    return target && WriteProperty(*target, name, "Number", &value, kFbxTypeNumber);
}

ORVAN_API bool ORVAN_CALL OrvanFbxExporter_SetDouble2Property(OrvanFbxObject* object, const char* name,
                                                              double x, double y) {
    const FbxDouble2 value{{x, y}};
    FbxObject* target = CheckTarget(object, name, value.mData, 2, "SetDouble2Property");
    return target && WriteProperty(*target, name, "Vector2", &value, kFbxTypeVector2);
}

ORVAN_API bool ORVAN_CALL OrvanFbxExporter_SetDouble3Property(OrvanFbxObject* object, const char* name,
                                                              double x, double y, double z) {
    const FbxDouble3 value{{x, y, z}};
    FbxObject* target = CheckTarget(object, name, value.mData, 3, "SetDouble3Property");
    return target && WriteProperty(*target, name, "Vector", &value, kFbxTypeVector);
}

ORVAN_API bool ORVAN_CALL OrvanFbxExporter_SetDouble4Property(OrvanFbxObject* object, const char* name,
                                                              double x, double y, double z, double w) {
    const FbxDouble4 value{{x, y, z, w}};
    FbxObject* target = CheckTarget(object, name, value.mData, 4, "SetDouble4Property");
    return target && WriteProperty(*target, name, "Vector4", &value, kFbxTypeVector4);
}

ORVAN_API void ORVAN_CALL OrvanFbxExporter_SetDouble4x4Property(
    OrvanFbxObject* object, const char* name, double m0, double m1, double m2, double m3, double m4,
    double m5, double m6, double m7, double m8, double m9, double m10, double m11, double m12, double m13,
    double m14, double m15) {
    // Row by row, as the host lists them.
    const FbxDouble4x4 value{{{{m0, m1, m2, m3}}, {{m4, m5, m6, m7}}, {{m8, m9, m10, m11}}, {{m12, m13, m14, m15}}}};
    const double* values = value.mData[0].mData;
    FbxObject* target = CheckTarget(object, name, values, 16, "SetDouble4x4Property");
    // The call answers nothing: a value the property refuses is dropped.
    if (target) (void)WriteProperty(*target, name, "Matrix", &value, kFbxTypeMatrix);
}

ORVAN_API bool ORVAN_CALL OrvanFbxExporter_SetColorProperty(OrvanFbxObject* object, const char* name,
                                                            double red, double green, double blue, double alpha) {
    const double values[] = {red, green, blue, alpha};
    FbxObject* target = CheckTarget(object, name, values, 4, "SetColorProperty");
    if (!target) return false;
    FbxColor color;
    color.Set(red, green, blue, alpha);  // each component clamped into [0, 1]
    const FbxDouble4 value{{color.mRed, color.mGreen, color.mBlue, color.mAlpha}};
    return WriteProperty(*target, name, "ColorAndAlpha", &value, kFbxTypeVector4);
}

ORVAN_API void ORVAN_CALL OrvanFbxExporter_SetStringProperty(OrvanFbxObject* object, const char* name,
                                                             const char* value) {
    FbxObject* target = CheckTarget(object, name, nullptr, 0, "SetStringProperty");
    if (!target) return;
    const FbxString text(value ? value : "");
    // The call answers nothing: a value the property refuses is dropped.
    (void)WriteProperty(*target, name, "KString", &text, kFbxTypeKString);
}
