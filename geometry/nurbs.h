#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "geometry/geometry.h"
#include "geometry/nurbs_grid.h"

namespace orvan {

/// A NURBS surface with knot vectors and knot multiplicities per direction
/// over U count x V count control points (w the weight).
class FbxNurbs : public FbxGeometry {
public:
    /// Surface forms; note the reverse of the curve's numbering.
    enum EType { ePeriodic = 0, eClosed = 1, eOpen = 2 };

    static FbxClassId ClassId;

    /// Null when the container is null or has no manager.
    static FbxNurbs* Create(FbxObject* container, const char* name);
    static FbxNurbs* CreateInManager(FbxManager* manager, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxNurbs(FbxManager* manager, const char* name);
    ~FbxNurbs() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// With another NURBS: reset, its settings, grid, knots and
    /// multiplicities, then the geometry's copy.
    FbxObject& Copy(const FbxObject& other) override;
    void Construct(const FbxObject* from) override;
    void Destruct(bool recursive) override;
    FbxNodeAttributeType GetAttributeType() const override { return eFbxAttributeNurbs; }

    using FbxGeometryBase::InitControlPoints;
    /// As the NURBS surface's, and every multiplicity set to 1.
    [[nodiscard]] bool InitControlPoints(int uCount, EType uType, int vCount, EType vType);

    /// Knot vectors already made follow the new orders.
    void SetOrder(int uOrder, int vOrder) { mGrid.SetOrder(uOrder, vOrder); }
    void SetStep(int uStep, int vStep) {
        mGrid.mStep[0] = uStep;
        mGrid.mStep[1] = vStep;
    }
    void SetSurfaceMode(int mode) { mGrid.mSurfaceMode = mode; }
    void SetFlipUV(bool flip) { mGrid.mFlipUV = flip; }
    void SetFlipClusterIndices(bool flip) { mGrid.mFlipClusterIndices = flip; }

    double* GetUKnotVector() const { return mGrid.Knots(0); }
    double* GetVKnotVector() const { return mGrid.Knots(1); }
    int GetUKnotCount() const { return mGrid.KnotCount(0); }
    int GetVKnotCount() const { return mGrid.KnotCount(1); }
    int GetUSpanCount() const { return mGrid.SpanCount(0, GetControlPointsCount() > 0); }
    int GetVSpanCount() const { return mGrid.SpanCount(1, GetControlPointsCount() > 0); }
    /// U count and V count entries; null before InitControlPoints.
    int* GetUMultiplicityVector() const { return const_cast<int*>(mMultiplicity[0].GetArray()); }
    int* GetVMultiplicityVector() const { return const_cast<int*>(mMultiplicity[1].GetArray()); }
    int GetUOrder() const { return mGrid.mOrder[0]; }
    int GetVOrder() const { return mGrid.mOrder[1]; }
    int GetUCount() const { return mGrid.mCount[0]; }
    int GetVCount() const { return mGrid.mCount[1]; }
    int GetUStep() const { return mGrid.mStep[0]; }
    int GetVStep() const { return mGrid.mStep[1]; }
    EType GetNurbsUType() const { return static_cast<EType>(mGrid.mForm[0]); }
    EType GetNurbsVType() const { return static_cast<EType>(mGrid.mForm[1]); }
    int GetSurfaceMode() const { return mGrid.mSurfaceMode; }
    bool GetFlipUV() const { return mGrid.mFlipUV; }
    bool GetFlipClusterIndices() const { return mGrid.mFlipClusterIndices; }

    /// Frees the knots and multiplicities and restores the defaults.
    void Reset();

private:
    FbxNurbsGrid mGrid;
    FbxArray<int32_t> mMultiplicity[2];
};

}  // namespace orvan

namespace orvan {

/// The class binder of the NURBS, patch, trimmed-surface and boundary
/// classes: called once from the geometry binder.
void FbxBindNurbsClasses();

}  // namespace orvan
