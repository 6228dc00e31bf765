#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "object/class_id.h"
#include "object/value_types.h"
#include "writers/common/object_collectors.h"

namespace orvan {

class FbxDocument;
class FbxFile;
class FbxLayerElementArray;
class FbxWriter7DefinitionTable;

/// Every object the definition table writes generically (FbxWriter7Impl::IsGenericObject).
[[nodiscard]] bool FbxCollectGenericObjects(FbxDocument* document, FbxObjectDepthList& list,
                                            const FbxWriter7DefinitionTable* table);

/// Bytes handed out in pieces for a "BinaryData" field. A request with a
/// null data pointer starts again from the first byte.
class FbxChunkSource {
public:
    virtual ~FbxChunkSource() = default;
    /// Bytes the source holds; negative when it cannot be told (a file too
    /// large for the format's 32-bit counts).
    virtual int GetTotalSize() const = 0;
    /// The next piece of at most `maxLength` bytes; false once everything was
    /// given or when nothing more can be had.
    virtual bool ReadChunk(const void*& data, int& length, int maxLength) = 0;
};

/// The bytes of a blob value; keeps a shared copy of the blob.
class FbxBlobChunkSource : public FbxChunkSource {
public:
    explicit FbxBlobChunkSource(const FbxBlob& blob) : mBlob(blob) {}
    int GetTotalSize() const override { return mBlob.GetSize(); }
    bool ReadChunk(const void*& data, int& length, int maxLength) override;

private:
    FbxBlob mBlob;
    int mGiven = 0;
};

/// The content of an open file, read through a buffer of at most 512 KiB.
/// The file is borrowed and read from its current position on.
class FbxFileChunkSource : public FbxChunkSource {
public:
    static constexpr int kBufferSize = 0x80000;

    explicit FbxFileChunkSource(FbxFile* file);
    ~FbxFileChunkSource() override;
    FbxFileChunkSource(const FbxFileChunkSource&) = delete;
    FbxFileChunkSource& operator=(const FbxFileChunkSource&) = delete;

    int GetTotalSize() const override { return mTotalSize; }
    bool ReadChunk(const void*& data, int& length, int maxLength) override;
    /// Back to the first byte, with an empty zeroed buffer; false when the
    /// buffer cannot be had.
    bool Rewind();
    /// Reads the next chunk into the buffer: `requested` bytes times the
    /// whole number of times they fit into the buffer size, at most the
    /// buffer size. True when it holds at least one byte.
    bool Refill(int requested);

private:
    /// Exactly `size` bytes of storage, the new tail zeroed; false (the old
    /// storage kept) when memory runs out or `size` is negative.
    bool ResizeBuffer(int size);

    uint8_t* mBuffer = nullptr;
    int mBufferSize = 0;
    int mBufferCapacity = 0;
    FbxFile* mFile;
    int mTotalSize = 0;
    int mPosition = 0;
    int mBufferStart = 0;
};

}  // namespace orvan
