#pragma once

// The services around the file system and the process that the FLIB and
// FLIB8 stream layers use: search lists, the library's folder list for the
// programs it may run, temporary names, child processes and the workers
// that feed or drain them, the GRAPH and PROJ settings and a file-name
// splitter. They are process-wide and unlocked.
//
// No program is ever started through a shell. A command's program is an
// absolute path, or a bare word looked up in the system's own program
// folders only; text forms of a command are split at blanks and tabs, with
// no quoting or expansion, and text holding a shell metacharacter is refused
// with 24, so that it can never do what a shell would have made of it.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "components/iff/FLIB/flib_list.h"
#include "core/fbx_string.h"

namespace orvan {
struct FbxFileStatus;
namespace platform {
struct FbxProcess;
}

/// A list of folder prefixes, each ending with '/', tried in order.
struct FlibSearchList {
    FlibList mList;
    /// kFlibSearchListOwned: the creator releases the list, never the
    /// library when the list stops being current.
    uint32_t mFlags;
};
constexpr uint32_t kFlibSearchListOwned = 0x2;
/// Longest search entry taken; a longer one is skipped with ENAMETOOLONG.
constexpr size_t kFlibMaxSearchEntry = 260;

/// A new list, owned by the caller, from `text` (entries cut at tabs and
/// ';'). Null with 33 when memory runs out.
FlibSearchList* FlibNewSearchList(const char* text);
/// Adds the entries of `text` to the end of the current list, making one
/// (owned by the library) when there is none.
void FlibAddSearchPath(const char* text);
/// Replaces the current list by a new one made from `text`.
void FlibSetSearchPath(const char* text);
/// Makes `list` current (null: none); the list it replaces is released
/// unless its creator owns it.
void FlibUseSearchList(FlibSearchList* list);
/// Makes `list` current and answers the previous one, releasing nothing.
FlibSearchList* FlibSwapSearchList(FlibSearchList* list);
/// Releases a list and its entries; the current list becomes none when it
/// was this one.
void FlibReleaseSearchList(FlibSearchList* list);
/// When on, the folder in which a lookup succeeds moves to the front of the
/// current list.
void FlibSetMostRecentFirst(int flag);

/// The folder prefix under which `name` can be opened with `mode` (which
/// must begin 'r'; '+' also asks for writing): "" when the name itself is
/// used, which it is when no list is current or the name begins "0", '/',
/// '\' or a drive letter. The prefix stays valid until the list changes.
/// Null on failure: 21 for a null or empty name, 24 for a mode not for
/// reading, else 40 with the system error (a folder is refused with EISDIR;
/// when no candidate qualifies, EPERM if one failed with it, else the last
/// candidate's error).
const char* FlibFindForReading(const char* name, const char* mode);
/// The PATH folder (read once) in which the first word of `commandLine` (up
/// to a blank or tab) can be read, or null. A lookup only: commands never
/// run from what it finds.
const char* FlibFindProgram(const char* commandLine);
/// The folder of the library's "drivers" list in which the program `word`
/// exists as a regular file that other users cannot write, or null. Only
/// the list's fixed system folders are searched, never ".", HOME, GRAPH,
/// FLIB or KVELT, and only on systems whose folders are rooted that way.
const char* FlibFindDriver(const char* word);
/// Writes the library's folder list for `subfolder` into `buffer` (entries
/// in order, separated by ';'): the length written, or -1 with ENAMETOOLONG
/// (40) when it does not fit in `size` bytes with its terminator.
int FlibLibraryDirectories(char* buffer, size_t size, const char* subfolder);

/// Makes a new empty temporary file, named with `prefix` and random
/// characters in the temporary folder, created exclusively with owner-only
/// access and never through a link, and writes its name into `buffer`: 0,
/// or -1 with 40 (ENAMETOOLONG when the name does not fit in `size`).
int FlibTempName(char* buffer, size_t size, const char* prefix);
/// The folder for the library's temporary files, ending with '/': FLTMPDIR,
/// else the system's temporary folder; chosen on first use and kept.
FbxString FlibTempDirectory();
/// Writes all `length` bytes to a C run-time descriptor, retrying after
/// interruptions: the count written, short (with 40) on another failure.
int64_t FlibWriteAll(int descriptor, const void* data, int64_t length);
/// Splits the file name of `path` into base, frame and extension (each
/// output may be null; "" when absent): shot.0012.iff gives shot, 0012 and
/// iff. 0, or -1 with ENAMETOOLONG (40) when a part does not fit its buffer.
int FlibSplitFileName(const char* path, char* base, size_t baseSize, char* extension, size_t extensionSize,
                      char* frame, size_t frameSize);
/// 1 when "." + `extension` occurs in `name` followed by its end, ',' or
/// '.'; names beginning '|' or "pipe:" have none.
int FlibHasExtension(const char* name, const char* extension);
/// The access test (mode: 0 exists, 2 write, 4 read, 6 both) and the file
/// status of a UTF-8 name: 0, or -1 with errno.
int FlibAccess(const char* name, int mode);
int FlibStat(const char* name, FbxFileStatus* status);

/// Starts the program of `command` (text form) or `arguments` (list form:
/// the program, then each argument as given, ended by null) with `input`
/// and `output` (C run-time descriptors; -1: the process's own) as its
/// standard input and output and the process's standard error. Null on
/// failure: 21 for no program, 24 for text with a shell metacharacter or a
/// program given by a relative path, else 40 (ENOENT for a missing program).
/// platform::ProcessWait waits for the process and releases the handle.
platform::FbxProcess* FlibRunCommand(const char* command, int input, int output);
platform::FbxProcess* FlibRunCommandArgs(const char* const* arguments, int input, int output);
/// Runs the command with the process's own standard streams and waits for
/// it: 0 when it ran and was waited for, else -1.
int FlibSystem(const char* command);

/// Each non-null argument replaces the library's GRAPH or PROJ folder. The
/// process environment is left as it is.
void FlibSetDirectories(const char* graph, const char* proj);
/// The GRAPH folder; `proj` (when not null) receives PROJ. Each is taken on
/// first use from the environment variable of its name, else ".".
const char* FlibGetDirectories(const char** proj);

void FlibSleep(uint32_t milliseconds);

// ---- What the stream layers use to run filters and commands ----

/// A command split into its program (resolved) and arguments.
class FlibCommandLine {
public:
    FlibCommandLine() = default;
    ~FlibCommandLine();
    FlibCommandLine(const FlibCommandLine&) = delete;
    FlibCommandLine& operator=(const FlibCommandLine&) = delete;
    /// Splits text at blanks and tabs; 0, or 21 (nothing), 24 (a shell
    /// metacharacter), 33. Records the code as the last error.
    int Parse(const char* text);
    /// Takes a copy of a list of arguments; 0, or 21 or 33 (recorded).
    int Take(const char* const* arguments);
    /// Finds the program: an absolute path as given, a bare word in the
    /// system's program folders. 0, or 21, 24 or 40 (recorded).
    int Resolve();
    const char* Program() const { return mProgram.Buffer(); }
    const char* const* Arguments() const { return mArguments; }
    /// The arguments joined by blanks, from the allocation hooks (null: 33).
    char* Joined() const;

private:
    int Reserve(size_t count);
    char* mText = nullptr;
    const char** mArguments = nullptr;
    size_t mCount = 0;
    FbxString mProgram;
};

/// What a worker beside a filter copies. A feeder writes `prefix` bytes, then
/// `memory` (or, when memory is null, what `file` yields) into `pipeEnd`
/// until the source or the pipe ends. A drain copies `pipeEnd` into `file`,
/// or into `memory` up to `length` bytes, until the pipe ends. The worker
/// uses these alone: no stream and no library state.
struct FlibWorkerJob {
    bool mFeeder;
    int mPipeEnd;
    std::FILE* mFile;
    /// Whether the worker's end closes `file` (not a standard stream).
    bool mCloseFile;
    const char* mPrefix;
    size_t mPrefixLength;
    char* mMemory;
    uint64_t mLength;
    /// Tracked blocks the job holds, released when it is joined.
    void* mBlocks[2];
};
struct FlibWorker;
/// Starts a worker on its own thread, which takes the job's pipe end, file
/// and blocks (also when it cannot start: they are then released at once).
/// Null with 40 when no thread can be started.
FlibWorker* FlibStartWorker(const FlibWorkerJob& job);
/// Waits for the worker to end and releases it: 0, or the system error
/// number of what failed (a drain that could not write everything).
int FlibJoinWorker(FlibWorker* worker);

}  // namespace orvan
