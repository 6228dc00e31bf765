// FBX 6 NURBS, surfaces, patches and curves, on the surface scene and small
// variants of it: flipped copies, forms, rationality, patch types, the
// pivot, and the values each point carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/affine_matrix.h"
#include "core/vector.h"
#include "geometry/nurbs.h"
#include "geometry/nurbs_curve.h"
#include "geometry/nurbs_surface.h"
#include "geometry/patch.h"
#include "testing/scene_dump.h"
#include "testing/surface_scene.h"
#include "writers/fbx6/tests/objects_test_fixture.h"

namespace orvan {
namespace {

// Checks the text that FBX 6 writing produces for parametric geometry by building shapes, writing
// them and comparing single fields as strings. Two tests go through Save, which writes a whole
// scene, and cut out the wanted object with Block; the last calls individual writer methods
// through Run. The helpers here then pull a field's values out of that text and count them. Since
// values are compared as written, a change in number formatting or separators fails these tests
// too.
class Fbx6Parametric : public testing::Fbx6ObjectsTest {
protected:
    /// The values of the first `name` field in `text`, as written, with the
    /// lines a long field runs on to joined.
    static std::string ValuesOf(const std::string& text, const std::string& name) {
        // Lines drops leading tabs and matches from the line start, and the ": " keeps a longer
        // field name with the same beginning from matching.
        const std::vector<std::string> lines = Lines(text, name + ": ");
        if (lines.empty()) return "(none)";
        std::string values = lines[0].substr(name.size() + 2);
        size_t at = text.find(lines[0]);
        // A continuation line starts with a comma after optional spaces, and that comma is kept,
        // so "0,1" followed by ",2,3" joins to "0,1,2,3". The first line without one ends the
        // field.
        for (size_t next = text.find('\n', at); next != std::string::npos; next = text.find('\n', next + 1)) {
            const size_t first = text.find_first_not_of(' ', next + 1);
            if (first == std::string::npos || text[first] != ',') break;
            const size_t end = text.find('\n', first);
            values += text.substr(first, end == std::string::npos ? std::string::npos : end - first);
        }
        return values;
    }
    static size_t CountValues(const std::string& values) {
        // Commas plus one, so "0,0" gives 2. The "(none)" of a missing field counts as 1, not 0.
        return values.empty() ? 0 : static_cast<size_t>(std::count(values.begin(), values.end(), ',')) + 1;
    }
};

TEST_F(Fbx6Parametric, FlippedNurbsWritesTheExchangedDirections) {
    FbxNode* node = AddNode("Sheet");
    FbxNurbs* nurbs = FbxNurbs::Create(mScene, "SheetNurbs");
    ASSERT_TRUE(node && nurbs);
    node->SetNodeAttribute(nurbs);
    nurbs->SetOrder(4, 3);
    ASSERT_TRUE(nurbs->InitControlPoints(5, FbxNurbs::eOpen, 3, FbxNurbs::eClosed));
    // Fills the 5 by 3 grid with U running fastest: index 7 lands at (2, 1).
    for (int i = 0; i < 15; ++i) nurbs->SetControlPointAt(FbxVector4(i % 5, i / 5, 0, 1), i);
    for (int k = 0; k < nurbs->GetUKnotCount(); ++k) nurbs->GetUKnotVector()[k] = k;
    // V knots start at 100 and U knots at 0, so the two vectors cannot be mistaken for each other
    // once exchanged.
    for (int k = 0; k < nurbs->GetVKnotCount(); ++k) nurbs->GetVKnotVector()[k] = 100 + k;
    const char* kFields[] = {"NurbOrder", "Dimensions", "Form", "KnotVectorU", "KnotVectorV"};
    // Each call saves the scene afresh, so it sees the current flip flag. Results follow the order
    // of kFields: index 3 is KnotVectorU and 4 is KnotVectorV.
    auto fields = [&]() {
        const std::string model = Block(Save(), "Model: \"Model::Sheet\"");
        std::vector<std::string> out;
        for (const char* name : kFields) out.push_back(ValuesOf(model, name));
        return out;
    };
    const std::vector<std::string> plain = fields();
    EXPECT_EQ(plain[0], "4,3");
    EXPECT_EQ(plain[1], "5,3");
    EXPECT_EQ(plain[2], "\"Open\", \"Closed\"");
    nurbs->SetFlipUV(true);
    // Taken after the flag is set, so the later comparison shows only what the save itself
    // changed.
    const std::vector<std::string> before = testing::DumpScene(*mScene);
    const std::vector<std::string> flipped = fields();
    EXPECT_EQ(flipped[0], "3,4");
    EXPECT_EQ(flipped[1], "3,5");
    EXPECT_EQ(flipped[2], "\"Closed\", \"Open\"");
    // The unflipped save supplies the expected knots, each vector now appearing under the other
    // direction's name.
    EXPECT_EQ(flipped[3], plain[4]);
    EXPECT_EQ(flipped[4], plain[3]);
    // The copy is gone, the scene's own NURBS untouched.
    EXPECT_EQ(testing::DumpDifference(before, testing::DumpScene(*mScene)), std::vector<std::string>{});
}

TEST_F(Fbx6Parametric, SurfaceSceneFieldsFormsAndPivot) {
    testing::SurfaceScene surfaces;
    ASSERT_TRUE(testing::MakeSurfaceScene(mManager, surfaces));
    FbxAffineMatrix pivot;
    pivot.SetT(FbxVector4(1, 0, 0, 0));
    ASSERT_TRUE(surfaces.patch->SetPivot(pivot));
    const std::string text = Save(eFbx6Ascii, "", surfaces.scene);

    // The patch: inside its node, three values a point, x moved by the pivot.
    const std::string patch = Block(text, "Model: \"Model::Patch\"");
    EXPECT_EQ(ValuesOf(patch, "PatchType"), "\"Bezier\", \"Bezier\"");
    const std::string patchPoints = ValuesOf(patch, "Points");
    EXPECT_EQ(CountValues(patchPoints), 3u * 16u);
    // With the pivot's shift of 1 in x, a first point at the origin is written as 1,0,0. The
    // closing comma makes sure 0.5 is a complete value.
    EXPECT_EQ(patchPoints.substr(0, 12), "1,0,0,2,0.5,") << patchPoints;
    EXPECT_EQ(ValuesOf(patch, "Closed"), "0,0");

    // The NURBS surface: a block of its own, four values a point, weights kept.
    // Named like its node, the surface takes the clash suffix in the file.
    const std::string surfaceName = std::string(surfaces.nurbs->GetName()) + "_ncl1_1";
    const std::string surface = Block(text, "Geometry: \"Geometry::" + surfaceName + "\"");
    ASSERT_FALSE(surface.empty()) << text;
    EXPECT_EQ(ValuesOf(surface, "NurbsSurfaceOrder"), "4,3");
    EXPECT_EQ(ValuesOf(surface, "Form"), "\"Open\", \"Open\"");
    EXPECT_EQ(CountValues(ValuesOf(surface, "Points")), 4u * 20u);
    // The commas on both sides match a whole value, so 11.5 or 1.55 would not pass.
    EXPECT_TRUE(Has(ValuesOf(surface, "Points"), ",1.5,")) << surface;
    // Nine knots at order 4 mean five points in U, which makes the 20 points a 5 by 4 grid.
    EXPECT_EQ(ValuesOf(surface, "KnotVectorU"), "0,0,0,0,1,2,2,2,2");
    EXPECT_EQ(ValuesOf(surface, "FlipNormals"), "0");
    // The surface's block lies outside the node's, so this connection is what ties the two
    // together.
    EXPECT_TRUE(Has(text, "Connect: \"OO\", \"Geometry::" + surfaceName + "\", \"Model::Nurbs\""));
}

TEST_F(Fbx6Parametric, FormsRationalityAndPatchTypes) {
    FbxNurbsSurface* surface = FbxNurbsSurface::Create(mScene, "Wave");
    FbxPatch* patch = FbxPatch::Create(mScene, "Odd");
    ASSERT_TRUE(surface && patch);
    surface->SetOrder(2, 2);
    ASSERT_TRUE(surface->InitControlPoints(3, FbxNurbsSurface::ePeriodic, 2, FbxNurbsSurface::eOpen));
    // The cast passes a type value of 7 for U, while V gets a regular type.
    ASSERT_TRUE(patch->InitControlPoints(2, static_cast<FbxPatch::EType>(7), 2, FbxPatch::eLinear));
    const std::string wave = Run([&](FbxWriterFbx6Impl& w) { w.WriteNurbsSurface(surface); });
    EXPECT_EQ(ValuesOf(wave, "Form"), "\"Periodic\", \"Open\"");
    const std::string odd = Run([&](FbxWriterFbx6Impl& w) { w.WritePatch(patch); });
    // One name for two directions: the type 7 adds no entry of its own.
    EXPECT_EQ(ValuesOf(odd, "PatchType"), "\"Linear\"");

    const struct {
        double weight;
        const char* rational;
    } kWeights[] = {{1.0, "0"}, {1.5, "1"}};
    for (const auto& c : kWeights) {
        SCOPED_TRACE(c.weight);
        FbxNurbsCurve* curve = FbxNurbsCurve::Create(mScene, "Arc");
        ASSERT_NE(curve, nullptr);
        curve->SetOrder(3);
        ASSERT_TRUE(curve->InitControlPoints(3, FbxNurbsCurve::eOpen));
        // Only the middle point takes the tested weight, so a single weight other than 1 has to
        // turn "Rational" to 1.
        for (int i = 0; i < 3; ++i) curve->SetControlPointAt(FbxVector4(i, 0, 0, i == 1 ? c.weight : 1.0), i);
        const std::string arc = Run([&](FbxWriterFbx6Impl& w) { w.WriteNurbsCurve(curve); });
        EXPECT_EQ(ValuesOf(arc, "Rational"), c.rational);
        EXPECT_EQ(ValuesOf(arc, "Form"), "\"Open\"");
        // Three points of four values each; the weight is written even when the curve is not
        // rational.
        EXPECT_EQ(CountValues(ValuesOf(arc, "Points")), 12u);
    }
    // Without control points nothing at all, not even "FlipNormals".
    FbxNurbsSurface* bare = FbxNurbsSurface::Create(mScene, "Bare");
    ASSERT_NE(bare, nullptr);
    // Run cuts off the file header, so an empty string means the writer added nothing after it.
    EXPECT_EQ(Run([&](FbxWriterFbx6Impl& w) { w.WriteNurbsSurface(bare); }), "");
}

}  // namespace
}  // namespace orvan
