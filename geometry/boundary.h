#pragma once

#include "geometry/geometry.h"
#include "object/property.h"

namespace orvan {

class FbxNurbsCurve;

/// A closed loop of NURBS curves drawn in a surface's parameter plane (x
/// for U, y for V); the curves are its sources in connection order, owned by
/// the manager. "OuterBoundary" marks the first boundary of a trim region.
class FbxBoundary : public FbxGeometry {
public:
    static FbxClassId ClassId;

    /// Null when the container is null or has no manager.
    static FbxBoundary* Create(FbxObject* container, const char* name);
    static FbxBoundary* CreateInManager(FbxManager* manager, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxBoundary(FbxManager* manager, const char* name);
    ~FbxBoundary() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// With another boundary: this one's curves are destroyed, then the
    /// geometry's copy; the other's curves stay its own (see CopyCurves).
    FbxObject& Copy(const FbxObject& other) override;
    void ConstructProperties(bool forceSet) override;
    FbxNodeAttributeType GetAttributeType() const override { return eFbxAttributeBoundary; }

    /// Appends the curve to the loop; false for null or a refused connection.
    bool AddCurve(FbxNurbsCurve* curve);
    int GetCurveCount() const;
    /// Null out of range.
    FbxNurbsCurve* GetCurve(int index) const;
    /// Destroys every curve, last first.
    void ClearCurves();
    /// Connects a clone of each of the other boundary's curves, in order.
    void CopyCurves(const FbxBoundary& other);
    void ClearOuterFlag() { OuterBoundary.Set(false); }

    /// Curves of dimension 2 forming a loop: one closed or periodic curve, or
    /// several open ones whose clamped neighbours meet end to start (within
    /// 1e-6) when `checkContinuity` asks.
    bool IsValid(bool checkContinuity) const;
    /// The control polygon of all curves runs counter-clockwise (x right, y
    /// up), judged at its first point of greatest x; false with fewer than
    /// three points or when no neighbour leaves that x.
    bool IsCounterclockwise() const;
    /// An odd number of control-polygon edges of each curve cross the
    /// vertical ray up from the point.
    bool IsPointInControlHull(const FbxVector4& point) const;
    /// A point 0.01 inside the loop next to the first curve's start; the
    /// start itself when the first or last curve has fewer than two control
    /// points, (0, 0, 0, 0) without a first point.
    FbxVector4 ComputePointInside() const;
    /// The segments p0-p1 and q0-q1 cross in x and y (ends included);
    /// parallel segments never do.
    static bool SegmentsIntersect(const FbxVector4& p0, const FbxVector4& p1, const FbxVector4& q0,
                                  const FbxVector4& q1);

    FbxPropertyT<bool> OuterBoundary;
};

/// The object when its class is or derives from FbxBoundary, else null.
FbxBoundary* FbxCastToBoundary(FbxObject* object);

}  // namespace orvan
