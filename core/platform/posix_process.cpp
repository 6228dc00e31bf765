/*
 * Starts child processes with posix_spawn and supplies the pipe and descriptor calls for talking
 * to them. A caller typically makes a pipe, passes one end to ProcessStart, moves data with
 * DescriptorRead and DescriptorWrite, and ends with ProcessWait, which reaps the child and frees
 * the handle. Descriptors made here are close-on-exec, so the child gets them only through the
 * duplicates ProcessStart sets up.
 */
#include "core/platform/posix_process.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "core/alloc.h"
#include "core/platform/os_path.h"

// POSIX leaves this declaration to the program; ProcessStart passes it on so that the child gets
// the parent's environment.
extern char** environ;

namespace orvan {
namespace platform {

struct FbxProcess {
    pid_t id;
};

bool PipeCreate(int ends[2]) {
    // Setting the flag within the call leaves no moment in which a spawn on another thread could
    // inherit the ends.
    return pipe2(ends, O_CLOEXEC) == 0;
}

int DescriptorDuplicate(int descriptor) {
    return fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
}

bool DescriptorClose(int descriptor) {
    return descriptor >= 0 && close(descriptor) == 0;
}

int64_t DescriptorRead(int descriptor, void* buffer, size_t length) {
    return read(descriptor, buffer, length);
}

int64_t DescriptorWrite(int descriptor, const void* data, size_t length) {
    return write(descriptor, data, length);
}

bool DescriptorSeek(int descriptor, int64_t offset) {
    return lseek(descriptor, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

FbxProcess* ProcessStart(const char* program, const char* const* arguments, int input, int output) {
    OsPath path(program);
    if (!path.Get() || !arguments || !arguments[0]) {
        errno = EINVAL;
        return nullptr;
    }
    // Allocated before the spawn, so that running out of memory cannot leave a running child
    // without a handle.
    FbxProcess* process = static_cast<FbxProcess*>(FbxMalloc(sizeof(FbxProcess)));
    if (!process) {
        errno = ENOMEM;
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    // The spawn functions return their error number instead of setting errno. The nesting below
    // destroys only what was initialised.
    int error = posix_spawn_file_actions_init(&actions);
    if (error == 0) {
        // The copies at 0 and 1 lose the close-on-exec flag, so they survive in the child.
        if (input >= 0) error = posix_spawn_file_actions_adddup2(&actions, input, 0);
        if (error == 0 && output >= 0) error = posix_spawn_file_actions_adddup2(&actions, output, 1);
        if (error == 0) error = posix_spawnattr_init(&attributes);
        if (error == 0) {
            // The child starts with no signal blocked, whatever the calling
            // thread has blocked.
            sigset_t none;
            sigemptyset(&none);
            error = posix_spawnattr_setsigmask(&attributes, &none);
            if (error == 0) error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
            if (error == 0)
                error = posix_spawn(&process->id, path.Get(), &actions, &attributes,
                                    const_cast<char* const*>(arguments), environ);
            posix_spawnattr_destroy(&attributes);
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    if (error != 0) {
        FbxFree(process);
        // Set after the free, which might otherwise overwrite it.
        errno = error;
        return nullptr;
    }
    return process;
}

bool ProcessWait(FbxProcess* process, int* exitCode) {
    if (!process) {
        errno = EINVAL;
        return false;
    }
    int status = 0;
    pid_t done;
    do {
        done = waitpid(process->id, &status, 0);
    } while (done < 0 && errno == EINTR);
    FbxFree(process);
    if (done < 0) return false;
    // Without options waitpid reports only ended children, so a status that is not an exit is a
    // signal: SIGKILL (9) gives 137.
    if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

int ProcessId() {
    return static_cast<int>(getpid());
}

void ThreadRefuseBrokenPipeSignal() {
    // A blocked SIGPIPE stays pending on this thread and goes with it; the
    // write itself answers EPIPE.
    sigset_t broken;
    sigemptyset(&broken);
    sigaddset(&broken, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &broken, nullptr);
}

const char* const* SystemProgramFolders() {
    static const char* const kFolders[] = {"/usr/bin/", "/bin/", nullptr};
    return kFolders;
}

char PathListSeparator() {
    return ':';
}

bool EnvironmentValue(const char* name, FbxString& out) {
    const char* value = name ? getenv(name) : nullptr;
    if (!value) return false;
    out = value;
    return true;
}

}  // namespace platform
}  // namespace orvan
