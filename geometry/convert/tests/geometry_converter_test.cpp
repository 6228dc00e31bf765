/*
 * Tests the converter's exchange of U and V on NURBS grids, blend shape targets, cluster indices
 * and 2-D curve points. The fixture keeps one manager per test and builds a grid whose two
 * directions differ in size, order, step, form and knots, so a half-done exchange shows. The flip
 * tests compare the returned copy with values worked out from the source, and several also check
 * that the source kept its own. Objects a test does not destroy are left to the manager, which
 * TearDown destroys.
 */
#include "geometry/convert/geometry_converter.h"

#include <gtest/gtest.h>

#include <vector>

#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/nurbs.h"
#include "geometry/nurbs_curve.h"
#include "geometry/nurbs_surface.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "nodes/node.h"
#include "scene/manager.h"
#include "scene/scene.h"

namespace orvan {
namespace {

// Point (u, v) of the test grids is (u, v, 10u + v, weight 1 + u), so a
// point says where it came from.
FbxVector4 GridPoint(int u, int v) { return FbxVector4(u, v, 10.0 * u + v, 1.0 + u); }

// Exact comparison is enough, weight included: the test coordinates are small whole numbers, which
// doubles hold exactly, and points are moved, not recomputed.
bool Same(const FbxVector4& a, const FbxVector4& b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

class GeometryConverterTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
    }
    void TearDown() override { mManager->Destroy(); }

    /// A U count x V count grid of orders 3 and 2, steps 4 and 5, open in U
    /// and closed in V, with distinct knots and U multiplicities.
    template <typename Surface, typename Form>
    Surface* Grid(int uCount, int vCount) {
        Surface* s = Surface::CreateInManager(mManager, "grid");
        // A fatal gtest assertion can only stand in a function returning void, hence EXPECT here.
        EXPECT_NE(s, nullptr);
        s->SetOrder(3, 2);
        // The forms are cast from numbers because the two surface classes have separate enums. For
        // FbxNurbs 2 is open and 1 is closed, as the swap test reads back.
        EXPECT_TRUE(s->InitControlPoints(uCount, static_cast<Form>(2), vCount, static_cast<Form>(1)));
        s->SetStep(4, 5);
        // U runs fastest: in a 3 x 2 grid point (2, 1) is stored at 1 x 3 + 2 = 5 and holds (2, 1,
        // 21, 3).
        for (int v = 0; v < vCount; ++v)
            for (int u = 0; u < uCount; ++u) s->SetControlPointAt(GridPoint(u, v), v * uCount + u);
        // The knots are filled last because their counts are read from the surface. U starts at 0
        // and V at 100, so the vectors cannot be taken for each other.
        for (int i = 0; i < s->GetUKnotCount(); ++i) s->GetUKnotVector()[i] = i;
        for (int i = 0; i < s->GetVKnotCount(); ++i) s->GetVKnotVector()[i] = 100.0 + i;
        return s;
    }

    // A null vector gives an empty list, so two absent vectors would compare equal; the swap test
    // therefore first asserts that its lists are not empty.
    static std::vector<double> Knots(const double* knots, int count) {
        return knots ? std::vector<double>(knots, knots + count) : std::vector<double>();
    }

    FbxManager* mManager = nullptr;
};

TEST_F(GeometryConverterTest, WithoutFlagsTheNurbsCopyIsEqualAndSeparate) {
    FbxNurbs* nurbs = Grid<FbxNurbs, FbxNurbs::EType>(3, 2);
    FbxGeometryConverter converter(mManager);
    FbxNurbs* copy = converter.FlipNurbs(nurbs, false, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, nurbs);
    // The source is named "grid": FlipNurbs does not carry the name over, while FlipNurbsSurface
    // does.
    EXPECT_STREQ(copy->GetName(), "");
    EXPECT_EQ(copy->GetUCount(), 3);
    EXPECT_EQ(copy->GetVCount(), 2);
    EXPECT_EQ(copy->GetUOrder(), 3);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(Same(copy->GetControlPointAt(i), nurbs->GetControlPointAt(i))) << i;
    EXPECT_EQ(Knots(copy->GetVKnotVector(), copy->GetVKnotCount()),
              Knots(nurbs->GetVKnotVector(), nurbs->GetVKnotCount()));
    copy->Destroy();

    EXPECT_EQ(converter.FlipNurbs(nullptr, true, true), nullptr);
    EXPECT_EQ(FbxGeometryConverter(nullptr).FlipNurbs(nurbs, true, false), nullptr);
}

TEST_F(GeometryConverterTest, SwapExchangesTheGridAndLeavesTheSourceAlone) {
    FbxNurbs* nurbs = Grid<FbxNurbs, FbxNurbs::EType>(3, 2);
    // After the exchange this 2 must turn up at the same place in V, and U must show the 1 that V
    // had.
    nurbs->GetUMultiplicityVector()[1] = 2;
    const std::vector<double> uKnots = Knots(nurbs->GetUKnotVector(), nurbs->GetUKnotCount());
    const std::vector<double> vKnots = Knots(nurbs->GetVKnotVector(), nurbs->GetVKnotCount());
    ASSERT_FALSE(uKnots.empty());
    ASSERT_FALSE(vKnots.empty());

    FbxGeometryConverter converter(mManager);
    FbxNurbs* copy = converter.FlipNurbs(nurbs, true, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetUCount(), 2);
    EXPECT_EQ(copy->GetVCount(), 3);
    EXPECT_EQ(copy->GetUOrder(), 2);
    EXPECT_EQ(copy->GetVOrder(), 3);
    EXPECT_EQ(copy->GetUStep(), 5);
    EXPECT_EQ(copy->GetVStep(), 4);
    EXPECT_EQ(copy->GetNurbsUType(), FbxNurbs::eClosed);
    EXPECT_EQ(copy->GetNurbsVType(), FbxNurbs::eOpen);
    ASSERT_EQ(copy->GetControlPointsCount(), 6);
    // New point (u', v') is the old point (v', u').
    for (int v = 0; v < 3; ++v)
        for (int u = 0; u < 2; ++u) {
            // New point (0, 1) sits at 1 x 2 + 0 = 2 and must be GridPoint(1, 0) = (1, 0, 10, 2),
            // which the source holds at index 1.
            SCOPED_TRACE(::testing::Message() << u << "," << v);
            EXPECT_TRUE(Same(copy->GetControlPointAt(v * 2 + u), GridPoint(v, u)));
        }
    EXPECT_EQ(Knots(copy->GetUKnotVector(), copy->GetUKnotCount()), vKnots);
    EXPECT_EQ(Knots(copy->GetVKnotVector(), copy->GetVKnotCount()), uKnots);
    ASSERT_NE(copy->GetVMultiplicityVector(), nullptr);
    EXPECT_EQ(copy->GetVMultiplicityVector()[1], 2);
    EXPECT_EQ(copy->GetUMultiplicityVector()[1], 1);

    EXPECT_EQ(nurbs->GetUCount(), 3);
    // An exchange done in place would have left GridPoint(0, 1) here.
    EXPECT_TRUE(Same(nurbs->GetControlPointAt(1), GridPoint(1, 0)));
    EXPECT_EQ(Knots(nurbs->GetUKnotVector(), nurbs->GetUKnotCount()), uKnots);
    copy->Destroy();
}

TEST_F(GeometryConverterTest, ClusterIndicesFollowTheExchangeOnTheCopyOnly) {
    FbxNurbs* nurbs = Grid<FbxNurbs, FbxNurbs::EType>(3, 2);
    FbxSkin* skin = FbxSkin::Create(mManager, "skin");
    FbxCluster* cluster = FbxCluster::Create(mManager, "cluster");
    ASSERT_TRUE(skin && cluster);
    // Indices 0 and 5 are the grid's first and last points, which a transposition leaves in place;
    // 1 and 4 have to move.
    for (int index : {0, 1, 4, 5}) cluster->AddControlPointIndex(index, 1.0);
    ASSERT_TRUE(skin->AddCluster(cluster));
    ASSERT_GE(nurbs->AddDeformer(skin), 0);

    FbxGeometryConverter converter(mManager);
    // The third argument alone renumbers the clusters as if the grid were exchanged, without
    // exchanging it.
    FbxNurbs* copy = converter.FlipNurbs(nurbs, false, true);
    ASSERT_NE(copy, nullptr);
    auto* copySkin = static_cast<FbxSkin*>(copy->GetDeformer(0, FbxDeformer::eSkin));
    ASSERT_NE(copySkin, nullptr);
    ASSERT_NE(copySkin, skin);
    FbxCluster* copyCluster = copySkin->GetCluster(0);
    ASSERT_NE(copyCluster, nullptr);
    ASSERT_EQ(copyCluster->GetControlPointIndicesCount(), 4);
    // d / 3 + 2 x (d mod 3): 0 -> 0, 1 -> 2, 4 -> 3, 5 -> 5.
    const int expected[] = {0, 2, 3, 5};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(copyCluster->GetControlPointIndices()[i], expected[i]) << i;
    // If the copy shared its cluster with the source, this entry would now be 3.
    EXPECT_EQ(cluster->GetControlPointIndices()[2], 4);
    // Without the exchange the grid itself stays.
    EXPECT_EQ(copy->GetUCount(), 3);
    copy->Destroy();
}

TEST_F(GeometryConverterTest, TargetShapesAreTransposedWithTheGrid) {
    FbxNurbs* nurbs = Grid<FbxNurbs, FbxNurbs::EType>(3, 2);
    FbxShape* shape = FbxShape::Create(mManager, "target");
    ASSERT_NE(shape, nullptr);
    // The target has one point for each of the 3 x 2 grid points, in the same U-first order, so
    // the same transposition fits both.
    ASSERT_TRUE(shape->InitControlPoints(6));
    for (int v = 0; v < 2; ++v)
        for (int u = 0; u < 3; ++u) shape->SetControlPointAt(GridPoint(u, v), v * 3 + u);
    FbxBlendShape* blendShape = FbxBlendShape::Create(mManager, "blend");
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(mManager, "channel");
    ASSERT_TRUE(blendShape && channel);
    ASSERT_TRUE(blendShape->AddChannel(channel));
    ASSERT_GE(nurbs->AddDeformer(blendShape), 0);
    ASSERT_TRUE(channel->AddTargetShape(shape));

    // The converter is a temporary that ends with this statement, so the copy has to live on
    // without it.
    FbxNurbs* copy = FbxGeometryConverter(mManager).FlipNurbs(nurbs, true, false);
    ASSERT_NE(copy, nullptr);
    FbxShape* moved = copy->GetShape(0, 0, 0);
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(moved, shape);
    for (int v = 0; v < 3; ++v)
        for (int u = 0; u < 2; ++u) EXPECT_TRUE(Same(moved->GetControlPointAt(v * 2 + u), GridPoint(v, u))) << u << "," << v;
    EXPECT_TRUE(Same(shape->GetControlPointAt(1), GridPoint(1, 0)));
    copy->Destroy();
}

TEST_F(GeometryConverterTest, SurfaceCopyKeepsItsNameAndJoinsTheFirstNode) {
    FbxScene* scene = FbxScene::Create(mManager, "scene");
    FbxNode* node = FbxNode::Create(scene, "node");
    auto* surface = Grid<FbxNurbsSurface, FbxNurbsSurface::ENurbsType>(3, 2);
    ASSERT_TRUE(scene && node && surface);
    surface->SetName("surface");
    node->SetNodeAttribute(surface);

    FbxGeometryConverter converter(mManager);
    FbxNurbsSurface* copy = converter.FlipNurbsSurface(surface, true, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName(), "surface");
    EXPECT_EQ(copy->GetUCount(), 2);
    EXPECT_EQ(copy->GetVOrder(), 3);
    EXPECT_TRUE(Same(copy->GetControlPointAt(1), GridPoint(0, 1)));
    // The copy is added behind the source: the node has two attributes, but its default one is
    // still the source.
    EXPECT_EQ(node->GetNodeAttributeCount(), 2);
    EXPECT_EQ(node->GetNodeAttribute(), surface);
    EXPECT_EQ(copy->GetNode(0), node);
    copy->Destroy();
    // Destroying the copy must also take it off the node.
    EXPECT_EQ(node->GetNodeAttributeCount(), 1);
    EXPECT_EQ(node->GetNodeAttribute(), surface);

    // Without flags the copy stays off the node.
    copy = converter.FlipNurbsSurface(surface, false, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(node->GetNodeAttributeCount(), 1);
    EXPECT_EQ(copy->GetUCount(), 3);
    copy->Destroy();
}

TEST_F(GeometryConverterTest, TransposeAndCurveSwapRefuseWhatDoesNotFit) {
    FbxGeometryConverter converter(mManager);
    FbxShape* shape = FbxShape::Create(mManager, "s");
    ASSERT_TRUE(shape->InitControlPoints(5));
    for (int i = 0; i < 5; ++i) shape->SetControlPointAt(FbxVector4(i, 0, 0, 1), i);
    converter.TransposeControlPoints(shape, 3, 2);  // 6 points asked of 5
    // The refusal has to be whole: each x still equals its index, so nothing was half moved.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(shape->GetControlPointAt(i)[0], i);
    converter.TransposeControlPoints(nullptr, 3, 2);

    FbxNurbsCurve* curve = FbxNurbsCurve::CreateInManager(mManager, "c");
    curve->SetOrder(2);
    ASSERT_TRUE(curve->InitControlPoints(2, FbxNurbsCurve::eOpen));
    curve->SetControlPointAt(FbxVector4(1, 2, 3, 1), 0);
    curve->SetDimension(3);
    // With dimension 3 the point stays; with dimension 2 x and y change places while z and weight
    // stay. The call returns false both times, so the points, not the return value, tell the two
    // cases apart.
    EXPECT_FALSE(converter.SwapCurveUV(curve));
    EXPECT_TRUE(Same(curve->GetControlPointAt(0), FbxVector4(1, 2, 3, 1)));
    curve->SetDimension(2);
    EXPECT_FALSE(converter.SwapCurveUV(curve));
    EXPECT_TRUE(Same(curve->GetControlPointAt(0), FbxVector4(2, 1, 3, 1)));
    EXPECT_FALSE(converter.SwapCurveUV(nullptr));
}

}  // namespace
}  // namespace orvan
