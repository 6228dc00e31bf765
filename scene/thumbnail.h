#pragma once

#include <cstddef>
#include <cstdint>

#include "object/object.h"

namespace orvan {

/// A small preview image of a scene: 64 or 128 pixels square, or a custom
/// width and height, with three (RGB) or four (RGBA) bytes per pixel. The
/// pixel block is the thumbnail's own.
class FbxThumbnail : public FbxObject {
public:
    static FbxClassId ClassId;

    /// Data formats.
    static constexpr int32_t eRGB_24 = 0;
    static constexpr int32_t eRGBA_32 = 1;
    /// Size codes.
    static constexpr int32_t eNotSet = 0;
    static constexpr int32_t e64x64 = 64;
    static constexpr int32_t e128x128 = 128;
    static constexpr int32_t eCustomSize = -1;

    [[nodiscard]] static FbxThumbnail* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    [[nodiscard]] static FbxThumbnail* Create(FbxObject* container, const char* name);
    /// The second form of the class allocator: memory and the constructor,
    /// which gives the empty image record, without the construction step
    /// (no properties) and without flags (FbxAllocateBareObject).
    static FbxThumbnail* AllocateBare(FbxManager& manager, const char* name);

    FbxThumbnail(FbxManager* manager, const char* name);
    ~FbxThumbnail() override;
    FbxClassId GetClassId() const override { return ClassId; }
    /// With another thumbnail: property values, format, size and an exact
    /// copy of its pixel block.
    FbxObject& Copy(const FbxObject& other) override;
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;
    void Destruct(bool recursive) override;

    int32_t GetDataFormat() const { return mDataFormat; }
    /// A change of format after the size was set makes a new pixel block of
    /// the new byte count (its contents undefined), so the block always
    /// holds exactly GetSizeInBytes bytes.
    void SetDataFormat(int32_t format);
    int32_t GetSize() const { return mSize; }
    /// Drops the pixels; the custom size (-1) reads "CustomHeight" and
    /// "CustomWidth" now. Codes other than 64, 128 and -1 give no block.
    void SetSize(int32_t size);
    /// 0 for an unknown size code and for a custom size that is not positive
    /// or would not fit in 32 bits.
    int32_t GetSizeInBytes() const;
    /// Null when there is none (no size set, or memory ran out).
    uint8_t* GetImageData() const { return mImageData; }
    /// Copies GetSizeInBytes bytes from `pixels`; false when no size is set,
    /// `pixels` is null or there is no pixel block.
    bool SetImageData(const uint8_t* pixels);

    FbxPropertyT<int32_t> mCustomHeight;
    FbxPropertyT<int32_t> mCustomWidth;

private:
    void AllocateBlock();
    void FreeBlock();

    int32_t mDataFormat;
    int32_t mSize;
    uint8_t* mImageData;
    size_t mImageBytes;
    int32_t mRecordHeight;
    int32_t mRecordWidth;
};

}  // namespace orvan
