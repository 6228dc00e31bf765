// The passes over a whole mesh that a save makes before its arrays, shared
// among the workers when the mesh is large: each gives what it gives on one
// thread, whatever falls on the edges between the workers' parts.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/vector.h"
#include "geometry/mesh.h"
#include "io/fbx/array_compressor.h"
#include "io/fbx/parallel_parts.h"
#include "io/status.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/thread_count.h"
#include "writers/common/array_sources.h"
#include "writers/common/mesh_checks.h"
#include "writers/common/shape_offsets.h"

namespace orvan {
namespace {

// 3 MB of ints, 4 MB of points: two parts and more on eight workers.
constexpr int kVertexCount = 750000;
constexpr int kPointCount = 131072;

class LargeMeshPasses : public ::testing::Test {
protected:
    void TearDown() override { FbxSetArrayCompressWorkers(0); }
    /// Runs `check` on one worker and on eight; no thread is left after it.
    template <typename Check>
    void OnOneAndEightWorkers(const Check& check) {
        const int threads = testing::KitThreadCount();
        for (int workers : {1, 8}) {
            SCOPED_TRACE(std::to_string(workers) + " workers");
            FbxSetArrayCompressWorkers(workers);
            check(workers);
            EXPECT_EQ(testing::KitThreadCount(), threads);
        }
    }
};

// The edges of the parts of `count` items on eight workers, and the items
// on each side of them.
std::vector<int> PartEdges(int count, int64_t bytes) {
    FbxSetArrayCompressWorkers(8);
    const int parts = FbxPassParts(bytes);
    FbxSetArrayCompressWorkers(0);
    EXPECT_GE(parts, 2);
    std::vector<int> edges = {0, 1, count - 1};
    for (int part = 1; part < parts; ++part) {
        const int edge = static_cast<int>(FbxPartStart(count, part, parts));
        edges.push_back(edge - 1);
        edges.push_back(edge);
    }
    return edges;
}

TEST_F(LargeMeshPasses, APointOutsideTheMeshIsFoundInEveryPart) {
    FbxManager* manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
    FbxScene* scene = FbxScene::Create(manager, "Scene");
    FbxMesh* mesh = FbxMesh::Create(scene, "Big");
    ASSERT_TRUE(mesh && mesh->InitControlPoints(kPointCount));
    for (int v = 0; v < kVertexCount; ++v) {
        if (v % 3 == 0) mesh->BeginPolygon();
        mesh->AddPolygon(v % kPointCount);
    }
    ASSERT_EQ(mesh->GetPolygonVertexCount(), kVertexCount);
    OnOneAndEightWorkers([&](int) {
        FbxStatus status;
        EXPECT_TRUE(FbxMeshPointsChecked(*scene, &status));
        EXPECT_FALSE(status.Error());
    });
    int* vertices = mesh->GetPolygonVertices();
    for (int at : PartEdges(kVertexCount, int64_t{kVertexCount} * 4)) {
        SCOPED_TRACE(at);
        for (int bad : {kPointCount, -1}) {
            const int kept = vertices[at];
            vertices[at] = bad;
            const std::string expected = "Mesh \"Big\": polygon " + std::to_string(at / 3) + " names point " +
                                         std::to_string(bad) + " of " + std::to_string(kPointCount);
            OnOneAndEightWorkers([&](int) {
                FbxStatus status;
                EXPECT_FALSE(FbxMeshPointsChecked(*scene, &status));
                EXPECT_EQ(status.GetCode(), FbxStatus::IndexOutOfRange);
                EXPECT_EQ(status.GetErrorString(), expected);
            });
            vertices[at] = kept;
        }
    }
    manager->Destroy();
}

// Polygons of one to four vertices with empty ones among them, the parts'
// edges falling inside polygons, on their ends and on empty ones: the ends
// found through the mesh are those of its polygons.
TEST_F(LargeMeshPasses, PolygonEndsOfALargeMeshAreThoseOfItsPolygons) {
    FbxManager* manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
    FbxMesh* mesh = FbxMesh::CreateInManager(manager, "Ends");
    ASSERT_TRUE(mesh && mesh->InitControlPoints(1000));
    std::vector<int32_t> expected;
    for (int p = 0; expected.size() < 600000; ++p) {
        mesh->BeginPolygon();
        const int size = p % 5 == 2 ? 0 : 1 + p % 4;
        for (int k = 0; k < size; ++k) {
            const int point = (p * 7 + k * 13) % 1000;
            mesh->AddPolygon(point);
            expected.push_back(k + 1 == size ? ~point : point);
        }
    }
    const int count = mesh->GetPolygonVertexCount();
    ASSERT_EQ(count, static_cast<int>(expected.size()));
    FbxSetArrayCompressWorkers(8);
    EXPECT_GE(FbxPassParts(int64_t{mesh->GetPolygonCount()} * static_cast<int64_t>(sizeof(FbxMeshPolygon))), 3);
    OnOneAndEightWorkers([&](int) {
        FbxMarkedIndexSource source(mesh->GetPolygonVertices(), count);
        ASSERT_TRUE(FbxMarkPolygonEnds(*mesh, source));
        std::vector<int32_t> filled(expected.size());
        source.Fill(0, count, filled.data());
        EXPECT_EQ(filled, expected);
    });
    manager->Destroy();
}

// Changed points on the parts' edges, in runs and alone, a NaN among them,
// appended behind indices already in the list: the indices of one thread,
// in order.
TEST_F(LargeMeshPasses, ChangedPointsOfALargeShapeComeInOrder) {
    std::vector<FbxVector4> base(kPointCount), shape;
    for (int i = 0; i < kPointCount; ++i) base[i] = FbxVector4(i, 0.5 * i, -i, 1.0);
    const int64_t bytes = int64_t{kPointCount} * 2 * static_cast<int64_t>(sizeof(FbxVector4));
    for (bool runs : {false, true}) {
        SCOPED_TRACE(runs ? "runs of changes" : "single changes");
        shape = base;
        std::vector<int> expected = {7, 9};
        std::vector<bool> changed(kPointCount, false);
        for (int edge : PartEdges(kPointCount, bytes))
            for (int i = runs ? edge - 40 : edge; i <= (runs ? edge + 40 : edge); ++i)
                if (i >= 0 && i < kPointCount) changed[i] = true;
        for (int i = 0; i < kPointCount; ++i) {
            if (!changed[i]) continue;
            shape[i][i % 3] = i % 17 == 0 ? std::numeric_limits<double>::quiet_NaN() : shape[i][i % 3] + 1;
            expected.push_back(i);
        }
        shape[1000][3] = 5;  // w is no change
        OnOneAndEightWorkers([&](int) {
            FbxArray<int> indices;
            ASSERT_GE(indices.Add(7), 0);
            ASSERT_GE(indices.Add(9), 0);
            ASSERT_TRUE(FbxCollectChangedControlPoints(base.data(), shape.data(), kPointCount, indices));
            EXPECT_EQ(std::vector<int>(indices.GetArray(), indices.GetArray() + indices.GetCount()), expected);
        });
    }
}

}  // namespace
}  // namespace orvan
