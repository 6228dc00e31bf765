#include "io/fbx/write_behind.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "io/fbx/array_compressor.h"
#include "io/fbx/array_source.h"
#include "core/alloc.h"
#include "io/fbx/array_workspace.h"
#include "io/fbx/field_file.h"
#include "io/fbx/ordered_stream.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "io/field_stream.h"
#include "io/status.h"
#include "testing/failing_stream.h"
#include "testing/fbx_binary_reader.h"
#include "testing/scratch_folder.h"
#include "testing/thread_count.h"

namespace orvan {
namespace {

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

struct DiskStream {
    explicit DiskStream(const std::string& path) : stream(FbxCreateFieldStream()) {
        ok = stream && stream->Open(path.c_str(), 3, true, 32);
    }
    ~DiskStream() {
        if (stream) (void)stream->Close();
        FbxDestroyFieldStream(stream);
    }
    FbxFieldStream* stream;
    bool ok = false;
};

// Puts of every size, from one byte to more than the ring, wrap around the
// ring many times; the file holds them in order, once the thread is synced
// and again after more puts.
TEST(FbxWriteBehind, PutsReachTheFileInOrderAcrossTheRing) {
    testing::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string path = scratch.At("behind.bin");
    const int threads = testing::KitThreadCount();
    std::vector<uint8_t> expected;
    {
        DiskStream disk(path);
        ASSERT_TRUE(disk.ok);
        EXPECT_TRUE(disk.stream->WritesOwnDiskFile());
        FbxWriteBehind behind;
        ASSERT_TRUE(behind.Start(disk.stream));
        EXPECT_EQ(testing::KitThreadCount(), threads + 1);
        const size_t ring = FbxWriteBehind::kRingBytes;
        const size_t kSizes[] = {1, 4095, ring - 1, 3, ring, ring + 7, 1 << 20, 65536, 2 * ring + 5, 1};
        // Each put a slice of one pattern, from its own place in it.
        const std::vector<uint8_t> pattern = Pattern(2 * ring + 5 + 64, 1);
        size_t put = 0;
        for (size_t size : kSizes) {
            const uint8_t* bytes = pattern.data() + (put * 7) % 64;
            ASSERT_TRUE(behind.Put(bytes, size));
            expected.insert(expected.end(), bytes, bytes + size);
            if (++put == 5) {
                ASSERT_TRUE(behind.Sync());
                EXPECT_EQ(disk.stream->Tell(), static_cast<int64_t>(expected.size()));
            }
        }
        EXPECT_TRUE(behind.Finish());
        EXPECT_EQ(testing::KitThreadCount(), threads);
    }
    const std::vector<uint8_t> written = testing::ReadFileBytes(path);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
}

// A file that refuses its bytes: the puts after the failure are refused,
// none waits for room that would never come, Sync and Finish say so, and
// the thread is gone.
TEST(FbxWriteBehind, AFailedWriteRefusesWhatFollowsAndNothingWaits) {
    std::FILE* probe = std::fopen("/dev/full", "wb");
    if (!probe) GTEST_SKIP() << "no /dev/full here";
    std::fclose(probe);
    const int threads = testing::KitThreadCount();
    DiskStream disk("/dev/full");
    ASSERT_TRUE(disk.ok);
    FbxWriteBehind behind;
    ASSERT_TRUE(behind.Start(disk.stream));
    const std::vector<uint8_t> bytes = Pattern(FbxWriteBehind::kRingBytes / 2 + 3, 7);
    bool refused = false;
    for (int i = 0; i < 12 && !refused; ++i) refused = !behind.Put(bytes.data(), bytes.size());
    EXPECT_TRUE(refused);
    EXPECT_FALSE(behind.Sync());
    EXPECT_FALSE(behind.Put(bytes.data(), 1));
    EXPECT_FALSE(behind.Finish());
    EXPECT_EQ(testing::KitThreadCount(), threads);
}

// The ordered stream over a disk file that refuses its bytes, with an array
// queued to the workers and written behind: the failure shows when the
// stream closes, never a close that says every byte got there.
TEST(FbxWriteBehind, AnOrderedStreamOnAFullDiskFailsItsClose) {
    std::FILE* probe = std::fopen("/dev/full", "wb");
    if (!probe) GTEST_SKIP() << "no /dev/full here";
    std::fclose(probe);
    const int threads = testing::KitThreadCount();
    {
        FbxArrayWorkspace workspace;
        ASSERT_EQ(workspace.StartWorkers(2), 2);
        FbxFieldStream* inner = FbxCreateFieldStream();
        ASSERT_TRUE(inner && inner->Open("/dev/full", 3, true, 32));
        FbxOrderedStream* ordered = FbxConstructNew<FbxOrderedStream>(inner);
        ASSERT_NE(ordered, nullptr);
        ASSERT_EQ(ordered->Start(), FbxOrderedStream::kStarted);
        std::vector<double> values(1 << 20, 0.5);
        const FbxStridedArraySource source(values.data(), 1, sizeof(double), sizeof(double));
        FbxArrayJobSpec spec{};
        spec.mSource = &source;
        spec.mWidth = sizeof(double);
        spec.mValues = static_cast<int64_t>(values.size());
        spec.mCopy = true;
        EXPECT_EQ(ordered->Write("head", 4), 4u);
        ASSERT_EQ(ordered->Queue(workspace, spec), FbxOrderedStream::kQueued);
        (void)ordered->Write("tail", 4);
        EXPECT_FALSE(ordered->Close());
        EXPECT_TRUE(ordered->Failed());
        FbxDestroyFieldStream(ordered);
    }
    EXPECT_EQ(testing::KitThreadCount(), threads);
}

TEST(FbxWriteBehind, OnlyTheKitsOwnDiskFilesAreWrittenBehind) {
    testing::FailingStream caller;
    FbxFieldStream* stream = FbxCreateFieldStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(stream->WritesOwnDiskFile());  // not open
    ASSERT_TRUE(stream->OpenWithModeString(&caller, nullptr, "wb"));
    EXPECT_FALSE(stream->WritesOwnDiskFile());
    (void)stream->Close();
    FbxDestroyFieldStream(stream);
}

// A body of every kind of queued array (copied, deflated, formatted as text)
// with records around them, written to a disk file: the thread writes the
// file and the record headers that count the arrays are put in place after
// it; the bytes are those of one worker, which writes on its own thread.
TEST(FbxWriteBehind, FieldFilesOnDiskComeOutAsOnOneWorker) {
    testing::ScopedFixedClock clock;
    struct Point {
        double x, y, z, w;
    };
    std::vector<Point> points(90000);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = {i * 0.25, -static_cast<double>(i % 977), i % 3 == 0 ? 1e-7 * i : 0.5, 1.0};
    std::vector<int32_t> indices(100000);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<int32_t>(i % 5 == 4 ? ~i : i);
    const FbxStridedArraySource xyz(&points[0].x, 3, sizeof(Point), sizeof(double));
    const auto body = [&](FbxFieldFile& f) {
        for (int round = 0; round < 2; ++round) {
            f.FieldWriteBegin("Geometry");
            f.FieldWriteBlockBegin();
            f.FieldWriteBegin("Vertices");
            f.FieldWriteArrayDouble(static_cast<int>(points.size()), xyz, 3);
            f.FieldWriteEnd();
            f.FieldWriteBegin("Index");
            f.FieldWriteArrayInt(static_cast<int>(indices.size()), indices.data());
            f.FieldWriteEnd();
            f.FieldWriteNamedInt("Round", round);
            f.FieldWriteBlockEnd();
            f.FieldWriteEnd();
        }
    };
    const int threads = testing::KitThreadCount();
    for (bool binary : {true, false}) {
        for (bool compress : {false, true}) {
            if (!binary && compress) continue;
            SCOPED_TRACE(std::string(binary ? "binary" : "ASCII") + (compress ? " deflated" : ""));
            std::vector<uint8_t> first;
            for (int workers : {1, 8}) {
                SCOPED_TRACE(workers);
                FbxSetArrayCompressWorkers(workers);
                // The same name in two folders: the file holds its name.
                testing::ScratchFolder scratch;
                ASSERT_TRUE(scratch.Ok());
                const std::string path = scratch.At("body.fbx");
                FbxStatus status;
                {
                    FbxFieldFile file(&status);
                    file.SetFbx7Features(true);
                    file.SetCompressArrays(compress);
                    ASSERT_TRUE(file.ProjectCreate(path.c_str(), nullptr, 7400, binary, false));
                    // The body goes through the ordered stream in both forms.
                    ASSERT_TRUE((!binary || file.WriteHeader()) && file.BeginEncryptedContent());
                    body(file);
                    file.ProjectCloseSection();
                    EXPECT_TRUE(file.ProjectClose());
                }
                FbxSetArrayCompressWorkers(0);
                EXPECT_FALSE(status.Error()) << status.GetErrorString();
                const std::vector<uint8_t> bytes = testing::ReadFileBytes(path);
                if (binary) {
                    EXPECT_FALSE(testing::ReadBinary(bytes).sections.empty());
                }
                if (workers == 1)
                    first = bytes;
                else
                    EXPECT_EQ(testing::HexDiff(first, bytes), "");
                EXPECT_EQ(testing::KitThreadCount(), threads);
            }
        }
    }
}

}  // namespace
}  // namespace orvan
