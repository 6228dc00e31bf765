#pragma once

// The fixture of the FBX 6 object writers' tests: the objects section
// fixture's manager, IO settings, scene and exporter, and a writer whose
// field file is a new binary FBX 6 file on a memory stream or on disk.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "io/exporter.h"
#include "io/fbx/field_file.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/fbx_binary_reader.h"
#include "writers/common/reference_list.h"
#include "writers/fbx6/tests/objects_test_fixture.h"
#include "writers/fbx6/writer_fbx6_impl.h"
#include "writers/fbx7/writer_fbx7.h"

namespace orvan::testing {

/// The manager, settings, scene and exporter are the objects section
/// tests' own; this adds binary runs read back as records.
class Fbx6BlocksTest : public Fbx6ObjectsTest {
protected:
    using Body = std::function<void(FbxWriterFbx6Impl&)>;
    using Records = std::vector<FbxBinaryRecord>;

    /// Runs `body` on a writer over a new FBX 6 file on a memory stream; the
    /// file with what its status said.
    WrittenFile Run(bool binary, const Body& body) {
        const WrittenFile file = WriteOnStream(
            binary, Frame::kFile,
            [&](FbxFieldFile& f) {
                FbxWriterFbx6 writer(mManager, mExporter, 0, f.GetStatus());
                writer.SetFileMode(binary ? eFbx6Binary : eFbx6Ascii);
                ASSERT_NE(writer.GetImpl(), nullptr);
                FbxWriterFbx6Impl& impl = *writer.GetImpl();
                impl.mScene = mScene;
                impl.mFieldFile = &f;
                // The references section names the originals of references;
                // the object headers need those names.
                for (size_t i = 0; i < mOriginals.size(); ++i)
                    EXPECT_NE(FbxAddReference(impl.mReferences, mOriginals[i], static_cast<int>(i) + 1,
                                              *f.GetStatus()),
                              nullptr);
                body(impl);
                impl.mFieldFile = nullptr;
            },
            false, 6100);
        EXPECT_TRUE(file.created);
        return file;
    }

    /// The records `body` wrote into a binary file (after its identity
    /// fields); a status error fails the test unless `status` takes it, and
    /// then nothing is read (a failed save keeps no file).
    Records Write(const Body& body, FbxStatus* status = nullptr) {
        const WrittenFile file = Run(true, body);
        if (status) {
            *status = file.status;
            if (file.status.Error()) return {};
        } else {
            EXPECT_FALSE(file.status.Error()) << file.status.GetErrorString();
        }
        return AfterIdentity(file.bytes);
    }

    /// The same through a writer's own file at `path`, so that names are
    /// made relative to its folder; false when the file could not be made.
    bool WriteFile(const std::string& path, bool binary, const Body& body, Records& records) {
        FbxStatus& status = mExporter->GetStatus();
        status.Clear();
        FbxWriterFbx6 writer(mManager, mExporter, 0, &status);
        writer.SetFileMode(binary ? eFbx6Binary : eFbx6Ascii);
        if (!writer.GetImpl()) return false;
        writer.GetImpl()->mScene = mScene;
        if (!writer.FileCreate(path.c_str())) return false;
        body(*writer.GetImpl());
        const bool closed = writer.FileClose() && writer.FileCommit();
        if (binary) records = AfterIdentity(ReadFileBytes(path));
        return closed;
    }

    static Records AfterIdentity(const std::vector<uint8_t>& bytes) {
        Records records;
        FbxBinaryFile read;
        std::string error;
        EXPECT_TRUE(ReadFbxBinary(bytes, read, error)) << error;
        bool identity = true;
        if (!read.sections.empty())
            for (const FbxBinaryRecord& record : read.sections[0].records) {
                if (!identity) records.push_back(record);
                if (record.name == "Creator") identity = false;
            }
        return records;
    }

    /// The names of a block's children, in order.
    static std::vector<std::string> Names(const FbxBinaryRecord& block) {
        std::vector<std::string> names;
        for (const FbxBinaryRecord& child : block.children) names.push_back(child.name);
        return names;
    }
    static std::vector<std::string> Names(const Records& records) {
        std::vector<std::string> names;
        for (const FbxBinaryRecord& record : records) names.push_back(record.name);
        return names;
    }

    /// A child as its dump line ("Name: I1 D0.5"); "" when missing.
    static std::string Line(const FbxBinaryRecord& block, const std::string& name) {
        const FbxBinaryRecord* child = block.Find(name);
        if (!child) return "";
        FbxBinaryRecord flat = *child;
        flat.children.clear();
        flat.hasBlock = false;
        std::string text = DumpRecords({flat});
        if (!text.empty()) text.pop_back();
        return text;
    }

    /// The "Property" field of that name in the block's "Properties60" as
    /// its dump line; "" when missing.
    static std::string Property(const FbxBinaryRecord& block, const std::string& name) {
        const FbxBinaryRecord* list = block.Find("Properties60");
        if (!list) return "";
        for (const FbxBinaryRecord& property : list->children)
            if (!property.values.empty() && property.values[0].Text() == name) {
                std::string text = DumpRecords({property});
                if (!text.empty()) text.pop_back();
                return text;
            }
        return "";
    }

    /// A clone of `original` made as its reference, whose name the writer
    /// then knows.
    template <typename T>
    T* ReferenceTo(T* original) {
        mOriginals.push_back(original);
        T* copy = static_cast<T*>(original->Clone(1, mScene));
        EXPECT_TRUE(copy && copy->GetReferencedObject() == original);
        return copy;
    }

    void SetOption(const char* name, bool on) { mSettings->SetBoolProp(name, on); }

    std::vector<FbxObject*> mOriginals;
};

}  // namespace orvan::testing
