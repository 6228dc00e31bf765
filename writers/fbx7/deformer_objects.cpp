// Deformer, sub-deformer and weighted-map objects.
#include "writers/fbx7/writer_fbx7.h"

#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/skin.h"
#include "geometry/vertex_cache_deformer.h"

namespace orvan {

bool FbxWriter7Impl::WriteSkin(FbxSkin* object) { return WriteGenericObject(object, "Deformer"); }
bool FbxWriter7Impl::WriteCluster(FbxCluster* object) { return WriteGenericObject(object, "Deformer"); }
bool FbxWriter7Impl::WriteVertexCacheDeformer(FbxVertexCacheDeformer* object) { return WriteGenericObject(object, "Deformer"); }
bool FbxWriter7Impl::WriteBlendShape(FbxBlendShape* object) { return WriteGenericObject(object, "Deformer"); }
bool FbxWriter7Impl::WriteBlendShapeChannel(FbxBlendShapeChannel* object) { return WriteGenericObject(object, "Deformer"); }
bool FbxWriter7Impl::WriteGeometryWeightedMaps(FbxDocument*) { return true; }

}  // namespace orvan
