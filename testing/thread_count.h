#pragma once

#if defined(__linux__)
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#endif

#include "core/platform/posix_sync.h"

namespace orvan::testing {

/// The kit's threads started and not yet joined, as its platform layer
/// counts them: the tests that a save leaves no worker running compare it
/// before and after. It cannot race with the end of a thread, as a count of
/// the system's threads does.
inline int KitThreadCount() { return platform::LiveThreadCount(); }

/// The threads of this process that are not ending, or -1 where the system
/// does not tell; for a process that runs the kit through the module, whose
/// own count stays inside the module. The kernel still lists a thread for a
/// moment after its join has returned, but marks it as exiting (PF_EXITING)
/// before the join can return: such a thread is not counted.
inline int ProcessThreadCount() {
#if defined(__linux__)
    constexpr unsigned long kExiting = 0x4;  // PF_EXITING of the task's flags
    DIR* folder = opendir("/proc/self/task");
    if (!folder) return -1;
    int count = 0;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        const std::string path = std::string("/proc/self/task/") + entry->d_name + "/stat";
        std::FILE* file = std::fopen(path.c_str(), "r");
        if (!file) continue;  // gone meanwhile
        char line[1024];
        const bool read = std::fgets(line, sizeof line, file) != nullptr;
        std::fclose(file);
        // The name in parentheses may hold anything; the flags are the
        // seventh field after it (state, ppid, pgrp, session, tty, tpgid).
        const char* at = read ? std::strrchr(line, ')') : nullptr;
        if (!at) continue;
        for (int field = 0; field < 7 && at; ++field) at = std::strchr(at + 1, ' ');
        if (!at) continue;
        const unsigned long flags = std::strtoul(at + 1, nullptr, 10);
        if (!(flags & kExiting)) ++count;
    }
    closedir(folder);
    return count;
#else
    return -1;
#endif
}

}  // namespace orvan::testing
