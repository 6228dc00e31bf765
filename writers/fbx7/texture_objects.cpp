// Texture, video and thumbnail objects.
#include "writers/fbx7/writer_fbx7.h"

#include "scene/thumbnail.h"
#include "shading/file_texture.h"
#include "shading/layered_texture.h"
#include "shading/procedural_texture.h"

namespace orvan {

bool FbxWriter7Impl::WriteFileTexture(FbxFileTexture* object) { return WriteGenericObject(object, "Texture"); }
bool FbxWriter7Impl::WriteLayeredTexture(FbxLayeredTexture* object) { return WriteGenericObject(object, "LayeredTexture"); }
bool FbxWriter7Impl::WriteProceduralTexture(FbxProceduralTexture* object) { return WriteGenericObject(object, "ProceduralTexture"); }
bool FbxWriter7Impl::WriteThumbnailObject(FbxThumbnail* object) { return WriteGenericObject(object, "Thumbnail"); }
bool FbxWriter7Impl::WriteThumbnailBlock(FbxThumbnail*) { return true; }
bool FbxWriter7Impl::WriteVideos(FbxDocument*) { return true; }

}  // namespace orvan
