/*
 * Tests trimmed surfaces together with the boundaries and curves they are made of. Helpers build
 * curves from point lists, join curves into boundaries and read the regions back as a list of
 * sizes. The tests go from the region table, through validity and geometry checks on single
 * boundaries, to whole surfaces, their control points and their copies. The sweep at the end
 * repeats copying and line tessellation under its own managers. Boundaries belong to regions by
 * their order in the surface, so the order of the AddBoundary calls matters throughout.
 */
#include "geometry/trim_nurbs_surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "geometry/boundary.h"
#include "geometry/mesh.h"
#include "geometry/nurbs_curve.h"
#include "geometry/nurbs_surface.h"
#include "geometry/tests/allocation_sweep.h"
#include "nodes/line.h"
#include "io/status.h"
#include "scene/manager.h"

namespace orvan {
namespace {

class TrimNurbsSurfaceTest : public ::testing::Test {
protected:
    // Each test starts with an empty trimmed surface; both assertions are fatal, so no test body
    // runs without one.
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mTrim = FbxTrimNurbsSurface::CreateInManager(mManager, "trim");
        ASSERT_NE(mTrim, nullptr);
    }
    void TearDown() override { mManager->Destroy(); }

    /// A 2-D curve through the points; clamped (knots 0 and 1 repeated
    /// `order` times around none) for an open curve of `order` points.
    FbxNurbsCurve* Curve(const std::vector<FbxVector4>& points, FbxNurbsCurve::EType form = FbxNurbsCurve::eOpen,
                         int dimension = 2) {
        FbxNurbsCurve* curve = FbxNurbsCurve::CreateInManager(mManager, "curve");
        EXPECT_NE(curve, nullptr);
        // The order equals the number of points, so an open curve is a single span and has twice
        // as many knots as points. Two points give the knots 0, 0, 1, 1, which pins the ends of
        // the curve to its first and last points.
        const int order = static_cast<int>(points.size());
        curve->SetOrder(order);
        curve->SetDimension(dimension);
        EXPECT_TRUE(curve->InitControlPoints(order, form));
        for (int i = 0; i < order; ++i) curve->SetControlPointAt(points[i], i);
        for (int i = 0; i < curve->GetKnotCount(); ++i) curve->GetKnotVector()[i] = i < order ? 0.0 : 1.0;
        return curve;
    }
    FbxBoundary* Boundary(const std::vector<FbxNurbsCurve*>& curves) {
        FbxBoundary* boundary = FbxBoundary::CreateInManager(mManager, "boundary");
        EXPECT_NE(boundary, nullptr);
        // The curves are added in the order given, and that is the order in which the loop is
        // walked.
        for (FbxNurbsCurve* curve : curves) EXPECT_TRUE(boundary->AddCurve(curve));
        return boundary;
    }
    /// The unit square as one closed curve, counter-clockwise unless reversed.
    FbxBoundary* Square(bool reversed = false) {
        // Four corners are enough: the closed form joins the last to the first without repeating
        // it.
        std::vector<FbxVector4> points = {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}};
        // Read backwards the corners are (0, 1), (1, 1), (1, 0), (0, 0). Point 2 has X = 1 in both
        // directions, which the copy test relies on.
        if (reversed) points = {points[3], points[2], points[1], points[0]};
        return Boundary({Curve(points, FbxNurbsCurve::eClosed)});
    }
    std::vector<int> Table() const {
        std::vector<int> table;
        // Turns the stored table of last positions into sizes: [1, 4] reads as 2 and 3.
        for (int r = 0; r < mTrim->GetTrimRegionCount(); ++r) table.push_back(mTrim->GetBoundaryCount(r));
        return table;
    }

    FbxManager* mManager = nullptr;
    FbxTrimNurbsSurface* mTrim = nullptr;
};

TEST_F(TrimNurbsSurfaceTest, BoundariesFormRegionsAndRegionsRebuildFromTheirFlags) {
    std::vector<FbxBoundary*> boundaries;
    // Empty boundaries will do here, since adding one does not ask whether it is valid.
    for (int i = 0; i < 5; ++i) boundaries.push_back(Boundary({}));
    EXPECT_TRUE(mTrim->AddBoundary(boundaries[0]));
    EXPECT_TRUE(mTrim->AddBoundary(boundaries[1]));
    // No region has to be opened for the first two boundaries. This call makes the next one start
    // a second region.
    mTrim->BeginTrimRegion();
    for (int i = 2; i < 5; ++i) EXPECT_TRUE(mTrim->AddBoundary(boundaries[i]));
    mTrim->EndTrimRegion();
    EXPECT_EQ(Table(), (std::vector<int>{2, 3}));  // the table [1, 4]
    // Adding sets the flag: the first boundary of each region, at positions 0 and 2, is the outer
    // one.
    const bool outer[5] = {true, false, true, false, false};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(boundaries[i]->OuterBoundary.Get(), outer[i]) << i;
    EXPECT_EQ(mTrim->GetBoundary(0, 1), boundaries[2]);
    EXPECT_EQ(mTrim->GetBoundary(2, 0), boundaries[2]);  // past its region into the next
    // Index 3 of region 1 is position 3 + 1 + 1 = 5, one past the last of the five boundaries.
    EXPECT_EQ(mTrim->GetBoundary(3, 1), nullptr);
    EXPECT_EQ(mTrim->GetBoundaryAt(4), boundaries[4]);
    EXPECT_EQ(mTrim->GetBoundaryTotalCount(), 5);

    // Refusals change nothing.
    EXPECT_FALSE(mTrim->AddBoundary(nullptr));
    EXPECT_FALSE(mTrim->AddBoundary(boundaries[3]));
    EXPECT_EQ(Table(), (std::vector<int>{2, 3}));
    // The two values lie just outside the valid regions 0 and 1.
    for (int region : {-1, 2}) {
        SCOPED_TRACE(region);
        EXPECT_EQ(mTrim->GetBoundaryCount(region), -1);
        EXPECT_EQ(mTrim->GetBoundary(0, region), nullptr);
        EXPECT_FALSE(mTrim->IsValidRegion(region));
    }
    EXPECT_EQ(mTrim->GetBoundary(-1, 0), nullptr);
    // The position is INT32_MAX + 2, which does not fit an int; the lookup must give null and not
    // wrap round to a negative value.
    EXPECT_EQ(mTrim->GetBoundary(INT32_MAX, 1), nullptr);

    // No flag marks the first boundary as outer, yet something must open region 0, so the rebuild
    // sets that flag itself. The result is the same 2 and 3.
    const bool flags[5] = {false, false, true, false, false};
    for (int i = 0; i < 5; ++i) boundaries[i]->OuterBoundary.Set(flags[i]);
    mTrim->RebuildRegions();
    EXPECT_EQ(Table(), (std::vector<int>{2, 3}));
    EXPECT_TRUE(boundaries[0]->OuterBoundary.Get());
    // Destroying a boundary takes it out of the list, but the region table still counts it until
    // RebuildRegions runs.
    boundaries[4]->Destroy();
    mTrim->RebuildRegions();
    EXPECT_EQ(Table(), (std::vector<int>{2, 2}));  // false, false, true, false: [1, 3]

    mTrim->ClearBoundaries();
    EXPECT_EQ(mTrim->GetTrimRegionCount(), 0);
    EXPECT_EQ(mTrim->GetBoundaryTotalCount(), 0);
    // After clearing, a new boundary starts a region without a call to BeginTrimRegion.
    FbxBoundary* next = Boundary({});
    EXPECT_TRUE(mTrim->AddBoundary(next));
    EXPECT_TRUE(next->OuterBoundary.Get());
}

TEST_F(TrimNurbsSurfaceTest, BoundaryValidityFollowsCurveFormsDimensionsAndJoins) {
    const FbxVector4 a(0, 0, 0, 1), b(1, 0, 0, 1), c(1, 1, 0, 1);
    // A boundary is either one closed or periodic curve, or several open ones; a closed curve
    // cannot share the loop with others, and all curves must be two-dimensional.
    const struct {
        const char* what;
        std::vector<FbxNurbsCurve*> curves;
        bool valid;
    } kCases[] = {
        {"no curve", {}, false},
        {"one closed", {Curve({a, b, c}, FbxNurbsCurve::eClosed)}, true},
        {"one periodic", {Curve({a, b, c}, FbxNurbsCurve::ePeriodic)}, true},
        {"one open", {Curve({a, b, c})}, false},
        {"three open", {Curve({a, b}), Curve({b, c}), Curve({c, a})}, true},
        {"open and closed", {Curve({a, b}), Curve({b, a}, FbxNurbsCurve::eClosed)}, false},
        {"a 3-D curve", {Curve({a, b}), Curve({b, c}, FbxNurbsCurve::eOpen, 3), Curve({c, a})}, false},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        // The false argument leaves out the comparison of end points, so only forms and dimensions
        // decide here.
        EXPECT_EQ(Boundary(k.curves)->IsValid(false), k.valid);
    }

    // The first curve ends at X = 1 and the second starts at 1 plus the shift. A gap of 1e-7
    // passes as a join and 1e-3 does not, so the tolerance lies between them.
    const struct {
        double shift;
        bool valid;
    } kShifts[] = {{0.0, true}, {1e-7, true}, {1e-3, false}};
    for (const auto& k : kShifts) {
        SCOPED_TRACE(k.shift);
        const FbxVector4 moved(1 + k.shift, 0, 0, 1);
        FbxBoundary* loop = Boundary({Curve({a, b}), Curve({moved, c}), Curve({c, a})});
        EXPECT_EQ(loop->IsValid(true), k.valid);
        // Without the continuity check even the widest of these gaps is accepted.
        EXPECT_TRUE(loop->IsValid(false));
    }
    // Unclamped neighbours are not compared.
    FbxNurbsCurve* loose = Curve({FbxVector4(5, 5, 0, 1), c});
    // The knots become -1, 0, 1, 1. The start is no longer clamped, so the curve need not begin at
    // its first point, and the distance from (1, 0) to (5, 5) says nothing about a gap.
    loose->GetKnotVector()[0] = -1.0;
    EXPECT_TRUE(Boundary({Curve({a, b}), loose, Curve({c, a})})->IsValid(true));
}

TEST_F(TrimNurbsSurfaceTest, OrientationAndInsideTestsOfTheControlPolygon) {
    // The same corners in opposite order must give opposite answers.
    EXPECT_TRUE(Square()->IsCounterclockwise());
    EXPECT_FALSE(Square(true)->IsCounterclockwise());
    const FbxVector4 p(2, 0, 0, 1), q(2, 1, 0, 1), r(2, 2, 0, 1);
    EXPECT_FALSE(Boundary({Curve({p, q, r}, FbxNurbsCurve::eClosed)})->IsCounterclockwise());  // one x
    EXPECT_FALSE(Boundary({})->IsCounterclockwise());
    EXPECT_FALSE(Boundary({Curve({p, q})})->IsCounterclockwise());  // too few points
    // A first curve without points: the polygon starts at the next one's.
    FbxNurbsCurve* none = FbxNurbsCurve::CreateInManager(mManager, "none");
    FbxBoundary* late = Boundary({none, Curve({{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}})});
    EXPECT_TRUE(late->IsCounterclockwise());
    EXPECT_EQ(late->ComputePointInside()[3], 0.0);

    // An open curve that repeats its first corner to close the outline.
    FbxBoundary* square = Boundary({Curve({{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}, {0, 0, 0, 1}})});
    // One point inside, one to the right and one above, so both axes are tested.
    EXPECT_TRUE(square->IsPointInControlHull(FbxVector4(0.5, 0.5, 0, 1)));
    EXPECT_FALSE(square->IsPointInControlHull(FbxVector4(1.5, 0.5, 0, 1)));
    EXPECT_FALSE(square->IsPointInControlHull(FbxVector4(0.5, 1.5, 0, 1)));
    const FbxVector4 inside = square->ComputePointInside();
    // From the corner (0, 0) the point moves 0.01 along the diagonal between the two edges that
    // meet there, which is 0.01 * sqrt(0.5), or about 0.00707, on each axis.
    EXPECT_NEAR(inside[0], 0.01 * std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(inside[1], 0.01 * std::sqrt(0.5), 1e-12);
    EXPECT_TRUE(square->IsPointInControlHull(inside));
    // Started at the inner corner of an L, the tangents point out of it: the
    // point steps the other way.
    FbxBoundary* ell = Boundary({Curve({{1, 1, 0, 1}, {1, 2, 0, 1}, {0, 2, 0, 1}, {0, 0, 0, 1}, {2, 0, 0, 1},
                                        {2, 1, 0, 1}, {1, 1, 0, 1}})});
    const FbxVector4 corner = ell->ComputePointInside();
    // The edges at (1, 1) lead to (1, 2) and (2, 1), so their diagonal points into the notch of
    // the L. Stepping the other way gives about 0.99293 on both axes, which is inside.
    EXPECT_NEAR(corner[0], 1 - 0.01 * std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(corner[1], 1 - 0.01 * std::sqrt(0.5), 1e-12);
    EXPECT_TRUE(ell->IsPointInControlHull(corner));
    // With a single point there is no direction to step in, and the point itself comes back
    // exactly.
    FbxBoundary* single = Boundary({Curve({{3, 4, 0, 1}})});
    EXPECT_TRUE(single->ComputePointInside().IsNearlyEqual(FbxVector4(3, 4, 0, 1), 0.0));

    // The diagonals cross at (0.5, 0.5); the next pair is parallel. The last two use a vertical
    // segment, which has no finite slope: at X = 0.5 it crosses the other, while at X = 2 it
    // passes beyond its end.
    EXPECT_TRUE(FbxBoundary::SegmentsIntersect({0, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}));
    EXPECT_FALSE(FbxBoundary::SegmentsIntersect({0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}));
    EXPECT_TRUE(FbxBoundary::SegmentsIntersect({0.5, 0, 0, 1}, {0.5, 2, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}));
    EXPECT_FALSE(FbxBoundary::SegmentsIntersect({2, 0, 0, 1}, {2, 2, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}));
}

TEST_F(TrimNurbsSurfaceTest, RegionsNeedACounterclockwiseOutlineValidBoundariesAndASurface) {
    // With no regions there is nothing to fail, so an empty trimmed surface is valid even without
    // a NURBS surface.
    EXPECT_TRUE(mTrim->IsValid());
    ASSERT_TRUE(mTrim->AddBoundary(Square()));
    EXPECT_FALSE(mTrim->IsValid());  // no surface yet
    FbxNurbsSurface* surface = FbxNurbsSurface::CreateInManager(mManager, "surface");
    ASSERT_NE(surface, nullptr);
    mTrim->SetNurbsSurface(surface);
    EXPECT_EQ(mTrim->GetNurbsSurface(), surface);
    EXPECT_TRUE(mTrim->IsValid());
    ASSERT_TRUE(mTrim->AddBoundary(Square(true)));  // holes keep any orientation
    EXPECT_TRUE(mTrim->IsValidRegion(0));
    // One boundary without curves makes its whole region invalid, although the outline and the
    // first hole are still good.
    ASSERT_TRUE(mTrim->AddBoundary(Boundary({})));
    EXPECT_FALSE(mTrim->IsValid());

    FbxTrimNurbsSurface* clockwise = FbxTrimNurbsSurface::CreateInManager(mManager, "cw");
    // Both trimmed surfaces use the same NURBS surface, so only the clockwise outline can make
    // this one invalid.
    clockwise->SetNurbsSurface(surface);
    ASSERT_TRUE(clockwise->AddBoundary(Square(true)));
    EXPECT_FALSE(clockwise->IsValid());
    clockwise->SetNurbsSurface(nullptr);
    EXPECT_EQ(clockwise->GetNurbsSurface(), nullptr);
}

TEST_F(TrimNurbsSurfaceTest, ControlPointsAreThoseOfTheSurface) {
    FbxStatus status;
    EXPECT_EQ(mTrim->GetControlPointsCount(), 0);
    EXPECT_EQ(mTrim->GetControlPoints(&status), nullptr);
    // Without a surface the null result comes with an error, so it can be told from a plain empty
    // answer.
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_STREQ(status.GetErrorString(), "Unknown error");
    mTrim->SetControlPointAt(FbxVector4(1, 2, 3, 1), FbxVector4(0, 0, 1, 0), 0);  // nothing to set

    FbxNurbsSurface* surface = FbxNurbsSurface::CreateInManager(mManager, "surface");
    // Two by two points, so the valid indices are 0 to 3 and the set below writes the last one.
    ASSERT_TRUE(surface->InitControlPoints(2, FbxNurbsSurface::eOpen, 2, FbxNurbsSurface::eOpen));
    surface->InitNormals();
    mTrim->SetNurbsSurface(surface);
    mTrim->SetControlPointAt(FbxVector4(1, 2, 3, 1), FbxVector4(0, 0, 1, 0), 3);
    EXPECT_EQ(mTrim->GetControlPointsCount(), 4);
    // The very same array is returned, not a copy. The status still held the earlier error, so
    // code 0 shows that the call clears it.
    EXPECT_EQ(mTrim->GetControlPoints(&status), surface->GetControlPoints());
    EXPECT_EQ(status.GetCode(), 0);
    EXPECT_EQ(surface->GetControlPointAt(3)[1], 2.0);
    // This sizes the trimmed surface's own array, which none of the forwarding calls read.
    ASSERT_TRUE(mTrim->InitControlPoints(7));  // its own points stay apart
    EXPECT_EQ(surface->GetControlPointsCount(), 4);
}

TEST_F(TrimNurbsSurfaceTest, ACopyHoldsEveryBoundaryItsRegionsName) {
    mTrim->SetFlipNormals(true);
    ASSERT_TRUE(mTrim->AddBoundary(Square()));
    ASSERT_TRUE(mTrim->AddBoundary(Square(true)));
    // Two regions of unequal size, 2 and 1, so a copy that mixed up the region borders would show.
    mTrim->BeginTrimRegion();
    ASSERT_TRUE(mTrim->AddBoundary(Square()));

    FbxTrimNurbsSurface* copy = FbxTrimNurbsSurface::CreateInManager(mManager, "copy");
    // The target starts with a boundary of its own. Copying must replace it, which is why the
    // total below is 3 and not 4.
    ASSERT_TRUE(copy->AddBoundary(Square()));
    copy->Copy(*mTrim);
    EXPECT_TRUE(copy->GetFlipNormals());
    ASSERT_EQ(copy->GetTrimRegionCount(), 2);
    EXPECT_EQ(copy->GetBoundaryCount(0), 2);
    EXPECT_EQ(copy->GetBoundaryCount(1), 1);
    EXPECT_EQ(copy->GetBoundaryTotalCount(), 3);
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < copy->GetBoundaryCount(r); ++i) {
            SCOPED_TRACE(r * 10 + i);
            FbxBoundary* boundary = copy->GetBoundary(i, r);
            ASSERT_NE(boundary, nullptr);
            // Boundaries and their curves must both be new objects, or editing the copy would
            // change the source.
            EXPECT_NE(boundary, mTrim->GetBoundary(i, r));
            EXPECT_EQ(boundary->OuterBoundary.Get(), i == 0);
            ASSERT_EQ(boundary->GetCurveCount(), 1);
            EXPECT_NE(boundary->GetCurve(0), mTrim->GetBoundary(i, r)->GetCurve(0));
            // Shows that the control points came along with the curves.
            EXPECT_EQ(boundary->GetCurve(0)->GetControlPointAt(2)[0], 1.0);
        }
    EXPECT_EQ(mTrim->GetBoundaryTotalCount(), 3);

    // Copies from other classes change nothing.
    FbxMesh* mesh = FbxMesh::CreateInManager(mManager, "mesh");
    // A source of another class is refused before anything is cleared, so the three boundaries
    // survive.
    copy->Copy(*mesh);
    EXPECT_EQ(copy->GetBoundaryTotalCount(), 3);
    FbxBoundary* boundary = copy->GetBoundaryAt(0);
    boundary->Copy(*mesh);
    EXPECT_EQ(boundary->GetCurveCount(), 1);
    // Copying a single boundary drops its one curve and brings none, so the surface's copy has to
    // fetch the curves separately.
    boundary->Copy(*copy->GetBoundaryAt(1));
    EXPECT_EQ(boundary->GetCurveCount(), 0);  // a boundary's copy leaves the curves behind
}

// Whatever allocation fails, a copied trimmed surface's regions reach only
// boundaries it holds, and a tessellated line is whole or not there.
TEST(TrimNurbsSurfaceSweepTest, CopiesAndLinesSurviveEveryFailedAllocation) {
    testing::SweepAllocations(
        400, 13,
        [](FbxManager* manager) -> FbxTrimNurbsSurface* {
            FbxTrimNurbsSurface* source = FbxTrimNurbsSurface::CreateInManager(manager, "source");
            FbxTrimNurbsSurface* copy = FbxTrimNurbsSurface::CreateInManager(manager, "copy");
            FbxBoundary* outline = FbxBoundary::CreateInManager(manager, "outline");
            FbxBoundary* hole = FbxBoundary::CreateInManager(manager, "hole");
            FbxNurbsCurve* curve = FbxNurbsCurve::CreateInManager(manager, "curve");
            // Null means that this attempt could not be set up because an allocation failed.
            if (!source || !copy || !outline || !hole || !curve) return nullptr;
            curve->SetOrder(2);
            if (!curve->InitControlPoints(3, FbxNurbsCurve::eClosed)) return nullptr;
            // The points are (0, 0), (1, 1) and (2, 4), which do not lie on one line.
            for (int i = 0; i < 3; ++i) curve->SetControlPointAt(FbxVector4(i, i * i, 0, 1), i);
            // Evenly rising knots 0, 1, 2 and so on.
            for (int i = 0; i < curve->GetKnotCount(); ++i) curve->GetKnotVector()[i] = i;
            if (!outline->AddCurve(curve) || !source->AddBoundary(outline) || !source->AddBoundary(hole))
                return nullptr;
            FbxLine* line = curve->TessellateCurve(3);
            // A line that exists must have one index for each point and end at the last point; a
            // partly built one would break one of the two.
            if (line && (line->GetControlPointsCount() != line->GetIndexArraySize() ||
                         line->GetEndPointAt(0) != line->GetControlPointsCount() - 1))
                return nullptr;
            // The copy runs even when the line could not be made, so its own allocations are
            // exercised either way.
            copy->Copy(*source);
            return line ? copy : nullptr;
        },
        [](FbxManager*, FbxTrimNurbsSurface* copy) {
            // Adding up the region sizes must give the number of boundaries held, with a boundary
            // behind each position. A table that ran ahead of the list would fail one of the
            // checks.
            int named = 0;
            for (int r = 0; r < copy->GetTrimRegionCount(); ++r)
                for (int i = 0; i < copy->GetBoundaryCount(r); ++i, ++named)
                    EXPECT_NE(copy->GetBoundary(i, r), nullptr);
            EXPECT_EQ(named, copy->GetBoundaryTotalCount());
        });
}

}  // namespace
}  // namespace orvan
