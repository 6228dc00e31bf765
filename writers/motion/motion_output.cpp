#include "writers/motion/motion_output.h"

#include <climits>
#include <cmath>

#include "core/alloc.h"
#include "core/number_format.h"
#include "io/status.h"

namespace orvan {

FbxMotionOutput::~FbxMotionOutput() {
    if (IsOpen()) Close(false);
}

bool FbxMotionOutput::Open(const char* path) {
    if (!path || !*path || IsOpen()) return false;
    mFailed = false;
    // The one place a motion target is created; mode "wb": seeking back to
    // patch words works, and "\n" is one byte everywhere.
    return mFile.Open(path, FbxFile::eCreateWriteOnly, true);
}

bool FbxMotionOutput::OpenStream(FbxStream* stream) {
    if (!stream || IsOpen()) return false;
    mFailed = false;
    return mFile.OpenStream(stream, nullptr);
}

bool FbxMotionOutput::Write(const void* data, size_t size) {
    if (!IsOpen()) {
        mFailed = true;
        return false;
    }
    if (size == 0) return !mFailed;
    if (mFile.Write(data, size) != size || mFile.GetError() != 0) mFailed = true;
    return !mFailed;
}

int FbxMotionOutput::PrintV(const char* format, va_list arguments) {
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

int FbxMotionOutput::Print(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = PrintV(format, arguments);
    va_end(arguments);
    return result;
}

bool FbxMotionOutput::Seek(int64_t offset) {
    if (!IsOpen() || mFile.Seek(offset, FbxFile::eBegin) != 0) mFailed = true;
    return !mFailed;
}

bool FbxMotionOutput::Close(bool keep) {
    if (!IsOpen()) return false;
    const bool good = !mFailed && mFile.GetError() == 0;
    const bool closed = mFile.Close();
    (void)keep;  // the file is written in place until the safe output lands
    mFailed = false;
    return good && closed;
}

void FbxMotionSetWriteFailed(FbxStatus* status) {
    if (status) status->SetCode(FbxStatus::UnknownError, "File not written");
}

void FbxMotionSetOpenFailed(FbxStatus* status, const char* fileName) {
    if (status) status->SetCode(FbxStatus::UnknownError, "Cannot open file \"%s\" for writing", fileName ? fileName : "");
}

void FbxMotionSetOutOfMemory(FbxStatus* status) {
    if (status && !status->Error()) status->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
}

int FbxMotionRoundHalfUp(FbxTime time, double rate, double add) {
    const double x = time.GetSecondDouble() * rate + add;
    if (std::isnan(x)) return 0;
    const double f = std::floor(x);
    const double rounded = x - f >= 0.5 ? f + 1.0 : f;
    if (rounded >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (rounded <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(rounded);
}

}  // namespace orvan
