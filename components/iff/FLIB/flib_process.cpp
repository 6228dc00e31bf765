/*
 * Starts child programs without a shell and moves data through their pipes. Text or an argument
 * array becomes a FlibCommandLine, which finds the program file before Run passes it to
 * ProcessStart. A worker is a thread that owns one pipe end: it feeds the pipe from a prefix and
 * then memory or a file, or drains it into memory or a file, and closes its end when done.
 * FlibJoinWorker must follow each successful FlibStartWorker, since it collects the error and
 * releases what the job holds.
 */
#include <errno.h>

#include <cstring>

#include "components/iff/FLIB/flib_core.h"
#include "components/iff/FLIB/flib_support.h"
#include "core/alloc.h"
#include "core/path.h"
#include "core/platform/posix_file.h"
#include "core/platform/posix_fs.h"
#include "core/platform/posix_process.h"
#include "core/platform/posix_sync.h"

namespace orvan {
namespace {

/// What a shell would act on. Without a shell these would silently mean
/// something else, so text holding one is refused instead.
constexpr char kShellCharacters[] = "|&;<>()$`\"'*?[]{}#~!^%";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Repeats until nothing is left, since a pipe may take only part of the data in one call. A write
// of zero bytes counts as EIO, because repeating it could loop forever.
bool WriteAllRaw(int descriptor, const char* data, size_t length, int* error) {
    while (length > 0) {
        const int64_t wrote = platform::DescriptorWrite(descriptor, data, length);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            *error = wrote < 0 && errno ? errno : EIO;
            return false;
        }
        data += wrote;
        length -= static_cast<size_t>(wrote);
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Command lines.

FlibCommandLine::~FlibCommandLine() {
    FbxFree(mText);
    FbxFree(mArguments);
}

int FlibCommandLine::Reserve(size_t count) {
    FbxFree(mArguments);
    mArguments = static_cast<const char**>(FbxMalloc((count + 1) * sizeof(const char*)));
    if (!mArguments) {
        FlibSetError(kFlibNoMemory);
        return kFlibNoMemory;
    }
    mCount = 0;
    return 0;
}

// Splits a private copy in place: blanks become terminators and mArguments points at the words
// between them, so "sort  -n a" gives sort, -n, a and a closing null. Quotes are refused, so an
// argument containing a blank can only come through Take.
int FlibCommandLine::Parse(const char* text) {
    if (!text || !*text) {
        FlibSetError(kFlibBadName);
        return kFlibBadName;
    }
    // This runs before anything stored is replaced, so a refused text leaves the earlier command
    // intact. The cast keeps bytes from 0x80 up from counting as negative and being refused as
    // control characters.
    for (const char* c = text; *c; ++c) {
        if (std::strchr(kShellCharacters, *c) || (static_cast<unsigned char>(*c) < 0x20 && *c != '\t')) {
            FlibSetError(kFlibBadMode);
            return kFlibBadMode;
        }
    }
    FbxFree(mText);
    mText = FbxStrDup(text);
    if (!mText) {
        FlibSetError(kFlibNoMemory);
        return kFlibNoMemory;
    }
    size_t words = 0;
    // A word starts at a non-blank that is first or follows a blank. The count sizes the array, so
    // it must split exactly as the filling loop does.
    for (size_t i = 0; mText[i]; ++i)
        if (!IsBlank(mText[i]) && (i == 0 || IsBlank(mText[i - 1]))) ++words;
    if (words == 0) {
        FlibSetError(kFlibBadName);
        return kFlibBadName;
    }
    if (const int status = Reserve(words)) return status;
    for (char* c = mText; *c;) {
        while (IsBlank(*c)) *c++ = '\0';
        if (!*c) break;
        mArguments[mCount++] = c;
        while (*c && !IsBlank(*c)) ++c;
    }
    mArguments[mCount] = nullptr;
    return 0;
}

// Copies the strings into one block, each with its terminator: "ls" and "-l" take 3 + 3 = 6 bytes.
// Nothing here splits or interprets them, so "a b" stays one argument and no character is refused.
int FlibCommandLine::Take(const char* const* arguments) {
    if (!arguments || !arguments[0] || !*arguments[0]) {
        FlibSetError(kFlibBadName);
        return kFlibBadName;
    }
    size_t count = 0, bytes = 0;
    for (; arguments[count]; ++count) bytes += std::strlen(arguments[count]) + 1;
    FbxFree(mText);
    mText = static_cast<char*>(FbxMalloc(bytes));
    if (!mText) {
        FlibSetError(kFlibNoMemory);
        return kFlibNoMemory;
    }
    if (const int status = Reserve(count)) return status;
    char* at = mText;
    for (size_t i = 0; i < count; ++i) {
        const size_t length = std::strlen(arguments[i]) + 1;
        std::memcpy(at, arguments[i], length);
        mArguments[mCount++] = at;
        at += length;
    }
    mArguments[mCount] = nullptr;
    return 0;
}

// An absolute path is taken without a look at the disk. A bare name is tried in the system program
// folders in order, and the first regular file wins; PATH plays no part. The folder names must end
// with a separator, as the word is appended directly.
int FlibCommandLine::Resolve() {
    if (!mArguments || !mArguments[0]) {
        FlibSetError(kFlibBadName);
        return kFlibBadName;
    }
    const char* word = mArguments[0];
    if (!FbxPathIsRelative(word)) {
        mProgram = word;
        return 0;
    }
    // A relative path would run whatever lies in the current folder.
    if (std::strpbrk(word, "/\\")) {
        FlibSetError(kFlibBadMode);
        return kFlibBadMode;
    }
    for (const char* const* folder = platform::SystemProgramFolders(); *folder; ++folder) {
        FbxString candidate(*folder);
        candidate += word;
        FbxFileStatus status;
        if (platform::FileQuery(candidate, &status) && status.isRegular) {
            mProgram = candidate;
            return 0;
        }
    }
    FlibSetSystemError(ENOENT);
    return kFlibSystemError;
}

// Words are joined by single spaces, so the result can differ from the parsed text. The caller
// owns the returned copy.
char* FlibCommandLine::Joined() const {
    FbxString text;
    for (size_t i = 0; i < mCount; ++i) {
        if (i) text += ' ';
        text += mArguments[i];
    }
    char* joined = FbxStrDup(text.Buffer());
    if (!joined) FlibSetError(kFlibNoMemory);
    return joined;
}

namespace {

platform::FbxProcess* Run(FlibCommandLine& line, int input, int output) {
    if (line.Resolve() != 0) return nullptr;
    platform::FbxProcess* process = platform::ProcessStart(line.Program(), line.Arguments(), input, output);
    if (!process) FlibSetSystemError(errno ? errno : ENOENT);
    return process;
}

}  // namespace

platform::FbxProcess* FlibRunCommandArgs(const char* const* arguments, int input, int output) {
    FlibCommandLine line;
    return line.Take(arguments) == 0 ? Run(line, input, output) : nullptr;
}

platform::FbxProcess* FlibRunCommand(const char* command, int input, int output) {
    FlibCommandLine line;
    return line.Parse(command) == 0 ? Run(line, input, output) : nullptr;
}

// No exit status is asked for: 0 means that the command was started and waited for, even if the
// program itself failed.
int FlibSystem(const char* command) {
    platform::FbxProcess* process = FlibRunCommand(command, -1, -1);
    if (!process) return -1;
    if (!platform::ProcessWait(process, nullptr)) {
        FlibSetSystemError(errno ? errno : ECHILD);
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Workers.

struct FlibWorker {
    FlibWorkerJob mJob;
    platform::Thread* mThread;
    // 0 or an error number. The worker's thread writes it, so read it only after the join.
    int mError;
};

namespace {

void Feed(FlibWorker* worker) {
    FlibWorkerJob& job = worker->mJob;
    if (job.mPrefixLength && !WriteAllRaw(job.mPipeEnd, job.mPrefix, job.mPrefixLength, &worker->mError))
        return;
    if (job.mMemory) {
        WriteAllRaw(job.mPipeEnd, job.mMemory, static_cast<size_t>(job.mLength), &worker->mError);
        return;
    }
    if (!job.mFile) return;
    char piece[512];
    for (;;) {
        const size_t got = std::fread(piece, 1, sizeof(piece), job.mFile);
        if (got > 0 && !WriteAllRaw(job.mPipeEnd, piece, got, &worker->mError)) return;
        // A full piece means more may follow; a short one means the end of the file or an error,
        // which ferror tells apart.
        if (got == sizeof(piece)) continue;
        if (std::ferror(job.mFile)) {
            if (errno == EINTR) {
                std::clearerr(job.mFile);
                continue;
            }
            worker->mError = errno ? errno : EIO;
        }
        return;
    }
}

void Drain(FlibWorker* worker) {
    FlibWorkerJob& job = worker->mJob;
    uint64_t written = 0;
    char piece[512];
    for (;;) {
        const int64_t got = platform::DescriptorRead(job.mPipeEnd, piece, sizeof(piece));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got < 0 && !worker->mError) worker->mError = errno ? errno : EIO;
            return;
        }
        // After a failure the pipe is still read to its end, so that the
        // child never waits on a full pipe.
        if (worker->mError) continue;
        const size_t length = static_cast<size_t>(got);
        if (job.mMemory) {
            // A piece that would pass the end is dropped whole: with room for 1000 bytes and 512
            // written, another 512 would reach 1024, so ENOSPC is set and the memory keeps the
            // first 512.
            if (written + length > job.mLength) {
                worker->mError = ENOSPC;
                continue;
            }
            std::memcpy(job.mMemory + written, piece, length);
            written += length;
            continue;
        }
        size_t done = 0;
        while (done < length) {
            done += std::fwrite(piece + done, 1, length - done, job.mFile);
            if (done < length) {
                if (errno == EINTR) {
                    std::clearerr(job.mFile);
                    continue;
                }
                worker->mError = errno ? errno : EIO;
                break;
            }
        }
    }
}

void RunWorker(void* argument) {
    FlibWorker* worker = static_cast<FlibWorker*>(argument);
    // Without this, writing to a pipe whose reader has gone could end the whole process by a
    // signal instead of failing with an error.
    platform::ThreadRefuseBrokenPipeSignal();
    if (worker->mJob.mFeeder)
        Feed(worker);
    else
        Drain(worker);
    // The child sees the end of its input (or the drain is done) now.
    platform::DescriptorClose(worker->mJob.mPipeEnd);
}

/// Closes the job's file and releases its blocks: 0 or the error of the close.
int FinishJob(FlibWorkerJob& job) {
    int error = 0;
    if (job.mFile) {
        // Only a drained file is flushed, as fflush is not defined for a stream last used for
        // reading.
        if (!job.mFeeder && std::fflush(job.mFile) != 0) error = errno ? errno : EIO;
        if (job.mCloseFile && std::fclose(job.mFile) != 0 && !error) error = errno ? errno : EIO;
        job.mFile = nullptr;
    }
    for (void*& block : job.mBlocks) {
        FlibBlockFree(block);
        block = nullptr;
    }
    return error;
}

}  // namespace

// Takes over the pipe end, the file and the blocks even when it fails: they are then closed and
// released here, so the caller must not release them in either case.
FlibWorker* FlibStartWorker(const FlibWorkerJob& job) {
    FlibWorker* worker = static_cast<FlibWorker*>(FbxMalloc(sizeof(FlibWorker)));
    if (worker) {
        worker->mJob = job;
        worker->mError = 0;
        worker->mThread = platform::ThreadStart(&RunWorker, worker);
        if (worker->mThread) return worker;
        FbxFree(worker);
    }
    FlibWorkerJob rest = job;
    platform::DescriptorClose(rest.mPipeEnd);
    FinishJob(rest);
    FlibSetSystemError(worker ? EAGAIN : ENOMEM);
    return nullptr;
}

// An error of the transfer comes before one from closing the file. The worker is freed here, so it
// can be joined only once.
int FlibJoinWorker(FlibWorker* worker) {
    if (!worker) return 0;
    platform::ThreadJoin(worker->mThread);
    int error = worker->mError;
    const int closing = FinishJob(worker->mJob);
    if (!error) error = closing;
    FbxFree(worker);
    return error;
}

}  // namespace orvan
