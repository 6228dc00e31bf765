#pragma once

#include "object/data_type.h"

namespace orvan {

/// The built-in data types beyond the primary one of each code, one static
/// per registered name ("Lcl Translation" is FbxDataTypeLclTranslation).
/// Invalid until the first manager registers the data types, and again
/// after the last one is gone.
inline FbxDataType FbxDataTypeStringList;  // "stringlist", code 17
inline FbxDataType FbxDataTypeTimeCode;  // "TimeCode", code 14
inline FbxDataType FbxDataTypeCharPtr;  // "charptr", code 18
inline FbxDataType FbxDataTypeAction;  // "Action", code 9
inline FbxDataType FbxDataTypeEvent;  // "event", code 0
inline FbxDataType FbxDataTypeCompound;  // "Compound", code 0
inline FbxDataType FbxDataTypeColor;  // "Color", code 14
inline FbxDataType FbxDataTypeColorAndAlpha;  // "ColorAndAlpha", code 15
inline FbxDataType FbxDataTypeObject;  // "object", code 20
inline FbxDataType FbxDataTypeReferenceProperty;  // "ReferenceProperty", code 20
inline FbxDataType FbxDataTypeReal;  // "Real", code 12
inline FbxDataType FbxDataTypeTranslation;  // "Translation", code 14
inline FbxDataType FbxDataTypeRotation;  // "Rotation", code 14
inline FbxDataType FbxDataTypeScaling;  // "Scaling", code 14
inline FbxDataType FbxDataTypeQuaternion;  // "Quaternion", code 15
inline FbxDataType FbxDataTypeLclTranslation;  // "Lcl Translation", code 14
inline FbxDataType FbxDataTypeLclRotation;  // "Lcl Rotation", code 14
inline FbxDataType FbxDataTypeLclScaling;  // "Lcl Scaling", code 14
inline FbxDataType FbxDataTypeLclQuaternion;  // "Lcl Quaternion", code 15
inline FbxDataType FbxDataTypeMatrixTransformation;  // "Matrix Transformation", code 16
inline FbxDataType FbxDataTypeMatrixTranslation;  // "Matrix Translation", code 16
inline FbxDataType FbxDataTypeMatrixRotation;  // "Matrix Rotation", code 16
inline FbxDataType FbxDataTypeMatrixScaling;  // "Matrix Scaling", code 16
inline FbxDataType FbxDataTypeEmissive;  // "Emissive", code 14
inline FbxDataType FbxDataTypeEmissiveFactor;  // "EmissiveFactor", code 12
inline FbxDataType FbxDataTypeAmbient;  // "Ambient", code 14
inline FbxDataType FbxDataTypeAmbientFactor;  // "AmbientFactor", code 12
inline FbxDataType FbxDataTypeDiffuse;  // "Diffuse", code 14
inline FbxDataType FbxDataTypeDiffuseFactor;  // "DiffuseFactor", code 12
inline FbxDataType FbxDataTypeNormalMap;  // "NormalMap", code 14
inline FbxDataType FbxDataTypeBump;  // "Bump", code 12
inline FbxDataType FbxDataTypeTransparent;  // "Transparent", code 14
inline FbxDataType FbxDataTypeTransparencyFactor;  // "TransparencyFactor", code 12
inline FbxDataType FbxDataTypeSpecular;  // "Specular", code 14
inline FbxDataType FbxDataTypeSpecularFactor;  // "SpecularFactor", code 12
inline FbxDataType FbxDataTypeShininess;  // "Shininess", code 12
inline FbxDataType FbxDataTypeReflection;  // "Reflection", code 14
inline FbxDataType FbxDataTypeReflectionFactor;  // "ReflectionFactor", code 12
inline FbxDataType FbxDataTypeDisplacement;  // "Displacement", code 14
inline FbxDataType FbxDataTypeVectorDisplacement;  // "VectorDisplacement", code 14
inline FbxDataType FbxDataTypeUnknownFactor;  // "Unknown Factor", code 12
inline FbxDataType FbxDataTypeUnknownTexture;  // "Unknown texture", code 14
inline FbxDataType FbxDataTypeUrl;  // "Url", code 18
inline FbxDataType FbxDataTypeXRefUrl;  // "XRefUrl", code 18
inline FbxDataType FbxDataTypeLayerElementUndefined;  // "LayerElementUndefined", code 0
inline FbxDataType FbxDataTypeLayerElementNormal;  // "LayerElementNormal", code 15
inline FbxDataType FbxDataTypeLayerElementBinormal;  // "LayerElementBinormal", code 15
inline FbxDataType FbxDataTypeLayerElementTangent;  // "LayerElementTangent", code 15
inline FbxDataType FbxDataTypeLayerElementMaterial;  // "LayerElementMaterial", code 20
inline FbxDataType FbxDataTypeLayerElementTexture;  // "LayerElementTexture", code 20
inline FbxDataType FbxDataTypeLayerElementPolygonGroup;  // "LayerElementPolygonGroup", code 10
inline FbxDataType FbxDataTypeLayerElementUV;  // "LayerElementUV", code 13
inline FbxDataType FbxDataTypeLayerElementVertexColor;  // "LayerElementVertexColor", code 15
inline FbxDataType FbxDataTypeLayerElementSmoothing;  // "LayerElementSmoothing", code 10
inline FbxDataType FbxDataTypeLayerElementCrease;  // "LayerElementCrease", code 12
inline FbxDataType FbxDataTypeLayerElementHole;  // "LayerElementHole", code 9
inline FbxDataType FbxDataTypeLayerElementUserData;  // "LayerElementUserData", code 20
inline FbxDataType FbxDataTypeLayerElementVisibility;  // "LayerElementVisibility", code 9
inline FbxDataType FbxDataTypeIntensity;  // "Intensity", code 12
inline FbxDataType FbxDataTypeConeAngle;  // "Cone angle", code 12
inline FbxDataType FbxDataTypeFog;  // "Fog", code 12
inline FbxDataType FbxDataTypeShape;  // "Shape", code 12
inline FbxDataType FbxDataTypeFieldOfView;  // "FieldOfView", code 12
inline FbxDataType FbxDataTypeFieldOfViewX;  // "FieldOfViewX", code 12
inline FbxDataType FbxDataTypeFieldOfViewY;  // "FieldOfViewY", code 12
inline FbxDataType FbxDataTypeOpticalCenterX;  // "OpticalCenterX", code 12
inline FbxDataType FbxDataTypeOpticalCenterY;  // "OpticalCenterY", code 12
inline FbxDataType FbxDataTypeRoll;  // "Roll", code 12
inline FbxDataType FbxDataTypeCameraIndex;  // "Camera Index", code 10
inline FbxDataType FbxDataTypeTimeWarp;  // "TimeWarp", code 12
inline FbxDataType FbxDataTypeVisibility;  // "Visibility", code 12
inline FbxDataType FbxDataTypeVisibilityInheritance;  // "Visibility Inheritance", code 9
inline FbxDataType FbxDataTypeTranslationUV;  // "Translation UV", code 14
inline FbxDataType FbxDataTypeScalingUV;  // "Scaling UV", code 14
inline FbxDataType FbxDataTypeTextureRotation;  // "TextureRotation", code 14
inline FbxDataType FbxDataTypeHSB;  // "HSB", code 14
inline FbxDataType FbxDataTypeOrientation;  // "Orientation", code 14
inline FbxDataType FbxDataTypeLookAt;  // "Look at", code 14
inline FbxDataType FbxDataTypeOcclusion;  // "Occlusion", code 12
inline FbxDataType FbxDataTypeWeight;  // "Weight", code 12
inline FbxDataType FbxDataTypeIKReachTranslation;  // "IK Reach Translation", code 12
inline FbxDataType FbxDataTypeIKReachRotation;  // "IK Reach Rotation", code 12
inline FbxDataType FbxDataTypePresets;  // "Presets", code 17
inline FbxDataType FbxDataTypeStatistics;  // "Statistics", code 18
inline FbxDataType FbxDataTypeUnits;  // "Units", code 18
inline FbxDataType FbxDataTypeWarning;  // "Warning", code 18
inline FbxDataType FbxDataTypeWeb;  // "Web", code 18
inline FbxDataType FbxDataTypeTextLine;  // "TextLine", code 18
inline FbxDataType FbxDataTypeAlias;  // "Alias", code 17

}  // namespace orvan
