/*
 * Does tolerance-aware arithmetic on intervals and axis-aligned boxes, and runs clipping and
 * separating-axis tests against boxes. Box operations work axis by axis, partly through the
 * interval functions and the small helpers below, and combine the axes at the end. Empty records
 * are handled first nearly everywhere, because their bounds are placeholders that would give wrong
 * numbers in the arithmetic. Empty means unbounded rather than void, which decides the answer of
 * each such early return. The float tests at the end know no empty state and take half-extents
 * instead of bounds.
 */
#include "geometry/convert/kernel/geom_box.h"

#include <cmath>

namespace orvan {
namespace {

// The distance from a value to [low, high], 0 inside.
double Outside(double v, double low, double high) { return v < low ? low - v : (v > high ? v - high : 0.0); }

// Both ends are inclusive, so with t = 0 a value exactly on a bound is within.
bool Within(double v, double low, double high, double t) { return v >= low - t && v <= high + t; }

// Whether [otherLow, otherHigh] lies beyond one end of [low, high] by at least t.
bool Beyond(double low, double high, double otherLow, double otherHigh, double t) {
    // Equality counts as beyond, which is why touching ranges do not overlap at t = 0: for [0, 1]
    // and [1, 2], 1 >= 1 holds. With t = 0.1 the test is 1 >= 1.1 and they overlap.
    return otherHigh <= low - t || otherLow >= high + t;
}

}  // namespace

void FbxGeomInterval::Grow(double v) {
    // An empty interval already covers every value; moving its placeholder bounds could turn it
    // into a bounded one.
    if (IsEmpty()) return;
    if (v < minimum) minimum = v;
    if (v > maximum) maximum = v;
}

void FbxGeomInterval::Combine(const FbxGeomInterval& other) {
    // Empty covers everything, so a union with it does too. Testing `other` first lets it override
    // bounds that are set.
    if (other.IsEmpty()) {
        *this = Empty();
        return;
    }
    if (IsEmpty()) return;
    if (other.minimum < minimum) minimum = other.minimum;
    if (other.maximum > maximum) maximum = other.maximum;
}

bool FbxGeomInterval::Contains(double v, double t) const { return IsEmpty() || Within(v, minimum, maximum, t); }

bool FbxGeomInterval::Contains(const FbxGeomInterval& other, double t) const {
    // The order of the two tests matters: an empty interval contains another empty one, while a
    // bounded one cannot contain it.
    if (IsEmpty()) return true;
    if (other.IsEmpty()) return false;
    return other.minimum >= minimum - t && other.maximum <= maximum + t;
}

bool FbxGeomInterval::Overlaps(const FbxGeomInterval& other, double t) const {
    if (IsEmpty() || other.IsEmpty()) return true;
    return !Beyond(minimum, maximum, other.minimum, other.maximum, t);
}

double FbxGeomInterval::Distance(double v) const { return IsEmpty() ? 0.0 : Outside(v, minimum, maximum); }

double FbxGeomInterval::Gap(const FbxGeomInterval& other) const {
    if (IsEmpty() || other.IsEmpty()) return 0.0;
    // The interval that starts lower is taken as the left one. [0, 2] and [5, 6] give 5 - 2 = 3;
    // [0, 10] and [2, 3] give 2 - 10 = -8, which the next line raises to 0.
    const double g = minimum < other.minimum ? other.minimum - maximum : minimum - other.maximum;
    return g < 0.0 ? 0.0 : g;
}

FbxGeomPoint2d FbxGeomBox2d::Size() const {
    // Without this test the placeholder bounds would pass for an extent; -1 cannot be the extent
    // of an ordered box.
    if (IsEmpty()) return {-1.0, -1.0};
    return {maxX - minX, maxY - minY};
}

double FbxGeomBox2d::Area() const {
    // Tested before multiplying, since two negative extents would give a positive area.
    if (IsEmpty()) return -1.0;
    return (maxX - minX) * (maxY - minY);
}

void FbxGeomBox2d::Grow(double x, double y) {
    if (IsEmpty()) return;
    if (x < minX) minX = x;
    if (y < minY) minY = y;
    if (x > maxX) maxX = x;
    if (y > maxY) maxY = y;
}

void FbxGeomBox2d::Combine(const FbxGeomBox2d& other) {
    if (other.IsEmpty()) {
        *this = Empty();
        return;
    }
    if (IsEmpty()) return;
    if (other.minX < minX) minX = other.minX;
    if (other.minY < minY) minY = other.minY;
    if (other.maxX > maxX) maxX = other.maxX;
    if (other.maxY > maxY) maxY = other.maxY;
}

void FbxGeomBox2d::Clip(const FbxGeomBox2d& other) {
    // Clip treats empty as no limit, the reverse of its effect in Combine: an empty `other` cuts
    // nothing off, and an empty box takes over the limits of `other`.
    if (other.IsEmpty()) return;
    if (IsEmpty()) {
        *this = other;
        return;
    }
    if (other.minX > minX) minX = other.minX;
    if (other.minY > minY) minY = other.minY;
    if (other.maxX < maxX) maxX = other.maxX;
    if (other.maxY < maxY) maxY = other.maxY;
}

bool FbxGeomBox2d::Contains(const FbxGeomPoint2d& p, double t) const {
    return IsEmpty() || (Within(p.x, minX, maxX, t) && Within(p.y, minY, maxY, t));
}

bool FbxGeomBox2d::Contains(const FbxGeomBox2d& other, double t) const {
    if (IsEmpty()) return true;
    // A bounded box cannot hold an unbounded one.
    if (other.IsEmpty()) return false;
    return other.minX >= minX - t && other.maxX <= maxX + t && other.minY >= minY - t && other.maxY <= maxY + t;
}

bool FbxGeomBox2d::Overlaps(const FbxGeomBox2d& other, double t) const {
    if (IsEmpty() || other.IsEmpty()) return true;
    // One axis on which the boxes lie apart is enough to separate them.
    return !Beyond(minX, maxX, other.minX, other.maxX, t) && !Beyond(minY, maxY, other.minY, other.maxY, t);
}

double FbxGeomBox2d::Distance(const FbxGeomPoint2d& p) const {
    if (IsEmpty()) return 0.0;
    const double dx = Outside(p.x, minX, maxX);
    const double dy = Outside(p.y, minY, maxY);
    // Beside an edge one of the two terms is 0 and the distance is the plain offset; off a corner
    // both count, so offsets of 3 and 4 give 5.
    return std::sqrt(dx * dx + dy * dy);
}

double FbxGeomBox2d::Distance(const FbxGeomBox2d& other) const {
    // No test for empty boxes is made here, because Gap answers 0 on an axis where either interval
    // is empty.
    const double gx = XInterval().Gap(other.XInterval());
    const double gy = YInterval().Gap(other.YInterval());
    return std::sqrt(gx * gx + gy * gy);
}

FbxGeomPoint3d FbxGeomBox3d::Size() const {
    if (IsEmpty()) return {-1.0, -1.0, -1.0};
    return Maximum() - Minimum();
}

double FbxGeomBox3d::Volume() const {
    // The product of three extents of -1 would be -1 only by chance of the placeholders, so the
    // empty case is settled first.
    if (IsEmpty()) return -1.0;
    const FbxGeomPoint3d s = Size();
    return s.x * s.y * s.z;
}

void FbxGeomBox3d::Grow(double x, double y, double z) {
    if (IsEmpty()) return;
    if (x < minX) minX = x;
    if (y < minY) minY = y;
    if (z < minZ) minZ = z;
    if (x > maxX) maxX = x;
    if (y > maxY) maxY = y;
    if (z > maxZ) maxZ = z;
}

void FbxGeomBox3d::Combine(const FbxGeomBox3d& other) {
    if (other.IsEmpty()) {
        *this = Empty();
        return;
    }
    if (IsEmpty()) return;
    // Growing by the two extreme corners of `other` covers all of it. The test above must come
    // first, as Grow does nothing on an empty box.
    Grow(other.minX, other.minY, other.minZ);
    Grow(other.maxX, other.maxY, other.maxZ);
}

bool FbxGeomBox3d::Contains(const FbxGeomPoint3d& p, double t) const {
    return IsEmpty() ||
           (Within(p.x, minX, maxX, t) && Within(p.y, minY, maxY, t) && Within(p.z, minZ, maxZ, t));
}

bool FbxGeomBox3d::Contains(const FbxGeomBox3d& other, double t) const {
    if (IsEmpty()) return true;
    if (other.IsEmpty()) return false;
    return other.minX >= minX - t && other.maxX <= maxX + t && other.minY >= minY - t && other.maxY <= maxY + t &&
           other.minZ >= minZ - t && other.maxZ <= maxZ + t;
}

bool FbxGeomBox3d::Overlaps(const FbxGeomBox3d& other, double t) const {
    if (IsEmpty() || other.IsEmpty()) return true;
    return !Beyond(minX, maxX, other.minX, other.maxX, t) && !Beyond(minY, maxY, other.minY, other.maxY, t) &&
           !Beyond(minZ, maxZ, other.minZ, other.maxZ, t);
}

bool FbxGeomBox3d::NearEqual(const FbxGeomBox3d& other, double t) const {
    // Bounds are compared as they stand, without a test for empty, so two empty boxes with
    // different placeholders are not near equal.
    return FbxGeomNearEqual(Minimum(), other.Minimum(), t) && FbxGeomNearEqual(Maximum(), other.Maximum(), t);
}

double FbxGeomBox3d::Distance(const FbxGeomPoint3d& p) const {
    if (IsEmpty()) return 0.0;
    const FbxGeomPoint3d g = {Outside(p.x, minX, maxX), Outside(p.y, minY, maxY), Outside(p.z, minZ, maxZ)};
    return FbxGeomLength(g);
}

double FbxGeomBox3d::Distance(const FbxGeomBox3d& other) const {
    const FbxGeomPoint3d g = {XInterval().Gap(other.XInterval()), YInterval().Gap(other.YInterval()),
                              ZInterval().Gap(other.ZInterval())};
    return FbxGeomLength(g);
}

FbxGeomInterval FbxIntersectIntervals(const FbxGeomInterval& a, const FbxGeomInterval& b, double t) {
    // Empty sets no limit, so the intersection is the other interval unchanged, even if that is
    // empty too.
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    const FbxGeomInterval common = {FbxGeomMax(a.minimum, b.minimum), FbxGeomMin(a.maximum, b.maximum)};
    if (!common.IsEmpty()) return common;
    // Parts that just miss each other meet in the gap between them.
    if (common.minimum - common.maximum < t) return {common.maximum, common.minimum};
    return FbxGeomInterval::Empty();
}

FbxGeomBox2d FbxIntersectBoxes2d(const FbxGeomBox2d& a, const FbxGeomBox2d& b, double t) {
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    const FbxGeomInterval x = FbxIntersectIntervals(a.XInterval(), b.XInterval(), t);
    const FbxGeomInterval y = FbxIntersectIntervals(a.YInterval(), b.YInterval(), t);
    // Each axis has to be tested here: a box tells emptiness by x alone, so a miss in y would
    // otherwise go unnoticed in the result.
    if (x.IsEmpty() || y.IsEmpty()) return FbxGeomBox2d::Empty();
    return {x.minimum, y.minimum, x.maximum, y.maximum};
}

FbxGeomBox3d FbxIntersectBoxes3d(const FbxGeomBox3d& a, const FbxGeomBox3d& b, double t) {
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    const FbxGeomInterval x = FbxIntersectIntervals(a.XInterval(), b.XInterval(), t);
    const FbxGeomInterval y = FbxIntersectIntervals(a.YInterval(), b.YInterval(), t);
    const FbxGeomInterval z = FbxIntersectIntervals(a.ZInterval(), b.ZInterval(), t);
    if (x.IsEmpty() || y.IsEmpty() || z.IsEmpty()) return FbxGeomBox3d::Empty();
    return {x.minimum, y.minimum, z.minimum, x.maximum, y.maximum, z.maximum};
}

int FbxClipCodes2d(const FbxGeomPoint2d& p, const FbxGeomBox2d& box) {
    // A point on a bound adds nothing. The x part is 0, 1 or 2 and the y part 0, 4 or 8, so the
    // sum keeps them in separate bits: left and below gives 5.
    int code = 0;
    if (p.x < box.minX)
        code = 1;
    else if (p.x > box.maxX)
        code = 2;
    if (p.y < box.minY)
        code += 4;
    else if (p.y > box.maxY)
        code += 8;
    return code;
}

int FbxClipCodes2d(const FbxGeomPoint2d& p0, const FbxGeomPoint2d& p1, const FbxGeomBox2d& box) {
    const int f = FbxClipCodes2d(p0, box);
    const int g = FbxClipCodes2d(p1, box);
    // A shared bit puts both ends beyond the same side, so no part of the segment can reach the
    // box.
    if (f & g) return 0;
    if (f == 0 && g == 0) return 1;
    if (f == 0 || g == 0) return 2;
    // Only exact opposites count, such as 1 and 2. Codes 5 and 2 also lie on opposite sides in x,
    // but the segment may pass a corner, so they give 4.
    if ((f == 1 && g == 2) || (f == 2 && g == 1) || (f == 4 && g == 8) || (f == 8 && g == 4)) return 3;
    return 4;
}

FbxGeomInterval FbxClipLineToBox3d(const FbxGeomLine3d& line, const FbxGeomBox3d& box) {
    const FbxGeomUnitLine3d planes[6] = {
        {box.Minimum(), FbxGeomAxisX}, {box.Maximum(), FbxGeomAxisX}, {box.Minimum(), FbxGeomAxisY},
        {box.Maximum(), FbxGeomAxisY}, {box.Minimum(), FbxGeomAxisZ}, {box.Maximum(), FbxGeomAxisZ},
    };
    int found = 0;
    FbxGeomInterval range = FbxGeomInterval::Empty();
    for (const FbxGeomUnitLine3d& plane : planes) {
        FbxGeomPoint3d point;
        double t;
        if (!FbxIntersectLinePlane(line, plane, FbxGeomTolerances::kAngleSineSquared, point, &t)) continue;
        // A face plane extends past its face; meetings out there are dropped. The tolerance keeps
        // those on an edge that rounding pushed slightly out.
        if (!box.Contains(point, FbxGeomTolerances::kDistance)) continue;
        // The first value must create the range, since Grow leaves an empty interval empty. Along
        // x from -1 with direction 2, the box from 0 to 1 is met at t = 0.5 and 1.
        if (found++ == 0)
            range = FbxGeomInterval::FromValue(t);
        else
            range.Grow(t);
    }
    // Meetings are counted per plane, not per distinct point: a line touching just a corner meets
    // three planes there and gives a range of about zero length.
    return found >= 2 ? range : FbxGeomInterval::Empty();
}

bool FbxSegmentBoxOverlap2f(const FbxGeomPoint2f& a, const FbxGeomPoint2f& p0, const FbxGeomPoint2f& p1,
                            const FbxGeomPoint2f& h) {
    // r is the largest cross product with `a` that a box corner reaches. For a = (1, 0) and h =
    // (2, 1) it is 1, so a segment at y = 3 misses. `a` need not have unit length, as both sides
    // scale with it.
    const float r = std::fabs(a.x) * h.y + std::fabs(a.y) * h.x;
    const float d0 = FbxGeomCross(p0, a);
    const float d1 = FbxGeomCross(p1, a);
    return !((d0 > r && d1 > r) || (d0 < -r && d1 < -r));
}

bool FbxGeomRangeOverlap(float v0, float v1, float v2, float d) {
    const float low = v0 < v1 ? (v0 < v2 ? v0 : v2) : (v1 < v2 ? v1 : v2);
    const float high = v0 > v1 ? (v0 > v2 ? v0 : v2) : (v1 > v2 ? v1 : v2);
    // The test is on the span, not on single values: -5, 5, 5 with d = 1 overlap although none
    // lies within.
    return !(low > d || high < -d);
}

bool FbxTriangleBoxOverlap2f(const FbxGeomPoint2f& p, const FbxGeomPoint2f& h, const FbxGeomPoint2f& q,
                             const FbxGeomPoint2f& r, const FbxGeomPoint2f& s) {
    // Moving the triangle so that the box centre is the origin makes the box symmetric on every
    // axis tested.
    const FbxGeomPoint2f c[3] = {q - p, r - p, s - p};
    if (!FbxGeomRangeOverlap(c[0].x, c[1].x, c[2].x, h.x)) return false;
    if (!FbxGeomRangeOverlap(c[0].y, c[1].y, c[2].y, h.y)) return false;
    for (int i = 0; i < 3; ++i) {
        const FbxGeomPoint2f e = c[(i + 1) % 3] - c[i];
        const float rho = std::fabs(e.x) * h.y + std::fabs(e.y) * h.x;
        // The axis tested is the normal of edge e, with the box's reach rho along it. Together
        // with x and y these are all the axes that can separate a triangle from a box in the
        // plane.
        if (!FbxGeomRangeOverlap(FbxGeomCross(c[0], e), FbxGeomCross(c[1], e), FbxGeomCross(c[2], e), rho))
            return false;
    }
    return true;
}

}  // namespace orvan
