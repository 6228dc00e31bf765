#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "geometry/geometry.h"

namespace orvan {

class FbxLine;

/// Uninitialised room for `count` doubles from the kit's allocator; null for
/// a count below 1 or when memory runs out.
double* FbxAllocDoubleArray(int count);
/// Frees what FbxAllocDoubleArray gave; null is ignored.
void FbxFreeDoubleArray(double* array);

/// The knot count of `count` control points of order `order` in one
/// direction: periodic n + 2k - 1, closed n + k + 1, otherwise n + k. The
/// forms are given as booleans because curves and surfaces number them in
/// reverse.
int FbxNurbsKnotCount(int count, int order, bool periodic, bool closed);
/// The span count alike: n, n - k + 2, n - k + 1; -1 without control points.
int FbxNurbsSpanCount(int count, int order, bool periodic, bool closed);
/// Resizes a knot vector that exists to `count` entries, keeping the values
/// that fit (new ones 0); a failure leaves it empty, never shorter than its
/// count says.
void FbxResizeKnotVector(FbxArray<double>& knots, int count);

/// A NURBS curve: control points (w the weight) in the geometry base, a knot
/// vector, a form (0 open, 1 closed, 2 periodic), an order and a dimension
/// (2 for a curve in a surface's parameter plane, 3 in space).
class FbxNurbsCurve : public FbxGeometry {
public:
    enum EType { eOpen = 0, eClosed = 1, ePeriodic = 2 };

    static FbxClassId ClassId;

    /// Null when the container is null or has no manager.
    static FbxNurbsCurve* Create(FbxObject* container, const char* name);
    static FbxNurbsCurve* CreateInManager(FbxManager* manager, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxNurbsCurve(FbxManager* manager, const char* name);
    ~FbxNurbsCurve() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// With another curve: reset, order, step, dimension, control points
    /// sized and the knots copied, then the geometry's copy.
    FbxObject& Copy(const FbxObject& other) override;
    void Construct(const FbxObject* from) override;
    void Destruct(bool recursive) override;
    FbxNodeAttributeType GetAttributeType() const override { return eFbxAttributeNurbsCurve; }

    using FbxGeometryBase::InitControlPoints;
    /// `count` zero control points and a knot vector of GetKnotCount zeros
    /// for the current order; false when memory runs out (the points and
    /// knots are then gone).
    [[nodiscard]] bool InitControlPoints(int count, EType form);

    /// An order set after InitControlPoints resizes the knot vector to the
    /// new knot count, so the vector always holds what the count says.
    void SetOrder(int order);
    int GetOrder() const { return mOrder; }
    void SetDimension(int dimension) { mDimension = dimension; }
    int GetDimension() const { return mDimension; }
    void SetStep(int step) { mStep = step; }
    int GetStep() const { return mStep; }
    EType GetType() const { return static_cast<EType>(mForm); }

    /// Null before InitControlPoints.
    double* GetKnotVector() const { return const_cast<double*>(mKnots.GetArray()); }
    int GetKnotCount() const;
    /// The knots the vector really holds: GetKnotCount at most, fewer when
    /// points were added after the knots were made.
    int GetUsableKnotCount() const { return UsableKnotCount(); }
    int GetSpanCount() const;

    /// A control point's weight differs from 1 by more than 1e-6.
    bool IsRational() const;
    /// The first and the last `order` knots are equal among themselves.
    bool IsClamped() const;
    /// The inner knots come in runs of order - 1 equal values.
    bool IsPiecewiseBezier() const;

    /// Appends `samplesPerSpan` points per run of equal knots (one at the
    /// last knot) to `points`; answers how many were appended.
    int TessellateToPoints(FbxArray<FbxVector4>& points, int samplesPerSpan = 16) const;
    /// A new line in the curve's manager, named as the curve, through the
    /// tessellated points; null without points or when it cannot be built.
    FbxLine* TessellateCurve(int samplesPerSpan = 16) const;

    /// Frees the knots and restores the defaults.
    void Reset();

private:
    /// The knots that are really there: never more than the vector holds.
    int UsableKnotCount() const;

    FbxArray<double> mKnots;
    int32_t mForm;
    int32_t mOrder;
    int32_t mDimension;
    int32_t mStep;
};

}  // namespace orvan
