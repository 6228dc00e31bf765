/*
 * Reads and writes cache data files as tagged IFF chunks, with one file object doing the low-level
 * work for both the FOR4 and the FOR8 form. Open picks that object if the constructor did not, and
 * in read mode takes in the header, which leaves the position at the channel groups. From there
 * SeekTime or FindNextChannelGroup enters a group, FindChannel moves to a name inside it, and
 * ReadSize followed by a Read*Array call fetches the data. Chunks are taken in file order, so
 * writing and reading must keep the same order.
 */
#include "components/qv/qvCache/qv_cache_file_io.h"

#include <cstdio>
#include <cstring>

#include "components/iff/FLIB/qv_iff_file4.h"
#include "components/iff/FLIB8/qv_iff_file8.h"
#include "core/alloc.h"
#include "core/file.h"

namespace orvan {
namespace {

// Results of the file object as they are compared here: ReadChunkHeader gives 0 for a plain chunk
// and 31 for a group, while EnterGroup gives 32 when the next chunk is no group.
constexpr int kFlibPlainChunk = 0;
constexpr int kFlibAGroup = 31;
constexpr int kFlibNotAGroup = 32;

/// Reverses each `wordSize`-byte word of `bytes` when this machine is
/// little-endian, turning memory order into file order and back.
void SwapWords(unsigned char* bytes, size_t count, uint32_t wordSize) {
    const uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    if (!first) return;
    // A wordSize of 0 would never advance, so it must be a real width. A tail shorter than one
    // word is left as it is.
    for (size_t at = 0; at + wordSize <= count; at += wordSize)
        for (uint32_t i = 0; i < wordSize / 2; ++i) {
            const unsigned char keep = bytes[at + i];
            bytes[at + i] = bytes[at + wordSize - 1 - i];
            bytes[at + wordSize - 1 - i] = keep;
        }
}

void PutBigEndian32(unsigned char* at, uint32_t value) {
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}

}  // namespace

qvIffTag qvIffTagForFormat(const qvString& format) {
    if (format == qvString(u"mcc")) return kQvTagFOR4;
    if (format == qvString(u"mcx")) return kQvTagFOR8;
    return qvIffTag();
}

qvIffTag qvIffTagFromText(const char* text) {
    const qvIffTag tag(text);
    return tag == kQvTagFOR4 || tag == kQvTagFOR8 ? tag : qvIffTag();
}

qvIffTag qvSniffIffTag(const qvString& fileName) {
    qvString name(fileName);
    std::FILE* file = FbxFileOpenPath(name.GetUtf8(), "rb");
    if (!file) return qvIffTag();
    // The fifth byte stays zero and ends the text after the four that are read.
    char bytes[5] = {};
    const size_t got = std::fread(bytes, 1, 4, file);
    std::fclose(file);
    return got == 4 ? qvIffTagFromText(bytes) : qvIffTag();
}

qvIffFile* qvCreateIffFile(qvIffTag tag, bool acceptNull) {
    if (tag == kQvTagFOR4) return FbxConstructNew<qvIffFile4>();
    if (tag == kQvTagFOR8 || (acceptNull && tag == qvIffTag())) return FbxConstructNew<qvIffFile8>();
    return nullptr;
}

qvCacheFileIffIO::qvCacheFileIffIO(int32_t mode, const qvString& format)
    : qvCacheFileIO(mode), mFile(nullptr), mFormat(format) {
    // A known format fixes the file object for good, since Close and Open keep mFile. Otherwise it
    // stays null until Open looks into the file.
    const qvIffTag tag = qvIffTagForFormat(format);
    if (tag != qvIffTag()) mFile = qvCreateIffFile(tag, false);
}

qvCacheFileIffIO::~qvCacheFileIffIO() {
    // Close runs while mFile still exists, because it also commits or abandons a pending written
    // file. Its result is lost here, so a caller who must know whether the file was completed has
    // to call Close first.
    Close();
    if (mFile) FbxDestroyAndFree(mFile);
}

bool qvCacheFileIffIO::Open(const qvString& fileName) {
    if (fileName.IsEmpty()) return false;
    if (IsOpen()) Close();
    mFileName = fileName;
    if (mFileName.Length() != fileName.Length()) return false;
    if (!mFile) {
        mFile = qvCreateIffFile(qvSniffIffTag(fileName), true);
        if (!mFile) return false;
    }
    const char* name = mFileName.GetUtf8();
    if (mMode == qvCacheFileWrite) {
        // The file is written under a temporary name beside it and takes its
        // name at Close, once it is whole.
        FbxFile created;
        if (!mOutput.Open(created, name)) return false;
        // Only the path of the temporary file is needed: its handle is closed before mFile opens
        // the same file by itself.
        const FbxString temporary = created.GetFilePath();
        created.Close();
        if (!mFile->Open(temporary.Buffer(), "w", 0, 0)) {
            // Close returns early while mFile is not open, so the pending output has to be dropped
            // here.
            mOutput.Abandon();
            return false;
        }
        return true;
    }
    // Append works on the named file itself, with no pending output for Close to commit, and does
    // not read the header, so version and times keep their former values.
    if (mMode == qvCacheFileAppend) {
        if (!mFile->Open(name, "r+", 0, 0)) return false;
        return mFile->Seek(0, 2) == 0;
    }
    if (!mFile->Open(name, "r", 0, 0)) return false;
    // A file without a cache header is not left open to be read as one.
    if (ReadHeader()) return true;
    mFile->Close();
    return false;
}

bool qvCacheFileIffIO::Close() {
    if (!mFile || !mFile->IsOpen()) return true;
    // The error state is asked for before closing, so a failed write still counts when deciding
    // whether the file may take its name.
    const bool error = mFile->HasError();
    const int closed = mFile->Close();
    if (!mOutput.IsPending()) return closed == 0;
    if (closed != 0 || error) {
        mOutput.Abandon();
        return false;
    }
    return mOutput.Commit();
}

bool qvCacheFileIffIO::IsOpen() const {
    return mFile && mFile->IsOpen();
}

// Chunks are matched by place, not searched for: VRSN, STIM and ETIM must come first and in this
// order. A failure part-way can leave earlier fields already replaced and the position inside the
// group.
bool qvCacheFileIffIO::ReadHeader() {
    if (mMode == qvCacheFileWrite || !IsOpen()) return false;
    uint32_t groupTag = 0;
    uint32_t type = 0;
    if (mFile->EnterGroup(&groupTag, &type) != 0) return false;
    if (type != kQvTagCACH) return false;
    qvString version;
    if (!ReadTextChunk(kQvTagVRSN, version)) return false;
    mVersion = version;
    if (!ReadInt32Chunk(kQvTagSTIM, &mStartTime) || !ReadInt32Chunk(kQvTagETIM, &mEndTime)) return false;
    return mFile->LeaveGroup() == 0;
}

// Writes the chunks in the order ReadHeader expects. The chain stops at the first failure with the
// group still open, and the values behind GetVersion, GetStartTime and GetEndTime are not changed.
bool qvCacheFileIffIO::WriteHeader(const qvString& version, int32_t start, int32_t end) {
    if (!IsOpen() || !BeginGroup(kQvTagCACH)) return false;
    return WriteTextChunk(kQvTagVRSN, version) && WriteInt32Chunk(kQvTagSTIM, start) &&
           WriteInt32Chunk(kQvTagETIM, end) && EndGroup();
}

bool qvCacheFileIffIO::BeginGroup(qvIffTag type) {
    return mFile && mFile->BeginGroup(mFile->GroupTag(0), type) == 0;
}

bool qvCacheFileIffIO::BeginChannelGroup() {
    return BeginGroup(kQvTagMYCH);
}

bool qvCacheFileIffIO::EndGroup() {
    return mFile && mFile->EndGroup() == 0;
}

bool qvCacheFileIffIO::EnterGroup() {
    return mFile && mFile->EnterGroup(nullptr, nullptr) == 0;
}

// Searches forward at the current level. After a group was entered, LeaveGroup must be called
// before searching for its neighbour, or the search goes on inside it.
bool qvCacheFileIffIO::FindGroup(qvIffTag type) {
    if (!IsOpen()) return false;
    for (;;) {
        uint32_t groupTag = 0;
        uint32_t found = 0;
        const int result = mFile->EnterGroup(&groupTag, &found);
        if (result == kFlibNotAGroup) {
            if (mFile->EndReadChunk() != 0) return false;
            continue;
        }
        if (result != 0) return false;
        if (found == type) return true;
        if (mFile->LeaveGroup() != 0) return false;
    }
}

bool qvCacheFileIffIO::FindNextChannelGroup() {
    return FindGroup(kQvTagMYCH);
}

bool qvCacheFileIffIO::LeaveGroup() {
    return mFile && mFile->LeaveGroup() == 0;
}

bool qvCacheFileIffIO::WriteInt32Chunk(qvIffTag tag, int32_t value) {
    if (!mFile) return false;
    unsigned char bytes[4];
    PutBigEndian32(bytes, static_cast<uint32_t>(value));
    return mFile->WriteChunk(tag, 4, bytes) == 0;
}

bool qvCacheFileIffIO::ReadInt32Chunk(qvIffTag tag, int32_t* out) {
    if (!mFile) return false;
    uint32_t found = 0;
    int32_t size = 0;
    if (mFile->ReadChunkHeader(&found, &size) != kFlibPlainChunk) return false;
    unsigned char bytes[4];
    // The bytes are read only when tag and size fit, but the chunk is ended in either case, so a
    // plain chunk of the wrong kind is consumed and cannot be tried again under another tag.
    const bool ok = found == tag && size == 4 && mFile->ReadChunkBytes(bytes, 4) == 4;
    if (mFile->EndReadChunk() != 0 || !ok) return false;
    // Each byte is widened to unsigned before its shift, since 0x80 or more shifted by 24 would
    // not fit a signed int. FF FF FF FE comes back as -2.
    const uint32_t value = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                           static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
    if (out) *out = static_cast<int32_t>(value);
    return true;
}

bool qvCacheFileIffIO::WriteTextChunk(qvIffTag tag, const qvString& text) {
    if (!mFile) return false;
    qvString copy(text);
    if (copy.Length() != text.Length()) return false;
    return mFile->BeginChunk(tag) == 0 && mFile->WriteString(copy.GetUtf8()) == 0 && mFile->EndChunk() == 0;
}

bool qvCacheFileIffIO::ReadTextChunk(qvIffTag tag, qvString& out) {
    bool finished = false;
    return ReadText(tag, out, &finished);
}

bool qvCacheFileIffIO::ReadText(qvIffTag tag, qvString& out, bool* finished) {
    *finished = false;
    if (!mFile) return false;
    uint32_t found = 0;
    int32_t size = 0;
    const int result = mFile->ReadChunkHeader(&found, &size);
    // A group is let through as well, so that it is ended below and reported as finished instead
    // of stopping the caller at it.
    if (result != kFlibPlainChunk && result != kFlibAGroup) return false;
    bool ok = false;
    if (result == kFlibPlainChunk && size > 0 && found == tag) {
        // The whole chunk is read, so a name holding a line break survives;
        // the text ends at its zero byte or at the chunk's end.
        char* text = static_cast<char*>(FbxMalloc(static_cast<size_t>(size) + 1));
        if (text && mFile->ReadChunkBytes(text, size) == size) {
            text[size] = '\0';
            out = qvString(text, qvEncodingUtf8);
            ok = true;
        }
        FbxFree(text);
    }
    *finished = mFile->EndReadChunk() == 0;
    return *finished && ok;
}

bool qvCacheFileIffIO::WriteBool(bool value) {
    const char byte = value ? 'T' : 'F';
    return mFile && mFile->WriteChunk(kQvTagBOOL, 1, &byte) == 0;
}

bool qvCacheFileIffIO::ReadBool(bool* out) {
    if (!mFile) return false;
    uint32_t found = 0;
    int32_t size = 0;
    if (mFile->ReadChunkHeader(&found, &size) != kFlibPlainChunk) return false;
    char byte = 0;
    const bool ok = found == kQvTagBOOL && size == 1 && mFile->ReadChunkBytes(&byte, 1) == 1;
    if (mFile->EndReadChunk() != 0 || !ok) return false;
    if (out) *out = byte == 'T';
    return true;
}

bool qvCacheFileIffIO::WriteInt3(int32_t value) {
    return WriteInt32Chunk(kQvTagINT3, value);
}

bool qvCacheFileIffIO::ReadInt3(int32_t* out) {
    return ReadInt32Chunk(kQvTagINT3, out);
}

bool qvCacheFileIffIO::WriteTime(int32_t t) {
    return WriteInt32Chunk(kQvTagTIME, t);
}

bool qvCacheFileIffIO::ReadTime(int32_t* out) {
    return ReadInt32Chunk(kQvTagTIME, out);
}

bool qvCacheFileIffIO::ReadCurrentTime(int32_t* out) {
    return ReadTime(out);
}

// Relies on times that increase through the file. With groups at 0, 250 and 500 and the position
// before 500, looking for 250 meets 500, rewinds, passes 0 and stops inside the 250 group. Looking
// for 300 from the start passes 0 and 250, meets 500 and fails without a rewind.
bool qvCacheFileIffIO::SeekTime(int32_t t, int32_t* out) {
    if (!IsOpen()) return false;
    // Once a time below t was seen, or the file was rewound, a time above t
    // means t is not stored: at most one pass and one rewind.
    bool rewound = false;
    for (;;) {
        if (!FindNextChannelGroup()) {
            if (rewound || !Rewind()) return false;
            rewound = true;
            if (!FindNextChannelGroup()) return false;
        }
        int32_t time = 0;
        if (!ReadTime(&time)) {
            LeaveGroup();
            return false;
        }
        if (time == t) {
            if (out) *out = t;
            return true;
        }
        if (time < t) {
            rewound = true;
            if (!LeaveGroup()) return false;
            continue;
        }
        if (rewound) {
            LeaveGroup();
            return false;
        }
        if (!Rewind()) return false;
        rewound = true;
    }
}

uint32_t qvCacheFileIffIO::ReadSize() {
    int32_t count = 0;
    // A stored count of 0, a negative count and a failed read all give 0.
    if (!ReadInt32Chunk(kQvTagSIZE, &count) || count < 0) return 0;
    return static_cast<uint32_t>(count);
}

bool qvCacheFileIffIO::WriteArray(qvIffTag tag, const void* data, uint32_t n, uint32_t elementSize,
                                  uint32_t wordSize) {
    if (!mFile) return false;
    // n counts elements, not words: ten double vectors give a SIZE of 10 and 240 bytes of data.
    // The checks run before SIZE is written, so input they refuse adds nothing to the file.
    const uint64_t bytes = static_cast<uint64_t>(n) * elementSize;
    // The chunk's size is a 32-bit count in both forms.
    if (n > static_cast<uint32_t>(INT32_MAX) || bytes > static_cast<uint64_t>(INT32_MAX) || (bytes && !data))
        return false;
    if (!WriteInt32Chunk(kQvTagSIZE, static_cast<int32_t>(n))) return false;
    // One byte is asked for when there is no data, so that a null result means a failed
    // allocation. The swap runs on this copy because the caller's data must stay unchanged.
    unsigned char* buffer = static_cast<unsigned char*>(FbxMalloc(bytes ? static_cast<size_t>(bytes) : 1));
    if (!buffer) return false;
    if (bytes) std::memcpy(buffer, data, static_cast<size_t>(bytes));
    SwapWords(buffer, static_cast<size_t>(bytes), wordSize);
    const bool written = mFile->WriteChunk(tag, static_cast<int32_t>(bytes), buffer) == 0;
    FbxFree(buffer);
    return written;
}

bool qvCacheFileIffIO::ReadArray(qvIffTag tag, void* buffer, uint32_t n, uint32_t elementSize, uint32_t wordSize) {
    if (!mFile) return false;
    uint32_t found = 0;
    int32_t size = 0;
    if (mFile->ReadChunkHeader(&found, &size) != kFlibPlainChunk) return false;
    // Counted in 64 bits: a count from a damaged file whose product wraps
    // around 32 bits must not pass for the chunk's size.
    const uint64_t bytes = static_cast<uint64_t>(n) * elementSize;
    bool ok = found == tag && size >= 0 && bytes == static_cast<uint64_t>(size) && (buffer || bytes == 0);
    if (ok && bytes) {
        ok = mFile->ReadChunkBytes(buffer, size) == size;
        if (ok) SwapWords(static_cast<unsigned char*>(buffer), static_cast<size_t>(bytes), wordSize);
    }
    // EndReadChunk stands first so that it runs even when ok is false.
    return mFile->EndReadChunk() == 0 && ok;
}

bool qvCacheFileIffIO::WriteDoubleArray(const double* data, uint32_t n) {
    return WriteArray(kQvTagDBLA, data, n, 8, 8);
}
bool qvCacheFileIffIO::ReadDoubleArray(double* buffer, uint32_t n) {
    return ReadArray(kQvTagDBLA, buffer, n, 8, 8);
}
bool qvCacheFileIffIO::WriteFloatArray(const float* data, uint32_t n) {
    return WriteArray(kQvTagFBCA, data, n, 4, 4);
}
bool qvCacheFileIffIO::ReadFloatArray(float* buffer, uint32_t n) {
    return ReadArray(kQvTagFBCA, buffer, n, 4, 4);
}
bool qvCacheFileIffIO::WriteInt32Array(const int32_t* data, uint32_t n) {
    return WriteArray(kQvTagINTA, data, n, 4, 4);
}
bool qvCacheFileIffIO::ReadInt32Array(int32_t* buffer, uint32_t n) {
    return ReadArray(kQvTagINTA, buffer, n, 4, 4);
}
// A vector takes 24 bytes but is swapped in words of 8; swapping all 24 together would also
// reverse x, y and z.
bool qvCacheFileIffIO::WriteDoubleVectorArray(const double* data, uint32_t n) {
    return WriteArray(kQvTagDVCA, data, n, 24, 8);
}
bool qvCacheFileIffIO::ReadDoubleVectorArray(double* buffer, uint32_t n) {
    return ReadArray(kQvTagDVCA, buffer, n, 24, 8);
}
bool qvCacheFileIffIO::WriteFloatVectorArray(const float* data, uint32_t n) {
    return WriteArray(kQvTagFVCA, data, n, 12, 4);
}
bool qvCacheFileIffIO::ReadFloatVectorArray(float* buffer, uint32_t n) {
    return ReadArray(kQvTagFVCA, buffer, n, 12, 4);
}

bool qvCacheFileIffIO::WriteChannelName(const qvString& name) {
    if (!mFile) return true;
    return WriteTextChunk(kQvTagCHNM, name);
}

bool qvCacheFileIffIO::ReadChannelName(qvString& out) {
    return ReadTextChunk(kQvTagCHNM, out);
}

// Names before the position are not found, so several channels of one group have to be looked up
// in the order they were written.
bool qvCacheFileIffIO::FindChannel(const qvString& name) {
    if (!IsOpen()) return false;
    for (;;) {
        uint32_t tag = 0;
        int32_t size = 0;
        const int result = mFile->ReadChunkHeader(&tag, &size);
        if (result != kFlibPlainChunk && result != kFlibAGroup) return false;
        if (result == kFlibPlainChunk && tag == kQvTagCHNM) {
            qvString found;
            bool finished = false;
            // ReadText asks for the same header again, which relies on the chunk not having been
            // ended yet.
            if (ReadText(kQvTagCHNM, found, &finished) && found == name) return true;
            if (!finished) return false;
            continue;
        }
        if (mFile->EndReadChunk() != 0) return false;
    }
}

// Returns to the first channel group in read mode only. In write mode Close would complete the
// file and Open would start a new one.
bool qvCacheFileIffIO::Rewind() {
    if (!IsOpen()) return false;
    Close();
    // A copy is passed because Open assigns its argument to mFileName.
    return Open(qvString(mFileName));
}

qvString qvCacheFileIffIO::GetExtension() const {
    return mFormat == qvString(u"mcx") ? qvString(u"mcx") : qvString(u"mc");
}

}  // namespace orvan
