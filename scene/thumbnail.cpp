/*
 * Keeps a preview's pixels in one heap block whose length is worked out from the format and the
 * size code. Setting the size allocates the block, so it has to come before pixels are handed in;
 * a format change reallocates when the byte count changes. Copying goes by the recorded
 * dimensions, so that source and copy agree on the length. Freeing and allocating are separate
 * steps, and an old block has to be freed before the next one is allocated.
 */
#include "scene/thumbnail.h"

#include <cstring>

#include "core/alloc.h"
#include "object/typed_property.h"
#include "scene/manager.h"

namespace orvan {

FbxClassId FbxThumbnail::ClassId;

FbxThumbnail* FbxThumbnail::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxThumbnail*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxThumbnail* FbxThumbnail::Create(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    return static_cast<FbxThumbnail*>(container->GetManager()->CreateObjectOfClass(ClassId, name, container));
}

FbxThumbnail* FbxThumbnail::AllocateBare(FbxManager& manager, const char* name) {
    return FbxAllocateBareObject<FbxThumbnail>(manager, name);
}

FbxThumbnail::FbxThumbnail(FbxManager* manager, const char* name)
    : FbxObject(manager, name),
      mDataFormat(eRGB_24),
      mSize(eNotSet),
      mImageData(nullptr),
      mImageBytes(0),
      mRecordHeight(0),
      mRecordWidth(0) {}

FbxThumbnail::~FbxThumbnail() { FreeBlock(); }

void FbxThumbnail::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    FreeBlock();
    mDataFormat = eRGB_24;
    mSize = eNotSet;
}

void FbxThumbnail::ConstructProperties(bool forceSet) {
    FbxObject::ConstructProperties(forceSet);
    mCustomHeight = FbxTypedProperty::InitInt(this, "CustomHeight", FbxDataTypeInteger, 100, forceSet);
    mCustomWidth = FbxTypedProperty::InitInt(this, "CustomWidth", FbxDataTypeInteger, 100, forceSet);
}

void FbxThumbnail::Destruct(bool recursive) {
    FreeBlock();
    FbxObject::Destruct(recursive);
}

FbxObject& FbxThumbnail::Copy(const FbxObject& other) {
    // Past this point the cast needs a thumbnail, and freeing the block would destroy the source's
    // pixels if both were one object.
    if (!IsDistinctSameClass(&other)) return *this;
    FbxObject::Copy(other);
    const FbxThumbnail& source = static_cast<const FbxThumbnail&>(other);
    // The source's record decides the byte count, not its properties: they
    // may have changed since its size was set, and its block is what is
    // copied.
    mDataFormat = source.mDataFormat;
    FreeBlock();
    mSize = source.mSize;
    mRecordHeight = source.mRecordHeight;
    mRecordWidth = source.mRecordWidth;
    AllocateBlock();
    // With no source block or no memory, the copy keeps its size code but holds no pixels, and
    // SetImageData on it fails.
    if (mImageData && source.mImageData && mImageBytes == source.mImageBytes)
        std::memcpy(mImageData, source.mImageData, mImageBytes);
    else
        FreeBlock();
    return *this;
}

void FbxThumbnail::SetDataFormat(int32_t format) {
    const int32_t before = GetSizeInBytes();
    mDataFormat = format;
    // Going from RGB to RGBA at 64x64 raises the count from 12288 to 16384 and replaces the block.
    // With no size set both counts are 0 and nothing is allocated.
    if (GetSizeInBytes() != before) {
        FreeBlock();
        AllocateBlock();
    }
}

void FbxThumbnail::SetSize(int32_t size) {
    FreeBlock();
    mSize = size;
    if (size == eCustomSize) {
        // Recorded once here; later property changes have no effect on the byte count until
        // SetSize runs again.
        mRecordHeight = mCustomHeight.IsValid() ? mCustomHeight.Get() : 0;
        mRecordWidth = mCustomWidth.IsValid() ? mCustomWidth.Get() : 0;
    }
    AllocateBlock();
}

int32_t FbxThumbnail::GetSizeInBytes() const {
    const int64_t pixelBytes = mDataFormat == eRGB_24 ? 3 : 4;
    switch (mSize) {
        case e64x64:
            return static_cast<int32_t>(64 * 64 * pixelBytes);
        case e128x128:
            return static_cast<int32_t>(128 * 128 * pixelBytes);
        case eCustomSize: {
            if (mRecordHeight <= 0 || mRecordWidth <= 0) return 0;
            // Widened before multiplying: 50000 x 50000 alone is 2500000000, past the 32-bit
            // limit, and such a size yields 0, hence no block.
            const int64_t bytes = static_cast<int64_t>(mRecordHeight) * mRecordWidth * pixelBytes;
            return bytes > INT32_MAX ? 0 : static_cast<int32_t>(bytes);
        }
        default:
            return 0;
    }
}

bool FbxThumbnail::SetImageData(const uint8_t* pixels) {
    if (mSize == eNotSet || !pixels || !mImageData) return false;
    std::memcpy(mImageData, pixels, mImageBytes);
    return true;
}

void FbxThumbnail::AllocateBlock() {
    const int32_t bytes = GetSizeInBytes();
    if (bytes <= 0) return;
    mImageData = static_cast<uint8_t*>(FbxMalloc(static_cast<size_t>(bytes)));
    mImageBytes = mImageData ? static_cast<size_t>(bytes) : 0;
}

void FbxThumbnail::FreeBlock() {
    FbxFree(mImageData);
    mImageData = nullptr;
    mImageBytes = 0;
}

}  // namespace orvan
