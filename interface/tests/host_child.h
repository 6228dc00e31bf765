// A piece of a host run in a fork()ed child that has loaded the module, so
// that the module's standard output is captured byte for byte and the test
// process's own output and state never mix with it. POSIX only.
#pragma once

#if !defined(_WIN32)

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace orvan::testing {

/// What the running child reports, one line a note; the child's body adds
/// to it and it comes back as ChildRun::notes.
inline std::string gChildNotes;
inline void ChildNote(const std::string& text) {
    gChildNotes += text;
    gChildNotes += '\n';
}

/// A file's bytes as a string; empty when it cannot be read.
inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ChildRun {
    std::string out;    // the child's standard output, as bytes
    std::string notes;  // what the body noted
    int status = -1;    // as waitpid gives it
};

/// Runs `body` in a child that has loaded the module named by ORVAN_MODULE,
/// its standard output going to `dir`/stdout and, when `errPath` is not
/// empty, its standard error to that file. With `unload` the child unloads
/// the module afterwards and, under the leak checker, notes whether anything
/// was left behind. The child ends with status 4 when it cannot redirect its
/// output and 5 when the module does not load.
inline ChildRun RunModuleInChild(const std::string& dir, const std::function<void(void* module)>& body,
                                 bool unload = true, const std::string& errPath = std::string()) {
    const std::string outPath = dir + "/stdout", notesPath = dir + "/notes";
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || dup2(out, 1) < 0) _exit(4);
        if (!errPath.empty()) {
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err < 0 || dup2(err, 2) < 0) _exit(4);
        }
        void* module = dlopen(std::getenv("ORVAN_MODULE"), RTLD_NOW | RTLD_LOCAL);
        if (!module) _exit(5);
        gChildNotes.clear();
        body(module);
        std::fflush(stdout);
        if (unload) {
            if (dlclose(module) != 0) ChildNote("dlclose failed");
#if defined(__SANITIZE_ADDRESS__)
            if (__lsan_do_recoverable_leak_check() != 0) ChildNote("leaked");
#endif
        }
        std::ofstream(notesPath, std::ios::binary) << gChildNotes;
        std::fflush(nullptr);
        _exit(0);
    }
    ChildRun run;
    waitpid(pid, &run.status, 0);
    run.out = ReadText(outPath);
    run.notes = ReadText(notesPath);
    return run;
}

}  // namespace orvan::testing

#endif
