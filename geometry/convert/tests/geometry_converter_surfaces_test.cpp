/*
 * Converts patches, NURBS surfaces and NURBS into one another, given the geometry, its node or the
 * whole scene, and checks the results. SetUp fills mFixture with a scene whose patch and NURBS
 * surface carry skins and shapes; the tests convert these, or small patches made by Patch.
 * Expected knots, indices and weights are worked out by hand from the point counts, orders and
 * closure. The geometry forms have to leave their source as it was, while the node and scene forms
 * replace it. Instance counts taken before and after a call show whether its temporaries were
 * destroyed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/convert/geometry_converter.h"
#include "geometry/convert/tests/converter_test_meshes.h"
#include "geometry/layer.h"
#include "geometry/mesh.h"
#include "geometry/nurbs.h"
#include "geometry/nurbs_surface.h"
#include "geometry/patch.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "nodes/node.h"
#include "scene/scene.h"
#include "testing/counting_alloc.h"
#include "testing/surface_scene.h"

namespace orvan {
namespace {

using testing::ConverterManagerTest;

// Copies a raw knot array into a vector, so that a test compares it whole, length included. A null
// pointer gives an empty vector, so missing knots fail the comparison instead of being read.
std::vector<double> Knots(const double* knots, int count) {
    return knots ? std::vector<double>(knots, knots + count) : std::vector<double>();
}

// GoogleTest makes a new fixture object for each test, so a test may change weights, flip normals
// or replace attributes in mFixture without disturbing the next one.
class GeometryConverterSurfacesTest : public ConverterManagerTest {
protected:
    void SetUp() override {
        // The base goes first, because the scene is built with mManager.
        ConverterManagerTest::SetUp();
        ASSERT_TRUE(testing::MakeSurfaceScene(mManager, mFixture));
    }

    // Makes a patch whose values tell where they came from: point i is (i, 2i, 0.5), so x gives
    // the index back. The weight of 0.25 differs from the 1 expected after a conversion, so a
    // weight that was merely copied shows up.
    FbxPatch* Patch(int uCount, FbxPatch::EType uType, int vCount, FbxPatch::EType vType, bool uClosed,
                    bool vClosed) {
        FbxPatch* patch = FbxPatch::Create(mFixture.scene, "patch");
        // EXPECT and not ASSERT, since a fatal assertion can only stand in a function that returns
        // void.
        EXPECT_TRUE(patch->InitControlPoints(uCount, uType, vCount, vType));
        patch->SetClosed(uClosed, vClosed);
        patch->SetStep(3, 5);
        for (int i = 0; i < uCount * vCount; ++i) patch->SetControlPointAt(FbxVector4(i, 2.0 * i, 0.5, 0.25), i);
        return patch;
    }

    testing::SurfaceScene mFixture;
};

TEST_F(GeometryConverterSurfacesTest, PatchTypesGiveOrdersFormsAndKnots) {
    FbxGeometryConverter converter(mManager);
    FbxNurbs* bezier = converter.ConvertPatchToNurbs(mFixture.patch);
    ASSERT_NE(bezier, nullptr);
    EXPECT_EQ(bezier->GetUOrder(), 4);
    EXPECT_EQ(bezier->GetVOrder(), 4);
    EXPECT_EQ(bezier->GetNurbsUType(), FbxNurbs::eOpen);
    // A direction of 4 points and order 4 has 4 + 4 = 8 knots. Four equal knots at each end leave
    // a single span from 0 to 1 and hold the surface to its end points.
    EXPECT_EQ(Knots(bezier->GetUKnotVector(), bezier->GetUKnotCount()), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(Knots(bezier->GetVKnotVector(), bezier->GetVKnotCount()), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(std::string(bezier->GetName()), "");
    EXPECT_EQ(bezier->GetUStep(), 4);
    // The deformers are clones: the patch keeps its own.
    EXPECT_EQ(bezier->GetDeformerCount(FbxDeformer::eSkin), 1);
    EXPECT_EQ(bezier->GetDeformerCount(FbxDeformer::eBlendShape), 1);
    EXPECT_NE(bezier->GetDeformer(0, FbxDeformer::eSkin), mFixture.patchSkin);
    EXPECT_EQ(mFixture.patch->GetDeformerCount(), 2);

    FbxPatch* linear = Patch(4, FbxPatch::eLinear, 3, FbxPatch::eLinear, true, false);
    FbxNurbsSurface* surface = converter.ConvertPatchToNurbsSurface(linear);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->GetUOrder(), 2);
    EXPECT_EQ(surface->GetNurbsUType(), FbxNurbsSurface::eClosed);
    EXPECT_EQ(surface->GetNurbsVType(), FbxNurbsSurface::eOpen);
    // The closed direction counts its first point once more at the end: 4 + 1 points and order 2
    // make 7 knots, over 4 spans. The open V direction has no such point, so it has 3 + 2 = 5
    // knots over 2 spans.
    EXPECT_EQ(Knots(surface->GetUKnotVector(), surface->GetUKnotCount()), (std::vector<double>{0, 0, 1, 2, 3, 4, 4}));
    EXPECT_EQ(Knots(surface->GetVKnotVector(), surface->GetVKnotCount()), (std::vector<double>{0, 0, 1, 2, 2}));
    EXPECT_EQ(surface->GetControlPointAt(5)[0], 5.0);
    // The weight was 0.25 on the patch. The conversion sets it to 1 on the result and leaves x
    // alone, without dividing or multiplying by the old weight.
    EXPECT_EQ(surface->GetControlPointAt(5)[3], 1.0);
    EXPECT_EQ(linear->GetControlPointAt(5)[3], 0.25);  // the patch keeps its points

    FbxPatch* bspline = Patch(4, FbxPatch::eBSpline, 4, FbxPatch::eBSpline, true, false);
    FbxNurbs* periodic = converter.ConvertPatchToNurbs(bspline);
    ASSERT_NE(periodic, nullptr);
    EXPECT_EQ(periodic->GetNurbsUType(), FbxNurbs::ePeriodic);
    // A periodic direction needs knots beyond both ends: 4 points and order 4 give 4 + 2 x 4 - 1 =
    // 11. The open V direction has 4 + 4 = 8. Both are evenly spaced, with no repeated end knots,
    // unlike the Bezier case.
    EXPECT_EQ(Knots(periodic->GetUKnotVector(), periodic->GetUKnotCount()),
              (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(Knots(periodic->GetVKnotVector(), periodic->GetVKnotCount()),
              (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7}));

    // A Bezier direction of 5 points has a knot over: it keeps the last value.
    FbxPatch* uneven = Patch(5, FbxPatch::eBezier, 4, FbxPatch::eBezier, false, false);
    FbxNurbs* unevenNurbs = converter.ConvertPatchToNurbs(uneven);
    ASSERT_NE(unevenNurbs, nullptr);
    // 5 points and order 4 ask for 9 knots, one more than the two groups of four fill.
    EXPECT_EQ(Knots(unevenNurbs->GetUKnotVector(), unevenNurbs->GetUKnotCount()),
              (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1, 1}));

    for (FbxPatch::EType type : {FbxPatch::eBezierQuadric, FbxPatch::eCardinal}) {
        // V is Bezier, which converts, so it is the type of U alone that makes both conversions
        // give null.
        FbxPatch* refused = Patch(4, type, 4, FbxPatch::eBezier, false, false);
        EXPECT_EQ(converter.ConvertPatchToNurbs(refused), nullptr);
        EXPECT_EQ(converter.ConvertPatchToNurbsSurface(refused), nullptr);
    }
    EXPECT_EQ(converter.ConvertPatchToNurbs(nullptr), nullptr);
}

TEST_F(GeometryConverterSurfacesTest, ShapeWeightsAreFixedOnTheConvertedSurface) {
    // Two normals, one with w 0 and one with w 0.5, and a control point with w 0 are put on the
    // patch's shape. They tell a zero weight, which is to be replaced, from any other, which
    // stays.
    FbxLayerElementNormal* normals = mFixture.patchShape->CreateElementNormal();
    ASSERT_NE(normals, nullptr);
    ASSERT_GE(normals->GetDirectArray().Add(FbxVector4(0, 1, 0, 0)), 0);
    ASSERT_GE(normals->GetDirectArray().Add(FbxVector4(0, 1, 0, 0.5)), 0);
    mFixture.patchShape->GetControlPoints()[3][3] = 0.0;
    FbxGeometryConverter converter(mManager);
    FbxNurbs* nurbs = converter.ConvertPatchToNurbsWithShapes(mFixture.patch);
    ASSERT_NE(nurbs, nullptr);
    // The indices are blend shape, channel and target shape. The result must hold a shape of its
    // own, or fixing the weights would change the patch's shape too.
    FbxShape* shape = nurbs->GetShape(0, 0, 0);
    ASSERT_NE(shape, nullptr);
    ASSERT_NE(shape, mFixture.patchShape);
    EXPECT_EQ(shape->GetControlPointAt(3)[3], 1.0);
    FbxLayerElementArrayTemplate<FbxVector4>& direct = shape->GetLayer(0)->GetElementType1()->GetDirectArray();
    // Only the zero became 1; the 0.5 of the second normal came through unchanged.
    EXPECT_EQ(direct.GetAt(0)[3], 1.0);
    EXPECT_EQ(direct.GetAt(1)[3], 0.5);
    EXPECT_EQ(mFixture.patchShape->GetControlPointAt(3)[3], 0.0);  // the patch's own shape stays
}

TEST_F(GeometryConverterSurfacesTest, NurbsSurfaceConvertsWithUAndVExchangedUnlessItFlipsItsNormals) {
    FbxGeometryConverter converter(mManager);
    // Counted before the conversion, so that the temporary surface and any node made on the way
    // can be shown to be gone afterwards.
    const int surfaces = FbxNurbsSurface::ClassId.GetInstanceCount();
    const int nodes = FbxNode::ClassId.GetInstanceCount();
    FbxNurbs* swapped = converter.ConvertNurbsSurfaceToNurbs(mFixture.nurbs);
    ASSERT_NE(swapped, nullptr);
    EXPECT_EQ(std::string(swapped->GetName()), "Nurbs");
    EXPECT_EQ(swapped->GetUCount(), 4);
    EXPECT_EQ(swapped->GetVCount(), 5);
    EXPECT_EQ(swapped->GetUOrder(), 3);
    // These are the knots of the surface's V direction, 4 points of order 3: 4 + 3 = 7 knots, with
    // the ends repeated three times and one inner knot at 1.
    EXPECT_EQ(Knots(swapped->GetUKnotVector(), swapped->GetUKnotCount()), (std::vector<double>{0, 0, 0, 1, 2, 2, 2}));
    // Point (u, v) of the surface is point (v, u) of the NURBS; w is 1.
    const FbxVector4 moved = swapped->GetControlPointAt(1 * 4 + 2);
    // Points are stored row by row, at v x uCount + u. Surface point (1, 2) is at 2 x 5 + 1 = 11,
    // and after the exchange it is point (2, 1) of a grid 4 wide, at 1 x 4 + 2 = 6. Only x, y and
    // z are compared, because w is rewritten.
    const FbxVector4 from = mFixture.nurbs->GetControlPointAt(2 * 5 + 1);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(moved[c], from[c]);
    EXPECT_EQ(swapped->GetControlPointAt(1 * 4 + 1)[3], 1.0);  // surface point 6 had weight 1.5
    // The skin's indices followed: surface point 6 is NURBS point 1 + 4 x 1.
    auto* skin = FbxCast<FbxSkin>(swapped->GetDeformer(0, FbxDeformer::eSkin));
    ASSERT_NE(skin, nullptr);
    FbxCluster* tip = skin->GetCluster(1);
    FbxCluster* source = mFixture.nurbsSkin->GetCluster(1);
    ASSERT_EQ(tip->GetControlPointIndicesCount(), source->GetControlPointIndicesCount());
    for (int i = 0; i < tip->GetControlPointIndicesCount(); ++i) {
        const int d = source->GetControlPointIndices()[i];
        // d / 5 is the old v and d % 5 the old u. In the exchanged grid, 4 points wide, they
        // become column and row. Index 11 has v 2 and u 1, so it moves to 2 + 4 x 1 = 6.
        EXPECT_EQ(tip->GetControlPointIndices()[i], d / 5 + 4 * (d % 5));
    }
    EXPECT_EQ(FbxNurbsSurface::ClassId.GetInstanceCount(), surfaces);  // the flipped copy is gone
    EXPECT_EQ(FbxNode::ClassId.GetInstanceCount(), nodes);
    // The result is handed back without being put on the surface's node.
    EXPECT_EQ(mFixture.nurbsNode->GetNodeAttributeCount(), 1);

    // With flipped normals the exchange is left out: counts, orders and point indices stay those
    // of the surface, and only the weight is still set to 1.
    mFixture.nurbs->SetFlipNormals(true);
    FbxNurbs* kept = converter.ConvertNurbsSurfaceToNurbs(mFixture.nurbs);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetUCount(), 5);
    EXPECT_EQ(kept->GetUOrder(), 4);
    EXPECT_EQ(kept->GetControlPointAt(6)[0], mFixture.nurbs->GetControlPointAt(6)[0]);
    EXPECT_EQ(kept->GetControlPointAt(6)[3], 1.0);

    // And back: a NURBS surface of the NURBS's name, exchanged again.
    FbxNurbsSurface* back = converter.ConvertNurbsToNurbsSurface(swapped);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(back->GetName()), "Nurbs");
    EXPECT_EQ(back->GetUCount(), 5);
    EXPECT_EQ(back->GetUOrder(), 4);
    // Two exchanges cancel out, so the U knots are those of the first surface again.
    EXPECT_EQ(Knots(back->GetUKnotVector(), back->GetUKnotCount()),
              Knots(mFixture.nurbs->GetUKnotVector(), mFixture.nurbs->GetUKnotCount()));
    EXPECT_EQ(converter.ConvertNurbsSurfaceToNurbs(nullptr), nullptr);
    EXPECT_EQ(converter.ConvertNurbsToNurbsSurface(nullptr), nullptr);
}

// Each allocation of a conversion and of the discarding of its result
// failed in turn: what they made goes, the target shapes cloned for the
// copies and the result included, as the clones of the surface's trimming
// node, and nothing stays in the scene. The NURBS is flipped with the
// shapes its conversion brought.
TEST_F(GeometryConverterSurfacesTest, ConversionsLeaveNothingWhateverAllocationFails) {
    FbxGeometryConverter converter(mManager);
    // The trimming node gives the conversion one more thing to clone, and so one more thing to
    // clean up when an allocation fails.
    ASSERT_TRUE(mFixture.nurbs->AddSourceNode(FbxNode::Create(mFixture.scene, "Trim")));
    // A surface with a trimming node converts.
    FbxNurbs* nurbs = converter.ConvertNurbsSurfaceToNurbs(mFixture.nurbs);
    ASSERT_NE(nurbs, nullptr);
    ASSERT_EQ(nurbs->GetShapeCount(), 1);
    const std::vector<std::pair<const char*, std::function<FbxGeometry*()>>> conversions = {
        {"surface to NURBS", [&] { return converter.ConvertNurbsSurfaceToNurbs(mFixture.nurbs); }},
        {"flipped NURBS", [&] { return converter.FlipNurbs(nurbs, true, true); }},
    };
    // The counts are taken once the NURBS above exists, so it and its shapes belong to the state
    // that each run must come back to.
    const int shapes = FbxShape::ClassId.GetInstanceCount();
    const int nodes = FbxNode::ClassId.GetInstanceCount();
    const int objects = mFixture.scene->GetRootProperty().GetSrcObjectCount();
    for (const auto& [name, convert] : conversions) {
        // A structured binding cannot be captured by reference in C++17, so convert is copied into
        // the lambda under the same name. The counter is new on each call, so request numbers
        // start again from one.
        const auto convertAndDiscard = [&, convert = convert](long failAt) {
            testing::CountingAllocator counter;
            counter.FailAt(failAt);
            // The result goes on unchecked, so a conversion that failed passes its null here. The
            // counter is still alive, so the failure may also fall within the discarding.
            converter.DiscardGeometry(convert(), true);
            return counter.Requests();
        };
        // A run without a failure gives the number of requests, and so the range of allocations to
        // fail.
        const long total = convertAndDiscard(0);
        ASSERT_GT(total, 0);
        // Round 0 runs nothing and checks what the unfailed run above left behind. From 1 on,
        // request n fails.
        for (long n = 0; n <= total; ++n) {
            if (n > 0) (void)convertAndDiscard(n);
            // Fatal, because objects left by one round would put the counts off for every later
            // one.
            ASSERT_EQ(FbxShape::ClassId.GetInstanceCount(), shapes) << name << ", allocation " << n << " of " << total;
            ASSERT_EQ(FbxNode::ClassId.GetInstanceCount(), nodes) << name << ", allocation " << n;
            ASSERT_EQ(mFixture.scene->GetRootProperty().GetSrcObjectCount(), objects) << name << ", allocation " << n;
        }
    }
}

TEST_F(GeometryConverterSurfacesTest, NodeFormsReplaceTheAttributeOnlyForTheirKind) {
    FbxGeometryConverter converter(mManager);
    FbxMesh* mesh = testing::ConverterMesh(
        mManager, {testing::ConverterPoint(0, 0), testing::ConverterPoint(1, 0), testing::ConverterPoint(0, 1)},
        {{0, 1, 2}});
    FbxNode* meshNode = FbxNode::Create(mFixture.scene, "meshNode");
    meshNode->SetNodeAttribute(mesh);
    EXPECT_FALSE(converter.ConvertNurbsSurfaceToNurbsOnNode(meshNode));
    EXPECT_FALSE(converter.ConvertPatchToNurbsOnNode(meshNode));
    // The patch node holds a patch, which is not the NURBS this form takes.
    EXPECT_FALSE(converter.ConvertNurbsToNurbsSurfaceOnNode(mFixture.patchNode));
    EXPECT_FALSE(converter.ConvertPatchToNurbsSurfaceOnNode(nullptr));
    EXPECT_EQ(meshNode->GetNodeAttribute(), mesh);
    EXPECT_EQ(mFixture.patchNode->GetNodeAttribute(), mFixture.patch);

    ASSERT_TRUE(converter.ConvertPatchToNurbsSurfaceOnNode(mFixture.patchNode));
    auto* surface = FbxCast<FbxNurbsSurface>(mFixture.patchNode->GetNodeAttribute());
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(mFixture.patchNode->GetNodeAttributeCount(), 1);
    // The fixture's patch was the only one here, so a count of 0 shows that it was destroyed and
    // not just taken off the node.
    EXPECT_EQ(FbxPatch::ClassId.GetInstanceCount(), 0);
    // The node now goes from surface to NURBS and back, each form finding the kind that the one
    // before left there.
    ASSERT_TRUE(converter.ConvertNurbsSurfaceToNurbsOnNode(mFixture.patchNode));
    ASSERT_TRUE(converter.ConvertNurbsToNurbsSurfaceOnNode(mFixture.patchNode));
    EXPECT_NE(FbxCast<FbxNurbsSurface>(mFixture.patchNode->GetNodeAttribute()), nullptr);
    // A node without an attribute has nothing to replace, so the mesh is refused.
    EXPECT_FALSE(converter.ReplaceGeometryOnNode(FbxNode::Create(mFixture.scene, "bare"), mesh));
}

TEST_F(GeometryConverterSurfacesTest, SceneTurnsItsNurbsSurfacesIntoNurbs) {
    // Copied by value, since the surface is destroyed by the scene's conversion.
    const FbxVector4 corner = mFixture.nurbs->GetControlPointAt(4);
    mFixture.scene->ConvertNurbsSurfacesToNurbs();
    FbxNurbs* nurbs = FbxCast<FbxNurbs>(mFixture.nurbsNode->GetNodeAttribute());
    ASSERT_NE(nurbs, nullptr);
    EXPECT_EQ(std::string(nurbs->GetName()), "Nurbs");
    // The surface was 5 points wide and 4 high. A width of 4 shows that the scene's conversion
    // exchanges U and V as the converter does.
    EXPECT_EQ(nurbs->GetUCount(), 4);
    EXPECT_EQ(nurbs->GetControlPointAt(4 * 4)[0], corner[0]);  // point (4, 0) is now (0, 4)
    EXPECT_EQ(nurbs->GetDeformerCount(FbxDeformer::eSkin), 1);
    EXPECT_EQ(nurbs->GetShapeCount(), 1);
    EXPECT_EQ(FbxNurbsSurface::ClassId.GetInstanceCount(), 0);
    EXPECT_EQ(mFixture.patchNode->GetNodeAttribute(), mFixture.patch);  // other kinds stay
}

}  // namespace
}  // namespace orvan
