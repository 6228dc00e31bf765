// FBX 6 deformer blocks and shape targets: the deformer order, cluster
// weights and binding matrices as single values, and the sparse offsets of
// a shape from its base.
#include <string>
#include <vector>

#include "core/affine_matrix.h"
#include "core/vector.h"
#include "geometry/cluster.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "geometry/vertex_cache_deformer.h"
#include "writers/fbx6/tests/blocks_test_fixture.h"

namespace orvan {
namespace {

using testing::FbxBinaryRecord;

// Checks the records that the FBX 6 writer produces for skins, clusters, vertex caches and shape
// targets. Objects are built in the fixture's scene, one writer method is run on them through
// Write(), and the records read back are compared by name, order and value. Mesh() and ShapeOf()
// build matching geometry, so that a shape differs from its base only where a test moves a point
// or asks for other counts. Shape() then writes such a pair and returns its block.
class Fbx6Deformers : public testing::Fbx6BlocksTest {
protected:
    /// The real values of a child field (a negative zero reads as zero).
    static std::vector<double> Values(const FbxBinaryRecord& block, const std::string& name) {
        // Stays empty when the block has no child of that name, so a missing field shows up as a
        // failed comparison and not as a null dereference.
        std::vector<double> values;
        if (const FbxBinaryRecord* child = block.Find(name))
            for (const auto& value : child->values) values.push_back(value.real + 0.0);
        return values;
    }

    /// The "Shape" block of `shape` against `base`.
    FbxBinaryRecord Shape(FbxShape* shape, FbxGeometry* base) {
        const Records records =
            Write([&](FbxWriterFbx6Impl& w) { EXPECT_TRUE(w.WriteShape(shape, FbxString("Smile"), base)); });
        EXPECT_EQ(records.size(), 1u);
        // The size check above does not stop the helper, so an empty result needs its own way out
        // before the first record is read.
        return records.empty() ? FbxBinaryRecord() : records[0];
    }

    /// A mesh of ten points along x, with normals by control point when
    /// `normals` is above 0.
    FbxMesh* Mesh(const char* name, int points, int normals) {
        FbxMesh* mesh = FbxMesh::Create(mScene, name);
        EXPECT_NE(mesh, nullptr);
        // ASSERT_NE can't be used in a function that returns a value, so the helper leaves by hand
        // and callers assert on the null.
        if (!mesh) return nullptr;
        EXPECT_TRUE(mesh->InitControlPoints(points));
        // Point i lies at (i, 0, 0), so point 7 starts at (7, 0, 0) and the offset of a moved
        // point can be read off its new position.
        for (int i = 0; i < points; ++i) mesh->SetControlPointAt(FbxVector4(i, 0.0, 0.0, 1.0), i);
        if (normals > 0) {
            FbxLayerElementNormal* element = mesh->CreateElementNormal();
            EXPECT_NE(element, nullptr);
            element->SetMappingMode(FbxLayerElement::eByControlPoint);
            // The normals are counted apart from the points, so an element may hold fewer entries
            // than the geometry has points. All are (0, 0, 1), the same as in ShapeOf(), which
            // makes the normal offsets zero.
            for (int i = 0; i < normals; ++i) element->GetDirectArray().Add(FbxVector4(0.0, 0.0, 1.0, 1.0));
        }
        return mesh;
    }

    // Starts as a copy of the base's positions, so it has no offsets until a test moves a point.
    // It is not connected to the base here; Shape() is what hands both to the writer.
    FbxShape* ShapeOf(FbxMesh& base, int points, int normals) {
        FbxShape* shape = FbxShape::Create(mScene, "Smile");
        EXPECT_NE(shape, nullptr);
        if (!shape) return nullptr;
        EXPECT_TRUE(shape->InitControlPoints(points));
        // Bounded by both counts, so neither array is overrun when they differ: 4 points against a
        // base of 10 copy the first 4.
        for (int i = 0; i < points && i < base.GetControlPointsCount(); ++i)
            shape->SetControlPointAt(base.GetControlPoints()[i], i);
        if (normals > 0) {
            FbxLayerElementNormal* element = shape->CreateElementNormal();
            EXPECT_NE(element, nullptr);
            element->SetMappingMode(FbxLayerElement::eByControlPoint);
            for (int i = 0; i < normals; ++i) element->GetDirectArray().Add(FbxVector4(0.0, 0.0, 1.0, 1.0));
        }
        return shape;
    }
};

TEST_F(Fbx6Deformers, SkinsComeFirstAndClustersHoldSingleValues) {
    // The creation order is cluster, cache, skin, while the records must come as skin, cluster,
    // cache. Writing in plain creation order would therefore fail the test.
    FbxCluster* cluster = FbxCluster::Create(mScene, "Bone");
    FbxVertexCacheDeformer* cache = FbxVertexCacheDeformer::Create(mScene, "Cache");
    FbxSkin* skin = FbxSkin::Create(mScene, "Skin");
    ASSERT_TRUE(cluster && cache && skin);
    skin->SetDeformAccuracy(50.0);
    cluster->SetLinkMode(FbxCluster::eNormalize);
    cluster->SetUserData("id", "value");
    for (const auto& [index, weight] : {std::pair<int, double>{0, 0.25}, {2, 0.5}, {5, 1.0}})
        cluster->AddControlPointIndex(index, weight);
    FbxAffineMatrix transform, link;
    transform.SetT(FbxVector4(1.0, 2.0, 3.0, 1.0));
    link.SetT(FbxVector4(1.0, 0.0, 0.0, 1.0));
    cluster->SetTransformMatrix(transform);
    cluster->SetTransformLinkMatrix(link);

    const Records records = Write([&](FbxWriterFbx6Impl& w) { w.WriteDeformers(mScene); });
    ASSERT_EQ(Names(records), (std::vector<std::string>{"Deformer", "Deformer", "Deformer"}));
    EXPECT_EQ(records[0].values.at(0).Text(), "Deformer::Skin");
    EXPECT_EQ(Names(records[0]), (std::vector<std::string>{"Version", "Properties60", "Link_DeformAcuracy"}));
    EXPECT_EQ(Line(records[0], "Link_DeformAcuracy"), "Link_DeformAcuracy: D50");
    EXPECT_EQ(records[2].values.at(0).Text(), "Deformer::Cache");
    EXPECT_EQ(Names(records[2]), (std::vector<std::string>{"Version", "Properties60"}));

    // Mode 0 has no "Mode"; a cluster without associate model or parent
    // ends with "TransformLink"; "Transform" is relative to the link.
    const FbxBinaryRecord& block = records[1];
    EXPECT_EQ(block.values.at(0).Text(), "SubDeformer::Bone");
    EXPECT_EQ(Names(block), (std::vector<std::string>{"Version", "Properties60", "UserData", "Indexes", "Weights",
                                                      "Transform", "TransformLink"}));
    EXPECT_EQ(Line(block, "UserData"), "UserData: S\"id\" S\"value\"");
    EXPECT_EQ(Line(block, "Indexes"), "Indexes: I0 I2 I5");
    EXPECT_EQ(Line(block, "Weights"), "Weights: D0.25 D0.5 D1");
    // The translation is in the last four values. The cluster matrix moves by (1, 2, 3) and the
    // link by (1, 0, 0), so relative to the link (0, 2, 3) remains.
    EXPECT_EQ(Values(block, "Transform"), (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 3, 1}));
    EXPECT_EQ(Values(block, "TransformLink"), (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1}));

    const struct {
        FbxCluster::LinkMode mode;
        const char* line;
    } modes[] = {{FbxCluster::eAdditive, "Mode: S\"Additive\""}, {FbxCluster::eTotalOne, "Mode: S\"Total1\""}};
    // Equal matrices give the identity.
    cluster->SetTransformMatrix(link);
    for (const auto& c : modes) {
        cluster->SetLinkMode(c.mode);
        const Records again = Write([&](FbxWriterFbx6Impl& w) { w.WriteClusterContent(cluster); });
        // WriteClusterContent is called without the enclosing block, so the fields come back as
        // top-level records. Wrapping them in a nameless record lets Line() and Values() look them
        // up by name.
        EXPECT_EQ(Line(again.empty() ? FbxBinaryRecord() : FbxBinaryRecord{0, 0, "", {}, true, again}, "Mode"),
                  c.line);
        // The block without "Mode" has "Transform" at index 5. With "Mode" written ahead of it, it
        // moves to index 6, so seven records are the least that can be indexed here.
        ASSERT_GE(again.size(), 7u);
        EXPECT_EQ(again[6].name, "Transform");
        EXPECT_EQ(Values(FbxBinaryRecord{0, 0, "", {}, true, again}, "Transform"),
                  (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    }
}

TEST_F(Fbx6Deformers, ShapesHoldTheOffsetsOfThePointsThatMove) {
    FbxMesh* base = Mesh("Face", 10, 10);
    ASSERT_NE(base, nullptr);
    FbxShape* moved = ShapeOf(*base, 10, 10);
    ASSERT_NE(moved, nullptr);
    // Only the y of point 7 changes, from (7, 0, 0) to (7, 1, 0), so the block must hold the
    // single index 7 with the offset (0, 1, 0) and not the new position.
    moved->SetControlPointAt(FbxVector4(7.0, 1.0, 0.0, 1.0), 7);
    FbxBinaryRecord block = Shape(moved, base);
    EXPECT_EQ(block.values.at(0).Text(), "Smile");
    EXPECT_EQ(testing::DumpRecords(block.children), "Indexes: I7\nVertices: D0 D1 D0\nNormals: D0 D0 D0\n");

    // Nothing moved, or another point count: one zero entry.
    FbxShape* same = ShapeOf(*base, 10, 10);
    FbxShape* other = ShapeOf(*base, 4, 0);
    ASSERT_TRUE(same && other);
    for (FbxShape* shape : {same, other}) {
        block = Shape(shape, base);
        EXPECT_EQ(testing::DumpRecords(block.children), "Indexes: I0\nVertices: D0 D0 D0\nNormals: D0 D0 D0\n");
    }

    // A shape with fewer normals than its base: zeros, nothing read past its
    // array; a base without normals writes none.
    FbxShape* short_normals = ShapeOf(*base, 10, 5);
    ASSERT_NE(short_normals, nullptr);
    // Point 7 has to be the one that moves: the shape holds normals 0 to 4 only, so the lookup for
    // this point falls beyond its array.
    short_normals->SetControlPointAt(FbxVector4(7.0, 1.0, 0.0, 1.0), 7);
    block = Shape(short_normals, base);
    EXPECT_EQ(Line(block, "Normals"), "Normals: D0 D0 D0");
    FbxMesh* bare = Mesh("Bare", 10, 0);
    ASSERT_NE(bare, nullptr);
    // The same shape, which has normals of its own, is now written against a base that has none,
    // so it is the base that decides whether "Normals" appears.
    block = Shape(moved, bare);
    EXPECT_EQ(Names(block), (std::vector<std::string>{"Indexes", "Vertices"}));
}

}  // namespace
}  // namespace orvan
