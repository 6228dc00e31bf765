/*
 * Implements a geometry whose control points live in the base class while orders, counts, forms
 * and knots live in mGrid. InitControlPoints sizes both together, and the orders must be set by
 * then because they decide the knot counts. Source nodes are not held in a list here: they are
 * object connections on mRootProperty, filtered by node class when counted or fetched.
 */
#include "geometry/nurbs_surface.h"

#include "nodes/node.h"
#include "object/criteria.h"

namespace orvan {

namespace {

FbxCriteria NodeCriteria() { return FbxCriteria::ObjectType(FbxNode::ClassId); }

}  // namespace

FbxClassId FbxNurbsSurface::ClassId;

FbxNurbsSurface* FbxNurbsSurface::Create(FbxObject* container, const char* name) {
    return static_cast<FbxNurbsSurface*>(CreateOfClass(ClassId, container, name));
}

FbxNurbsSurface* FbxNurbsSurface::CreateInManager(FbxManager* manager, const char* name) {
    return static_cast<FbxNurbsSurface*>(CreateOfClass(ClassId, manager, name));
}

FbxObject* FbxNurbsSurface::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxNurbsSurface>(manager, name, from);
}

FbxNurbsSurface::FbxNurbsSurface(FbxManager* manager, const char* name)
    : FbxGeometry(manager, name), mFlipNormals(false) {}

FbxNurbsSurface::~FbxNurbsSurface() = default;

void FbxNurbsSurface::Construct(const FbxObject* from) {
    FbxGeometry::Construct(from);
    Reset();
}

void FbxNurbsSurface::Destruct(bool recursive) {
    // Grid memory is released before the base class tears the object down.
    Reset();
    FbxGeometry::Destruct(recursive);
}

void FbxNurbsSurface::Reset() {
    mGrid.Reset();
    mFlipNormals = false;
}

bool FbxNurbsSurface::InitControlPoints(int uCount, ENurbsType uType, int vCount, ENurbsType vType) {
    const int count = FbxGridPointCount(uCount, vCount);
    // The failure path leaves zero counts with the requested forms, so the grid does not describe
    // points that were not made.
    if (count < 0 || !FbxGeometryBase::InitControlPoints(count)) {
        (void)mGrid.InitKnots(0, uType, 0, vType);
        return false;
    }
    return mGrid.InitKnots(uCount, uType, vCount, vType);
}

bool FbxNurbsSurface::IsRational() const {
    return FbxHasRationalWeights(mControlPoints.GetArray(), GetControlPointsCount());
}

FbxObject& FbxNurbsSurface::Copy(const FbxObject& other) {
    if (!IsDistinctSameClass(&other)) return *this;
    const FbxNurbsSurface& source = static_cast<const FbxNurbsSurface&>(other);
    Reset();
    // Orders have to arrive before InitControlPoints, which derives the knot vector lengths from
    // them; CopyKnots then has room to fill.
    mGrid.CopySettings(source.mGrid);
    mFlipNormals = source.mFlipNormals;
    if (InitControlPoints(source.GetUCount(), source.GetNurbsUType(), source.GetVCount(), source.GetNurbsVType()))
        mGrid.CopyKnots(source.mGrid);
    // Going backwards keeps the remaining indices valid while connections are dropped.
    for (int i = GetSourceNodeCount() - 1; i >= 0; --i) RemoveSourceNode(GetSourceNode(i));
    const int nodes = source.GetSourceNodeCount();
    for (int i = 0; i < nodes; ++i) {
        FbxObject* clone = source.GetSourceNode(i)->Clone(0);
        FbxNode* node = FbxCast<FbxNode>(clone);
        // A clone that is not a node or cannot be connected would have no user, so it is
        // destroyed.
        if (!node || !AddSourceNode(node)) {
            if (clone) clone->Destroy();
        }
    }
    FbxGeometry::Copy(other);
    return *this;
}

bool FbxNurbsSurface::AddSourceNode(FbxNode* node) {
    if (!node) return false;
    return mRootProperty.IsConnectedSrcObject(node) || mRootProperty.ConnectSrcObject(node);
}

bool FbxNurbsSurface::RemoveSourceNode(FbxNode* node) {
    return node && mRootProperty.DisconnectSrcObject(node);
}

int FbxNurbsSurface::GetSourceNodeCount() const {
    return mRootProperty.GetSrcObjectCountByCriteria(NodeCriteria());
}

FbxNode* FbxNurbsSurface::GetSourceNode(int index) const {
    // The index counts connected nodes only, not other connected objects.
    if (index < 0) return nullptr;
    return FbxCast<FbxNode>(mRootProperty.GetSrcObjectByCriteria(NodeCriteria(), index));
}

}  // namespace orvan
