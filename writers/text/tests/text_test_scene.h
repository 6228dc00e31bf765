#pragma once

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/vector.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "io/exporter.h"
#include "io/io_plugin_registry.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "nodes/node.h"
#include "object/value_types.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "scene/user_notification.h"
#include "shading/file_texture.h"
#include "shading/surface_phong.h"
#include "testing/failing_stream.h"
#include "testing/scratch_files.h"
#include "writers/common/writer_output.h"
#include "writers/builtin_writers.h"

namespace orvan::testing {

/// A text as the bytes a golden file holds.
inline std::vector<uint8_t> TextBytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

/// Points, normals and UVs of the fixtures, written as plain numbers.
using Xyz = std::array<double, 3>;
using Uv = std::array<double, 2>;
inline FbxVector4 Point(const Xyz& p, double w = 1.0) {
    return FbxVector4(p[0], p[1], p[2], w);
}

inline FbxDouble3 D3(double x, double y, double z) {
    FbxDouble3 value;
    value.Set(x, y, z);
    return value;
}

/// A writer of the text formats whose files go to streams in memory, one per
/// path asked for: the writer's own road, with the writes of one of the
/// files failing from the N-th on. `Writer` is FbxObjWriter or FbxDxfWriter.
template <class Writer>
class StreamWriter : public Writer {
public:
    /// Writes to `failPath` fail from the `failAt`-th on (0: none fails).
    StreamWriter(FbxManager* manager, FbxStatus* status, const std::string& failPath = "", long failAt = 0)
        : Writer(manager, -1, status), mFailPath(failPath), mFailAt(failAt) {}
    /// The bytes written under `path` ("" when none).
    std::string Bytes(const std::string& path) const {
        auto found = mStreams.find(path);
        if (found == mStreams.end()) return "";
        return std::string(found->second->Bytes().begin(), found->second->Bytes().end());
    }
    /// Whether a write failed, and how many writes the failing path had.
    bool Injected() const { return mFailing && mFailing->Injected(); }
    long Writes() const { return mFailing ? mFailing->Writes() : 0; }

protected:
    bool OpenOutput(FbxWriterOutput& output, const char* path) override {
        const bool failing = mFailPath == path;
        auto stream = std::make_unique<FailingStream>(failing ? mFailAt : 0);
        stream->FailEveryWriteFromThen();
        FailingStream* raw = stream.get();
        if (failing) mFailing = raw;
        mStreams[path] = std::move(stream);
        return output.OpenStream(raw);
    }

private:
    std::string mFailPath;
    long mFailAt;
    FailingStream* mFailing = nullptr;
    std::map<std::string, std::unique_ptr<FailingStream>> mStreams;
};

/// A manager with IO settings, one scene and an exporter, the text writers
/// bound, and a scratch folder for the files.
class TextWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        FbxBindBuiltInWriters();
        ASSERT_TRUE(mFolder.Ok());
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mSettings = FbxIOSettings::Create(mManager, "IOSRoot");
        mScene = FbxScene::Create(mManager, "scene");
        mExporter = FbxExporter::Create(mManager, "");
        ASSERT_TRUE(mSettings && mScene && mExporter);
        mObjFormat = mManager->GetIOPluginRegistry()->FindWriterByExtension("obj");
        mDxfFormat = mManager->GetIOPluginRegistry()->FindWriterByExtension("dxf");
        ASSERT_GE(mObjFormat, 0);
        ASSERT_GE(mDxfFormat, 0);
    }
    void TearDown() override {
        if (mManager) mManager->Destroy();
        mManager = nullptr;
    }

    /// One export of `document` through the exporter; the status it left in
    /// mCode and mError.
    bool Export(FbxDocument* document, const std::string& path, int format) {
        const bool exported =
            mExporter->Initialize(path.c_str(), format, mSettings) && mExporter->Export(document);
        mCode = mExporter->GetStatus().GetCode();
        mError = mExporter->GetStatus().GetErrorString();
        return exported;
    }
    /// The file an export of the scene wrote under `relative`.
    std::string Save(const std::string& relative, int format) {
        EXPECT_TRUE(Export(mScene, mFolder.At(relative), format)) << mError;
        return mFolder.Read(relative);
    }

    FbxNode* AddNode(const char* name, FbxNodeAttribute* attribute = nullptr, FbxNode* parent = nullptr) {
        FbxNode* node = FbxNode::Create(mScene, name);
        EXPECT_NE(node, nullptr);
        if (!node) return nullptr;
        if (attribute) node->SetNodeAttribute(attribute);
        EXPECT_TRUE((parent ? parent : mScene->GetRootNode())->AddChild(node));
        return node;
    }

    /// A mesh with `points` and the polygons listed (each a list of control
    /// points), on a new node.
    FbxMesh* AddMesh(const char* name, const std::vector<Xyz>& points,
                     const std::vector<std::vector<int>>& polygons, FbxNode* parent = nullptr,
                     FbxNode** made = nullptr) {
        FbxMesh* mesh = FbxMesh::Create(mScene, (std::string(name) + "Mesh").c_str());
        EXPECT_NE(mesh, nullptr);
        if (!mesh) return nullptr;
        EXPECT_TRUE(mesh->InitControlPoints(static_cast<int>(points.size())));
        for (size_t i = 0; i < points.size(); ++i) mesh->GetControlPoints()[i] = Point(points[i]);
        for (const auto& polygon : polygons) {
            mesh->BeginPolygon(-1, -1, -1);
            for (int v : polygon) mesh->AddPolygon(v);
            mesh->EndPolygon();
        }
        FbxNode* node = AddNode(name, mesh, parent);
        if (made) *made = node;
        return mesh;
    }

    /// Normals by control point, one per point.
    static void SetNormals(FbxMesh* mesh, const std::vector<Xyz>& normals) {
        FbxLayerElementNormal* element = mesh->CreateElementNormal();
        ASSERT_NE(element, nullptr);
        element->SetMappingMode(FbxLayerElement::eByControlPoint);
        element->SetReferenceMode(FbxLayerElement::eDirect);
        for (const Xyz& n : normals) ASSERT_GE(element->GetDirectArray().Add(Point(n)), 0);
    }
    /// Diffuse UVs with the mapping given, direct.
    static void SetUVs(FbxMesh* mesh, const std::vector<Uv>& uvs,
                       FbxLayerElement::MappingInformationType mapping = FbxLayerElement::eByControlPoint) {
        FbxLayerElementUV* element = mesh->CreateElementUV("map1", eFbxLayerElementTextureDiffuse);
        ASSERT_NE(element, nullptr);
        element->SetMappingMode(mapping);
        element->SetReferenceMode(FbxLayerElement::eDirect);
        for (const Uv& uv : uvs) ASSERT_GE(element->GetDirectArray().Add(FbxVector2(uv[0], uv[1])), 0);
    }
    /// A Phong material of that diffuse colour on the node, its polygons
    /// naming it by index (by polygon, as the host's meshes do).
    FbxSurfacePhong* AddPhong(FbxNode* node, const char* name, FbxDouble3 diffuse, int polygonIndex = 0) {
        FbxSurfacePhong* phong = FbxSurfacePhong::Create(mScene, name);
        EXPECT_NE(phong, nullptr);
        if (!phong) return nullptr;
        phong->Diffuse.Set(diffuse);
        EXPECT_GE(node->AddMaterial(phong), 0);
        FbxMesh* mesh = node->GetMesh();
        FbxLayerElementMaterial* element = mesh->GetLayer(0) ? mesh->GetLayer(0)->GetElementType4() : nullptr;
        if (!element) {
            element = mesh->CreateElementMaterial();
            element->SetMappingMode(FbxLayerElement::eByPolygon);
            element->SetReferenceMode(FbxLayerElement::eIndexToDirect);
            for (int p = 0; p < mesh->GetPolygonCount(); ++p) element->GetIndexArray().Add(polygonIndex);
        }
        return phong;
    }
    /// A file texture on the material's diffuse colour.
    FbxFileTexture* AddTexture(FbxSurfaceMaterial* material, const std::string& file) {
        FbxFileTexture* texture = FbxFileTexture::Create(mScene, "");
        EXPECT_NE(texture, nullptr);
        if (!texture) return nullptr;
        EXPECT_TRUE(texture->SetFileName(file.c_str()));
        texture->SetName(FbxPathGetFileName(file.c_str(), false));
        EXPECT_TRUE(material->FindProperty("DiffuseColor").ConnectSrcObject(texture, 0));
        return texture;
    }

    /// A one-cluster skin binding every point with `weight` to a new link
    /// node at the scene's root, whose bind matrix is the identity.
    FbxNode* AddSkin(FbxMesh* mesh, FbxCluster::ELinkMode mode, double weight) {
        FbxNode* link = AddNode("bone");
        FbxSkin* skin = FbxSkin::Create(mScene, "skin");
        FbxCluster* cluster = FbxCluster::Create(mScene, "cluster");
        EXPECT_TRUE(link && skin && cluster);
        if (!link || !skin || !cluster) return nullptr;
        cluster->SetLink(link);
        cluster->SetLinkMode(mode);
        cluster->SetTransformMatrix(FbxAffineMatrix());
        cluster->SetTransformLinkMatrix(FbxAffineMatrix());
        for (int k = 0; k < mesh->GetControlPointsCount(); ++k) cluster->AddControlPointIndex(k, weight);
        EXPECT_TRUE(skin->AddCluster(cluster));
        EXPECT_GE(mesh->AddDeformer(skin), 0);
        return link;
    }
    /// The control points of `mesh`, in order.
    static std::vector<Xyz> PointsOf(const FbxMesh* mesh) {
        std::vector<Xyz> points;
        for (int k = 0; k < mesh->GetControlPointsCount(); ++k)
            points.push_back({mesh->GetControlPoints()[k][0], mesh->GetControlPoints()[k][1],
                              mesh->GetControlPoints()[k][2]});
        return points;
    }
    /// The bound cube's points (`points`) once its Head has moved by `lift`
    /// along z after binding: the four Head points by just that much.
    static std::vector<Xyz> HeadLifted(std::vector<Xyz> points, double lift) {
        for (Xyz& p : points)
            if (p[1] > 0) p[2] += lift;
        return points;
    }
    /// A cube of side 1 about the origin on a node "cube", skinned as a host
    /// binds it (each cluster's matrices the evaluated globals of the mesh and
    /// of its link, pivots and pre-rotations in them; total-one weights of 1):
    /// the four points of y = 0.5 to "Head", the others to "Hips", on a chain
    /// Hips - Spine - Head, each 0.5 above its parent, where Head has a
    /// pre-rotation of 10 degrees about X. The mesh, and the nodes in `head`.
    FbxMesh* AddBoundCube(FbxNode** head) {
        FbxNode* hips = AddNode("Hips");
        FbxNode* spine = AddNode("Spine", nullptr, hips);
        FbxNode* top = AddNode("Head", nullptr, spine);
        FbxNode* node = nullptr;
        FbxMesh* mesh = AddMesh("cube",
                                {{-0.5, -0.5, -0.5}, {0.5, -0.5, -0.5}, {0.5, 0.5, -0.5}, {-0.5, 0.5, -0.5},
                                 {-0.5, -0.5, 0.5}, {0.5, -0.5, 0.5}, {0.5, 0.5, 0.5}, {-0.5, 0.5, 0.5}},
                                {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}},
                                nullptr, &node);
        FbxSkin* skin = FbxSkin::Create(mScene, "skin");
        EXPECT_TRUE(hips && spine && top && mesh && skin);
        if (!hips || !spine || !top || !mesh || !skin) return nullptr;
        spine->LclTranslation.Set(D3(0, 0.5, 0));
        top->LclTranslation.Set(D3(0, 0.5, 0));
        top->SetPreRotation(eFbxSourcePivot, FbxVector4(10.0, 0.0, 0.0, 0.0));
        top->SetRotationActive(true);
        EXPECT_GE(mesh->AddDeformer(skin), 0);
        auto global = [](FbxNode* n) { return n->EvaluateGlobalTransform(FbxTimeInfinite, eFbxSourcePivot, false, false); };
        for (FbxNode* link : {hips, top}) {
            FbxCluster* cluster = FbxCluster::Create(mScene, link->GetName());
            EXPECT_NE(cluster, nullptr);
            if (!cluster) return nullptr;
            cluster->SetLink(link);
            cluster->SetLinkMode(FbxCluster::eTotalOne);
            cluster->SetTransformMatrix(global(node));
            cluster->SetTransformLinkMatrix(global(link));
            for (int k = 0; k < 8; ++k)
                if ((mesh->GetControlPoints()[k][1] > 0) == (link == top)) cluster->AddControlPointIndex(k, 1.0);
            EXPECT_TRUE(skin->AddCluster(cluster));
        }
        *head = top;
        return mesh;
    }
    /// A blend shape with one channel whose targets have these full weights
    /// and points; the channel.
    FbxBlendShapeChannel* AddShapes(FbxMesh* mesh,
                                    const std::vector<std::pair<double, std::vector<Xyz>>>& targets) {
        FbxBlendShape* blendShape = FbxBlendShape::Create(mScene, "morph");
        FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(mScene, "smile");
        EXPECT_TRUE(blendShape && channel && mesh->AddDeformer(blendShape) >= 0 &&
                    blendShape->AddChannel(channel));
        for (size_t i = 0; i < targets.size(); ++i) {
            FbxShape* shape = FbxShape::Create(mScene, ("target" + std::to_string(i)).c_str());
            EXPECT_TRUE(shape && shape->InitControlPoints(static_cast<int>(targets[i].second.size())));
            for (size_t k = 0; k < targets[i].second.size(); ++k)
                shape->GetControlPoints()[k] = Point(targets[i].second[k]);
            EXPECT_TRUE(channel->AddTargetShape(shape, targets[i].first));
        }
        return channel;
    }

    /// The texts of the manager's notification entry `entry`, one after the
    /// other (each ends with its own line feed, or none).
    std::string Notes(int entry = FbxUserNotification::kFileIO) {
        FbxUserNotification* notification = mManager->GetUserNotification();
        std::string text;
        FbxUserNotificationEntry* found = notification ? notification->GetEntry(entry) : nullptr;
        for (int i = 0; found && i < found->GetDetailsCount(); ++i) text += found->GetDetail(i)->Buffer();
        return text;
    }
    void StartNotes() {
        // The notification's log folder goes with a scratch folder of its own.
        if (!mKitTemp) mKitTemp = std::make_unique<testing::ScopedKitTempFolder>(mKitTempFolder.Path());
        ASSERT_NE(FbxUserNotification::CreateForManager(mManager, "", "text test"), nullptr);
    }
    testing::ScratchFolder mKitTempFolder;
    std::unique_ptr<testing::ScopedKitTempFolder> mKitTemp;

    ScratchTree mFolder;
    FbxManager* mManager = nullptr;
    FbxIOSettings* mSettings = nullptr;
    FbxScene* mScene = nullptr;
    FbxExporter* mExporter = nullptr;
    int mObjFormat = -1;
    int mDxfFormat = -1;
    int mCode = 0;
    std::string mError;
};

/// The lines of `text` that begin with `prefix`.
inline std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

}  // namespace orvan::testing
