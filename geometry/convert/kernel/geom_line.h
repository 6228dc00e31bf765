#pragma once

#include "geometry/convert/kernel/geom_vector.h"

namespace orvan {

/// Lines given by an origin and a direction. A parameter is measured in units
/// of the stored direction, so a segment from P to Q stored as origin P and
/// direction Q − P spans [0, 1]. As a plane, the same records hold a point of
/// the plane and its (unit) normal.
struct FbxGeomLine2d {
    FbxGeomPoint2d origin;
    FbxGeomPoint2d direction;
};
struct FbxGeomLine3d {
    FbxGeomPoint3d origin;
    FbxGeomPoint3d direction;
};
struct FbxGeomUnitLine3d {
    FbxGeomPoint3d origin;
    FbxGeomUnitVector3d direction;
};

/// A plane with a point, a unit normal and two axes in the plane; frame
/// coordinates are measured in units of the axes.
struct FbxGeomPlaneFrame {
    FbxGeomPoint3d origin;
    FbxGeomUnitVector3d normal;
    FbxGeomPoint3d u;
    FbxGeomPoint3d v;
};

// Exact comparisons; the validity byte of a unit direction or normal is not compared.
bool operator==(const FbxGeomLine2d& a, const FbxGeomLine2d& b);
bool operator==(const FbxGeomLine3d& a, const FbxGeomLine3d& b);
bool operator==(const FbxGeomUnitLine3d& a, const FbxGeomUnitLine3d& b);
bool operator==(const FbxGeomPlaneFrame& a, const FbxGeomPlaneFrame& b);
inline bool operator!=(const FbxGeomLine2d& a, const FbxGeomLine2d& b) { return !(a == b); }
inline bool operator!=(const FbxGeomLine3d& a, const FbxGeomLine3d& b) { return !(a == b); }
inline bool operator!=(const FbxGeomUnitLine3d& a, const FbxGeomUnitLine3d& b) { return !(a == b); }
inline bool operator!=(const FbxGeomPlaneFrame& a, const FbxGeomPlaneFrame& b) { return !(a == b); }

/// Origin `p`, direction `q` − `p`.
inline FbxGeomLine2d FbxGeomLineThrough(const FbxGeomPoint2d& p, const FbxGeomPoint2d& q) { return {p, q - p}; }
inline FbxGeomLine3d FbxGeomLineThrough(const FbxGeomPoint3d& p, const FbxGeomPoint3d& q) { return {p, q - p}; }
/// Origin kept, direction normalised (invalid for a direction too short).
inline FbxGeomUnitLine3d FbxGeomMakeUnitLine(const FbxGeomLine3d& line) {
    return {line.origin, FbxGeomMakeUnit(line.direction)};
}
inline FbxGeomUnitVector3d FbxGeomUnitDirection(const FbxGeomLine3d& line) { return FbxGeomMakeUnit(line.direction); }
inline bool FbxGeomIsValid(const FbxGeomUnitLine3d& line) { return line.direction.valid != 0; }
inline FbxGeomUnitLine3d FbxGeomReversed(const FbxGeomUnitLine3d& line) { return {line.origin, -line.direction}; }
/// A frame with its normal and u axis negated.
inline FbxGeomPlaneFrame FbxGeomReversed(const FbxGeomPlaneFrame& f) { return {f.origin, -f.normal, -f.u, f.v}; }
/// The same line or frame moved by `offset`; directions and axes kept.
inline FbxGeomLine3d FbxGeomTranslated(const FbxGeomLine3d& l, const FbxGeomPoint3d& offset) {
    return {l.origin + offset, l.direction};
}
inline FbxGeomUnitLine3d FbxGeomTranslated(const FbxGeomUnitLine3d& l, const FbxGeomPoint3d& offset) {
    return {l.origin + offset, l.direction};
}
inline FbxGeomPlaneFrame FbxGeomTranslated(const FbxGeomPlaneFrame& f, const FbxGeomPoint3d& offset) {
    return {f.origin + offset, f.normal, f.u, f.v};
}

/// origin + t·direction.
inline FbxGeomPoint2d FbxGeomPointAt(const FbxGeomLine2d& l, double t) { return l.origin + l.direction * t; }
inline FbxGeomPoint3d FbxGeomPointAt(const FbxGeomLine3d& l, double t) { return l.origin + l.direction * t; }
inline FbxGeomPoint3d FbxGeomPointAt(const FbxGeomUnitLine3d& l, double t) {
    return l.origin + FbxGeomToPoint(l.direction) * t;
}

/// ((p − origin)·d)/|d|², the parameter of the foot of `p`; 0 for a direction
/// shorter than the distance tolerance. For a unit line the plain dot product.
double FbxGeomProjectionParameter(const FbxGeomLine2d& line, const FbxGeomPoint2d& p);
double FbxGeomProjectionParameter(const FbxGeomLine3d& line, const FbxGeomPoint3d& p);
double FbxGeomProjectionParameter(const FbxGeomUnitLine3d& line, const FbxGeomPoint3d& p);
/// The foot of `p` on the line, with its parameter in `parameter` when given.
FbxGeomPoint2d FbxGeomFootPoint(const FbxGeomLine2d& line, const FbxGeomPoint2d& p, double* parameter = nullptr);
FbxGeomPoint3d FbxGeomFootPoint(const FbxGeomLine3d& line, const FbxGeomPoint3d& p, double* parameter = nullptr);
FbxGeomPoint3d FbxGeomFootPoint(const FbxGeomUnitLine3d& line, const FbxGeomPoint3d& p, double* parameter = nullptr);
/// The point at the projection parameter of `p` held to [a, b]; the lower
/// bound is tested first, so with a > b a parameter below a gives a, any other b.
FbxGeomPoint2d FbxGeomClampedProjection(const FbxGeomLine2d& line, const FbxGeomPoint2d& p, double a, double b);
FbxGeomPoint3d FbxGeomClampedProjection(const FbxGeomLine3d& line, const FbxGeomPoint3d& p, double a, double b);
/// |(p − o) − d((p − o)·d)|.
double FbxGeomDistanceToLine(const FbxGeomUnitLine3d& line, const FbxGeomPoint3d& p);
/// Directions parallel within the cosine tolerance and the first origin
/// within 1e-12 of the second line.
bool FbxGeomLinesCoincide(const FbxGeomUnitLine3d& a, const FbxGeomUnitLine3d& b);

/// −(n·o) of a plane with point o and normal n.
inline double FbxGeomPlaneConstant(const FbxGeomLine3d& plane) { return -FbxGeomDot(plane.direction, plane.origin); }
inline double FbxGeomPlaneConstant(const FbxGeomUnitLine3d& plane) {
    return -FbxGeomDot(plane.direction, plane.origin);
}
/// (p − o)·n; positive above the plane.
inline double FbxGeomSignedDistance(const FbxGeomUnitLine3d& plane, const FbxGeomPoint3d& p) {
    return FbxGeomDot(p - plane.origin, plane.direction);
}
double FbxGeomDistanceToPlane(const FbxGeomUnitLine3d& plane, const FbxGeomPoint3d& p);
/// Signed distance at least −t.
bool FbxGeomIsOnOrAbovePlane(const FbxGeomUnitLine3d& plane, const FbxGeomPoint3d& p, double t);
/// p − n((p − o)·n).
FbxGeomPoint3d FbxGeomProjectOntoPlane(const FbxGeomUnitLine3d& plane, const FbxGeomPoint3d& p);
/// Origin projected; direction the in-plane part of the line's, normalised
/// (invalid when the line is perpendicular to the plane).
FbxGeomUnitLine3d FbxGeomProjectOntoPlane(const FbxGeomUnitLine3d& plane, const FbxGeomUnitLine3d& line);
/// The plane through `a`, `p` and `q`: origin `a`, normal unit((p − a) × (q − a)).
FbxGeomUnitLine3d FbxGeomPlaneThrough(const FbxGeomPoint3d& a, const FbxGeomPoint3d& p, const FbxGeomPoint3d& q);
/// The plane through `o` spanned by `u` and `v`: normal unit(u × v).
FbxGeomUnitLine3d FbxGeomPlaneSpanned(const FbxGeomPoint3d& o, const FbxGeomPoint3d& u, const FbxGeomPoint3d& v);
/// Both normals valid, parallel within the cosine tolerance, and the second
/// plane's point within 1e-12 of the first plane.
bool FbxGeomPlanesCoincide(const FbxGeomUnitLine3d& a, const FbxGeomUnitLine3d& b);

/// Where the line meets the plane: false, with the line's origin, when
/// |direction·normal| is below `tolerance` or the point is not finite.
/// `parameter`, when given, receives the point's parameter on the line.
bool FbxIntersectLinePlane(const FbxGeomLine3d& line, const FbxGeomUnitLine3d& plane, double tolerance,
                           FbxGeomPoint3d& point, double* parameter = nullptr);
bool FbxIntersectLinePlane(const FbxGeomUnitLine3d& line, const FbxGeomUnitLine3d& plane, double tolerance,
                           FbxGeomPoint3d& point, double* parameter = nullptr);
/// The point of `b` closest to `a` (their crossing when they are coplanar);
/// false, with `a`'s origin, when |da × db|² is below `tolerance`.
bool FbxClosestPointLineLine(const FbxGeomUnitLine3d& a, const FbxGeomUnitLine3d& b, double tolerance,
                             FbxGeomPoint3d& point);
/// The line where two planes meet; false, with `line` = `p1`, for parallel planes.
bool FbxIntersectPlanes(const FbxGeomUnitLine3d& p1, const FbxGeomUnitLine3d& p2, FbxGeomUnitLine3d& line);
/// The point where three planes meet; false when two are parallel or the
/// third contains the line of the first two.
bool FbxIntersectThreePlanes(const FbxGeomUnitLine3d& p1, const FbxGeomUnitLine3d& p2, const FbxGeomUnitLine3d& p3,
                             FbxGeomPoint3d& point);

/// Whether segments P–Q and A–B meet within `t`. `parameter` is where along
/// P–Q (−1 when they do not meet); `singlePoint` tells whether `point` holds
/// the one meeting point. Collinear segments that only touch do not meet.
bool FbxSegmentIntersect2d(const FbxGeomPoint2d& p, const FbxGeomPoint2d& q, const FbxGeomPoint2d& a,
                           const FbxGeomPoint2d& b, double t, double& parameter, FbxGeomPoint2d& point,
                           bool& singlePoint);
/// Parameters of the crossing of two 2-D lines, `s` on `a` and `u` on `b`;
/// false (all zero) for lines parallel within 1e-12. `within` tells whether
/// both lie in [0, 1].
bool FbxLineParameters2d(const FbxGeomLine2d& a, const FbxGeomLine2d& b, double& s, double& u, bool& within);
/// Whether the ray from `o` along `d` hits segment S0–S1: `p` on the ray, `q`
/// on the segment, `singlePoint` when the hit (or miss) is one point.
bool FbxIntersectRaySegment2d(const FbxGeomPoint2d& o, const FbxGeomPoint2d& d, const FbxGeomPoint2d& s0,
                              const FbxGeomPoint2d& s1, double& p, double& q, bool& singlePoint);
/// True when two corners coincide within `t` per coordinate or the height
/// over the longest side is at most t times that side's length.
bool FbxIsDegenerateTriangle(const FbxGeomPoint3d& a, const FbxGeomPoint3d& b, const FbxGeomPoint3d& c, double t);

/// Frame with normal unit(u × v) and v replaced by its part along
/// unit(normal × u), rescaled to |u| when `rescale` is set.
FbxGeomPlaneFrame FbxGeomMakeFrame(const FbxGeomPoint3d& origin, const FbxGeomPoint3d& u, const FbxGeomPoint3d& v,
                                   bool rescale);
/// The same with the given normal stored as it is.
FbxGeomPlaneFrame FbxGeomMakeFrame(const FbxGeomPoint3d& origin, const FbxGeomUnitVector3d& normal,
                                   const FbxGeomPoint3d& u, const FbxGeomPoint3d& v, bool rescale);
/// u = p1 − origin, v from p2 − origin, rescaled.
FbxGeomPlaneFrame FbxGeomMakeFrameThrough(const FbxGeomPoint3d& origin, const FbxGeomPoint3d& p1,
                                          const FbxGeomPoint3d& p2);
/// origin + a·u + b·v.
FbxGeomPoint3d FbxGeomFramePoint(const FbxGeomPlaneFrame& frame, double a, double b);
/// a = ((p − o)·u)/|u|², b likewise with v; each 0 for an axis shorter than 1e-12.
void FbxGeomFrameCoordinates(const FbxGeomPlaneFrame& frame, const FbxGeomPoint3d& p, double& a, double& b);
/// The point of `p`'s frame coordinates, with the coordinates when asked.
FbxGeomPoint3d FbxGeomProjectOntoFrame(const FbxGeomPlaneFrame& frame, const FbxGeomPoint3d& p, double* a = nullptr,
                                       double* b = nullptr);
/// Normals parallel within the cosine tolerance and origin, u and v within
/// 1e-12 per coordinate.
bool FbxGeomNearEqual(const FbxGeomPlaneFrame& a, const FbxGeomPlaneFrame& b);

}  // namespace orvan
