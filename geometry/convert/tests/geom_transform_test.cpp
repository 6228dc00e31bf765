/*
 * Checks 3D affine transforms: building them by edits, composing, inverting, and mapping points,
 * vectors, planes, boxes and lines. An edit such as Translate acts on a point before what the
 * transform already holds, so the order of calls decides the result. There are two inversions, one
 * by adjugate and one by elimination, and they agree on well-conditioned input but apply different
 * limits near singularity. The last test intersects a line with a cylinder.
 */
#include "geometry/convert/kernel/geom_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace orvan {
namespace {

using T3 = FbxGeomTransform3d;

void ExpectTransformNear(const FbxGeomPoint3d& got, const FbxGeomPoint3d& want, double t = 1e-12) {
    EXPECT_NEAR(got.x, want.x, t);
    EXPECT_NEAR(got.y, want.y, t);
    EXPECT_NEAR(got.z, want.z, t);
}

// Maps into a separate variable on purpose of correctness: MapPoint leaves a point unchanged when
// input and output are the same object.
FbxGeomPoint3d TransformMapped(const T3& t, const FbxGeomPoint3d& p) {
    FbxGeomPoint3d out;
    t.MapPoint(p, out);
    return out;
}

TEST(GeomTransformTest, BothInversionsAgreeOnWellConditionedTransforms) {
    std::mt19937 random(12345);
    // Scales stay within 0.5..2, so the size of the determinant stays between 1/8 and 8, well away
    // from singular. One scale is negated below, which makes each of these transforms a mirror as
    // well.
    std::uniform_real_distribution<double> angle(-3.0, 3.0), scale(0.5, 2.0), shift(-50.0, 50.0);
    for (int n = 0; n < 200; ++n) {
        SCOPED_TRACE(n);
        T3 t = T3::Identity();
        t.Translate(shift(random), shift(random), shift(random));
        t.Rotate(FbxGeomMakeUnit(angle(random), angle(random), angle(random)), angle(random));
        t.ScaleAxes(scale(random), -scale(random), scale(random));
        t.RotateX(angle(random));
        // Both inversions work in place, so they run on copies and t stays available for the
        // products.
        T3 adjugate = t, gauss = t;
        ASSERT_TRUE(adjugate.InvertAdjugate());
        ASSERT_TRUE(gauss.Invert());
        EXPECT_TRUE(adjugate.NearEqual(gauss, 1e-9));
        T3 product;
        // Both orders are multiplied out, so the result is shown to be an inverse from either
        // side.
        t.Product(gauss, product);
        EXPECT_TRUE(product.NearEqual(T3::Identity(), 1e-9));
        gauss.Product(t, product);
        EXPECT_TRUE(product.NearEqual(T3::Identity(), 1e-9));
    }
}

TEST(GeomTransformTest, SingularTransformsFailBothInversionsUnchanged) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    T3 flat = T3::Identity();
    flat.Translate(1, 2, 3);
    // The zero scale on y flattens space onto a plane, which makes the determinant 0.
    flat.ScaleAxes(1, 0, 1);
    T3 withNaN = T3::Identity();
    withNaN.m[10] = nan;  // only the translation: the determinant alone would pass it
    for (const T3& source : {flat, withNaN}) {
        T3 a = source, g = source;
        EXPECT_FALSE(source.IsInvertible());
        EXPECT_FALSE(a.InvertAdjugate());
        EXPECT_FALSE(g.Invert());
        // Comparing bytes is needed because NaN differs from itself, so == would report a change
        // even in an untouched transform.
        EXPECT_EQ(0, std::memcmp(a.m, source.m, sizeof a.m));
        EXPECT_EQ(0, std::memcmp(g.m, source.m, sizeof g.m));
        // Inverted returns a copy of the source on failure and has no flag here, so callers who
        // need to know must ask IsInvertible or use an in-place inversion.
        EXPECT_EQ(0, std::memcmp(source.Inverted().m, source.m, sizeof a.m));
        bool ok = true;
        const T3 normals = source.NormalMatrix(&ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(0, std::memcmp(normals.m, source.m, sizeof a.m));
    }
    // The adjugate tests the determinant (1e-15 here), the elimination its pivots (1e-5 each).
    T3 tiny = T3::Diagonal(1e-5);
    // IsInvertible sides with the adjugate, so it can say no to a transform that Invert still
    // handles.
    EXPECT_FALSE(tiny.IsInvertible());
    EXPECT_FALSE(tiny.InvertAdjugate());
    EXPECT_TRUE(tiny.Invert());
    EXPECT_TRUE(tiny.NearEqual(T3::Diagonal(1e5), 1e-9));
}

TEST(GeomTransformTest, PivotingAndTranslationOfTheInverse) {
    // First column (0, 1, 0): the elimination must swap rows to go on.
    T3 swap = T3::FromAxes({4, 5, 6}, {0, 1, 0}, {1, 0, 0}, {0, 0, 2});
    ASSERT_TRUE(swap.Invert());
    // The transform maps (x, y, z) to (4 + y, 5 + x, 6 + 2z). Solving back gives x = Y - 5, y = X
    // - 4 and z = Z / 2 - 3, hence the origin (-5, -4, -3).
    EXPECT_TRUE(swap.NearEqual(T3::FromAxes({-5, -4, -3}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0.5}), 1e-15));

    T3 shift = T3::Identity();
    shift.Translate(1, 2, 3);
    EXPECT_EQ(shift.Inverted(), T3::FromAxes({-1, -2, -3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}));
    T3 identity = T3::Identity();
    ASSERT_TRUE(identity.InvertAdjugate());
    EXPECT_EQ(identity, T3::Identity());
}

TEST(GeomTransformTest, RotationsAndComposition) {
    const struct {
        const char* name;
        void (T3::*rotate)(double);
        FbxGeomPoint3d in, out;
    } kCases[] = {
        {"about Z", &T3::RotateZ, {1, 0, 0}, {0, 1, 0}},
        {"about X", &T3::RotateX, {0, 1, 0}, {0, 0, 1}},
        {"about Y", &T3::RotateY, {0, 0, 1}, {1, 0, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        T3 t = T3::Identity();
        (t.*c.rotate)(kFbxGeomHalfPi);
        ExpectTransformNear(TransformMapped(t, c.in), c.out);
        // The general rotation about the same axis agrees.
        T3 general = T3::Identity();
        // The cross product of a vector and its image a quarter turn later is the right-handed
        // axis, for example X and Y give Z.
        general.Rotate(FbxGeomMakeUnit(FbxGeomCross(c.in, c.out)), kFbxGeomHalfPi);
        EXPECT_TRUE(general.NearEqual(t, 1e-15));
    }

    // About the line through (1, 1, 0) along Z: that point stays, the origin swings round it.
    T3 aboutLine = T3::Identity();
    aboutLine.Rotate({1, 1, 0}, FbxGeomAxisZ, kFbxGeomPi);
    ExpectTransformNear(TransformMapped(aboutLine, {1, 1, 5}), {1, 1, 5});
    ExpectTransformNear(TransformMapped(aboutLine, {0, 0, 0}), {2, 2, 0});

    // Edits apply before what is there; ProductOf applies its first argument first.
    T3 moveThenTurn = T3::Identity();
    moveThenTurn.RotateZ(kFbxGeomHalfPi);
    // The translation acts first: the origin moves to (1, 0, 0), and the quarter turn then carries
    // it to (0, 1, 0).
    moveThenTurn.Translate(1, 0, 0);
    ExpectTransformNear(TransformMapped(moveThenTurn, {0, 0, 0}), {0, 1, 0});
    T3 move = T3::Identity(), turn = T3::Identity(), composed;
    move.Translate(1, 0, 0);
    turn.RotateZ(kFbxGeomHalfPi);
    T3::ProductOf(move, turn, composed);
    EXPECT_TRUE(composed.NearEqual(moveThenTurn, 1e-15));
    T3 pre = move;
    // PreMultiply puts its argument after what is there, the reverse of the edits, so the move
    // still comes first and the turn second.
    pre.PreMultiply(turn);
    EXPECT_TRUE(pre.NearEqual(moveThenTurn, 1e-15));

    // The mirror across x = 2 sends (3, 1, 1) to (1, 1, 1).
    T3 mirror = T3::Identity();
    mirror.Reflect({2, 0, 0}, FbxGeomAxisX);
    ExpectTransformNear(TransformMapped(mirror, {3, 1, 1}), {1, 1, 1});
    // A reflection reverses orientation, so the determinant is -1; mapping one point correctly
    // would not prove that.
    EXPECT_NEAR(mirror.Determinant(), -1.0, 1e-15);
}

TEST(GeomTransformTest, RotatingOneDirectionOntoAnother) {
    T3 same = T3::Identity();
    same.Translate(1, 2, 3);
    const T3 before = same;
    same.RotateOnto(FbxGeomAxisX, FbxGeomAxisX);
    // Equal directions must leave the transform exactly as it was, translation included, without
    // even a rounding change.
    EXPECT_EQ(same, before);

    T3 opposite = T3::Identity();
    // Opposite directions have a zero cross product and so no unique axis. The test accepts a half
    // turn about whichever perpendicular axis is chosen and checks only the image and the
    // determinant.
    opposite.RotateOnto(FbxGeomAxisX, -FbxGeomAxisX);
    ExpectTransformNear(TransformMapped(opposite, {1, 0, 0}), {-1, 0, 0});
    EXPECT_NEAR(opposite.Determinant(), 1.0, 1e-12);  // a half turn, not a mirror

    T3 tilted = T3::Identity();
    const FbxGeomUnitVector3d u = FbxGeomMakeUnit(1, 2, 2);
    tilted.RotateOnto(u, FbxGeomAxisZ);
    ExpectTransformNear(TransformMapped(tilted, FbxGeomToPoint(u)), {0, 0, 1});
}

TEST(GeomTransformTest, NormalMatrices) {
    T3 stretch = T3::Identity();
    stretch.Translate(5, 5, 5);
    stretch.ScaleAxes(2, 4, 1);
    bool ok = false;
    const T3 normals = stretch.NormalMatrix(&ok);
    EXPECT_TRUE(ok);
    // Normals scale by the inverse factors, 1/2 and 1/4, and the translation is dropped.
    EXPECT_TRUE(normals.NearEqual(T3::FromAxes({0, 0, 0}, {0.5, 0, 0}, {0, 0.25, 0}, {0, 0, 1}), 1e-15));

    T3 mirror = T3::Identity();
    mirror.RotateZ(0.3);
    mirror.ScaleAxes(-1, 1, 1);
    const T3 oriented = mirror.OrientedNormalMatrix(&ok);
    EXPECT_TRUE(ok);
    // The mirror has a negative determinant, so the oriented matrix is the normal matrix negated.
    // The stretch below has the positive determinant 8 and keeps its matrix unchanged.
    EXPECT_EQ(oriented, mirror.NormalMatrix() * -1.0);
    EXPECT_EQ(stretch.OrientedNormalMatrix(), normals);
}

TEST(GeomTransformTest, MappingRecords) {
    T3 t = T3::Identity();
    t.Translate(1, 0, 0);
    t.RotateZ(kFbxGeomHalfPi);

    // In place, a point is left alone; a unit line still has its direction mapped.
    FbxGeomPoint3d p = {1, 0, 0};
    // Into a separate output the same point would map to (1, 1, 0): turned to (0, 1, 0), then
    // moved by 1 along x.
    t.MapPoint(p, p);
    EXPECT_EQ(p, (FbxGeomPoint3d{1, 0, 0}));
    FbxGeomUnitLine3d line = {{1, 0, 0}, FbxGeomAxisX};
    t.MapLine(line, line);
    EXPECT_EQ(line.origin, (FbxGeomPoint3d{1, 0, 0}));
    ExpectTransformNear(FbxGeomToPoint(line.direction), {0, 1, 0});

    FbxGeomPoint4d h;
    t.MapHomogeneous({1, 0, 0, 0}, h);
    EXPECT_NEAR(h.x, 0, 1e-15);
    EXPECT_NEAR(h.y, 1, 1e-15);
    EXPECT_EQ(h.w, 0);  // a direction: no translation

    // A plane through x = 1 with normal X under a shear keeps its normal across the plane.
    T3 shear = T3::FromAxes({0, 0, 0}, {1, 0, 0}, {3, 1, 0}, {0, 0, 1});
    FbxGeomUnitLine3d plane;
    shear.MapPlane({{1, 0, 0}, FbxGeomAxisX}, plane);
    FbxGeomPoint3d inPlane;
    // The vector in the plane maps to (3, 1, 0). Mapping the normal like an ordinary vector would
    // leave it at (1, 0, 0), and the product would be 3 instead of 0.
    shear.MapVector({0, 1, 0}, inPlane);
    EXPECT_NEAR(FbxGeomDot(inPlane, plane.direction), 0.0, 1e-12);

    FbxGeomBox3d box;
    t.MapBox(FbxGeomBox3d::FromCorners({0, 0, 0}, {2, 1, 1}), box);
    // The turn sends x to 1 - y and y to x, so the extents 2 and 1 swap places.
    EXPECT_TRUE(box.NearEqual(FbxGeomBox3d::FromCorners({0, 0, 0}, {1, 2, 1}), 1e-12));
    t.MapBox(FbxGeomBox3d::Empty(), box);
    EXPECT_EQ(box, FbxGeomBox3d::Empty());

    // Rows hold the three axes and then the origin; the 99 that ends each row must not show up in
    // the result.
    const double rows[16] = {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99, 10, 11, 12, 99};
    EXPECT_EQ(T3::FromMatrix4x4(rows), T3::FromAxes({10, 11, 12}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}));
}

TEST(GeomTransformTest, LineAgainstCylinder) {
    // Parameters count in multiples of the given direction. In the tilted case the distance from
    // the axis is |7 - 2t| / sqrt(2), which equals the radius 1 at t = (7 -+ sqrt(2)) / 2. A line
    // parallel to the axis gives 0 even when it runs inside the cylinder.
    const struct {
        const char* name;
        FbxGeomLine3d line;
        FbxGeomPoint3d axisPoint;
        FbxGeomUnitVector3d axis;
        int count;
        double first, second;
    } kCases[] = {
        {"across", {{-2, 0, 7}, {1, 0, 0}}, {0, 0, 0}, FbxGeomAxisZ, 2, 1, 3},
        {"across a tilted, moved axis",
         {{3, 5, -4}, {0, 0, 2}},
         {0, 5, 0},
         FbxGeomMakeUnit(1, 0, 1),
         2,
         (7 - std::sqrt(2.0)) / 2,
         (7 + std::sqrt(2.0)) / 2},
        {"touching", {{-2, 1, 0}, {1, 0, 0}}, {0, 0, 0}, FbxGeomAxisZ, 1, 2, 0},
        {"along the axis", {{0.5, 0, 0}, {0, 0, 1}}, {0, 0, 0}, FbxGeomAxisZ, 0, 0, 0},
        {"passing by", {{-2, 3, 0}, {1, 0, 0}}, {0, 0, 0}, FbxGeomAxisZ, 0, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        double parameters[2] = {-7, -7};
        ASSERT_EQ(FbxIntersectLineCylinder(c.line, c.axisPoint, c.axis, 1.0, parameters), c.count);
        // Only as many parameters as the count are checked, in ascending order; the other entries
        // carry no meaning.
        if (c.count >= 1) {
            EXPECT_NEAR(parameters[0], c.first, 1e-9);
        }
        if (c.count == 2) {
            EXPECT_NEAR(parameters[1], c.second, 1e-9);
        }
    }
}

}  // namespace
}  // namespace orvan
