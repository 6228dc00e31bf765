#pragma once

#include <cstdint>

#include "core/vector.h"
#include "object/value_types.h"

namespace orvan {

class FbxStatus;

/// A plane on which shadows are cast: enabled flag, a point and a normal.
struct FbxShadowPlane {
    int32_t mEnable = 1;
    FbxVector4 mOrigin{0.0, 0.0, 0.0, 0.0};
    FbxVector4 mNormal{0.0, 1.0, 0.0, 0.0};
};

/// The scene-wide lighting options that belong to no object: ambient
/// colour, fog and shadows with their shadow planes. The scene owns one.
/// The values live in a private record from the kit's allocator; when that
/// cannot be had, setters do nothing and getters answer the defaults.
class FbxGlobalLightSettings {
public:
    FbxGlobalLightSettings();
    ~FbxGlobalLightSettings();
    FbxGlobalLightSettings(const FbxGlobalLightSettings&) = delete;
    /// Copies every value and the shadow planes; when the planes cannot be
    /// copied for lack of memory this keeps no planes.
    FbxGlobalLightSettings& operator=(const FbxGlobalLightSettings& other);
    void Assign(const FbxGlobalLightSettings& other) { *this = other; }

    /// Every value back to its default and no shadow planes.
    void RestoreDefaultSettings();

    void SetAmbientColor(const FbxColor& color);
    FbxColor GetAmbientColor() const;

    void SetFogEnable(bool enable);
    bool GetFogEnable() const;
    void SetFogColor(const FbxColor& color);
    FbxColor GetFogColor() const;
    /// Stored and written as given.
    void SetFogMode(int mode);
    int GetFogMode() const;
    void SetFogDensity(double density);
    double GetFogDensity() const;
    /// A start above the fog end stores the end, a negative one 0.
    void SetFogStart(double start);
    double GetFogStart() const;
    /// Stores the larger of `end` and the fog start.
    void SetFogEnd(double end);
    double GetFogEnd() const;

    void SetShadowEnable(bool enable);
    bool GetShadowEnable() const;
    /// Clamped to [0, 300].
    void SetShadowIntensity(double intensity);
    double GetShadowIntensity() const;

    /// Appends a copy; false when memory runs out.
    bool AddShadowPlane(const FbxShadowPlane& plane);
    int GetShadowPlaneCount() const;
    /// The plane at `index`, owned by these settings and valid until the
    /// planes change; null with code 4 "Index out of range" for a bad index.
    /// The status is cleared first.
    FbxShadowPlane* GetShadowPlane(int index, FbxStatus* status = nullptr);
    void RemoveAllShadowPlanes();

private:
    struct Record;

    /// The record, or the defaults when it could not be allocated.
    const Record& Read() const;

    Record* mRecord;
};

}  // namespace orvan
