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
    ORVAN_NURBS_GRID_MEMBERS(EType)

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

    /// U count and V count entries; null before InitControlPoints.
    int* GetUMultiplicityVector() const { return const_cast<int*>(mMultiplicity[0].GetArray()); }
    int* GetVMultiplicityVector() const { return const_cast<int*>(mMultiplicity[1].GetArray()); }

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
