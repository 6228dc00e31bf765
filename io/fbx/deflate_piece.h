#pragma once

#include <cstddef>
#include <cstdint>

namespace orvan {

/// Deflates the pieces of one array into raw DEFLATE data (RFC 1951) that
/// joins into one stream: a piece that is not the last ends on a byte
/// boundary after an empty stored block and never in a final block, the
/// last ends in one. Each piece stands alone (no history from the piece
/// before), so the bytes depend on the piece's bytes and the level only.
///
/// Builds with ISA-L's igzip use it (its full flush ends a piece as a sync
/// flush would; a piece's first byte goes in a stored block of its own, the
/// rest is deflated with that byte as the dictionary); the others use
/// libdeflate, whose whole stream has its final block reopened by walking
/// its blocks (FbxDeflateMakeNonFinal). The bytes never depend on which
/// compressor makes them or where its memory lies.
/// Level 0 stores the bytes in every build. All memory comes from the kit's
/// allocation handlers.
class FbxDeflatePieceCompressor {
public:
    /// The compressor of this build, as the README and the benchmark name it.
    static const char* Name();
    /// True when pieces end joinable without a walk over their blocks.
    static bool JoinsWithoutWalk();
    /// The output room a piece of `length` bytes needs: its compressed form,
    /// or its stored form when that is what comes out.
    static size_t Bound(size_t length);
    /// The memory a compressor holds at `level` (0 to 9), for the budget of
    /// the workers.
    static size_t StateBytes(int level);

    FbxDeflatePieceCompressor() = default;
    ~FbxDeflatePieceCompressor();
    FbxDeflatePieceCompressor(const FbxDeflatePieceCompressor&) = delete;
    FbxDeflatePieceCompressor& operator=(const FbxDeflatePieceCompressor&) = delete;

    /// Makes the state for `level` of the zlib scale (0 to 9; others give
    /// the default 3); a state of another level is replaced. False when
    /// memory runs out.
    [[nodiscard]] bool Prepare(int level);
    int Level() const { return mLevel; }
    /// Deflates `length` bytes (at most 1 GiB) into `out`, which has
    /// Bound(length) bytes of room; the size of the piece. Never fails once
    /// prepared: a piece the compressor cannot make is stored.
    size_t Compress(const uint8_t* in, size_t length, bool last, uint8_t* out);

private:
    void Free();
    int mLevel = -1;
    void* mState = nullptr;
    void* mLevelBuffer = nullptr;
};

/// The stored blocks of `length` bytes, final when `last`; `out` has
/// Bound(length) bytes of room. The size written.
size_t FbxDeflateStore(const uint8_t* data, size_t length, bool last, uint8_t* out);

/// The RFC 1950 checksum of `length` more bytes after `adler` (1 to start).
uint32_t FbxAdler32(uint32_t adler, const uint8_t* data, size_t length);
/// The checksum of two runs one after the other, from theirs and the length
/// of the second.
uint32_t FbxAdler32Combine(uint32_t first, uint32_t second, int64_t secondLength);
/// The two bytes of the zlib header for `level` of the zlib scale.
void FbxZlibHeader(int level, uint8_t header[2]);

}  // namespace orvan
