#pragma once

#if defined(__linux__)
#include <dirent.h>

#include <fstream>
#include <string>
#endif

namespace orvan::testing {

/// The threads of this process, or -1 where the system does not tell: the
/// tests that a save leaves no worker running compare it before and after.
/// A joined thread can still be listed for a moment while the system ends
/// it; by then it has left the process's memory (its "statm" reads all
/// zeros), and it is not counted, so the count never depends on how fast the
/// system is.
inline int ProcessThreadCount() {
#if defined(__linux__)
    DIR* folder = opendir("/proc/self/task");
    if (!folder) return -1;
    int count = 0;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream statm(std::string("/proc/self/task/") + entry->d_name + "/statm");
        long pages = 0;
        // A task that is gone by now is not counted either.
        if (statm >> pages && pages > 0) ++count;
    }
    closedir(folder);
    return count;
#else
    return -1;
#endif
}

}  // namespace orvan::testing
