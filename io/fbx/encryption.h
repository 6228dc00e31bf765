#pragma once

#include <cstdint>

namespace orvan {

/// The block of random bytes that follows the header section of an encrypted
/// binary file, in plain bytes, and where the cipher key sits inside it.
/// Whoever has the file has the key: the cipher hides nothing from a reader
/// of the format and must never be presented as protection.
constexpr int kFbxEncryptionBlockSize = 160;
constexpr int kFbxEncryptionKeyOffset = 38;
constexpr int kFbxEncryptionKeySize = 16;

/// The constants of the reversible password scramble of the "NodeId" field:
/// byte 0 is password byte 0 XOR the scramble byte; byte i is byte i - 1 XOR
/// password byte i XOR scramble text byte (i mod 5). Our own values, fixed
/// for every file; a reader of our files needs the same ones.
constexpr uint8_t kFbxPasswordScrambleByte = 0xa7;
constexpr uint8_t kFbxPasswordScrambleText[5] = {0x3d, 0x91, 0x6e, 0xc4, 0x58};

}  // namespace orvan
