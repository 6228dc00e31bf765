// Thumbnail images as the FBX writers compare and write them.
#include "writers/common/thumbnail_image.h"

#include <cstring>

#include "scene/thumbnail.h"

namespace orvan {

int FbxThumbnailBytes(const FbxThumbnail& thumbnail) {
    const int bytes = thumbnail.GetSizeInBytes();
    return bytes > 0 && thumbnail.GetImageData() ? bytes : 0;
}

bool FbxThumbnailImageDiffers(const FbxThumbnail& own, const FbxThumbnail* reference) {
    if (!reference || own.GetDataFormat() != reference->GetDataFormat() || own.GetSize() != reference->GetSize())
        return true;
    const int bytes = FbxThumbnailBytes(own);
    if (bytes == 0) return false;
    // A reference with fewer bytes (a custom size of other dimensions) cannot
    // hold the same image; its block is never read past its end.
    if (FbxThumbnailBytes(*reference) < bytes) return true;
    return std::memcmp(own.GetImageData(), reference->GetImageData(), static_cast<size_t>(bytes)) != 0;
}

}  // namespace orvan
