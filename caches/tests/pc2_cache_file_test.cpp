/*
 * Checks FbxPC2CacheFile against sizes, offsets and bytes worked out separately, so that a mistake
 * shared by its reader and writer still shows. Caches are written through Open, WriteHeader,
 * WriteSample in ascending order and Close, then compared as bytes, read back through the class or
 * handed to numpy. Damaged input is built without the class, from Header and WriteBytes. The tests
 * keep their files in the fixture's scratch folder, and the damage test shares the recording
 * globals with its allocation hook.
 */
#include "caches/pc2_cache_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "testing/run_command.h"
#include "testing/scratch_folder.h"

namespace orvan {
namespace pc2_tests {

// ASSERT_NE returns from this helper only, which is why it is void; after a failed fopen the test
// is marked failed but its caller runs on. An empty vector still creates or empties the file.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::string text = testing::ReadWholeFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void PutLeFloat(std::vector<uint8_t>& out, float value) {
    uint32_t bits = 0;
    // Copies the bit pattern instead of converting the number: 0.5f gives 0x3F000000, which goes
    // out low byte first as 00 00 00 3F.
    std::memcpy(&bits, &value, 4);
    PutLe32(out, bits);
}

/// A header as the format lays it out, with the fields given.
std::vector<uint8_t> Header(int32_t version, int32_t points, float start, float rate, int32_t samples) {
    std::vector<uint8_t> out;
    // Eleven letters and the terminating zero fill the array exactly, and that zero is part of the
    // signature on disk. With the five 4-byte fields after it the header comes to 32 bytes.
    const char signature[12] = "POINTCACHE2";
    out.insert(out.end(), signature, signature + 12);
    PutLe32(out, static_cast<uint32_t>(version));
    PutLe32(out, static_cast<uint32_t>(points));
    PutLeFloat(out, start);
    PutLeFloat(out, rate);
    PutLe32(out, static_cast<uint32_t>(samples));
    return out;
}

/// Point p of sample s: distinct values, some not exact in decimal.
float Value(int s, int p, int axis) { return static_cast<float>(s) * 1000.0f + static_cast<float>(p) + 0.1f * axis; }

/// Writes `samples` samples of `points` points at `path`; false on any refusal.
bool WriteCache(const std::string& path, int32_t points, int32_t samples, float start, float rate) {
    FbxPC2CacheFile file;
    if (!file.Open(path.c_str(), true) || !file.WriteHeader(points, samples, start, rate)) return false;
    std::vector<float> data(static_cast<size_t>(points) * 3);
    for (int s = 0; s < samples; ++s) {
        for (int p = 0; p < points; ++p)
            for (int a = 0; a < 3; ++a) data[static_cast<size_t>(p) * 3 + a] = Value(s, p, a);
        if (!file.WriteSample(s, data.data())) return false;
    }
    // Close can still refuse, as it does when fewer samples were written than the header
    // announced, so its result must reach the caller.
    return file.Close();
}

class Pc2CacheFileTest : public ::testing::Test {
protected:
    testing::ScratchFolder mFolder;
};

TEST_F(Pc2CacheFileTest, WrittenFileHasTheLayoutItsHeaderAnnounces) {
    ASSERT_TRUE(mFolder.Ok());
    const std::string path = mFolder.At("shot.pc2");
    ASSERT_TRUE(WriteCache(path, 100, 10, 2.5f, 0.5f));
    const std::vector<uint8_t> bytes = ReadBytes(path);
    // 32 header bytes and 10 samples of 100 points at 12 bytes each. The iterator arithmetic below
    // relies on this size, hence the ASSERT.
    ASSERT_EQ(bytes.size(), 12032u);
    const std::vector<uint8_t> header = Header(1, 100, 2.5f, 0.5f, 10);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 32), header);
    // Sample 3 starts at 32 + 3 × 100 × 12, with x of point 0.
    std::vector<uint8_t> first;
    PutLeFloat(first, Value(3, 0, 0));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 3632, bytes.begin() + 3636), first);
    EXPECT_EQ(mFolder.Names(), std::vector<std::string>{"shot.pc2"});

    FbxPC2CacheFile file;
    ASSERT_TRUE(file.Open(path.c_str(), false));
    EXPECT_EQ(file.GetVersion(), 1);
    EXPECT_EQ(file.GetPointCount(), 100);
    EXPECT_EQ(file.GetSampleCount(), 10);
    EXPECT_EQ(file.GetStartFrame(), 2.5f);
    EXPECT_EQ(file.GetSampleRate(), 0.5f);
    EXPECT_EQ(file.SampleOffset(3), 3632);
    std::vector<float> sample(300);
    // Goes in as the room in the buffer, counted in points, and comes out as the file's count:
    // with 99 the read is refused and the variable then holds 100.
    int32_t points = 100;
    ASSERT_TRUE(file.ReadSample(9, sample.data(), points));
    // Index 299 is 99 × 3 + 2, the last float of the last sample. Exact comparison works because
    // the file keeps the bits of the same computed float.
    EXPECT_EQ(sample[299], Value(9, 99, 2));
    ASSERT_TRUE(file.ReadSample(3, sample.data(), points));
    EXPECT_EQ(sample[4], Value(3, 1, 1));
    points = 99;
    EXPECT_FALSE(file.ReadSample(3, sample.data(), points));
    EXPECT_EQ(points, 100);
    EXPECT_FALSE(file.ReadSample(10, sample.data(), points));
    EXPECT_FALSE(file.ReadSample(-1, sample.data(), points));
}

TEST_F(Pc2CacheFileTest, SamplesGoInOrderAndTheFileNeedsThemAll) {
    ASSERT_TRUE(mFolder.Ok());
    const std::string path = mFolder.At("order.pc2");
    WriteBytes(path, {'o', 'l', 'd'});
    std::vector<float> data(6, 1.0f);
    {
        FbxPC2CacheFile file;
        ASSERT_TRUE(file.Open(path.c_str(), true));
        EXPECT_FALSE(file.WriteSample(0, data.data()));  // no header yet
        // Refused headers leave the file open for another attempt: the valid call after these two
        // must still succeed.
        EXPECT_FALSE(file.WriteHeader(-1, 2, 0.0f, 1.0f));
        EXPECT_FALSE(file.WriteHeader(2, 2, 0.0f, 0.0f));
        ASSERT_TRUE(file.WriteHeader(2, 2, 0.0f, 1.0f));
        // A skipped index is refused without moving the expected one, so sample 0 is accepted
        // next.
        EXPECT_FALSE(file.WriteSample(1, data.data()));
        EXPECT_TRUE(file.WriteSample(0, data.data()));
        // One sample short: the old file stays, and no temporary is left.
        EXPECT_FALSE(file.Close());
    }
    EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(mFolder.Names(), std::vector<std::string>{"order.pc2"});
    {
        FbxPC2CacheFile file;
        ASSERT_TRUE(file.Open(path.c_str(), true));
        ASSERT_TRUE(file.WriteHeader(2, 2, 0.0f, 1.0f));
        EXPECT_TRUE(file.WriteSample(0, data.data()));
        EXPECT_TRUE(file.WriteSample(1, data.data()));
        // A sample past the two announced is refused, yet the complete file must still close
        // successfully.
        EXPECT_FALSE(file.WriteSample(2, data.data()));
        EXPECT_TRUE(file.Close());
    }
    EXPECT_EQ(ReadBytes(path).size(), 32u + 2 * 2 * 12);
    // A folder that is a regular file cannot hold the cache.
    FbxPC2CacheFile file;
    EXPECT_FALSE(file.Open((path + "/under.pc2").c_str(), true));
}

// The counts come from the file and must never size anything the file does
// not hold.
bool gRecording = false;
size_t gLargest = 0;
FbxAllocateHook gPrevious = nullptr;
void* RecordingAllocate(size_t size) {
    if (gRecording && size > gLargest) gLargest = size;
    return gPrevious ? gPrevious(size) : std::malloc(size);
}

TEST_F(Pc2CacheFileTest, DamagedHeadersAreRefused) {
    ASSERT_TRUE(mFolder.Ok());
    const std::vector<uint8_t> body(24, 0);
    std::vector<uint8_t> badSignature = Header(1, 2, 0.0f, 1.0f, 1);
    badSignature[11] = '!';
    // 2^30 points at 12 bytes make 3 × 2^32 bytes, which wraps to 0 in 32 bits; a size check done
    // in that width would find 64 bytes sufficient.
    std::vector<uint8_t> huge = Header(1, 1 << 30, 0.0f, 1.0f, 1);
    std::vector<uint8_t> cut = Header(1, 2, 0.0f, 1.0f, 1);
    cut.resize(20);
    huge.insert(huge.end(), 32, 0);  // 64 bytes in all
    const struct {
        const char* name;
        std::vector<uint8_t> header;
        bool unsupported;
    } cases[] = {
        {"twelfth signature byte", badSignature, false},
        {"version 2", Header(2, 2, 0.0f, 1.0f, 1), true},
        {"version 0", Header(0, 2, 0.0f, 1.0f, 1), true},
        {"no points", Header(1, 0, 0.0f, 1.0f, 1), false},
        {"no samples", Header(1, 2, 0.0f, 1.0f, 0), false},
        {"rate 0", Header(1, 2, 0.0f, 0.0f, 1), false},
        {"negative rate", Header(1, 2, 0.0f, -1.0f, 1), false},
        {"one sample short", Header(1, 2, 0.0f, 1.0f, 2), false},
        {"2^30 points in 64 bytes", huge, false},
        {"cut in the header", cut, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.header;
        // Only bare 32-byte headers get the body, which is one sample of 2 points. The cut header
        // and the 64-byte one keep their length, and the case announcing 2 samples needs 48 bytes
        // but gets 24.
        if (bytes.size() == 32) bytes.insert(bytes.end(), body.begin(), body.end());
        const std::string path = mFolder.At("damaged.pc2");
        WriteBytes(path, bytes);
        FbxPC2CacheFile file;
        // The old hook must be saved before the new one is set: RecordingAllocate forwards to
        // gPrevious and would call itself without end if that held its own address.
        gPrevious = FbxGetAllocateHook();
        FbxSetAllocateHook(&RecordingAllocate);
        gLargest = 0;
        gRecording = true;
        const bool opened = file.Open(path.c_str(), false);
        gRecording = false;
        FbxSetAllocateHook(gPrevious);
        EXPECT_FALSE(opened);
        EXPECT_EQ(file.IsVersionUnsupported(), c.unsupported);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_LT(gLargest, 65536u);
    }
}

#if !defined(_WIN32)
// Debian's numpy reads the file by the format's public layout.
TEST_F(Pc2CacheFileTest, NumpyReadsTheSamples) {
    const std::string python = "/usr/bin/python3";
    if (!testing::CommandSucceeds(python + " -c 'import numpy'"))
        GTEST_SKIP() << "numpy (Debian's python3-numpy) is not installed";
    ASSERT_TRUE(mFolder.Ok());
    const std::string path = mFolder.At("numpy.pc2");
    ASSERT_TRUE(WriteCache(path, 4, 3, 1.0f, 1.0f));
    // The reshape raises unless exactly 3 × 4 × 3 = 36 floats follow the header, and an uncaught
    // exception gives the nonzero status tested below.
    const std::string script =
        "import sys, numpy\n"
        "raw = open(sys.argv[1], 'rb').read()\n"
        "assert raw[:12] == b'POINTCACHE2\\0'\n"
        "version, points = numpy.frombuffer(raw, '<i4', 2, 12)\n"
        "start, rate = numpy.frombuffer(raw, '<f4', 2, 20)\n"
        "samples = int(numpy.frombuffer(raw, '<i4', 1, 28)[0])\n"
        "data = numpy.frombuffer(raw, '<f4', offset=32).reshape(samples, points, 3)\n"
        "print('%d %d %g %g %d %s' % (version, points, start, rate, samples, data.shape))\n"
        "print('%.17g %.17g' % (data[2, 3, 1], data[0, 0, 2]))\n";
    const std::string scriptPath = mFolder.At("read.py");
    FILE* out = std::fopen(scriptPath.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(script.data(), 1, script.size(), out);
    std::fclose(out);
    int status = 0;
    // The quotes keep paths with blanks whole, and 2>&1 puts a Python traceback into the text
    // shown on failure.
    const std::string text = testing::RunCommand(python + " '" + scriptPath + "' '" + path + "' 2>&1", status);
    EXPECT_EQ(status, 0) << text;
    char expected[128];
    // 17 significant digits identify a double, so equal text means equal floats. data[2, 3, 1] is
    // float (2 × 4 + 3) × 3 + 1 = 34, at byte 32 + 34 × 4 = 168.
    std::snprintf(expected, sizeof expected, "1 4 1 1 3 (3, 4, 3)\n%.17g %.17g\n",
                  static_cast<double>(Value(2, 3, 1)), static_cast<double>(Value(0, 0, 2)));
    EXPECT_EQ(text, expected);
}
#endif

}  // namespace pc2_tests
}  // namespace orvan
