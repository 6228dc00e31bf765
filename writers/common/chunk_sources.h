#pragma once

#include "object/value_types.h"

namespace orvan {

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

}  // namespace orvan
