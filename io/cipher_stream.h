#pragma once

#include <cstdint>

#include "io/field_stream.h"
#include "io/twofish.h"

namespace orvan {

/// A stream that enciphers everything written through it with Twofish, one
/// 16-byte block at a time: block k covers the logical positions base + 16k
/// to base + 16k + 15 and is stored, enciphered, at the same place in the
/// inner stream. A write into a block that already exists (a back-patch)
/// reads it back, deciphers it and enciphers it again. Positions are 64-bit,
/// so files past 2 GiB keep their layout. Stored blocks that follow one
/// another are gathered into runs of up to kRunBytes and reach the inner
/// stream in one write; a back-patch of a block still in the run changes it
/// there. A failed store shows in the inner error state once its run is
/// written (at the latest by Close).
class FbxCipherStream : public FbxFieldStream {
public:
    /// The most enciphered bytes gathered before they are written.
    static constexpr int64_t kRunBytes = 64 * 1024;
    /// Last operation on the inner stream.
    enum EInnerOperation { eNone = 0, eReadBlock = 1, eWroteBlock = 3 };

    /// `key` is 16 bytes. When `mode` is not closed and `inner` is open, the
    /// logical position starts at the inner stream's position.
    FbxCipherStream(const uint8_t key[FbxTwofish::kKeySize], int64_t basePosition, FbxFieldStream* inner, int mode,
                    bool ownsInner);
    ~FbxCipherStream() override;

    /// Opens for reading (file mode 1) or for reading and writing ("w+").
    [[nodiscard]] bool Open(const char* fileName, int fileMode, bool binary, int cacheSizeKb) override;
    /// Stores the last, partly filled block (zero bytes after the data), then
    /// closes the chain; false when that store or the close failed.
    bool Close() override;
    int Seek(int64_t offset, int origin) override;
    int64_t Tell() override;
    /// Reading enciphered files is not provided: 0 and null.
    size_t Read(void* buffer, size_t size) override;
    char* ReadString(char* buffer, size_t size, bool stopAtWhiteSpace) override;
    /// Always takes every byte (0 for null bytes); a failed store of a block
    /// stays in the innermost file object's error state.
    size_t Write(const void* bytes, size_t size) override;
    bool Truncate(int64_t size) override;
    bool EndOfFile() override;
    int64_t GetSize() override;
    void NotifyClose(void** block, size_t size) override;

    int64_t GetHighestBlock() const { return mHighestBlock; }

private:
    void ComputeHighestBlock();
    /// Enciphers the plain buffer and stores it as block k, in the current
    /// run when it follows it; false when a run written for it fell short.
    bool FlushBlock(int64_t k);
    /// Writes the gathered run at its place; false on a short write.
    bool WriteRun();
    void LoadBlock(int64_t k);

    int mLastInnerOperation;
    int64_t mPosition;
    int64_t mCurrentBlock;
    int64_t mLastBlock;
    int64_t mHighestBlock;
    uint8_t mPlain[FbxTwofish::kBlockSize];
    uint8_t mCipher[FbxTwofish::kBlockSize];
    FbxTwofish mCipherKey;
    int64_t mRunFirstBlock;
    int64_t mRunBytes;
    uint8_t mRun[kRunBytes];
};

/// A cipher stream over `inner`, which it owns from then on; null when memory
/// runs out (`inner` then stays the caller's).
FbxCipherStream* FbxCreateCipherStream(const uint8_t key[FbxTwofish::kKeySize], int64_t basePosition,
                                       FbxFieldStream* inner, int mode);

}  // namespace orvan
