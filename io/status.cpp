/*
 * Fills a status with a code and a message, either formatted from the caller's text or taken from
 * a table. SetCode hands its arguments to SetCodeV, which formats through FbxVsnprintf or, without
 * a format, turns to SetCodeDefaultText. Each way replaces the earlier code and message together.
 */
#include "io/status.h"

#include <cstdio>

#include "core/number_format.h"

namespace orvan {
namespace {

constexpr size_t kMessageBufferSize = 4097;

const char* const kDefaultTexts[] = {
    nullptr,
    "Unknown error",
    "Insufficient memory",
    "Invalid parameter",
    "Index out of range",
    "Invalid password",
    "Unsupported file version",
    "Invalid file",
};

}  // namespace

int FbxVsnprintf(char* buffer, size_t size, const char* format, va_list args) {
    if (!buffer || size == 0) return 0;
    if (!format) {
        buffer[0] = '\0';
        return 0;
    }
    const int n = FbxFormatV(buffer, size, format, args);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // A count of size or more means the text was cut: size 8 and a count of 20 give 7.
    return static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1);
}

const char* FbxStatus::DefaultText(int code) {
    if (code < 1 || code > 7) return nullptr;
    return kDefaultTexts[code];
}

void FbxStatus::Clear() {
    mCode = Success;
    mMessage.Clear();
}

void FbxStatus::SetCode(int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    SetCodeV(code, format, args);
    va_end(args);
}

void FbxStatus::SetCodeV(int code, const char* format, va_list args) {
    if (!format || !*format) {
        SetCodeDefaultText(code);
        return;
    }
    char buffer[kMessageBufferSize];
    // Formatting ends before mMessage changes, so an argument may point into the old message.
    FbxVsnprintf(buffer, sizeof buffer, format, args);
    mCode = code;
    mMessage = buffer;
}

void FbxStatus::SetCodeDefaultText(int code) {
    Clear();
    const char* text = DefaultText(code);
    if (!text) return;
    mCode = code;
    mMessage = text;
}

}  // namespace orvan
