#pragma once

// Child processes and the pipes and descriptors around them, as the IFF
// library's filters and commands need them. No program is ever started
// through a shell: a program is an absolute path and its arguments are
// handed over one by one.

#include <cstddef>
#include <cstdint>

#include "core/fbx_string.h"

namespace orvan {
namespace platform {

/// A started child process; opaque, released by ProcessWait.
struct FbxProcess;

/// A pipe as two C run-time descriptors, ends[0] for reading and ends[1] for
/// writing, neither inherited by a child (close-on-exec; on Windows
/// non-inheritable, binary). False (errno set) when none can be made.
bool PipeCreate(int ends[2]);

/// A second descriptor for the same open file, not inherited by a child;
/// -1 (errno set) on failure.
int DescriptorDuplicate(int descriptor);
bool DescriptorClose(int descriptor);
/// One system read or write: the bytes moved, 0 at the end of the data, or
/// -1 with errno (EINTR included: the caller decides whether to retry).
int64_t DescriptorRead(int descriptor, void* buffer, size_t length);
int64_t DescriptorWrite(int descriptor, const void* data, size_t length);
/// Moves the descriptor's file position to `offset` from the start.
bool DescriptorSeek(int descriptor, int64_t offset);

/// Starts `program` (an absolute path) with `arguments` (the program's name
/// first, then each argument as given, ended by null) without a shell. The
/// child's standard input and output are the descriptors `input` and
/// `output` (-1: the process's own), its standard error the process's; no
/// window is shown. Null (errno set; ENOENT for a missing program) on failure.
FbxProcess* ProcessStart(const char* program, const char* const* arguments, int input, int output);
/// Waits without limit for the child to end and releases the handle; the
/// exit code (128 + the signal number for a child a signal ended) goes to
/// `exitCode` when given. False when the wait failed (the handle is released).
bool ProcessWait(FbxProcess* process, int* exitCode);

/// The id of the calling process.
int ProcessId();

/// From now on a write on this thread to a pipe nobody reads fails with
/// EPIPE instead of ending the process with a signal; the host's handlers
/// stay as they are. Nothing to do on Windows.
void ThreadRefuseBrokenPipeSignal();

/// The folders that hold the system's own programs, each ending with '/',
/// ended by null: "/usr/bin/" and "/bin/"; none on Windows.
const char* const* SystemProgramFolders();

/// The separator of folder lists such as PATH: ':' (';' on Windows).
char PathListSeparator();

/// The value of the environment variable `name` (UTF-8); false when unset.
bool EnvironmentValue(const char* name, FbxString& out);

}  // namespace platform
}  // namespace orvan
