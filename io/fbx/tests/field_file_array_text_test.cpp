// The ASCII array writer against a plain model of its text: each value as
// the C library's snprintf prints it in the "C" locale (NaN and infinity as
// glibc spells them), commas between, a line feed after the first whole
// element past column 2048. The arrays span many runs of the source and many
// pieces of the writer's text buffer, so that a value, comma or line feed
// lost or doubled at a piece boundary shows.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "io/fbx/array_compressor.h"
#include "io/fbx/array_source.h"
#include "io/fbx/field_file.h"
#include "io/fbx/tests/field_file_fixture.h"

namespace orvan {
namespace {

using testing::Frame;
using testing::WriteOnStream;

/// The text of field "A" at depth 0 holding one array of these value texts.
std::string ModelText(const std::vector<std::string>& texts, int valuesPerElement) {
    const std::string header = "*" + std::to_string(texts.size()) + " {\n";
    // "A: " starts the column at 4; the header's line feed and "a: " count,
    // the tab does not.
    int64_t column = 4 + static_cast<int64_t>(header.size()) + 3;
    std::string text = "A: " + header + "\ta: ";
    for (size_t i = 0; i < texts.size(); ++i) {
        text += texts[i];
        column += static_cast<int64_t>(texts[i].size());
        if (i + 1 < texts.size()) {
            text += ',';
            ++column;
        }
        if ((i + 1) % static_cast<size_t>(valuesPerElement) == 0 && column > 2048) {
            text += '\n';
            column = 0;
        }
    }
    if (column > 0) text += '\n';
    return text + "} \n";
}

template <typename... Arguments>
std::string Printed(const char* format, Arguments... arguments) {
    char text[64];
    std::snprintf(text, sizeof text, format, arguments...);
    return text;
}

/// A float or double as "%.Ng" prints it, but NaN and infinity as glibc
/// spells them with their sign: the Windows run-time drops the sign of NaN,
/// and the writer's texts are the same on every platform.
std::string PrintedReal(const char* format, double value) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return Printed(format, value);
}

/// Random bits of every length, so that texts of every width come up.
template <typename T>
std::vector<T> RandomIntegers(size_t count, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<T> values = {std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), T(0)};
    while (values.size() < count) {
        const uint64_t bits = static_cast<uint64_t>(random());
        values.push_back(static_cast<T>(bits >> (random() % 64)));
    }
    return values;
}

struct Written {
    std::string text;
    std::string expected;
};

/// `write` puts the array in field "A" of a bare ASCII file.
template <typename Write>
Written WriteAscii(const std::vector<std::string>& texts, int valuesPerElement, Write write) {
    const auto out = WriteOnStream(
        false, Frame::kBare,
        [&](FbxFieldFile& f) {
            f.FieldWriteBegin("A");
            write(f, static_cast<int>(texts.size()) / valuesPerElement);
            f.FieldWriteEnd();
        },
        true);
    EXPECT_FALSE(out.status.Error()) << out.status.GetErrorString();
    return {out.Text(), ModelText(texts, valuesPerElement)};
}

/// Where the first difference is, instead of two texts of many kilobytes.
void ExpectSameText(const Written& w) {
    if (w.text == w.expected) return;
    size_t at = 0;
    while (at < w.text.size() && at < w.expected.size() && w.text[at] == w.expected[at]) ++at;
    const size_t from = at < 40 ? 0 : at - 40;
    ADD_FAILURE() << "the texts differ at byte " << at << " of " << w.text.size() << " (model "
                  << w.expected.size() << ")\nwritten: ..." << w.text.substr(from, 80) << "\nmodel:   ..."
                  << w.expected.substr(from, 80);
}

/// The doubles of a source made on demand, value i being i / 7.
class RatioSource : public FbxArraySource {
public:
    void Fill(int64_t first, int64_t count, void* out) const override {
        double* values = static_cast<double*>(out);
        for (int64_t i = 0; i < count; ++i) values[i] = static_cast<double>(first + i) / 7.0;
    }
};

TEST(FbxFieldFileArrayText, EveryTypeMatchesTheCLibraryAcrossBufferPieces) {
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    std::mt19937_64 random(11);

    // Counts are multiples of 3, 4 and 7, the element sizes used below.
    constexpr size_t kCount = 8400;
    const auto texts = [](const auto& values, auto print) {
        std::vector<std::string> out;
        for (const auto v : values) out.push_back(print(v));
        return out;
    };
    const auto bytes = RandomIntegers<signed char>(kCount, 1);
    const auto ubytes = RandomIntegers<unsigned char>(kCount, 2);
    const auto shorts = RandomIntegers<int16_t>(kCount, 3);
    const auto ushorts = RandomIntegers<uint16_t>(kCount, 4);
    const auto ints = RandomIntegers<int32_t>(kCount, 5);
    const auto uints = RandomIntegers<uint32_t>(kCount, 6);
    const auto longs = RandomIntegers<int64_t>(kCount, 7);
    const auto ulongs = RandomIntegers<uint64_t>(kCount, 8);
    // Bool values are written as the bytes they are stored as, 2 included.
    std::vector<unsigned char> boolBytes(kCount);
    for (auto& b : boolBytes) b = static_cast<unsigned char>(random() % 3);
    const bool* bools = reinterpret_cast<const bool*>(boolBytes.data());
    // Floats and doubles of every exponent, NaN and infinity among them,
    // and of mesh-like magnitudes.
    std::vector<float> floats(kCount);
    std::vector<double> doubles(kCount);
    std::uniform_real_distribution<double> coordinate(-100.0, 100.0);
    for (size_t i = 0; i < kCount; ++i) {
        const uint64_t bits = static_cast<uint64_t>(random());
        const uint32_t floatBits = static_cast<uint32_t>(bits);
        if (i % 2 == 0) {
            std::memcpy(&floats[i], &floatBits, sizeof floatBits);
            std::memcpy(&doubles[i], &bits, sizeof bits);
        } else {
            doubles[i] = coordinate(random);
            floats[i] = static_cast<float>(doubles[i]);
        }
    }
    std::vector<std::string> ratios;
    for (size_t i = 0; i < kCount; ++i) ratios.push_back(Printed("%.15g", static_cast<double>(i) / 7.0));

    const auto d = [](auto v) { return Printed("%d", static_cast<int>(v)); };
    const auto u = [](auto v) { return Printed("%u", static_cast<unsigned>(v)); };
    const struct {
        const char* name;
        int valuesPerElement;
        std::vector<std::string> texts;
        std::function<void(FbxFieldFile&, int)> write;
    } kCases[] = {
        {"signed char", 1, texts(bytes, d),
         [&](FbxFieldFile& f, int n) { f.FieldWriteArrayByte(n, bytes.data()); }},
        {"unsigned char", 4, texts(ubytes, u),
         [&](FbxFieldFile& f, int n) { f.FieldWriteArrayUByte(n, ubytes.data(), 4); }},
        {"bool", 3, texts(boolBytes, d), [&](FbxFieldFile& f, int n) { f.FieldWriteArrayBool(n, bools, 3); }},
        {"int16_t", 7, texts(shorts, d),
         [&](FbxFieldFile& f, int n) { f.FieldWriteArrayShort(n, shorts.data(), 7); }},
        {"uint16_t", 1, texts(ushorts, u),
         [&](FbxFieldFile& f, int n) { f.FieldWriteArrayUShort(n, ushorts.data()); }},
        {"int32_t", 3, texts(ints, [](int32_t v) { return Printed("%" PRId32, v); }),
         [&](FbxFieldFile& f, int n) { f.FieldWriteArrayInt(n, ints.data(), 3); }},
        {"uint32_t", 4, texts(uints, [](uint32_t v) { return Printed("%" PRIu32, v); }),
         [&](FbxFieldFile& f, int n) { f.FieldWriteArrayUInt(n, uints.data(), 4); }},
        {"int64_t", 1, texts(longs, [](int64_t v) { return Printed("%" PRId64, v); }),
         [&](FbxFieldFile& f, int n) { f.FieldWriteArrayLongLong(n, longs.data()); }},
        {"uint64_t", 7, texts(ulongs, [](uint64_t v) { return Printed("%" PRIu64, v); }),
         [&](FbxFieldFile& f, int n) { f.FieldWriteArrayULongLong(n, ulongs.data(), 7); }},
        {"float", 3, texts(floats, [](float v) { return PrintedReal("%.7g", static_cast<double>(v)); }),
         [&](FbxFieldFile& f, int n) { f.FieldWriteArrayFloat(n, floats.data(), 3); }},
        {"double", 4, texts(doubles, [](double v) { return PrintedReal("%.15g", v); }),
         [&](FbxFieldFile& f, int n) { f.FieldWriteArrayDouble(n, doubles.data(), 4); }},
        {"double source", 3, ratios,
         [&](FbxFieldFile& f, int n) { f.FieldWriteArrayDouble(n, RatioSource(), 3); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ExpectSameText(WriteAscii(c.texts, c.valuesPerElement, c.write));
    }
}

// Arrays of many of the workers' pieces: the text (line breaks placed from
// the column each piece starts at, commas between pieces, elements of 1, 3
// and 4 values) is the model's on every worker count.
TEST(FbxFieldFileArrayText, LargeArraysAreTheModelsTextOnEveryWorkerCount) {
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    constexpr size_t kCount = 240000;  // a multiple of 3 and 4
    const auto ints = RandomIntegers<int32_t>(kCount, 21);
    const auto bytes = RandomIntegers<signed char>(kCount, 22);
    std::vector<std::string> intTexts, byteTexts, ratioTexts;
    for (size_t i = 0; i < kCount; ++i) {
        intTexts.push_back(Printed("%d", ints[i]));
        byteTexts.push_back(Printed("%d", static_cast<int>(bytes[i])));
        ratioTexts.push_back(Printed("%.15g", static_cast<double>(i) / 7.0));
    }
    for (int workers : {1, 2, 3, 8}) {
        SCOPED_TRACE(workers);
        FbxSetArrayCompressWorkers(workers);
        ExpectSameText(WriteAscii(intTexts, 1, [&](FbxFieldFile& f, int n) { f.FieldWriteArrayInt(n, ints.data()); }));
        ExpectSameText(
            WriteAscii(byteTexts, 4, [&](FbxFieldFile& f, int n) { f.FieldWriteArrayByte(n, bytes.data(), 4); }));
        ExpectSameText(
            WriteAscii(ratioTexts, 3, [&](FbxFieldFile& f, int n) { f.FieldWriteArrayDouble(n, RatioSource(), 3); }));
    }
    FbxSetArrayCompressWorkers(0);
}

}  // namespace
}  // namespace orvan
