/*
 * Checks the Base64 encoder and decoder against published vectors, by round trips of pseudo-random
 * bytes, and on calls they must refuse. Both report the number of characters or bytes written, or
 * -1 on refusal, and take the room in the output as an argument. Encoding into an FbxString
 * replaces what the string held.
 */
#include "core/base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace orvan {
namespace {

// RFC 4648, section 10.
const struct {
    const char* plain;
    const char* encoded;
} kRfcVectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                   {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};

TEST(FbxBase64, EncodesAndDecodesTheRfcVectors) {
    const FbxBase64Encoder encoder;
    const FbxBase64Decoder decoder;
    for (const auto& c : kRfcVectors) {
        SCOPED_TRACE(c.plain);
        const int32_t length = static_cast<int32_t>(std::strlen(c.plain));
        // The zero fill supplies the terminator that the string comparison needs: Encode accepts
        // exactly 8 characters of room for 8 characters of output, so its count includes no
        // terminator.
        char out[16] = {};
        EXPECT_EQ(encoder.Encode(c.plain, length, out, sizeof out), static_cast<int32_t>(std::strlen(c.encoded)));
        EXPECT_STREQ(out, c.encoded);

        FbxString text("stale");
        EXPECT_EQ(encoder.EncodeToString(c.plain, length, text), static_cast<int32_t>(std::strlen(c.encoded)));
        EXPECT_STREQ(text.Buffer(), c.encoded);

        char plain[16] = {};
        EXPECT_EQ(decoder.DecodeString(c.encoded, plain, sizeof plain), length);
        EXPECT_STREQ(plain, c.plain);
    }
}

TEST(FbxBase64, RandomBytesRoundTrip) {
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 generator(1234);
    const FbxBase64Encoder encoder;
    const FbxBase64Decoder decoder;
    // The lengths cover each remainder by 3, also around 256: 255 leaves 0, 256 leaves 1 and 257
    // leaves 2, which give no, two and one padding characters.
    for (int length : {1, 2, 3, 4, 5, 255, 256, 257, 4099}) {
        SCOPED_TRACE(length);
        std::vector<unsigned char> bytes(static_cast<size_t>(length));
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(generator());
        FbxString text;
        const int32_t n = encoder.EncodeToString(bytes.data(), length, text);
        // Each started group of 3 bytes becomes 4 characters: for length 4, (4 + 2) / 3 is 2
        // groups, so 8 characters.
        ASSERT_EQ(n, (length + 2) / 3 * 4);
        std::vector<unsigned char> back(static_cast<size_t>(n));
        ASSERT_EQ(decoder.Decode(text.Buffer(), n, back.data(), n), length);
        back.resize(static_cast<size_t>(length));
        EXPECT_EQ(back, bytes);
    }
}

TEST(FbxBase64, RefusedCalls) {
    const FbxBase64Encoder encoder;
    const FbxBase64Decoder decoder;
    char out[16];
    // (4 × 4 + 8) ÷ 3 = 8 characters of room are asked for 4 bytes.
    EXPECT_EQ(encoder.Encode("abcd", 4, out, 5), -1);
    EXPECT_EQ(encoder.Encode("abcd", 4, out, 8), 8);
    // One byte asks for (4 + 8) / 3 = 4 characters of room, one more than given.
    EXPECT_EQ(encoder.Encode("a", 1, out, 3), -1);
    // A null source is accepted only with length 0.
    EXPECT_EQ(encoder.Encode(nullptr, 0, out, sizeof out), 0);
    EXPECT_EQ(encoder.Encode(nullptr, 3, out, sizeof out), -1);
    EXPECT_EQ(encoder.Encode("abc", 0, out, sizeof out), 0);
    FbxString text("stale");
    EXPECT_EQ(encoder.EncodeToString(nullptr, 2, text), -1);
    EXPECT_EQ(encoder.EncodeToString("abc", 0, text), 0);
    EXPECT_STREQ(text.Buffer(), "");

    unsigned char bytes[16];
    // Refused in turn: a length that is no multiple of 4, a character outside the alphabet, and 3
    // decoded bytes for 2 bytes of room.
    EXPECT_EQ(decoder.Decode("Zm9", 3, bytes, sizeof bytes), -1);
    EXPECT_EQ(decoder.Decode("Zm*v", 4, bytes, sizeof bytes), -1);
    EXPECT_EQ(decoder.Decode("Zm9v", 4, bytes, 2), -1);
    EXPECT_EQ(decoder.Decode("Zm9v", 0, bytes, sizeof bytes), 0);
    EXPECT_EQ(decoder.Decode("Zm8=", 4, bytes, sizeof bytes), 2);
    EXPECT_EQ(decoder.DecodeString(nullptr, bytes, sizeof bytes), -1);
}

}  // namespace
}  // namespace orvan
