// The option groups of the kit's writer formats, each added by the options
// function its registry entry carries.
#include "io/io_settings_groups.h"

#include "core/fbx_time.h"
#include "io/fbx_format_info.h"
#include "io/io_settings.h"
#include "scene/data_type_registry.h"

namespace orvan {
namespace {

/// The parent group of a format's options. One that is missing gets
/// nothing added; while a tree is being built that means a part of it
/// could not be made.
FbxProperty ParentGroup(FbxIOSettings& settings, const char* path) {
    const FbxProperty parent = settings.GetProperty(path);
    // Callers get the invalid property back and must test it themselves before adding anything
    // below it.
    if (!parent.IsValid()) FbxIOSettingsMarkIncomplete(settings);
    return parent;
}

// This path has to stay equal to the parent path and group name used in FillFbx, since the check
// for an existing group relies on it.
constexpr const char* kFbxGroupPath = "Export|AdvOptGrp|Fbx";
// FillMotionBase tests this path before it builds the group, so it must match the parent path and
// the name "Motion_Base" given there.
constexpr const char* kMotionBasePath = "Export|AdvOptGrp|FileFormat|Motion_Base";

/// Appends every text of a null-terminated list, up to its first null or
/// empty text, that the enumeration does not hold in any letter case.
void AddEnumValues(FbxIOSettings& settings, FbxProperty& option, const void* list) {
    if (!option.IsValid()) return;
    // A null list adds nothing. Texts already present are skipped, so two lists can be merged into
    // one enumeration by calling this twice; new texts go to the end and the earlier ones keep
    // their indexes.
    for (const char* const* item = static_cast<const char* const*>(list); item && *item && **item; ++item)
        if (!settings.IsEnumExist(option, *item) && option.AddEnumValue(*item) < 0)
            FbxIOSettingsMarkIncomplete(settings);
}

// The value is handed on by address, and a Bool option expects exactly a bool there. The option is
// always created enabled.
FbxProperty AddBool(FbxIOSettings& settings, const FbxProperty& group, const char* name, const char* label,
                    bool value, bool visible = true, bool savable = true) {
    return settings.AddPropertyWithValue(group, name, FbxDataTypeBool, label, &value, visible, savable, true);
}

// `shown` drives both visibility and savability, so a list that is not shown is also left out of
// presets. Selection 0 is stored while the enumeration is still empty; the first text added
// afterwards becomes the selected one.
FbxProperty AddEnum(FbxIOSettings& settings, const FbxProperty& group, const char* name, const FbxDataType& type,
                    const char* label, bool shown) {
    const int32_t selection = 0;
    return settings.AddPropertyWithValue(group, name, type, label, &selection, shown, shown, true);
}

void FillFbx(FbxIOSettings& settings) {
    // The FBX 7 and FBX 6 writers share this function, so the second run ends here and leaves the
    // options of the first untouched.
    if (settings.GetProperty(kFbxGroupPath).IsValid()) return;
    const FbxProperty parent = ParentGroup(settings, "Export|AdvOptGrp");
    if (!parent.IsValid()) return;
    const FbxProperty group = settings.AddProperty(parent, "Fbx", FbxDataTypeKString, "FBX File Format");
    if (!group.IsValid()) return;

    FbxProperty ascii = AddEnum(settings, group, "AsciiFbx", FbxDataTypeEnum, "Type", true);
    // The order sets the default: "Binary" gets index 0, which AddEnum has already selected.
    const char* const kFileTypes[] = {"Binary", "ASCII", nullptr};
    AddEnumValues(settings, ascii, kFileTypes);
    // The version list is an alias of the plain enumeration.
    FbxProperty versions = AddEnum(settings, group, "ExportFileVersion", FbxDataTypeAlias, "Version", true);
    // The FBX 7 texts go in first, so the first of them is the default version. The FBX 6 texts
    // follow: after three FBX 7 entries, the first new FBX 6 entry gets index 3.
    AddEnumValues(settings, versions, FbxWriterFbx7GetInfo(2, 0));
    AddEnumValues(settings, versions, FbxWriterFbx6GetInfo(2, 0));
    // The labels and descriptions are filled in the same order as the versions, FBX 7 before FBX
    // 6. Changing the order in one list alone would shift its indexes against the other two.
    FbxProperty labels = AddEnum(settings, group, "VersionsUIAlias", FbxDataTypeEnum, "Labels", false);
    AddEnumValues(settings, labels, FbxWriterFbx7GetInfo(4, 0));
    AddEnumValues(settings, labels, FbxWriterFbx6GetInfo(4, 0));
    FbxProperty descriptions = AddEnum(settings, group, "VersionsCompDescriptions", FbxDataTypeEnum, "Desc", false);
    AddEnumValues(settings, descriptions, FbxWriterFbx7GetInfo(3, 0));
    AddEnumValues(settings, descriptions, FbxWriterFbx6GetInfo(3, 0));

    const struct {
        const char* name;
        const char* label;
        bool value;
    } kSwitches[] = {
        {"Model", "Model", true},           {"Texture", "Texture", true},
        {"Material", "Material", true},     {"Shape", "Shape", true},
        {"Gobo", "Gobo", true},             {"Animation", "Animation", true},
        {"Character", "Character", true},   {"Global_Settings", "Global settings", true},
        {"Pivot", "Pivot", true},           {"Template", "Template", false},
        {"Constraint", "Constraint", true}, {"EMBEDDED", "Embedded", false},
        {"Password_Enable", "Password Enable", false},
    };
    // The two false arguments make each switch hidden and not savable, so presets neither store
    // nor change it. Only Template, EMBEDDED and Password_Enable start switched off.
    for (const auto& s : kSwitches) AddBool(settings, group, s.name, s.label, s.value, false, false);
    const FbxString empty;
    // Must stay not savable: that flag is what keeps the password from being written to a preset
    // file or set by one.
    settings.AddPropertyWithValue(group, "Password", FbxDataTypeKString, "Password", &empty, false, false, true);
    // The blank is part of the name, so lookups have to spell it the same way. XML element names
    // cannot contain blanks, and presets use option names as element names, so this option has to
    // stay out of them.
    AddBool(settings, group, "COLLAPSE EXTERNALS", "Collapse Externals", true, false, false);
    AddBool(settings, group, "Compress_Arrays", "Compress Arrays", true, false, false);
    // Integer options read their initial value through an untyped pointer, so these must be 32-bit
    // integers, not a wider type.
    const int32_t level = 1, minimumSize = 1024;
    settings.AddPropertyWithValue(group, "Compress_Level", FbxDataTypeInteger, "Compress Level", &level, false,
                                  false, true);
    settings.AddPropertyWithValue(group, "Compress_Minsize", FbxDataTypeInteger, "Compress MinSize", &minimumSize,
                                  false, false, true);
    settings.AddPropertyWithValue(group, "Embedded_Skipped_Properties", FbxDataTypeKString, "Skipped Properties",
                                  &empty, false, false, true);
}

void FillCollada(FbxIOSettings& settings) {
    const FbxProperty parent = ParentGroup(settings, "Export|AdvOptGrp");
    if (!parent.IsValid()) return;
    FbxProperty group = settings.AddProperty(parent, "Collada", FbxDataTypeKString, "Collada");
    if (!group.IsValid()) return;
    AddBool(settings, group, "Triangulate", "Triangulate", true);
    AddBool(settings, group, "SingleMatrix", "Single Matrix", true);
    const double frameRate = 30.0;
    settings.AddPropertyWithValue(group, "FrameRate", FbxDataTypeNumber, "Frame Rate", &frameRate);
    // Set after AddProperty, which rewrites the flags on each call. Only the group is hidden; it
    // stays savable, so its options still go into presets.
    group.ModifyFlag(kFbxPropertyUIHidden, true);
}

// Unlike the Collada and DXF groups, this one sits below FileFormat, so its options have paths
// such as "Export|AdvOptGrp|FileFormat|Obj|Triangulate".
void FillObj(FbxIOSettings& settings) {
    const FbxProperty parent = ParentGroup(settings, "Export|AdvOptGrp|FileFormat");
    if (!parent.IsValid()) return;
    const FbxProperty group = settings.AddProperty(parent, "Obj", FbxDataTypeKString, "Obj");
    if (!group.IsValid()) return;
    AddBool(settings, group, "Triangulate", "Triangulate", true);
    AddBool(settings, group, "Deformation", "Deformation", true);
}

void FillDxf(FbxIOSettings& settings) {
    const FbxProperty parent = ParentGroup(settings, "Export|AdvOptGrp");
    if (!parent.IsValid()) return;
    FbxProperty group = settings.AddProperty(parent, "Dxf", FbxDataTypeKString, "Dxf");
    if (!group.IsValid()) return;
    group.ModifyFlag(kFbxPropertyUIHidden, true);
    AddBool(settings, group, "Deformation", "Deformed Models", true);
    AddBool(settings, group, "Triangulate", "Triangulate", true);
}

void FillMotionBase(FbxIOSettings& settings) {
    // Each motion format runs this function, and the first run builds the group. Later runs must
    // stop here, or they would store the defaults again over values already set.
    if (settings.GetProperty(kMotionBasePath).IsValid()) return;
    const FbxProperty parent = ParentGroup(settings, "Export|AdvOptGrp|FileFormat");
    if (!parent.IsValid()) return;
    const FbxProperty group = settings.AddProperty(parent, "Motion_Base", FbxDataTypeKString, "Motion_Base");
    if (!group.IsValid()) return;
    const FbxTime start(0);
    settings.AddPropertyWithValue(group, "MotionStart", FbxDataTypeTime, "Frame Start", &start);
    const int32_t frameCount = 0;
    settings.AddPropertyWithValue(group, "MotionFrameCount", FbxDataTypeInteger, "Frame Count", &frameCount);
    AddBool(settings, group, "MotionFromGlobalPosition", "From Global Position", true);
    // The rate is that of the global time mode at the moment the tree is built.
    // FbxMotionBaseOptions::Load stores it anew when a motion reader or writer takes its options.
    const double frameRate = FbxGetFrameRate(FbxGetGlobalTimeMode());
    settings.AddPropertyWithValue(group, "MotionFrameRate", FbxDataTypeNumber, "Frame Rate", &frameRate);
    AddBool(settings, group, "MotionGapsAsValidData", "Gaps As Valid Data", false);
    AddBool(settings, group, "MotionC3DRealFormat", "C3d Real Format", false);
    // While this is true, FbxMotionBaseOptions::Load destroys the ASF scene it holds. SetASFScene
    // overwrites the option with the ownership its caller states.
    AddBool(settings, group, "MotionASFSceneOwned", "ASF Scene Owned", true);
}

/// A motion format's own group below the file formats; not savable.
FbxProperty AddMotionGroup(FbxIOSettings& settings, const char* name, const char* label) {
    const FbxProperty parent = ParentGroup(settings, "Export|AdvOptGrp|FileFormat");
    if (!parent.IsValid()) return FbxProperty();
    // The preset writer and reader stop at an option that is not savable, so nothing below this
    // group reaches a preset, even leaves that are savable themselves.
    return settings.AddProperty(parent, name, FbxDataTypeKString, label, true, false, true);
}

void FillAcclaimLeaves(FbxIOSettings& settings, const FbxProperty& group) {
    // The group is invalid when AddMotionGroup found no parent or could not add it; the ASF and
    // AMC fillers pass its result on unchecked.
    if (!group.IsValid()) return;
    AddBool(settings, group, "MotionTranslation", "Translation", true);
    AddBool(settings, group, "MotionFrameRateUsed", "Frame rate used", true);
    AddBool(settings, group, "MotionFrameRange", "Frame range", true);
    AddBool(settings, group, "MotionWriteDefaultAsBaseTR", "Write default as base TR", false);
}

void FillBvh(FbxIOSettings& settings) {
    // The common motion options come first, because this format's own group holds only what
    // differs from them.
    FillMotionBase(settings);
    const FbxProperty group = AddMotionGroup(settings, "Biovision_BVH", "Biovision .bvh");
    // Position channels on the root alone unless asked for: readers differ on
    // what a joint's position channels mean next to its OFFSET.
    if (group.IsValid()) AddBool(settings, group, "MotionTranslation", "Translation", false);
}

void FillHtr(FbxIOSettings& settings) {
    FillMotionBase(settings);
    // The group has no leaves of its own; the options for this format are those in Motion_Base.
    AddMotionGroup(settings, "MotionAnalysis_HTR", "Motionanalysis .htr");
}

void FillTrc(FbxIOSettings& settings) {
    FillMotionBase(settings);
    AddMotionGroup(settings, "MotionAnalysis_TRC", "Motionanalysis .trc");
}

void FillAsf(FbxIOSettings& settings) {
    FillMotionBase(settings);
    FillAcclaimLeaves(settings, AddMotionGroup(settings, "Acclaim_ASF", "Acclaim .asf"));
}

void FillAmc(FbxIOSettings& settings) {
    FillMotionBase(settings);
    FillAcclaimLeaves(settings, AddMotionGroup(settings, "Acclaim_AMC", "Acclaim .amc"));
}

}  // namespace

// The fillers are local to this file and leave it only as pointers, which the registry entries
// carry. Null means the writer has no options function here.
FbxIOSettingsFillFunction FbxBuiltInWriterOptions(FbxBuiltInWriter writer) {
    switch (writer) {
        case eFbxBuiltInWriterFbx7:
        case eFbxBuiltInWriterFbx6: return &FillFbx;
        case eFbxBuiltInWriterDxf: return &FillDxf;
        case eFbxBuiltInWriterObj: return &FillObj;
        case eFbxBuiltInWriterCollada: return &FillCollada;
        case eFbxBuiltInWriterBvh: return &FillBvh;
        case eFbxBuiltInWriterHtr: return &FillHtr;
        case eFbxBuiltInWriterTrc: return &FillTrc;
        case eFbxBuiltInWriterAsf: return &FillAsf;
        case eFbxBuiltInWriterAmc: return &FillAmc;
        // These three formats get no group of their own, only the shared motion options.
        case eFbxBuiltInWriterC3d:
        case eFbxBuiltInWriterAoa:
        case eFbxBuiltInWriterMcd: return &FillMotionBase;
        default: return nullptr;
    }
}

}  // namespace orvan
