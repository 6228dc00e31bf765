/*
 * Affine transforms of 3-D space are held as twelve doubles: a 3x3 linear part stored column by
 * column in m[0..8], then the translation in m[9..11]. Builders fill that layout, Product composes
 * two transforms, and the incremental edits (rotations, reflection, translation, axis scaling) act
 * as right-hand factors, so they take effect before what the transform already does. Inversion
 * feeds the normal matrices, which carry plane and frame normals through the mapping functions.
 * The line and cylinder intersection at the end combines these pieces to solve its problem in a
 * frame whose z axis is the cylinder's axis.
 */
#include "geometry/convert/kernel/geom_transform.h"

#include <cmath>

namespace orvan {
namespace {

using Tol = FbxGeomTolerances;

/// Element (row r, column c) of the linear part.
inline double TransformAt(const double* m, int r, int c) {
    // Columns are contiguous, so row 1, column 2 is m[7].
    return m[3 * c + r];
}

// Covers the translation as well as the linear part, so a NaN there also makes inversion fail.
bool TransformAllFinite(const FbxGeomTransform3d& t) {
    for (double v : t.m)
        if (!std::isfinite(v)) return false;
    return true;
}

double TransformDeterminant(const double* m) {
    // Expanded along the first stored column.
    return TransformAt(m, 0, 0) *
               (TransformAt(m, 1, 1) * TransformAt(m, 2, 2) - TransformAt(m, 1, 2) * TransformAt(m, 2, 1)) -
           TransformAt(m, 1, 0) *
               (TransformAt(m, 0, 1) * TransformAt(m, 2, 2) - TransformAt(m, 0, 2) * TransformAt(m, 2, 1)) +
           TransformAt(m, 2, 0) *
               (TransformAt(m, 0, 1) * TransformAt(m, 1, 2) - TransformAt(m, 0, 2) * TransformAt(m, 1, 1));
}

// Linear part only; callers add the translation themselves when they map points.
FbxGeomPoint3d TransformApply3x3(const double* m, const FbxGeomPoint3d& v) {
    return {m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
            m[2] * v.x + m[5] * v.y + m[8] * v.z};
}

/// The translation −L·t of an inverse whose linear part is already in place.
void TransformSetInverseTranslation(FbxGeomTransform3d& t, const FbxGeomPoint3d& former) {
    // Solving y = L·x + t for x gives L⁻¹·y − L⁻¹·t. For y = 2x + 6 the linear part is 0.5 and the
    // translation −0.5·6 = −3.
    t.SetTranslation(-TransformApply3x3(t.m, former));
}

/// The rotation R·x = cos a·x + (1 − cos a)·n(n · x) + sin a·(n × x).
FbxGeomTransform3d TransformRotationAbout(const FbxGeomUnitVector3d& n, double angle) {
    const FbxGeomPoint3d axis = FbxGeomToPoint(n);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    FbxGeomTransform3d r = FbxGeomTransform3d::Diagonal(c);
    r += FbxGeomTransform3d::OuterProduct(axis, axis) * (1.0 - c);
    // CrossProductMatrix(axis) takes x to x × axis, so subtracting it adds the sin a·(n × x) term;
    // adding it would turn the other way.
    r -= FbxGeomTransform3d::CrossProductMatrix(axis) * s;
    return r;
}

/// The rotation's column pair (a, b) turned: a := c·a + s·b, b := −s·a + c·b.
void TransformTurnColumns(FbxGeomTransform3d& t, int a, int b, double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Both columns are copied first because the second result still needs the old column a.
    const FbxGeomPoint3d ca = t.Column(a);
    const FbxGeomPoint3d cb = t.Column(b);
    t.SetColumn(a, ca * c + cb * s);
    t.SetColumn(b, ca * -s + cb * c);
}

}  // namespace

FbxGeomTransform3d FbxGeomTransform3d::Identity() {
    return Diagonal(1.0);
}

FbxGeomTransform3d FbxGeomTransform3d::Zero() {
    return Diagonal(0.0);
}

FbxGeomTransform3d FbxGeomTransform3d::Diagonal(double s) {
    FbxGeomTransform3d t{};
    t.m[0] = t.m[4] = t.m[8] = s;
    return t;
}

FbxGeomTransform3d FbxGeomTransform3d::FromAxes(const FbxGeomPoint3d& t, const FbxGeomPoint3d& x,
                                                const FbxGeomPoint3d& y, const FbxGeomPoint3d& z) {
    // The axes become the columns, so the transform takes (1, 0, 0) to t + x. They are stored as
    // given, neither normalised nor made orthogonal.
    FbxGeomTransform3d r{};
    r.SetColumn(0, x);
    r.SetColumn(1, y);
    r.SetColumn(2, z);
    r.SetTranslation(t);
    return r;
}

FbxGeomTransform3d FbxGeomTransform3d::FromMatrix4x4(const double values[16]) {
    FbxGeomTransform3d r{};
    // Each group of four gives its first three values, and the fourth is dropped. The translation
    // therefore comes from values[12..14], and any projective part in values 3, 7, 11 and 15 is
    // ignored.
    for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 3; ++k) r.m[3 * row + k] = values[4 * row + k];
    return r;
}

FbxGeomTransform3d FbxGeomTransform3d::FromFloats(const float values[12]) {
    FbxGeomTransform3d r{};
    for (int i = 0; i < 12; ++i) r.m[i] = values[i];
    return r;
}

FbxGeomTransform3d FbxGeomTransform3d::OuterProduct(const FbxGeomPoint3d& u, const FbxGeomPoint3d& v) {
    // Column k is v times component k of u, so the matrix takes x to v·(u · x).
    return FromAxes({0.0, 0.0, 0.0}, v * u.x, v * u.y, v * u.z);
}

FbxGeomTransform3d FbxGeomTransform3d::CrossProductMatrix(const FbxGeomPoint3d& p) {
    // The product with x is x × p, not p × x; TransformRotationAbout depends on this sign.
    return FromAxes({0.0, 0.0, 0.0}, {0.0, -p.z, p.y}, {p.z, 0.0, -p.x}, {-p.y, p.x, 0.0});
}

FbxGeomMatrix3d FbxGeomTransform3d::Linear() const {
    FbxGeomMatrix3d l;
    for (int i = 0; i < 9; ++i) l.m[i] = m[i];
    return l;
}

void FbxGeomTransform3d::TransposeInPlace() {
    auto swap = [this](int a, int b) {
        const double v = m[a];
        m[a] = m[b];
        m[b] = v;
    };
    swap(1, 3);
    swap(2, 6);
    swap(5, 7);
    // The translation is cleared, not kept, so the result is a purely linear map, as NormalMatrix
    // needs.
    m[9] = m[10] = m[11] = 0.0;
}

bool FbxGeomTransform3d::NearEqual(const FbxGeomTransform3d& other, double t) const {
    // The negated comparison makes a NaN difference count as unequal. The bound is strict, so with
    // t = 0 even identical transforms are not near equal.
    for (int i = 0; i < 12; ++i)
        if (!(std::fabs(m[i] - other.m[i]) < t)) return false;
    return true;
}

double FbxGeomTransform3d::Determinant() const {
    return TransformDeterminant(m);
}

bool FbxGeomTransform3d::IsInvertible() const {
    // The determinant grows with the cube of a uniform scale, while Invert tests single pivots, so
    // the two can disagree for very small scales.
    return TransformAllFinite(*this) && std::fabs(Determinant()) >= Tol::kDistance;
}

FbxGeomTransform3d& FbxGeomTransform3d::operator+=(const FbxGeomTransform3d& other) {
    for (int i = 0; i < 12; ++i) m[i] += other.m[i];
    return *this;
}

FbxGeomTransform3d& FbxGeomTransform3d::operator-=(const FbxGeomTransform3d& other) {
    for (int i = 0; i < 12; ++i) m[i] -= other.m[i];
    return *this;
}

FbxGeomTransform3d& FbxGeomTransform3d::operator*=(double s) {
    // Scales the translation too; ScaleLinear leaves it alone.
    for (double& v : m) v *= s;
    return *this;
}

void FbxGeomTransform3d::Product(const FbxGeomTransform3d& src, FbxGeomTransform3d& result) const {
    // Built in a local so that `result` may be this transform or `src`; PreMultiply and
    // PostMultiply rely on that.
    FbxGeomTransform3d r{};
    for (int k = 0; k < 3; ++k) r.SetColumn(k, TransformApply3x3(m, src.Column(k)));
    // Points go through `src` first: L1·(L2·x + t2) + t1 has translation L1·t2 + t1.
    r.SetTranslation(TransformApply3x3(m, src.Translation()) + Translation());
    result = r;
}

void FbxGeomTransform3d::ProductOf(const FbxGeomTransform3d& first, const FbxGeomTransform3d& second,
                                   FbxGeomTransform3d& result) {
    // The factor applied first stands on the right, hence the swapped roles.
    second.Product(first, result);
}

void FbxGeomTransform3d::PreMultiply(const FbxGeomTransform3d& other) {
    other.Product(*this, *this);
}

void FbxGeomTransform3d::PostMultiply(const FbxGeomTransform3d& other) {
    Product(other, *this);
}

void FbxGeomTransform3d::Translate(double x, double y, double z) {
    // The offset is given in the transform's own axes, so it passes through the linear part. After
    // a scale by 2, Translate(1, 0, 0) moves the origin by 2.
    SetTranslation(Translation() + TransformApply3x3(m, {x, y, z}));
}

void FbxGeomTransform3d::ScaleAxes(double sx, double sy, double sz) {
    SetColumn(0, Column(0) * sx);
    SetColumn(1, Column(1) * sy);
    SetColumn(2, Column(2) * sz);
}

void FbxGeomTransform3d::ScaleLinear(double s) {
    for (int i = 0; i < 9; ++i) m[i] *= s;
}

void FbxGeomTransform3d::RotateX(double angle) {
    TransformTurnColumns(*this, 1, 2, angle);
}

void FbxGeomTransform3d::RotateY(double angle) {
    // The pair is (2, 0), not (0, 2): a positive turn about y carries z towards x, and swapping
    // the columns would reverse it.
    TransformTurnColumns(*this, 2, 0, angle);
}

void FbxGeomTransform3d::RotateZ(double angle) {
    TransformTurnColumns(*this, 0, 1, angle);
}

void FbxGeomTransform3d::Rotate(const FbxGeomUnitVector3d& n, double angle) {
    PostMultiply(TransformRotationAbout(n, angle));
}

void FbxGeomTransform3d::Rotate(const FbxGeomPoint3d& origin, const FbxGeomUnitVector3d& n, double angle) {
    FbxGeomTransform3d r = TransformRotationAbout(n, angle);
    // The translation o − R·o keeps `origin` fixed, since R·o + (o − R·o) = o.
    r.SetTranslation(origin - TransformApply3x3(r.m, origin));
    PostMultiply(r);
}

void FbxGeomTransform3d::RotateOnto(const FbxGeomUnitVector3d& u, const FbxGeomUnitVector3d& v) {
    FbxGeomUnitVector3d axis = FbxGeomMakeUnit(FbxGeomCross(u, v));
    // Rounding can push the dot product of two unit vectors just past ±1, where acos would return
    // NaN.
    double angle = std::acos(FbxGeomClamp(FbxGeomDot(u, v), -1.0, 1.0));
    if (!axis.valid) {
        if (angle <= kFbxGeomHalfPi) return;  // already parallel
        // For opposite directions the cross product gives no axis, and a half turn about any
        // perpendicular to u takes u to −u.
        axis = FbxGeomMakeUnit(FbxGeomPerpendicular(FbxGeomToPoint(u)));
        angle = 180.0 * 0.017453292519943295;
    }
    Rotate(axis, angle);
}

void FbxGeomTransform3d::Reflect(const FbxGeomPoint3d& origin, const FbxGeomUnitVector3d& n) {
    const FbxGeomPoint3d normal = FbxGeomToPoint(n);
    FbxGeomTransform3d h = Identity();
    // I − 2·n·nᵀ flips the part along n and keeps the rest, which holds only for a unit normal.
    h -= OuterProduct(normal, normal) * 2.0;
    // Keeps the plane through `origin` fixed. With n = z and origin (0, 0, 5) the translation is
    // (0, 0, 10), so z = 7 goes to −7 + 10 = 3.
    h.SetTranslation(origin - TransformApply3x3(h.m, origin));
    PostMultiply(h);
}

bool FbxGeomTransform3d::InvertAdjugate() {
    if (!TransformAllFinite(*this)) return false;
    const double det = Determinant();
    // Written as a negated >= so that a NaN determinant, possible when finite entries overflow,
    // also fails.
    if (!(std::fabs(det) >= Tol::kDistance)) return false;
    const double* a = m;
    // Cofactor C(r, c) of the element at row r, column c.
    auto cofactor = [a](int r, int c) {
        // r0 < r1 are the two rows left after removing r, and c0 < c1 the two columns left after
        // removing c; that order is what makes the sign rule below right.
        const int r0 = r == 0 ? 1 : 0, r1 = r == 2 ? 1 : 2;
        const int c0 = c == 0 ? 1 : 0, c1 = c == 2 ? 1 : 2;
        const double minor =
            TransformAt(a, r0, c0) * TransformAt(a, r1, c1) - TransformAt(a, r0, c1) * TransformAt(a, r1, c0);
        return (r + c) % 2 == 0 ? minor : -minor;
    };
    // Kept apart from m because the cofactors go on reading the original entries until the last
    // one is done.
    FbxGeomTransform3d inverse{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            inverse.m[3 * c + r] = cofactor(c, r) / det;  // the adjugate is C transposed
    TransformSetInverseTranslation(inverse, Translation());
    *this = inverse;
    return true;
}

bool FbxGeomTransform3d::Invert() {
    // Elimination runs on local copies, so each failing return leaves the transform unchanged.
    if (!TransformAllFinite(*this)) return false;
    // Working rows are the stored columns; the second array ends as the
    // inverse in the same layout.
    double w[3][3];
    double e[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) w[i][j] = m[3 * i + j];
    for (int i = 0; i < 3; ++i) {
        // Taking the largest entry as pivot limits rounding and handles zeros on the diagonal: a
        // quarter turn about z starts with w[0][0] = 0 and needs the swap.
        int pivot = i;
        for (int r = i + 1; r < 3; ++r)
            if (std::fabs(w[r][i]) > std::fabs(w[pivot][i])) pivot = r;
        if (pivot != i) {
            for (int j = 0; j < 3; ++j) {
                const double t = w[i][j];
                w[i][j] = w[pivot][j];
                w[pivot][j] = t;
                const double u = e[i][j];
                e[i][j] = e[pivot][j];
                e[pivot][j] = u;
            }
        }
        const double p = w[i][i];
        if (!(std::fabs(p) >= Tol::kDistance)) return false;
        for (int j = 0; j < 3; ++j) {
            w[i][j] /= p;
            e[i][j] /= p;
        }
        // Rows above the pivot are cleared as well as those below, so w ends as the identity and
        // no back substitution is needed.
        for (int r = 0; r < 3; ++r) {
            if (r == i) continue;
            // Copied before the loop because w[r][i] itself becomes zero when j reaches i.
            const double f = w[r][i];
            for (int j = 0; j < 3; ++j) {
                w[r][j] -= f * w[i][j];
                e[r][j] -= f * e[i][j];
            }
        }
    }
    const FbxGeomPoint3d former = Translation();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[3 * i + j] = e[i][j];
    TransformSetInverseTranslation(*this, former);
    return true;
}

FbxGeomTransform3d FbxGeomTransform3d::Inverted() const {
    FbxGeomTransform3d copy = *this;
    (void)copy.Invert();  // a singular transform answers its own copy
    return copy;
}

FbxGeomTransform3d FbxGeomTransform3d::NormalMatrix(bool* ok) const {
    FbxGeomTransform3d copy = *this;
    const bool inverted = copy.Invert();
    // The inverse transpose keeps normals perpendicular to mapped surfaces under uneven scaling.
    // If inversion fails, the unchanged transform is returned, translation included, and only `ok`
    // tells.
    if (inverted) copy.TransposeInPlace();
    if (ok) *ok = inverted;
    return copy;
}

FbxGeomTransform3d FbxGeomTransform3d::OrientedNormalMatrix(bool* ok) const {
    bool inverted = false;
    FbxGeomTransform3d normals = NormalMatrix(&inverted);
    // The inverse transpose is the cofactor matrix over the determinant. Negating it for a
    // mirroring transform makes a mapped normal u × v agree in direction with the cross product of
    // the mapped u and v.
    if (inverted && Determinant() < 0.0) normals *= -1.0;
    if (ok) *ok = inverted;
    return normals;
}

void FbxGeomTransform3d::MapPoint(const FbxGeomPoint3d& p, FbxGeomPoint3d& out) const {
    // Given one object as both input and output, this returns without mapping, so the result needs
    // an object of its own.
    if (&p == &out) return;
    out = TransformApply3x3(m, p) + Translation();
}

void FbxGeomTransform3d::MapVector(const FbxGeomPoint3d& v, FbxGeomPoint3d& out) const {
    if (&v == &out) return;
    out = TransformApply3x3(m, v);
}

void FbxGeomTransform3d::MapHomogeneous(const FbxGeomPoint4d& p, FbxGeomPoint4d& out) const {
    if (&p == &out) return;
    // The translation counts w times: w = 1 behaves as a point and w = 0 as a direction.
    const FbxGeomPoint3d v = TransformApply3x3(m, {p.x, p.y, p.z}) + Translation() * p.w;
    out = {v.x, v.y, v.z, p.w};
}

void FbxGeomTransform3d::MapLine(const FbxGeomLine3d& line, FbxGeomLine3d& out) const {
    // The direction is not normalised, so a parameter t names the same point before and after
    // mapping; FbxIntersectLineCylinder relies on this.
    MapPoint(line.origin, out.origin);
    MapVector(line.direction, out.direction);
}

void FbxGeomTransform3d::MapLine(const FbxGeomUnitLine3d& line, FbxGeomUnitLine3d& out) const {
    MapLine(line, Linear(), out);
}

void FbxGeomTransform3d::MapLine(const FbxGeomUnitLine3d& line, const FbxGeomMatrix3d& directions,
                                 FbxGeomUnitLine3d& out) const {
    MapPoint(line.origin, out.origin);
    // Renormalising means parameters along the line change by the stretch in its direction.
    out.direction = FbxGeomMakeUnit(FbxGeomMapVector(directions, FbxGeomToPoint(line.direction)));
}

void FbxGeomTransform3d::MapPlane(const FbxGeomUnitLine3d& plane, FbxGeomUnitLine3d& out) const {
    // With x scaled by 2, normal (1, 1, 0) becomes (0.5, 1, 0), still perpendicular to the
    // in-plane vector (1, −1, 0) mapped to (2, −1, 0).
    MapLine(plane, NormalMatrix().Linear(), out);
}

void FbxGeomTransform3d::MapFrame(const FbxGeomPlaneFrame& frame, const FbxGeomTransform3d& normals,
                                  FbxGeomPlaneFrame& out) const {
    MapPoint(frame.origin, out.origin);
    MapVector(frame.u, out.u);
    MapVector(frame.v, out.v);
    out.normal = FbxGeomMakeUnit(TransformApply3x3(normals.m, FbxGeomToPoint(frame.normal)));
    // Needs the mapped normal and u, so it must follow them. Keeping only v's part along this
    // direction restores a right angle that a shear would lose: v mapped to (1, 1, 0) beside u =
    // (1, 0, 0) becomes (0, 1, 0).
    const FbxGeomUnitVector3d across = FbxGeomMakeUnit(FbxGeomCross(FbxGeomToPoint(out.normal), out.u));
    out.v = FbxGeomParallelComponent(out.v, across);
}

void FbxGeomTransform3d::MapFrame(const FbxGeomPlaneFrame& frame, FbxGeomPlaneFrame& out) const {
    MapFrame(frame, NormalMatrix(), out);
}

void FbxGeomTransform3d::MapBox(const FbxGeomBox3d& box, FbxGeomBox3d& out) const {
    // An empty box has no real corners to map, so it stays empty.
    if (box.IsEmpty()) {
        out = FbxGeomBox3d::Empty();
        return;
    }
    const FbxGeomPoint3d lo = box.Minimum();
    const FbxGeomPoint3d hi = box.Maximum();
    FbxGeomPoint3d corner;
    MapPoint(lo, corner);
    FbxGeomBox3d result = FbxGeomBox3d::FromPoint(corner);
    for (int k = 1; k < 8; ++k) {
        // The bits of k pick the corner, so k = 5 gives (hi.x, lo.y, hi.z). The result encloses
        // the mapped box and can be larger than it after a rotation.
        MapPoint({(k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z}, corner);
        result.Grow(corner);
    }
    out = result;
}

bool operator==(const FbxGeomTransform3d& a, const FbxGeomTransform3d& b) {
    // Exact comparison: 0.0 equals −0.0, and a transform holding a NaN is unequal even to itself.
    for (int i = 0; i < 12; ++i)
        if (a.m[i] != b.m[i]) return false;
    return true;
}

FbxGeomTransform3d operator+(const FbxGeomTransform3d& a, const FbxGeomTransform3d& b) {
    FbxGeomTransform3d r = a;
    return r += b;
}

FbxGeomTransform3d operator-(const FbxGeomTransform3d& a, const FbxGeomTransform3d& b) {
    FbxGeomTransform3d r = a;
    return r -= b;
}

FbxGeomTransform3d operator*(const FbxGeomTransform3d& a, double s) {
    FbxGeomTransform3d r = a;
    return r *= s;
}

FbxGeomPoint3d FbxGeomMapVector(const FbxGeomMatrix3d& matrix, const FbxGeomPoint3d& v) {
    return TransformApply3x3(matrix.m, v);
}

int FbxIntersectLineCylinder(const FbxGeomLine3d& line, const FbxGeomPoint3d& axisPoint,
                             const FbxGeomUnitVector3d& axis, double r, double parameters[2]) {
    if (!parameters) return 0;
    FbxGeomTransform3d frame = FbxGeomTransform3d::Identity();
    // Rotation comes before Translate in the calls, so points are moved by −axisPoint first and
    // then turned, giving R·(p − axisPoint).
    frame.RotateOnto(axis, FbxGeomAxisZ);
    frame.Translate(-axisPoint);
    FbxGeomLine3d local;
    frame.MapLine(line, local);
    const FbxGeomPoint3d& o = local.origin;
    const FbxGeomPoint3d& d = local.direction;
    double roots[2];
    // Solves x² + y² = r² along the local line. With r = 1, origin (−3, 0, 0) and direction (2, 0,
    // 0) this is 4t² − 12t + 8 = 0, so t is 1 and 2. The cylinder has no ends here, as z plays no
    // part.
    if (FbxSolveQuadratic(d.x * d.x + d.y * d.y, 2.0 * (o.x * d.x + o.y * d.y), o.x * o.x + o.y * o.y - r * r,
                          roots) != 2)
        return 0;
    parameters[0] = roots[0];
    // Nearly equal roots count as one touch, and parameters[1] is then left unwritten. The gap is
    // measured in line parameters, not in distance.
    if (std::fabs(roots[1] - roots[0]) < Tol::kDistance) return 1;
    parameters[1] = roots[1];
    return 2;
}

}  // namespace orvan
