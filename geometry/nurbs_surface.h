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
    /// Surface forms; note the reverse of the curve's numbering.
    enum ENurbsType { ePeriodic = 0, eClosed = 1, eOpen = 2 };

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

    /// Knot vectors already made follow the new orders.
    void SetOrder(int uOrder, int vOrder) { mGrid.SetOrder(uOrder, vOrder); }
    void SetStep(int uStep, int vStep) {
        mGrid.mStep[0] = uStep;
        mGrid.mStep[1] = vStep;
    }
    void SetSurfaceMode(int mode) { mGrid.mSurfaceMode = mode; }
    void SetFlipUV(bool flip) { mGrid.mFlipUV = flip; }
    void SetFlipClusterIndices(bool flip) { mGrid.mFlipClusterIndices = flip; }
    void SetFlipNormals(bool flip) { mFlipNormals = flip; }

    double* GetUKnotVector() const { return mGrid.Knots(0); }
    double* GetVKnotVector() const { return mGrid.Knots(1); }
    int GetUKnotCount() const { return mGrid.KnotCount(0); }
    int GetVKnotCount() const { return mGrid.KnotCount(1); }
    int GetUSpanCount() const { return mGrid.SpanCount(0, GetControlPointsCount() > 0); }
    int GetVSpanCount() const { return mGrid.SpanCount(1, GetControlPointsCount() > 0); }
    int GetUOrder() const { return mGrid.mOrder[0]; }
    int GetVOrder() const { return mGrid.mOrder[1]; }
    int GetUCount() const { return mGrid.mCount[0]; }
    int GetVCount() const { return mGrid.mCount[1]; }
    int GetUStep() const { return mGrid.mStep[0]; }
    int GetVStep() const { return mGrid.mStep[1]; }
    ENurbsType GetNurbsUType() const { return static_cast<ENurbsType>(mGrid.mForm[0]); }
    ENurbsType GetNurbsVType() const { return static_cast<ENurbsType>(mGrid.mForm[1]); }
    int GetSurfaceMode() const { return mGrid.mSurfaceMode; }
    bool GetFlipUV() const { return mGrid.mFlipUV; }
    bool GetFlipClusterIndices() const { return mGrid.mFlipClusterIndices; }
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
