/*
 * Tests the C3D output at three levels: the encoding of single floats, the exact bytes FbxC3dFile
 * puts on a memory stream, and whole exports of a marker scene read back with ReadC3d. The byte
 * tests fix the layout of header, parameters and points; the export tests check positions, label
 * splitting and the accepted frame range. Multi-byte integers in the expected bytes have the low
 * byte first.
 */
#include "writers/motion/c3d_writer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "testing/motion_file_readers.h"
#include "writers/motion/tests/motion_test_markers.h"

namespace orvan::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// A range reaching past the end gives an empty result, so a file that is too short fails the
// comparison instead of being read out of bounds.
Bytes Slice(const Bytes& bytes, size_t at, size_t count) {
    return at + count <= bytes.size() ? Bytes(bytes.begin() + static_cast<long>(at),
                                              bytes.begin() + static_cast<long>(at + count))
                                      : Bytes();
}

// The DEC form has the bits of the IEEE value times 4, with the high 16-bit word first and the low
// byte first in each word. 1.0 becomes 4.0, which is 0x40800000, stored as 80 40 00 00. Negative
// zero must come out as plain zero, because a sign bit with a zero exponent is no number in this
// form.
TEST(C3dStreamTest, DecFloats) {
    struct Case {
        float value;
        Bytes bytes;
    } kCases[] = {{1.0f, {0x80, 0x40, 0x00, 0x00}},
                  {0.14490029f, {0x14, 0x3F, 0xBE, 0x60}},
                  {-1.0f, {0x80, 0xC0, 0x00, 0x00}},
                  {0.0f, {0, 0, 0, 0}},
                  {-0.0f, {0, 0, 0, 0}}};
    for (const Case& c : kCases) {
        uint8_t out[4];
        FbxC3dStream::DecFloatBytes(c.value, out);
        EXPECT_EQ(Bytes(out, out + 4), c.bytes) << c.value;
        EXPECT_EQ(DecodeDecFloat(out), c.value) << c.value;
    }
}

/// The header, parameters and two frames of the file class, on memory.
class C3dFileTest : public ::testing::Test {
protected:
    // Runs the file class in the order it is used: header, marker names, frames numbered from 1,
    // Finish, Close. Each frame repeats the same samples. With `finish` false the step that
    // completes the header is left out, so its provisional content can be seen.
    Bytes Written(int frames, double scale, std::initializer_list<const char*> names,
                  std::initializer_list<FbxVector4> samples, bool finish = true) {
        FailingStream stream;
        FbxC3dFile file;
        EXPECT_TRUE(file.OpenStream(&stream));
        file.WriteHeader(static_cast<int>(names.size()), FbxTime(0), frames, 30.0, scale);
        FbxArray<FbxString*> list;
        // The list holds pointers into this vector, which is filled completely before any address
        // is taken and never grows afterwards.
        std::vector<FbxString> storage(names.begin(), names.end());
        for (FbxString& name : storage) EXPECT_GE(list.Add(&name), 0);
        file.WriteMarkerNames(list);
        const std::vector<FbxVector4> frame(samples);
        for (int i = 1; i <= frames; ++i) file.WriteFrame(frame.data(), static_cast<int>(frame.size()), FbxTime(0), i);
        if (finish) file.Finish();
        EXPECT_FALSE(file.Failed());
        EXPECT_TRUE(file.Close(true));
        return stream.Bytes();
    }
};

TEST_F(C3dFileTest, HeaderAndPointGroupBytes) {
    // A fourth component of 1 marks a sample as occluded. The first x, -100, becomes 1000 after
    // the sign change and the factor 10; 1000 / 0.14490029 is about 6901, or 0x1AF5, stored as F5
    // 1A. The second becomes -5000, about -34507 steps, below the -32768 that 16 bits can hold.
    const Bytes f = Written(100, 1.0, {"abc", "defghij", "x"},
                            {FbxVector4(-100, 0, 0, 0), FbxVector4(500, 0, 0, 0), FbxVector4(-100, 0, 0, 1)});
    ASSERT_GE(f.size(), 1024u);
    // The three markers are followed by a zero count, then first frame 1 and last frame 100.
    EXPECT_EQ(Slice(f, 0, 12), (Bytes{0x02, 0x50, 3, 0, 0, 0, 1, 0, 100, 0, 0, 0}));
    EXPECT_EQ(Slice(f, 12, 4), (Bytes{0x14, 0x3F, 0xBE, 0x60}));
    EXPECT_EQ(Slice(f, 298, 4), (Bytes{0x39, 0x30, 0, 0}));
    EXPECT_EQ(Slice(f, 302, 210), Bytes(210, 0));
    // The parameters take one block: the data start in block 3.
    EXPECT_EQ(Slice(f, 512, 4), (Bytes{1, 0x50, 1, 0x55}));
    // Name length, group number -1, the name, then an offset to the next record that counts its
    // own two bytes: 2 plus 1 for the empty description's length makes 3.
    EXPECT_EQ(Slice(f, 516, 10), (Bytes{5, 0xFF, 'P', 'O', 'I', 'N', 'T', 3, 0, 0}));
    // The offset is 7: two bytes for itself, one for the element size, one for the number of
    // dimensions (0, a single value), two for the value 3 and one for the description length.
    EXPECT_EQ(Slice(f, 526, 13), (Bytes{4, 1, 'U', 'S', 'E', 'D', 7, 0, 2, 0, 3, 0, 0}));
    // Labels [3, 8]: dimensions fastest first, blank-padded rows.
    const std::string text(f.begin(), f.end());
    const size_t labels = text.find("LABELS");
    ASSERT_NE(labels, std::string::npos);
    // Six letters and the two offset bytes come before the type, so the type is at 8 and the text
    // at 12.
    EXPECT_EQ(Slice(f, labels + 8, 4), (Bytes{0xFF, 2, 8, 3}));
    EXPECT_EQ(text.substr(labels + 12, 24), "abc     defghij x       ");
    // The data start is in DATA_START and, after Finish, in bytes 16-17.
    const int dataStart = f[16] | (f[17] << 8);
    // The parameters fill part of block 2; the data start in block 3.
    EXPECT_EQ(dataStart, 3);
    // Blocks have 512 bytes and are numbered from 1, so block 3 begins at byte 1024.
    const size_t data = (static_cast<size_t>(dataStart) - 1) * 512;
    // Each point takes four 16-bit words, 8 bytes. The 2400 bytes of points end the file directly,
    // without padding to a full block.
    EXPECT_EQ(f.size(), data + 100 * 3 * 8);
    // 100 mm in steps of 0.1449: 6901; 5000 mm does not fit 16 bits and is
    // written invalid, not wrapped; an occluded point keeps its position.
    EXPECT_EQ(Slice(f, data, 24), (Bytes{0xF5, 0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xF5, 0x1A, 0, 0,
                                         0, 0, 0, 0x80}));
    C3dContents read;
    std::string error;
    ASSERT_TRUE(ReadC3d(f, read, error)) << error;
    EXPECT_EQ(read.mParameters, (std::vector<std::string>{"POINT:USED", "POINT:FRAMES", "POINT:DATA_START",
                                                          "POINT:SCALE", "POINT:RATE", "POINT:X_SCREEN",
                                                          "POINT:Y_SCREEN", "POINT:UNITS", "POINT:LABELS",
                                                          "POINT:DESCRIPTIONS"}));
    // The value follows the ten letters, two offset bytes, the type and the dimension count.
    const size_t dataStartValue = text.find("DATA_START") + 10 + 4;
    EXPECT_EQ(f[dataStartValue] | (f[dataStartValue + 1] << 8), dataStart);
}

// A negative scale selects points of four floats, 16 bytes each. The sample (1, 2, 3) is stored as
// (-10, 30, 20), and its occlusion mark as -1 in the fourth float.
TEST_F(C3dFileTest, FloatFormAndAWriteWithoutFinish) {
    const Bytes f = Written(1, -1.0, {"a"}, {FbxVector4(1, 2, 3, 1)}, false);
    // Without Finish the header still holds the provisional data start 10; in the test above
    // Finish has replaced it with the real block.
    EXPECT_EQ(Slice(f, 16, 2), (Bytes{10, 0}));
    const size_t data = f.size() - 16;
    EXPECT_EQ(data % 512, 0u);
    EXPECT_EQ(DecodeDecFloat(&f[data]), -10.0);
    EXPECT_EQ(DecodeDecFloat(&f[data + 4]), 30.0);
    EXPECT_EQ(DecodeDecFloat(&f[data + 8]), 20.0);
    EXPECT_EQ(DecodeDecFloat(&f[data + 12]), -1.0);
}

class C3dWriterTest : public MarkerWritersTest {
protected:
    Bytes SavedBytes() {
        const std::string text = Saved(eFbxBuiltInWriterC3d, "out.c3d");
        return Bytes(text.begin(), text.end());
    }
};

// Points read back are the markers' global positions in millimetres, Z up.
TEST_F(C3dWriterTest, ReadBackGivesTheScenesPositions) {
    for (bool real : {true, false}) {
        SCOPED_TRACE(real);
        SetBool(kMotionC3DRealFormat, real);
        C3dContents read;
        std::string error;
        ASSERT_TRUE(ReadC3d(SavedBytes(), read, error)) << error;
        EXPECT_EQ(read.mLabels, (std::vector<std::string>{"M1", "M2"}));
        EXPECT_EQ(read.mFirstFrame, 1);
        EXPECT_EQ(read.mLastFrame, 3);
        EXPECT_FLOAT_EQ(read.mFrameRate, 30.0);
        ASSERT_EQ(read.mFrames.size(), 3u);
        // The integer form rounds to the nearest step.
        const double step = real ? 1e-4 : std::fabs(read.mScale) / 2;
        // The frame index counts from 0 here, while the file numbers the same frames 1 to 3.
        for (int frame = 0; frame < 3; ++frame) {
            for (int k = 0; k < 2; ++k) {
                FbxNode* node = k == 0 ? mM1 : mM2;
                FbxTime time;
                time.SetSecondDouble(frame / 30.0);
                const FbxVector4 t = node->EvaluateGlobalTransform(time).GetT();
                // Centimetres become millimetres, and Y and Z change places. Swapping two axes
                // alone would mirror the points; negating X as well makes it a rotation. The point
                // (1, 2, 3) becomes (-10, 30, 20).
                const double expected[3] = {-t[0] * 10, t[2] * 10, t[1] * 10};
                const C3dPoint& point = read.mFrames[frame][k];
                // Just the second marker in the middle frame is expected to be invalid; its
                // position is still compared below.
                EXPECT_EQ(point.mValid, !(k == 1 && frame == 1)) << frame;
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(point.mPosition[c], expected[c], step + 1e-6 * std::fabs(expected[c]))
                        << "frame " << frame << " marker " << k << " axis " << c;
            }
        }
    }
}

// 300 markers: labels and descriptions in chunks of 255; a label longer
// than its byte-sized length can hold is cut to 254 characters.
TEST_F(C3dWriterTest, ManyMarkersAndALongName) {
    mM1->SetName(std::string(300, 'n').c_str());
    // With M1 and M2 these make 300, so the last one, m297, has index 299. The labels split into
    // 255 and 45.
    for (int i = 0; i < 298; ++i) ASSERT_NE(Marker(("m" + std::to_string(i)).c_str(), nullptr, FbxVector4()), nullptr);
    SetInt(kMotionFrameCount, 1);
    C3dContents read;
    std::string error;
    ASSERT_TRUE(ReadC3d(SavedBytes(), read, error)) << error;
    // The eight parameters from USED to UNITS come first and are skipped.
    const std::vector<std::string> tail(read.mParameters.begin() + 8, read.mParameters.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"POINT:LABELS", "POINT:LABELS2", "POINT:DESCRIPTIONS",
                                              "POINT:DESCRIPTIONS2"}));
    ASSERT_EQ(read.mLabels.size(), 300u);
    EXPECT_EQ(read.mLabels[0], std::string(254, 'n'));
    EXPECT_EQ(read.mLabels[299], "m297");
}

// The frames, numbered from 1 (the start time's frame is frame 1), must fit
// 16-bit frame numbers.
TEST_F(C3dWriterTest, FrameRangeTable) {
    // The first frame number is startFrame + 1 and the last is startFrame + frames; a row is
    // accepted when there is at least one frame and both lie in 1 to 65535. Start 65534 with one
    // frame ends at 65535 and passes, with two it ends at 65536 and fails; start -1 would give
    // frame 0.
    struct Case {
        double startFrame;
        int frames;
        bool accepted;
    } kCases[] = {{0, 0, false},    {0, 65535, true},  {0, 65536, false}, {65534, 1, true},
                  {65534, 2, false}, {65535, 1, false}, {-1, 1, false}};
    mM1->SetFlag08(false);
    mM2->SetFlag08(false);
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.startFrame) + " " + std::to_string(c.frames));
        FbxTime start;
        start.SetSecondDouble(c.startFrame / 30.0);
        SetTime(kMotionStart, start);
        SetInt(kMotionFrameCount, c.frames);
        // The rows share one path, so a refused row can find the file of an accepted one: the
        // third row, for example, must leave the 65535 frames of the second untouched.
        const std::string path = mFolder.At("range.c3d");
        const std::vector<uint8_t> before = ReadFileBytes(path);
        // A new status per row keeps the error of a refused row out of the next one.
        FbxStatus status;
        EXPECT_EQ(SaveWith(eFbxBuiltInWriterC3d, path, status), c.accepted) << status.GetErrorString();
        if (!c.accepted) {
            EXPECT_EQ(status.GetCode(), 1);
            EXPECT_STREQ(status.GetErrorString(), "Vicon C3D only support frame range [0, 65536]");
            // A refused range leaves the file of the save before it as it was.
            EXPECT_EQ(ReadFileBytes(path), before);
        }
    }
}

}  // namespace
}  // namespace orvan::testing
