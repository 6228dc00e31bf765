#include "writers/common/writer_output.h"

#include "core/alloc.h"
#include "core/number_format.h"
#include "io/status.h"

namespace orvan {

FbxWriterOutput::~FbxWriterOutput() {
    if (IsOpen()) Close(false);
}

bool FbxWriterOutput::Open(const char* path) {
    if (!path || !*path || IsOpen()) return false;
    mFailed = false;
    // The one place a text or motion target is created, in binary: seeking
    // back to patch words works, and "\n" is one byte everywhere.
    return mSafe.Open(mFile, path);
}

bool FbxWriterOutput::OpenStream(FbxStream* stream) {
    if (!stream || IsOpen()) return false;
    mFailed = false;
    return mFile.OpenStream(stream, nullptr);
}

bool FbxWriterOutput::Write(const void* data, size_t size) {
    if (!IsOpen()) {
        mFailed = true;
        return false;
    }
    if (size == 0) return !mFailed;
    if (mFile.Write(data, size) != size || mFile.GetError() != 0) mFailed = true;
    return !mFailed;
}

int FbxWriterOutput::PrintV(const char* format, va_list arguments) {
    char local[1024];
    va_list again;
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
    const bool good = !mFailed && mFile.GetError() == 0;
    const bool closed = mFile.Close();
    mFailed = false;
    // A caller's stream has no temporary: what was written stays there.
    if (!mSafe.IsPending()) return good && closed;
    if (!keep || !good || !closed) {
        mSafe.Abandon();
        return false;
    }
    return mSafe.Commit();
}

void FbxWriterSetWriteFailed(FbxStatus* status) {
    if (status) status->SetCode(FbxStatus::UnknownError, "File not written");
}

}  // namespace orvan
