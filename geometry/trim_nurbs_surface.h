#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "geometry/geometry.h"

namespace orvan {

class FbxBoundary;
class FbxNurbsSurface;
class FbxStatus;

/// A NURBS surface cut by trim regions: its sources are at most one
/// FbxNurbsSurface and the boundaries in connection order. Region r holds
/// the boundaries after region r - 1's last up to the position the region
/// table keeps for r; its first boundary is the outline, the others holes.
class FbxTrimNurbsSurface : public FbxGeometry {
public:
    static FbxClassId ClassId;

    /// Null when the container is null or has no manager.
    static FbxTrimNurbsSurface* Create(FbxObject* container, const char* name);
    static FbxTrimNurbsSurface* CreateInManager(FbxManager* manager, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxTrimNurbsSurface(FbxManager* manager, const char* name);
    ~FbxTrimNurbsSurface() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// With another trimmed surface: this one's boundaries are destroyed,
    /// the geometry's copy runs, and the other's boundaries are cloned region
    /// by region, so the region table names only boundaries this one holds.
    FbxObject& Copy(const FbxObject& other) override;
    void Construct(const FbxObject* from) override;
    FbxNodeAttributeType GetAttributeType() const override { return eFbxAttributeTrimNurbsSurface; }

    // The control points are those of the NURBS surface.
    using FbxGeometryBase::SetControlPointAt;
    /// Passed to the surface (indexed search off); nothing without one.
    void SetControlPointAt(const FbxVector4& point, const FbxVector4& normal, int index,
                           bool indexedSearch = false) override;
    /// 0 without a surface.
    int GetControlPointsCount() const override;
    /// The surface's points; without a surface null, with code 1 in `status`.
    FbxVector4* GetControlPoints(FbxStatus* status = nullptr) const override;

    /// Replaces the NURBS surface; null leaves none.
    void SetNurbsSurface(FbxNurbsSurface* surface);
    FbxNurbsSurface* GetNurbsSurface() const;
    void ClearNurbsSurface();

    /// The next AddBoundary starts a region.
    void BeginTrimRegion() { mNewRegionPending = true; }
    void EndTrimRegion() { mNewRegionPending = true; }
    /// Appends the boundary to the last region, or starts a region with it
    /// (marking it outer) after BeginTrimRegion. False, changing nothing, for
    /// null, a boundary without "OuterBoundary", one already added, or a
    /// refused connection.
    bool AddBoundary(FbxBoundary* boundary);
    int GetTrimRegionCount() const { return mRegions.GetCount(); }
    /// -1 for a region out of range.
    int GetBoundaryCount(int region = 0) const;
    /// Position `index` counted from the region's first boundary; null for a
    /// region out of range or past the last boundary.
    FbxBoundary* GetBoundary(int index, int region = 0) const;
    int GetBoundaryTotalCount() const;
    FbxBoundary* GetBoundaryAt(int position) const;
    /// Destroys every boundary, last first, and empties the region table.
    void ClearBoundaries();
    /// The region table again from the boundaries' "OuterBoundary" values;
    /// the first boundary always starts a region.
    void RebuildRegions();
    /// Clones of the other surface's boundaries with their curves, region by
    /// region.
    void CopyBoundaries(const FbxTrimNurbsSurface& other);

    /// The region has boundaries, its outline runs counter-clockwise, every
    /// boundary is valid, and a NURBS surface is set.
    bool IsValidRegion(int region, bool checkContinuity = true) const;
    /// Every region is valid (true without regions).
    bool IsValid(bool checkContinuity = true) const;

    void SetFlipNormals(bool flip) { mFlipNormals = flip; }
    bool GetFlipNormals() const { return mFlipNormals; }

private:
    bool mFlipNormals;
    FbxArray<int32_t> mRegions;
    bool mNewRegionPending;
};

}  // namespace orvan
