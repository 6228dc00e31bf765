/*
 * Moves objects' bulk content out to a temporary file and back, calling the object layer through
 * three installed function pointers. A store opens the file on demand, flags the object's earlier
 * record, appends a tag byte and lets the write hook put the content behind it. A restore seeks to
 * the remembered offset, checks the tag and hands the stream to the read hook. Heap records hold
 * the offsets and a second array, sorted by object address, finds them, so the two arrays must
 * change together. Nothing here takes a lock, so callers on several threads have to serialise
 * their use.
 */
#include "core/temp_file_peripheral.h"

#include <climits>
#include <cstdio>

#include "core/alloc.h"
#include "core/path.h"
#include "core/platform/posix_file.h"

namespace orvan {
namespace {

constexpr unsigned char kLiveTag = 0xFF;
// The bit is set in a live tag and cleared to supersede it: 0xFF & ~0x01 = 0xFE.
constexpr unsigned char kSupersededBit = 0x01;
constexpr int kCreateAttempts = 16;

FbxPeripheralContentHooks gContentHooks = {nullptr, nullptr, nullptr};

FbxTempFilePeripheral* gTempFilePeripheral = nullptr;
FbxNullPeripheral* gNullPeripheral = nullptr;

/// A tag that marks a record: 0xFF live, 0xFE superseded.
bool IsRecordTag(unsigned char tag) { return tag > 253; }

}  // namespace

void FbxSetPeripheralContentHooks(const FbxPeripheralContentHooks* hooks) {
    // Null resets all three pointers, after which stores and restores return false at their hook
    // checks.
    gContentHooks = hooks ? *hooks : FbxPeripheralContentHooks{nullptr, nullptr, nullptr};
}

FbxPeripheral::~FbxPeripheral() {}

void FbxPeripheral::ObjectAttached(FbxObject* /*object*/) {}

void FbxPeripheral::ObjectDetached(FbxObject* /*object*/) {}

FbxTempFileStream::FbxTempFileStream() : mFile(nullptr), mOpened(false), mDiscarded(false) {}

// The file holds objects' content: it never outlives its stream.
FbxTempFileStream::~FbxTempFileStream() { Discard(); }

FbxStream::EState FbxTempFileStream::GetState() const {
    // Tested first because mDiscarded is never reset: a stream reopened after Discard must report
    // eOpen, not eEmpty.
    if (mOpened) return eOpen;
    return mDiscarded ? eEmpty : eClosed;
}

bool FbxTempFileStream::Open(void* /*streamData*/) {
    if (mOpened) return true;
    const FbxString folder = FbxPathGetTempFolder();
    if (folder.IsEmpty()) return false;
    // A fresh random name created exclusively: nobody can plant a file or a
    // link under the name before we own it.
    for (int attempt = 0; attempt < kCreateAttempts && !mOpened; ++attempt) {
        const FbxString name = FbxPathGetTempFileName(folder, "tolp");
        if (name.IsEmpty()) return false;
        bool taken = false;
        mFile = platform::FileCreateExclusive(name, &taken);
        if (mFile) {
            // The name is kept only once the file has been created, so Discard deletes nothing
            // that this stream did not make.
            mFileName = name;
            mOpened = true;
        } else if (!taken) {
            // Only a name already in use is worth another random name; any other failure ends the
            // attempts at once.
            return false;
        }
    }
    return mOpened;
}

bool FbxTempFileStream::Close() {
    if (!mOpened) return true;
    // The stream counts as closed even when fclose reports an error, because the FILE pointer may
    // not be used again after fclose either way.
    mOpened = false;
    const bool closed = std::fclose(mFile) == 0;
    mFile = nullptr;
    return closed;
}

bool FbxTempFileStream::Flush() { return mOpened && std::fflush(mFile) == 0; }

void FbxTempFileStream::Discard() {
    // Closing comes first and leaves mFileName alone, so a file closed earlier is still removed.
    // Clearing the name afterwards makes a second Discard remove nothing.
    Close();
    if (!mFileName.IsEmpty()) platform::FileRemove(mFileName);
    mFileName.Clear();
    mDiscarded = true;
}

void FbxTempFileStream::MoveToEnd() {
    if (mOpened) platform::FileSeek(mFile, 0, 2);
}

int FbxTempFileStream::Write(const void* data, int size) {
    if (!mOpened || !data || size <= 0) return 0;
    return static_cast<int>(std::fwrite(data, 1, static_cast<size_t>(size), mFile));
}

int FbxTempFileStream::Read(void* buffer, int size) {
    if (!mOpened || !buffer || size <= 0) return 0;
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(size), mFile));
}

void FbxTempFileStream::Seek(const int64_t& offset, const int& origin) {
    if (mOpened && origin >= 0 && origin <= 2) platform::FileSeek(mFile, offset, origin);
}

int FbxTempFileStream::GetPosition() const {
    if (!mOpened) return -1;
    const int64_t position = platform::FileTell(mFile);
    // Record offsets are 32-bit, so a position past INT_MAX becomes -1 and StoreContent refuses to
    // append there.
    return position < 0 || position > INT_MAX ? -1 : static_cast<int>(position);
}

void FbxTempFileStream::SetPosition(int position) {
    if (mOpened) platform::FileSeek(mFile, position, 0);
}

FbxTempFilePeripheral::FbxTempFilePeripheral() {}

FbxTempFilePeripheral::~FbxTempFilePeripheral() {
    mStream.Discard();
    ReleaseRecords();
}

void FbxTempFilePeripheral::ReleaseRecords() {
    for (int i = 0; i < mRecords.GetCount(); ++i) FbxFree(mRecords[i]);
    mRecords.Clear();
    mIndex.Clear();
}

bool FbxTempFilePeripheral::Clear() {
    mStream.Discard();
    ReleaseRecords();
    return mStream.Open(nullptr);
}

int FbxTempFilePeripheral::LowerBound(const FbxObject* object) const {
    // Addresses are compared as integers because < on pointers to unrelated objects has no
    // guaranteed order.
    const uintptr_t key = reinterpret_cast<uintptr_t>(object);
    int low = 0;
    int high = mIndex.GetCount();
    // With objects at 0x10, 0x20 and 0x30, key 0x25 first tries entry 1 and moves low to 2, then
    // tries entry 2 and lowers high to 2. The answer 2 is also where a new entry keeps the array
    // sorted.
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (reinterpret_cast<uintptr_t>(mIndex[middle].object) < key) low = middle + 1;
        else high = middle;
    }
    return low;
}

FbxTempFilePeripheral::Record* FbxTempFilePeripheral::FindRecord(const FbxObject* object) const {
    const int at = LowerBound(object);
    // The lower bound may lie past the end or on the next higher address, so the object itself is
    // compared too.
    if (at >= mIndex.GetCount() || mIndex[at].object != object) return nullptr;
    return mRecords[mIndex[at].recordIndex];
}

bool FbxTempFilePeripheral::StoreContent(FbxObject* object) {
    // Opening comes last in the condition, so a store that cannot go ahead creates no file.
    if (!object || !gContentHooks.isContentLoaded || !gContentHooks.contentWriteTo ||
        !gContentHooks.isContentLoaded(object) || !mStream.Open(nullptr))
        return false;

    Record* record = FindRecord(object);
    if (record && record->offset >= 0) {
        // Supersede the old record in place; a failure here only leaves a
        // record nobody points at.
        unsigned char tag = 0;
        mStream.SetPosition(record->offset);
        if (mStream.Read(&tag, 1) == 1 && IsRecordTag(tag)) {
            tag = static_cast<unsigned char>(tag & ~kSupersededBit);
            // Besides going back over the byte just read, this seek is needed because C requires
            // repositioning when a stream switches from reading to writing.
            mStream.SetPosition(record->offset);
            mStream.Write(&tag, 1);
        }
        // From here until the append succeeds the object has no live record, so a restore fails
        // instead of returning old content.
        record->offset = -1;
    }

    mStream.MoveToEnd();
    const bool created = record == nullptr;
    if (created) {
        record = static_cast<Record*>(FbxMalloc(sizeof(Record)));
        if (!record) return false;
        record->object = object;
        record->offset = -1;
    }

    // Taken before the tag is written, so the offset points at the tag and the content starts one
    // byte later.
    const int position = mStream.GetPosition();
    bool ok = false;
    if (position >= 0) {
        record->offset = position;
        ok = mStream.Write(&kLiveTag, 1) == 1 && gContentHooks.contentWriteTo(object, mStream);
    }
    if (ok && created) {
        // A new record enters the arrays only after its content is written. If the index insertion
        // fails, the record is taken off the list again, so no list entry is left pointing at
        // freed memory.
        const int recordIndex = mRecords.Add(record);
        ok = recordIndex >= 0 && mIndex.InsertAt(LowerBound(object), IndexEntry{object, recordIndex}) >= 0;
        if (!ok && recordIndex >= 0) mRecords.RemoveLast();
    }
    if (!ok) {
        // A half-written record must never be read back as content.
        if (created) FbxFree(record);
        else record->offset = -1;
    }
    mStream.Flush();
    return ok;
}

bool FbxTempFilePeripheral::RestoreContent(FbxObject* object) {
    if (!object || !gContentHooks.contentReadFrom || !mStream.Open(nullptr)) return false;
    const Record* record = FindRecord(object);
    if (!record || record->offset < 0) return false;
    mStream.SetPosition(record->offset);
    unsigned char tag = 0;
    bool ok = false;
    // IsRecordTag lets both 0xFE and 0xFF through; the bit test then leaves only 0xFF. The read
    // has moved the stream past the tag, right to the content.
    if (mStream.Read(&tag, 1) == 1 && IsRecordTag(tag) && (tag & kSupersededBit) != 0)
        ok = gContentHooks.contentReadFrom(object, mStream);
    mStream.Flush();
    return ok;
}

void FbxPeripheralsSetUp() {
    if (!gTempFilePeripheral) gTempFilePeripheral = FbxConstructNew<FbxTempFilePeripheral>();
    if (!gNullPeripheral) gNullPeripheral = FbxConstructNew<FbxNullPeripheral>();
}

void FbxPeripheralsTearDown() {
    FbxDestroyAndFree(gTempFilePeripheral);
    // Nulling the pointer lets a later set-up build a new instance.
    gTempFilePeripheral = nullptr;
    FbxDestroyAndFree(gNullPeripheral);
    gNullPeripheral = nullptr;
}

FbxTempFilePeripheral* FbxGetTempFilePeripheral() { return gTempFilePeripheral; }

FbxNullPeripheral* FbxGetNullPeripheral() { return gNullPeripheral; }

}  // namespace orvan
