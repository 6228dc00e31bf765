#pragma once

#include <cstddef>
#include <cstdint>

#include "core/file.h"

namespace orvan {

/// A disk file with a read/write buffer of its own in front of it: small
/// writes and reads reach the disk in blocks of the buffer size, requests at
/// least that large go straight through. Opened for reading (modes 1 and 2)
/// or writing (modes 3 and 4), always binary. A write that fails is reported
/// by a short count from Write or by false from Close; after one, further
/// writes are refused.
class FbxBufferedFile : public FbxFile {
public:
    static constexpr uint32_t kDefaultBufferSize = 8192;

    FbxBufferedFile();
    ~FbxBufferedFile() override;

    /// Bytes of buffer the next Open takes: 0 gives 8192, more than 32,768
    /// gives 32 MiB.
    void SetBufferSize(uint32_t size) { mBufferSize = size; }
    uint32_t GetBufferSize() const { return mBufferSize; }

    /// Buffered files work on disk files only: always false.
    [[nodiscard]] bool OpenStream(FbxStream* stream, void* streamData) override;
    /// `binary` is ignored. False also when the buffer cannot be had.
    [[nodiscard]] bool Open(const char* path, int mode, bool binary = true) override;
    /// False also when the buffer cannot be had (`file` is closed then).
    [[nodiscard]] bool OpenCreated(std::FILE* file, const char* path) override;
    /// Writes out the buffered bytes and closes the file; false when any
    /// write since Open failed.
    bool Close() override;
    int Seek(int64_t offset, int origin = eBegin) override;
    int64_t Tell() const override;
    size_t Read(void* buffer, size_t size) override;
    char* ReadString(char* buffer, size_t size, bool stopAtFirstWhiteSpace = false) override;
    size_t Write(const void* data, size_t size) override;
    bool Truncate(int64_t size) override;
    bool EndOfFile() const override;
    /// Always 0: the buffered file does not tell its size.
    int64_t GetSize() override;
    void GetMemoryBlock(void** block, size_t* unused) override;

private:
    /// A zeroed buffer of the size the next open takes; null when memory runs out.
    char* AllocateBuffer(uint32_t& size) const;
    /// Starts the open file's buffering with `buffer` of `size` bytes.
    void TakeBuffer(char* buffer, uint32_t size);
    bool IsWriting() const { return mMode == eCreateWriteOnly || mMode == eCreateReadWrite; }
    /// Writes out the buffered bytes, leaves the file at the logical position
    /// and empties the buffer; false (and the failure kept) on a short write.
    bool WriteOutBuffer();
    void DropReadBuffer();
    /// Writes straight to the file; records a short write as a failure.
    size_t WriteThrough(const void* data, size_t size);

    uint32_t mBufferSize;
    uint32_t mActiveSize;
    char* mBuffer;
    bool mWriteFailed;
    // Read mode: bytes [0, mCount) came from the file and end at mFilePosition.
    // Write mode: bytes [0, mCount) go to the file at mFilePosition.
    size_t mBufferPosition;
    size_t mCount;
    int64_t mFilePosition;
};

/// A file over a growable memory block that the caller supplies and takes
/// back (through GetMemoryBlock) before Close; the block grows with
/// FbxRealloc, so it must come from the allocation hooks. Never owned.
class FbxMemoryFile : public FbxFile {
public:
    FbxMemoryFile();
    ~FbxMemoryFile() override;

    /// Takes `block` of `size` bytes; the object is then open in mode 4 at
    /// position 0. False for a null block.
    bool AttachMemory(void* block, size_t size);

    /// Memory files are never opened by path or stream: always false.
    [[nodiscard]] bool OpenStream(FbxStream* stream, void* streamData) override;
    bool Open(const char* path, int mode, bool binary = true) override;
    /// Nor do they take a disk file: false, with `file` closed.
    bool OpenCreated(std::FILE* file, const char* path) override;
    /// Forgets the block; always true.
    bool Close() override;
    /// The position is kept between 0 and the size.
    int Seek(int64_t offset, int origin = eBegin) override;
    int64_t Tell() const override;
    size_t Read(void* buffer, size_t size) override;
    /// Copies up to a line feed (kept and consumed), or with `stopAtBlank` up
    /// to a blank (neither copied nor consumed), at most `size` - 1 bytes.
    char* ReadString(char* buffer, size_t size, bool stopAtBlank = false) override;
    /// Grows the block when the data passes its end; 0 when it cannot grow
    /// (the block keeps its data and size).
    size_t Write(const void* data, size_t size) override;
    bool Truncate(int64_t size) override;
    bool EndOfFile() const override;
    int64_t GetSize() override;
    /// Stores the block's address in `block`.
    void GetMemoryBlock(void** block, size_t* unused) override;

private:
    void* mMemory;
    size_t mSize;
    size_t mPosition;
};

}  // namespace orvan
