#include "geometry/geometry.h"
#include "geometry/layer_container.h"
#include "geometry/mesh.h"
#include "scene/class_registry.h"

namespace orvan {

void FbxBindGeometryClasses() {
    FbxBindKitClass(kFbxClassLayerContainer, &FbxLayerContainer::ClassId, &FbxLayerContainer::Allocate);
    FbxBindKitClass(kFbxClassGeometry, &FbxGeometry::ClassId, nullptr);
    FbxBindKitClass(kFbxClassMesh, &FbxMesh::ClassId, &FbxMesh::Allocate);
}

}  // namespace orvan
