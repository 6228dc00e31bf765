#pragma once

#include <cstdint>

namespace orvan {

/// The Twofish block cipher with a 128-bit key (16 rounds), one 16-byte block
/// at a time (ECB). Plain data: the key schedule lives in the object, which
/// can be copied and needs no clean-up.
class FbxTwofish {
public:
    static constexpr int kBlockSize = 16;
    static constexpr int kKeySize = 16;

    FbxTwofish();

    /// Derives the round subkeys and the key-dependent S-boxes from the 16
    /// key bytes, taken as four little-endian 32-bit words.
    void SetKey(const uint8_t key[kKeySize]);
    void EncryptBlock(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const;
    void DecryptBlock(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const;

private:
    uint32_t G(uint32_t x) const;

    uint32_t mSubkeys[40];
    // The h function with the key's S vector folded in, one table per input
    // byte, each entry already multiplied through the MDS matrix.
    uint32_t mSBox[4][256];
};

}  // namespace orvan
