#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/deformer.h"
#include "geometry/geometry.h"
#include "geometry/geometry_base.h"
#include "geometry/geometry_weighted_map.h"
#include "geometry/layer_container.h"
#include "geometry/mesh.h"
#include "geometry/nurbs.h"
#include "geometry/pose.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "geometry/sub_deformer.h"
#include "geometry/vertex_cache_deformer.h"
#include "object/clone_manager.h"
#include "scene/class_registry.h"
#include "shading/procedural_geometry.h"

namespace orvan {

void FbxBindGeometryClasses() {
    FbxBindKitClass(kFbxClassLayerContainer, &FbxLayerContainer::ClassId, &FbxLayerContainer::Allocate);
    FbxBindKitClass(kFbxClassGeometryBase, &FbxGeometryBase::ClassId, &FbxGeometryBase::Allocate);
    FbxBindKitClass(kFbxClassGeometry, &FbxGeometry::ClassId, &FbxGeometry::Allocate);
    FbxBindKitClass(kFbxClassMesh, &FbxMesh::ClassId, &FbxMesh::Allocate);
    FbxBindKitClass(kFbxClassGeometryWeightedMap, &FbxGeometryWeightedMap::ClassId, &FbxGeometryWeightedMap::Allocate);
    FbxBindKitClass(kFbxClassProceduralGeometry, &FbxProceduralGeometry::ClassId, &FbxProceduralGeometry::Allocate);
    // Deformers, their parts, blend shapes and poses.
    FbxBindKitClass(kFbxClassShape, &FbxShape::ClassId, &FbxShape::Allocate);
    FbxBindKitClass(kFbxClassDeformer, &FbxDeformer::ClassId, &FbxDeformer::Allocate);
    FbxBindKitClass(kFbxClassSubDeformer, &FbxSubDeformer::ClassId, &FbxSubDeformer::Allocate);
    FbxBindKitClass(kFbxClassSkin, &FbxSkin::ClassId, &FbxSkin::Allocate);
    FbxBindKitClass(kFbxClassBlendShape, &FbxBlendShape::ClassId, &FbxBlendShape::Allocate);
    FbxBindKitClass(kFbxClassBlendShapeChannel, &FbxBlendShapeChannel::ClassId, &FbxBlendShapeChannel::Allocate);
    FbxBindKitClass(kFbxClassCluster, &FbxCluster::ClassId, &FbxCluster::Allocate);
    FbxBindKitClass(kFbxClassVertexCacheDeformer, &FbxVertexCacheDeformer::ClassId,
                    &FbxVertexCacheDeformer::Allocate);
    FbxBindKitClass(kFbxClassPose, &FbxPose::ClassId, &FbxPose::Allocate);
    FbxBindNurbsClasses();

    FbxCloneManagerHooks hooks = FbxGetCloneManagerHooks();
    hooks.mRemapLayerReferences = &FbxRemapLayerReferences;
    FbxSetCloneManagerHooks(hooks);
}

}  // namespace orvan
