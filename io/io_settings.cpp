/*
 * Builds a tree of import and export options, stored as properties below one root and addressed by
 * paths whose segments are separated by '|'. Allocate constructs the root, lets the manager fill
 * the tree through the Add functions, and throws the settings away if any step marked them
 * incomplete. Label records are owned by a list in the settings while the options point to them
 * through their user data, so both sides have to be updated together. The typed getters look a
 * path up and fall back on the caller's default when it leads nowhere. The motion options keep a
 * pointer back to the settings and read their values through the same paths.
 */
#include "io/io_settings.h"

#include <cstring>

#include "core/alloc.h"
#include "io/exporter.h"
#include "object/property_handle.h"
#include "scene/class_registry.h"
#include "scene/manager.h"

namespace orvan {

// Its address is handed out in FbxBindIOSettingsClasses, and both Create overloads pass it to the
// manager to reach Allocate.
FbxClassId FbxIOSettings::ClassId;

namespace {

constexpr const char kRootPrefix[] = "IOSRoot|";
// sizeof counts the terminator too, hence the minus one: 8 characters for "IOSRoot|".
constexpr size_t kRootPrefixLength = sizeof(kRootPrefix) - 1;

bool SameNameNoCase(const char* a, const char* b) { return FbxString(a).CompareNoCase(b) == 0; }

}  // namespace

// ---- Typed property helpers

bool FbxPropertyGetBool(const FbxProperty& property) {
    // The starting value is the answer when Get writes nothing; the other typed getters below work
    // the same way with zero.
    bool value = false;
    property.Get(&value, kFbxTypeBool);
    return value;
}

int FbxPropertyGetInt(const FbxProperty& property) {
    int32_t value = 0;
    property.Get(&value, kFbxTypeInteger);
    return value;
}

bool FbxPropertySetInt(FbxProperty& property, int value) {
    // Set reads through an untyped pointer, so the value is first put into a variable of the
    // 32-bit width that GetInt also uses with this type tag.
    const int32_t stored = value;
    return property.Set(&stored, kFbxTypeInteger, true);
}

double FbxPropertyGetDouble(const FbxProperty& property) {
    double value = 0.0;
    property.Get(&value, kFbxTypeNumber);
    return value;
}

FbxTime FbxPropertyGetTime(const FbxProperty& property) {
    FbxTime value(0);
    property.Get(&value, kFbxTypeTime);
    return value;
}

bool FbxPropertySetTime(FbxProperty& property, const FbxTime& time) {
    return property.Set(&time, kFbxTypeTime, true);
}

// ---- Creation

FbxIOSettings::FbxIOSettings(FbxManager* manager, const char* name)
    : FbxObject(manager, name), mUILanguage(eFbxLanguageENU), mIncomplete(false) {}

FbxIOSettings* FbxIOSettings::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxIOSettings*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

// The manager comes from the container, so a container without one gives null just as a null
// container does.
FbxIOSettings* FbxIOSettings::Create(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    return static_cast<FbxIOSettings*>(container->GetManager()->CreateObjectOfClass(ClassId, name, container));
}

// Creation has two phases: the constructor sets plain members, then Construct builds the option
// tree. The caller gets either settings with a whole tree or null.
FbxObject* FbxIOSettings::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    FbxIOSettings* settings = FbxConstructNew<FbxIOSettings>(&manager, name);
    if (!settings) return nullptr;
    // The root option carries the object's name, and presets are found by
    // it: a name that could not be copied gives no settings.
    const char* wanted = name ? name : "";
    if (std::strcmp(settings->GetName(), wanted) != 0 || std::strcmp(settings->GetInitialName(), wanted) != 0) {
        FbxObject::DestroyObject(settings);
        return nullptr;
    }
    settings->Construct(from);
    // Writers read their options by path with defaults of their own, so a
    // tree with holes would quietly change what a save does.
    if (!settings->GetRootProperty().IsValid() || settings->mIncomplete) {
        // Construct has run by now, so Destruct goes first to release the label records. The name
        // failure above comes before Construct and therefore destroys the object directly.
        settings->Destruct(false);
        FbxObject::DestroyObject(settings);
        return nullptr;
    }
    settings->SetObjectFlags(FbxObject::kInitialized, true);
    return settings;
}

// The object to copy from is ignored; the tree is built anew from the manager's options.
void FbxIOSettings::Construct(const FbxObject*) {
    // Every settings object has a tree of its own: sharing the first one's
    // options through the class page would mix their label records.
    GetClassId().ClassInstanceIncRef();
    // The root page takes the object's own name, yet GetProperty reaches it as "IOSRoot" whatever
    // that name is.
    FbxPropertyHandle root = FbxPropertyHandle::CreateNamedRootPage(GetName(), kFbxTypeUndefined);
    mRootProperty = FbxProperty(root);
    // With no root the tree is skipped but the members below are still set; Allocate then sees the
    // invalid root property and gives up.
    if (root.IsValid()) {
        root.SetOwnerObject(this);
        // The two name index calls bracket the bulk building of the tree and must stay paired
        // around it.
        root.BeginNameIndex();
        ConstructProperties(true);
        root.EndNameIndex();
    }
    SetObjectFlags(FbxObject::kSystem, true);
    mUILanguage = eFbxLanguageENU;
    // The back pointer is what lets the motion options look up their paths in this tree.
    for (FbxMotionBaseOptions* options : {&mImportMotionOptions, &mExportMotionOptions}) {
        options->mTimeMode = 0;
        options->mASFScene = nullptr;
        options->mSettings = this;
    }
    // OptionPath turns 1 into paths below "Export" and other values into paths below "Import".
    mImportMotionOptions.mDirection = 0;
    mExportMotionOptions.mDirection = 1;
}

void FbxIOSettings::ConstructProperties(bool) {
    mRootProperty.ModifyFlag(kFbxPropertyUIGroup | kFbxPropertyUIHidden, true);
    FbxManager* manager = GetManager();
    if (!manager) {
        // Without a manager nothing can fill the tree, and the mark makes Allocate reject it.
        MarkIncomplete();
        return;
    }
    // An option whose parent cannot be found marks the tree incomplete, so the defaults go in
    // before the reader and writer options that may hang below them.
    manager->AddDefaultIOOptions(this, true);
    manager->AddDefaultIOOptions(this, false);
    manager->AddReaderIOOptions(this);
    manager->AddWriterIOOptions(this);
}

void FbxIOSettings::Destruct(bool recursive) {
    // The options let go of their records, which then go all at once: taken
    // out of the list one by one, each would cost a search and a move of the
    // rest of the list. What is left belonged to options destroyed on their own.
    ForgetLabelRecords();
    while (mLabelRecords.GetCount() > 0) {
        FbxOptionLabelRecord* record = mLabelRecords.RemoveLast();
        FbxDestroyAndFree(record);
    }
    // The base class comes last because ForgetLabelRecords has to walk the options while they
    // still exist.
    FbxObject::Destruct(recursive);
}

// Gives code that fills the tree from outside the class a way to report a failed addition. During
// construction that makes Allocate return null.
void FbxIOSettingsMarkIncomplete(FbxIOSettings& settings) { settings.MarkIncomplete(); }

// Shared by the Add functions that take a parent. It makes no label record; the callers do that
// once the option is otherwise set up. Failures are recorded through MarkIncomplete, and an option
// whose flags could not all be set is still returned.
FbxProperty FbxIOSettings::AddChildOption(const FbxProperty& parent, const char* name, const FbxDataType& dataType,
                                          const char* label, bool group, bool visible, bool savable, bool enabled) {
    if (!parent.IsValid() || !name || !*name) {
        // While the tree is built every parent exists unless making it failed.
        MarkIncomplete();
        return FbxProperty();
    }
    bool found = false;
    FbxProperty option = FbxProperty::CreateChild(parent, dataType, name, label ? label : "", true, &found);
    if (!option.IsValid()) {
        MarkIncomplete();
        return option;
    }
    // A plain option leaves the group flag alone. The other three are stored in the negative, so
    // visible = false sets the hidden flag.
    bool flagged = !group || option.ModifyFlag(kFbxPropertyUIGroup, true);
    // ModifyFlag stands left of && so that it still runs after an earlier flag has failed.
    flagged = option.ModifyFlag(kFbxPropertyUIHidden, !visible) && flagged;
    flagged = option.ModifyFlag(kFbxPropertyNotSavable, !savable) && flagged;
    flagged = option.ModifyFlag(kFbxPropertyUIDisabled, !enabled) && flagged;
    if (!flagged) MarkIncomplete();
    return option;
}

// Groups made here hang directly below the root. A null or empty name is just refused, without
// marking the tree as AddChildOption does.
FbxProperty FbxIOSettings::AddPropertyGroup(const char* name, const FbxDataType& dataType, const char* label) {
    if (!name || !*name) return FbxProperty();
    bool found = false;
    FbxProperty group = FbxProperty::CreateChild(mRootProperty, dataType, name, label ? label : "", true, &found);
    if (!group.IsValid()) {
        MarkIncomplete();
        return group;
    }
    group.ModifyFlag(kFbxPropertyUIGroup, true);
    if (!CreateLabelRecord(group)) MarkIncomplete();
    return group;
}

// Makes a group below the given parent, which is why `group` is passed as true.
FbxProperty FbxIOSettings::AddProperty(const FbxProperty& parent, const char* name, const FbxDataType& dataType,
                                       const char* label, bool visible, bool savable, bool enabled) {
    FbxProperty option = AddChildOption(parent, name, dataType, label, true, visible, savable, enabled);
    if (option.IsValid() && !CreateLabelRecord(option)) MarkIncomplete();
    return option;
}

FbxProperty FbxIOSettings::AddPropertyWithValue(const FbxProperty& parent, const char* name,
                                                const FbxDataType& dataType, const char* label, const void* value,
                                                bool visible, bool savable, bool enabled) {
    return AddPropertyWithMinMax(parent, name, dataType, label, value, nullptr, nullptr, visible, savable, enabled);
}

// `value` must point to data of the type that `dataType` names, because Set reads it by that type.
// A null value, minimum or maximum skips its step. A failing step marks the tree incomplete, but
// the remaining ones still run and the option is returned.
FbxProperty FbxIOSettings::AddPropertyWithMinMax(const FbxProperty& parent, const char* name,
                                                 const FbxDataType& dataType, const char* label, const void* value,
                                                 const double* minimum, const double* maximum, bool visible,
                                                 bool savable, bool enabled) {
    FbxProperty option = AddChildOption(parent, name, dataType, label, false, visible, savable, enabled);
    if (!option.IsValid()) return option;
    if (value && !option.Set(value, dataType.GetType(), true)) MarkIncomplete();
    if (minimum && !option.SetMinLimit(*minimum)) MarkIncomplete();
    if (maximum && !option.SetMaxLimit(*maximum)) MarkIncomplete();
    if (!CreateLabelRecord(option)) MarkIncomplete();
    return option;
}

// ---- Lookup and typed access

FbxProperty FbxIOSettings::GetProperty(const char* path) const {
    if (!path || !*path) return FbxProperty();
    if (std::strcmp(path, "IOSRoot") == 0) return mRootProperty;
    // "IOSRoot|Export|A" is looked up as "Export|A" below the root. The length test is strict, so
    // the bare prefix with nothing after it is not cut down to an empty path.
    if (std::strlen(path) > kRootPrefixLength && std::strncmp(path, kRootPrefix, kRootPrefixLength) == 0)
        path += kRootPrefixLength;
    return GetPropertyBelow(mRootProperty, path);
}

FbxProperty FbxIOSettings::GetPropertyBelow(const FbxProperty& parent, const char* path) const {
    if (!parent.IsValid() || !path || !*path) return FbxProperty();
    // Segment by segment through a buffer of our own: a lookup must not
    // fail for lack of memory, or building the tree would skip options.
    char segment[256];
    FbxProperty option = parent;
    for (;;) {
        // For "Export|AdvOptGrp" this gives 6: "Export" is looked up first, then the path moves on
        // by 7 to "AdvOptGrp".
        const size_t cut = std::strcspn(path, "|");
        if (cut >= sizeof(segment)) return parent.FindHierarchical(path, true);
        // Here `cut` is at most 255, which leaves room for the terminator.
        std::memcpy(segment, path, cut);
        segment[cut] = '\0';
        option = option.FindChild(segment, true);
        // Ends at the first segment that is not found, handing back the invalid property, or at
        // the last segment with the option itself.
        if (!option.IsValid() || path[cut] == '\0') return option;
        path += cut + 1;
    }
}

// The default stands in only for a path that leads nowhere; an existing option answers with what
// it holds.
bool FbxIOSettings::GetBoolProp(const char* path, bool defaultValue) const {
    const FbxProperty option = GetProperty(path);
    return option.IsValid() ? FbxPropertyGetBool(option) : defaultValue;
}

// Never creates an option: a path that is not in the tree gives false.
bool FbxIOSettings::SetBoolProp(const char* path, bool value) {
    FbxProperty option = GetProperty(path);
    return option.IsValid() && option.Set(&value, kFbxTypeBool, true);
}

int FbxIOSettings::GetIntProp(const char* path, int defaultValue) const {
    const FbxProperty option = GetProperty(path);
    return option.IsValid() ? FbxPropertyGetInt(option) : defaultValue;
}

double FbxIOSettings::GetDoubleProp(const char* path, double defaultValue) const {
    const FbxProperty option = GetProperty(path);
    return option.IsValid() ? FbxPropertyGetDouble(option) : defaultValue;
}

FbxTime FbxIOSettings::GetTimeProp(const char* path, const FbxTime& defaultValue) const {
    const FbxProperty option = GetProperty(path);
    return option.IsValid() ? FbxPropertyGetTime(option) : defaultValue;
}

FbxString FbxIOSettings::GetStringProp(const char* path, const FbxString& defaultValue) const {
    const FbxProperty option = GetProperty(path);
    if (!option.IsValid()) return defaultValue;
    FbxString value;
    option.Get(&value, kFbxTypeKString);
    return value;
}

// ---- Enumerations

int FbxIOSettings::FindEnumValue(const FbxProperty& property, const char* text, bool ignoreCase) const {
    // The answer -1 covers an invalid option, a null text and a text not in the list, so callers
    // need no check of their own before calling.
    if (!property.IsValid() || !text) return -1;
    for (int i = 0; i < property.GetEnumCount(); ++i) {
        const char* value = property.GetEnumValue(i);
        if (!value) continue;
        // The first match wins, which matters without regard to case when two values differ in
        // case only.
        if (ignoreCase ? SameNameNoCase(value, text) : std::strcmp(value, text) == 0) return i;
    }
    return -1;
}

bool FbxIOSettings::IsEnumExist(const FbxProperty& property, const char* text) const {
    return FindEnumValue(property, text, true) != -1;
}

// Compares with regard to case, unlike SetEnumProp and IsEnumExist: for a value "Binary", the text
// "binary" can be set but gives -1 here.
int FbxIOSettings::GetEnumIndex(const char* path, const char* text) const {
    return FindEnumValue(GetProperty(path), text, false);
}

FbxString FbxIOSettings::GetEnumPropText(const char* path, const FbxString& defaultValue) const {
    const FbxProperty option = GetProperty(path);
    if (!option.IsValid()) return defaultValue;
    // The option stores the index of the selected value, which is turned back into its text here;
    // an index without a text gives the default.
    const char* text = option.GetEnumValue(FbxPropertyGetInt(option));
    return text ? FbxString(text) : defaultValue;
}

void FbxIOSettings::SetEnumProp(const char* path, const char* text) {
    FbxProperty option = GetProperty(path);
    const int index = FindEnumValue(option, text, true);
    // A text that is not in the list leaves the selection as it was.
    if (index >= 0) FbxPropertySetInt(option, index);
}

// Only the path is checked here; the index is stored as given, so the caller has to keep it within
// the list.
void FbxIOSettings::SetEnumPropIndex(const char* path, int index) {
    FbxProperty option = GetProperty(path);
    if (option.IsValid()) FbxPropertySetInt(option, index);
}

void FbxIOSettings::RemoveEnumPropValue(const char* path, const char* text) {
    FbxProperty option = GetProperty(path);
    const int index = FindEnumValue(option, text, true);
    if (index < 0) return;
    const bool selected = FbxPropertyGetInt(option) == index;
    option.RemoveEnumValue(index);
    if (selected) FbxPropertySetInt(option, 0);
}

void FbxIOSettings::EmptyEnumProp(const char* path) {
    FbxProperty option = GetProperty(path);
    if (!option.IsValid()) return;
    // Runs from the last value down, so a removal does not move the values still to be removed.
    for (int i = option.GetEnumCount() - 1; i >= 0; --i) option.RemoveEnumValue(i);
    FbxPropertySetInt(option, 0);
}

// ---- Flags and labels

bool FbxIOSettings::SetFlag(const char* path, uint32_t flags, bool on) {
    FbxProperty option = GetProperty(path);
    return option.IsValid() && option.ModifyFlag(flags, on);
}

// Recursion covers everything below the property but not its siblings: the loop walks the children
// only, and each call sets its own flag first.
void FbxIOSettings::SetPropertyVisible(FbxProperty property, bool recursive, bool visible) {
    if (!property.IsValid()) return;
    property.ModifyFlag(kFbxPropertyUIHidden, !visible);
    if (!recursive) return;
    for (FbxProperty child = property.GetChild(); child.IsValid(); child = child.GetSibling())
        SetPropertyVisible(child, true, visible);
}

// Ties a new record to the option in two places: the list owns it, the user data finds it. Slot 0
// receives the option's current label, the other languages start empty.
bool FbxIOSettings::CreateLabelRecord(FbxProperty property) {
    if (!property.IsValid()) return false;
    // An option that is added again drops its former record first; otherwise that record would
    // stay in the list with no option pointing to it.
    RemoveLabelRecord(property);
    FbxOptionLabelRecord* record = FbxConstructNew<FbxOptionLabelRecord>();
    if (!record) return false;
    bool whole = mLabelRecords.Add(record) >= 0;
    // One slot for each language, so that GetLocalizedLabel finds an entry for any of them;
    // `whole` ends the loop at the first failed addition.
    for (int i = 0; whole && i < eFbxLanguageCount; ++i) whole = record->mLabels.Add("") >= 0;
    const FbxString label = property.GetLabel(true);
    whole = whole && record->mLabels.SetStringAt(0, label) && property.SetUserDataPtr(record);
    if (!whole) {
        (void)mLabelRecords.RemoveValue(record);
        // Linking the option is the last step above, so a record that failed earlier is freed
        // before any option points to it.
        FbxDestroyAndFree(record);
        return false;
    }
    return true;
}

void FbxIOSettings::RemoveLabelRecord(FbxProperty property) {
    if (!property.IsValid()) return;
    FbxOptionLabelRecord* record = GetLabelRecord(property);
    if (!record) return;
    // Cleared before the record is freed, so that GetLabelRecord cannot hand out a dangling
    // pointer.
    property.SetUserDataPtr(nullptr);
    (void)mLabelRecords.RemoveValue(record);
    FbxDestroyAndFree(record);
}

// Clears the pointers only and frees nothing. The records stay in the list, which the caller has
// to empty afterwards, as Destruct does.
void FbxIOSettings::ForgetLabelRecords() {
    // In the page's own order: finding each option's children walks the
    // page again, which over a whole tree of options grows with its square.
    if (GetLabelRecord(mRootProperty)) mRootProperty.SetUserDataPtr(nullptr);
    // This walk follows the page rather than the hierarchy, and the root is handled separately
    // before it.
    for (FbxProperty option = GetFirstProperty(); option.IsValid(); option = GetNextProperty(option))
        if (GetLabelRecord(option)) option.SetUserDataPtr(nullptr);
}

// Works through the children before the property itself. The options stay in the tree and lose
// only their records.
void FbxIOSettings::RemoveLabelRecords(FbxProperty property) {
    if (!property.IsValid()) return;
    for (FbxProperty child = property.GetChild(); child.IsValid(); child = child.GetSibling())
        RemoveLabelRecords(child);
    RemoveLabelRecord(property);
}

FbxOptionLabelRecord* FbxIOSettings::GetLabelRecord(const FbxProperty& property) const {
    // The user data is taken to be a label record without a check, so nothing else may be stored
    // there on an option of this tree.
    return property.IsValid() ? static_cast<FbxOptionLabelRecord*>(property.GetUserDataPtr()) : nullptr;
}

FbxString FbxIOSettings::GetLocalizedLabel(const FbxProperty& property) const {
    const FbxOptionLabelRecord* record = GetLabelRecord(property);
    if (!record) return FbxString();
    const char* label = record->mLabels.GetStringAt(mUILanguage);
    // A language without a label of its own falls back on slot 0, which CreateLabelRecord and
    // SetOptionLabel fill.
    if (!label || !*label) label = record->mLabels.GetStringAt(0);
    return FbxString(label);
}

void FbxIOSettings::SetOptionLabel(FbxProperty property, const char* label) {
    if (!property.IsValid()) return;
    FbxOptionLabelRecord* record = GetLabelRecord(property);
    // The label is kept twice, in slot 0 of the record and on the property itself, so both are
    // changed together. Labels of other languages stay as they are.
    if (record) record->mLabels.SetStringAt(0, label);
    property.SetLabel(label);
}

// ---- Motion options

const char* FbxMotionBaseOptions::OptionPath(const char* leaf, FbxString& path) const {
    // The text is built in the caller's string, which must outlive the use of the result.
    // Direction 1 with "MotionFrameRate" gives
    // "Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate".
    path = mDirection == 1 ? "Export" : "Import";
    path += "|AdvOptGrp|FileFormat|Motion_Base|";
    path += leaf;
    return path;
}

void FbxMotionBaseOptions::Load(int direction) {
    // Stored first because OptionPath chooses the import or export branch by it.
    mDirection = direction;
    mTimeMode = FbxGetGlobalTimeMode();
    if (!mSettings) return;
    FbxString path;
    FbxProperty rate = mSettings->GetProperty(OptionPath("MotionFrameRate", path));
    if (rate.IsValid()) {
        // The option is overwritten with the rate of the global time mode, so a rate set before
        // Load does not survive it.
        const double frameRate = FbxGetFrameRate(mTimeMode);
        rate.Set(&frameRate, kFbxTypeNumber, true);
    }
    // A scene counts as owned when the option is missing. One that is not owned is neither
    // destroyed nor forgotten.
    if (mASFScene && mSettings->GetBoolProp(OptionPath("MotionASFSceneOwned", path), true)) {
        FbxObject* scene = mASFScene;
        // The member is cleared before the call, so it does not point to the scene while that is
        // being destroyed.
        mASFScene = nullptr;
        scene->Destroy();
    }
}

FbxTime FbxMotionBaseOptions::GetFramePeriod() const {
    FbxTime period(0);
    // A time mode other than 0 defines the frame by itself: the period is the length of one frame
    // in that mode, and the rate option is not read.
    if (mTimeMode != 0) {
        period.SetTime(0, 0, 0, 1, 0, mTimeMode);
        return period;
    }
    FbxString path;
    // Mode 0 uses the rate option instead: 25 gives 1 / 25 = 0.04 seconds. Missing settings or a
    // missing option count as rate 0.
    const double rate = mSettings ? mSettings->GetDoubleProp(OptionPath("MotionFrameRate", path), 0.0) : 0.0;
    // Without a rate there is no frame to measure: zero time, not a division by 0.
    if (rate > 0.0) period.SetSecondDouble(1.0 / rate);
    return period;
}

void FbxMotionBaseOptions::SetASFScene(FbxObject* scene, bool owned) {
    mASFScene = scene;
    if (!mSettings) return;
    FbxString path;
    // Ownership is kept in the option tree, not in this object; Load reads it back to decide
    // whether to destroy the scene.
    mSettings->SetBoolProp(OptionPath("MotionASFSceneOwned", path), owned);
}

// ---- Class binding

void FbxBindIOSettingsClasses() {
    // Has to run before settings are created, since Create reaches Allocate only through the class
    // id bound here.
    FbxBindKitClass(kFbxClassIOSettings, &FbxIOSettings::ClassId, &FbxIOSettings::Allocate);
    FbxBindExporterClasses();
}

}  // namespace orvan
