/*
 * Holds a scene's axis system, units, ambient colour, default camera and time settings as
 * properties, with thin accessors that resolve defaults on the way out. The axis system also has a
 * cached copy, which is written through to six properties and reloaded from them on each read.
 * Time markers are string children of one compound property, named "0", "1", "2" and so on, with a
 * cached count that gives the next name. Creation runs through the class registry, so the class
 * must be bound before the first object is made.
 */
#include "nodes/global_settings.h"

#include <cstdio>
#include <cstdlib>

#include "core/alloc.h"
#include "core/number_format.h"
#include "io/status.h"
#include "object/property_page.h"
#include "object/typed_property.h"
#include "scene/class_registry.h"
#include "scene/data_type_registry.h"
#include "scene/manager.h"

namespace orvan {
namespace {

// The time mode and protocol constants are indices into the label tables below: 6 is "Frames30",
// protocol 1 is "FrameCount" and 2 is "DefaultProtocol".
constexpr int kTimeModeDefault = 0;
constexpr int kTimeModeFrames30 = 6;
constexpr int kTimeProtocolFrameCount = 1;
constexpr int kTimeProtocolDefault = 2;
constexpr int64_t kOneSecondTicks = 46186158000LL;

// A label's position is the enum value stored in the property, so inserting or reordering entries
// would change the meaning of stored values. The entry counts are passed separately in
// ConstructProperties (19, 3 and 4) and must follow the tables.
const char* const kTimeModeLabels[] = {
    "Default",  "Frames120",      "Frames100",      "Frames60",  "Frames50",   "Frames48", "Frames30",
    "Frames30_DROP", "NTSC_DropFrame", "NTSC_FullFrame", "PAL", "Frames24", "Frames1000",
    "Film_FullFrame", "Custom", "Frames96", "Frames72", "Frames5994", "TimeModeCount"};
const char* const kTimeProtocolLabels[] = {"SMPTE", "FrameCount", "DefaultProtocol"};
const char* const kSnapLabels[] = {"NoSnap", "SnapOnFrame", "PlayOnFrame", "SnapAndPlayOnFrame"};

// The decimal name of marker child `index`.
FbxString MarkerChildName(int index) {
    char name[16];
    FbxFormat(name, sizeof(name), "%d", index);
    return FbxString(name);
}

void Fail(FbxStatus* status, int code) {
    if (status) status->SetCodeDefaultText(code);
}

// Destroys the marker children whose entries this object's page holds. A
// reference of another settings object sees that object's markers through
// its page: destroying those through the reference would delete them from
// the source, so only the reference's own overrides of them go.
void DestroyOwnMarkers(const FbxProperty& timeMarker) {
    FbxProperty child = timeMarker.GetChild();
    while (child.IsValid()) {
        // The sibling is fetched first, because a destroyed child can no longer lead to it.
        const FbxProperty next = child.GetSibling();
        const FbxPropertyHandle& handle = child.GetHandle();
        const FbxPropertyPage* page = handle.GetPage();
        if (page && page->GetLocalEntry(handle.GetIndex())) child.DestroyRecursively();
        child = next;
    }
}

}  // namespace

FbxClassId FbxGlobalSettings::ClassId;

// Null for a null manager; otherwise the manager picks the class by ClassId.
FbxGlobalSettings* FbxGlobalSettings::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxGlobalSettings*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

// The manager is taken from the container, so a container without one gives null.
FbxGlobalSettings* FbxGlobalSettings::Create(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    return static_cast<FbxGlobalSettings*>(container->GetManager()->CreateObjectOfClass(ClassId, name, container));
}

FbxObject* FbxGlobalSettings::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxGlobalSettings>(manager, name, from);
}

FbxGlobalSettings* FbxGlobalSettings::New(FbxManager* manager, const char* name) {
    return FbxConstructNew<FbxGlobalSettings>(manager, name);
}

FbxGlobalSettings::FbxGlobalSettings(FbxManager* manager, const char* name) : FbxObject(manager, name) {}

FbxGlobalSettings::~FbxGlobalSettings() = default;

bool FbxGlobalSettings::IsGlobalSettings(const FbxObject* object) {
    return object && object->GetClassId().Is(ClassId);
}

FbxGlobalSettings* FbxGlobalSettings::Cast(FbxObject* object) {
    return IsGlobalSettings(object) ? static_cast<FbxGlobalSettings*>(object) : nullptr;
}

void FbxGlobalSettings::ConstructProperties(bool forceSet) {
    // The base class sets up its own properties before this class adds to them.
    FbxObject::ConstructProperties(forceSet);
    using P = FbxTypedProperty;
    // The defaults name three different axes by index: up is 1, front is 2 and the remaining one
    // is 0, all with a positive sign.
    UpAxis = P::InitInt(this, "UpAxis", FbxDataTypeInteger, 1, forceSet);
    UpAxisSign = P::InitInt(this, "UpAxisSign", FbxDataTypeInteger, 1, forceSet);
    FrontAxis = P::InitInt(this, "FrontAxis", FbxDataTypeInteger, 2, forceSet);
    FrontAxisSign = P::InitInt(this, "FrontAxisSign", FbxDataTypeInteger, 1, forceSet);
    CoordAxis = P::InitInt(this, "CoordAxis", FbxDataTypeInteger, 0, forceSet);
    CoordAxisSign = P::InitInt(this, "CoordAxisSign", FbxDataTypeInteger, 1, forceSet);
    // -1 lies outside the valid axes 0 to 2, so GetOriginalUpAxis reports -1 until an original
    // axis has been recorded.
    OriginalUpAxis = P::InitInt(this, "OriginalUpAxis", FbxDataTypeInteger, -1, forceSet);
    OriginalUpAxisSign = P::InitInt(this, "OriginalUpAxisSign", FbxDataTypeInteger, 1, forceSet);
    UnitScaleFactor = P::InitDouble(this, "UnitScaleFactor", FbxDataTypeNumber, 1.0, forceSet);
    OriginalUnitScaleFactor = P::InitDouble(this, "OriginalUnitScaleFactor", FbxDataTypeNumber, 1.0, forceSet);
    AmbientColor = P::InitDouble3(this, "AmbientColor", FbxDataTypeColor, FbxDouble3{{0.0, 0.0, 0.0}}, forceSet);
    DefaultCamera =
        P::InitT<FbxString>(this, "DefaultCamera", FbxDataTypeKString, FbxString("Producer Perspective"), forceSet);
    TimeMode = P::InitEnum(this, "TimeMode", kTimeModeDefault, forceSet, kTimeModeLabels, 19);
    TimeProtocol = P::InitEnum(this, "TimeProtocol", kTimeProtocolDefault, forceSet, kTimeProtocolLabels, 3);
    SnapOnFrameMode = P::InitEnum(this, "SnapOnFrameMode", 0, forceSet, kSnapLabels, 4);
    TimeSpanStart = P::InitT<FbxTime>(this, "TimeSpanStart", FbxDataTypeTime, FbxTime(0), forceSet);
    // The default span runs from 0 to one second, which is 46186158000 ticks.
    TimeSpanStop = P::InitT<FbxTime>(this, "TimeSpanStop", FbxDataTypeTime, FbxTime(kOneSecondTicks), forceSet);
    CustomFrameRate = P::InitDouble(this, "CustomFrameRate", FbxDataTypeNumber, -1.0, forceSet);
    // The marker compound carries no flag, not even the class mark.
    TimeMarker = FbxProperty::CreateChild(GetRootProperty(), FbxDataTypeCompound, "TimeMarker", "", true, nullptr);
    // -1 means that no marker is current.
    CurrentTimeMarker = P::InitInt(this, "CurrentTimeMarker", FbxDataTypeInteger, -1, forceSet);
}

void FbxGlobalSettings::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    // The axis cache and the count must be set before the branches below: RestoreDefaultSettings
    // writes the cache into the properties, and CopyTimeMarkersFrom appends from the count.
    mAxisSystem = FbxAxisSystem();
    mTimeMarkerCount = 0;
    if (!from) {
        RestoreDefaultSettings();
    } else if (IsGlobalSettings(from)) {
        const FbxGlobalSettings& source = static_cast<const FbxGlobalSettings&>(*from);
        mAxisSystem = source.mAxisSystem;
        CopyTimeMarkersFrom(source);
    }
}

// Copying goes through the source's getters, so what arrives are resolved values, and the markers
// are rebuilt one by one. The guard also stops a self-copy, which would otherwise remove the very
// markers it is about to read.
FbxObject& FbxGlobalSettings::Copy(const FbxObject& other) {
    if (!IsDistinctSameClass(&other)) return *this;
    FbxObject::Copy(other);
    const FbxGlobalSettings& source = static_cast<const FbxGlobalSettings&>(other);
    mAxisSystem = source.mAxisSystem;
    SetAmbientColor(source.GetAmbientColor());
    DefaultCamera.Set(source.GetDefaultCamera());
    // A source left at mode 0 stores what it resolves to: with a process-wide mode of 11 this
    // object gets 11, and no longer follows later changes of the process-wide mode.
    TimeMode.Set(source.GetTimeMode());
    SetTimeSpan(source.GetTimeSpan());
    CustomFrameRate.Set(source.GetCustomFrameRate());
    // Resets the count to 0, where the appending below has to start.
    RemoveAllTimeMarkers();
    CopyTimeMarkersFrom(source);
    return *this;
}

void FbxGlobalSettings::CopyTimeMarkersFrom(const FbxGlobalSettings& other) {
    // Asking the source for its count also fills its cache, against which GetTimeMarker checks
    // each index.
    const int count = other.GetTimeMarkerCount();
    // Appended slot by slot from 0: a copy made from `other` already reads
    // its marker children through, and a recount would append behind them.
    for (int i = 0; i < count; ++i) WriteTimeMarker(mTimeMarkerCount, other.GetTimeMarker(i), nullptr, true);
    const int current = other.GetCurrentTimeMarker();
    // The index is taken over only if it is -1 or names a marker that exists here. If the source
    // says 3 but two markers were written, this object's own value stays.
    if (current == -1 || (current >= 0 && current < GetTimeMarkerCount())) CurrentTimeMarker.Set(current);
}

// The reset also overwrites the axis properties, so they are written again from the cached axis
// system, which therefore survives the restore. The count goes to 0 together with the markers,
// because a stale count would give the next marker the wrong name.
void FbxGlobalSettings::RestoreDefaultSettings() {
    ResetPropertiesToClassDefaults();
    StoreAxisSystem();
    DestroyOwnMarkers(TimeMarker);
    mTimeMarkerCount = 0;
    CurrentTimeMarker.Set(-1);
}

// ---- Axis system and unit

void FbxGlobalSettings::StoreAxisSystem() {
    UpAxis.Set(mAxisSystem.mUpAxis);
    UpAxisSign.Set(mAxisSystem.mUpSign);
    FrontAxis.Set(mAxisSystem.mFrontAxis);
    FrontAxisSign.Set(mAxisSystem.mFrontSign);
    CoordAxis.Set(mAxisSystem.mCoordAxis);
    CoordAxisSign.Set(mAxisSystem.mCoordSign);
}

// The properties are the master copy: reading them back picks up values that were set on a
// property directly and not through SetAxisSystem.
void FbxGlobalSettings::LoadAxisSystem() {
    mAxisSystem.mUpAxis = UpAxis.Get();
    mAxisSystem.mUpSign = UpAxisSign.Get();
    mAxisSystem.mFrontAxis = FrontAxis.Get();
    mAxisSystem.mFrontSign = FrontAxisSign.Get();
    mAxisSystem.mCoordAxis = CoordAxis.Get();
    mAxisSystem.mCoordSign = CoordAxisSign.Get();
}

// The system is stored as given, without a check that it is well formed.
void FbxGlobalSettings::SetAxisSystem(const FbxAxisSystem& axisSystem) {
    mAxisSystem = axisSystem;
    StoreAxisSystem();
}

// Not const, because each call refreshes the cache from the properties.
FbxAxisSystem FbxGlobalSettings::GetAxisSystem() {
    LoadAxisSystem();
    return mAxisSystem;
}

void FbxGlobalSettings::SetOriginalUpAxis(const FbxAxisSystem& axisSystem) {
    OriginalUpAxis.Set(axisSystem.mUpAxis);
    OriginalUpAxisSign.Set(axisSystem.mUpSign);
}

int FbxGlobalSettings::GetOriginalUpAxis() const {
    const int32_t axis = OriginalUpAxis.Get();
    // A stored value outside 0 to 2, such as 3, is reported as -1.
    return axis >= 0 && axis <= 2 ? axis : -1;
}

// Only the scale factor is stored; GetSystemUnit rebuilds the unit from it with 1.0 as the second
// value.
void FbxGlobalSettings::SetSystemUnit(const FbxSystemUnit& unit) { UnitScaleFactor.Set(unit.GetScaleFactor()); }

FbxSystemUnit FbxGlobalSettings::GetSystemUnit() const { return FbxSystemUnit(UnitScaleFactor.Get(), 1.0); }

void FbxGlobalSettings::SetOriginalSystemUnit(const FbxSystemUnit& unit) {
    OriginalUnitScaleFactor.Set(unit.GetScaleFactor());
}

FbxSystemUnit FbxGlobalSettings::GetOriginalSystemUnit() const {
    return FbxSystemUnit(OriginalUnitScaleFactor.Get(), 1.0);
}

// ---- Ambient colour and default camera

void FbxGlobalSettings::SetAmbientColor(const FbxColor& color) {
    // Alpha is dropped here, and GetAmbientColor always returns it as 1.0.
    AmbientColor.Set(FbxDouble3{{color.mRed, color.mGreen, color.mBlue}});
}

FbxColor FbxGlobalSettings::GetAmbientColor() const { return FbxColor(AmbientColor.Get(), 1.0); }

// The name is not checked against existing cameras, unlike in
// FbxGlobalCameraSettings::SetDefaultCamera. An empty name is passed on; only null is refused.
bool FbxGlobalSettings::SetDefaultCamera(const char* name) {
    if (!name) return false;
    return DefaultCamera.Set(FbxString(name));
}

FbxString FbxGlobalSettings::GetDefaultCamera() const { return DefaultCamera.Get(); }

// ---- Time settings

void FbxGlobalSettings::SetTimeMode(int timeMode) { TimeMode.Set(timeMode); }

// Resolves in two steps and never returns 0: a stored 0 gives way to the process-wide mode, and if
// that is 0 as well the result is 6, 30 frames. The raw stored value is visible only through the
// property.
int FbxGlobalSettings::GetTimeMode() const {
    int mode = TimeMode.Get();
    if (mode == kTimeModeDefault) mode = FbxGetGlobalTimeMode();
    return mode == kTimeModeDefault ? kTimeModeFrames30 : mode;
}

void FbxGlobalSettings::SetTimeProtocol(int timeProtocol) { TimeProtocol.Set(timeProtocol); }

// Same scheme as GetTimeMode, with 2 as the default value: if the stored and the process-wide
// protocol are both 2, the result is 1, the frame count.
int FbxGlobalSettings::GetTimeProtocol() const {
    int protocol = TimeProtocol.Get();
    // The process-wide display format is the process-wide protocol.
    if (protocol == kTimeProtocolDefault) protocol = FbxGetGlobalTimeFormat();
    return protocol == kTimeProtocolDefault ? kTimeProtocolFrameCount : protocol;
}

void FbxGlobalSettings::SetSnapOnFrameMode(int snapMode) { SnapOnFrameMode.Set(snapMode); }

int FbxGlobalSettings::GetSnapOnFrameMode() const { return SnapOnFrameMode.Get(); }

// Start and stop are stored as they come; their order is not checked.
void FbxGlobalSettings::SetTimeSpan(const FbxTimeSpan& span) {
    TimeSpanStart.Set(span.GetStart());
    TimeSpanStop.Set(span.GetStop());
}

FbxTimeSpan FbxGlobalSettings::GetTimeSpan() const { return FbxTimeSpan(TimeSpanStart.Get(), TimeSpanStop.Get()); }

void FbxGlobalSettings::SetCustomFrameRate(double rate) { CustomFrameRate.Set(rate); }

double FbxGlobalSettings::GetCustomFrameRate() const {
    // The resolved mode is tested, so a process-wide custom mode counts too when this object's own
    // mode is the default. In other modes the stored rate is hidden behind -1.
    return GetTimeMode() == kFbxTimeModeCustom ? CustomFrameRate.Get() : -1.0;
}

// ---- Time markers

int FbxGlobalSettings::GetTimeMarkerCount() const {
    // 0 stands both for "not counted yet" and for "no markers", so an empty list is walked again
    // on each call, while a count above 0 is trusted without a look at the children.
    if (mTimeMarkerCount != 0) return mTimeMarkerCount;
    int count = 0;
    if (TimeMarker.IsValid())
        for (FbxProperty child = TimeMarker.GetChild(); child.IsValid(); child = child.GetSibling()) ++count;
    mTimeMarkerCount = count;
    return count;
}

// Shared by adding and replacing. When adding, the new child's name comes from mTimeMarkerCount
// and `index` is only checked for being negative, so the caller has to bring the cached count up
// to date first. When replacing, `index` must be below the cached count and the child must already
// exist.
bool FbxGlobalSettings::WriteTimeMarker(int index, const FbxTimeMarker& marker, FbxStatus* status, bool add) {
    if (status) status->Clear();
    if (!TimeMarker.IsValid()) {
        Fail(status, FbxStatus::UnknownError);
        return false;
    }
    if (index < 0 || (!add && index >= mTimeMarkerCount)) {
        Fail(status, FbxStatus::IndexOutOfRange);
        return false;
    }
    char tail[48];
    FbxFormat(tail, sizeof(tail), "|%lld|%c", static_cast<long long>(marker.mTime.Get()),
                  marker.mLoop ? '1' : '0');
    // The value has the form name|ticks|loop: a looping marker "Hit" at one second becomes
    // "Hit|46186158000|1". GetTimeMarker depends on this layout.
    const FbxString text = marker.mName + tail;
    const FbxString childName = MarkerChildName(add ? mTimeMarkerCount : index);
    FbxProperty child = TimeMarker.FindChild(childName.Buffer(), true);
    bool created = false;
    if (!child.IsValid() && add) {
        child = FbxProperty::CreateChild(TimeMarker, FbxDataTypeKString, childName.Buffer(), "", false, nullptr);
        created = child.IsValid();
    }
    if (!child.IsValid() || !child.Set(text, false)) {
        // A child made by this call is removed again if its value cannot be set; otherwise a later
        // recount would take it for a marker. A child that was there before stays.
        if (created) child.Destroy();
        Fail(status, FbxStatus::UnknownError);
        return false;
    }
    // A child that already held the name (one read through from the object
    // this one was made from) is a marker slot too: counting it keeps the
    // next marker from overwriting it.
    if (add) ++mTimeMarkerCount;
    return true;
}

bool FbxGlobalSettings::AddTimeMarker(const FbxTimeMarker& marker, FbxStatus* status) {
    // Refreshing the count first keeps a stale cache from overwriting marker 0.
    return WriteTimeMarker(GetTimeMarkerCount(), marker, status, true);
}

bool FbxGlobalSettings::ReplaceTimeMarker(int index, const FbxTimeMarker& marker, FbxStatus* status) {
    return WriteTimeMarker(index, marker, status, false);
}

FbxTimeMarker FbxGlobalSettings::GetTimeMarker(int index, FbxStatus* status) const {
    if (status) status->Clear();
    const FbxTimeMarker failed;
    if (!TimeMarker.IsValid()) {
        Fail(status, FbxStatus::UnknownError);
        return failed;
    }
    if (index < 0 || index >= mTimeMarkerCount) {
        Fail(status, FbxStatus::IndexOutOfRange);
        return failed;
    }
    const FbxProperty child = TimeMarker.FindChild(MarkerChildName(index).Buffer(), true);
    if (!child.IsValid()) return failed;
    const FbxString text = child.Get<FbxString>();
    // The text is split from the right, so a name may itself contain bars: "A|B|5|0" gives loop 0,
    // then time 5, and leaves "A|B" as the name.
    const int loopBar = text.ReverseFindChar('|');
    // The shortest text WriteTimeMarker can produce is "|0|0", four characters with an empty name,
    // so three or fewer cannot be a marker.
    if (text.GetLen() <= 3 || loopBar < 0) {
        Fail(status, FbxStatus::UnknownError);
        return failed;
    }
    const FbxString rest = text.Left(loopBar);
    const int timeBar = rest.ReverseFindChar('|');
    if (timeBar < 0) {
        Fail(status, FbxStatus::UnknownError);
        return failed;
    }
    FbxTimeMarker marker;
    marker.mLoop = std::strtol(text.Buffer() + loopBar + 1, nullptr, 10) == 1;
    // Ticks are read back as the 64-bit integer they were written as: a
    // double would lose the low digits of times past 2^53 ticks.
    marker.mTime = FbxTime(static_cast<int64_t>(std::strtoll(rest.Buffer() + timeBar + 1, nullptr, 10)));
    marker.mName = rest.Left(timeBar);
    return marker;
}

// The current marker is reset too, since its index would otherwise point at a marker that is gone.
void FbxGlobalSettings::RemoveAllTimeMarkers() {
    DestroyOwnMarkers(TimeMarker);
    mTimeMarkerCount = 0;
    CurrentTimeMarker.Set(-1);
}

bool FbxGlobalSettings::SetCurrentTimeMarker(int index, FbxStatus* status) {
    if (status) status->Clear();
    // With three markers the valid values are -1 to 2. Calling GetTimeMarkerCount here makes sure
    // that the markers have been counted before the comparison.
    if (index != -1 && (index < 0 || index >= GetTimeMarkerCount())) {
        Fail(status, FbxStatus::IndexOutOfRange);
        return false;
    }
    CurrentTimeMarker.Set(index);
    return true;
}

int FbxGlobalSettings::GetCurrentTimeMarker() const { return CurrentTimeMarker.Get(); }

// Ties ClassId and the Allocate function to the registered class. Both Create functions hand
// ClassId to the manager and IsGlobalSettings compares against it, so this has to run before any
// of them is used.
void FbxBindGlobalSettingsClasses() {
    FbxBindKitClass(kFbxClassGlobalSettings, &FbxGlobalSettings::ClassId, &FbxGlobalSettings::Allocate);
}

}  // namespace orvan
