#pragma once

#include "geometry/geometry.h"
#include "geometry/nurbs_grid.h"

namespace orvan {

class FbxNode;

/// A NURBS surface over U count x V count control points (w the weight)
/// with a knot vector per direction, orientation flags for the writers, and
/// the nodes connected to it as sources.
class FbxNurbsSurface : public FbxGeometry {
public:
    ORVAN_NURBS_GRID_MEMBERS(ENurbsType)

    static FbxClassId ClassId;

    /// Null when the container is null or has no manager.
    static FbxNurbsSurface* Create(FbxObject* container, const char* name);
    static FbxNurbsSurface* CreateInManager(FbxManager* manager, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxNurbsSurface(FbxManager* manager, const char* name);
    ~FbxNurbsSurface() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// With another surface: reset, its settings, grid and knots, its source
    /// nodes replaced by clones of the other's, then the geometry's copy.
    FbxObject& Copy(const FbxObject& other) override;
    void Construct(const FbxObject* from) override;
    void Destruct(bool recursive) override;
    FbxNodeAttributeType GetAttributeType() const override { return eFbxAttributeNurbsSurface; }

    using FbxGeometryBase::InitControlPoints;
    /// uCount x vCount zero control points, counts and forms stored, and
    /// zeroed knot vectors for the current orders; false for a bad grid or
    /// when memory runs out.
    [[nodiscard]] bool InitControlPoints(int uCount, ENurbsType uType, int vCount, ENurbsType vType);

    void SetFlipNormals(bool flip) { mFlipNormals = flip; }
    bool GetFlipNormals() const { return mFlipNormals; }

    /// Knots never decrease and no value repeats more than order times.
    bool IsValid() const { return mGrid.KnotsValid(); }
    /// A control point's weight differs from 1 by more than 1e-6.
    bool IsRational() const;

    /// Connects the node as a source unless it already is one.
    bool AddSourceNode(FbxNode* node);
    bool RemoveSourceNode(FbxNode* node);
    int GetSourceNodeCount() const;
    /// Null out of range.
    FbxNode* GetSourceNode(int index) const;

    /// Frees the knots and restores the defaults.
    void Reset();

private:
    FbxNurbsGrid mGrid;
    bool mFlipNormals;
};

}  // namespace orvan
