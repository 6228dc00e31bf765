// A scene, an exporter and an FBX 5 writer for the tests of the older
// layout's geometry, media and takes: blocks written on a fresh binary or
// ASCII file and read back, and whole standalone files.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/vector.h"
#include "geometry/mesh.h"
#include "io/exporter.h"
#include "io/fbx/field_file.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "nodes/node.h"
#include "object/criteria.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/failing_stream.h"
#include "testing/fbx_binary_reader.h"
#include "writers/builtin_writers.h"
#include "writers/fbx5/writer_fbx5.h"

namespace orvan::testing {

inline FbxVector4 P5(double x, double y, double z) { return FbxVector4(x, y, z, 1.0); }

/// The top-level records `body` wrote on an FBX 5 writer of the exporter for
/// `document`, whose field file is a new binary file with the legacy-layout
/// flag set, after the identity fields.
inline std::vector<FbxBinaryRecord> RunFbx5Writer(FbxManager* manager, FbxExporter* exporter, FbxDocument* document,
                                                  const std::function<void(FbxWriterFbx5&)>& body) {
    std::vector<FbxBinaryRecord> records;
    const WrittenFile file = WriteOnStream(
        true, Frame::kFile,
        [&](FbxFieldFile& f) {
            f.SetLegacyLayoutFlag(true);
            FbxWriterFbx5 writer(manager, exporter, 0, f.GetStatus());
            writer.mFieldFile = &f;
            writer.mDocument = document;
            body(writer);
            writer.mFieldFile = nullptr;
        },
        false, 5800);
    EXPECT_TRUE(file.created);
    FbxBinaryFile read = ReadBinary(file.bytes);
    bool identity = true;
    // Moved, not copied: a deep chain's file holds a hundred thousand models.
    if (!read.sections.empty())
        for (FbxBinaryRecord& record : read.sections[0].records) {
            if (!identity) records.push_back(std::move(record));
            else if (record.name == "Creator") identity = false;
        }
    return records;
}

class Fbx5ContentTest : public ::testing::Test {
public:
    void SetUp() override {
        FbxBindBuiltInWriters();
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mSettings = FbxIOSettings::Create(mManager, "IOSRoot");
        mExporter = FbxExporter::Create(mManager, "");
        ASSERT_TRUE(mSettings && mExporter);
        mExporter->SetIOSettings(mSettings);
        mScene = FbxScene::Create(mManager, "Scene");
        ASSERT_NE(mScene, nullptr);
    }
    void TearDown() override {
        if (mManager) mManager->Destroy();
    }

    FbxStatus& Status() { return mExporter->GetStatus(); }

    FbxNode* AddNode(const char* name, FbxNode* parent = nullptr) {
        FbxNode* node = FbxNode::Create(mScene, name);
        EXPECT_NE(node, nullptr);
        if (node) {
            EXPECT_TRUE((parent ? parent : mScene->GetRootNode())->AddChild(node));
        }
        return node;
    }

    FbxMesh* AddMesh(const char* name, const std::vector<FbxVector4>& points,
                     const std::vector<std::vector<int>>& polygons, const std::vector<int>& groups = {}) {
        FbxNode* node = AddNode(name);
        FbxMesh* mesh = FbxMesh::Create(mScene, name);
        EXPECT_TRUE(node && mesh);
        if (!node || !mesh) return nullptr;
        node->SetNodeAttribute(mesh);
        EXPECT_TRUE(mesh->InitControlPoints(static_cast<int>(points.size())));
        for (size_t i = 0; i < points.size(); ++i) mesh->SetControlPointAt(points[i], static_cast<int>(i));
        for (size_t p = 0; p < polygons.size(); ++p) {
            mesh->BeginPolygon(-1, -1, p < groups.size() ? groups[p] : -1);
            for (int v : polygons[p]) mesh->AddPolygon(v);
            mesh->EndPolygon();
        }
        return mesh;
    }

    std::vector<FbxBinaryRecord> Run(const std::function<void(FbxWriterFbx5&)>& body) {
        return RunFbx5Writer(mManager, mExporter, mScene, body);
    }

    /// A new animation stack's base layer; null when it cannot be made.
    FbxAnimLayer* AddStack(const char* name) {
        EXPECT_TRUE(mScene->CreateAnimStack(name));
        FbxObject* stack =
            mScene->GetRootProperty().FindSrcObject(FbxCriteria::ObjectType(FbxAnimStack::ClassId), name);
        return stack ? static_cast<FbxAnimLayer*>(stack->GetRootProperty().GetSrcObjectOfClass(FbxAnimLayer::ClassId))
                     : nullptr;
    }

    /// The "Model" block of one node.
    FbxBinaryRecord Model(FbxNode* node) {
        const std::vector<FbxBinaryRecord> records = Run([&](FbxWriterFbx5& w) { EXPECT_TRUE(w.WriteModel(node)); });
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? FbxBinaryRecord() : records[0];
    }

    /// One standalone FBX 5 file of the scene on `stream` (mode 0 ASCII, 1
    /// binary), as the exporter runs a save.
    bool SaveFbx5(FailingStream& stream, int mode, const char* version = nullptr) {
        Status().Clear();
        FbxWriterFbx5 writer(mManager, mExporter, 0, &Status());
        writer.SetFileMode(mode);
        if (version) {
            EXPECT_TRUE(writer.SetFileExportVersion(version));
        }
        if (!writer.FileCreateStream(&stream, nullptr)) return false;
        const bool written = writer.Write(mScene);
        const bool closed = writer.FileClose();
        return written && closed && !Status().Error();
    }

    FbxManager* mManager = nullptr;
    FbxIOSettings* mSettings = nullptr;
    FbxExporter* mExporter = nullptr;
    FbxScene* mScene = nullptr;
};

/// A chain far deeper than the call stack allows: `depth` nodes "link"
/// under a node "root" (the last entry), made in the manager and linked from
/// the bottom up so that building it stays linear (hanging it in a scene
/// would walk the model's own recursion). Empty when a node cannot be made.
inline std::vector<FbxNode*> MakeDeepChain(FbxManager* manager, int depth) {
    std::vector<FbxNode*> chain;
    for (int i = 0; i <= depth; ++i) {
        FbxNode* node = FbxNode::CreateInManager(manager, i == depth ? "root" : "link");
        if (!node || (!chain.empty() && !node->AddChild(chain.back()))) return {};
        chain.push_back(node);
    }
    return chain;
}

/// Destroys a chain newest first, which the manager forgets at once.
inline void DestroyDeepChain(const std::vector<FbxNode*>& chain) {
    for (auto node = chain.rbegin(); node != chain.rend(); ++node) (*node)->Destroy();
}

/// Source-set pivots of every kind, which the fitting to the older version
/// converts into the node's animation and geometry.
inline void GiveEveryPivot(FbxNode& node) {
    node.SetRotationPivot(eFbxSourcePivot, FbxVector4(1, 0, 0, 0));
    node.SetRotationOffset(eFbxSourcePivot, FbxVector4(0, 2, 0, 0));
    node.SetScalingPivot(eFbxSourcePivot, FbxVector4(0, 0, 3, 0));
    node.SetPreRotation(eFbxSourcePivot, FbxVector4(0, 30, 0, 0));
    node.SetGeometricTranslation(eFbxSourcePivot, FbxVector4(0, 0, 1, 0));
    node.SetRotationActive(true);
}

/// The names of a record's children, in order.
inline std::vector<std::string> ChildNames(const FbxBinaryRecord& record) {
    std::vector<std::string> names;
    for (const FbxBinaryRecord& child : record.children) names.push_back(child.name);
    return names;
}

/// Every value of the named child as a number (ints and reals alike); empty
/// when there is no such child.
inline std::vector<double> Numbers(const FbxBinaryRecord* record, const std::string& child) {
    std::vector<double> out;
    const FbxBinaryRecord* found = record ? record->Find(child) : nullptr;
    if (found)
        for (const FbxBinaryValue& v : found->values)
            out.push_back(v.type == 'D' || v.type == 'F' ? v.real : static_cast<double>(v.integer));
    return out;
}

/// Every value of the named child as text.
inline std::vector<std::string> Texts(const FbxBinaryRecord* record, const std::string& child) {
    std::vector<std::string> out;
    const FbxBinaryRecord* found = record ? record->Find(child) : nullptr;
    if (found)
        for (const FbxBinaryValue& v : found->values) out.push_back(v.Text());
    return out;
}

/// The children of that name.
inline std::vector<const FbxBinaryRecord*> AllOf(const FbxBinaryRecord& record, const std::string& name) {
    std::vector<const FbxBinaryRecord*> out;
    for (const FbxBinaryRecord& child : record.children)
        if (child.name == name) out.push_back(&child);
    return out;
}

}  // namespace orvan::testing
