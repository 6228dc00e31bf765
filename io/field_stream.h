#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace orvan {

class FbxFile;
class FbxSafeOutput;
class FbxStream;

/// The stream every byte of an FBX file goes through. It forwards each
/// operation to an inner stream when it has one (streams chain), otherwise to
/// a file object of its own: a plain file, a plain file over a caller's
/// FbxStream, or a buffered file that acts as the write cache. Operations on
/// a stream that is not open answer 0, false or null.
class FbxFieldStream {
public:
    /// Mode values: closed, open for reading, open for writing on a caller's
    /// stream, open for writing on a file.
    enum EMode { eClosed = 0, eReading = 1, eWritingStream = 2, eWriting = 3 };

    /// No file object yet; `inner` (may be null) is destroyed with this
    /// stream when `ownsInner`.
    FbxFieldStream(int64_t basePosition, FbxFieldStream* inner, int mode, bool ownsInner);
    virtual ~FbxFieldStream();
    FbxFieldStream(const FbxFieldStream&) = delete;
    FbxFieldStream& operator=(const FbxFieldStream&) = delete;

    /// Opens a plain file object on the caller's stream with `streamData`.
    /// The mode becomes reading when `modeText` holds an 'r', else writing on
    /// a caller's stream; closed (and false) on failure.
    [[nodiscard]] virtual bool OpenWithModeString(FbxStream* stream, void* streamData, const char* modeText);
    /// Opens `fileName` with FbxFile's mode numbers (1 "r", 2 "r+", 3 "w",
    /// 4 "w+", 5 "a"). A positive cache size puts a write cache of that many
    /// kilobytes in front of the file. Closed (and false) on failure.
    [[nodiscard]] virtual bool Open(const char* fileName, int fileMode, bool binary, int cacheSizeKb);
    /// Opens for writing a new temporary file that `output` makes beside
    /// `target` (FbxSafeOutput::Open); the write cache as for Open. The
    /// output's owner commits it once the file is closed. Closed (and false)
    /// on failure, with nothing created.
    [[nodiscard]] bool OpenSafe(FbxSafeOutput& output, const char* target, int cacheSizeKb);
    /// Closes the inner stream or the file object; false when that close
    /// failed (buffered bytes that never reached the file, for one).
    virtual bool Close();
    /// Origin 0 start, 1 current, 2 end. 0 on success, -1 on failure.
    virtual int Seek(int64_t offset, int origin);
    /// The position; 0 when not open, -1 when it cannot be told.
    virtual int64_t Tell();
    virtual size_t Read(void* buffer, size_t size);
    virtual char* ReadString(char* buffer, size_t size, bool stopAtWhiteSpace);
    /// The number of bytes taken; fewer than `size` is a failure that the
    /// innermost file object also keeps as its error state.
    virtual size_t Write(const void* bytes, size_t size);
    /// Formats the caller's own format text (never outside input) and writes
    /// it; true when every byte was taken. Numbers print as in the "C" locale.
    virtual bool PrintV(const char* format, va_list arguments);
    bool Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual bool Truncate(int64_t size);
    virtual bool EndOfFile();
    virtual int64_t GetSize();
    /// The close notification: goes to this stream's own file object (never to
    /// the inner stream); a memory file stores its block's address in `block`.
    virtual void NotifyClose(void** block, size_t size);

    /// These walk the chain to the innermost stream and ask its file object.
    bool IsOpen() const;
    bool HasError() const;
    void ClearError();
    /// Destroys the inner stream and the file object where owned, and forgets both.
    void Release();

    int GetMode() const { return mMode; }
    int64_t GetBasePosition() const { return mBasePosition; }
    FbxFieldStream* GetInnerStream() const { return mInner; }

protected:
    const FbxFieldStream* Innermost() const;
    /// Destroys an owned file object and forgets it.
    void DropFileObject();
    /// Drops the file object and makes a new, closed one: buffered with
    /// `cacheSizeKb` kilobytes when positive. False when memory runs out.
    bool MakeFileObject(int cacheSizeKb);

    int64_t mBasePosition;
    FbxFieldStream* mInner;
    int mMode;
    FbxFile* mFile;
    bool mOwnsInner;
    bool mOwnsFile;
};

/// A new unopened stream (base 0, no inner stream, closed); null when memory
/// runs out. Free it with FbxDestroyFieldStream.
FbxFieldStream* FbxCreateFieldStream();
/// Destroys a stream of any class made by the create functions; null is ignored.
void FbxDestroyFieldStream(FbxFieldStream* stream);

}  // namespace orvan
