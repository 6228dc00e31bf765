/*
 * Gives the class registry what it needs for the geometry classes: each call pairs a registry
 * constant with the address of that class's static ClassId and, where there is one, its Allocate
 * function. A second step hooks layer reference remapping into the clone manager.
 */
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/deformer.h"
#include "geometry/geometry.h"
#include "geometry/geometry_base.h"
#include "geometry/geometry_weighted_map.h"
#include "geometry/layer_container.h"
#include "geometry/mesh.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "geometry/sub_deformer.h"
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
    // The least of the deformer and shape classes the geometry queries use.
    FbxBindKitClass(kFbxClassShape, &FbxShape::ClassId, &FbxShape::Allocate);
    FbxBindKitClass(kFbxClassDeformer, &FbxDeformer::ClassId, &FbxDeformer::Allocate);
    // The one class bound without an allocation function; every other call here passes its class's
    // Allocate.
    FbxBindKitClass(kFbxClassSubDeformer, &FbxSubDeformer::ClassId, nullptr);
    FbxBindKitClass(kFbxClassSkin, &FbxSkin::ClassId, &FbxSkin::Allocate);
    FbxBindKitClass(kFbxClassBlendShape, &FbxBlendShape::ClassId, &FbxBlendShape::Allocate);
    FbxBindKitClass(kFbxClassBlendShapeChannel, &FbxBlendShapeChannel::ClassId, &FbxBlendShapeChannel::Allocate);

    // The current hooks are read, one member is changed and the whole set is written back.
    // Starting from a fresh structure instead would drop any hooks already installed by others.
    FbxCloneManagerHooks hooks = FbxGetCloneManagerHooks();
    hooks.mRemapLayerReferences = &FbxRemapLayerReferences;
    FbxSetCloneManagerHooks(hooks);
}

}  // namespace orvan
