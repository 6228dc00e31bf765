#pragma once

#include <cstdint>

#include "core/fbx_string.h"
#include "core/fbx_time.h"
#include "nodes/axis_system.h"
#include "nodes/system_unit.h"
#include "object/object.h"
#include "object/property.h"
#include "object/value_types.h"

namespace orvan {

class FbxManager;
class FbxStatus;

/// A named point of the timeline with a loop flag; stored as the text
/// "name|ticks|loop" in a child of "TimeMarker".
struct FbxTimeMarker {
    FbxString mName;
    FbxTime mTime;
    bool mLoop = false;
};

/// The scene-wide settings that live in properties: axis system, unit,
/// ambient colour, default camera, time mode, protocol, snapping, timeline
/// span, custom frame rate and the time markers. The scene owns one and
/// reaches it through its connections.
class FbxGlobalSettings : public FbxObject {
public:
    static FbxClassId ClassId;

    [[nodiscard]] static FbxGlobalSettings* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    [[nodiscard]] static FbxGlobalSettings* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);
    /// A bare object: constructed but neither built (no properties) nor
    /// flagged as initialized; null when no storage can be had. The caller
    /// gives it back with FbxObject::DestroyObject.
    static FbxGlobalSettings* New(FbxManager* manager, const char* name);

    FbxGlobalSettings(FbxManager* manager, const char* name);
    ~FbxGlobalSettings() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// Only from a distinct object of exactly this class; the time mode and
    /// custom rate are copied as the other's getters resolve them.
    FbxObject& Copy(const FbxObject& other) override;
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;

    /// True when `object` is non-null and of this class or a derived one.
    static bool IsGlobalSettings(const FbxObject* object);
    /// `object` when IsGlobalSettings holds, else null.
    static FbxGlobalSettings* Cast(FbxObject* object);

    // ---- Axis system and unit

    /// Writes the six axis properties and the cached copy.
    void SetAxisSystem(const FbxAxisSystem& axisSystem);
    /// Refreshes the cached copy from the six axis properties.
    FbxAxisSystem GetAxisSystem();
    /// Records the up axis and sign of the system before a conversion.
    void SetOriginalUpAxis(const FbxAxisSystem& axisSystem);
    /// 0, 1 or 2; -1 when no original axis is recorded.
    int GetOriginalUpAxis() const;
    /// Only the scale factor is stored: the unit read back has multiplier 1.
    void SetSystemUnit(const FbxSystemUnit& unit);
    FbxSystemUnit GetSystemUnit() const;
    void SetOriginalSystemUnit(const FbxSystemUnit& unit);
    FbxSystemUnit GetOriginalSystemUnit() const;

    // ---- Ambient colour and default camera

    /// Stores red, green and blue; the colour read back has alpha 1.
    void SetAmbientColor(const FbxColor& color);
    FbxColor GetAmbientColor() const;
    /// False for a null name; any other name is stored unchecked.
    bool SetDefaultCamera(const char* name);
    FbxString GetDefaultCamera() const;

    // ---- Time settings

    void SetTimeMode(int timeMode);
    /// Mode 0 resolves to the process-wide mode, and to 6 when that is 0 too.
    int GetTimeMode() const;
    void SetTimeProtocol(int timeProtocol);
    /// Protocol 2 resolves to the process-wide protocol, and to 1 when that
    /// is 2 too.
    int GetTimeProtocol() const;
    void SetSnapOnFrameMode(int snapMode);
    int GetSnapOnFrameMode() const;
    void SetTimeSpan(const FbxTimeSpan& span);
    FbxTimeSpan GetTimeSpan() const;
    void SetCustomFrameRate(double rate);
    /// The stored rate only while the resolved time mode is 14 (custom); -1
    /// otherwise.
    double GetCustomFrameRate() const;

    // ---- Time markers

    /// Counts the marker children once and caches the count; call it before
    /// reading or replacing markers, which check indices against the cache.
    int GetTimeMarkerCount() const;
    /// Appends a marker; on failure the status gets code 1 or 4 and the
    /// stored markers are unchanged.
    bool AddTimeMarker(const FbxTimeMarker& marker, FbxStatus* status = nullptr);
    /// Overwrites marker `index`; code 4 when it is not below the count.
    bool ReplaceTimeMarker(int index, const FbxTimeMarker& marker, FbxStatus* status = nullptr);
    /// The marker at `index`, or a default marker (with code 1 or 4) on
    /// failure; the status is cleared first.
    FbxTimeMarker GetTimeMarker(int index, FbxStatus* status = nullptr) const;
    /// Removes every marker and sets the current marker to -1.
    void RemoveAllTimeMarkers();
    /// Accepts -1 and 0 .. count - 1; anything else gives code 4 and false.
    bool SetCurrentTimeMarker(int index, FbxStatus* status = nullptr);
    int GetCurrentTimeMarker() const;

    /// Every property back to its class default, the cached axis system
    /// written to the axis properties, and no markers.
    void RestoreDefaultSettings();

    FbxPropertyT<int32_t> UpAxis;
    FbxPropertyT<int32_t> UpAxisSign;
    FbxPropertyT<int32_t> FrontAxis;
    FbxPropertyT<int32_t> FrontAxisSign;
    FbxPropertyT<int32_t> CoordAxis;
    FbxPropertyT<int32_t> CoordAxisSign;
    FbxPropertyT<int32_t> OriginalUpAxis;
    FbxPropertyT<int32_t> OriginalUpAxisSign;
    FbxPropertyT<double> UnitScaleFactor;
    FbxPropertyT<double> OriginalUnitScaleFactor;
    FbxPropertyT<FbxDouble3> AmbientColor;
    FbxPropertyT<FbxString> DefaultCamera;
    FbxPropertyT<int32_t> TimeMode;
    FbxPropertyT<int32_t> TimeProtocol;
    FbxPropertyT<int32_t> SnapOnFrameMode;
    FbxPropertyT<FbxTime> TimeSpanStart;
    FbxPropertyT<FbxTime> TimeSpanStop;
    FbxPropertyT<double> CustomFrameRate;
    FbxProperty TimeMarker;
    FbxPropertyT<int32_t> CurrentTimeMarker;

private:
    void StoreAxisSystem();
    void LoadAxisSystem();
    bool WriteTimeMarker(int index, const FbxTimeMarker& marker, FbxStatus* status, bool add);
    /// Appends every marker of `other` and takes its current marker when it
    /// is -1 or a valid index here.
    void CopyTimeMarkersFrom(const FbxGlobalSettings& other);

    FbxAxisSystem mAxisSystem;
    mutable int32_t mTimeMarkerCount = 0;
};

/// The class binder of the global settings: called once from
/// FbxBindSubsystemClasses.
void FbxBindGlobalSettingsClasses();

}  // namespace orvan
