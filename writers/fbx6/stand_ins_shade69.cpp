// Stand-ins for writers another change brings.
#include "writers/fbx6/writer_fbx6.h"

namespace orvan {

bool FbxWriterFbx6::WriteThumbnailObject(FbxThumbnail*) { return true; }

}  // namespace orvan
