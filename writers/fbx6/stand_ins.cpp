// Writers that other changes bring; until then each writes nothing and
// answers as for nothing to write.
#include "writers/fbx6/layout5/writer_fbx5.h"
#include "writers/fbx6/writer_fbx6.h"

namespace orvan {

bool FbxWriterFbx6::WriteSceneInfo(FbxDocumentInfo*) { return true; }
bool FbxWriterFbx6::WriteGlobalSettings(FbxGlobalSettings*) { return true; }
bool FbxWriterFbx6::WriteThumbnailObject(FbxThumbnail*) { return true; }
bool FbxIsChannelAnimated(FbxObject*, const char*, const char*) { return false; }

}  // namespace orvan
