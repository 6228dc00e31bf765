// The groups and options every import and every export shares, as the
// manager adds them to a new IO settings tree.
#include <cstring>

#include "io/io_plugin_registry.h"
#include "io/io_settings.h"
#include "scene/data_type_registry.h"
#include "scene/manager.h"

namespace orvan {
namespace {

// The kind settles two things that must agree: the data type chosen by TypeOf and the form in
// which AddRow passes the default value. A new kind needs a look at both switches, since their
// default branches treat it as text.
enum Kind { kTop, kGroup, kBool, kInt, kNumber, kString, kEnum, kWarning, kPresets, kStatistics, kTextLine };

// Bits for the `switches` column, combined with |. All three give 7; kS | kE gives 3, an option
// that is saved and enabled but not shown; kE alone is enabled and neither shown nor saved. They
// are separate from the bits in the `flags` column.
constexpr int kV = 4, kS = 2, kE = 1;  // visible, savable, enabled

// Each of these lists ends with a null pointer, which is what stops the loop in AddRow. The
// position of an entry is its enumeration value, so "ENU" is 0 and "DEU" is 1. Inserting or
// reordering entries changes what an existing default number selects; appending before the null
// does not.
const char* const kLanguages[] = {"ENU", "DEU", "FRA", "JPN", "KOR", "CHS", nullptr};
// The import row for MergeMode has the default 1, which selects "Add and update animation".
const char* const kMergeModes[] = {"Add", "Add and update animation", "Update animation", nullptr};
// Used by the import row for UnitsSelector, whose default 0 selects "Millimeters". The export row
// of the same name passes no list, so AddRow gives it no entries.
const char* const kUnits[] = {"Millimeters", "Centimeters", "Decimeters", "Meters", "Kilometers",
                              "Inches",      "Feet",        "Yards",      "Miles",  nullptr};
const char* const kSamplingRates[] = {"Scene", "File", "Custom", nullptr};

/// One row: the full path, the kind, the label, the default (`number` for
/// bools, integers, enumeration selections and numbers; `text` for texts,
/// null for none), the switches, the flags set afterwards, the enumeration
/// values, and a 0..1 range when `ranged`.
struct OptionRow {
    // Segments separated by '|'. The last one becomes the property's name and everything before it
    // must be the path of an earlier row. Every row except a kTop one needs at least one
    // separator, because AddRow cuts the path there without testing for its absence.
    const char* path;
    Kind kind;
    const char* label;
    // One column serves several kinds: a bool is true for any value but 0, integers and
    // enumeration selections are cast to int32_t, and numbers are used as they are. The kinds that
    // hold text ignore it, as do groups. An enumeration may start at -1, as the "Animation Take"
    // row does, which matches no entry.
    double number;
    // Read only for the text kinds. A non-null pointer is passed on as the default even when the
    // text has no characters, while null means that the option is created without a default value.
    const char* text;
    // A mix of kV, kS and kE. The kTop rows leave it at 0, since AddRow does not read it for them.
    int switches;
    // Switched on after the property exists, in a single call with the whole mask: 64 | 0x40000
    // turns on both bits together. For rows other than kTop, 0 skips the call.
    uint32_t flags;
    // Null for rows without entries. AddRow goes by this pointer and not by the kind, so a list
    // belongs only in kEnum rows; for a group it would be ignored.
    const char* const* values;
    // Set only for the four precision rows of the export table, such as "Translation Precision"
    // with its default of 0.00009. Other rows are created without limits.
    bool ranged;
};

// The order matters: rows are added from top to bottom, and a row is dropped when its parent does
// not exist yet. The kTop row therefore comes first, and each group stands above its options,
// though not always directly above. A parent need not be a group: "Import|IncludeGrp|Animation" is
// a bool with its own default and still carries "ExtraGrp", "Deformation" and others below it.
// When moving or renaming a row, carry the rows whose paths begin with it along.
const OptionRow kImportRows[] = {
    {"Import", kTop, "Import", 0, nullptr, 0, 0x80000, nullptr, false},
    {"Import|FirstTimeRunNotice", kGroup, "Welcome!", 0, nullptr, kV | kS | kE, 64 | 0x40000, nullptr, false},
    {"Import|FirstTimeRunNotice|FirstTimeRunNotice", kWarning, "FirstTimeRunNotice", 0, "*** Welcome! ***",
     kV | kS | kE, 0, nullptr, false},
    {"Import|PlugInGrp", kGroup, "Plugin Information", 0, nullptr, kS | kE, 0, nullptr, false},
    {"Import|PresetsGrp", kGroup, "Presets", 0, nullptr, kV | kS | kE, 0x100000, nullptr, false},
    {"Import|PresetsGrp|Presets", kPresets, "Current Preset", 0, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Import|StatisticsGrp", kGroup, "Statistics", 0, nullptr, kV | kS | kE, 0x40000, nullptr, false},
    {"Import|StatisticsGrp|Statistics", kStatistics, "Statistics", 0, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Import|IncludeGrp", kGroup, "Include", 0, nullptr, kV | kS | kE, 0x40000, nullptr, false},
    {"Import|IncludeGrp|MergeMode", kEnum, "File content", 1, nullptr, kV | kS | kE, 0, kMergeModes, false},
    {"Import|IncludeGrp|MergeModeDescription", kTextLine, "MergeModeDescription", 0, "---", kV | kE, 0, nullptr,
     false},
    {"Import|IncludeGrp|OneClickMerge", kBool, "One Click Merge", 0, nullptr, kE, 0, nullptr, false},
    {"Import|IncludeGrp|OneClickMergeTexture", kBool, "One Click Merge for Texture only", 0, nullptr, kE, 0,
     nullptr, false},
    {"Import|IncludeGrp|Geometry", kGroup, "Geometry", 0, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Import|IncludeGrp|Animation", kBool, "Animation", 1, nullptr, kV | kS | kE, 0x20000, nullptr, false},
    {"Import|IncludeGrp|Animation|ExtraGrp", kGroup, "Extra Options", 0, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Import|IncludeGrp|CameraGrp", kGroup, "Cameras", 0, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Import|IncludeGrp|LightGrp", kGroup, "Lights", 0, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Import|IncludeGrp|EmbedTexture", kGroup, "Embed Media", 0, nullptr, kE, 0, nullptr, false},
    {"Import|IncludeGrp|EmbedTexture|ExtractFolder", kString, "Extract Folder", 0, "", kV | kS | kE, 0, nullptr,
     false},
    {"Import|IncludeGrp|Animation|Deformation", kBool, "Deformations", 1, nullptr, kV | kS | kE, 0x20000, nullptr,
     false},
    {"Import|AdvOptGrp", kGroup, "Advanced Options", 0, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Import|FBXExtentionsKit", kGroup, "FBX Extensions Kit", 0, nullptr, kS | kE, 0, nullptr, false},
    {"Import|FBXExtentionsKit|FBXExtentionsKitWarning", kWarning, "FBX Extensions Kit Warning", 0,
     "Add your custom properties here.", kV | kS | kE, 0, nullptr, false},
    {"Import|AdvOptGrp|UnitsGrp", kGroup, "Units", 0, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Import|AdvOptGrp|AxisConvGrp", kGroup, "Axis Conversion", 0, nullptr, kE, 0, nullptr, false},
    {"Import|AdvOptGrp|UI", kGroup, "UI", 0, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Import|AdvOptGrp|Cache", kGroup, "Cache", 0, nullptr, kE, 0, nullptr, false},
    {"Import|PlugInGrp|PlugInUIWidth", kInt, "Plugin UI Width", 500, nullptr, kS | kE, 0, nullptr, false},
    {"Import|PlugInGrp|PlugInUIHeight", kInt, "Plugin UI Height", 500, nullptr, kS | kE, 0, nullptr, false},
    {"Import|PlugInGrp|PlugInUIXpos", kInt, "Plugin UI X Position", 100, nullptr, kS | kE, 0, nullptr, false},
    {"Import|PlugInGrp|PlugInUIYpos", kInt, "Plugin UI Y Position", 100, nullptr, kS | kE, 0, nullptr, false},
    {"Import|PlugInGrp|PresetSelected", kString, "Preset Selected", 0, "", kS | kE, 0, nullptr, false},
    {"Import|PlugInGrp|UILIndex", kEnum, "UI language", 0, nullptr, kS | kE, 0, kLanguages, false},
    {"Import|PlugInGrp|PluginProductFamily", kString, "Plugin product family", 0, "", kV | kS | kE, 0, nullptr,
     false},
    {"Import|AdvOptGrp|UnitsGrp|ScaleConversion", kBool, "Use Scale Conversion", 1, nullptr, kE, 0, nullptr, false},
    {"Import|AdvOptGrp|UnitsGrp|TotalUnitsScale", kTextLine, "Total Units Scale", 0, nullptr, kV | kS | kE, 0,
     nullptr, false},
    {"Import|AdvOptGrp|UnitsGrp|DynamicScaleConversion", kBool, "Automatic", 1, nullptr, kV | kS | kE, 0x200000,
     nullptr, false},
    {"Import|AdvOptGrp|UnitsGrp|UnitsSelector", kEnum, "File units converted to", 0, nullptr, kV | kS | kE, 0x8000,
     kUnits, false},
    {"Import|AdvOptGrp|UnitsGrp|MasterScale", kNumber, "Additional Scale Factor", 1.0, nullptr, kE, 0, nullptr,
     false},
    {"Import|AdvOptGrp|UnitsGrp|UnitsScale", kNumber, "Units Conversion Factor", 1.0, nullptr, kE, 0, nullptr,
     false},
    {"Import|IncludeGrp|Animation|SamplingPanel", kGroup, "Sampling Rate", 0, nullptr, kE, 0, nullptr, false},
    {"Import|IncludeGrp|Animation|SamplingPanel|SamplingRateSelector", kEnum, "Use sampling rate from", 0, nullptr,
     kV | kS | kE, 0, kSamplingRates, false},
    {"Import|IncludeGrp|Animation|SamplingPanel|CurveFilterSamplingRate", kNumber,
     "Convert Animation Curves At: (fps)", 30.0, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Import|IncludeGrp|Animation|CurveFilter", kBool, "Curve Filters", 0, nullptr, kS | kE, 0x20000, nullptr,
     false},
    {"Import|IncludeGrp|Animation|ExtraGrp|Take", kEnum, "Animation Take", -1, nullptr, kV | kS | kE, 0, nullptr,
     false},
    {"Import|IncludeGrp|Animation|ExtraGrp|KeepFrameRate", kBool, "Keep file frame", 0, nullptr, kE, 0, nullptr,
     false},
    {"Import|IncludeGrp|Animation|ExtraGrp|TimeLine", kBool, "Fill Timeline", 0, nullptr, kV | kS | kE, 0, nullptr,
     false},
    {"Import|IncludeGrp|Animation|ExtraGrp|TimeLineSpan", kBool, "Fill Timeline Span", 0, nullptr, kE, 0, nullptr,
     false},
    {"Import|IncludeGrp|Animation|ExtraGrp|BakeAnimationLayers", kBool, "Bake Animation Layers", 1, nullptr,
     kV | kS | kE, 0, nullptr, false},
    {"Import|IncludeGrp|Animation|ExtraGrp|Markers", kBool, "Optical Markers", 0, nullptr, kV | kS | kE, 0, nullptr,
     false},
    {"Import|IncludeGrp|CameraGrp|Camera", kBool, "Cameras", 1, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Import|IncludeGrp|LightGrp|Light", kBool, "Lights", 1, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Import|AdvOptGrp|UI|ShowWarningsManager", kBool, "Show Warning Manager", 1, nullptr, kV | kS | kE, 0, nullptr,
     false},
    {"Import|AdvOptGrp|UI|GenerateLogData", kBool, "Generate Log Data", 1, nullptr, kV | kS | kE, 0, nullptr, false},
    // Nothing fetches it, so it names no address.
    {"Import|AdvOptGrp|UI|PluginVersionsURL", kString, "Plugin Versions URL", 0, "", kS | kE, 0, nullptr, false},
    {"Import|AdvOptGrp|UI|ShowUIMode", kBool, "Show UI", 1, nullptr, kE, 0, nullptr, false},
    {"Import|IncludeGrp|Animation|Deformation|Skins", kBool, "Skins", 1, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Import|IncludeGrp|Animation|Deformation|UseMatrixFromPose", kBool, "Use Matrix From Pose", 0, nullptr, kE, 0,
     nullptr, false},
    {"Import|AdvOptGrp|AxisConvGrp|AxisConversion", kBool, "Axis Conversion", 1, nullptr, kV | kS | kE, 0, nullptr,
     false},
    {"Import|AdvOptGrp|AxisConvGrp|AutoAxis", kBool, "Auto Axis Conversion", 1, nullptr, kE, 0, nullptr, false},
    {"Import|AdvOptGrp|Cache|CacheSize", kInt, "Cache size", 8, nullptr, kE, 0, nullptr, false},
    {"Import|AdvOptGrp|FileFormat", kGroup, "File Format", 0, nullptr, kE, 0, nullptr, false},
};

// Follows the same rule of parents first as the import table, but is a list of its own: a change
// in one is not seen in the other, and shared names can differ in detail. "CurveFilter", for
// example, is visible here and hidden on import. The nesting also goes deeper:
// "CurveFilterCstKeyRedTPrec" depends on five earlier rows, from "Export" through "IncludeGrp",
// "Animation" and "CurveFilter" to "CurveFilterApplyCstKeyRed", and is left out if any of them
// could not be made.
const OptionRow kExportRows[] = {
    {"Export", kTop, "Export", 0, nullptr, 0, 0x80000, nullptr, false},
    {"Export|FirstTimeRunNotice", kGroup, "Welcome!", 0, nullptr, kV | kS | kE, 64 | 0x40000, nullptr, false},
    {"Export|FirstTimeRunNotice|FirstTimeRunNotice", kWarning, "FirstTimeRunNotice", 0, "*** Welcome! ***",
     kV | kS | kE, 0, nullptr, false},
    {"Export|PlugInGrp", kGroup, "Plugin Information", 0, nullptr, kS | kE, 0, nullptr, false},
    {"Export|PresetsGrp", kGroup, "Presets", 0, nullptr, kV | kS | kE, 0x100000, nullptr, false},
    {"Export|PresetsGrp|Presets", kPresets, "Current Preset", 0, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Export|StatisticsGrp", kGroup, "Statistics", 0, nullptr, kV | kS | kE, 0x40000 | 0x400000, nullptr, false},
    {"Export|StatisticsGrp|Statistics", kStatistics, "Statistics", 0, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Export|IncludeGrp", kGroup, "Include", 0, nullptr, kV | kS | kE, 0x40000, nullptr, false},
    {"Export|IncludeGrp|Geometry", kGroup, "Geometry", 0, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Export|IncludeGrp|Animation", kBool, "Animation", 1, nullptr, kV | kS | kE, 0x20000, nullptr, false},
    {"Export|IncludeGrp|Animation|ExtraGrp", kGroup, "Extra Options", 0, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Export|IncludeGrp|CameraGrp", kGroup, "Cameras", 0, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Export|IncludeGrp|LightGrp", kGroup, "Lights", 0, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Export|IncludeGrp|EmbedTextureGrp", kGroup, "Embed Media", 0, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Export|IncludeGrp|Animation|BakeComplexAnimation", kBool, "Bake Animation", 0, nullptr, kV | kS | kE, 0x20000,
     nullptr, false},
    {"Export|AdvOptGrp", kGroup, "Advanced Options", 0, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Export|FBXExtentionsKit", kGroup, "FBX Extensions Kit", 0, nullptr, kS | kE, 0, nullptr, false},
    {"Export|FBXExtentionsKit|FBXExtentionsKitWarning", kWarning, "FBX Extensions Kit Warning", 0,
     "Add your custom properties here.", kV | kS | kE, 0, nullptr, false},
    {"Export|AdvOptGrp|UnitsGrp", kGroup, "Units", 0, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Export|AdvOptGrp|AxisConvGrp", kGroup, "Axis Conversion", 0, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Export|AdvOptGrp|UI", kGroup, "UI", 0, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Export|IncludeGrp|Animation|Deformation", kBool, "Deformations", 1, nullptr, kV | kS | kE, 0x20000, nullptr,
     false},
    {"Export|AdvOptGrp|Cache", kGroup, "Cache", 0, nullptr, kE, 0, nullptr, false},
    {"Export|PlugInGrp|PlugInUIWidth", kInt, "Plugin UI Width", 500, nullptr, kS | kE, 0, nullptr, false},
    {"Export|PlugInGrp|PlugInUIHeight", kInt, "Plugin UI Height", 500, nullptr, kS | kE, 0, nullptr, false},
    {"Export|PlugInGrp|PlugInUIXpos", kInt, "Plugin UI X Position", 100, nullptr, kS | kE, 0, nullptr, false},
    {"Export|PlugInGrp|PlugInUIYpos", kInt, "Plugin UI Y Position", 100, nullptr, kS | kE, 0, nullptr, false},
    {"Export|PlugInGrp|UILIndex", kEnum, "UI language", 0, nullptr, kS | kE, 0, kLanguages, false},
    {"Export|PlugInGrp|PluginProductFamily", kString, "Plugin product family", 0, "", kV | kS | kE, 0, nullptr,
     false},
    {"Export|PlugInGrp|PresetSelected", kString, "Preset Selected", 0, "", kS | kE, 0, nullptr, false},
    {"Export|PlugInGrp|UseTmpFilePeripheral", kBool, "Use Offload Peripheral", 0, nullptr, kE, 0, nullptr, false},
    {"Export|AdvOptGrp|UnitsGrp|TotalUnitsScale", kTextLine, "Total Units Scale", 0, nullptr, kV | kS | kE, 0,
     nullptr, false},
    {"Export|AdvOptGrp|UnitsGrp|DynamicScaleConversion", kBool, "Automatic", 1, nullptr, kV | kS | kE, 0x200000,
     nullptr, false},
    {"Export|AdvOptGrp|UnitsGrp|UnitsSelector", kEnum, "Scene units converted to", 0, nullptr, kV | kS | kE, 0x8000,
     nullptr, false},
    {"Export|AdvOptGrp|UnitsGrp|UnitsScale", kNumber, "Unit Scale Factor", 1.0, nullptr, kE, 0, nullptr, false},
    {"Export|AdvOptGrp|UnitsGrp|MasterScale", kNumber, "Additional Scale Factor", 1.0, nullptr, kE, 0, nullptr,
     false},
    {"Export|IncludeGrp|Animation|BakeComplexAnimation|BakeFrameStart", kInt, "Start", 1, nullptr, kV | kS | kE, 0,
     nullptr, false},
    {"Export|IncludeGrp|Animation|BakeComplexAnimation|BakeFrameEnd", kInt, "End", 200, nullptr, kV | kS | kE, 0,
     nullptr, false},
    {"Export|IncludeGrp|Animation|BakeComplexAnimation|BakeFrameStep", kInt, "Step", 1, nullptr, kV | kS | kE, 0,
     nullptr, false},
    {"Export|IncludeGrp|Animation|BakeComplexAnimation|ResampleAnimationCurves", kBool, "Resample All", 0, nullptr,
     kV | kS | kE, 0, nullptr, false},
    {"Export|IncludeGrp|Animation|BakeComplexAnimation|BakeFrameStartNoReset", kBool, "Bake Frame Start No Reset", 0,
     nullptr, kE, 0, nullptr, false},
    {"Export|IncludeGrp|Animation|BakeComplexAnimation|BakeFrameEndNoReset", kBool, "Bake Frame End No Reset", 0,
     nullptr, kE, 0, nullptr, false},
    {"Export|IncludeGrp|Animation|BakeComplexAnimation|BakeFrameStepNoReset", kBool, "Bake Frame Step No Reset", 0,
     nullptr, kE, 0, nullptr, false},
    {"Export|IncludeGrp|Animation|CurveFilter", kBool, "Curve Filters", 0, nullptr, kV | kS | kE, 0x20000, nullptr,
     false},
    {"Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed", kBool, "Constant Key Reducer", 0, nullptr,
     kV | kS | kE, 0x20000, nullptr, false},
    {"Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterSamplingRate", kNumber,
     "Resampling Rate (fps)", 30.0, nullptr, kE, 0, nullptr, false},
    {"Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRedTPrec", kNumber,
     "Translation Precision", 0.00009, nullptr, kV | kS | kE, 0, nullptr, true},
    {"Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRedRPrec", kNumber,
     "Rotation Precision", 0.009, nullptr, kV | kS | kE, 0, nullptr, true},
    {"Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRedSPrec", kNumber,
     "Scaling Precision", 0.004, nullptr, kV | kS | kE, 0, nullptr, true},
    {"Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRedOPrec", kNumber,
     "Other Precision", 0.009, nullptr, kV | kS | kE, 0, nullptr, true},
    {"Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|AutoTangentsOnly", kBool,
     "Auto tangents only", 1, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Export|IncludeGrp|Animation|ExtraGrp|UseSceneName", kBool, "Use scene name", 0, nullptr, kV | kS | kE, 0,
     nullptr, false},
    {"Export|IncludeGrp|Animation|ExtraGrp|RemoveSingleKey", kBool, "Remove single key", 0, nullptr, kV | kS | kE, 0,
     nullptr, false},
    {"Export|IncludeGrp|BindPose", kBool, "Bind Pose", 1, nullptr, kS | kE, 0, nullptr, false},
    {"Export|IncludeGrp|PivotToNulls", kBool, "Pivot To Null", 0, nullptr, kS | kE, 0, nullptr, false},
    {"Export|IncludeGrp|EmbedTextureGrp|EmbedTexture", kBool, "Embed Media", 0, nullptr, kV | kS | kE, 0, nullptr,
     false},
    {"Export|IncludeGrp|CameraGrp|Camera", kBool, "Cameras", 1, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Export|IncludeGrp|LightGrp|Light", kBool, "Lights", 1, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Export|IncludeGrp|Animation|Deformation|Skins", kBool, "Skins", 1, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Export|AdvOptGrp|UI|ShowWarningsManager", kBool, "Show Warning Manager", 1, nullptr, kV | kS | kE, 0, nullptr,
     false},
    {"Export|AdvOptGrp|UI|GenerateLogData", kBool, "Generate Log Data", 1, nullptr, kV | kS | kE, 0, nullptr, false},
    {"Export|AdvOptGrp|UI|PluginVersionsURL", kString, "Plugin Versions URL", 0, "", kS | kE, 0, nullptr, false},
    {"Export|AdvOptGrp|UI|ShowUIMode", kBool, "Show UI", 1, nullptr, kE, 0, nullptr, false},
    {"Export|AdvOptGrp|Cache|CacheSize", kInt, "Cache size", 8, nullptr, kE, 0, nullptr, false},
    {"Export|AdvOptGrp|FileFormat", kGroup, "File Format", 0, nullptr, kE, 0, nullptr, false},
};

// Returns the static data type itself, not a copy. These statics are valid only between
// FbxManager::RegisterDataTypes and ClearDataTypes, so the options have to be added within that
// time.
const FbxDataType& TypeOf(Kind kind) {
    switch (kind) {
        case kBool: return FbxDataTypeBool;
        case kInt: return FbxDataTypeInteger;
        case kNumber: return FbxDataTypeNumber;
        case kEnum: return FbxDataTypeEnum;
        case kWarning: return FbxDataTypeWarning;
        case kPresets: return FbxDataTypePresets;
        case kStatistics: return FbxDataTypeStatistics;
        case kTextLine: return FbxDataTypeTextLine;
        // Of the kinds that AddRow passes in, only kString arrives here; top rows and groups name
        // the string type directly.
        default: return FbxDataTypeKString;
    }
}

// Turns one table row into a property of the settings. A top row is added straight to the
// settings; any other row is split into parent path and name, attached to the parent, given its
// default, range and enumeration entries, and finally its flags. Nothing is returned: problems
// noticed here are recorded on the settings with FbxIOSettingsMarkIncomplete.
void AddRow(FbxIOSettings& settings, const OptionRow& row) {
    // A top row has no '|' in its path, so it must be finished before the path is split below. If
    // it cannot be made, no mark is set at this point, but the rows beneath it then find no parent
    // and set it.
    if (row.kind == kTop) {
        FbxProperty top = settings.AddPropertyGroup(row.path, FbxDataTypeKString, row.label);
        if (top.IsValid()) top.ModifyFlag(row.flags, true);
        return;
    }
    // A row goes below its parent only when that could be made.
    const char* separator = std::strrchr(row.path, '|');
    // Keeps the characters before the last separator. In "Import|PlugInGrp|PlugInUIWidth" that
    // separator is at index 16, so Left(16) gives "Import|PlugInGrp", and the name starts at index
    // 17.
    const FbxString parentPath = FbxString(row.path).Left(static_cast<int>(separator - row.path));
    const FbxProperty parent = settings.GetProperty(parentPath);
    // Only this row is skipped; the caller's loop continues. Rows below the skipped one fail in
    // the same way, while other branches of the tree are still built.
    if (!parent.IsValid()) {
        // Every parent is an earlier row: only a failure leaves it out.
        FbxIOSettingsMarkIncomplete(settings);
        return;
    }
    // Points into the row's own path, whose end is also the end of the name, so no copy is needed.
    const char* name = separator + 1;
    // Each test leaves the bit's value or 0, which converts to bool. The switches kV | kE, that is
    // 5, give visible true, savable false and enabled true.
    const bool visible = row.switches & kV, savable = row.switches & kS, enabled = row.switches & kE;
    // Declared outside the branches because the flags at the end are set for groups and options
    // alike.
    FbxProperty option;
    if (row.kind == kGroup) {
        // A group is a property of string type without a default value; the columns for number,
        // text, values and range are not used for it.
        option = settings.AddProperty(parent, name, FbxDataTypeKString, row.label, visible, savable, enabled);
    } else {
        // The default is passed as an untyped pointer, so it must point at an object of the form
        // that the data type from TypeOf expects: bool, int32_t, double or FbxString. All four are
        // prepared here, outside the switch, so that the chosen one is still alive when
        // AddPropertyWithMinMax reads it.
        const bool flag = row.number != 0.0;
        const int32_t integer = static_cast<int32_t>(row.number);
        const double number = row.number;
        const FbxString text(row.text);
        const void* value = nullptr;
        // Must stay in step with TypeOf. If a kind were given the integer type there but fell into
        // the default branch here, the property would be handed the address of an FbxString to
        // read as a number.
        switch (row.kind) {
            case kBool: value = &flag; break;
            case kInt: case kEnum: value = &integer; break;
            case kNumber: value = &number; break;
            default: value = row.text ? &text : nullptr; break;
        }
        // Handed over by address, and only for ranged rows; a null pointer for either stands for
        // no limit.
        const double minimum = 0.0, maximum = 1.0;
        option = settings.AddPropertyWithMinMax(parent, name, TypeOf(row.kind), row.label, value,
                                                row.ranged ? &minimum : nullptr, row.ranged ? &maximum : nullptr,
                                                visible, savable, enabled);
        // Entries are added in list order, so the first becomes value 0. The loop does not start
        // when the option could not be made or has no list, and stops at the closing null. An
        // entry that cannot be added marks the settings incomplete, yet the remaining ones are
        // still tried. The default selection was already passed at creation, before any entry
        // existed.
        for (const char* const* item = row.values; option.IsValid() && item && *item; ++item)
            if (option.AddEnumValue(*item) < 0) FbxIOSettingsMarkIncomplete(settings);
    }
    // Comes last because a flag can only be set on an existing property. It adds to what the
    // switches set at creation and does not replace them.
    if (option.IsValid() && row.flags) option.ModifyFlag(row.flags, true);
}

}  // namespace

// Adds either the import or the export table, never both, so settings meant for both directions
// need two calls. A failing row does not stop the loop, and since nothing is returned, the
// incomplete mark on the settings is where a caller learns of it. Null settings are ignored.
void FbxManager::AddDefaultIOOptions(FbxIOSettings* settings, bool import) {
    if (!settings) return;
    if (import) {
        for (const OptionRow& row : kImportRows) AddRow(*settings, row);
    } else {
        for (const OptionRow& row : kExportRows) AddRow(*settings, row);
    }
}

// Adds what the registered plug-ins contribute for reading, as opposed to the fixed tables above.
// Without settings or without a plug-in registry it does nothing and reports nothing.
void FbxManager::AddReaderIOOptions(FbxIOSettings* settings) {
    if (settings && mIOPluginRegistry) mIOPluginRegistry->FillReaderOptions(*settings);
}

// The counterpart for writing, with the same silent return when either pointer is null.
void FbxManager::AddWriterIOOptions(FbxIOSettings* settings) {
    if (settings && mIOPluginRegistry) mIOPluginRegistry->FillWriterOptions(*settings);
}

}  // namespace orvan
