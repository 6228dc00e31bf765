#include "writers/common/surface_mesh.h"

#include "core/alloc.h"
#include "geometry/convert/geometry_converter.h"
#include "geometry/mesh.h"
#include "geometry/nurbs.h"
#include "geometry/patch.h"
#include "nodes/node.h"

namespace orvan {

FbxWriterSurfaceMesh::~FbxWriterSurfaceMesh() {
    Release();
}

void FbxWriterSurfaceMesh::Release() {
    if (!mMesh) return;
    // The skin is a copy made for this mesh, its clusters linking the host's
    // nodes: it goes too, so no link stays on those nodes.
    FbxGeometryConverter(mManager).DiscardGeometry(mMesh, true);
    mMesh = nullptr;
}

bool FbxWriterSurfaceMesh::IsSurfaceNode(FbxNode* node) {
    FbxNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
    if (!attribute) return false;
    const int type = attribute->GetAttributeType();
    return type == eFbxAttributeNurbs || type == eFbxAttributePatch;
}

bool FbxWriterSurfaceMesh::Make(FbxManager* manager, FbxNode* node) {
    Release();
    mManager = manager;
    if (!IsSurfaceNode(node)) return true;
    FbxNodeAttribute* attribute = node->GetNodeAttribute();
    const uint64_t failures = FbxAllocationFailureCount();
    FbxGeometryConverter converter(manager);
    mMesh = attribute->GetAttributeType() == eFbxAttributeNurbs
                ? converter.ConvertNurbsToMesh(FbxCast<FbxNurbs>(attribute))
                : converter.ConvertPatchToMesh(FbxCast<FbxPatch>(attribute));
    return mMesh || FbxAllocationFailureCount() == failures;
}

}  // namespace orvan
