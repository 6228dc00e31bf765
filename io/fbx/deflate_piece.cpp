// The piece compressor of the array pipeline: ISA-L's igzip where the build
// has it, libdeflate with a walk to reopen its final block elsewhere.

#include "io/fbx/deflate_piece.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstddef>
#include <cstring>

#include "core/alloc.h"
#include "io/fbx/deflate_chain.h"

#if ORVAN_HAVE_ISAL
#include <isa-l.h>
#endif

namespace orvan {
namespace {

constexpr size_t kStoredPiece = 0xFFFF;
// Room behind a libdeflate piece for the empty stored block that chains it.
constexpr size_t kChainRoom = 5;
constexpr int kDefaultLevel = 3;

#define ORVAN_TEXT_OF(x) #x
#define ORVAN_VERSION_TEXT(x) ORVAN_TEXT_OF(x)

size_t StoredBound(size_t length) { return length + 5 * (length / kStoredPiece + 1); }

#if ORVAN_HAVE_ISAL
// igzip knows levels 0 to 3, of which its 0 is a fast compressor rather than
// stored blocks. The zlib scale up to 5 takes igzip's 2, 6 and above its 3,
// the densest. Its level 1 is left alone: on mesh data it is no faster
// than 2 and gives larger files.
uint32_t IsalLevel(int level) { return level <= 5 ? 2u : 3u; }

size_t IsalLevelBytes(uint32_t level) {
    return level == 2 ? ISAL_DEF_LVL2_DEFAULT : ISAL_DEF_LVL3_DEFAULT;
}
#else
// libdeflate's level 1 gives files some 8 % larger than zlib's on mesh data,
// its level 2 no larger at nearly the speed: level 1 is compressed at 2.
int LibdeflateLevel(int level) { return level == 1 ? 2 : level; }
#endif

}  // namespace

const char* FbxDeflatePieceCompressor::Name() {
#if ORVAN_HAVE_ISAL
    return "ISA-L igzip " ORVAN_VERSION_TEXT(ISAL_MAJOR_VERSION) "." ORVAN_VERSION_TEXT(ISAL_MINOR_VERSION);
#else
    return "libdeflate " LIBDEFLATE_VERSION_STRING;
#endif
}

bool FbxDeflatePieceCompressor::JoinsWithoutWalk() { return ORVAN_HAVE_ISAL != 0; }

size_t FbxDeflatePieceCompressor::Bound(size_t length) {
#if ORVAN_HAVE_ISAL
    // igzip refuses a piece that does not fit rather than overrun; such a
    // piece is stored, so the stored form bounds it.
    return StoredBound(length) + kChainRoom;
#else
    const size_t compressed = libdeflate_deflate_compress_bound(nullptr, length);
    const size_t stored = StoredBound(length);
    return (compressed > stored ? compressed : stored) + kChainRoom;
#endif
}

size_t FbxDeflatePieceCompressor::StateBytes(int level) {
    if (level == 0) return 0;
#if ORVAN_HAVE_ISAL
    return sizeof(isal_zstream) + IsalLevelBytes(IsalLevel(level));
#else
    // What libdeflate allocates, measured and rounded up.
    return LibdeflateLevel(level) <= 1 ? (256u << 10) : (704u << 10);
#endif
}

FbxDeflatePieceCompressor::~FbxDeflatePieceCompressor() { Free(); }

void FbxDeflatePieceCompressor::Free() {
#if ORVAN_HAVE_ISAL
    FbxFree(mState);
    FbxFree(mLevelBuffer);
#else
    if (mState) libdeflate_free_compressor(static_cast<libdeflate_compressor*>(mState));
#endif
    mState = nullptr;
    mLevelBuffer = nullptr;
    mLevel = -1;
}

bool FbxDeflatePieceCompressor::Prepare(int level) {
    if (level < 0 || level > 9) level = kDefaultLevel;
    if (mLevel == level) return true;
    Free();
    if (level == 0) {
        mLevel = 0;
        return true;
    }
#if ORVAN_HAVE_ISAL
    mState = FbxMalloc(sizeof(isal_zstream));
    mLevelBuffer = FbxMalloc(IsalLevelBytes(IsalLevel(level)));
#else
    mState = libdeflate_alloc_compressor(LibdeflateLevel(level));
#endif
    if (!mState || (ORVAN_HAVE_ISAL && !mLevelBuffer)) {
        Free();
        return false;
    }
    mLevel = level;
    return true;
}

size_t FbxDeflatePieceCompressor::Compress(const uint8_t* in, size_t length, bool last, uint8_t* out) {
    const size_t room = Bound(length);
#if ORVAN_HAVE_ISAL
    if (mLevel > 0 && mState && length > 1) {
        isal_zstream& stream = *static_cast<isal_zstream*>(mState);
        // igzip's init leaves some fields as they were, hist_bits (the
        // window) among them: read from leftover memory it shrank the window
        // to a few bytes now and then. Every field in front of the buffers
        // starts from zero for each piece, so no piece sees the one before.
        std::memset(&stream, 0, offsetof(isal_zstream, internal_state.buffer));
        isal_deflate_init(&stream);
        stream.level = IsalLevel(mLevel);
        stream.level_buf = static_cast<uint8_t*>(mLevelBuffer);
        stream.level_buf_size = static_cast<uint32_t>(IsalLevelBytes(stream.level));
        stream.gzip_flag = IGZIP_DEFLATE;
        // A stream that starts without history makes igzip (2.30, levels 1
        // and 2) hash its third byte from the address of this state instead
        // of from the input, so that the bytes of a piece came to depend on
        // where its compressor lay in memory. A stream with a dictionary
        // never goes that way: the first byte goes out in a stored block of
        // its own and is the dictionary of the rest, which may refer back to
        // it as it precedes in the joined stream.
        const size_t head = FbxDeflateStore(in, 1, false, out);
        if (isal_deflate_set_dict(&stream, const_cast<uint8_t*>(in), 1) == COMP_OK) {
            stream.next_in = const_cast<uint8_t*>(in + 1);
            stream.avail_in = static_cast<uint32_t>(length - 1);
            stream.next_out = out + head;
            stream.avail_out = static_cast<uint32_t>(room - head);
            // A full flush ends the piece byte-aligned with no history
            // carried over; the last piece ends the stream in a final block.
            stream.flush = last ? NO_FLUSH : FULL_FLUSH;
            stream.end_of_stream = last ? 1 : 0;
            if (isal_deflate(&stream) == COMP_OK && stream.avail_in == 0 &&
                stream.internal_state.state == (last ? ZSTATE_END : ZSTATE_NEW_HDR))
                return head + stream.total_out;
        }
    }
#else
    if (mLevel > 0 && mState) {
        size_t produced = libdeflate_deflate_compress(static_cast<libdeflate_compressor*>(mState), in, length, out,
                                                      room - kChainRoom);
        if (produced != 0 && (last || FbxDeflateMakeNonFinal(out, &produced, room))) return produced;
    }
#endif
    return FbxDeflateStore(in, length, last, out);
}

size_t FbxDeflateStore(const uint8_t* data, size_t length, bool last, uint8_t* out) {
    size_t at = 0;
    do {
        const size_t piece = length < kStoredPiece ? length : kStoredPiece;
        length -= piece;
        out[at++] = last && length == 0 ? 1 : 0;
        out[at++] = static_cast<uint8_t>(piece);
        out[at++] = static_cast<uint8_t>(piece >> 8);
        out[at++] = static_cast<uint8_t>(~piece);
        out[at++] = static_cast<uint8_t>(~piece >> 8);
        if (piece > 0) std::memcpy(out + at, data, piece);
        at += piece;
        data += piece;
    } while (length > 0);
    return at;
}

uint32_t FbxAdler32(uint32_t adler, const uint8_t* data, size_t length) {
    return libdeflate_adler32(adler, data, length);
}

uint32_t FbxAdler32Combine(uint32_t first, uint32_t second, int64_t secondLength) {
    return static_cast<uint32_t>(adler32_combine(first, second, static_cast<z_off_t>(secondLength)));
}

void FbxZlibHeader(int level, uint8_t header[2]) {
    const unsigned hint = level < 2 ? 0u : level < 6 ? 1u : level == 6 ? 2u : 3u;
    unsigned value = 0x7800u | hint << 6;
    value += 31u - value % 31u;
    header[0] = static_cast<uint8_t>(value >> 8);
    header[1] = static_cast<uint8_t>(value);
}

}  // namespace orvan
