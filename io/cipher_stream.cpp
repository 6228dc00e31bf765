/*
 * Enciphers written bytes in 16-byte blocks and passes them on to the inner stream. Write collects
 * bytes in one plain block; when the position enters another block, FlushBlock enciphers the old
 * one into the run, and WriteRun sends the run on in one piece. LoadBlock goes the other way,
 * restoring a block that is only partly overwritten. The logical position is kept apart from the
 * inner stream's, which lags behind by what is still buffered. Close must come last, as it stores
 * the remaining block and run.
 */
#include "io/cipher_stream.h"

#include <cstring>

#include "core/alloc.h"
#include "core/file.h"

namespace orvan {
namespace {

constexpr int64_t kBlock = FbxTwofish::kBlockSize;

}  // namespace

FbxCipherStream::FbxCipherStream(const uint8_t key[FbxTwofish::kKeySize], int64_t basePosition,
                                 FbxFieldStream* inner, int mode, bool ownsInner)
    : FbxFieldStream(basePosition, inner, mode, ownsInner),
      mLastInnerOperation(eNone),
      mPosition(basePosition),
      mCurrentBlock(-1),
      mLastBlock(-1),
      mHighestBlock(-1),
      mRunFirstBlock(-1),
      mRunBytes(0) {
    std::memset(mPlain, 0, sizeof mPlain);
    std::memset(mCipher, 0, sizeof mCipher);
    mCipherKey.SetKey(key);
    if (mode != eClosed && inner && inner->IsOpen()) {
        mPosition = inner->Tell();
        ComputeHighestBlock();
    }
}

// An unflushed block or run is lost here on purpose: only Close stores them,
// so that a stream dropped after a failure writes nothing more.
FbxCipherStream::~FbxCipherStream() = default;

void FbxCipherStream::ComputeHighestBlock() {
    const int64_t remembered = FbxFieldStream::Tell();
    FbxFieldStream::Seek(0, FbxFile::eEnd);
    const int64_t size = FbxFieldStream::Tell();
    // Subtracting 1 before dividing keeps a full last block from counting one too many: 32 bytes
    // past the base give 31 / 16 = block 1, and 33 give block 2. With nothing past the base the
    // result is -1, so every block counts as new.
    mHighestBlock = size > mBasePosition ? (size - mBasePosition - 1) / kBlock : -1;
    FbxFieldStream::Seek(remembered, FbxFile::eBegin);
}

bool FbxCipherStream::Open(const char* fileName, int fileMode, bool binary, int cacheSizeKb) {
    mPosition = mBasePosition;
    mCurrentBlock = -1;
    mLastBlock = -1;
    mLastInnerOperation = eNone;
    mRunFirstBlock = -1;
    mRunBytes = 0;
    // Any mode but read-only opens the inner stream for reading too, because LoadBlock has to read
    // back a block that is partly overwritten.
    const int innerMode = fileMode == FbxFile::eReadOnly ? FbxFile::eReadOnly : FbxFile::eCreateReadWrite;
    if (!FbxFieldStream::Open(fileName, innerMode, binary, cacheSizeKb)) {
        mHighestBlock = -1;
        return false;
    }
    ComputeHighestBlock();
    FbxFieldStream::Seek(mBasePosition, FbxFile::eBegin);
    return true;
}

bool FbxCipherStream::Close() {
    bool stored = true;
    // The plain block goes first: storing it may write out the old run and start a new one, which
    // WriteRun then has to send before the inner stream closes. Blocks are stored whole, so 20
    // bytes written to an empty stream take up 32.
    if (mMode == eWriting && mCurrentBlock >= 0) stored = FlushBlock(mCurrentBlock);
    if (!WriteRun()) stored = false;
    mCurrentBlock = -1;
    const bool closed = FbxFieldStream::Close();
    return stored && closed;
}

int FbxCipherStream::Seek(int64_t offset, int origin) {
    if (!IsOpen()) return -1;
    int64_t target = offset;
    if (origin == FbxFile::eCurrent) {
        // Relative moves count from the logical position, since the inner stream's own position
        // ignores buffered bytes.
        target = mPosition + offset;
    } else if (origin == FbxFile::eEnd) {
        // The end is the file's once the run is in it.
        (void)WriteRun();
        FbxFieldStream::Seek(0, FbxFile::eEnd);
        target = FbxFieldStream::Tell() + offset;
    }
    // The error state is left alone: it may hold the failed store of a block
    // that nobody has looked at yet.
    const int result = FbxFieldStream::Seek(target, FbxFile::eBegin);
    mLastBlock = -1;
    if (result == 0) mPosition = target;
    return result;
}

int64_t FbxCipherStream::Tell() {
    if (!IsOpen()) return 0;
    if (FbxFieldStream::Tell() == -1) return -1;
    return mPosition;
}

size_t FbxCipherStream::Read(void*, size_t) { return 0; }

char* FbxCipherStream::ReadString(char*, size_t, bool) { return nullptr; }

bool FbxCipherStream::FlushBlock(int64_t k) {
    mCipherKey.EncryptBlock(mPlain, mCipher);
    // A back-patch of a block still in the run changes it there.
    if (mRunBytes > 0 && k >= mRunFirstBlock && k < mRunFirstBlock + mRunBytes / kBlock) {
        std::memcpy(mRun + (k - mRunFirstBlock) * kBlock, mCipher, sizeof mCipher);
        return true;
    }
    bool stored = true;
    // A block joins the run only directly behind it and while there is room. With blocks 10 to 12
    // gathered, block 13 is appended, whereas block 20 first sends the run out and starts a new
    // one. The result then tells of that older run, not of block k, which has only been gathered.
    if (!(mRunBytes > 0 && k == mRunFirstBlock + mRunBytes / kBlock && mRunBytes < kRunBytes)) {
        stored = WriteRun();
        mRunFirstBlock = k;
    }
    std::memcpy(mRun + mRunBytes, mCipher, sizeof mCipher);
    mRunBytes += kBlock;
    // Raised before the block reaches the inner stream, so LoadBlock has to look in the run before
    // it reads there.
    if (k > mHighestBlock) mHighestBlock = k;
    return stored;
}

bool FbxCipherStream::WriteRun() {
    if (mRunBytes == 0) return true;
    const int64_t first = mRunFirstBlock;
    const int64_t count = mRunBytes / kBlock;
    const size_t size = static_cast<size_t>(mRunBytes);
    // Emptied before the write, so a run that fails is dropped and not sent again by a later call.
    mRunBytes = 0;
    // The seek is left out only when the last inner operation was a write ending just before this
    // run; a read in between forces one.
    if (!(mLastBlock == first - 1 && mLastInnerOperation == eWroteBlock))
        FbxFieldStream::Seek(mBasePosition + kBlock * first, FbxFile::eBegin);
    if (FbxFieldStream::Write(mRun, size) < size) {
        // Where the inner stream stands is not known now: the next run seeks.
        mLastBlock = -1;
        mLastInnerOperation = eNone;
        return false;
    }
    mLastBlock = first + count - 1;
    mLastInnerOperation = eWroteBlock;
    return true;
}

void FbxCipherStream::LoadBlock(int64_t k) {
    if (k > mHighestBlock) {
        // A block past the highest stored one has no old contents; the zeros also become the
        // padding if it stays partly filled.
        std::memset(mPlain, 0, sizeof mPlain);
        return;
    }
    if (mRunBytes > 0 && k >= mRunFirstBlock && k < mRunFirstBlock + mRunBytes / kBlock) {
        mCipherKey.DecryptBlock(mRun + (k - mRunFirstBlock) * kBlock, mPlain);
        return;
    }
    if (!(mLastBlock == k - 1 && mLastInnerOperation == eReadBlock))
        FbxFieldStream::Seek(mBasePosition + kBlock * k, FbxFile::eBegin);
    // After a short read the rest of the buffer is zero instead of bytes left from another block.
    std::memset(mCipher, 0, sizeof mCipher);
    FbxFieldStream::Read(mCipher, sizeof mCipher);
    mLastBlock = k;
    mLastInnerOperation = eReadBlock;
    mCipherKey.DecryptBlock(mCipher, mPlain);
}

size_t FbxCipherStream::Write(const void* bytes, size_t size) {
    // Bytes before the base have no block to go to.
    if (!bytes || size == 0 || !IsOpen() || mPosition < mBasePosition) return 0;
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    size_t remaining = size;
    while (remaining > 0) {
        // With base 100, position 110 and 30 bytes, the passes put 6 bytes in block 0 from offset
        // 10, 16 in block 1 and 8 in block 2.
        const int64_t k = (mPosition - mBasePosition) / kBlock;
        const size_t offset = static_cast<size_t>((mPosition - mBasePosition) % kBlock);
        const size_t n = remaining < static_cast<size_t>(kBlock) - offset ? remaining : static_cast<size_t>(kBlock) - offset;
        if (k != mCurrentBlock) {
            // Must precede the load, which overwrites the plain buffer.
            if (mCurrentBlock >= 0) FlushBlock(mCurrentBlock);
            // A block that is replaced whole needs nothing of its old contents, so it is not read
            // back.
            if (!(offset == 0 && n == static_cast<size_t>(kBlock))) LoadBlock(k);
            mCurrentBlock = k;
        }
        std::memcpy(mPlain + offset, source, n);
        source += n;
        remaining -= n;
        mPosition += static_cast<int64_t>(n);
    }
    return size;
}

bool FbxCipherStream::Truncate(int64_t) { return false; }

bool FbxCipherStream::EndOfFile() { return false; }

// Stays 0 whatever has been written; GetHighestBlock tells how far the stored blocks reach.
int64_t FbxCipherStream::GetSize() { return 0; }

void FbxCipherStream::NotifyClose(void**, size_t) {}

FbxCipherStream* FbxCreateCipherStream(const uint8_t key[FbxTwofish::kKeySize], int64_t basePosition,
                                       FbxFieldStream* inner, int mode) {
    return FbxConstructNew<FbxCipherStream>(key, basePosition, inner, mode, true);
}

}  // namespace orvan
