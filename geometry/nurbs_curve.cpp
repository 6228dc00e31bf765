/*
 * Holds a NURBS curve's knots beside the control points of its geometry base and turns the curve
 * into sampled points or a line. Point count, order and form together determine the knot count, so
 * whatever changes one of them has to resize the vector. Readers go through UsableKnotCount,
 * because the vector can hold fewer knots than the formula asks for. TessellateCurve builds its
 * line from what TessellateToPoints samples.
 */
#include "geometry/nurbs_curve.h"

#include <cstdint>

#include "core/alloc.h"
#include "geometry/convert/bspline_evaluator.h"
#include "geometry/nurbs_grid.h"
#include "nodes/line.h"

namespace orvan {

double* FbxAllocDoubleArray(int count) {
    // Dividing instead of multiplying keeps the byte count from wrapping where size_t is 32 bits.
    if (count < 1 || static_cast<size_t>(count) > SIZE_MAX / sizeof(double)) return nullptr;
    return static_cast<double*>(FbxMalloc(static_cast<size_t>(count) * sizeof(double)));
}

void FbxFreeDoubleArray(double* array) {
    if (array) FbxFree(array);
}

namespace {

// Orders and counts are caller values: the sums are taken wide and clamped,
// so that no order, however large, overflows a count.
int ClampToInt(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int>(value);
}

}  // namespace

// Four points of order 4 need 8 knots when open, 9 when closed and 11 when periodic.
int FbxNurbsKnotCount(int count, int order, bool periodic, bool closed) {
    const int64_t n = count;
    const int64_t k = order;
    if (periodic) return ClampToInt(n + 2 * k - 1);
    if (closed) return ClampToInt(n + k + 1);
    return ClampToInt(n + k);
}

// Six points of order 4 make 3 spans when open, 4 when closed and 6 when periodic.
int FbxNurbsSpanCount(int count, int order, bool periodic, bool closed) {
    if (count == 0) return -1;
    const int64_t n = count;
    const int64_t k = order;
    if (periodic) return count;
    if (closed) return ClampToInt(n - k + 2);
    return ClampToInt(n - k + 1);
}

void FbxResizeKnotVector(FbxArray<double>& knots, int count) {
    // An empty vector stays empty, so an order set before InitControlPoints makes no knots yet.
    if (knots.GetCount() == 0) return;
    if (count <= 0 || !knots.Resize(count)) knots.Clear();
}

FbxClassId FbxNurbsCurve::ClassId;

FbxNurbsCurve* FbxNurbsCurve::Create(FbxObject* container, const char* name) {
    return static_cast<FbxNurbsCurve*>(CreateOfClass(ClassId, container, name));
}

FbxNurbsCurve* FbxNurbsCurve::CreateInManager(FbxManager* manager, const char* name) {
    return static_cast<FbxNurbsCurve*>(CreateOfClass(ClassId, manager, name));
}

FbxObject* FbxNurbsCurve::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxNurbsCurve>(manager, name, from);
}

FbxNurbsCurve::FbxNurbsCurve(FbxManager* manager, const char* name)
    : FbxGeometry(manager, name), mForm(eOpen), mOrder(-1), mDimension(3), mStep(16) {}

FbxNurbsCurve::~FbxNurbsCurve() = default;

void FbxNurbsCurve::Construct(const FbxObject* from) {
    FbxGeometry::Construct(from);
    Reset();
}

void FbxNurbsCurve::Destruct(bool recursive) {
    Reset();
    FbxGeometry::Destruct(recursive);
}

void FbxNurbsCurve::Reset() {
    mKnots.Clear();
    mForm = eOpen;
    mOrder = -1;
    mDimension = 3;
    mStep = 16;
}

FbxObject& FbxNurbsCurve::Copy(const FbxObject& other) {
    if (!IsDistinctSameClass(&other)) return *this;
    const FbxNurbsCurve& source = static_cast<const FbxNurbsCurve&>(other);
    Reset();
    // The order must be set before InitControlPoints, which sizes the knots from it.
    mOrder = source.mOrder;
    mStep = source.mStep;
    mDimension = source.mDimension;
    if (InitControlPoints(source.GetControlPointsCount(), source.GetType())) {
        const int count = source.UsableKnotCount() < UsableKnotCount() ? source.UsableKnotCount() : UsableKnotCount();
        for (int i = 0; i < count; ++i) mKnots[i] = source.mKnots[i];
    }
    FbxGeometry::Copy(other);
    return *this;
}

bool FbxNurbsCurve::InitControlPoints(int count, EType form) {
    mKnots.Clear();
    if (!FbxGeometryBase::InitControlPoints(count)) return false;
    // GetKnotCount reads the form, so it is stored first.
    mForm = form;
    const int knots = GetKnotCount();
    return knots <= 0 || mKnots.Resize(knots);
}

void FbxNurbsCurve::SetOrder(int order) {
    mOrder = order;
    FbxResizeKnotVector(mKnots, GetKnotCount());
}

int FbxNurbsCurve::GetKnotCount() const {
    return FbxNurbsKnotCount(GetControlPointsCount(), mOrder, mForm == ePeriodic, mForm == eClosed);
}

int FbxNurbsCurve::GetSpanCount() const {
    return FbxNurbsSpanCount(GetControlPointsCount(), mOrder, mForm == ePeriodic, mForm == eClosed);
}

int FbxNurbsCurve::UsableKnotCount() const {
    const int count = GetKnotCount();
    // With no points and the order still -1 the formula gives -1, which counts as 0 here.
    return count < mKnots.GetCount() ? (count < 0 ? 0 : count) : mKnots.GetCount();
}

bool FbxNurbsCurve::IsRational() const {
    return FbxHasRationalWeights(mControlPoints.GetArray(), GetControlPointsCount());
}

bool FbxNurbsCurve::IsClamped() const {
    const int count = UsableKnotCount();
    if (count < 1 || mOrder < 1 || count < mOrder) return false;
    for (int i = 1; i < mOrder; ++i)
        if (mKnots[i] != mKnots[0] || mKnots[count - 1 - i] != mKnots[count - 1]) return false;
    return true;
}

// The first and last knot are left out, and the rest must fall into runs of order - 1. Order 4
// with 0,0,0,0,1,1,1,1 has (8 - 2) % 3 = 0 and the runs 0,0,0 and 1,1,1, so it passes.
bool FbxNurbsCurve::IsPiecewiseBezier() const {
    const int count = UsableKnotCount();
    if (mOrder < 2 || count < 2 || (count - 2) % (mOrder - 1) != 0) return false;
    for (int group = 1; group <= count - mOrder; group += mOrder - 1)
        for (int i = group + 1; i < group + mOrder - 1; ++i)
            if (mKnots[i] != mKnots[group]) return false;
    return true;
}

int FbxNurbsCurve::TessellateToPoints(FbxArray<FbxVector4>& points, int samplesPerSpan) const {
    const int pointCount = GetControlPointsCount();
    const int knotCount = UsableKnotCount();
    // The evaluator needs at least order knots past the extended points and
    // a degree of 0 or more, so such orders have nothing to sample.
    if (mOrder < 1 || mOrder > knotCount) return 0;
    const int degree = mOrder - 1;
    // In each form the knot count is this number plus the order: six periodic points of order 4
    // extend to 9, and 9 + 4 = 13 knots.
    int extended = pointCount;
    if (mForm == eClosed) extended = pointCount + 1;
    if (mForm == ePeriodic) extended = ClampToInt(int64_t{pointCount} + mOrder - 1);
    // The walk ends at knot index `extended`, where the curve's range ends. Four open points of
    // order 4 over 0,0,0,0,1,1,1,1 stop after the first 1, giving 16 samples from 0 and one at 1.
    const int last = knotCount <= extended ? knotCount : extended + 1;
    const double* knots = mKnots.GetArray();
    const FbxVector4* control = mControlPoints.GetArray();
    int appended = 0;
    for (int i = 0; i < last;) {
        const double t0 = knots[i];
        int j = i + 1;
        while (j < last && knots[j] == t0) ++j;
        const bool single = i == last - 1;
        // A low order can leave the run open at the vector's end; it then
        // ends at the last knot instead of one that is not there.
        const double t1 = single ? t0 : knots[j < knotCount ? j : knotCount - 1];
        const int samples = single ? 1 : samplesPerSpan;
        for (int m = 0; m < samples; ++m) {
            // t1 itself is left to the next run, so joints are not sampled twice. With
            // samplesPerSpan at 0 the loop is skipped and the division is not reached.
            const double t = single ? t0 : m * (t1 - t0) / samples + t0;
            // Parameters below 0 add no points, so knots ahead of 0 are passed over.
            if (t < 0.0) continue;
            FbxVector4 point;
            FbxEvaluateRationalBSplinePoint(extended, pointCount, mForm, degree, t, knots, knotCount, control, point);
            if (point[3] < 0.0) continue;
            if (points.Add(point) < 0) return appended;
            ++appended;
        }
        i = j;
    }
    return appended;
}

FbxLine* FbxNurbsCurve::TessellateCurve(int samplesPerSpan) const {
    FbxArray<FbxVector4> points;
    const int count = TessellateToPoints(points, samplesPerSpan);
    if (count == 0) return nullptr;
    FbxLine* line = FbxLine::Create(GetManager(), GetName());
    if (!line) return nullptr;
    bool built = line->InitControlPoints(count);
    if (built) line->SetIndexArraySize(count);
    // The size is read back because SetIndexArraySize's outcome is not checked where it is called.
    built = built && line->GetIndexArraySize() == count;
    for (int i = 0; built && i < count; ++i)
        built = line->SetControlPointAt(points[i], i) && line->SetPointIndexAt(i, i);
    // The last point closes the line's index run; if any step failed, the partly built line is
    // destroyed and not returned.
    if (!built || !line->AddEndPoint(count - 1)) {
        line->Destroy();
        return nullptr;
    }
    return line;
}

}  // namespace orvan
