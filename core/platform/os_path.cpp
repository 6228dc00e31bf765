/*
 * Copies a path with '/' separators into the object's own array or an FbxMalloc block that the
 * destructor frees.
 */
#include "core/platform/os_path.h"

#include <cstring>

#include "core/alloc.h"

namespace orvan {
namespace platform {

OsPath::OsPath(const char* path) : mInline{}, mText(nullptr) {
    if (!path) return;
    const size_t length = std::strlen(path);
    char* target = mInline;
    // The terminator needs a byte too: 255 characters stay inline, 256 take a block of 257.
    if (length >= kInline) {
        target = static_cast<char*>(FbxMalloc(length + 1));
        if (!target) return;
    }
    for (size_t i = 0; i < length; ++i) target[i] = path[i] == '\\' ? '/' : path[i];
    target[length] = '\0';
    mText = target;
}

OsPath::~OsPath() {
    if (mText && mText != mInline) FbxFree(mText);
}

}  // namespace platform
}  // namespace orvan
