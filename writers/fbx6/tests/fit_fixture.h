#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "io/exporter.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "nodes/node.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/failing_stream.h"
#include "writers/fbx6/writer_fbx6_impl.h"

namespace orvan::testing {

/// A manager with settings, a scene and an exporter, and whole FBX 6 saves
/// of the scene onto memory streams, as the exporter runs them.
class Fbx6SaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mSettings = FbxIOSettings::Create(mManager, "IOSRoot");
        mScene = FbxScene::Create(mManager, "My Scene");
        mExporter = FbxExporter::Create(mManager, "");
        ASSERT_TRUE(mSettings && mScene && mExporter);
        mExporter->SetIOSettings(mSettings);
    }
    void TearDown() override {
        if (mManager) mManager->Destroy();
    }

    FbxStatus& Status() { return mExporter->GetStatus(); }

    /// Create, write, close; false when any step failed.
    bool SaveTo(FailingStream& stream, int mode, const char* version = "", FbxDocument* document = nullptr) {
        Status().Clear();
        FbxWriterFbx6 writer(mManager, mExporter, 0, &Status());
        writer.SetFileMode(mode);
        writer.SetFileExportVersion(FbxString(version));
        if (!writer.FileCreateStream(&stream, nullptr)) return false;
        const bool written = writer.Write(document ? document : mScene);
        const bool closed = writer.FileClose();
        return written && closed && !Status().Error();
    }

    std::string SaveText(const char* version = "", FbxDocument* document = nullptr) {
        FailingStream stream;
        EXPECT_TRUE(SaveTo(stream, eFbx6Ascii, version, document)) << Status().GetErrorString();
        return std::string(stream.Bytes().begin(), stream.Bytes().end());
    }

    FbxNode* AddNode(const char* name) {
        FbxNode* node = FbxNode::Create(mScene, name);
        EXPECT_TRUE(node && mScene->GetRootNode()->AddChild(node));
        return node;
    }

    FbxManager* mManager = nullptr;
    FbxIOSettings* mSettings = nullptr;
    FbxScene* mScene = nullptr;
    FbxExporter* mExporter = nullptr;
};

/// Runs `body` on a writer whose field file is a new FBX 6 file on a memory
/// stream; for a binary file the records after the identity fields land in
/// `records`.
inline WrittenFile RunFbx6Writer(FbxManager* manager, FbxExporter* exporter, bool binary,
                                 const std::function<void(FbxWriterFbx6Impl&)>& body,
                                 std::vector<FbxBinaryRecord>* records = nullptr) {
    const WrittenFile file = WriteOnStream(
        binary, Frame::kFile,
        [&](FbxFieldFile& f) {
            FbxWriterFbx6 writer(manager, exporter, 0, f.GetStatus());
            ASSERT_NE(writer.GetImpl(), nullptr);
            FbxWriterFbx6Impl& impl = *writer.GetImpl();
            impl.mFieldFile = &f;
            body(impl);
            impl.mFieldFile = nullptr;
        },
        false, 6100);
    EXPECT_TRUE(file.created);
    if (binary && records) {
        const FbxBinaryFile read = ReadBinary(file.bytes);
        bool identity = true;
        if (!read.sections.empty())
            for (const FbxBinaryRecord& record : read.sections[0].records) {
                if (!identity) records->push_back(record);
                if (record.name == "Creator") identity = false;
            }
    }
    return file;
}

/// The text of the block that starts at the first line holding `head` (up
/// to its closing brace at the same indentation); "" when there is none.
inline std::string BlockOf(const std::string& text, const std::string& head, size_t from = 0) {
    const size_t start = text.find(head, from);
    if (start == std::string::npos) return "";
    const size_t lineStart = text.rfind('\n', start) == std::string::npos ? 0 : text.rfind('\n', start) + 1;
    const std::string indent = text.substr(lineStart, start - lineStart);
    const size_t close = text.find("\n" + indent + "}", start);
    return close == std::string::npos ? text.substr(start) : text.substr(start, close - start + indent.size() + 2);
}

/// How often `needle` occurs in `text`.
inline int CountOf(const std::string& text, const std::string& needle) {
    int count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
    return count;
}

}  // namespace orvan::testing
