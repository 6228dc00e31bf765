/*
 * Keeps written bytes in a vector with one position shared by reads, writes and seeks, and makes a
 * chosen write fail. Open empties the data and rewinds, but the write count, the injected flag and
 * the error carry over, so writes are counted across reopenings. Close keeps the bytes for
 * inspection.
 */
#include "testing/failing_stream.h"

#include <cstring>

namespace orvan::testing {

bool FailingStream::Open(void* streamData) {
    mOpenedWith = streamData;
    if (mRefuseOpen) return false;
    mOpen = true;
    mBytes.clear();
    mPosition = 0;
    return true;
}

bool FailingStream::Close() {
    mOpen = false;
    return true;
}

int FailingStream::Write(const void* data, int size) {
    if (!mOpen || !data || size <= 0) return 0;
    // Calls refused above are not counted. The count is at least 1 here, so a mFailAt of 0 never
    // matches.
    ++mWrites;
    if (mWrites == mFailAt) {
        mInjected = true;
        mError = 1;
        mSizeAtInjection = mBytes.size();
        return 0;
    }
    if (mSticky && mInjected) {
        mError = 1;
        return 0;
    }
    const size_t end = mPosition + static_cast<size_t>(size);
    // Overwriting inside the data keeps the tail, and a gap left by seeking past the end is filled
    // with zeros.
    if (end > mBytes.size()) mBytes.resize(end);
    std::memcpy(mBytes.data() + mPosition, data, static_cast<size_t>(size));
    mPosition = end;
    return size;
}

int FailingStream::Read(void* buffer, int size) {
    if (!mOpen || !buffer || size <= 0 || mPosition >= mBytes.size()) return 0;
    size_t n = mBytes.size() - mPosition;
    if (n > static_cast<size_t>(size)) n = static_cast<size_t>(size);
    std::memcpy(buffer, mBytes.data() + mPosition, n);
    mPosition += n;
    return static_cast<int>(n);
}

void FailingStream::Seek(const int64_t& offset, const int& origin) {
    if (mForwardOnly) {
        mError = 1;
        return;
    }
    int64_t target = offset;
    if (origin == 1) target += static_cast<int64_t>(mPosition);
    if (origin == 2) target += static_cast<int64_t>(mBytes.size());
    if (target < 0) target = 0;
    mPosition = static_cast<size_t>(target);
}

void FailingStream::SetPosition(int position) {
    if (mForwardOnly) {
        mError = 1;
        return;
    }
    mPosition = position < 0 ? 0 : static_cast<size_t>(position);
}

}  // namespace orvan::testing
