#pragma once

#include <cstdint>
#include <vector>

#include "core/file.h"

namespace orvan::testing {

/// A caller stream over memory that can fail its N-th write: that write takes
/// nothing and the stream reports an error until ClearError. Later writes
/// succeed again, so a writer that ignores the error keeps growing the data,
/// unless every write from the N-th on is made to fail. Seekable, as binary
/// FBX files need, unless made forward-only like a pipe.
class FailingStream : public FbxStream {
public:
    /// Fails the `failAt`-th write (1 = the first); 0 fails none.
    explicit FailingStream(long failAt = 0) : mFailAt(failAt) {}

    EState GetState() const override { return mOpen ? eOpen : eClosed; }
    /// Opens empty at position 0; fails when `FailOpen` was asked.
    bool Open(void* streamData) override;
    bool Close() override;
    bool Flush() override { return true; }
    int Write(const void* data, int size) override;
    int Read(void* buffer, int size) override;
    int GetReaderID() const override { return -1; }
    int GetWriterID() const override { return -1; }
    void Seek(const int64_t& offset, const int& origin) override;
    int GetPosition() const override { return static_cast<int>(mPosition); }
    void SetPosition(int position) override;
    int GetError() const override { return mError; }
    void ClearError() override { mError = 0; }

    void FailOpen() { mRefuseOpen = true; }
    /// Every write from the failing one on takes nothing.
    void FailEveryWriteFromThen() { mSticky = true; }
    /// Seeks never move the position and set the error state, as on a pipe.
    void MakeForwardOnly() { mForwardOnly = true; }
    const std::vector<uint8_t>& Bytes() const { return mBytes; }
    bool Injected() const { return mInjected; }
    long Writes() const { return mWrites; }
    /// Write calls made after the failed one.
    long WritesAfterInjection() const { return mInjected ? mWrites - mFailAt : 0; }
    /// The data size when the failed write was made.
    size_t SizeAtInjection() const { return mSizeAtInjection; }
    /// The stream data passed to the last Open.
    void* OpenedWith() const { return mOpenedWith; }

private:
    long mFailAt;
    long mWrites = 0;
    bool mInjected = false;
    bool mOpen = false;
    bool mRefuseOpen = false;
    bool mSticky = false;
    bool mForwardOnly = false;
    int mError = 0;
    size_t mPosition = 0;
    size_t mSizeAtInjection = 0;
    void* mOpenedWith = nullptr;
    std::vector<uint8_t> mBytes;
};

}  // namespace orvan::testing
