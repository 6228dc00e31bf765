/*
 * Holds the memory behind buffered mode and the dispatch of walk reports to a handler. Chunk
 * records live in one growing array shared by the process: AddBufferRecord lengthens it,
 * AppendToBuffer fills a record, and the file classes pick the current one through fsIndex. A
 * handler's kind selects which of its virtual operations receives a report.
 */
#include "components/iff/FLIB/qv_iff_file.h"

#include <cstring>

#include "components/iff/FLIB/qv_iff_file_impl.h"
#include "core/alloc.h"

namespace orvan {

int qvIffBuffer::fsIndex = -1;

namespace qv_iff_detail {

BufferState gBuffers = {false, nullptr, 0, 0};

bool AddBufferRecord() {
    qvIffBuffer* record = FbxConstructNew<qvIffBuffer>();
    if (!record) return false;
    record->mData = static_cast<char*>(FbxMalloc(qvIffBuffer::kInitialCapacity));
    // The array grows last, so a failure here leaves the old array and count as they were and just
    // the new record is released.
    void* grown = record->mData ? FbxRealloc(gBuffers.mRecords, sizeof(qvIffBuffer*) * (gBuffers.mCount + 1u)) : nullptr;
    if (!grown) {
        FbxFree(record->mData);
        FbxDestroyAndFree(record);
        return false;
    }
    record->mCapacity = qvIffBuffer::kInitialCapacity;
    gBuffers.mRecords = static_cast<qvIffBuffer**>(grown);
    gBuffers.mRecords[gBuffers.mCount++] = record;
    return true;
}

bool AppendToBuffer(qvIffBuffer* record, const void* data, int32_t length) {
    if (length == 0) return true;
    // Growth is by 1024 bytes, or by length + 4 if that is more: 30 bytes added to 1000 need 1034,
    // so 1024 becomes 2048, while 3000 bytes into an empty record make it 4028. The sum is taken
    // in 64 bits so that it cannot overflow.
    if (static_cast<int64_t>(length) + record->mLength + 4 > record->mCapacity) {
        const int32_t step = length + 4 > qvIffBuffer::kInitialCapacity ? length + 4 : qvIffBuffer::kInitialCapacity;
        void* grown = FbxRealloc(record->mData, static_cast<size_t>(record->mCapacity) + static_cast<size_t>(step));
        if (!grown) return false;
        record->mData = static_cast<char*>(grown);
        record->mCapacity += step;
    }
    std::memcpy(record->mData + record->mLength, data, static_cast<size_t>(length));
    record->mLength += length;
    return true;
}

}  // namespace qv_iff_detail

// FlushBufferedGroup clears this flag, so a caller turns it on again before the next group it
// wants buffered.
void qvIffFile::SetBuffered(bool on) {
    qv_iff_detail::gBuffers.mOn = on;
}

bool qvIffFile::IsBuffered() {
    return qv_iff_detail::gBuffers.mOn;
}

// A new handler has kind 0 and receives nothing until SetKind is called.
int qvIffFileHandler::ListGroup(qvIffFile* file, uint32_t groupTag, uint32_t type) {
    switch (mKind) {
        case 1: return OnListGroup1(file, groupTag, type);
        case 2: return OnListGroup2(file, groupTag, type);
        case 3: return OnListGroup3(file, groupTag, type);
        case 4: return OnListGroup4(file, groupTag, type);
        default: return 0;
    }
}

int qvIffFileHandler::FormGroup(qvIffFile* file, uint32_t groupTag, uint32_t type) {
    switch (mKind) {
        case 1: return OnFormGroup1(file, groupTag, type);
        case 2: return OnFormGroup2(file, groupTag, type);
        case 3: return OnFormGroup3(file, groupTag, type);
        case 4: return OnFormGroup4(file, groupTag, type);
        default: return 0;
    }
}

int qvIffFileHandler::Chunk(qvIffFile* file, uint32_t tag, uint32_t sizeLow, uint32_t sizeHigh) {
    switch (mKind) {
        case 1: return OnChunk1(file, tag, sizeLow, sizeHigh);
        case 2: return OnChunk2(file, tag, sizeLow, sizeHigh);
        case 3: return OnChunk3(file, tag, sizeLow, sizeHigh);
        case 4: return OnChunk4(file, tag, sizeLow, sizeHigh);
        default: return 0;
    }
}

}  // namespace orvan
