#pragma once

#include <cstdint>

#include "core/vector.h"

namespace orvan {

/// A node's bounds on one transform channel: an active bit, per-axis
/// minimum and maximum bits, and the bound values.
class FbxLimits {
public:
    FbxLimits() { Clear(); }

    bool GetActive() const { return (mFlags & kActive) != 0; }
    void SetActive(bool value) { SetBit(kActive, value); }
    bool GetMinXActive() const { return (mFlags & kMinX) != 0; }
    bool GetMinYActive() const { return (mFlags & kMinY) != 0; }
    bool GetMinZActive() const { return (mFlags & kMinZ) != 0; }
    void SetMinXActive(bool value) { SetBit(kMinX, value); }
    void SetMinYActive(bool value) { SetBit(kMinY, value); }
    void SetMinZActive(bool value) { SetBit(kMinZ, value); }
    void GetMinActive(bool* x, bool* y, bool* z) const;
    void SetMinActive(bool x, bool y, bool z);
    bool GetMaxXActive() const { return (mFlags & kMaxX) != 0; }
    bool GetMaxYActive() const { return (mFlags & kMaxY) != 0; }
    bool GetMaxZActive() const { return (mFlags & kMaxZ) != 0; }
    void SetMaxXActive(bool value) { SetBit(kMaxX, value); }
    void SetMaxYActive(bool value) { SetBit(kMaxY, value); }
    void SetMaxZActive(bool value) { SetBit(kMaxZ, value); }
    void GetMaxActive(bool* x, bool* y, bool* z) const;
    void SetMaxActive(bool x, bool y, bool z);
    /// Any minimum or maximum bit.
    bool IsAnyBoundActive() const { return (mFlags & 0x7E) != 0; }

    /// Copy x, y and z; the w of `out` is left as it is.
    void GetMin(FbxVector4* out) const;
    void GetMax(FbxVector4* out) const;
    void SetMin(const FbxVector4& value);
    void SetMax(const FbxVector4& value);

    void Clear();
    void Assign(const FbxLimits& other);
    /// `value` clamped per axis by the active bounds (the active bit is not
    /// consulted); a minimum above the maximum yields the maximum.
    FbxVector4* Apply(FbxVector4* out, const FbxVector4& value) const;

    uint8_t GetFlags() const { return mFlags; }

private:
    static constexpr uint8_t kActive = 0x01;
    static constexpr uint8_t kMinX = 0x02, kMinY = 0x04, kMinZ = 0x08;
    static constexpr uint8_t kMaxX = 0x10, kMaxY = 0x20, kMaxZ = 0x40;

    void SetBit(uint8_t bit, bool value) { mFlags = value ? (mFlags | bit) : (mFlags & ~bit); }

    uint8_t mFlags;
    double mMin[3];
    double mMax[3];
};

}  // namespace orvan
