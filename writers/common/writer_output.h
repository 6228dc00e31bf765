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
/// "\n" on every platform) with a sticky error, opened on the target through
/// the one function below. The bytes go to a temporary file beside the target
/// and take its name only when the writer keeps them at Close: an output
/// closed without keeping leaves the target as it was and no file behind.
class FbxWriterOutput {
public:
    FbxWriterOutput() = default;
    /// Closes without keeping.
    ~FbxWriterOutput();
    FbxWriterOutput(const FbxWriterOutput&) = delete;
    FbxWriterOutput& operator=(const FbxWriterOutput&) = delete;

    /// False when `path` cannot be created (null, a folder, a path under a
    /// regular file) or the output is open already.
    [[nodiscard]] bool Open(const char* path);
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

    /// Closes; with `keep` the bytes become the target's. True only when the
    /// output was open, nothing failed, and the close (and the keeping) did
    /// too; closing an output that is not open answers false.
    bool Close(bool keep);

private:
    FbxFile mFile;
    FbxSafeOutput mSafe;
    bool mFailed = false;
};

/// Code 1 "File not written": the one text of a failed write, flush or close.
void FbxWriterSetWriteFailed(FbxStatus* status);

}  // namespace orvan
