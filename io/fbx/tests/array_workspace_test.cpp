// The compressed FBX 7 save of a large skinned scene, as the scene benchmark
// builds it: every worker count gives the same bytes, save after save.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "geometry/pose.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "io/fbx/array_compressor.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "nodes/node.h"
#include "nodes/skeleton.h"
#include "shading/file_texture.h"
#include "shading/surface_phong.h"
#include "testing/failing_stream.h"
#include "testing/fbx_binary_reader.h"
#include "testing/thread_count.h"
#include "writers/fbx7/tests/save_fixture.h"

namespace orvan {
namespace {

constexpr int kBinary = 0;
constexpr int kJoints = 64;
constexpr int kWeightsPerPoint = 4;

/// The benchmark's standard grid: twice as wide as tall, 2 * 2k * k
/// triangles over (2k + 1) * (k + 1) points.
struct GridSize {
    int columns;
    int rows;
    int Points() const { return columns * rows; }
};

GridSize StandardSize(int64_t triangles) {
    const int k = std::max(1, static_cast<int>(std::lround(std::sqrt(static_cast<double>(triangles) / 4.0))));
    return GridSize{2 * k + 1, k + 1};
}

// A gently waved sheet, 64 units tall like the joint chain, and its normal.
void Sheet(const GridSize& size, int r, int c, FbxVector4& point, FbxVector4& normal, FbxVector2& uv) {
    const double u = static_cast<double>(c) / (size.columns - 1);
    const double v = static_cast<double>(r) / (size.rows - 1);
    point = FbxVector4((u - 0.5) * 64.0, v * 64.0, std::sin(u * 12.0) * std::cos(v * 9.0) * 2.0, 1.0);
    const double dx = std::cos(u * 12.0) * std::cos(v * 9.0) * 24.0 / 64.0;
    const double dy = -std::sin(u * 12.0) * std::sin(v * 9.0) * 18.0 / 64.0;
    const double length = std::sqrt(dx * dx + dy * dy + 1.0);
    normal = FbxVector4(-dx / length, -dy / length, 1.0 / length, 1.0);
    uv = FbxVector2(u, v);
}

/// The benchmark's standard scene, made through the kit: the grid with
/// normals and UVs by polygon vertex, two Phong materials by polygon (one
/// with a texture), a chain of 64 joints skinning every point with 4 weights,
/// a bind pose, and one blend-shape target moving every point.
void BuildBenchScene(FbxScene* scene, const GridSize& size) {
    FbxNode* root = scene->GetRootNode();
    FbxNode* rig = FbxNode::Create(scene, "Rig");
    ASSERT_TRUE(rig && root->AddChild(rig));
    std::vector<FbxNode*> joints;
    FbxNode* parent = rig;
    for (int j = 0; j < kJoints; ++j) {
        const std::string name = "Joint" + std::to_string(j);
        FbxSkeleton* limb = FbxSkeleton::Create(scene, name.c_str());
        FbxNode* joint = FbxNode::Create(scene, name.c_str());
        ASSERT_TRUE(limb && joint);
        limb->SetSkeletonType(eFbxSkeletonLimbNode);
        (void)joint->SetNodeAttribute(limb);  // a first attribute replaces nothing
        ASSERT_TRUE(parent->AddChild(joint));
        if (j > 0) joint->LclTranslation.Set(FbxDouble3{{0.0, 1.0, 0.0}});
        joints.push_back(joint);
        parent = joint;
    }

    FbxNode* node = FbxNode::Create(scene, "Grid");
    FbxMesh* mesh = FbxMesh::Create(scene, "GridMesh");
    ASSERT_TRUE(node && mesh && root->AddChild(node));
    (void)node->SetNodeAttribute(mesh);  // a first attribute replaces nothing
    const int points = size.Points();
    ASSERT_TRUE(mesh->InitControlPoints(points));
    std::vector<FbxVector4> normalAt(static_cast<size_t>(points));
    std::vector<FbxVector2> uvAt(static_cast<size_t>(points));
    for (int r = 0; r < size.rows; ++r) {
        for (int c = 0; c < size.columns; ++c) {
            const int i = r * size.columns + c;
            FbxVector4 point;
            Sheet(size, r, c, point, normalAt[static_cast<size_t>(i)], uvAt[static_cast<size_t>(i)]);
            mesh->SetControlPointAt(point, i);
        }
    }

    FbxSurfacePhong* painted = FbxSurfacePhong::Create(scene, "Painted");
    FbxSurfacePhong* wood = FbxSurfacePhong::Create(scene, "Wood");
    FbxFileTexture* grain = FbxFileTexture::Create(scene, "WoodGrain");
    ASSERT_TRUE(painted && wood && grain && grain->SetFileName("wood.png"));
    painted->Diffuse.Set(FbxDouble3{{0.8, 0.2, 0.2}});
    wood->Diffuse.Set(FbxDouble3{{0.6, 0.4, 0.2}});
    ASSERT_TRUE(wood->Diffuse.ConnectSrcObject(grain));
    const int paintedIndex = node->AddMaterial(painted), woodIndex = node->AddMaterial(wood);
    ASSERT_TRUE(paintedIndex >= 0 && woodIndex >= 0);
    // Two triangles per cell; the lower half of the rows painted, the upper wood.
    for (int r = 0; r + 1 < size.rows; ++r) {
        for (int c = 0; c + 1 < size.columns; ++c) {
            const int a = r * size.columns + c, b = a + 1, d = a + size.columns, e = d + 1;
            const int triangles[2][3] = {{a, b, e}, {a, e, d}};
            for (const auto& triangle : triangles) {
                mesh->BeginPolygon(r < size.rows / 2 ? paintedIndex : woodIndex, -1, -1, true);
                for (int corner : triangle) mesh->AddPolygon(corner);
                mesh->EndPolygon();
            }
        }
    }
    const int* vertices = mesh->GetPolygonVertices();
    const int count = mesh->GetPolygonVertexCount();
    FbxLayerElementNormal* normals = mesh->CreateElementNormal();
    FbxLayerElementUV* uvs = mesh->CreateElementUV("UVMap", eFbxLayerElementTextureDiffuse);
    ASSERT_TRUE(vertices && normals && uvs);
    normals->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    normals->SetReferenceMode(FbxLayerElement::eDirect);
    uvs->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uvs->SetReferenceMode(FbxLayerElement::eDirect);
    normals->GetDirectArray().SetCount(count);
    uvs->GetDirectArray().SetCount(count);
    ASSERT_EQ(normals->GetDirectArray().GetCount(), count);
    ASSERT_EQ(uvs->GetDirectArray().GetCount(), count);
    FbxVector4* n = normals->GetDirectArray().GetLocked(eFbxLayerArrayReadWriteLock);
    FbxVector2* t = uvs->GetDirectArray().GetLocked(eFbxLayerArrayReadWriteLock);
    ASSERT_TRUE(n && t);
    for (int i = 0; i < count; ++i) {
        n[i] = normalAt[static_cast<size_t>(vertices[i])];
        t[i] = uvAt[static_cast<size_t>(vertices[i])];
    }
    normals->GetDirectArray().Release(&n);
    uvs->GetDirectArray().Release(&t);

    // Every point weighted to the 4 joints nearest its row.
    FbxSkin* skin = FbxSkin::Create(scene, "");
    ASSERT_TRUE(skin && mesh->AddDeformer(skin) >= 0);
    const FbxAffineMatrix meshGlobal = node->EvaluateGlobalTransform();
    std::vector<FbxCluster*> clusters;
    for (FbxNode* joint : joints) {
        FbxCluster* cluster = FbxCluster::Create(scene, "");
        ASSERT_NE(cluster, nullptr);
        cluster->SetLink(joint);
        cluster->SetLinkMode(FbxCluster::eTotalOne);
        clusters.push_back(cluster);
    }
    for (int r = 0; r < size.rows; ++r) {
        const double at = static_cast<double>(r) / (size.rows - 1) * (kJoints - kWeightsPerPoint);
        const int first = static_cast<int>(at);
        const double f = at - first;
        const double w[kWeightsPerPoint] = {0.4 * (1 - f), 0.4 * (1 - f) + 0.1, 0.1 + 0.4 * f, 0.4 * f};
        for (int k = 0; k < kWeightsPerPoint; ++k)
            for (int c = 0; c < size.columns; ++c)
                clusters[static_cast<size_t>(first + k)]->AddControlPointIndex(r * size.columns + c, w[k]);
    }
    FbxPose* pose = FbxPose::Create(scene, "Grid");
    ASSERT_NE(pose, nullptr);
    pose->SetIsBindPose(true);
    for (size_t j = 0; j < clusters.size(); ++j) {
        ASSERT_TRUE(skin->AddCluster(clusters[j]));
        const FbxAffineMatrix link = joints[j]->EvaluateGlobalTransform();
        clusters[j]->SetTransformMatrix(meshGlobal);
        clusters[j]->SetTransformLinkMatrix(link);
        ASSERT_GE(pose->Add(joints[j], FbxMatrix(link)), 0);
    }
    ASSERT_GE(pose->Add(node, FbxMatrix(meshGlobal)), 0);
    FbxProperty& sceneRoot = scene->GetRootProperty();
    ASSERT_TRUE(sceneRoot.IsConnectedSrcObject(pose) || sceneRoot.ConnectSrcObject(pose));

    // One target moving every point outwards a little.
    FbxBlendShape* blend = FbxBlendShape::Create(scene, "GridMesh");
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "Bulge");
    FbxShape* target = FbxShape::Create(scene, "Bulged");
    ASSERT_TRUE(blend && channel && target && mesh->AddDeformer(blend) >= 0 && blend->AddChannel(channel) &&
                channel->AddTargetShape(target, 100.0) && target->InitControlPoints(points));
    for (int i = 0; i < points; ++i) {
        const FbxVector4 p = mesh->GetControlPointAt(i), d = normalAt[static_cast<size_t>(i)];
        target->SetControlPointAt(FbxVector4(p[0] + d[0] * 0.5, p[1] + d[1] * 0.5, p[2] + d[2] * 0.5, 1.0), i);
    }
}

class FbxArrayWorkspaceSave : public testing::Fbx7SaveTest {
protected:
    void TearDown() override {
        FbxSetArrayCompressWorkers(0);
        testing::Fbx7SaveTest::TearDown();
    }
    // One stream for every save: its memory, kept from one save to the
    // next, is not paged in again each time.
    const std::vector<uint8_t>& Save() {
        EXPECT_TRUE(mExporter->InitializeStream(&mStream, nullptr, kBinary, mSettings));
        EXPECT_TRUE(mExporter->Export(mScene)) << mExporter->GetStatus().GetErrorString();
        return mStream.Bytes();
    }
    testing::FailingStream mStream;
};

// The benchmark's standard scene of 1,000,000 triangles (1001 x 501 points,
// 222 MB of array values), saved compressed at the default level ten times
// with each of 1, 2, 3, 4 and 8 workers in turn: one set of bytes, and no
// worker left after any save. The Windows test build runs under wine in CI,
// where the whole scene costs as much as all its other tests together: a
// quarter of it there (the normals still 69 pieces).
TEST_F(FbxArrayWorkspaceSave, ABenchSizedSceneGivesOneFileWithEveryWorkerCount) {
    testing::ScopedFixedClock clock;
#if defined(_WIN32)
    const GridSize size = StandardSize(250000);
#else
    const GridSize size = StandardSize(1000000);
#endif
    BuildBenchScene(mScene, size);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|Compress_Arrays", true));
    FbxProperty level = mSettings->GetProperty("Export|AdvOptGrp|Fbx|Compress_Level");
    ASSERT_TRUE(level.IsValid() && level.Set(1));
    const int threads = testing::KitThreadCount();
    std::vector<uint8_t> first;
    for (int round = 0; round < 10; ++round) {
        for (int workers : {1, 2, 3, 4, 8}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(workers) + " workers");
            FbxSetArrayCompressWorkers(workers);
            const std::vector<uint8_t>& bytes = Save();
            EXPECT_EQ(testing::KitThreadCount(), threads);
            if (first.empty()) {
                first = bytes;
                continue;
            }
            // Compared whole at memory speed; the hex lines of the first
            // difference, not the whole file, when they differ.
            if (bytes != first) FAIL() << testing::HexDiff(first, bytes);
        }
    }
    // The arrays are deflated, in many pieces: the normals' 72 MB alone are
    // 275 pieces of 256 KiB (18 MB and 69 of them on Windows).
    testing::FbxBinaryFile file;
    std::string error;
    ASSERT_TRUE(testing::ReadFbxBinary(first, file, error)) << error;
    const testing::FbxBinaryRecord* objects = file.sections.empty() ? nullptr : file.sections[0].Find("Objects");
    ASSERT_NE(objects, nullptr);
    const testing::FbxBinaryRecord* geometry = objects->Find("Geometry");
    ASSERT_NE(geometry, nullptr);
    const testing::FbxBinaryRecord* layer = geometry->Find("LayerElementNormal");
    const testing::FbxBinaryRecord* values = layer ? layer->Find("Normals") : nullptr;
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(values->values.size(), 1u);
    const int64_t triangles = 2 * static_cast<int64_t>(size.columns - 1) * (size.rows - 1);
    EXPECT_EQ(values->values[0].arrayEncoding, 1u);
    EXPECT_EQ(values->values[0].arrayCount, static_cast<uint32_t>(triangles * 3 * 3));
    EXPECT_LT(values->values[0].bytes.size(), static_cast<size_t>(triangles * 3 * 3 * 8 / 2));
}

}  // namespace
}  // namespace orvan
