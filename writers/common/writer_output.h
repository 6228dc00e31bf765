#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "core/alloc.h"
#include "core/file.h"
#include "core/safe_output.h"

namespace orvan {

class FbxStatus;

/// The file a text or motion writer writes: a binary FbxFile (one byte per
/// "\n" on every platform) with a sticky error, opened on a target through
/// the one function below as one file of the writer's save (its FbxSafeOutput,
/// which FbxWriter::FileCommit commits). The bytes go to a temporary file
/// beside the target; Close ends the file, and a file closed without keeping
/// (or after a failure) leaves the save again: its target stays as it was,
/// and no file is left behind.
class FbxWriterOutput {
public:
    FbxWriterOutput() = default;
    /// Closes without keeping.
    ~FbxWriterOutput();
    FbxWriterOutput(const FbxWriterOutput&) = delete;
    FbxWriterOutput& operator=(const FbxWriterOutput&) = delete;

    /// Opens `path` as one more file of `save`. False when `path` cannot be
    /// created (null, a folder, a path under a regular file, a target `save`
    /// refuses) or the output is open already.
    [[nodiscard]] bool Open(FbxSafeOutput& save, const char* path);
    /// Writes to a caller's stream instead of a file (not owned); kept at
    /// Close like a file. False for a null stream or an open output.
    [[nodiscard]] bool OpenStream(FbxStream* stream);
    bool IsOpen() const { return mFile.IsOpen(); }

    /// False, and the error stays, when not all bytes were written.
    bool Write(const void* data, size_t size);
    /// Formats with the kit's locale-free printf and writes the text; the
    /// text's length, or -1 when it could not be written.
    int PrintV(const char* format, va_list arguments);
    int Print(const char* format, ...) ORVAN_PRINTF_FORMAT(2, 3);
    int64_t Tell() const { return mFile.Tell(); }
    /// From the start of the output; false (an error) when it fails.
    bool Seek(int64_t offset);
    /// Whether a write or a seek has failed since Open.
    bool Failed() const { return mFailed; }

    /// Closes; the file stays in the save only with `keep`. True only when
    /// the output was open, nothing failed and the close worked; closing an
    /// output that is not open answers false.
    bool Close(bool keep);

private:
    FbxFile mFile;
    /// The save the file belongs to; null for a caller's stream.
    FbxSafeOutput* mSave = nullptr;
    FbxString mTarget;
    bool mFailed = false;
};

/// Code 1 "File not written": the one text of a failed write, flush or close.
void FbxWriterSetWriteFailed(FbxStatus* status);
/// The status of a target that could not be created: code 1 "Unable to create
/// file <path>" when `save` refused it (a file the process may not write, or
/// one that is not a regular file), else code 1 with `text`, the writer's own.
void FbxWriterSetCreateFailed(FbxStatus* status, const FbxSafeOutput& save, const char* path, const char* text);

}  // namespace orvan
