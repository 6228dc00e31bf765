#pragma once

namespace orvan {

class FbxThumbnail;

/// The image bytes a thumbnail can hand out: its byte size when the pixel
/// block exists, else 0, so no reader goes past a block that was never made.
int FbxThumbnailBytes(const FbxThumbnail& thumbnail);

/// Whether the thumbnail's image must be written although it references
/// `reference`: true without a reference, or when format, size code or any
/// byte differ.
bool FbxThumbnailImageDiffers(const FbxThumbnail& own, const FbxThumbnail* reference);

}  // namespace orvan
