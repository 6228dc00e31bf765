#pragma once

#include "object/data_type.h"

namespace orvan {

/// Built-in data types beyond the primary one of each code that the kit
/// reaches directly. Invalid until the data-type registry gives them their
/// definitions.
inline FbxDataType FbxDataTypeAction;                 // "Action", code 9
inline FbxDataType FbxDataTypeColor;                  // "Color", code 14
inline FbxDataType FbxDataTypeColorAndAlpha;          // "ColorAndAlpha", code 15
inline FbxDataType FbxDataTypeTimeCode;               // "TimeCode", code 14
inline FbxDataType FbxDataTypeReferenceProperty;      // "ReferenceProperty", code 20
inline FbxDataType FbxDataTypeObject;                 // "object", code 20
inline FbxDataType FbxDataTypeEvent;                  // "event", code 0
inline FbxDataType FbxDataTypeStringList;             // "stringlist", code 17
inline FbxDataType FbxDataTypeCharPtr;                // "charptr", code 18
inline FbxDataType FbxDataTypeCompound;               // "Compound", code 0
inline FbxDataType FbxDataTypePresets;                // "Presets", code 17
inline FbxDataType FbxDataTypeStatistics;             // "Statistics", code 18
inline FbxDataType FbxDataTypeUnits;                  // "Units", code 18
inline FbxDataType FbxDataTypeWarning;                // "Warning", code 18
inline FbxDataType FbxDataTypeWeb;                    // "Web", code 18
inline FbxDataType FbxDataTypeTextLine;               // "TextLine", code 18
inline FbxDataType FbxDataTypeAlias;                  // "Alias", code 17
inline FbxDataType FbxDataTypeVisibilityInheritance;  // "Visibility Inheritance", code 9

}  // namespace orvan
