#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "object/class_id.h"
#include "object/value_types.h"
#include "writers/common/chunk_sources.h"
#include "writers/common/object_collectors.h"

namespace orvan {

class FbxDocument;
class FbxFile;
class FbxLayerElementArray;
class FbxWriter7DefinitionTable;

/// Every object the definition table writes generically (FbxWriter7Impl::IsGenericObject).
[[nodiscard]] bool FbxCollectGenericObjects(FbxDocument* document, FbxObjectDepthList& list,
                                            const FbxWriter7DefinitionTable* table);

/// The content of an open file, read through a buffer of at most 512 KiB.
/// The file is borrowed and read from its current position on. No section
/// embeds a file through it (media travel in their video objects); it stays
/// as the entry the object writers offer for raw file data.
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
