#pragma once

#include "geometry/convert/kernel/geom_box.h"
#include "geometry/convert/kernel/geom_line.h"

namespace orvan {

/// A 3x3 linear map: m0..m2, m3..m5 and m6..m8 are the images of the X, Y
/// and Z axes (its columns).
struct FbxGeomMatrix3d {
    double m[9];
};

/// An affine transform of 3-D space: the linear part L as three columns
/// (m0..m8, laid out as FbxGeomMatrix3d) and the translation t (m9..m11). A
/// point p maps to L·p + t. A·B applies B first. Never allocates; the
/// inversions report by their result and leave the transform as it was when
/// they fail. Values that are NaN or infinite make a transform singular.
struct FbxGeomTransform3d {
    double m[12];

    // ---- Construction

    static FbxGeomTransform3d Identity();
    static FbxGeomTransform3d Zero();
    /// m0 = m4 = m8 = s, all others 0.
    static FbxGeomTransform3d Diagonal(double s);
    static FbxGeomTransform3d FromAxes(const FbxGeomPoint3d& t, const FbxGeomPoint3d& x,
                                       const FbxGeomPoint3d& y, const FbxGeomPoint3d& z);
    /// Sixteen doubles row by row: the first three of rows 0 to 2 are the
    /// columns, the first three of row 3 the translation; the fourth value
    /// of each row is dropped.
    static FbxGeomTransform3d FromMatrix4x4(const double values[16]);
    static FbxGeomTransform3d FromFloats(const float values[12]);
    /// Column k = u_k·v: maps x to v·(u · x).
    static FbxGeomTransform3d OuterProduct(const FbxGeomPoint3d& u, const FbxGeomPoint3d& v);
    /// Maps x to x × p.
    static FbxGeomTransform3d CrossProductMatrix(const FbxGeomPoint3d& p);

    // ---- Access

    FbxGeomPoint3d Column(int k) const { return {m[3 * k], m[3 * k + 1], m[3 * k + 2]}; }
    void SetColumn(int k, const FbxGeomPoint3d& c) {
        m[3 * k] = c.x;
        m[3 * k + 1] = c.y;
        m[3 * k + 2] = c.z;
    }
    FbxGeomPoint3d Translation() const { return {m[9], m[10], m[11]}; }
    void SetTranslation(const FbxGeomPoint3d& t) {
        m[9] = t.x;
        m[10] = t.y;
        m[11] = t.z;
    }
    FbxGeomMatrix3d Linear() const;
    /// L replaced by its transpose, t set to 0.
    void TransposeInPlace();

    /// Every one of the twelve differences below `t` in absolute value.
    bool NearEqual(const FbxGeomTransform3d& other, double t) const;
    /// det L; the translation does not contribute.
    double Determinant() const;
    /// |det L| at least 1e-12, with every value finite.
    bool IsInvertible() const;

    // ---- Element-wise arithmetic on all twelve values

    FbxGeomTransform3d& operator+=(const FbxGeomTransform3d& other);
    FbxGeomTransform3d& operator-=(const FbxGeomTransform3d& other);
    FbxGeomTransform3d& operator*=(double s);

    // ---- Composition

    /// result := this·src (src applies first); `result` may be either operand.
    void Product(const FbxGeomTransform3d& src, FbxGeomTransform3d& result) const;
    /// result := second·first: `first` applies first.
    static void ProductOf(const FbxGeomTransform3d& first, const FbxGeomTransform3d& second,
                          FbxGeomTransform3d& result);
    /// this := other·this.
    void PreMultiply(const FbxGeomTransform3d& other);
    /// this := this·other.
    void PostMultiply(const FbxGeomTransform3d& other);

    // ---- Edits, each post-multiplied: the new operation applies before the
    // transform as it stands. Angles in radians.

    void Translate(double x, double y, double z);
    void Translate(const FbxGeomPoint3d& v) { Translate(v.x, v.y, v.z); }
    /// Column k multiplied by s_k.
    void ScaleAxes(double sx, double sy, double sz);
    /// The nine linear values multiplied by s.
    void ScaleLinear(double s);
    void RotateX(double angle);
    void RotateY(double angle);
    void RotateZ(double angle);
    /// About the unit axis `n` through the origin, right-handed.
    void Rotate(const FbxGeomUnitVector3d& n, double angle);
    /// About the line through `origin` along the unit direction `n`.
    void Rotate(const FbxGeomPoint3d& origin, const FbxGeomUnitVector3d& n, double angle);
    /// The rotation that turns unit direction `u` onto `v`: nothing for
    /// parallel directions, a half turn about a perpendicular of `u` for
    /// opposite ones.
    void RotateOnto(const FbxGeomUnitVector3d& u, const FbxGeomUnitVector3d& v);
    /// The mirror across the plane through `origin` with unit normal `n`.
    void Reflect(const FbxGeomPoint3d& origin, const FbxGeomUnitVector3d& n);

    // ---- Inversion

    /// L := adjugate(L)/det L, t := −L·t. False, unchanged, when singular.
    [[nodiscard]] bool InvertAdjugate();
    /// Gauss-Jordan elimination with partial pivoting (the earlier row wins
    /// ties). False, unchanged, when a pivot is below 1e-12.
    [[nodiscard]] bool Invert();
    /// A copy inverted by Invert; a singular transform gives an unchanged copy.
    FbxGeomTransform3d Inverted() const;
    /// The inverse transpose of L with no translation, for mapping normals;
    /// `ok` false (when given) and the copy unchanged when singular.
    FbxGeomTransform3d NormalMatrix(bool* ok = nullptr) const;
    /// The normal matrix, negated when L mirrors (det L < 0), so normals keep
    /// pointing out of a surface whose winding the mirror reverses.
    FbxGeomTransform3d OrientedNormalMatrix(bool* ok = nullptr) const;

    // ---- Application. The result is a separate record: where it is the
    // source record itself, the part concerned is left as it is.

    void MapPoint(const FbxGeomPoint3d& p, FbxGeomPoint3d& out) const;
    void MapVector(const FbxGeomPoint3d& v, FbxGeomPoint3d& out) const;
    /// (L·(x, y, z) + w·t, w).
    void MapHomogeneous(const FbxGeomPoint4d& p, FbxGeomPoint4d& out) const;
    void MapLine(const FbxGeomLine3d& line, FbxGeomLine3d& out) const;
    /// The direction is mapped and made a unit vector even in place.
    void MapLine(const FbxGeomUnitLine3d& line, FbxGeomUnitLine3d& out) const;
    /// The origin by this transform, the direction by `directions`.
    void MapLine(const FbxGeomUnitLine3d& line, const FbxGeomMatrix3d& directions,
                 FbxGeomUnitLine3d& out) const;
    /// A plane held as point and unit normal: the normal goes by the normal
    /// matrix, or by L itself when this transform is singular.
    void MapPlane(const FbxGeomUnitLine3d& plane, FbxGeomUnitLine3d& out) const;
    /// Origin and axes mapped, the normal by `normals`, then v replaced by
    /// its part along unit(normal × u), not rescaled.
    void MapFrame(const FbxGeomPlaneFrame& frame, const FbxGeomTransform3d& normals,
                  FbxGeomPlaneFrame& out) const;
    void MapFrame(const FbxGeomPlaneFrame& frame, FbxGeomPlaneFrame& out) const;
    /// The box of the eight mapped corners; an empty box stays the empty box.
    void MapBox(const FbxGeomBox3d& box, FbxGeomBox3d& out) const;
};

/// Exact comparison of all twelve values.
bool operator==(const FbxGeomTransform3d& a, const FbxGeomTransform3d& b);
inline bool operator!=(const FbxGeomTransform3d& a, const FbxGeomTransform3d& b) {
    return !(a == b);
}
FbxGeomTransform3d operator+(const FbxGeomTransform3d& a, const FbxGeomTransform3d& b);
FbxGeomTransform3d operator-(const FbxGeomTransform3d& a, const FbxGeomTransform3d& b);
FbxGeomTransform3d operator*(const FbxGeomTransform3d& a, double s);
/// L·v.
FbxGeomPoint3d FbxGeomMapVector(const FbxGeomMatrix3d& matrix, const FbxGeomPoint3d& v);

/// Where `line` meets the cylinder of radius `r` about the unit axis through
/// `axisPoint`, as parameters along the line's stored direction, written to
/// `parameters` in ascending order: 2 when it crosses the wall, 1 when it
/// touches it, 0 otherwise (a line parallel to the axis among them).
int FbxIntersectLineCylinder(const FbxGeomLine3d& line, const FbxGeomPoint3d& axisPoint,
                             const FbxGeomUnitVector3d& axis, double r, double parameters[2]);

}  // namespace orvan
