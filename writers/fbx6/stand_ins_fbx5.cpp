// Calls into the take and channel conversion, which comes with its own change.
#include "writers/fbx6/layout5/writer_fbx5.h"

namespace orvan {

bool FbxIsChannelAnimated(FbxObject*, const char*, const char*) { return false; }

}  // namespace orvan
