/*
 * Intersects, projects and compares lines, planes, segments and plane frames. A plane is stored as
 * a unit line whose direction is its normal, so the same type serves both. Parameters on plain
 * lines count in lengths of the direction vector, so 0 to 1 spans a segment; on unit lines they
 * are distances. Most of the spatial intersections come down to one line-plane routine: two planes
 * give a line, and a third plane then gives a point. Near-parallel input is reported as false,
 * usually with a fallback in the outputs.
 */
#include "geometry/convert/kernel/geom_line.h"

#include <cmath>

namespace orvan {
namespace {

using Tol = FbxGeomTolerances;

// The valid flag takes no part in the comparison; the components are compared exactly.
bool SameXyz(const FbxGeomUnitVector3d& a, const FbxGeomUnitVector3d& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool Finite(const FbxGeomPoint2d& p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool Finite(const FbxGeomPoint3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

template <typename Line>
bool IntersectLinePlaneOf(const Line& line, const FbxGeomUnitLine3d& plane, double tolerance, FbxGeomPoint3d& point,
                          double* parameter) {
    const double b = FbxGeomDot(line.direction, plane.direction);
    point = line.origin;
    // Written as a negated >= so that a NaN fails as well. On failure point holds the line's
    // origin and the parameter is left untouched.
    if (!(std::fabs(b) >= tolerance)) return false;
    // A line from (0, 0, 5) along (0, 0, -2) against the plane z = 1 with normal +z has b = -2 and
    // lies 4 above it, so t = -4 / -2 = 2 and the point is (0, 0, 1).
    const double t = -(FbxGeomDot(plane.direction, line.origin) + FbxGeomPlaneConstant(plane)) / b;
    const FbxGeomPoint3d at = FbxGeomPointAt(line, t);
    // A small b can pass the tolerance and still overflow the quotient or the point; the outputs
    // are set only once both are finite.
    if (!std::isfinite(t) || !Finite(at)) return false;
    point = at;
    if (parameter) *parameter = t;
    return true;
}

}  // namespace

bool operator==(const FbxGeomLine2d& a, const FbxGeomLine2d& b) {
    return a.origin == b.origin && a.direction == b.direction;
}
bool operator==(const FbxGeomLine3d& a, const FbxGeomLine3d& b) {
    return a.origin == b.origin && a.direction == b.direction;
}
bool operator==(const FbxGeomUnitLine3d& a, const FbxGeomUnitLine3d& b) {
    return a.origin == b.origin && SameXyz(a.direction, b.direction);
}
bool operator==(const FbxGeomPlaneFrame& a, const FbxGeomPlaneFrame& b) {
    return a.origin == b.origin && SameXyz(a.normal, b.normal) && a.u == b.u && a.v == b.v;
}

double FbxGeomProjectionParameter(const FbxGeomLine2d& line, const FbxGeomPoint2d& p) {
    const double d2 = FbxGeomLengthSquared(line.direction);
    // A direction too short to divide by gives parameter 0, so the callers below land on the
    // line's origin.
    if (!(d2 >= Tol::kDistanceSquared)) return 0.0;
    // Dividing by the squared length yields multiples of the direction: for direction (4, 0) from
    // the origin and p = (2, 3) it is 8 / 16 = 0.5.
    return FbxGeomDot(p - line.origin, line.direction) / d2;
}

double FbxGeomProjectionParameter(const FbxGeomLine3d& line, const FbxGeomPoint3d& p) {
    const double d2 = FbxGeomLengthSquared(line.direction);
    if (!(d2 >= Tol::kDistanceSquared)) return 0.0;
    return FbxGeomDot(p - line.origin, line.direction) / d2;
}

double FbxGeomProjectionParameter(const FbxGeomUnitLine3d& line, const FbxGeomPoint3d& p) {
    // No division is needed, which is right only while the direction really has unit length.
    return FbxGeomDot(p - line.origin, line.direction);
}

FbxGeomPoint2d FbxGeomFootPoint(const FbxGeomLine2d& line, const FbxGeomPoint2d& p, double* parameter) {
    const double t = FbxGeomProjectionParameter(line, p);
    if (parameter) *parameter = t;
    return FbxGeomPointAt(line, t);
}

FbxGeomPoint3d FbxGeomFootPoint(const FbxGeomLine3d& line, const FbxGeomPoint3d& p, double* parameter) {
    const double t = FbxGeomProjectionParameter(line, p);
    if (parameter) *parameter = t;
    return FbxGeomPointAt(line, t);
}

FbxGeomPoint3d FbxGeomFootPoint(const FbxGeomUnitLine3d& line, const FbxGeomPoint3d& p, double* parameter) {
    const double t = FbxGeomProjectionParameter(line, p);
    if (parameter) *parameter = t;
    return FbxGeomPointAt(line, t);
}

FbxGeomPoint2d FbxGeomClampedProjection(const FbxGeomLine2d& line, const FbxGeomPoint2d& p, double a, double b) {
    const double s = FbxGeomProjectionParameter(line, p);
    // The lower bound is tested first, so if a exceeds b the result is still one of the two
    // bounds. With 0 and 1 the point stays on the segment.
    return FbxGeomPointAt(line, s < a ? a : FbxGeomMin(s, b));
}

FbxGeomPoint3d FbxGeomClampedProjection(const FbxGeomLine3d& line, const FbxGeomPoint3d& p, double a, double b) {
    const double s = FbxGeomProjectionParameter(line, p);
    return FbxGeomPointAt(line, s < a ? a : FbxGeomMin(s, b));
}

double FbxGeomDistanceToLine(const FbxGeomUnitLine3d& line, const FbxGeomPoint3d& p) {
    const FbxGeomPoint3d w = p - line.origin;
    // What remains of w after removing its part along the direction is the offset at a right angle
    // to the line.
    return FbxGeomLength(FbxGeomPerpendicularComponent(w, line.direction));
}

bool FbxGeomLinesCoincide(const FbxGeomUnitLine3d& a, const FbxGeomUnitLine3d& b) {
    // Once the directions are parallel, the distance between the lines is the same all along, so
    // one origin is enough to measure it.
    return FbxGeomIsParallel(a.direction, b.direction, Tol::kAngleCosine) &&
           FbxGeomDistanceToLine(b, a.origin) < Tol::kDistance;
}

double FbxGeomDistanceToPlane(const FbxGeomUnitLine3d& plane, const FbxGeomPoint3d& p) {
    return std::fabs(FbxGeomSignedDistance(plane, p));
}

bool FbxGeomIsOnOrAbovePlane(const FbxGeomUnitLine3d& plane, const FbxGeomPoint3d& p, double t) {
    // t is slack below the plane: with t = 0.1 a point at signed distance -0.05 still counts as on
    // it.
    return FbxGeomSignedDistance(plane, p) >= -t;
}

FbxGeomPoint3d FbxGeomProjectOntoPlane(const FbxGeomUnitLine3d& plane, const FbxGeomPoint3d& p) {
    // The signed distance makes this work from either side of the plane. It relies on the normal
    // having unit length.
    return p - FbxGeomToPoint(plane.direction) * FbxGeomSignedDistance(plane, p);
}

FbxGeomUnitLine3d FbxGeomProjectOntoPlane(const FbxGeomUnitLine3d& plane, const FbxGeomUnitLine3d& line) {
    // The origin is dropped onto the plane and the direction loses its part along the normal. A
    // line perpendicular to the plane keeps no direction to normalise.
    return {FbxGeomProjectOntoPlane(plane, line.origin),
            FbxGeomMakeUnit(FbxGeomPerpendicularComponent(FbxGeomToPoint(line.direction), plane.direction))};
}

FbxGeomUnitLine3d FbxGeomPlaneThrough(const FbxGeomPoint3d& a, const FbxGeomPoint3d& p, const FbxGeomPoint3d& q) {
    // The order of p and q decides the side the normal points to: (1, 0, 0) then (0, 1, 0) from
    // the origin gives +z, the reverse -z. Collinear points give no usable normal.
    return {a, FbxGeomMakeUnit(FbxGeomCross(p - a, q - a))};
}

FbxGeomUnitLine3d FbxGeomPlaneSpanned(const FbxGeomPoint3d& o, const FbxGeomPoint3d& u, const FbxGeomPoint3d& v) {
    return {o, FbxGeomMakeUnit(FbxGeomCross(u, v))};
}

bool FbxGeomPlanesCoincide(const FbxGeomUnitLine3d& a, const FbxGeomUnitLine3d& b) {
    // As for lines, parallel normals make a single origin enough to tell the two planes apart.
    return FbxGeomIsParallel(a.direction, b.direction, Tol::kAngleCosine) &&
           FbxGeomDistanceToPlane(a, b.origin) < Tol::kDistance;
}

bool FbxIntersectLinePlane(const FbxGeomLine3d& line, const FbxGeomUnitLine3d& plane, double tolerance,
                           FbxGeomPoint3d& point, double* parameter) {
    return IntersectLinePlaneOf(line, plane, tolerance, point, parameter);
}

bool FbxIntersectLinePlane(const FbxGeomUnitLine3d& line, const FbxGeomUnitLine3d& plane, double tolerance,
                           FbxGeomPoint3d& point, double* parameter) {
    return IntersectLinePlaneOf(line, plane, tolerance, point, parameter);
}

bool FbxClosestPointLineLine(const FbxGeomUnitLine3d& a, const FbxGeomUnitLine3d& b, double tolerance,
                             FbxGeomPoint3d& point) {
    const FbxGeomPoint3d c = FbxGeomCross(a.direction, b.direction);
    point = a.origin;
    // For unit directions the squared length of c is the squared sine of the angle between the
    // lines, which is what tolerance is compared with.
    if (!(FbxGeomLengthSquared(c) >= tolerance)) return false;
    // The plane through a that holds a's direction and faces b: b meets it at
    // the point closest to a.
    const FbxGeomUnitLine3d plane = {a.origin, FbxGeomMakeUnit(FbxGeomCross(c, FbxGeomToPoint(a.direction)))};
    // The point lies on b, not midway between the lines. For a along x through the origin and b
    // along y through (3, 0, 5), the plane is y = 0 and the result (3, 0, 5).
    if (FbxIntersectLinePlane(b, plane, tolerance, point)) return true;
    point = a.origin;
    return false;
}

bool FbxIntersectPlanes(const FbxGeomUnitLine3d& p1, const FbxGeomUnitLine3d& p2, FbxGeomUnitLine3d& line) {
    const FbxGeomUnitVector3d direction = FbxGeomMakeUnit(FbxGeomCross(p1.direction, p2.direction));
    // Parallel planes have no common direction; line then holds the first plane's origin and
    // normal, not a line of intersection.
    if (!direction.valid) {
        line = p1;
        return false;
    }
    // This line runs inside p1 at a right angle to the common direction, so it heads for p2 by the
    // shortest way and its meeting point lies on both planes. For z = 0 and x = 2, with p1 at the
    // origin, it follows x and meets p2 at (2, 0, 0).
    const FbxGeomUnitLine3d across = {p1.origin, FbxGeomMakeUnit(FbxGeomCross(p1.direction, direction))};
    FbxGeomPoint3d point;
    const bool met = FbxIntersectLinePlane(across, p2, Tol::kDistanceSquared, point);
    line = {point, direction};
    return met;
}

bool FbxIntersectThreePlanes(const FbxGeomUnitLine3d& p1, const FbxGeomUnitLine3d& p2, const FbxGeomUnitLine3d& p3,
                             FbxGeomPoint3d& point) {
    FbxGeomUnitLine3d line;
    if (!FbxIntersectPlanes(p1, p2, line)) {
        point = p1.origin;
        return false;
    }
    // If the common line runs parallel to p3, point is left at that line's origin and the result
    // is false.
    return FbxIntersectLinePlane(line, p3, Tol::kAngleSineSquared, point);
}

bool FbxSegmentIntersect2d(const FbxGeomPoint2d& p, const FbxGeomPoint2d& q, const FbxGeomPoint2d& a,
                           const FbxGeomPoint2d& b, double t, double& parameter, FbxGeomPoint2d& point,
                           bool& singlePoint) {
    // A parameter of -1 marks failure, as a hit gives about 0 or more.
    parameter = -1.0;
    singlePoint = false;
    point = p;
    const FbxGeomLine3d l1 = FbxGeomLineThrough(FbxGeomLift(p), FbxGeomLift(q));
    const FbxGeomLine3d l2 = FbxGeomLineThrough(FbxGeomLift(a), FbxGeomLift(b));
    const FbxGeomUnitLine3d u1 = FbxGeomMakeUnitLine(l1);
    const FbxGeomUnitLine3d u2 = FbxGeomMakeUnitLine(l2);
    // Both segments need a length, otherwise there is no direction to work with and a point-like
    // segment is never reported as a hit.
    if (!FbxGeomIsValid(u1) || !FbxGeomIsValid(u2)) return false;

    double ta, tb;
    // ta and tb place both ends of A-B on the first segment's scale, where P is 0 and Q is 1. If
    // both lie within t of their feet, the segments run on one line.
    const FbxGeomPoint3d footA = FbxGeomFootPoint(l1, l2.origin, &ta);
    const FbxGeomPoint3d footB = FbxGeomFootPoint(l1, FbxGeomLift(b), &tb);
    if (FbxGeomDistanceSquared(l2.origin, footA) < t * t && FbxGeomDistanceSquared(FbxGeomLift(b), footB) < t * t) {
        // Collinear: A–B must overlap [0, 1] over more than a touching end.
        const double low = FbxGeomMin(ta, tb);
        const double high = FbxGeomMax(ta, tb);
        // Segments in line that only share an end do not count as meeting here.
        if (high <= 0.0 || low >= 1.0) return false;
        const double lower = FbxGeomMax(low, 0.0);
        const double upper = FbxGeomMin(high, 1.0);
        const FbxGeomPoint3d from = FbxGeomPointAt(l1, lower);
        // For P-Q from 0 to 10 and A-B from 5 to 15, ta = 0.5 and tb = 1.5, so the overlap is 0.5
        // to 1. It starts at parameter 0.5, singlePoint stays false and point still holds p. Only
        // a very short overlap is reduced to one point.
        if (upper - lower < 0.001 && FbxGeomNearEqual(from, FbxGeomPointAt(l1, upper), t)) {
            point = {from.x, from.y};
            singlePoint = true;
        }
        parameter = lower;
        return true;
    }

    FbxGeomPoint3d x;
    // The unit lines make the tolerance a matter of angle alone; the segments' own lines are used
    // afterwards so that 0 and 1 stand for their ends.
    if (!FbxClosestPointLineLine(u1, u2, Tol::kAngleSineSquared, x)) return false;
    point = {x.x, x.y};
    singlePoint = true;
    const double t1 = FbxGeomProjectionParameter(l1, x);
    const double t2 = FbxGeomProjectionParameter(l2, x);
    // A crossing just beyond an end still counts when it is within t of that end.
    auto on = [&](double s, const FbxGeomLine3d& l) {
        return (s >= 0.0 && s <= 1.0) || (s < 0.0 && FbxGeomNearEqual(x, l.origin, t)) ||
               (s > 1.0 && FbxGeomNearEqual(x, l.origin + l.direction, t));
    };
    // When the lines cross outside a segment, point and singlePoint already describe that
    // crossing, but parameter is still -1.
    if (!on(t1, l1) || !on(t2, l2)) return false;
    parameter = t1;
    return true;
}

bool FbxLineParameters2d(const FbxGeomLine2d& a, const FbxGeomLine2d& b, double& s, double& u, bool& within) {
    s = u = 0.0;
    within = false;
    const FbxGeomPoint2d w = a.origin - b.origin;
    const double det = FbxGeomCross(a.direction, b.direction);
    // The determinant grows with both direction lengths, so very short directions count as
    // parallel too. s and u are then 0.
    if (!(std::fabs(det) >= Tol::kDistance)) return false;
    // Crossing the equation of both lines with one direction removes that line's unknown. For a
    // from (0, 0) along (2, 0) and b from (1, -1) along (0, 4), det = 8, s = 4 / 8 = 0.5 and u = 2
    // / 8 = 0.25.
    s = FbxGeomCross(b.direction, w) / det;
    u = FbxGeomCross(a.direction, w) / det;
    within = s >= 0.0 && s <= 1.0 && u >= 0.0 && u <= 1.0;
    return true;
}

bool FbxIntersectRaySegment2d(const FbxGeomPoint2d& o, const FbxGeomPoint2d& d, const FbxGeomPoint2d& s0,
                              const FbxGeomPoint2d& s1, double& p, double& q, bool& singlePoint) {
    p = q = 0.0;
    singlePoint = false;
    // Non-finite input is turned away first, because a NaN would make the comparisons below false
    // and slip through them.
    if (!Finite(o) || !Finite(d) || !Finite(s0) || !Finite(s1)) return false;
    if (FbxGeomLength(d) < Tol::kDistance || FbxGeomNearEqual(s0, s1, Tol::kDistance)) return false;
    const FbxGeomPoint2d e = s1 - s0;
    const FbxGeomPoint2d w = o - s0;
    const double m = FbxGeomCross(d, e);
    if (std::fabs(m) >= Tol::kDistance) {
        // p counts in lengths of d and q runs from 0 at s0 to 1 at s1. Both are set even when the
        // hit lies behind the ray or off the segment and the result is false.
        p = FbxGeomCross(e, w) / m;
        q = FbxGeomCross(d, w) / m;
        singlePoint = true;
        return p >= 0.0 && q >= 0.0 && q <= 1.0;
    }
    singlePoint = true;
    if (std::fabs(FbxGeomCross(e, w)) >= Tol::kDistance) return false;  // parallel, apart
    const FbxGeomLine2d ray = {o, d};
    const double r0 = FbxGeomProjectionParameter(ray, s0);
    const double r1 = FbxGeomProjectionParameter(ray, s1);
    // The segment touches the ray's start with one end and extends behind it, so they share just
    // that point: q = 0 for s0, or 1 for s1 in the next case.
    if (std::fabs(r0) < Tol::kDistance && r1 < 0.0) return true;
    if (std::fabs(r1) < Tol::kDistance && r0 < 0.0) {
        q = 1.0;
        return true;
    }
    if (r0 < 0.0 && r1 < 0.0) return false;
    singlePoint = false;  // the ray runs along the segment
    // Here p and q stay 0 and do not tell where the shared stretch begins.
    return true;
}

bool FbxIsDegenerateTriangle(const FbxGeomPoint3d& a, const FbxGeomPoint3d& b, const FbxGeomPoint3d& c, double t) {
    if (FbxGeomNearEqual(a, b, t) || FbxGeomNearEqual(a, c, t) || FbxGeomNearEqual(b, c, t)) return true;
    // The longest side, the first of equal candidates kept, and the corner facing it.
    const FbxGeomPoint3d* from = &a;
    const FbxGeomPoint3d* to = &b;
    const FbxGeomPoint3d* facing = &c;
    double longest = FbxGeomDistanceSquared(a, b);
    if (FbxGeomDistanceSquared(a, c) > longest) {
        longest = FbxGeomDistanceSquared(a, c);
        to = &c;
        facing = &b;
    }
    if (FbxGeomDistanceSquared(b, c) > longest) {
        from = &b;
        to = &c;
        facing = &a;
    }
    const FbxGeomPoint3d side = *to - *from;
    // w is the squared length of the longest side; with the next two values it allows the height
    // to be judged without a square root or a division.
    const double w = FbxGeomLengthSquared(side);
    const FbxGeomPoint3d v = *facing - FbxGeomMidpoint(*from, *to);
    const double along = FbxGeomDot(side, v);
    // This amounts to height <= t * longest side, so t acts as a ratio here but as a distance in
    // the corner test above. With a side of 10, height 0.05 and t = 0.01 the limit is 0.1, and the
    // triangle counts as degenerate.
    return (w * t) * (w * t) + along * along >= FbxGeomLengthSquared(v) * w;
}

FbxGeomPlaneFrame FbxGeomMakeFrame(const FbxGeomPoint3d& origin, const FbxGeomPoint3d& u, const FbxGeomPoint3d& v,
                                   bool rescale) {
    return FbxGeomMakeFrame(origin, FbxGeomMakeUnit(FbxGeomCross(u, v)), u, v, rescale);
}

FbxGeomPlaneFrame FbxGeomMakeFrame(const FbxGeomPoint3d& origin, const FbxGeomUnitVector3d& normal,
                                   const FbxGeomPoint3d& u, const FbxGeomPoint3d& v, bool rescale) {
    const FbxGeomUnitVector3d across = FbxGeomMakeUnit(FbxGeomCross(FbxGeomToPoint(normal), u));
    // Only the part of v at a right angle to u is kept, so the frame's axes are perpendicular
    // while u stays as given. u = (2, 0, 0) and v = (1, 3, 0) give the axis (0, 3, 0).
    FbxGeomPoint3d axis = FbxGeomParallelComponent(v, across);
    if (rescale) {
        const double length = FbxGeomLength(axis);
        // Rescaling gives both axes the length of u, in that example (0, 2, 0). An axis too short
        // to divide by is left as it is.
        if (length >= Tol::kDistance) axis = axis * (FbxGeomLength(u) / length);
    }
    return {origin, normal, u, axis};
}

FbxGeomPlaneFrame FbxGeomMakeFrameThrough(const FbxGeomPoint3d& origin, const FbxGeomPoint3d& p1,
                                          const FbxGeomPoint3d& p2) {
    // p1 gets the frame coordinates (1, 0); p2 only settles the plane and the side of the second
    // axis.
    return FbxGeomMakeFrame(origin, p1 - origin, p2 - origin, true);
}

FbxGeomPoint3d FbxGeomFramePoint(const FbxGeomPlaneFrame& frame, double a, double b) {
    return frame.origin + frame.u * a + frame.v * b;
}

void FbxGeomFrameCoordinates(const FbxGeomPlaneFrame& frame, const FbxGeomPoint3d& p, double& a, double& b) {
    const FbxGeomPoint3d d = p - frame.origin;
    const double uu = FbxGeomLengthSquared(frame.u);
    const double vv = FbxGeomLengthSquared(frame.v);
    // Each coordinate is found on its own, which is correct because the frame builders make the
    // axes perpendicular. With u = (2, 0, 0), v = (0, 2, 0) and the origin at zero, (3, 1, 7)
    // gives 1.5 and 0.5; the height is dropped.
    a = uu >= Tol::kDistanceSquared ? FbxGeomDot(d, frame.u) / uu : 0.0;
    b = vv >= Tol::kDistanceSquared ? FbxGeomDot(d, frame.v) / vv : 0.0;
}

FbxGeomPoint3d FbxGeomProjectOntoFrame(const FbxGeomPlaneFrame& frame, const FbxGeomPoint3d& p, double* a,
                                       double* b) {
    double fa, fb;
    FbxGeomFrameCoordinates(frame, p, fa, fb);
    if (a) *a = fa;
    if (b) *b = fb;
    // Rebuilding the point from its two coordinates is what puts it on the plane; a frame axis too
    // short to use contributes nothing.
    return FbxGeomFramePoint(frame, fa, fb);
}

bool FbxGeomNearEqual(const FbxGeomPlaneFrame& a, const FbxGeomPlaneFrame& b) {
    // Normals are compared by angle, the origin and the axes by distance, so frames of one plane
    // with different axes are not near equal.
    return FbxGeomIsParallel(a.normal, b.normal, Tol::kAngleCosine) &&
           FbxGeomNearEqual(a.origin, b.origin, Tol::kDistance) && FbxGeomNearEqual(a.u, b.u, Tol::kDistance) &&
           FbxGeomNearEqual(a.v, b.v, Tol::kDistance);
}

}  // namespace orvan
