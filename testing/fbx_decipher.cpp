#include "testing/fbx_decipher.h"

#include <nettle/twofish.h>

#include <cstring>

#include "io/fbx/encryption.h"

namespace orvan::testing {

namespace {

const uint8_t kFooterMagic[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                  0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};

uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

}  // namespace

std::string DecipheredKeyBlockName() { return std::string(kFbxEncryptionBlockSize, 'x'); }

bool DecipherFbxBinary(const std::vector<uint8_t>& encrypted, std::vector<uint8_t>& logical, std::string& error) {
    // Plain: the header, the header extension, the null record that ends
    // the header section, then the 160-byte block with the key at 38.
    if (encrypted.size() < 31) {
        error = "too short for a header";
        return false;
    }
    const uint32_t extensionEnd = ReadU32(encrypted, 27);
    const size_t block = size_t{extensionEnd} + 13;
    const size_t base = block + kFbxEncryptionBlockSize;
    if (base >= encrypted.size() || (encrypted.size() - base) % 16 != 0) {
        error = "no whole cipher blocks after the key block";
        return false;
    }
    for (size_t i = extensionEnd; i < block; ++i)
        if (encrypted[i] != 0) {
            error = "no null record before the key block at " + std::to_string(i);
            return false;
        }
    twofish_ctx context;
    twofish128_set_key(&context, encrypted.data() + block + kFbxEncryptionKeyOffset);
    logical.assign(encrypted.begin(), encrypted.begin() + static_cast<long>(base));
    logical.resize(encrypted.size());
    twofish_decrypt(&context, encrypted.size() - base, logical.data() + base, encrypted.data() + base);

    // The last block is completed with zero bytes after the footer magic.
    size_t end = logical.size();
    while (end > base && logical[end - 1] == 0) --end;
    if (end < base + 16 || std::memcmp(logical.data() + end - 16, kFooterMagic, 16) != 0 ||
        logical.size() - end >= 16) {
        error = "no footer magic at the end of the deciphered bytes";
        return false;
    }
    logical.resize(end);

    // Stand a record of exactly the null record's and the block's size in
    // their place, so the container reader walks the file as one section.
    const uint32_t filler[3] = {static_cast<uint32_t>(base), 0, 0};
    std::memcpy(logical.data() + extensionEnd, filler, sizeof filler);
    logical[extensionEnd + 12] = static_cast<uint8_t>(kFbxEncryptionBlockSize);
    std::memset(logical.data() + block, 'x', kFbxEncryptionBlockSize);
    return true;
}

}  // namespace orvan::testing
