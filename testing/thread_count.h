#pragma once

#if defined(__linux__)
#include <dirent.h>
#endif

namespace orvan::testing {

/// The threads of this process, or -1 where the system does not tell: the
/// tests that a save leaves no worker running compare it before and after.
inline int ProcessThreadCount() {
#if defined(__linux__)
    DIR* folder = opendir("/proc/self/task");
    if (!folder) return -1;
    int count = 0;
    while (const dirent* entry = readdir(folder))
        if (entry->d_name[0] != '.') ++count;
    closedir(folder);
    return count;
#else
    return -1;
#endif
}

}  // namespace orvan::testing
