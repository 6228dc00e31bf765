#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/fbx_time.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "testing/failing_stream.h"
#include "testing/fbx_binary_reader.h"

namespace orvan::testing {

/// Fixes the creation clock of new files at 2015-03-09 14:05:07 and the
/// given millisecond for the object's lifetime.
class ScopedFixedClock {
public:
    explicit ScopedFixedClock(int millisecond = 42) {
        Millisecond() = millisecond;
        FbxFieldFileSetClock(&Read);
    }
    ~ScopedFixedClock() { FbxFieldFileSetClock(nullptr); }
    ScopedFixedClock(const ScopedFixedClock&) = delete;
    ScopedFixedClock& operator=(const ScopedFixedClock&) = delete;

private:
    static int& Millisecond() {
        static int millisecond = 0;
        return millisecond;
    }
    static void Read(FbxLocalTime& t) {
        t.mYear = 2015;
        t.mMonth = 3;
        t.mDay = 9;
        t.mHour = 14;
        t.mMinute = 5;
        t.mSecond = 7;
        t.mMillisecond = Millisecond();
    }
};

using FieldBody = std::function<void(FbxFieldFile&)>;

/// How much of the file frame surrounds a body: none (binary files still
/// get their 27-byte header, which record offsets need), or the whole frame
/// of a file (header, header extension, section with its identity fields,
/// footer).
enum class Frame { kBare, kFile };

/// A body written on a caller stream, and what the file object said.
struct WrittenFile {
    std::vector<uint8_t> bytes;
    FbxStatus status;
    bool created = false;

    std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
};

inline void WriteFrame(FbxFieldFile& file, Frame frame, const FieldBody& body) {
    // A header that fails shows in the status the tests check.
    if (frame == Frame::kFile || file.IsBinary()) (void)file.WriteHeader();
    if (frame == Frame::kFile) {
        (void)file.WriteWholeHeaderExtension(nullptr);  // its failures land in the status
        (void)file.ProjectCreateSection();  // its failures land in the status
    }
    body(file);
    file.ProjectCloseSection();
}

inline WrittenFile WriteOnStream(bool binary, Frame frame, const FieldBody& body, bool fbx7Features = false,
                                 int version = 7400) {
    WrittenFile out;
    FailingStream stream;
    {
        FbxFieldFile file(&out.status);
        file.SetFbx7Features(fbx7Features);
        out.created = file.ProjectCreateStream(&stream, nullptr, nullptr, version, binary, false);
        if (out.created) WriteFrame(file, frame, body);
        (void)file.ProjectClose();  // its failures land in the status
    }
    out.bytes = stream.Bytes();
    return out;
}

/// The small tree of the golden files: a field with an int, a block with two
/// children, a string and a double.
inline void WriteGoldenTree(FbxFieldFile& file) {
    file.FieldWriteNamedInt("Version", 1000);
    file.FieldWriteBegin("Model");
    file.FieldWriteString("Model::Cube");
    file.FieldWriteString("Mesh");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Visible", 1);
    const double scale[3] = {0.5, 2.0, -0.0};
    file.FieldWriteNamedDouble3("Scale", scale);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteNamedString("Title", "Say \"hi\"\n");
    file.FieldWriteNamedDouble("Weight", 0.1);
}

/// Reads our binary output; fails the current test with the reader's message.
inline FbxBinaryFile ReadBinary(const std::vector<uint8_t>& bytes) {
    FbxBinaryFile file;
    std::string error;
    if (!ReadFbxBinary(bytes, file, error)) ADD_FAILURE() << "binary reader: " << error;
    return file;
}

}  // namespace orvan::testing
