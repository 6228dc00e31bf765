#pragma once

#include "geometry/convert/kernel/geom_line.h"

namespace orvan {

/// Extents. A record is empty while its minimum (its minimum x for a box)
/// exceeds its maximum; that is the state of a record that has not been given
/// a point yet, and every query treats it as covering everything: it contains
/// every point and record, overlaps everything, lies at distance 0, and growing
/// it by a point leaves it empty. Bounds move only for values strictly outside.
struct FbxGeomInterval {
    double minimum, maximum;

    static FbxGeomInterval Empty() { return {1.0, 0.0}; }
    static FbxGeomInterval FromValue(double v) { return {v, v}; }
    /// The two values as given, unordered values kept.
    static FbxGeomInterval FromValues(double minimum, double maximum) { return {minimum, maximum}; }

    bool IsEmpty() const { return minimum > maximum; }
    double Center() const { return (minimum + maximum) * 0.5; }
    /// −1 for an empty interval.
    double Length() const { return IsEmpty() ? -1.0 : maximum - minimum; }
    void Grow(double v);
    /// An empty `other` makes this interval empty.
    void Combine(const FbxGeomInterval& other);
    bool Contains(double v, double t) const;
    /// False for an empty `other` unless this one is empty too.
    bool Contains(const FbxGeomInterval& other, double t) const;
    /// With t = 0, intervals that only touch do not overlap.
    bool Overlaps(const FbxGeomInterval& other, double t) const;
    /// How far `v` lies outside.
    double Distance(double v) const;
    /// The empty space between the two intervals; 0 when they meet.
    double Gap(const FbxGeomInterval& other) const;
};

inline bool operator==(const FbxGeomInterval& a, const FbxGeomInterval& b) {
    return a.minimum == b.minimum && a.maximum == b.maximum;
}
inline bool operator!=(const FbxGeomInterval& a, const FbxGeomInterval& b) { return !(a == b); }

/// A 2-D box; empty while minX > maxX (the y bounds are not tested).
struct FbxGeomBox2d {
    double minX, minY, maxX, maxY;

    static FbxGeomBox2d Empty() { return {1.0, 1.0, 0.0, 0.0}; }
    static FbxGeomBox2d FromPoint(const FbxGeomPoint2d& p) { return {p.x, p.y, p.x, p.y}; }
    static FbxGeomBox2d FromPoint(const FbxGeomPoint2f& p) { return FromPoint(FbxGeomToDouble(p)); }
    /// Minimum `a`, maximum `b`, unordered values kept.
    static FbxGeomBox2d FromCorners(const FbxGeomPoint2d& a, const FbxGeomPoint2d& b) { return {a.x, a.y, b.x, b.y}; }
    static FbxGeomBox2d FromValues(double minX, double minY, double maxX, double maxY) {
        return {minX, minY, maxX, maxY};
    }

    bool IsEmpty() const { return minX > maxX; }
    FbxGeomPoint2d Minimum() const { return {minX, minY}; }
    FbxGeomPoint2d Maximum() const { return {maxX, maxY}; }
    FbxGeomPoint2d Center() const { return {(minX + maxX) * 0.5, (minY + maxY) * 0.5}; }
    /// (−1, −1) for an empty box.
    FbxGeomPoint2d Size() const;
    /// −1 for an empty box.
    double Area() const;
    FbxGeomInterval XInterval() const { return {minX, maxX}; }
    FbxGeomInterval YInterval() const { return {minY, maxY}; }

    void Grow(const FbxGeomPoint2d& p) { Grow(p.x, p.y); }
    void Grow(double x, double y);
    /// An empty `other` makes this box empty.
    void Combine(const FbxGeomBox2d& other);
    /// Keeps the common part: an empty `other` changes nothing, an empty box takes `other`.
    void Clip(const FbxGeomBox2d& other);
    bool Contains(const FbxGeomPoint2d& p, double t) const;
    bool Contains(const FbxGeomBox2d& other, double t) const;
    /// With t = 0, boxes that only touch do not overlap.
    bool Overlaps(const FbxGeomBox2d& other, double t) const;
    double Distance(const FbxGeomPoint2d& p) const;
    double Distance(const FbxGeomBox2d& other) const;
};

inline bool operator==(const FbxGeomBox2d& a, const FbxGeomBox2d& b) {
    return a.minX == b.minX && a.minY == b.minY && a.maxX == b.maxX && a.maxY == b.maxY;
}
inline bool operator!=(const FbxGeomBox2d& a, const FbxGeomBox2d& b) { return !(a == b); }

/// A 3-D box; empty while minX > maxX (the y and z bounds are not tested).
struct FbxGeomBox3d {
    double minX, minY, minZ, maxX, maxY, maxZ;

    static FbxGeomBox3d Empty() { return {1.0, 1.0, 1.0, 0.0, 0.0, 0.0}; }
    static FbxGeomBox3d FromPoint(const FbxGeomPoint3d& p) { return {p.x, p.y, p.z, p.x, p.y, p.z}; }
    static FbxGeomBox3d FromPoint(const FbxGeomPoint3f& p) { return FromPoint(FbxGeomToDouble(p)); }
    static FbxGeomBox3d FromPoint(double x, double y, double z) { return {x, y, z, x, y, z}; }
    /// Minimum `a`, maximum `b`, unordered values kept.
    static FbxGeomBox3d FromCorners(const FbxGeomPoint3d& a, const FbxGeomPoint3d& b) {
        return {a.x, a.y, a.z, b.x, b.y, b.z};
    }

    bool IsEmpty() const { return minX > maxX; }
    FbxGeomPoint3d Minimum() const { return {minX, minY, minZ}; }
    FbxGeomPoint3d Maximum() const { return {maxX, maxY, maxZ}; }
    FbxGeomPoint3d Center() const { return (Minimum() + Maximum()) * 0.5; }
    /// (−1, −1, −1) for an empty box.
    FbxGeomPoint3d Size() const;
    /// −1 for an empty box.
    double Volume() const;
    FbxGeomInterval XInterval() const { return {minX, maxX}; }
    FbxGeomInterval YInterval() const { return {minY, maxY}; }
    FbxGeomInterval ZInterval() const { return {minZ, maxZ}; }

    void Grow(const FbxGeomPoint3d& p) { Grow(p.x, p.y, p.z); }
    void Grow(const FbxGeomPoint3f& p) { Grow(p.x, p.y, p.z); }
    void Grow(double x, double y, double z);
    /// An empty `other` makes this box empty.
    void Combine(const FbxGeomBox3d& other);
    bool Contains(const FbxGeomPoint3d& p, double t) const;
    bool Contains(const FbxGeomBox3d& other, double t) const;
    /// With t = 0, boxes that only touch do not overlap.
    bool Overlaps(const FbxGeomBox3d& other, double t) const;
    /// Every coordinate of both corners differs by less than t.
    bool NearEqual(const FbxGeomBox3d& other, double t) const;
    double Distance(const FbxGeomPoint3d& p) const;
    double Distance(const FbxGeomBox3d& other) const;
};

inline bool operator==(const FbxGeomBox3d& a, const FbxGeomBox3d& b) {
    return a.Minimum() == b.Minimum() && a.Maximum() == b.Maximum();
}
inline bool operator!=(const FbxGeomBox3d& a, const FbxGeomBox3d& b) { return !(a == b); }

/// The common part of two intervals. An empty input gives the other; parts
/// that miss each other by less than `t` give the gap between them; parts
/// further apart give the empty interval.
FbxGeomInterval FbxIntersectIntervals(const FbxGeomInterval& a, const FbxGeomInterval& b, double t);
/// FbxIntersectIntervals on each axis; an empty input gives the other, and an
/// axis whose parts lie further apart than `t` gives the empty box.
FbxGeomBox2d FbxIntersectBoxes2d(const FbxGeomBox2d& a, const FbxGeomBox2d& b, double t);
FbxGeomBox3d FbxIntersectBoxes3d(const FbxGeomBox3d& a, const FbxGeomBox3d& b, double t);

/// Outcode of a point: 1 left of the box, else 2 right of it; plus 4 below,
/// else 8 above.
int FbxClipCodes2d(const FbxGeomPoint2d& p, const FbxGeomBox2d& box);
/// Segment against box: 0 wholly outside one side, 1 inside, 2 one end
/// inside, 3 crossing from left to right or from below to above, 4 undecided.
int FbxClipCodes2d(const FbxGeomPoint2d& p0, const FbxGeomPoint2d& p1, const FbxGeomBox2d& box);
/// The parameter range of the line inside the box, from the line's meetings
/// with the six face planes; empty when it meets the box in fewer than two.
FbxGeomInterval FbxClipLineToBox3d(const FbxGeomLine3d& line, const FbxGeomBox3d& box);

/// Separating-axis tests in float precision, against a box given by its
/// half-extents `h` about the origin. Segment P0–P1 along `a`: false when both
/// ends lie beyond the box's reach across `a` on the same side.
bool FbxSegmentBoxOverlap2f(const FbxGeomPoint2f& a, const FbxGeomPoint2f& p0, const FbxGeomPoint2f& p1,
                            const FbxGeomPoint2f& h);
/// False when the three values all exceed d or all lie below −d.
bool FbxGeomRangeOverlap(float v0, float v1, float v2, float d);
/// Triangle q, r, s against the box of half-extents `h` about `p`.
bool FbxTriangleBoxOverlap2f(const FbxGeomPoint2f& p, const FbxGeomPoint2f& h, const FbxGeomPoint2f& q,
                             const FbxGeomPoint2f& r, const FbxGeomPoint2f& s);

}  // namespace orvan
