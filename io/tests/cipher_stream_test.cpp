#include "io/cipher_stream.h"

#include <gtest/gtest.h>
#include <nettle/twofish.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/file.h"
#include "io/twofish.h"
#include "testing/failing_stream.h"

namespace orvan {
namespace {

const uint8_t kKey[16] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                          0x98, 0xa9, 0xba, 0xcb, 0xdc, 0xed, 0xfe, 0x0f};
const char kPlainPrefix[] = "PLAIN!!";  // 7 bytes before the enciphered part
constexpr int64_t kBase = 7;

// Deciphers with the independent implementation whatever follows the plain prefix.
std::vector<uint8_t> Decipher(const std::vector<uint8_t>& file) {
    twofish_ctx ctx;
    twofish128_set_key(&ctx, kKey);
    std::vector<uint8_t> plain(file.size() - kBase);
    twofish_decrypt(&ctx, plain.size(), plain.data(), file.data() + kBase);
    return plain;
}

/// A cipher stream over a caller stream that already holds the plain prefix.
struct CipherFixture {
    explicit CipherFixture(long failAt = 0) : caller(failAt) {
        FbxFieldStream* inner = FbxCreateFieldStream();
        inner->OpenWithModeString(&caller, nullptr, "w+b");
        inner->Write(kPlainPrefix, kBase);
        cipher = FbxCreateCipherStream(kKey, kBase, inner, FbxFieldStream::eWriting);
    }
    ~CipherFixture() { FbxDestroyFieldStream(cipher); }

    testing::FailingStream caller;
    FbxCipherStream* cipher;
};

TEST(FbxTwofish, MatchesTheIndependentImplementation) {
    FbxTwofish twofish;
    uint8_t key[16] = {}, in[16] = {}, out[16], back[16];
    twofish.SetKey(key);
    twofish.EncryptBlock(in, out);
    const uint8_t kZeroVector[16] = {0x9F, 0x58, 0x9F, 0x5C, 0xF6, 0x12, 0x2C, 0x32,
                                     0xB6, 0xBF, 0xEC, 0x2F, 0x2A, 0xE8, 0xC3, 0x5A};
    EXPECT_EQ(std::memcmp(out, kZeroVector, 16), 0);

    std::mt19937 random(13);
    for (int n = 0; n < 200; ++n) {
        for (int i = 0; i < 16; ++i) {
            key[i] = static_cast<uint8_t>(random());
            in[i] = static_cast<uint8_t>(random());
        }
        twofish.SetKey(key);
        twofish.EncryptBlock(in, out);
        twofish.DecryptBlock(out, back);
        twofish_ctx ctx;
        twofish128_set_key(&ctx, key);
        uint8_t expected[16];
        twofish_encrypt(&ctx, 16, expected, in);
        ASSERT_EQ(std::memcmp(out, expected, 16), 0) << "case " << n;
        ASSERT_EQ(std::memcmp(back, in, 16), 0) << "case " << n;
    }
}

TEST(FbxCipherStream, BackPatchInsideTheOpenBlock) {
    CipherFixture f;
    ASSERT_NE(f.cipher, nullptr);
    // Created at the inner stream's end: there are no blocks to read back.
    EXPECT_EQ(f.cipher->GetHighestBlock(), -1);
    EXPECT_EQ(f.cipher->Tell(), kBase);
    EXPECT_EQ(f.cipher->Write("12345", 5), 5u);
    f.cipher->Seek(-2, 1);
    EXPECT_EQ(f.cipher->Write("X", 1), 1u);
    EXPECT_TRUE(f.cipher->Close());
    const std::vector<uint8_t>& file = f.caller.Bytes();
    ASSERT_EQ(file.size(), static_cast<size_t>(kBase + 16));
    EXPECT_EQ(std::memcmp(file.data(), kPlainPrefix, kBase), 0);
    const std::vector<uint8_t> plain = Decipher(file);
    EXPECT_EQ(std::string(plain.begin(), plain.end()), std::string("123X5") + std::string(11, '\0'));
}

TEST(FbxCipherStream, WholeBlocksNeedNoPaddingAndTellRunsAhead) {
    CipherFixture f;
    const std::string data = "0123456789abcdefghijklmnopqrstuv";
    EXPECT_EQ(f.cipher->Write(data.data(), 20), 20u);
    EXPECT_EQ(f.cipher->Tell(), kBase + 20);
    // The first block waits in the run, the second in the plain buffer.
    EXPECT_EQ(f.caller.Bytes().size(), static_cast<size_t>(kBase));
    EXPECT_EQ(f.cipher->Write(data.data() + 20, 12), 12u);
    EXPECT_TRUE(f.cipher->Close());
    ASSERT_EQ(f.caller.Bytes().size(), static_cast<size_t>(kBase + 32));
    const std::vector<uint8_t> plain = Decipher(f.caller.Bytes());
    EXPECT_EQ(std::string(plain.begin(), plain.end()), data);
}

TEST(FbxCipherStream, BackPatchOfAStoredBlockReadsItBack) {
    CipherFixture f;
    std::string data(40, '.');
    EXPECT_EQ(f.cipher->Write(data.data(), data.size()), data.size());
    // Back-patch bytes 3-4 of block 0, which was stored enciphered already.
    f.cipher->Seek(kBase + 3, 0);
    EXPECT_EQ(f.cipher->Write("AB", 2), 2u);
    f.cipher->Seek(kBase + 40, 0);
    EXPECT_EQ(f.cipher->Write("end", 3), 3u);
    EXPECT_TRUE(f.cipher->Close());
    // Block 0 was still in the run: patched there, one store for all.
    EXPECT_EQ(f.caller.Writes(), 2);
    data.replace(3, 2, "AB");
    data += "end";
    const std::vector<uint8_t> plain = Decipher(f.caller.Bytes());
    ASSERT_EQ(plain.size(), 48u);
    EXPECT_EQ(std::string(plain.begin(), plain.begin() + 43), data);
    EXPECT_EQ(std::string(plain.begin() + 43, plain.end()), std::string(5, '\0'));
}

TEST(FbxCipherStream, FailedStoreStaysInTheErrorState) {
    // Write 1 is the plain prefix; write 2 is the store of the first run,
    // which the block after a full run sends out.
    CipherFixture f(2);
    const std::string data(FbxCipherStream::kRunBytes + 17, 'z');
    EXPECT_EQ(f.cipher->Write(data.data(), data.size()), data.size());
    EXPECT_TRUE(f.caller.Injected());
    EXPECT_TRUE(f.cipher->HasError());
    // A seek must not wipe a failure nobody has looked at yet.
    f.cipher->Seek(kBase, 0);
    EXPECT_TRUE(f.cipher->HasError());
}

TEST(FbxCipherStream, StoredBlocksReachTheFileInRuns) {
    // 12,500 blocks in small writes: four runs of at most 64 KiB, not a
    // write a block. A back-patch of a block already in the file sends the
    // open run out and stores that block in a run of its own. A failed run
    // stays in the error state.
    std::string data(200000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 23);
    for (long failAt : {0L, 5L}) {
        SCOPED_TRACE(failAt);
        CipherFixture f(failAt);
        for (size_t at = 0; at < data.size(); at += 10) ASSERT_EQ(f.cipher->Write(data.data() + at, 10), 10u);
        f.cipher->Seek(kBase + 5, 0);
        EXPECT_EQ(f.cipher->Write("FIRST", 5), 5u);
        f.cipher->Seek(kBase + 199990, 0);
        EXPECT_EQ(f.cipher->Write("LAST", 4), 4u);
        f.cipher->Seek(kBase + 200000, 0);
        EXPECT_EQ(f.cipher->HasError(), failAt != 0);
        EXPECT_EQ(f.cipher->Close(), true);
        // The prefix, four runs, block 0 and the last block's rewrite.
        EXPECT_EQ(f.caller.Writes(), 7);
        if (failAt == 0) {
            std::string expected = data;
            expected.replace(5, 5, "FIRST");
            expected.replace(199990, 4, "LAST");
            const std::vector<uint8_t> plain = Decipher(f.caller.Bytes());
            EXPECT_EQ(std::string(plain.begin(), plain.end()), expected);
        }
    }
}

TEST(FbxCipherStream, ClosedStreamAnswersNothing) {
    CipherFixture f;
    EXPECT_TRUE(f.cipher->Close());
    EXPECT_EQ(f.cipher->Write("x", 1), 0u);
    EXPECT_EQ(f.cipher->Tell(), 0);
    EXPECT_EQ(f.cipher->Seek(0, 0), -1);
    EXPECT_EQ(f.cipher->Write(nullptr, 4), 0u);
}

}  // namespace
}  // namespace orvan
