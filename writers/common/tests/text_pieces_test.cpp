#include "writers/common/text_pieces.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "core/number_format.h"
#include "io/fbx/array_compressor.h"
#include "testing/counting_alloc.h"
#include "testing/failing_stream.h"
#include "testing/thread_count.h"
#include "writers/common/writer_output.h"

namespace orvan {
namespace {

std::string Fixed(double value) {
    char text[kFbxTextFixedRoom];
    return std::string(text, FbxTextFixed(text, value));
}

std::string Printed(const char* format, double value) {
    char text[400];
    const int length = FbxFormat(text, sizeof text, format, value);
    return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
}

// "%lf" as the kit's printf (and, where it is the C library's, as that)
// prints it: rounding ties to even, the signs of zero and of NaN, the
// largest doubles, the smallest, and values on each side of every bound
// the direct form changes its way at (9e12) or rounds across (a half of a
// millionth), and a sweep of every binary exponent the form can meet.
TEST(TextNumbersTest, FixedIsPrintfsLf) {
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.5, 1.0 / 128, 3.0 / 128, 5.0 / 128, 1.0 / 64, 2.5e-7,
                                  5e-7, 4.9999999999999998e-7, 1.5e-6, 0.9999995, 0.99999949999999999, 999999.9999995,
                                  9e12, std::nextafter(9e12, 0.0), std::nextafter(9e12, 1e13), 8.999999999999999e12,
                                  1e13, 123456789.1234565, 0.1, 0.7, 100.0 / 63, DBL_MAX, -DBL_MAX, DBL_MIN,
                                  std::numeric_limits<double>::denorm_min(), 1e300, -1e-300,
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
    // Exact ties k / 2^7 and their neighbours, and a sweep of mantissas over
    // the exponents from 2^-30 to 2^50 (a fixed sequence).
    for (int k = 1; k < 300; k += 2) {
        const double tie = k / 128.0;
        values.insert(values.end(), {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1.0), -tie});
    }
    uint64_t state = 0x9e3779b97f4a7c15ull;
    for (int exponent = -30; exponent <= 50; ++exponent)
        for (int i = 0; i < 64; ++i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            const double mantissa = 1.0 + static_cast<double>(state >> 11) / 9007199254740992.0;
            values.push_back(std::ldexp(mantissa, exponent) * (i % 2 ? -1 : 1));
        }
    for (double value : values) {
        SCOPED_TRACE(Printed("%.17g", value));
        const std::string text = Fixed(value);
        EXPECT_EQ(text, Printed("%lf", value));
#if !defined(_WIN32)
        char libc[400];
        std::snprintf(libc, sizeof libc, "%f", value);
        EXPECT_EQ(text, libc);
#endif
    }
}

TEST(TextNumbersTest, DecimalIsPrintfsD) {
    const int64_t kValues[] = {0, 1, -1, 9, 10, 99, 100, -100, 9999, 10000, 123456789, -2147483648LL, 2147483647,
                               999999999999LL, 1000000000000LL, std::numeric_limits<int64_t>::max(),
                               std::numeric_limits<int64_t>::min()};
    for (int64_t value : kValues) {
        char text[kFbxDecimalTextRoom];
        char printed[32];
        std::snprintf(printed, sizeof printed, "%lld", static_cast<long long>(value));
        EXPECT_EQ(std::string(text, FbxTextDecimal(text, value)), printed);
    }
}

// Record i of a run: "<i>:" and i % 7 letters, then a line feed; every
// 997th is long (3000 letters, so pieces run out of room), and record 4321
// is longer than the gather buffer.
std::string Record(int64_t i) {
    const size_t letters = i == 4321 ? FbxTextPieces::kGatherBytes + 5 : i % 997 == 0 ? 3000 : static_cast<size_t>(i % 7);
    return std::to_string(i) + ":" + std::string(letters, static_cast<char>('a' + i % 26)) + "\n";
}

size_t RecordText(const void* context, int64_t first, int64_t count, char* out, size_t room, void*, int64_t* done) {
    const int64_t offset = *static_cast<const int64_t*>(context);
    size_t used = 0;
    int64_t i = 0;
    for (; i < count; ++i) {
        const std::string text = Record(offset + first + i);
        if (room - used < text.size()) break;
        std::memcpy(out + used, text.data(), text.size());
        used += text.size();
    }
    *done = i;
    return used;
}

// Text and runs come out in the order they were given, whatever the number
// of workers: runs made on the workers with the text that follows them held
// back, runs whose pieces run out of room, a record longer than the gather
// buffer, and short runs made on the writer's thread. No worker outlives
// Finish.
TEST(TextPiecesTest, TextAndRunsComeOutInOrder) {
    const int64_t offsets[2] = {0, 5};
    std::string all = "head\n";
    for (int64_t i = 0; i < 20000; ++i) all += Record(i);
    all += "middle 7\n";
    for (int64_t i = 0; i < 3; ++i) all += Record(5 + i);
    for (int64_t i = 0; i < 3000; ++i) all += Record(i);
    all += "tail\n";
    const std::vector<uint8_t> expected(all.begin(), all.end());
    const int threads = testing::ProcessThreadCount();
    for (int workers : {1, 2, 8}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        FbxSetArrayCompressWorkers(workers);
        testing::FailingStream stream;
        FbxWriterOutput output;
        ASSERT_TRUE(output.OpenStream(&stream));
        {
            FbxTextPieces text(output);
            text.Write("head\n");
            EXPECT_TRUE(text.Records(&RecordText, &offsets[0], 20000, 8));
            text.Print("middle %d\n", 7);
            EXPECT_TRUE(text.Records(&RecordText, &offsets[1], 3, 8));
            EXPECT_TRUE(text.Records(&RecordText, &offsets[0], 3000, 8));
            text.Write("tail\n");
            EXPECT_TRUE(text.Finish());
            EXPECT_EQ(testing::ProcessThreadCount(), threads);
        }
        FbxSetArrayCompressWorkers(0);
        EXPECT_TRUE(output.Close(true));
        ASSERT_EQ(stream.Bytes().size(), expected.size());
        EXPECT_TRUE(stream.Bytes() == expected);
    }
}

// Record i of a run whose records are given a usual size of 64 bytes: in
// the first part they come out at 20 to 23 bytes (so that a piece as that
// size cuts it is written on its own, not gathered), in the second they
// lengthen to 160 along the run.
constexpr int64_t kShortRecords = 300000;
std::string SizedRecord(int64_t i) {
    const size_t letters = i < kShortRecords ? 16 : 16 + static_cast<size_t>((i - kShortRecords) / 2000);
    return std::to_string(i) + std::string(letters, 'x') + "\n";
}

size_t SizedText(const void*, int64_t first, int64_t count, char* out, size_t room, void*, int64_t* done) {
    size_t used = 0;
    int64_t i = 0;
    for (; i < count; ++i) {
        const std::string text = SizedRecord(first + i);
        if (room - used < text.size()) break;
        std::memcpy(out + used, text.data(), text.size());
        used += text.size();
    }
    *done = i;
    return used;
}

// Pieces handed out after some are written take as many records as those
// show fit, not as many as the usual size given: the short records go out
// in far fewer writes than that size would cut them into. Records that then
// come out longer than the written ones fill a piece early, and the writer
// makes the rest; the bytes are those of one worker.
TEST(TextPiecesTest, PiecesTakeAsManyRecordsAsTheWrittenOnesShow) {
    constexpr int64_t kRecords = kShortRecords + 280000;
    std::string all;
    for (int64_t i = 0; i < kRecords; ++i) all += SizedRecord(i);
    size_t shortBytes = 0;
    for (int64_t i = 0; i < kShortRecords; ++i) shortBytes += SizedRecord(i).size();
    const std::vector<uint8_t> expected(all.begin(), all.end());
    // The writes of the short records' pieces as the usual size cuts them.
    const int64_t perPiece = static_cast<int64_t>(FbxArrayWorkspace::RecordTextBytes() / 64);
    const long cutByTheUsualSize = static_cast<long>((kShortRecords + perPiece - 1) / perPiece);
    for (int workers : {1, 8}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        FbxSetArrayCompressWorkers(workers);
        for (bool shortOnly : {true, false}) {
            testing::FailingStream stream;
            FbxWriterOutput output;
            ASSERT_TRUE(output.OpenStream(&stream));
            {
                FbxTextPieces text(output);
                EXPECT_TRUE(text.Records(&SizedText, nullptr, shortOnly ? kShortRecords : kRecords, 64));
                EXPECT_TRUE(text.Finish());
            }
            EXPECT_TRUE(output.Close(true));
            const size_t bytes = shortOnly ? shortBytes : expected.size();
            ASSERT_GE(stream.Bytes().size(), bytes);
            EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(bytes),
                                   stream.Bytes().begin()));
            EXPECT_EQ(stream.Bytes().size(), bytes);
            if (shortOnly && workers == 8) {
                EXPECT_LT(stream.Writes(), cutByTheUsualSize * 3 / 4);
            }
        }
        FbxSetArrayCompressWorkers(0);
    }
}

// Records held back until the test opens the gate (or, so that a writer
// that waits on them cannot hang the test, until a long while has gone).
struct GatedRecords {
    std::atomic<bool> open{false};
    std::atomic<bool> timedOut{false};
};

size_t GatedText(const void* context, int64_t first, int64_t count, char* out, size_t room, void*, int64_t* done) {
    auto& gate = *static_cast<GatedRecords*>(const_cast<void*>(context));
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!gate.open.load()) {
        if (std::chrono::steady_clock::now() > give_up) {
            gate.timedOut.store(true);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    size_t used = 0;
    int64_t i = 0;
    for (; i < count && room - used >= 2; ++i) {
        out[used++] = static_cast<char>('0' + (first + i) % 10);
        out[used++] = '\n';
    }
    *done = i;
    return used;
}

// A large run goes to the workers without the writer waiting for any of
// its pieces: Records and Poll return while every piece is still being
// made, the text after the run waits behind it, and Finish writes it all
// in order once the pieces come.
TEST(TextPiecesTest, RunsAreQueuedWithoutWaitingForTheirPieces) {
    constexpr int64_t kRecords = 600000;  // more pieces than the two workers' slots
    std::string all = "head\n";
    for (int64_t r = 0; r < kRecords; ++r) all += std::string(1, static_cast<char>('0' + r % 10)) + "\n";
    all += "tail\n";
    const std::vector<uint8_t> expected(all.begin(), all.end());
    FbxSetArrayCompressWorkers(2);
    testing::FailingStream stream;
    FbxWriterOutput output;
    ASSERT_TRUE(output.OpenStream(&stream));
    GatedRecords gate;
    {
        FbxTextPieces text(output);
        text.Write("head\n");
        EXPECT_TRUE(text.Records(&GatedText, &gate, kRecords, 2));
        text.Write("tail\n");
        text.Poll();
        EXPECT_FALSE(gate.timedOut.load());
        gate.open.store(true);
        EXPECT_TRUE(text.Finish());
    }
    FbxSetArrayCompressWorkers(0);
    EXPECT_FALSE(gate.timedOut.load());
    EXPECT_TRUE(output.Close(true));
    ASSERT_EQ(stream.Bytes().size(), expected.size());
    EXPECT_TRUE(stream.Bytes() == expected);
}

// A write that fails, or memory that runs out, is reported by Flush and
// Finish; the workers are joined either way.
TEST(TextPiecesTest, FailuresAreReported) {
    const int64_t offset = 0;
    std::string all = "head\n";
    for (int64_t i = 0; i < 6000; ++i) all += Record(i);
    const std::vector<uint8_t> expected(all.begin(), all.end());
    const int threads = testing::ProcessThreadCount();
    // Two workers take the roads of any number (each start of threads costs
    // under the sanitizers).
    for (int workers : {1, 2}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        FbxSetArrayCompressWorkers(workers);
        for (long n = 1;; ++n) {
            testing::FailingStream stream(n);
            stream.FailEveryWriteFromThen();
            FbxWriterOutput output;
            ASSERT_TRUE(output.OpenStream(&stream));
            FbxTextPieces text(output);
            text.Write("head\n");
            (void)text.Records(&RecordText, &offset, 6000, 8);
            text.Write("tail\n");
            const bool written = text.Finish();
            EXPECT_EQ(written, !stream.Injected()) << "write " << n;
            if (!stream.Injected()) break;
            ASSERT_LT(n, 1000);
        }
        for (long n = 1;; ++n) {
            testing::FailingStream stream;
            FbxWriterOutput output;
            ASSERT_TRUE(output.OpenStream(&stream));
            bool written, injected;
            {
                testing::CountingAllocator counting;
                counting.FailAt(n);
                FbxTextPieces text(output);
                text.Write("head\n");
                (void)text.Records(&RecordText, &offset, 6000, 8);
                written = text.Finish();
                injected = counting.Injected();
            }
            EXPECT_EQ(testing::ProcessThreadCount(), threads);
            if (!injected) {
                EXPECT_TRUE(written);
                break;
            }
            // A refusal the text could do without (the workers, say: it is
            // then made here) leaves it whole; any other is told.
            if (written) {
                EXPECT_TRUE(stream.Bytes() == expected);
            }
            ASSERT_LT(n, 1000);
        }
    }
    FbxSetArrayCompressWorkers(0);
}

}  // namespace
}  // namespace orvan
