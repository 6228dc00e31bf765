#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "geometry/shape.h"
#include "io/exporter.h"
#include "io/io_plugin_registry.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "nodes/node.h"
#include "object/value_types.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "scene/user_notification.h"
#include "testing/collada_schema.h"
#include "testing/scratch_files.h"
#include "writers/builtin_writers.h"
#include "writers/collada/collada_writer.h"

namespace orvan::testing {

inline FbxDouble3 D3(double x, double y, double z) {
    FbxDouble3 value;
    value.Set(x, y, z);
    return value;
}

inline FbxDateTime FixedClock() {
    FbxDateTime time;
    (void)time.SetDate(9, 3, 2015);
    (void)time.SetTime(14, 5, 7, 0);
    return time;
}

// Fixes the date the asset block records for the object's lifetime.
class ScopedFixedDate {
public:
    ScopedFixedDate() { FbxDateTimeSetClock(&FixedClock); }
    ~ScopedFixedDate() { FbxDateTimeSetClock(nullptr); }
    ScopedFixedDate(const ScopedFixedDate&) = delete;
    ScopedFixedDate& operator=(const ScopedFixedDate&) = delete;
};

inline size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The element that begins with `start` up to its end tag, or empty.
inline std::string Element(const std::string& text, const std::string& start, const std::string& name) {
    const size_t at = text.find(start);
    if (at == std::string::npos) return "";
    const size_t close = text.find('>', at);
    if (close != std::string::npos && text[close - 1] == '/') return text.substr(at, close - at + 1);
    const size_t end = text.find("</" + name + ">", at);
    return end == std::string::npos ? text.substr(at) : text.substr(at, end - at + name.size() + 3);
}

// A manager with IO settings and one scene holding one animation stack and
// its base layer; the Collada format by its extension. Every document a
// suite exports is checked against the COLLADA 1.4.1 schema when the suite
// ends, all in one run of xmllint.
class ColladaWriterTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
#if !defined(_WIN32)
        if (sWritten && !sWritten->files.empty() && ColladaSchemaUnavailable().empty()) {
            const std::string errors = ColladaSchemaErrors(sWritten->files);
            if (!errors.empty())
                ADD_FAILURE() << "documents of the suite fail the COLLADA 1.4.1 schema:\n" << errors;
        }
#endif
        delete sWritten;
        sWritten = nullptr;
    }

    // A copy of the document at `path` for the suite's schema check, named
    // after the test; a content already kept is not kept again.
    static void KeepForSchemaCheck(const std::string& path) {
#if !defined(_WIN32)
        if (!sWritten) sWritten = new WrittenDocuments();
        if (!sWritten->folder.Ok()) return;
        const std::string content = testing::ScratchTree::ReadAbsolute(path);
        const size_t hash = std::hash<std::string>()(content);
        for (auto at = sWritten->byHash.find(hash); at != sWritten->byHash.end() && at->first == hash; ++at)
            if (testing::ScratchTree::ReadAbsolute(at->second) == content) return;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = test ? test->name() : "suite";
        for (char& c : name)
            if (c == '/') c = '_';
        const std::string relative = name + "-" + std::to_string(sWritten->files.size()) + ".dae";
        const std::string copy = sWritten->folder.At(relative);
        if (!sWritten->folder.Write(relative, content)) {
            ADD_FAILURE() << "the copy of " << path << " for the schema check could not be written";
            return;
        }
        sWritten->files.push_back(copy);
        sWritten->byHash.emplace(hash, copy);
#else
        (void)path;
#endif
    }

    void SetUp() override {
        FbxBindBuiltInWriters();
        ASSERT_TRUE(mFolder.Ok());
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mSettings = FbxIOSettings::Create(mManager, "IOSRoot");
        mScene = FbxScene::Create(mManager, "scene");
        mExporter = FbxExporter::Create(mManager, "");
        ASSERT_TRUE(mSettings && mScene && mExporter);
        mFormat = mManager->GetIOPluginRegistry()->FindWriterByExtension("dae");
        ASSERT_GE(mFormat, 0);
        mStack = FbxAnimStack::Create(mScene, "take");
        mLayer = mStack ? FbxAnimLayer::Create(mStack, "base") : nullptr;
        ASSERT_NE(mLayer, nullptr);
        mPath = mFolder.At("scene.dae");
    }
    void TearDown() override {
        if (mManager) mManager->Destroy();
        mManager = nullptr;
    }

    void SetSingleMatrix(bool on) { ASSERT_TRUE(mSettings->SetBoolProp(collada_option::kSingleMatrix, on)); }
    void SetTriangulate(bool on) { ASSERT_TRUE(mSettings->SetBoolProp(collada_option::kTriangulate, on)); }

    // One export of `document` to `path` through a new exporter.
    bool Export(FbxDocument* document, const std::string& path) {
        const bool exported =
            mExporter->Initialize(path.c_str(), mFormat, mSettings) && mExporter->Export(document);
        mCode = mExporter->GetStatus().GetCode();
        mError = mExporter->GetStatus().GetErrorString();
        if (exported) KeepForSchemaCheck(path);
        return exported;
    }

    // The document written for the scene.
    std::string Save() {
        EXPECT_TRUE(Export(mScene, mPath)) << mError;
        return testing::ScratchTree::ReadAbsolute(mPath);
    }

    FbxNode* AddNode(const char* name, FbxNodeAttribute* attribute = nullptr, FbxNode* parent = nullptr) {
        FbxNode* node = FbxNode::Create(mScene, name);
        EXPECT_NE(node, nullptr);
        if (!node) return nullptr;
        if (attribute) node->SetNodeAttribute(attribute);
        EXPECT_TRUE((parent ? parent : mScene->GetRootNode())->AddChild(node));
        return node;
    }

    // A blend shape with one channel and its target shape on the mesh; the
    // channel, or null when something could not be made.
    FbxBlendShapeChannel* AddMorph(FbxMesh* mesh) {
        FbxBlendShape* blendShape = FbxBlendShape::Create(mScene, "morph");
        FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(mScene, "smile");
        FbxShape* shape = FbxShape::Create(mScene, "smileShape");
        if (!mesh || !blendShape || !channel || !shape || mesh->AddDeformer(blendShape) < 0) return nullptr;
        return blendShape->AddChannel(channel) && channel->AddTargetShape(shape) ? channel : nullptr;
    }

    // A cube of 8 control points and 6 quads on a node of its own; with
    // `normals` one normal a face by polygon vertex, index to direct.
    FbxMesh* AddCube(const char* name, bool normals = false) {
        static const double kPoints[8][3] = {{-1, -1, 1}, {1, -1, 1},  {1, 1, 1},  {-1, 1, 1},
                                             {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}};
        static const int kFaces[6][4] = {{0, 1, 2, 3}, {1, 5, 6, 2}, {5, 4, 7, 6},
                                         {4, 0, 3, 7}, {3, 2, 6, 7}, {4, 5, 1, 0}};
        static const double kNormals[6][3] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
        FbxMesh* mesh = FbxMesh::Create(mScene, (std::string(name) + "Mesh").c_str());
        EXPECT_NE(mesh, nullptr);
        if (!mesh || !mesh->InitControlPoints(8)) return nullptr;
        for (int i = 0; i < 8; ++i)
            (void)mesh->SetControlPointAt(FbxVector4(kPoints[i][0], kPoints[i][1], kPoints[i][2], 1.0), i);
        for (const auto& face : kFaces) {
            mesh->BeginPolygon();
            for (int v : face) mesh->AddPolygon(v);
            mesh->EndPolygon();
        }
        if (normals) {
            FbxLayerElementNormal* element = mesh->CreateElementNormal();
            EXPECT_NE(element, nullptr);
            if (!element) return nullptr;
            element->SetMappingMode(FbxLayerElement::eByPolygonVertex);
            element->SetReferenceMode(FbxLayerElement::eIndexToDirect);
            for (const auto& n : kNormals) (void)element->GetDirectArray().Add(FbxVector4(n[0], n[1], n[2], 0.0));
            for (int i = 0; i < 24; ++i) (void)element->GetIndexArray().Add(i / 4);
        }
        AddNode(name, mesh);
        return mesh;
    }

    // A UV set by polygon vertex, index to direct, in layer `layer` (made
    // when missing): the four corners of the unit square on every face,
    // shifted by `shift`.
    FbxLayerElementUV* AddFaceUVs(FbxMesh* mesh, int layer, const char* name, double shift = 0.0) {
        while (mesh->GetLayerCount() <= layer)
            if (mesh->CreateLayer() < 0) return nullptr;
        FbxLayerElementUV* uv = CreateLayerElementType6(mesh, name);
        EXPECT_NE(uv, nullptr);
        if (!uv) return nullptr;
        uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
        uv->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        static const double kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& c : kCorners) (void)uv->GetDirectArray().Add(FbxVector2(c[0] + shift, c[1]));
        for (int i = 0; i < 24; ++i) (void)uv->GetIndexArray().Add(i % 4);
        mesh->GetLayer(layer)->SetUVs(uv);
        return uv;
    }

    // A material element on layer 0 with the given mapping and indices.
    FbxLayerElementMaterial* SetMaterialIndices(FbxMesh* mesh, FbxLayerElement::MappingInformationType mapping,
                                                std::initializer_list<int> indices) {
        FbxLayerElementMaterial* materials = mesh->GetElementMaterial();
        if (!materials) materials = mesh->CreateElementMaterial();
        EXPECT_NE(materials, nullptr);
        if (!materials) return nullptr;
        materials->SetMappingMode(mapping);
        materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        materials->GetIndexArray().Clear();
        for (int index : indices) (void)materials->GetIndexArray().Add(index);
        return materials;
    }

    // The texts of the manager's file notification, one a line.
    std::string Notes() {
        FbxUserNotification* notification = mManager->GetUserNotification();
        std::string text;
        FbxUserNotificationEntry* entry =
            notification ? notification->GetEntry(FbxUserNotification::kFileIO) : nullptr;
        for (int i = 0; entry && i < entry->GetDetailsCount(); ++i)
            text += std::string(entry->GetDetail(i)->Buffer()) + "\n";
        return text;
    }
    void StartNotes() {
        // The notification's log folder goes with a scratch folder of its own.
        if (!mKitTemp) mKitTemp = std::make_unique<testing::ScopedKitTempFolder>(mKitTempFolder.Path());
        ASSERT_NE(FbxUserNotification::CreateForManager(mManager, "", "collada test"), nullptr);
    }
    testing::ScratchFolder mKitTempFolder;
    std::unique_ptr<testing::ScopedKitTempFolder> mKitTemp;

    testing::ScratchFolder mFolder;
    FbxManager* mManager = nullptr;
    FbxIOSettings* mSettings = nullptr;
    FbxScene* mScene = nullptr;
    FbxExporter* mExporter = nullptr;
    FbxAnimStack* mStack = nullptr;
    FbxAnimLayer* mLayer = nullptr;
    int mFormat = -1;
    std::string mPath;
    int mCode = 0;
    std::string mError;

private:
    struct WrittenDocuments {
        testing::ScratchTree folder;
        std::vector<std::string> files;
        std::multimap<size_t, std::string> byHash;
    };
    static inline WrittenDocuments* sWritten = nullptr;
};

}  // namespace orvan::testing
