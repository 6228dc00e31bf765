#pragma once

#include <cstdint>
#include <cstdio>

#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "core/file.h"

namespace orvan {

class FbxObject;

/// How a peripheral reaches an object's content. The object layer sits above
/// this folder, so it fills these in at start-up; until then every store and
/// restore of the temporary-file peripheral fails.
struct FbxPeripheralContentHooks {
    /// Whether the object's bulk content is in memory.
    bool (*isContentLoaded)(const FbxObject* object);
    /// The object writes its content to the stream; true on success.
    bool (*contentWriteTo)(FbxObject* object, FbxStream& stream);
    /// The object reads its content back from the stream; true on success.
    bool (*contentReadFrom)(FbxObject* object, FbxStream& stream);
};

/// Installs the hooks (copied); null removes them.
void FbxSetPeripheralContentHooks(const FbxPeripheralContentHooks* hooks);

/// Takes an object's bulk content out of memory and gives it back later.
class FbxPeripheral {
public:
    virtual ~FbxPeripheral();

    /// Forgets everything stored; true when the peripheral is usable again.
    virtual bool Clear() = 0;
    virtual bool StoreContent(FbxObject* object) = 0;
    virtual bool RestoreContent(FbxObject* object) = 0;
    virtual bool CanStore(FbxObject* object) = 0;
    virtual bool CanRestore(FbxObject* object) = 0;
    /// Told that `object` joined or left the content this peripheral serves,
    /// for peripherals that keep something per object. Both built-in ones
    /// keep their records until Clear, so they do nothing.
    virtual void ObjectAttached(FbxObject* object);
    virtual void ObjectDetached(FbxObject* object);
};

/// The stream behind the temporary-file peripheral: one file in the
/// temporary folder, created exclusively (mode 0600, random name beginning
/// "tolp") on the first Open and deleted by Discard or destruction.
class FbxTempFileStream : public FbxStream {
public:
    FbxTempFileStream();
    ~FbxTempFileStream() override;
    FbxTempFileStream(const FbxTempFileStream&) = delete;
    FbxTempFileStream& operator=(const FbxTempFileStream&) = delete;

    /// eOpen while open, eEmpty after a Discard, eClosed otherwise.
    EState GetState() const override;
    /// Creates the file when not yet open; `streamData` is not used.
    [[nodiscard]] bool Open(void* streamData) override;
    /// Closes the file and keeps it on disk.
    bool Close() override;
    /// Writes out the C library's buffer when open.
    bool Flush() override;
    int Write(const void* data, int size) override;
    int Read(void* buffer, int size) override;
    int GetReaderID() const override { return -1; }
    int GetWriterID() const override { return -1; }
    /// Origins 0, 1 and 2; any other origin does not seek.
    void Seek(const int64_t& offset, const int& origin) override;
    /// -1 when not open or beyond what 32 bits can tell.
    int GetPosition() const override;
    void SetPosition(int position) override;
    int GetError() const override { return 0; }
    void ClearError() override {}

    /// Closes and deletes the file and forgets its name.
    void Discard();
    /// Moves to the end of the file when open.
    void MoveToEnd();
    /// The file's path; empty until the first Open and after Discard.
    const FbxString& GetFileName() const { return mFileName; }

private:
    std::FILE* mFile;
    bool mOpened;
    bool mDiscarded;
    FbxString mFileName;
};

/// Keeps unloaded content in one temporary file: each store appends a record
/// (tag 0xFF, then the content as the object writes it) and flags the
/// object's previous record superseded (tag 0xFE). The file only grows until
/// Clear.
class FbxTempFilePeripheral : public FbxPeripheral {
public:
    FbxTempFilePeripheral();
    ~FbxTempFilePeripheral() override;
    FbxTempFilePeripheral(const FbxTempFilePeripheral&) = delete;
    FbxTempFilePeripheral& operator=(const FbxTempFilePeripheral&) = delete;

    /// Deletes the file and every record, then opens a new file.
    bool Clear() override;
    bool StoreContent(FbxObject* object) override;
    bool RestoreContent(FbxObject* object) override;
    bool CanStore(FbxObject* object) override { return object != nullptr; }
    bool CanRestore(FbxObject* object) override { return object != nullptr; }

    const FbxTempFileStream& GetStream() const { return mStream; }

private:
    /// One per object ever stored: the offset of its live record, -1 for none.
    struct Record {
        FbxObject* object;
        int32_t offset;
    };
    /// The index entry of an object: its place in the record list.
    struct IndexEntry {
        FbxObject* object;
        int recordIndex;
    };

    void ReleaseRecords();
    /// The first index entry whose object is not below `object`.
    int LowerBound(const FbxObject* object) const;
    Record* FindRecord(const FbxObject* object) const;

    FbxTempFileStream mStream;
    FbxArray<Record*> mRecords;
    FbxArray<IndexEntry> mIndex;  // sorted by object address
};

/// A peripheral that keeps nothing: stores succeed, restores fail.
class FbxNullPeripheral : public FbxPeripheral {
public:
    bool Clear() override { return true; }
    bool StoreContent(FbxObject* /*object*/) override { return true; }
    bool RestoreContent(FbxObject* /*object*/) override { return false; }
    bool CanStore(FbxObject* object) override { return object != nullptr; }
    bool CanRestore(FbxObject* /*object*/) override { return false; }
};

/// Process-wide set-up for the first manager: creates the temporary-file and
/// the null peripheral when they do not exist yet.
void FbxPeripheralsSetUp();
/// Tear-down for the last manager: destroys both and forgets them.
void FbxPeripheralsTearDown();
/// The process-wide peripherals; null outside set-up and tear-down.
FbxTempFilePeripheral* FbxGetTempFilePeripheral();
FbxNullPeripheral* FbxGetNullPeripheral();

}  // namespace orvan
