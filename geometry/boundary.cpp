/*
 * Holds a loop of curves as source objects of the root property and answers geometric questions
 * about it. The tests read control points and do not evaluate the curves, so their answers concern
 * the control polygon. ComputePointInside steps off the loop's start and lets IsPointInControlHull
 * decide which side it landed on; that in turn counts edge crossings with SegmentsIntersect. No
 * result is cached: a query walks the connected curves again, in connection order, which is also
 * the order of the loop.
 */
#include "geometry/boundary.h"

#include <cfloat>
#include <cmath>

#include "core/fbx_array.h"
#include "geometry/nurbs_curve.h"
#include "object/criteria.h"
#include "object/typed_property.h"
#include "scene/data_type_registry.h"

namespace orvan {

namespace {

// Shared by the count and the indexed lookup, so both number the same sources and a connected
// object of another class does not shift a curve's index.
FbxCriteria CurveCriteria() { return FbxCriteria::ObjectType(FbxNurbsCurve::ClassId); }

FbxVector4 Direction(const FbxVector4& from, const FbxVector4& to) {
    FbxVector4 d = to.Subtract(from);
    d.Normalize();
    return d;
}

bool Between(double value, double a, double b) {
    return value >= (a < b ? a : b) && value <= (a < b ? b : a);
}

}  // namespace

FbxClassId FbxBoundary::ClassId;

FbxBoundary* FbxBoundary::Create(FbxObject* container, const char* name) {
    return static_cast<FbxBoundary*>(CreateOfClass(ClassId, container, name));
}

FbxBoundary* FbxBoundary::CreateInManager(FbxManager* manager, const char* name) {
    return static_cast<FbxBoundary*>(CreateOfClass(ClassId, manager, name));
}

FbxObject* FbxBoundary::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxBoundary>(manager, name, from);
}

FbxBoundary::FbxBoundary(FbxManager* manager, const char* name) : FbxGeometry(manager, name) {}

FbxBoundary::~FbxBoundary() = default;

void FbxBoundary::ConstructProperties(bool forceSet) {
    FbxGeometry::ConstructProperties(forceSet);
    OuterBoundary = FbxTypedProperty::InitBool(this, "OuterBoundary", FbxDataTypeBool, false, forceSet);
}

FbxObject& FbxBoundary::Copy(const FbxObject& other) {
    // Must come before ClearCurves, which would otherwise destroy the curves of a boundary copied
    // onto itself.
    if (!IsDistinctSameClass(&other)) return *this;
    ClearCurves();
    FbxGeometry::Copy(other);
    return *this;
}

FbxBoundary* FbxCastToBoundary(FbxObject* object) { return FbxCast<FbxBoundary>(object); }

// ---- Curves

bool FbxBoundary::AddCurve(FbxNurbsCurve* curve) { return curve && mRootProperty.ConnectSrcObject(curve); }

int FbxBoundary::GetCurveCount() const { return mRootProperty.GetSrcObjectCountByCriteria(CurveCriteria()); }

FbxNurbsCurve* FbxBoundary::GetCurve(int index) const {
    if (index < 0) return nullptr;
    return FbxCast<FbxNurbsCurve>(mRootProperty.GetSrcObjectByCriteria(CurveCriteria(), index));
}

void FbxBoundary::ClearCurves() {
    // Runs backwards so the curves still waiting keep their indices while the source list shrinks.
    for (int i = GetCurveCount() - 1; i >= 0; --i)
        if (FbxNurbsCurve* curve = GetCurve(i)) curve->Destroy();
}

void FbxBoundary::CopyCurves(const FbxBoundary& other) {
    // Read once before the loop: if `other` is this boundary, the count would otherwise grow with
    // each clone connected.
    const int count = other.GetCurveCount();
    for (int i = 0; i < count; ++i) {
        FbxObject* clone = other.GetCurve(i)->Clone(0);
        // A clone that could not be connected belongs to no loop, so it is destroyed here rather
        // than left in the manager.
        if (!AddCurve(FbxCast<FbxNurbsCurve>(clone)) && clone) clone->Destroy();
    }
}

// ---- Validity

bool FbxBoundary::IsValid(bool checkContinuity) const {
    const int count = GetCurveCount();
    if (count == 0) return false;
    for (int i = 0; i < count; ++i)
        if (GetCurve(i)->GetDimension() != 2) return false;
    // A lone curve has to close on itself, while a curve that is already closed cannot be one link
    // in a chain of several.
    if (count == 1) return GetCurve(0)->GetType() != FbxNurbsCurve::eOpen;
    for (int i = 0; i < count; ++i)
        if (GetCurve(i)->GetType() != FbxNurbsCurve::eOpen) return false;
    if (!checkContinuity) return true;
    for (int j = 0; j < count; ++j) {
        const FbxNurbsCurve* curve = GetCurve(j);
        // The modulo pairs the last curve with the first: three curves are checked as 0-1, 1-2 and
        // 2-0.
        const FbxNurbsCurve* next = GetCurve((j + 1) % count);
        // An unclamped curve need not begin or end at its outer control points, so comparing them
        // would prove nothing and the pair is passed over.
        if (!curve->IsClamped() || !next->IsClamped()) continue;
        const FbxVector4 end = curve->GetControlPointAt(curve->GetControlPointsCount() - 1);
        if (end.Differs(next->GetControlPointAt(0))) return false;
    }
    return true;
}

bool FbxBoundary::IsCounterclockwise() const {
    FbxArray<FbxVector4> polygon;
    const int curves = GetCurveCount();
    for (int c = 0; c < curves; ++c) {
        const FbxNurbsCurve* curve = GetCurve(c);
        const int count = curve->GetControlPointsCount();
        for (int i = 0; i < count; ++i)
            if (polygon.Add(curve->GetControlPointAt(i)) < 0) return false;
    }
    const int m = polygon.GetCount();
    if (m < 3) return false;
    // The turn at a point of greatest x gives the direction of the whole polygon, since no part of
    // it lies further right. The strict comparison keeps the first such point.
    int extreme = 0;
    for (int i = 1; i < m; ++i)
        if (polygon[i][0] > polygon[extreme][0]) extreme = i;
    const double x = polygon[extreme][0];
    int prev = extreme == 0 ? m - 1 : extreme - 1;
    int next = extreme == m - 1 ? 0 : extreme + 1;
    // Neighbours on the same vertical line, duplicates included, say nothing about the turn and
    // are skipped. The step limit ends the walk when the whole polygon has one x.
    for (int steps = 0; steps < m && polygon[prev][0] == x; ++steps) prev = prev == 0 ? m - 1 : prev - 1;
    for (int steps = 0; steps < m && polygon[next][0] == x; ++steps) next = next == m - 1 ? 0 : next + 1;
    if (polygon[prev][0] == x && polygon[next][0] == x) return false;
    const FbxVector4 a = polygon[prev].Subtract(polygon[extreme]);
    const FbxVector4 b = polygon[next].Subtract(polygon[extreme]);
    // For the square (0,0), (1,0), (1,1), (0,1) the extreme is (1,0), prev is (0,0) and next moves
    // on past (1,1) to (0,1). Then a = (-1,0), b = (-1,1) and the product is -1, so the answer is
    // true.
    return a[0] * b[1] - a[1] * b[0] <= 0.0;
}

bool FbxBoundary::SegmentsIntersect(const FbxVector4& p0, const FbxVector4& p1, const FbxVector4& q0,
                                    const FbxVector4& q1) {
    const FbxVector4 d1 = Direction(p0, p1);
    FbxVector4 d2 = Direction(q0, q1);
    // Turning d2 round when it differs makes one comparison catch parallel segments of the same
    // and of opposite direction. It also keeps two vertical segments in the plane away from the
    // divisions below.
    if (d2.Differs(d1)) d2 = d2.Negate();
    if (d1.Equals(d2)) return false;
    double x = 0.0;
    double y = 0.0;
    if (std::fabs(p1[0] - p0[0]) <= DBL_EPSILON) {
        x = p1[0];
        y = q0[1] + (x - q0[0]) * (q1[1] - q0[1]) / (q1[0] - q0[0]);
    } else if (std::fabs(q1[0] - q0[0]) <= DBL_EPSILON) {
        x = q1[0];
        y = p0[1] + (x - p0[0]) * (p1[1] - p0[1]) / (p1[0] - p0[0]);
    } else {
        const double m1 = (p1[1] - p0[1]) / (p1[0] - p0[0]);
        const double m2 = (q1[1] - q0[1]) / (q1[0] - q0[0]);
        const double c1 = p0[1] - p0[0] * m1;
        const double c2 = q0[1] - q0[0] * m2;
        // Both slopes are finite here. For (0,0)-(2,2) and (0,2)-(2,0), m1 = 1, m2 = -1, c1 = 0
        // and c2 = 2, which gives x = 1 and y = 1, inside both segments.
        x = (c2 - c1) / (m1 - m2);
        y = m2 * x + c2;
    }
    return Between(x, p0[0], p1[0]) && Between(x, q0[0], q1[0]) && Between(y, p0[1], p1[1]) &&
           Between(y, q0[1], q1[1]);
}

bool FbxBoundary::IsPointInControlHull(const FbxVector4& point) const {
    int crossings = 0;
    const int curves = GetCurveCount();
    for (int c = 0; c < curves; ++c) {
        const FbxNurbsCurve* curve = GetCurve(c);
        const int count = curve->GetControlPointsCount();
        for (int i = 1; i < count; ++i) {
            const FbxVector4 a = curve->GetControlPointAt(i);
            const FbxVector4 b = curve->GetControlPointAt(i - 1);
            FbxVector4 up = point;
            double top = a[1] > b[1] ? a[1] : b[1];
            if (point[1] > top) top = point[1];
            // The ray ends one unit above both the edge and the point, so it has length and
            // reaches past any crossing. From (0.5, 0.5) under an edge at y = 1 it runs up to y =
            // 2.
            up[1] = top + 1.0;
            // A vertical edge is parallel to the ray and SegmentsIntersect rejects it, so a point
            // lying on such an edge is counted separately.
            const bool onVertical = std::fabs(a[0] - b[0]) <= DBL_EPSILON && std::fabs(a[0] - point[0]) <= DBL_EPSILON &&
                                    Between(point[1], a[1], b[1]);
            if (SegmentsIntersect(point, up, a, b) || onVertical) ++crossings;
        }
    }
    return crossings % 2 == 1;
}

FbxVector4 FbxBoundary::ComputePointInside() const {
    const int curves = GetCurveCount();
    const FbxNurbsCurve* first = curves > 0 ? GetCurve(0) : nullptr;
    if (!first || first->GetControlPointsCount() == 0) return FbxVector4();
    const FbxVector4 start = first->GetControlPointAt(0);
    const FbxNurbsCurve* last = GetCurve(curves - 1);
    const int lastCount = last->GetControlPointsCount();
    if (first->GetControlPointsCount() < 2 || lastCount < 2) return start;
    const FbxVector4 d1 = Direction(start, first->GetControlPointAt(1));
    FbxVector4 d2 = Direction(last->GetControlPointAt(lastCount - 1), last->GetControlPointAt(lastCount - 2));
    // Averages the tangent leaving the start with the one leading back along the last curve,
    // before d2 may be negated below. Edges (1,0) and (0,1) at a corner (0,0) give a step to about
    // (0.0071, 0.0071).
    FbxVector4 direction = d1.Add(d2).MultiplyScalar(0.5);
    direction[3] = 0.0;
    direction.Normalize();
    if (d2.Differs(d1)) d2 = d2.Negate();
    if (d1.Equals(d2)) {
        // The two tangents are parallel: step off along a perpendicular.
        if (std::fabs(d1[0]) <= DBL_EPSILON)
            direction.Set(1.0, 0.0, 0.0, 0.0);
        else
            direction.Set(-d1[1], d1[0], direction[2], 0.0);
    }
    const FbxVector4 offset = direction.MultiplyScalar(0.01);
    const FbxVector4 inside = start.Add(offset);
    // At a reflex corner the average points out of the loop, so a failed hull test takes the same
    // step the other way. That second point is returned without a test.
    return IsPointInControlHull(inside) ? inside : start.Subtract(offset);
}

}  // namespace orvan
