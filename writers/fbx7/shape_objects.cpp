// Shapes as offsets from their base geometry, and the deformer loops.
#include "writers/fbx7/writer_fbx7.h"


namespace orvan {

bool FbxWriter7Impl::WriteShape(FbxShape*) { return true; }
bool FbxWriter7Impl::WriteDeformers(FbxDocument*) { return true; }

}  // namespace orvan
