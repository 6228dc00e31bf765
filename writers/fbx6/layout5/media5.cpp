// The media section of the older FBX 5 layout. Its content comes with the
// materials and textures of this layout; until then it writes nothing.
#include "writers/fbx6/layout5/writer_fbx5.h"

namespace orvan {

int FbxWriterFbx5::WriteMedia(FbxScene*, bool) { return 0; }

}  // namespace orvan
