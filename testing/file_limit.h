#pragma once

#if !defined(_WIN32)

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace orvan::testing {

/// Runs `body` in a child process whose files may not grow past `limit`
/// bytes: a write beyond fails (its signal is ignored) instead of stopping
/// the process, as on a full disk. Answers the text `body` answered; `status`
/// is 0, or -1 when the child could not be made or set up or did not end
/// normally.
inline std::string InChildWithFileLimit(long limit, const std::function<std::string()>& body, int& status) {
    status = -1;
    int ends[2];
    if (pipe(ends) != 0) return "";
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        signal(SIGXFSZ, SIG_IGN);
        const rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(100);
        const std::string text = body();
        for (size_t at = 0; at < text.size();) {
            const ssize_t sent = write(ends[1], text.data() + at, text.size() - at);
            if (sent <= 0) break;
            at += static_cast<size_t>(sent);
        }
        _exit(0);
    }
    close(ends[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; child > 0 && (got = read(ends[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    close(ends[0]);
    int exit = 0;
    if (child > 0 && waitpid(child, &exit, 0) == child && WIFEXITED(exit) && WEXITSTATUS(exit) == 0) status = 0;
    return text;
}

}  // namespace orvan::testing

#endif  // !_WIN32
