/*
 * Keeps the registry of data types shared by the managers: an array of types in order of
 * registration, and a map from each name to its place in that array. RegisterDataTypes fills both
 * from a fixed table through AddDataType, which also serves further types. FindDataType asks the
 * map first and then a short list of alternative names that lead to built-in types. Array and map
 * have to change together, because the map stores positions in the array. ClearDataTypes empties
 * both and resets the built-in statics, after which registration can run again.
 */
#include "scene/data_type_registry.h"

#include <cstdint>
#include <cstring>

#include "core/fbx_array.h"
#include "core/process_static.h"
#include "core/string_map.h"
#include "scene/manager.h"

namespace orvan {

namespace {

// One row of the built-in table. The rows are const, yet mStatic points at a writable object:
// RegisterDataTypes creates the type in it and ClearDataTypes resets it.
struct BuiltInDataType {
    const char* mName;
    // Not unique: "Vector", "Color" and "Rotation" all carry 14. Only the name tells such types
    // apart.
    FbxTypeCode mCode;
    FbxDataType* mStatic;
};

// Rows are registered from top to bottom, so when none fails the row number is also the index for
// GetDataTypeAt: "Byte" is 0 and "Bool" is 8. A name may appear only once, since AddDataType does
// not register a name that is already found.
const BuiltInDataType kBuiltInDataTypes[] = {
    {"Byte", 1, &FbxDataTypeByte},
    {"UByte", 2, &FbxDataTypeUByte},
    {"Short", 3, &FbxDataTypeShort},
    {"UShort", 4, &FbxDataTypeUShort},
    {"UInteger", 5, &FbxDataTypeUInteger},
    {"LongLong", 6, &FbxDataTypeLongLong},
    {"ULongLong", 7, &FbxDataTypeULongLong},
    {"HalfFloat", 8, &FbxDataTypeHalfFloat},
    {"Bool", 9, &FbxDataTypeBool},
    {"Integer", 10, &FbxDataTypeInteger},
    {"Float", 11, &FbxDataTypeFloat},
    {"Number", 12, &FbxDataTypeNumber},
    {"Vector2", 13, &FbxDataTypeVector2},
    {"Vector", 14, &FbxDataTypeVector},
    {"Vector4", 15, &FbxDataTypeVector4},
    {"Matrix", 16, &FbxDataTypeMatrix},
    {"Enum", 17, &FbxDataTypeEnum},
    {"stringlist", 17, &FbxDataTypeStringList},
    {"Time", 19, &FbxDataTypeTime},
    {"TimeCode", 14, &FbxDataTypeTimeCode},
    {"Reference", 20, &FbxDataTypeReference},
    {"KString", 18, &FbxDataTypeKString},
    {"charptr", 18, &FbxDataTypeCharPtr},
    {"Action", 9, &FbxDataTypeAction},
    {"event", 0, &FbxDataTypeEvent},
    {"Compound", 0, &FbxDataTypeCompound},
    {"Blob", 21, &FbxDataTypeBlob},
    {"Distance", 22, &FbxDataTypeDistance},
    {"DateTime", 23, &FbxDataTypeDateTime},
    {"Color", 14, &FbxDataTypeColor},
    {"ColorAndAlpha", 15, &FbxDataTypeColorAndAlpha},
    {"object", 20, &FbxDataTypeObject},
    {"ReferenceProperty", 20, &FbxDataTypeReferenceProperty},
    {"Real", 12, &FbxDataTypeReal},
    {"Translation", 14, &FbxDataTypeTranslation},
    {"Rotation", 14, &FbxDataTypeRotation},
    {"Scaling", 14, &FbxDataTypeScaling},
    {"Quaternion", 15, &FbxDataTypeQuaternion},
    {"Lcl Translation", 14, &FbxDataTypeLclTranslation},
    {"Lcl Rotation", 14, &FbxDataTypeLclRotation},
    {"Lcl Scaling", 14, &FbxDataTypeLclScaling},
    {"Lcl Quaternion", 15, &FbxDataTypeLclQuaternion},
    {"Matrix Transformation", 16, &FbxDataTypeMatrixTransformation},
    {"Matrix Translation", 16, &FbxDataTypeMatrixTranslation},
    {"Matrix Rotation", 16, &FbxDataTypeMatrixRotation},
    {"Matrix Scaling", 16, &FbxDataTypeMatrixScaling},
    {"Emissive", 14, &FbxDataTypeEmissive},
    {"EmissiveFactor", 12, &FbxDataTypeEmissiveFactor},
    {"Ambient", 14, &FbxDataTypeAmbient},
    {"AmbientFactor", 12, &FbxDataTypeAmbientFactor},
    {"Diffuse", 14, &FbxDataTypeDiffuse},
    {"DiffuseFactor", 12, &FbxDataTypeDiffuseFactor},
    {"NormalMap", 14, &FbxDataTypeNormalMap},
    {"Bump", 12, &FbxDataTypeBump},
    {"Transparent", 14, &FbxDataTypeTransparent},
    {"TransparencyFactor", 12, &FbxDataTypeTransparencyFactor},
    {"Specular", 14, &FbxDataTypeSpecular},
    {"SpecularFactor", 12, &FbxDataTypeSpecularFactor},
    {"Shininess", 12, &FbxDataTypeShininess},
    {"Reflection", 14, &FbxDataTypeReflection},
    {"ReflectionFactor", 12, &FbxDataTypeReflectionFactor},
    {"Displacement", 14, &FbxDataTypeDisplacement},
    {"VectorDisplacement", 14, &FbxDataTypeVectorDisplacement},
    {"Unknown Factor", 12, &FbxDataTypeUnknownFactor},
    {"Unknown texture", 14, &FbxDataTypeUnknownTexture},
    {"Url", 18, &FbxDataTypeUrl},
    {"XRefUrl", 18, &FbxDataTypeXRefUrl},
    {"LayerElementUndefined", 0, &FbxDataTypeLayerElementUndefined},
    {"LayerElementNormal", 15, &FbxDataTypeLayerElementNormal},
    {"LayerElementBinormal", 15, &FbxDataTypeLayerElementBinormal},
    {"LayerElementTangent", 15, &FbxDataTypeLayerElementTangent},
    {"LayerElementMaterial", 20, &FbxDataTypeLayerElementMaterial},
    {"LayerElementTexture", 20, &FbxDataTypeLayerElementTexture},
    {"LayerElementPolygonGroup", 10, &FbxDataTypeLayerElementPolygonGroup},
    {"LayerElementUV", 13, &FbxDataTypeLayerElementUV},
    {"LayerElementVertexColor", 15, &FbxDataTypeLayerElementVertexColor},
    {"LayerElementSmoothing", 10, &FbxDataTypeLayerElementSmoothing},
    {"LayerElementCrease", 12, &FbxDataTypeLayerElementCrease},
    {"LayerElementHole", 9, &FbxDataTypeLayerElementHole},
    {"LayerElementUserData", 20, &FbxDataTypeLayerElementUserData},
    {"LayerElementVisibility", 9, &FbxDataTypeLayerElementVisibility},
    {"Intensity", 12, &FbxDataTypeIntensity},
    {"Cone angle", 12, &FbxDataTypeConeAngle},
    {"Fog", 12, &FbxDataTypeFog},
    {"Shape", 12, &FbxDataTypeShape},
    {"FieldOfView", 12, &FbxDataTypeFieldOfView},
    {"FieldOfViewX", 12, &FbxDataTypeFieldOfViewX},
    {"FieldOfViewY", 12, &FbxDataTypeFieldOfViewY},
    {"OpticalCenterX", 12, &FbxDataTypeOpticalCenterX},
    {"OpticalCenterY", 12, &FbxDataTypeOpticalCenterY},
    {"Roll", 12, &FbxDataTypeRoll},
    {"Camera Index", 10, &FbxDataTypeCameraIndex},
    {"TimeWarp", 12, &FbxDataTypeTimeWarp},
    {"Visibility", 12, &FbxDataTypeVisibility},
    {"Visibility Inheritance", 9, &FbxDataTypeVisibilityInheritance},
    {"Translation UV", 14, &FbxDataTypeTranslationUV},
    {"Scaling UV", 14, &FbxDataTypeScalingUV},
    {"TextureRotation", 14, &FbxDataTypeTextureRotation},
    {"HSB", 14, &FbxDataTypeHSB},
    {"Orientation", 14, &FbxDataTypeOrientation},
    {"Look at", 14, &FbxDataTypeLookAt},
    {"Occlusion", 12, &FbxDataTypeOcclusion},
    {"Weight", 12, &FbxDataTypeWeight},
    {"IK Reach Translation", 12, &FbxDataTypeIKReachTranslation},
    {"IK Reach Rotation", 12, &FbxDataTypeIKReachRotation},
    {"Presets", 17, &FbxDataTypePresets},
    {"Statistics", 18, &FbxDataTypeStatistics},
    {"Units", 18, &FbxDataTypeUnits},
    {"Warning", 18, &FbxDataTypeWarning},
    {"Web", 18, &FbxDataTypeWeb},
    {"TextLine", 18, &FbxDataTypeTextLine},
    {"Alias", 17, &FbxDataTypeAlias},
};
// Adding or removing a row means changing this count as well.
static_assert(sizeof(kBuiltInDataTypes) / sizeof(kBuiltInDataTypes[0]) == 112, "the built-in list has 112 rows");

/// Names that files carry for built-in data types, each standing for one of them.
struct OlderName {
    const char* mName;
    // Points at the static itself rather than at a copy, so an alternative name is valid exactly
    // as long as its built-in type is.
    const FbxDataType* mDataType;
};

// Consulted only when the registered names give no match. "bool" is not the registered "Bool", for
// instance, and reaches FbxDataTypeBool through this list.
const OlderName kOlderNames[] = {
    {"bool", &FbxDataTypeBool},
    {"int", &FbxDataTypeInteger},
    {"ColorRGB", &FbxDataTypeColor},
    {"ColorRGBA", &FbxDataTypeColorAndAlpha},
    {"KTime", &FbxDataTypeTime},
    {"KTimeCode", &FbxDataTypeTimeCode},
    {"enum", &FbxDataTypeEnum},
    {"double", &FbxDataTypeNumber},
    {"Vector2D", &FbxDataTypeVector2},
    {"Vector3D", &FbxDataTypeVector},
    {"Vector4D", &FbxDataTypeVector4},
    {"float", &FbxDataTypeFloat},
    {"matrix4x4", &FbxDataTypeMatrix},
};

// The registry is shared by every live manager and used from one thread at
// a time, as the managers are. Made on first use, never by a static
// constructor, and never destroyed at exit: the last manager's tear-down
// reads it from the module's unload hook, after the exit handlers ran.
FbxArray<FbxDataType>& DataTypes() {
    static FbxProcessStatic<FbxArray<FbxDataType>> types;
    return types.Get();
}

/// Registered name -> position + 1 (0 is the map's "absent" answer).
FbxStringMap& NameIndex() {
    static FbxProcessStatic<FbxStringMap> index(20);
    // The static initializer runs the setting once, on the first call and so before any name is
    // added. The comma expression merely yields a value for the static to hold.
    static const bool kCaseSensitive = (index.Get().SetCaseSensitive(true), true);
    (void)kCaseSensitive;
    return index.Get();
}

}  // namespace

// The type is created in `out` first and then registered under its name. `out` is returned on
// every path, so a caller who needs to know whether it was registered has to compare
// GetDataTypeCount before and after.
FbxDataType& FbxManager::AddDataType(FbxDataType& out, const char* name, FbxTypeCode code) {
    out.Create(name, code);
    // FindDataType covers the alternative names too: once the built-in types are registered, a new
    // type called "int" is created in `out` but not registered.
    if (!out.IsValid() || !name || FindDataType(name).IsValid()) return out;
    const int position = DataTypes().Add(out);
    if (position < 0) return out;
    // The name is stored with position + 1, so the type at position 0 is stored as 1. If the map
    // refuses it, the array entry just added is taken back; otherwise the array would hold a type
    // that no name leads to.
    if (NameIndex().Add(name, static_cast<uintptr_t>(position) + 1) == 0) DataTypes().RemoveLast();
    return out;
}

const FbxDataType& FbxManager::FindDataType(const char* name) const {
    if (!name) return FbxDataTypeUndefined;
    const uintptr_t found = NameIndex().Find(name);
    // Undoes the + 1 of AddDataType: a found value of 9 is the entry at index 8. The result refers
    // to the entry inside the registry, so it must not be used after ClearDataTypes.
    if (found != 0 && found <= static_cast<uintptr_t>(DataTypes().GetCount()))
        return DataTypes()[static_cast<int>(found - 1)];
    for (const OlderName& older : kOlderNames)
        if (std::strcmp(older.mName, name) == 0) return *older.mDataType;
    return FbxDataTypeUndefined;
}

int FbxManager::GetDataTypeCount() const { return DataTypes().GetCount(); }

// An index outside 0 .. count - 1 gives the undefined type, so a caller can test IsValid instead
// of the range.
const FbxDataType& FbxManager::GetDataTypeAt(int index) const {
    return index >= 0 && index < DataTypes().GetCount() ? DataTypes()[index] : FbxDataTypeUndefined;
}

bool FbxManager::RegisterDataTypes() {
    // A filled registry is left as it is. ClearDataTypes brings the count back to 0, so the next
    // call registers everything again.
    if (DataTypes().GetCount() > 0) return true;  // once per process
    bool complete = true;
    for (const BuiltInDataType& row : kBuiltInDataTypes) {
        // An unchanged count is the sign that AddDataType kept the type out of the registry. The
        // loop still goes on, so one failing row costs only its own type and turns the result to
        // false.
        const int before = DataTypes().GetCount();
        AddDataType(*row.mStatic, row.mName, row.mCode);
        if (DataTypes().GetCount() == before) {
            // Not registered: the registry would never destroy it.
            row.mStatic->Destroy();
            complete = false;
        }
    }
    return complete;
}

// Destroys all registered types, including those added beyond the built-in table. The entries are
// destroyed before the array is cleared, since afterwards there would be nothing left to reach
// them through. The map goes as well, because its positions would point into an empty array.
void FbxManager::ClearDataTypes() {
    for (int i = 0; i < DataTypes().GetCount(); ++i) DataTypes()[i].Destroy();
    DataTypes().Clear();
    NameIndex().Clear();
    // The statics forget their definitions too, so that nothing can reach
    // a destroyed page through them.
    for (const BuiltInDataType& row : kBuiltInDataTypes) *row.mStatic = FbxDataType();
}

}  // namespace orvan
