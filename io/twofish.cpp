/*
 * Encrypts and decrypts single 16-byte blocks with Twofish under a 128-bit key. The fixed q
 * permutations are expanded at compile time into byte tables; SetKey sends key bytes through these
 * tables and the MDS and RS matrices to fill 40 subkeys and four tables of 256 words. The block
 * methods then read those members, mostly through G, and change nothing in the object. The
 * constructor runs SetKey once, so the tables are filled before a block call, and a later SetKey
 * replaces them completely.
 */
#include "io/twofish.h"

#include <cstring>

namespace orvan {
namespace {

// The four 4-bit permutations behind each of the two fixed byte
// permutations q0 and q1.
constexpr uint8_t kQNibbles[2][4][16] = {
    {{0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
     {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
     {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
     {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}},
    {{0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
     {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
     {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
     {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}}};

// Rotates a 4-bit value right by one: 0x3 gives 0x1 | 0x18, masked to 0x9. The argument must be
// below 16, or its bit 4 would slip into the result.
constexpr uint8_t Ror4(uint8_t x) { return static_cast<uint8_t>(((x >> 1) | (x << 3)) & 0xF); }

// Mixes the two nibbles, looks them up, then does both again with the other two tables. For q0 and
// x = 0 the first lookups give 8 and 0xE, the second mix gives 6 and 0xF, and the last lookups 9
// and 0xA, so the result is 0xA9.
constexpr uint8_t QPermute(int which, uint8_t x) {
    const auto& t = kQNibbles[which];
    const uint8_t a0 = x >> 4, b0 = x & 0xF;
    const uint8_t a1 = a0 ^ b0;
    const uint8_t b1 = (a0 ^ Ror4(b0) ^ (a0 << 3)) & 0xF;
    const uint8_t a2 = t[0][a1], b2 = t[1][b1];
    const uint8_t a3 = a2 ^ b2;
    const uint8_t b3 = (a2 ^ Ror4(b2) ^ (a2 << 3)) & 0xF;
    const uint8_t a4 = t[2][a3], b4 = t[3][b3];
    return static_cast<uint8_t>((b4 << 4) | a4);
}

struct QTables {
    uint8_t q[2][256];
};

constexpr QTables MakeQTables() {
    QTables tables{};
    for (int i = 0; i < 256; ++i) {
        tables.q[0][i] = QPermute(0, static_cast<uint8_t>(i));
        tables.q[1][i] = QPermute(1, static_cast<uint8_t>(i));
    }
    return tables;
}

// Being constexpr, the tables exist before any dynamic initialization, so a static cipher object
// elsewhere can be constructed at start-up.
constexpr QTables kQ = MakeQTables();

// Multiplication in GF(2^8) modulo the given primitive polynomial.
uint8_t GfMultiply(uint8_t a, uint8_t b, unsigned polynomial) {
    // x is wider than a byte so that the bit shifted out stays visible as 0x100; the polynomial
    // must have that bit set too, to clear it. With 0x169, 0x80 times 2 becomes 0x100 and reduces
    // to 0x69.
    unsigned x = a, product = 0;
    for (unsigned y = b; y; y >>= 1) {
        if (y & 1) product ^= x;
        x <<= 1;
        if (x & 0x100) x ^= polynomial;
    }
    return static_cast<uint8_t>(product);
}

constexpr unsigned kMdsPolynomial = 0x169;
constexpr unsigned kRsPolynomial = 0x14D;

constexpr uint8_t kMds[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF}, {0xEF, 0x01, 0xEF, 0x5B}};

constexpr uint8_t kRs[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                               {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                               {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                               {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// Which q permutation each byte lane passes through, innermost stage first,
// for the two-word key of a 128-bit key.
constexpr int kLaneQ[4][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 1}, {1, 1, 0}};

// n must be 1 to 31: with 0 the other shift would be by 32 bits, which is undefined.
constexpr uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
constexpr uint32_t Ror(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

uint8_t ByteOf(uint32_t word, int index) { return static_cast<uint8_t>(word >> (8 * index)); }

// One byte's share of the matrix product, with row 0 in the low byte; XORing the shares of the
// four columns gives the whole product. Column 0 with value 1 gives 0xEFEF5B01.
uint32_t MdsColumn(int column, uint8_t value) {
    uint32_t result = 0;
    for (int row = 0; row < 4; ++row)
        result |= static_cast<uint32_t>(GfMultiply(kMds[row][column], value, kMdsPolynomial)) << (8 * row);
    return result;
}

// The h function for a list of two words: lane j goes through three q
// stages with the bytes of `l1`, then `l0`, mixed in, then through the MDS.
uint32_t H(uint32_t x, uint32_t l0, uint32_t l1) {
    uint32_t result = 0;
    for (int j = 0; j < 4; ++j) {
        uint8_t y = kQ.q[kLaneQ[j][0]][ByteOf(x, j)] ^ ByteOf(l1, j);
        y = kQ.q[kLaneQ[j][1]][y] ^ ByteOf(l0, j);
        y = kQ.q[kLaneQ[j][2]][y];
        result ^= MdsColumn(j, y);
    }
    return result;
}

uint32_t LoadLe(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void StoreLe(uint32_t word, uint8_t* bytes) {
    for (int i = 0; i < 4; ++i) bytes[i] = ByteOf(word, i);
}

}  // namespace

FbxTwofish::FbxTwofish() {
    const uint8_t zeroKey[kKeySize] = {};
    SetKey(zeroKey);
}

void FbxTwofish::SetKey(const uint8_t key[kKeySize]) {
    uint32_t m[4];
    for (int i = 0; i < 4; ++i) m[i] = LoadLe(key + 4 * i);

    // Multiplying by this copies a small number into all four bytes: 6 becomes 0x06060606. The
    // largest factor is 39, so no byte carries into the next.
    constexpr uint32_t kRho = 0x01010101u;
    for (int i = 0; i < 20; ++i) {
        const uint32_t a = H(2 * i * kRho, m[0], m[2]);
        const uint32_t b = Rol(H((2 * i + 1) * kRho, m[1], m[3]), 8);
        // Sums wrap modulo 2^32 as the cipher requires. Words 0 to 3 whiten the plaintext side, 4
        // to 7 the ciphertext side, and 8 to 39 serve the 16 rounds in pairs.
        mSubkeys[2 * i] = a + b;
        mSubkeys[2 * i + 1] = Rol(a + 2 * b, 9);
    }

    // S vector: the RS code of each key half; the second half leads the list.
    uint32_t s[2] = {0, 0};
    for (int half = 0; half < 2; ++half)
        for (int row = 0; row < 4; ++row) {
            uint8_t value = 0;
            for (int col = 0; col < 8; ++col) value ^= GfMultiply(kRs[row][col], key[8 * half + col], kRsPolynomial);
            s[half] |= static_cast<uint32_t>(value) << (8 * row);
        }
    // Same lanes as H, with s[0] in the place of l1 and s[1] in that of l0, worked out for every
    // byte value. G(x) therefore equals H(x, s[1], s[0]) at the cost of four lookups; a change to
    // the stages in H must be made here too.
    for (int j = 0; j < 4; ++j)
        for (int x = 0; x < 256; ++x) {
            uint8_t y = kQ.q[kLaneQ[j][0]][x] ^ ByteOf(s[0], j);
            y = kQ.q[kLaneQ[j][1]][y] ^ ByteOf(s[1], j);
            y = kQ.q[kLaneQ[j][2]][y];
            mSBox[j][x] = MdsColumn(j, y);
        }
}

uint32_t FbxTwofish::G(uint32_t x) const {
    return mSBox[0][ByteOf(x, 0)] ^ mSBox[1][ByteOf(x, 1)] ^ mSBox[2][ByteOf(x, 2)] ^ mSBox[3][ByteOf(x, 3)];
}

// The whole input is loaded before the first output byte is stored, so in and out may be the same
// buffer.
void FbxTwofish::EncryptBlock(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const {
    uint32_t r[4];
    for (int i = 0; i < 4; ++i) r[i] = LoadLe(in + 4 * i) ^ mSubkeys[i];
    for (int round = 0; round < 16; ++round) {
        const uint32_t t0 = G(r[0]);
        const uint32_t t1 = G(Rol(r[1], 8));
        const uint32_t f0 = t0 + t1 + mSubkeys[2 * round + 8];
        const uint32_t f1 = t0 + 2 * t1 + mSubkeys[2 * round + 9];
        const uint32_t n0 = Ror(r[2] ^ f0, 1);
        const uint32_t n1 = Rol(r[3], 1) ^ f1;
        // The words fed to G move on unchanged, which lets DecryptBlock compute the same f0 and f1
        // again without inverting G.
        r[2] = r[0];
        r[3] = r[1];
        r[0] = n0;
        r[1] = n1;
    }
    // The last round swapped the halves once too often; the index shift takes that back, so output
    // word 0 comes from r[2].
    for (int i = 0; i < 4; ++i) StoreLe(r[(i + 2) % 4] ^ mSubkeys[i + 4], out + 4 * i);
}

void FbxTwofish::DecryptBlock(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const {
    uint32_t r[4];
    for (int i = 0; i < 4; ++i) r[(i + 2) % 4] = LoadLe(in + 4 * i) ^ mSubkeys[i + 4];
    // Rounds run backwards so that the subkey pairs are used from 38 and 39 down to 8 and 9.
    for (int round = 15; round >= 0; --round) {
        const uint32_t p0 = r[2], p1 = r[3];
        const uint32_t t0 = G(p0);
        const uint32_t t1 = G(Rol(p1, 8));
        const uint32_t f0 = t0 + t1 + mSubkeys[2 * round + 8];
        const uint32_t f1 = t0 + 2 * t1 + mSubkeys[2 * round + 9];
        // Undoes the encryption step in reverse order: n0 was Ror(r2 ^ f0, 1), so rotating left
        // first and then XORing f0 returns r2. The other word was rotated before its XOR, so there
        // the XOR comes first.
        const uint32_t p2 = Rol(r[0], 1) ^ f0;
        const uint32_t p3 = Ror(r[1] ^ f1, 1);
        r[0] = p0;
        r[1] = p1;
        r[2] = p2;
        r[3] = p3;
    }
    for (int i = 0; i < 4; ++i) StoreLe(r[i] ^ mSubkeys[i], out + 4 * i);
}

}  // namespace orvan
