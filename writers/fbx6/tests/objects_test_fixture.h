#pragma once

// The fixture of the FBX 6 object, attribute, layer and parametric tests: a
// manager with a scene and an exporter, whole saves through FbxWriterFbx6
// onto a memory stream, single writers run on a bare field file, and
// look-ups in the ASCII text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "io/exporter.h"
#include "io/fbx/field_file.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "nodes/node.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/failing_stream.h"
#include "writers/builtin_writers.h"
#include "writers/fbx6/tests/fit_fixture.h"
#include "writers/fbx6/writer_fbx6_impl.h"

namespace orvan::testing {

class Fbx6ObjectsTest : public Fbx6SaveTest {
protected:
    void SetUp() override {
        // Character poses nest a write in the older layout, whose writer the
        // built-in binding provides.
        FbxBindBuiltInWriters();
        Fbx6SaveTest::SetUp();
    }

    /// One whole save of `scene` (the fixture's by default), as the exporter
    /// runs it, in `mode` and dialect `version`; the file's bytes ("" when
    /// any step failed).
    std::string Save(int mode = eFbx6Ascii, const char* version = "", FbxScene* scene = nullptr) {
        Status().Clear();
        FailingStream stream;
        FbxWriterFbx6 writer(mManager, mExporter, 0, &Status());
        writer.SetFileMode(mode);
        writer.SetFileExportVersion(FbxString(version));
        const bool ok = writer.FileCreateStream(&stream, nullptr) && writer.Write(scene ? scene : mScene);
        const bool closed = writer.FileClose();
        EXPECT_TRUE(ok && closed && !Status().Error()) << Status().GetErrorString();
        const std::vector<uint8_t>& bytes = stream.Bytes();
        return ok && closed ? std::string(bytes.begin(), bytes.end()) : std::string();
    }

    /// Runs `body` on a writer over a new ASCII FBX 6 file (in `version`'s
    /// dialect) and answers what the body wrote, after the file's header.
    std::string Run(const std::function<void(FbxWriterFbx6Impl&)>& body, const char* version = "FBX201000") {
        const WrittenFile file = WriteOnStream(
            false, Frame::kFile,
            [&](FbxFieldFile& f) {
                FbxWriterFbx6 writer(mManager, mExporter, 0, f.GetStatus());
                writer.SetFileExportVersion(FbxString(version));
                ASSERT_NE(writer.GetImpl(), nullptr);
                FbxWriterFbx6Impl& impl = *writer.GetImpl();
                impl.mFieldFile = &f;
                impl.mScene = mScene;
                body(impl);
                impl.mFieldFile = nullptr;
            },
            false, 6100);
        EXPECT_FALSE(file.status.Error()) << file.status.GetErrorString();
        const std::string text = file.Text();
        // The body starts after the header block's closing brace.
        const size_t header = text.find("\n}\n");
        return header == std::string::npos ? text : text.substr(header + 3);
    }

    FbxNode* AddNode(const char* name, FbxNode* parent = nullptr) {
        FbxNode* node = FbxNode::Create(mScene, name);
        EXPECT_NE(node, nullptr);
        if (node) {
            EXPECT_TRUE((parent ? parent : mScene->GetRootNode())->AddChild(node));
        }
        return node;
    }

    /// The block whose opening line starts (after its tabs) with `header`,
    /// up to its closing brace; "" when there is none.
    static std::string Block(const std::string& text, const std::string& header, size_t from = 0) {
        size_t at = from;
        while ((at = text.find(header, at)) != std::string::npos) {
            const size_t lineStart = text.rfind('\n', at) + 1;
            if (text.find_first_not_of('\t', lineStart) == at) break;
            at += header.size();
        }
        if (at == std::string::npos) return "";
        const size_t lineStart = text.rfind('\n', at) + 1;
        const std::string closing = "\n" + text.substr(lineStart, at - lineStart) + "}";
        const size_t end = text.find(closing, at);
        return end == std::string::npos ? text.substr(lineStart) : text.substr(lineStart, end + closing.size() - lineStart);
    }

    /// The lines of `text` that start (after tabs) with `prefix`.
    static std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
        std::vector<std::string> out;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            const size_t first = line.find_first_not_of('\t');
            if (first != std::string::npos && line.compare(first, prefix.size(), prefix) == 0)
                out.push_back(line.substr(first));
            start = end + 1;
        }
        return out;
    }

    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

}  // namespace orvan::testing
