// Layer elements and "Layer" blocks of geometry.
#include "writers/fbx7/writer_fbx7.h"


namespace orvan {

bool FbxWriter7Impl::WriteGeometryLayers(FbxGeometry*) { return true; }

}  // namespace orvan
