#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "core/fbx_time.h"
#include "core/string_list.h"
#include "object/object.h"
#include "object/property.h"

namespace orvan {

class FbxIOSettings;

/// Property flags of options.
constexpr uint32_t kFbxPropertyUIDisabled = 0x8000;
constexpr uint32_t kFbxPropertyUIGroup = 0x10000;
constexpr uint32_t kFbxPropertyUIBoolGroup = 0x20000;
/// Kept, saved and restored for a user interface ("UIX").
constexpr uint32_t kFbxPropertyUIX = 0x40000;
/// Kept, saved and restored for a user interface ("UIP").
constexpr uint32_t kFbxPropertyUIP = 0x100000;
constexpr uint32_t kFbxPropertyUIHidden = 0x400000;

/// The languages of option labels, in label order.
enum FbxUILanguage { eFbxLanguageENU, eFbxLanguageDEU, eFbxLanguageFRA, eFbxLanguageJPN, eFbxLanguageKOR,
                     eFbxLanguageCHS, eFbxLanguageCount };

/// The labels of one option, one per UI language (six, ENU first). The
/// settings object owns every record it attaches to an option.
struct FbxOptionLabelRecord {
    FbxStringList mLabels;
};

/// The options state of the motion-capture readers (direction 0) or writers
/// (direction 1), kept in the settings object that holds their options.
class FbxMotionBaseOptions {
public:
    /// Keeps the direction, takes the global time mode and stores its frame
    /// rate in the MotionFrameRate option; an ASF scene held and marked as
    /// owned (MotionASFSceneOwned) is destroyed.
    void Load(int direction);
    /// One frame of the time mode; without one, 1 / MotionFrameRate seconds,
    /// and zero time when that rate is 0 or missing.
    FbxTime GetFramePeriod() const;
    /// Keeps `scene`; `owned` goes to the MotionASFSceneOwned option.
    void SetASFScene(FbxObject* scene, bool owned);
    FbxObject* GetASFScene() const { return mASFScene; }
    int GetTimeMode() const { return mTimeMode; }
    int GetDirection() const { return mDirection; }

private:
    friend class FbxIOSettings;
    const char* OptionPath(const char* leaf, FbxString& path) const;

    int32_t mTimeMode = 0;
    FbxObject* mASFScene = nullptr;
    int32_t mDirection = 0;
    FbxIOSettings* mSettings = nullptr;
};

/// The option tree that configures imports and exports: options are
/// properties below the object's root property ("IOSRoot"), addressed by
/// '|'-separated paths such as "Export|AdvOptGrp|Fbx|Material". The whole
/// tree exists once Create returns: the common import and export groups,
/// then every registered format's own. Made through the manager like every
/// object; a tree that cannot be built whole gives no object at all.
class FbxIOSettings : public FbxObject {
public:
    static FbxClassId ClassId;

    /// Null without a manager or when the tree cannot be built for lack of memory.
    static FbxIOSettings* Create(FbxManager* manager, const char* name);
    static FbxIOSettings* Create(FbxObject* container, const char* name);
    /// The class allocator.
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxIOSettings(FbxManager* manager, const char* name);
    FbxClassId GetClassId() const override { return ClassId; }
    /// A root page of the object's own (options are never shared between
    /// settings objects), the tree, then system-object status.
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;
    /// Frees every label record, then destructs the object.
    void Destruct(bool recursive) override;

    /// Applies a preset to the options that exist; it never creates one and
    /// never sets an option that is not savable. True when the file could be
    /// read and parsed and has a root element, whatever was applied.
    virtual bool ReadXmlFile(const char* path);
    /// Saves every savable option as a preset.
    virtual bool WriteXmlFile(const char* path);
    /// Saves the savable part of the branch at `optionPath`; false when it
    /// names no option.
    bool WriteXmlFileBranch(const char* path, const char* optionPath);

    // ---- Building the tree

    /// A group below the root (an existing child of that name is reused).
    FbxProperty AddPropertyGroup(const char* name, const FbxDataType& dataType, const char* label = "");
    /// A group below `parent`; each call rewrites the flags from the switches.
    FbxProperty AddProperty(const FbxProperty& parent, const char* name, const FbxDataType& dataType,
                            const char* label = "", bool visible = true, bool savable = true, bool enabled = true);
    /// A leaf below `parent`, with `value` (of the data type's value type,
    /// or null for none) stored.
    FbxProperty AddPropertyWithValue(const FbxProperty& parent, const char* name, const FbxDataType& dataType,
                                     const char* label, const void* value, bool visible = true, bool savable = true,
                                     bool enabled = true);
    /// A leaf with limits (each null for none) stored after the value.
    FbxProperty AddPropertyWithMinMax(const FbxProperty& parent, const char* name, const FbxDataType& dataType,
                                      const char* label, const void* value, const double* minimum,
                                      const double* maximum, bool visible = true, bool savable = true,
                                      bool enabled = true);

    // ---- Lookup and typed access (a path that names no option gives the
    // default, false or -1 and changes nothing)

    /// The option at `path`, with or without "IOSRoot|" in front; "IOSRoot"
    /// alone is the root. Segments match names with case.
    FbxProperty GetProperty(const char* path) const;
    FbxProperty GetPropertyBelow(const FbxProperty& parent, const char* path) const;
    bool GetBoolProp(const char* path, bool defaultValue) const;
    /// False when the option is missing or refuses the value.
    bool SetBoolProp(const char* path, bool value);
    int GetIntProp(const char* path, int defaultValue) const;
    double GetDoubleProp(const char* path, double defaultValue) const;
    FbxTime GetTimeProp(const char* path, const FbxTime& defaultValue) const;
    FbxString GetStringProp(const char* path, const FbxString& defaultValue) const;

    // ---- Enumerations (the value is the selection index)

    /// The first enum value equal to `text` (without case when asked); -1 when none.
    int FindEnumValue(const FbxProperty& property, const char* text, bool ignoreCase) const;
    bool IsEnumExist(const FbxProperty& property, const char* text) const;
    /// The value equal to `text` exactly; -1 when none or without the option.
    int GetEnumIndex(const char* path, const char* text) const;
    /// The selected value's text; the default when missing or nothing is selected.
    FbxString GetEnumPropText(const char* path, const FbxString& defaultValue) const;
    /// Selects the value equal to `text` without case; nothing when none is.
    void SetEnumProp(const char* path, const char* text);
    void SetEnumPropIndex(const char* path, int index);
    /// Removes the value equal to `text` without case; removing the selected
    /// one selects 0.
    void RemoveEnumPropValue(const char* path, const char* text);
    /// Removes every value, then selects 0.
    void EmptyEnumProp(const char* path);

    // ---- Flags and labels

    bool SetFlag(const char* path, uint32_t flags, bool on);
    void SetPropertyVisible(FbxProperty property, bool recursive, bool visible);
    /// Replaces the option's record by a new one whose ENU label is the
    /// option's label (its name when the label is empty). False when the
    /// property is invalid or memory runs out.
    bool CreateLabelRecord(FbxProperty property);
    void RemoveLabelRecord(FbxProperty property);
    /// The same for the option and every option below it.
    void RemoveLabelRecords(FbxProperty property);
    FbxOptionLabelRecord* GetLabelRecord(const FbxProperty& property) const;
    /// The label in the UI language, the ENU one when that is empty.
    FbxString GetLocalizedLabel(const FbxProperty& property) const;
    /// Sets the ENU label and the property's own label.
    void SetOptionLabel(FbxProperty property, const char* label);

    FbxMotionBaseOptions& GetImportMotionOptions() { return mImportMotionOptions; }
    FbxMotionBaseOptions& GetExportMotionOptions() { return mExportMotionOptions; }
    int GetUILanguage() const { return mUILanguage; }

private:
    FbxProperty AddChildOption(const FbxProperty& parent, const char* name, const FbxDataType& dataType,
                               const char* label, bool group, bool visible, bool savable, bool enabled);
    /// The tree misses a part: the allocator then gives no object.
    void MarkIncomplete() { mIncomplete = true; }
    /// Unhooks every record from its option, leaving the records in the list.
    void ForgetLabelRecords();
    friend class FbxManager;
    friend void FbxIOSettingsMarkIncomplete(FbxIOSettings& settings);

    int32_t mUILanguage;
    /// Every label record attached, so that one whose option was destroyed
    /// with its property still goes with the settings.
    FbxArray<FbxOptionLabelRecord*> mLabelRecords;
    FbxMotionBaseOptions mImportMotionOptions;
    FbxMotionBaseOptions mExportMotionOptions;
    bool mIncomplete;
};

/// Tells the allocator that a filler could not add a part of the tree.
void FbxIOSettingsMarkIncomplete(FbxIOSettings& settings);

// Typed reads and writes of one property (writes with the equality check).
bool FbxPropertyGetBool(const FbxProperty& property);
int FbxPropertyGetInt(const FbxProperty& property);
bool FbxPropertySetInt(FbxProperty& property, int value);
double FbxPropertyGetDouble(const FbxProperty& property);
FbxTime FbxPropertyGetTime(const FbxProperty& property);
bool FbxPropertySetTime(FbxProperty& property, const FbxTime& time);

/// Binds the IO settings class to its allocator.
void FbxBindIOSettingsClasses();

}  // namespace orvan
