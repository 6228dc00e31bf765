#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "core/alloc.h"
#include "core/file.h"
#include "core/fbx_time.h"

namespace orvan {

class FbxStatus;

/// The file every motion writer writes: a binary FbxFile (one byte per "\n"
/// on every platform) with a sticky error, opened on the target through the
/// one function below. The bytes reach the target only when the writer keeps
/// them at Close; an output closed without keeping leaves no file behind.
class FbxMotionOutput {
public:
    FbxMotionOutput() = default;
    /// Closes without keeping.
    ~FbxMotionOutput();
    FbxMotionOutput(const FbxMotionOutput&) = delete;
    FbxMotionOutput& operator=(const FbxMotionOutput&) = delete;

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
    bool mFailed = false;
};

/// Destroys a file object made with FbxConstructNew through any of its
/// bases: the block given back starts at the most derived object.
template <typename T>
void FbxMotionDestroyFile(T* object) {
    if (!object) return;
    void* block = dynamic_cast<void*>(object);
    object->~T();
    FbxFree(block);
}

/// Code 1 "File not written": the one text of a failed write, flush or close.
void FbxMotionSetWriteFailed(FbxStatus* status);
/// Code 1 "Cannot open file \"<name>\" for writing".
void FbxMotionSetOpenFailed(FbxStatus* status, const char* fileName);
/// Code 2 "Out of memory", unless the status holds an error already.
void FbxMotionSetOutOfMemory(FbxStatus* status);

/// round-half-up(seconds(time) × rate + add): f + 1 when the fraction is at
/// least one half, else f; saturated to the int range (and 0 for NaN).
int FbxMotionRoundHalfUp(FbxTime time, double rate, double add = 0.0);

}  // namespace orvan
