#pragma once

#if !defined(_WIN32)

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace orvan::testing {

/// Runs a shell command (POSIX only); its standard output, and its exit
/// status in `status` (-1 when it could not run or did not exit).
inline std::string RunCommand(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int raw = pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

/// Whether a shell command answers 0, its output dropped.
inline bool CommandSucceeds(const std::string& command) {
    int status = 0;
    (void)RunCommand(command + " >/dev/null 2>&1", status);
    return status == 0;
}

}  // namespace orvan::testing

#endif  // !_WIN32
