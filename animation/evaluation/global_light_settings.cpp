/*
 * Stores ambient colour, fog, shadow settings and shadow planes in a separately allocated record
 * that may be missing. Setters write to the record directly and do nothing without it, while
 * getters go through Read, which falls back to a shared constant set of defaults. The fog setters
 * depend on each other's stored value, so the order in which they are called matters.
 */
#include "animation/evaluation/global_light_settings.h"

#include "core/alloc.h"
#include "core/process_static.h"
#include "core/fbx_array.h"
#include "io/status.h"

namespace orvan {

// The initial values here differ from SetDefaults: ambient starts as 1.0 with alpha 1.0, but
// SetDefaults stores 0.4 with alpha 0.0. Both places that build a record call SetDefaults right
// away, so its values are the ones getters see.
struct FbxGlobalLightSettings::Record {
    FbxColor mAmbientColor{1.0, 1.0, 1.0, 1.0};
    bool mFogEnable = false;
    FbxColor mFogColor{1.0, 1.0, 1.0, 1.0};
    int32_t mFogMode = 0;
    double mFogStart = 0.3;
    double mFogEnd = 1000.0;
    double mFogDensity = 0.002;
    bool mShadowEnable = false;
    double mShadowIntensity = 0.0;
    FbxArray<FbxShadowPlane> mShadowPlanes;

    /// The values of a fresh record, without planes.
    void SetDefaults() {
        mAmbientColor.Set(0.4, 0.4, 0.4, 0.0);
        mFogEnable = false;
        mFogColor.Set(1.0, 1.0, 1.0, 0.0);
        mFogMode = 0;
        mFogStart = 0.3;
        mFogEnd = 1000.0;
        mFogDensity = 0.002;
        mShadowEnable = false;
        mShadowIntensity = 0.0;
        mShadowPlanes.Clear();
    }
};

FbxGlobalLightSettings::FbxGlobalLightSettings() : mRecord(FbxConstructNew<Record>()) {
    // Also runs when the allocation failed, in which case it does nothing.
    RestoreDefaultSettings();
}

FbxGlobalLightSettings::~FbxGlobalLightSettings() {
    if (mRecord) mRecord->mShadowPlanes.Clear();
    FbxDestroyAndFree(mRecord);
}

const FbxGlobalLightSettings::Record& FbxGlobalLightSettings::Read() const {
    if (mRecord) return *mRecord;
    // Built once on first use; it never holds planes, so it owns nothing.
    static FbxProcessStatic<const Record> kDefaults([] {
        Record record;
        record.SetDefaults();
        return record;
    }());
    return kDefaults.Get();
}

FbxGlobalLightSettings& FbxGlobalLightSettings::operator=(const FbxGlobalLightSettings& other) {
    // Without a record there is nowhere to copy to, and this object goes on answering the
    // defaults.
    if (this == &other || !mRecord) return *this;
    // Going through Read means that a source without a record is copied as the defaults.
    const Record& source = other.Read();
    mRecord->mAmbientColor = source.mAmbientColor;
    mRecord->mFogEnable = source.mFogEnable;
    mRecord->mFogColor = source.mFogColor;
    mRecord->mFogMode = source.mFogMode;
    mRecord->mFogStart = source.mFogStart;
    mRecord->mFogEnd = source.mFogEnd;
    mRecord->mFogDensity = source.mFogDensity;
    mRecord->mShadowEnable = source.mShadowEnable;
    mRecord->mShadowIntensity = source.mShadowIntensity;
    mRecord->mShadowPlanes = source.mShadowPlanes;
    // A copy that could not get its storage would keep stale planes.
    if (mRecord->mShadowPlanes.GetCount() != source.mShadowPlanes.GetCount()) mRecord->mShadowPlanes.Clear();
    return *this;
}

void FbxGlobalLightSettings::RestoreDefaultSettings() {
    if (mRecord) mRecord->SetDefaults();
}

void FbxGlobalLightSettings::SetAmbientColor(const FbxColor& color) {
    if (mRecord) mRecord->mAmbientColor = color;
}
FbxColor FbxGlobalLightSettings::GetAmbientColor() const { return Read().mAmbientColor; }

void FbxGlobalLightSettings::SetFogEnable(bool enable) {
    if (mRecord) mRecord->mFogEnable = enable;
}
bool FbxGlobalLightSettings::GetFogEnable() const { return Read().mFogEnable; }

void FbxGlobalLightSettings::SetFogColor(const FbxColor& color) {
    if (mRecord) mRecord->mFogColor = color;
}
FbxColor FbxGlobalLightSettings::GetFogColor() const { return Read().mFogColor; }

void FbxGlobalLightSettings::SetFogMode(int mode) {
    if (mRecord) mRecord->mFogMode = mode;
}
int FbxGlobalLightSettings::GetFogMode() const { return Read().mFogMode; }

void FbxGlobalLightSettings::SetFogDensity(double density) {
    if (mRecord) mRecord->mFogDensity = density;
}
double FbxGlobalLightSettings::GetFogDensity() const { return Read().mFogDensity; }

// Limits the start to the range from 0 to the current fog end. With the end at 1000, a start of
// 1500 is stored as 1000 and a start of -5 as 0. To move both values above the old end, set the
// end first, or the start is cut to the old one.
void FbxGlobalLightSettings::SetFogStart(double start) {
    if (!mRecord) return;
    if (start > mRecord->mFogEnd) start = mRecord->mFogEnd;
    else if (start < 0.0) start = 0.0;
    mRecord->mFogStart = start;
}
double FbxGlobalLightSettings::GetFogStart() const { return Read().mFogStart; }

void FbxGlobalLightSettings::SetFogEnd(double end) {
    if (!mRecord) return;
    // Keeps the end from dropping below the start: with the start at 0.3, an end of 0.1 is stored
    // as 0.3.
    mRecord->mFogEnd = end > mRecord->mFogStart ? end : mRecord->mFogStart;
}
double FbxGlobalLightSettings::GetFogEnd() const { return Read().mFogEnd; }

void FbxGlobalLightSettings::SetShadowEnable(bool enable) {
    if (mRecord) mRecord->mShadowEnable = enable;
}
bool FbxGlobalLightSettings::GetShadowEnable() const { return Read().mShadowEnable; }

void FbxGlobalLightSettings::SetShadowIntensity(double intensity) {
    if (!mRecord) return;
    if (intensity < 0.0) intensity = 0.0;
    else if (intensity > 300.0) intensity = 300.0;
    mRecord->mShadowIntensity = intensity;
}
double FbxGlobalLightSettings::GetShadowIntensity() const { return Read().mShadowIntensity; }

bool FbxGlobalLightSettings::AddShadowPlane(const FbxShadowPlane& plane) {
    // Also false when there is no record, since the shared defaults must stay without planes.
    return mRecord && mRecord->mShadowPlanes.Add(plane) >= 0;
}

int FbxGlobalLightSettings::GetShadowPlaneCount() const { return Read().mShadowPlanes.GetCount(); }

FbxShadowPlane* FbxGlobalLightSettings::GetShadowPlane(int index, FbxStatus* status) {
    if (status) status->Clear();
    // This check also covers a missing record: the defaults hold no planes, so the count is 0 and
    // each index is refused before mRecord is used below.
    if (index < 0 || index >= GetShadowPlaneCount()) {
        if (status) status->SetCodeDefaultText(FbxStatus::IndexOutOfRange);
        return nullptr;
    }
    return &mRecord->mShadowPlanes[index];
}

void FbxGlobalLightSettings::RemoveAllShadowPlanes() {
    if (mRecord) mRecord->mShadowPlanes.Clear();
}

}  // namespace orvan
