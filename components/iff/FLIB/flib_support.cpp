#include "components/iff/FLIB/flib_support.h"

#include <errno.h>

#include <cstring>

#include "components/iff/FLIB/flib_core.h"
#include "core/platform/posix_fs.h"
#include "core/platform/posix_path.h"

namespace orvan {

const char* FlibFindForReading(const char* name, const char* mode) {
    if (!name || !*name) {
        FlibSetError(kFlibBadName);
        return nullptr;
    }
    if (!mode || mode[0] != 'r') {
        FlibSetError(kFlibBadMode);
        return nullptr;
    }
    const platform::FbxFileAccess access = platform::FileProbeAccess(name);
    if (!access.exists) {
        FlibSetSystemError(ENOENT);
        return nullptr;
    }
    if (!access.readable || (mode[1] == '+' && !access.writable)) {
        FlibSetSystemError(EACCES);
        return nullptr;
    }
    FbxFileStatus status;
    if (!platform::FileQuery(name, &status)) {
        FlibSetSystemError(errno ? errno : ENOENT);
        return nullptr;
    }
    if (status.isFolder) {
        FlibSetSystemError(EISDIR);
        return nullptr;
    }
    return "";
}

int FlibHasExtension(const char* name, const char* extension) {
    if (!name || !extension || name[0] == '|' || !std::strncmp(name, "pipe:", 5)) return 0;
    const size_t length = std::strlen(extension);
    for (const char* dot = std::strchr(name, '.'); dot; dot = std::strchr(dot + 1, '.')) {
        if (std::strncmp(dot + 1, extension, length) != 0) continue;
        const char after = dot[1 + length];
        if (after == '\0' || after == ',' || after == '.') return 1;
    }
    return 0;
}

FbxString FlibTempDirectory() {
    return platform::TempFolder();
}

}  // namespace orvan
