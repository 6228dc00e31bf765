/*
 * Passes a writer's bytes and formatted text to one file of a save or to a caller's stream, and
 * remembers a failure until the output is closed. Open or OpenStream has to succeed first;
 * formatted text goes through Write, which like Seek raises the shared failure flag. Close reads
 * that flag to decide whether the target leaves the save, so a caller can print many times and
 * check the result once at the end.
 */
#include "writers/common/writer_output.h"

#include "core/alloc.h"
#include "core/number_format.h"
#include "io/status.h"

namespace orvan {

FbxWriterOutput::~FbxWriterOutput() {
    if (IsOpen()) Close(false);
}

bool FbxWriterOutput::Open(FbxSafeOutput& save, const char* path) {
    if (!path || !*path || IsOpen()) return false;
    mFailed = false;
    const uint64_t failures = FbxAllocationFailureCount();
    mTarget = path;
    // A target name cut short could not leave the save again.
    if (FbxAllocationFailureCount() != failures) {
        mTarget.Clear();
        return false;
    }
    // The one place a text or motion file is created, in binary: seeking
    // back to patch words works, and "\n" is one byte everywhere.
    if (!save.Open(mFile, path)) {
        mTarget.Clear();
        return false;
    }
    // Set only once the file is open, because Close takes a non-null save to mean there is a
    // target to abandon.
    mSave = &save;
    return true;
}

bool FbxWriterOutput::OpenStream(FbxStream* stream) {
    if (!stream || IsOpen()) return false;
    mFailed = false;
    mSave = nullptr;
    return mFile.OpenStream(stream, nullptr);
}

bool FbxWriterOutput::Write(const void* data, size_t size) {
    if (!IsOpen()) {
        mFailed = true;
        return false;
    }
    // An empty write touches nothing but still reports an earlier failure.
    if (size == 0) return !mFailed;
    if (mFile.Write(data, size) != size || mFile.GetError() != 0) mFailed = true;
    return !mFailed;
}

int FbxWriterOutput::PrintV(const char* format, va_list arguments) {
    char local[1024];
    va_list again;
    // The first formatting pass uses up `arguments`, so a second pass needs its own copy. A text
    // of 1023 bytes still fits `local` with its terminating zero; one of 1024 goes to a block of
    // 1025.
    va_copy(again, arguments);
    const int length = FbxFormatV(local, sizeof(local), format, arguments);
    int result = -1;
    if (length >= 0 && static_cast<size_t>(length) < sizeof(local)) {
        if (Write(local, static_cast<size_t>(length))) result = length;
    } else if (length >= 0) {
        // Long names are written whole, never cut at a buffer's end.
        char* block = static_cast<char*>(FbxMalloc(static_cast<size_t>(length) + 1));
        if (block) {
            FbxFormatV(block, static_cast<size_t>(length) + 1, format, again);
            if (Write(block, static_cast<size_t>(length))) result = length;
            FbxFree(block);
        } else {
            mFailed = true;
        }
    } else {
        mFailed = true;
    }
    va_end(again);
    return result;
}

int FbxWriterOutput::Print(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = PrintV(format, arguments);
    va_end(arguments);
    return result;
}

bool FbxWriterOutput::Seek(int64_t offset) {
    if (!IsOpen() || mFile.Seek(offset, FbxFile::eBegin) != 0) mFailed = true;
    return !mFailed;
}

bool FbxWriterOutput::Close(bool keep) {
    if (!IsOpen()) return false;
    // Taken before the file is closed and the flag reset, since both the abandon decision and the
    // result depend on it.
    const bool good = !mFailed && mFile.GetError() == 0;
    const bool closed = mFile.Close();
    mFailed = false;
    // A caller's stream has no temporary: what was written stays there.
    if (mSave && (!keep || !good || !closed)) mSave->Abandon(mTarget);
    mSave = nullptr;
    mTarget.Clear();
    return good && closed;
}

void FbxWriterSetWriteFailed(FbxStatus* status) {
    if (status) status->SetCode(FbxStatus::UnknownError, "File not written");
}

void FbxWriterSetCreateFailed(FbxStatus* status, const FbxSafeOutput& save, const char* path, const char* text) {
    if (!status) return;
    // `text` goes through "%s" so that a percent sign in it is not read as a format.
    if (save.TargetRefused())
        status->SetCode(FbxStatus::UnknownError, "Unable to create file %s", path ? path : "");
    else
        status->SetCode(FbxStatus::UnknownError, "%s", text);
}

}  // namespace orvan
