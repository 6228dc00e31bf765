#pragma once

// The private state of FbxCache, shared by the files that implement it.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "core/alloc.h"
#include "core/fbx_time.h"
#include "io/status.h"

namespace orvan {

class FbxAlembicCacheFile;
class FbxMCCacheFile;
class FbxPC2CacheFile;

/// At most one of the three file objects exists, exactly while the cache is
/// open; each is owned here.
struct FbxCacheImpl {
    enum EOpenMode : int32_t { eRead = 0, eWrite = 1 };

    int32_t mOpenMode = eRead;
    /// 3 × the PC2 point count floats, for the sample being read or written.
    float* mPC2Buffer = nullptr;
    size_t mPC2BufferCapacity = 0;
    /// Set between BeginWriteAt and EndWriteAt.
    bool mBegun = false;
    FbxMCCacheFile* mMCFile = nullptr;
    FbxPC2CacheFile* mPC2File = nullptr;
    FbxAlembicCacheFile* mAlembicFile = nullptr;

    /// What ReadBuffered hands out: the raw sample bytes, and the floats
    /// made from them when the stored type is not float.
    uint8_t* mReadBuffer = nullptr;
    size_t mReadBufferCapacity = 0;
    float* mReadFloats = nullptr;
    size_t mReadFloatsCapacity = 0;
    size_t mReadValueCount = 0;
    uint32_t mReadBytesPerComponent = 0;
    uint32_t mReadComponents = 0;
    uint32_t mReadPoints = 0;
};

namespace cache_detail {

// The texts a cache leaves in the status.
constexpr char kInvalidFormat[] = "Invalid/unspecified cache format";
constexpr char kNotOpened[] = "Cache file not opened";
constexpr char kInvalidOpenFlag[] = "Invalid open flag";
constexpr char kInvalidRate[] = "Invalid sampling rate";

/// FbxTime ticks in one cache tick: 46,186,158,000 / 6000.
constexpr int64_t kFbxTicksPerCacheTick = 7697693;

inline void ClearStatus(FbxStatus* status) {
    if (status) status->Clear();
}
/// Code 1 with one of the cache's own texts (never outside input).
inline void Fail(FbxStatus* status, const char* text) {
    if (status) status->SetCode(FbxStatus::UnknownError, "%s", text);
}
/// A code with its default text.
inline void FailCode(FbxStatus* status, int code) {
    if (status) status->SetCode(code);
}

/// The cache tick of `time` (t × 6 / 46,186,158, truncated toward zero);
/// false when it does not fit 32 bits.
inline bool ToCacheTick(FbxTime time, int32_t* tick) {
    const int64_t ticks = time.Get() / kFbxTicksPerCacheTick;
    if (ticks < INT32_MIN || ticks > INT32_MAX) return false;
    *tick = static_cast<int32_t>(ticks);
    return true;
}
inline FbxTime FromCacheTick(int32_t tick) { return FbxTime(static_cast<int64_t>(tick) * kFbxTicksPerCacheTick); }

/// (int)(6000 / rate); false for a rate that is NaN, below the double
/// epsilon or gives no whole tick, or more ticks than 32 bits hold.
inline bool TicksPerFrame(double rate, int32_t* ticks) {
    if (!(rate >= std::numeric_limits<double>::epsilon())) return false;
    const double perFrame = std::trunc(6000.0 / rate);
    if (!(perFrame >= 1.0 && perFrame <= static_cast<double>(INT32_MAX))) return false;
    *ticks = static_cast<int32_t>(perFrame);
    return true;
}

/// A temporary block of `count` elements of T from the allocation hooks,
/// freed with the holder; null for no elements, a size past the address
/// space or no memory.
template <typename T>
class FbxCacheBuffer {
public:
    explicit FbxCacheBuffer(uint64_t count) {
        if (count > 0 && count <= std::numeric_limits<size_t>::max() / sizeof(T))
            mData = static_cast<T*>(FbxMalloc(static_cast<size_t>(count) * sizeof(T)));
    }
    ~FbxCacheBuffer() { FbxFree(mData); }
    FbxCacheBuffer(const FbxCacheBuffer&) = delete;
    FbxCacheBuffer& operator=(const FbxCacheBuffer&) = delete;
    T* Get() const { return mData; }

private:
    T* mData = nullptr;
};

template <typename From, typename To>
void ConvertValues(const From* from, To* to, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) to[i] = static_cast<To>(from[i]);
}

}  // namespace cache_detail

}  // namespace orvan
