/*
 * Forwards file operations to the stream layer of one width and adds buffered writing and the
 * walk. In buffered mode BeginGroup only remembers the tag and type, BeginChunk takes a record and
 * WriteChunkBytes fills it. EndGroup then sends the whole group to the stream through
 * FlushBufferedGroup, which knows the sizes by then. A group that outgrows the limit is flushed
 * early and continues directly on the stream. The walk reads headers level by level, reports them
 * and calls itself for nested groups.
 */
#pragma once

// qvIffFile over a FLIB or FLIB8 stream, written once for both widths:
// qvIffFile4 (qv_iff_file4.h) and qvIffFile8 (FLIB8/qv_iff_file8.h) derive
// from the two instantiations.

#include <cstdio>
#include <cstring>

#include "components/iff/FLIB/flib_core.h"
#include "components/iff/FLIB/qv_iff_file.h"
#include "core/alloc.h"

namespace orvan {

namespace qv_iff_detail {

/// The process-wide state of buffered mode, shared by both widths.
struct BufferState {
    // Cleared whenever a group is flushed, at its end or on overflow.
    bool mOn;
    // An array of pointers, so a record stays where it is when the array is reallocated.
    qvIffBuffer** mRecords;
    // Records allocated, not records in use: those are 0 to fsIndex, and the rest wait to be used
    // again.
    int mCount;
    /// Bytes buffered in the current group.
    int32_t mTotal;
};
extern BufferState gBuffers;

/// A new record with its first block, appended; false (nothing changed) when
/// either allocation fails.
bool AddBufferRecord();
/// Appends bytes to the innermost record, growing its block; false when the
/// block cannot grow.
bool AppendToBuffer(qvIffBuffer* record, const void* data, int32_t length);

}  // namespace qv_iff_detail

template <class W>
class qvIffFileT : public qvIffFile {
public:
    using Core = FlibCore<W>;
    using Stream = FlibStreamT<W>;
    using Int = typename W::Int;

    // The object owns its stream. The result of this close is lost, so a caller who needs it calls
    // Close first.
    ~qvIffFileT() override {
        if (mStream) Core::Close(mStream);
    }

    bool Open(const char* name, const char* mode, int /*hint1*/, int /*hint2*/) override {
        // The old stream is closed before the new name is tried, so a failed open leaves the
        // object closed, not on the earlier file.
        if (mStream) Close();
        mStream = Core::OpenFile(name, mode);
        return mStream != nullptr;
    }
    bool Reopen(const char* name, const char* mode) override {
        // A closed object opens the name as a path, as Open does.
        mStream = mStream ? Core::Reopen(name, mode, mStream) : Core::OpenFile(name, mode);
        return mStream != nullptr;
    }
    bool IsOpen() const override { return mStream != nullptr; }
    bool HasError() const override {
        if (!mStream || !mStream->mFile) return false;
        // Memory and mapped streams are sorted out first, so that ferror is not asked about their
        // mFile.
        if (mStream->mRoot.mFlags & (kFlibMemoryFlag | kFlibMappedFlag)) return false;
        return std::ferror(mStream->mFile) != 0;
    }
    int Close() override {
        if (!mStream) return -1;
        Stream* stream = mStream;
        // Cleared before the close, so that the object counts as closed even if the close fails
        // and a second call answers -1 instead of closing the stream twice.
        mStream = nullptr;
        return Core::Close(stream);
    }
    int CloseUnfinished() override {
        if (!mStream) return -1;
        Stream* stream = mStream;
        mStream = nullptr;
        return Core::CloseUnfinished(stream);
    }
    int FlushBuffer() override {
        Core::FlushBuffer(mStream);
        return FlibGetSystemError();
    }
    int Seek(int32_t offset, int whence) override { return Core::Seek(mStream, offset, whence); }
    int64_t Tell() override { return Core::Tell(mStream); }
    int32_t GetEnd() const override { return mStream ? static_cast<int32_t>(mStream->mEnd) : 0; }
    void SetUnlinkOnClose(int flag) override {
        if (!mStream || (mStream->mRoot.mFlags & (kFlibSequentialFlag | kFlibMemoryFlag | kFlibRawFlag))) return;
        Core::SetUnlinkOnClose(mStream, flag);
    }
    bool IsRaw() override { return Core::IsRaw(mStream) != 0; }
    int32_t Read(void* buffer, int32_t length) override {
        return static_cast<int32_t>(Core::Read(mStream, buffer, length));
    }
    int32_t ReadChunkBytes(void* buffer, int32_t length) override {
        return static_cast<int32_t>(Core::ReadChunkBytes(mStream, buffer, length));
    }
    void* ReadPointer(int32_t length) override { return Core::ReadPointer(mStream, length); }
    int32_t PushBack(const void* data, int32_t length) override {
        return static_cast<int32_t>(Core::PushBack(mStream, data, length));
    }
    int32_t PushBackChunkBytes(const void* data, int32_t length) override {
        return static_cast<int32_t>(Core::PushBackChunkBytes(mStream, data, length));
    }
    int32_t Write(const void* data, int32_t length) override {
        return static_cast<int32_t>(Core::Write(mStream, data, length));
    }
    int32_t WriteChunkBytes(const void* data, int32_t length) override {
        // The mode is tested on each call because BufferWrite may switch it off in the middle of a
        // chunk; later writes then go to the stream.
        if (qv_iff_detail::gBuffers.mOn) return BufferWrite(data, length);
        return static_cast<int32_t>(Core::WriteChunkBytes(mStream, data, length));
    }
    void* Reserve(int32_t length) override { return Core::Reserve(mStream, length); }
    int Commit(int32_t length) override { return Core::Commit(mStream, length); }
    void* Shift(int32_t delta) override { return Core::Shift(mStream, delta); }
    int ReadChunkHeader(uint32_t* tagOut, int32_t* sizeOut) override {
        Int size = 0;
        const int result = Core::ReadChunkHeader(mStream, tagOut, &size);
        // The size is read at the stream's own width and then cut: a 64-bit size of 0x100000010 is
        // reported as 16.
        if (sizeOut) *sizeOut = static_cast<int32_t>(size);
        return result;
    }
    int EndReadChunk() override { return Core::EndReadChunk(mStream); }
    void* ReadChunkData(int32_t size) override { return Core::ReadChunkData(mStream, size); }
    // The negative size asks the stream layer to fill the size in at the end. FlushBufferedChunk
    // passes -1 for the same purpose.
    int BeginChunk(uint32_t tag) override { return BeginChunk(tag, INT32_MIN); }
    int BeginChunk(uint32_t tag, int32_t size) override {
        if (!qv_iff_detail::gBuffers.mOn) return Core::BeginChunk(mStream, tag, size);
        // The declared size is not used: the record's length decides it.
        qv_iff_detail::BufferState& buffers = qv_iff_detail::gBuffers;
        // A record is allocated only when no spare one follows the current one: with two records
        // and fsIndex 1, the third chunk needs index 2 and adds it. If that fails, fsIndex is
        // unchanged and the chunk has not begun.
        if (qvIffBuffer::fsIndex + 1 >= buffers.mCount && !qv_iff_detail::AddBufferRecord()) return -1;
        ++qvIffBuffer::fsIndex;
        buffers.mRecords[qvIffBuffer::fsIndex]->mTag = tag;
        return 0;
    }
    int EndChunk() override {
        if (!qv_iff_detail::gBuffers.mOn) return Core::EndChunk(mStream);
        // Inside a buffered group the record simply stays in place until EndGroup, and the next
        // BeginChunk takes the one after it. The group's chunks therefore form a flat list in the
        // order they were begun.
        if (sInGroup) return 0;
        if (qvIffBuffer::fsIndex < 0) return -1;
        // Outside a group nothing waits for a total size, so the chunk in record 0 is written at
        // once with its exact length.
        const int status = FlushBufferedChunk(0, false);
        --qvIffBuffer::fsIndex;
        return status;
    }
    void* ReadChunk(uint32_t* tagOut, int32_t* sizeOut) override {
        Int size = 0;
        void* data = Core::ReadChunk(mStream, tagOut, &size);
        if (sizeOut) *sizeOut = static_cast<int32_t>(size);
        return data;
    }
    void* ReadChunkAlloc(uint32_t* tagOut, int32_t* sizeOut) override {
        Int size = 0;
        void* data = Core::ReadChunkAlloc(mStream, tagOut, &size);
        if (sizeOut) *sizeOut = static_cast<int32_t>(size);
        return data;
    }
    int WriteChunk(uint32_t tag, int32_t size, const void* data) override {
        return Core::WriteChunk(mStream, tag, size, data);
    }
    void* ReadChunkWithWord(uint32_t* tagOut, int32_t* sizeOut, uint32_t* wordOut) override {
        Int size = 0;
        char* data = static_cast<char*>(Core::ReadChunk(mStream, tagOut, &size));
        return TakeWord(data, size, sizeOut, wordOut, false);
    }
    void* ReadChunkWithWordAlloc(uint32_t* tagOut, int32_t* sizeOut, uint32_t* wordOut) override {
        Int size = 0;
        char* data = static_cast<char*>(Core::ReadChunkAlloc(mStream, tagOut, &size));
        return TakeWord(data, size, sizeOut, wordOut, true);
    }
    int WriteChunkWithWord(uint32_t tag, int32_t size, const void* data, uint32_t word) override {
        // The word adds 4 bytes, and the total must still fit in 32 bits, so the largest size
        // taken is 2147483643.
        if (size < 0 || size > INT32_MAX - 4) return FlibSetError(kFlibBadSize), kFlibBadSize;
        return Core::WriteChunkWithWord(mStream, tag, static_cast<Int>(size) + 4, data, word);
    }
    void* BeginScratchChunk(uint32_t tag, int32_t size) override {
        return Core::BeginScratchChunk(mStream, tag, size);
    }
    int EndScratchChunk(int32_t size) override { return Core::EndScratchChunk(mStream, size); }
    int EnterGroup(uint32_t* groupTagOut, uint32_t* typeOut) override {
        return Core::EnterGroup(mStream, groupTagOut, typeOut);
    }
    int LeaveGroup() override { return Core::LeaveGroup(mStream); }
    int BeginGroup(uint32_t groupTag, uint32_t type) override {
        if (!qv_iff_detail::gBuffers.mOn) return Core::BeginGroup(mStream, groupTag, type);
        // Buffered groups do not nest: there is one remembered tag and type, and a chunk still
        // held would otherwise be counted into the new group.
        if (sInGroup || qvIffBuffer::fsIndex >= 0) return -1;
        sGroupTag = groupTag;
        sGroupType = type;
        sInGroup = true;
        qvIffBuffer::fsIndex = -1;
        qv_iff_detail::gBuffers.mTotal = 0;
        return 0;
    }
    int EndGroup() override {
        if (!qv_iff_detail::gBuffers.mOn) return Core::EndGroup(mStream);
        if (!sInGroup) return -1;
        // The flush also turns buffered mode off, whether or not it succeeds.
        sInGroup = false;
        return FlushBufferedGroup(false);
    }
    int SkipGroup() override { return Core::SkipGroup(mStream); }
    char* ReadLine(char* buffer, int capacity) override { return Core::ReadLine(mStream, buffer, capacity); }
    int WriteText(const char* text, int32_t length) override {
        if (!qv_iff_detail::gBuffers.mOn) return Core::WriteString(mStream, text);
        // INT32_MAX is refused because length + 1 would overflow. The caller must have length + 1
        // readable bytes at `text`.
        if (!text || length < 0 || length == INT32_MAX) return -1;
        return BufferWrite(text, length + 1) == length + 1 ? 0 : -1;
    }
    int WriteString(const char* text) override {
        if (!qv_iff_detail::gBuffers.mOn) return Core::WriteString(mStream, text);
        if (!text) return -1;
        const size_t length = std::strlen(text);
        if (length >= static_cast<size_t>(INT32_MAX)) return -1;
        // The terminator is part of the data: "abc" takes 4 bytes.
        const int32_t total = static_cast<int32_t>(length) + 1;
        return BufferWrite(text, total) == total ? 0 : -1;
    }
    int64_t MemoryUsage(int64_t* overheadOut) override {
        Int overhead = 0;
        const Int bytes = Core::MemoryUsage(mStream, &overhead);
        if (overheadOut) *overheadOut = overhead;
        return bytes;
    }
    uint32_t GroupTag(int kind) const override {
        // The header size tells the widths apart: 16 bytes for the 64-bit form, 8 for the 32-bit
        // one.
        constexpr bool wide = W::kHeaderSize == 16;
        if (kind == 1) return wide ? kQvTagCAT8 : kQvTagCAT4;
        if (kind == 2) return wide ? kQvTagLIS8 : kQvTagLIS4;
        return wide ? kQvTagFOR8 : kQvTagFOR4;
    }
    void SetUserValue(int32_t value) override { mUser.mValue = value; }
    int32_t GetUserValue() const override { return mUser.mValue; }
    int Walk() override {
        const int result = WalkLevel();
        // A callback's own nonzero answer is recorded too: 5 from a chunk callback becomes both
        // the result and the last error.
        if (result != kFlibEnd && result != kQvIffWalkStop) FlibSetError(result);
        return result;
    }
    // Answers -1 for a refused call, 0 when the record cannot grow or the flush fails, and
    // otherwise the count taken, which after an overflow is the stream's own.
    int32_t BufferWrite(const void* data, int32_t length) override {
        qv_iff_detail::BufferState& buffers = qv_iff_detail::gBuffers;
        if (!buffers.mOn || qvIffBuffer::fsIndex < 0 || length < 0 || (length > 0 && !data)) return -1;
        // The limit covers the group's chunks together, not one record. With 65000 bytes held, 536
        // more still fit, while 1000 more would make 66000 and start the overflow path.
        if (static_cast<int64_t>(buffers.mTotal) + length <= qvIffBuffer::kLimit) {
            if (!qv_iff_detail::AppendToBuffer(buffers.mRecords[qvIffBuffer::fsIndex], data, length)) return 0;
            buffers.mTotal += length;
            return length;
        }
        // Too much for memory: what is held goes out with deferred sizes and
        // the rest of the group is written directly.
        buffers.mOn = false;
        // With both flags off, the EndChunk and EndGroup calls still to come go to the stream
        // layer, where they end the chunk and group that the flush leaves open.
        sInGroup = false;
        const int status = FlushBufferedGroup(true);
        if (status) return 0;
        // The flush left the last chunk open, so these bytes continue it directly after the ones
        // that had been buffered.
        return static_cast<int32_t>(Core::WriteChunkBytes(mStream, data, length));
    }
    int FlushBufferedChunk(int index, bool open) override {
        qv_iff_detail::BufferState& buffers = qv_iff_detail::gBuffers;
        if (index < 0 || index >= buffers.mCount) return -1;
        qvIffBuffer* record = buffers.mRecords[index];
        // A chunk left open gets a deferred size because more bytes will follow; a complete one is
        // declared with the record's exact length.
        int status = Core::BeginChunk(mStream, record->mTag, open ? static_cast<Int>(-1) : record->mLength);
        // A short write must not pass as success: it takes the library's last error, or the system
        // error code when none is recorded.
        if (!status && record->mLength > 0 &&
            Core::WriteChunkBytes(mStream, record->mData, record->mLength) != record->mLength)
            status = FlibGetError() ? FlibGetError() : kFlibSystemError;
        if (!status && !open) status = Core::EndChunk(mStream);
        // Emptied after a failure as well, since BeginChunk reuses the record without resetting
        // its length.
        record->mLength = 0;
        return status;
    }
    int FlushBufferedGroup(bool overflow) override {
        qv_iff_detail::BufferState& buffers = qv_iff_detail::gBuffers;
        buffers.mOn = false;
        // Kept in a local because fsIndex is reset below.
        const int last = qvIffBuffer::fsIndex;
        int status = 0;
        if (overflow) {
            // The group's final size is unknown here, so it begins as an ordinary group. With
            // records 0 to 2 held, 0 and 1 are written complete and 2 is left open for the
            // caller's next bytes.
            status = Core::BeginGroup(mStream, sGroupTag, sGroupType);
            for (int i = 0; !status && i < last; ++i) status = FlushBufferedChunk(i, false);
            if (!status && last >= 0) status = FlushBufferedChunk(last, true);
        } else {
            constexpr Int header = W::kHeaderSize;
            constexpr Int mask = W::kHeaderSize == 16 ? 7 : 3;
            // Starts at 4 for the group's type, then adds a header and the padded data of each
            // chunk. In the 32-bit form, chunks of 5 and 10 bytes pad to 8 and 12, giving 4 + 16 +
            // 20 = 40. The 64-bit form pads to multiples of 8 instead.
            Int size = 4;
            for (int i = 0; i <= last; ++i)
                size += header + ((static_cast<Int>(buffers.mRecords[i]->mLength) + mask) & ~mask);
            // BeginGroup takes no size, so the group is opened as a chunk that bears the group's
            // tag and the computed size.
            status = Core::BeginChunk(mStream, sGroupTag, size);
            if (!status) {
                // The type goes out highest byte first whatever the machine's byte order:
                // 0x41424344 is written as 41 42 43 44.
                const char type[4] = {static_cast<char>(sGroupType >> 24), static_cast<char>(sGroupType >> 16),
                                      static_cast<char>(sGroupType >> 8), static_cast<char>(sGroupType)};
                if (Core::WriteChunkBytes(mStream, type, 4) != 4)
                    status = FlibGetError() ? FlibGetError() : kFlibSystemError;
            }
            // The type has to be written before this step, while the group's own chunk is still
            // the current one. From here on, new chunks are begun inside the group.
            if (!status) status = Core::PushLevel(mStream);
            for (int i = 0; !status && i <= last; ++i) status = FlushBufferedChunk(i, false);
            if (!status) status = Core::EndGroup(mStream);
        }
        // Records not written after a failure are emptied all the same.
        for (int i = 0; i <= last && i < buffers.mCount; ++i) buffers.mRecords[i]->mLength = 0;
        // BeginGroup refuses to start while fsIndex is 0 or more, so this reset is needed after a
        // failure too.
        qvIffBuffer::fsIndex = -1;
        buffers.mTotal = 0;
        return status;
    }

protected:
    qvIffFileT() = default;
    // A constructor cannot answer a status; IsOpen tells whether the open succeeded.
    qvIffFileT(const char* name, const char* mode, int hint1, int hint2) { Open(name, mode, hint1, hint2); }

    // Owned; null means closed. Many operations pass it on without a test and leave the refusal to
    // the stream layer.
    Stream* mStream = nullptr;

private:
    /// The holder of the user's value.
    struct UserValue {
        virtual ~UserValue() = default;
        int32_t mValue = 0;
    };

    // Splits the leading word from a chunk: with 12 bytes of data the answer is data + 4 and the
    // size 8. A chunk of exactly 4 bytes succeeds with size 0. An `owned` block too short for the
    // word is released here, since the caller gets null and could not free it.
    static void* TakeWord(char* data, Int size, int32_t* sizeOut, uint32_t* wordOut, bool owned) {
        if (sizeOut) *sizeOut = 0;
        if (!data) return nullptr;
        if (size < 4) {
            if (owned) FbxFree(data);
            return nullptr;
        }
        if (wordOut) std::memcpy(wordOut, data, 4);
        if (sizeOut) *sizeOut = static_cast<int32_t>(size - 4);
        return data + 4;
    }

    int ReportChunk(uint32_t tag, Int size) {
        const uint64_t wide = static_cast<uint64_t>(size);
        const uint32_t low = static_cast<uint32_t>(wide);
        // A 64-bit size of 0x100000010 is reported as low 0x10 and high 1; the 32-bit form reports
        // high 0.
        const uint32_t high = W::kHeaderSize == 16 ? static_cast<uint32_t>(wide >> 32) : 0;
        if (mHandler) return mHandler->Chunk(this, tag, low, high);
        return mChunkCallback ? mChunkCallback(this, tag, low, high) : 0;
    }

    // One level; nesting is bounded by the reader's depth limit.
    int WalkLevel() {
        for (;;) {
            uint32_t tag = 0;
            Int size = 0;
            const int result = Core::ReadChunkHeader(mStream, &tag, &size);
            if (result == 0) {
                // The chunk is still open during the report, so a callback can read its data
                // through the file object. It must not end the chunk itself, because the loop does
                // that next.
                const int answer = ReportChunk(tag, size);
                if (answer != 0) return answer;
                const int status = Core::EndReadChunk(mStream);
                if (status) return status;
                continue;
            }
            if (result == kFlibEnd) {
                ReportChunk(kQvTagGEND, 0);
                return kFlibEnd;
            }
            // Running out of data at the outermost level is the normal end of the file, so the
            // recorded error is cleared. Inside a group the same result is returned to the caller
            // as it is.
            if (result == kFlibNothingRead && mStream && !mStream->mLevel->mPrevious) {
                FlibSetError(0);
                return kFlibEnd;
            }
            if (result != kFlibIsGroup) return result;
            uint32_t groupTag = 0;
            uint32_t type = 0;
            const int entered = Core::EnterGroup(mStream, &groupTag, &type);
            if (entered) return entered;
            const uint32_t prefix = groupTag & kQvTagPrefixMask;
            // Only catalogues and lists are singled out; other groups, property groups among them,
            // are reported as forms.
            const bool list = prefix == kQvTagCATPrefix || prefix == kQvTagLISPrefix;
            if (mHandler) {
                list ? mHandler->ListGroup(this, groupTag, type) : mHandler->FormGroup(this, groupTag, type);
            } else {
                qvIffGroupCallback callback = list ? mListCallback : mFormCallback;
                const int answer = callback ? callback(this, groupTag, type) : 0;
                if (answer != 0) return answer;
            }
            // The group is left only after its level was walked to the end. A walk that stops
            // earlier returns through all levels without LeaveGroup, so the stream stays where it
            // stopped, inside the groups entered.
            const int inner = WalkLevel();
            if (inner != kFlibEnd) return inner;
            const int status = Core::LeaveGroup(mStream);
            if (status) return status;
        }
    }

    UserValue mUser;
    // These three exist once per width, while the records and fsIndex are shared by both. That is
    // why BeginGroup tests fsIndex as well as this flag.
    static bool sInGroup;
    static uint32_t sGroupTag;
    static uint32_t sGroupType;
};

template <class W>
bool qvIffFileT<W>::sInGroup = false;
template <class W>
uint32_t qvIffFileT<W>::sGroupTag = 0;
template <class W>
uint32_t qvIffFileT<W>::sGroupType = 0;

}  // namespace orvan
