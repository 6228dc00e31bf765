#pragma once

#include <cstdarg>
#include <cstddef>

#include "core/fbx_string.h"

namespace orvan {

/// What a failing operation leaves for its caller: a code (0 is success) and
/// a message. Plain data, copyable; it cannot fail itself.
class FbxStatus {
public:
    /// 0 is success; every other code is a failure.
    enum FbxStatusCode : int {
        Success = 0,
        UnknownError = 1,
        InsufficientMemory = 2,
        InvalidParameter = 3,
        IndexOutOfRange = 4,
        InvalidPassword = 5,
        UnsupportedFileVersion = 6,
        InvalidFile = 7,
    };

    FbxStatus() = default;
    /// The code with an empty message: no default text is filled in.
    explicit FbxStatus(int code) : mCode(code) {}

    int GetCode() const { return mCode; }
    bool Error() const { return mCode != Success; }
    void Clear();
    /// Never null; empty when there is no message.
    const char* GetErrorString() const { return mMessage.Buffer(); }

    /// Sets the code and a printf-style message cut to 4,096 characters. A
    /// null or empty format behaves as SetCodeDefaultText. The format is the
    /// caller's own text: names and paths go in as arguments.
    void SetCode(int code, const char* format = nullptr, ...) __attribute__((format(printf, 3, 4)));
    void SetCodeV(int code, const char* format, va_list args);
    /// Codes 1 to 7 get their default text; any other code leaves success.
    void SetCodeDefaultText(int code);

    /// The default text of a code, or null for codes without one.
    static const char* DefaultText(int code);

    bool operator==(const FbxStatus& other) const { return mCode == other.mCode; }
    bool operator!=(const FbxStatus& other) const { return mCode != other.mCode; }

private:
    int mCode = Success;
    FbxString mMessage;
};

/// Formats printf-style into `buffer` of `size` bytes: the text is cut to
/// size - 1 characters and always terminated (nothing is written for size 0).
/// Returns the number of characters stored.
int FbxVsnprintf(char* buffer, size_t size, const char* format, va_list args);

}  // namespace orvan
