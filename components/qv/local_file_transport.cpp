/*
 * Does file and directory work on the machine's own file systems for one path, kept as given and
 * handed to the system as UTF-8. Reading and writing share one C library stream: Open chooses its
 * mode and notes which directions it takes, Read and Write refuse to run without it, and Close
 * gives it up. The directory operations need only the path, and platform outcomes become status
 * codes on the way out. On Windows, Stat and the owner query use the long form of the path. The
 * factory at the end strips a "file:" prefix before it makes a transport.
 */
#include "components/qv/local_file_transport.h"

#include <cstring>

#include "core/alloc.h"
#include "core/fbx_string.h"
#include "core/fbx_array.h"
#include "core/platform/posix_file.h"
#include "core/platform/posix_fs.h"
#include "core/platform/posix_path.h"

namespace orvan {
namespace {

constexpr bool kRootSlash = kQvSlashRootedPaths;
constexpr uint32_t kNoPos = qvStringBase::npos;
// The longest path MakeDirectories walks: the longest the Windows system
// takes, and far beyond what POSIX systems do.
constexpr uint32_t kLongestPath = 32767;
// Deeper trees than paths of this length are left in place by a removal.
constexpr size_t kLongestTreePath = 4096;

// '\' everywhere; on POSIX '/' as well, which the system itself uses.
bool IsSeparator(char16_t c) { return c == u'\\' || (kRootSlash && c == u'/'); }

// The test comes before the decrement, so an empty path runs no step and the unsigned index never
// wraps inside the loop.
uint32_t LastSeparator(const qvString& path) {
    for (uint32_t i = path.Length(); i-- > 0;)
        if (IsSeparator(path.CharAt(i))) return i;
    return kNoPos;
}

// Exactly three characters, such as "C:\". IsDirectory must keep this separator, since "C:" alone
// means the drive's current directory on Windows.
bool IsDriveRoot(const qvString& path) {
    return path.Length() == 3 && path.CharAt(1) == u':' && IsSeparator(path.CharAt(2));
}

qvFileStatus Failure(platform::FbxFsOutcome outcome) {
    switch (outcome) {
        case platform::FbxFsOutcome::kDone: return qvFileStatus();
        case platform::FbxFsOutcome::kMissing: return qvFileStatus(kQvFileDoesNotExist);
        case platform::FbxFsOutcome::kExists: return qvFileStatus(kQvFileExists);
        default: return qvFileStatus(kQvFileIOError);
    }
}

// Reads the thread's last error, so it must run right after the failing call, before another one
// replaces the code.
qvFileStatus SystemCallFailed() { return qvFileStatus::WithText(kQvFileSystemCallFailed, qvFormatSystemError()); }

// The C library mode text of the open flags, or null for a combination it
// does not take.
const char* ModeText(uint32_t flags, char* out) {
    size_t n = 0;
    if (flags & kQvOpenRead) out[n++] = 'r';
    if (flags & kQvOpenWrite) out[n++] = 'w';
    if (flags & kQvOpenAppendUpdate) {
        out[0] = 'a';
        out[1] = '+';
        n = 2;
    }
    // Only "r", "w" or "a+" pass: read and write together give "rw", and no flag leaves n at 0.
    // The longest result, "a+b" with its end mark, fills the four characters Open provides.
    if (n != 1 && !(n == 2 && out[0] == 'a')) return nullptr;
    out[n++] = (flags & kQvOpenText) ? 't' : 'b';
    out[n] = '\0';
    return out;
}

}  // namespace

LocalFileTransport::LocalFileTransport(const qvString& path)
    : mPath(path), mFile(nullptr), mCanRead(false), mCanWrite(false), mDirectoryKnown(false), mIsDirectory(false) {}

LocalFileTransport::LocalFileTransport(const qvNarrowString& path)
    : LocalFileTransport(qvString(path, qvEncodingUtf8)) {}

LocalFileTransport::LocalFileTransport(const char* path) : LocalFileTransport(qvString(path, qvEncodingUtf8)) {}

LocalFileTransport::~LocalFileTransport() {
    // A failed close goes unreported here; a writer that must know its bytes arrived calls Close
    // first.
    if (mFile) std::fclose(mFile);
}

const char* LocalFileTransport::SystemPath() { return mPath.GetUtf8(); }

qvFileStatus LocalFileTransport::Read(void* buffer, uint32_t size, uint32_t* count) {
    if (count) *count = 0;
    // A stream opened only for writing is refused before the C library sees
    // it: some libraries mark the stream in error, and the close then fails.
    if (!mFile || !mCanRead || (!buffer && size > 0)) return qvFileStatus(kQvFileIOError);
    const size_t got = std::fread(buffer, 1, size, mFile);
    if (count) *count = static_cast<uint32_t>(got);
    // A failed read is a failure, not the end of the file: a copy that took
    // it for data would never end.
    if (std::ferror(mFile)) {
        // Clears the stream's marks so that a later read is judged by its own outcome.
        std::clearerr(mFile);
        return qvFileStatus(kQvFileIOError);
    }
    // The end is reported together with the last bytes: asking for 100 when 40 remain gives a
    // count of 40 and the end-of-file code, so callers use the count before they act on the
    // status.
    return std::feof(mFile) ? qvFileStatus(kQvFileEndOfFile) : qvFileStatus();
}

qvFileStatus LocalFileTransport::Write(const void* data, uint32_t size, uint32_t* count) {
    if (count) *count = 0;
    if (!mFile || !mCanWrite || (!data && size > 0)) return qvFileStatus(kQvFileIOError);
    // A size of 0 skips fwrite, so a null pointer never reaches it, and counts as success because
    // 0 of 0 bytes were written.
    const size_t put = size > 0 ? std::fwrite(data, 1, size, mFile) : 0;
    if (count) *count = static_cast<uint32_t>(put);
    return put == size ? qvFileStatus() : qvFileStatus(kQvFileIOError);
}

qvFileStatus LocalFileTransport::Open(uint32_t flags) {
    if (mFile) (void)Close();
    char modeText[4];
    const char* mode = ModeText(flags, modeText);
    if (!mode) return qvFileStatus(kQvFileIOError);
    platform::FbxFsOutcome why = platform::FbxFsOutcome::kFailed;
    mFile = platform::FileOpenEntry(SystemPath(), mode, &why);
    // For "a+" the second character is '+', so both directions are open; "rb" takes reads alone
    // and "wb" writes alone.
    mCanRead = mode[0] == 'r' || mode[1] == '+';
    mCanWrite = mode[0] != 'r';
    return mFile ? qvFileStatus() : Failure(why);
}

qvFileStatus LocalFileTransport::SetMode(uint32_t) {
    return qvFileStatus(kQvFileFailedWithText, "This function is not implemented.");
}

qvFileStatus LocalFileTransport::Close() {
    if (!mFile) return qvFileStatus();
    // Buffered bytes reach the file only here: a close that fails lost them.
    const bool closed = std::fclose(mFile) == 0;
    // Cleared whatever fclose answered: the stream is gone even after a failed close, and the
    // pointer must not be used again.
    mFile = nullptr;
    return closed ? qvFileStatus() : qvFileStatus(kQvFileIOError);
}

qvFileStatus LocalFileTransport::MakeDirectory() {
    const platform::FbxFsOutcome made = platform::FolderMake(SystemPath());
    return made == platform::FbxFsOutcome::kExists || made == platform::FbxFsOutcome::kDone
               ? Failure(made)
               : qvFileStatus(kQvFileIOError);
}

qvFileStatus LocalFileTransport::ReservedOperation() {
    return qvFileStatus(kQvFileFailedWithText, "This function is not implemented.");
}

qvFileStatus LocalFileTransport::MakeDirectories() {
    // An existing directory is success here, while MakeDirectory reports a taken name.
    if (IsDirectory()) return qvFileStatus();
    if (mPath.Length() > kLongestPath) return qvFileStatus(kQvFilePathTooLong);
    // The levels to make, found upwards from the parent by cutting at the
    // last separator until a directory exists or nothing is left to cut (a
    // separator first in the path cuts nothing); then made downwards. A
    // failure of a parent is the answer.
    FbxArray<uint32_t> cuts;
    qvString level(mPath);
    // For "a/b/c" with nothing there the cuts are 3 and 1: "a/b" is tried, then "a", which has no
    // separator left.
    for (uint32_t cut = LastSeparator(level); cut != kNoPos && cut != 0; cut = LastSeparator(level)) {
        level.Erase(cut);
        if (LocalFileTransport(level).IsDirectory()) break;
        if (cuts.Add(cut) < 0) return qvFileStatus(kQvFileFailedWithText, "Out of memory");
    }
    // The cuts were collected deepest first, so walking them backwards makes "a" before "a/b".
    for (int i = cuts.GetCount(); i-- > 0;) {
        LocalFileTransport parent(mPath.Substring(0, cuts[i]));
        qvFileStatus made = parent.MakeDirectory();
        if (!made.Succeeded()) return made;
    }
    return MakeDirectory();
}

qvFileStatus LocalFileTransport::List(FbxTypedArray& entries, bool fullPaths) {
    if (entries.GetType() != qvStringArrayType())
        return qvFileStatus(kQvFileFailedWithText, "The list is not an array of qvString");
    entries.Clear();
    qvString folder(mPath);
    // The separator is also needed for full paths, which put this folder before each name. An
    // empty path gets none, or it would turn into the root.
    if (!folder.IsEmpty() && !IsSeparator(folder.CharAt(folder.Length() - 1))) folder.Append(GetSeparator());
    if (folder.Length() > qvPath::MaxPathLength) return qvFileStatus(kQvFilePathTooLong);
    // Names come from the system as UTF-8 (UTF-16 on Windows), so every entry
    // listed can be opened again whatever the locale.
    platform::FolderScan* scan = platform::FolderScanOpen(folder.GetUtf8(), "*");
    if (!scan) return qvFileStatus(kQvFileIOError);
    qvFileStatus status;
    const char* name = nullptr;
    bool isFolder = false;
    while (status.Succeeded() && platform::FolderScanNext(scan, &name, &isFolder)) {
        qvString entry(name, qvEncodingUtf8);
        if (fullPaths) entry.Prepend(folder);
        // Finds text lost to a failed allocation: a name with bytes must give a non-empty entry,
        // and a full path must be longer than its folder.
        const size_t bytes = std::strlen(name);
        const bool whole = (bytes == 0 || !entry.IsEmpty()) && (!fullPaths || entry.Length() > folder.Length());
        if (!whole || !qvStringArrayPush(entries, entry)) status = qvFileStatus(kQvFileFailedWithText, "Out of memory");
    }
    platform::FolderScanClose(scan);
    // After a failure the caller gets an empty list, never part of a directory.
    if (!status.Succeeded()) entries.Clear();
    return status;
}

qvFileStatus LocalFileTransport::MoveTo(qvFileTransport& destination) {
    qvFileInfo mine;
    qvFileInfo theirs;
    qvFileStatus status = Stat(mine);
    if (!status.Succeeded()) return status;
    (void)destination.Stat(theirs);
    if (!mine.GetExists()) return qvFileStatus(kQvFileDoesNotExist);
    // Comparing the transport names limits the rename to two local paths. A destination of the
    // other kind is left to the general move.
    if (destination.GetName() == GetName() &&
        (!theirs.GetExists() || theirs.GetIsDirectory() == mine.GetIsDirectory())) {
        qvString target = destination.GetPath();
        if (platform::FileRename(SystemPath(), target.GetUtf8())) return qvFileStatus();
    }
    return qvFileTransport::MoveTo(destination);
}

qvFileStatus LocalFileTransport::Remove() {
    // The entry decides, not what a link leads to: a link goes as a link.
    FbxFileStatus entry;
    if (!platform::FileQueryNoFollow(SystemPath(), &entry)) return qvFileStatus(kQvFileIOError);
    // Folders and other entries need different calls, and only a folder can answer "not empty",
    // which keeps its own code so callers can tell it from other failures.
    if (entry.kind == FbxFileKind::kFolder) {
        const platform::FbxFsOutcome removed = platform::FolderRemove(SystemPath());
        if (removed == platform::FbxFsOutcome::kDone) return qvFileStatus();
        return qvFileStatus(removed == platform::FbxFsOutcome::kNotEmpty ? kQvFileDirectoryNotEmpty : kQvFileIOError);
    }
    return platform::EntryRemove(SystemPath()) == platform::FbxFsOutcome::kDone ? qvFileStatus()
                                                                               : qvFileStatus(kQvFileIOError);
}

bool LocalFileTransport::IsDirectory() {
    if (mDirectoryKnown) return mIsDirectory;
    qvString path(mPath);
    const bool root = (path.Length() == 1 && IsSeparator(path.CharAt(0))) || IsDriveRoot(path);
    // One trailing separator goes before the query, "/srv/" becoming "/srv"; a root would change
    // its meaning without it.
    if (!root && !path.IsEmpty() && IsSeparator(path.CharAt(path.Length() - 1))) path.Erase(path.Length() - 1);
    FbxFileStatus status;
    if (!platform::FileQuery(path.GetUtf8(), &status)) return false;
    // Only an answer from the system is kept. A path that could not be queried stays unknown, so
    // the same object can answer true once the directory is made.
    mDirectoryKnown = true;
    mIsDirectory = status.isFolder;
    return mIsDirectory;
}

bool LocalFileTransport::IsLink() {
    FbxFileStatus status;
    return platform::FileQueryNoFollow(SystemPath(), &status) && status.kind == FbxFileKind::kLink;
}

qvFileStatus LocalFileTransport::RemoveTree() {
    // A link is removed by itself, so the directory it leads to keeps its content.
    if (IsLink()) return Remove();
    if (platform::RemoveFolderTree(SystemPath(), kLongestTreePath)) return qvFileStatus();
    // Something stayed; the directory's own removal tells what.
    return Remove();
}

qvString LocalFileTransport::GetParentPath() const {
    // The separator stays with the parent: "a/b.txt" splits into "a/" and "b.txt".
    const uint32_t cut = LastSeparator(mPath);
    return cut == kNoPos ? qvString() : mPath.Substring(0, cut + 1);
}

qvString LocalFileTransport::GetFileName() const {
    const uint32_t cut = LastSeparator(mPath);
    return cut == kNoPos ? qvString() : mPath.Substring(cut + 1);
}

char16_t LocalFileTransport::GetSeparator() const { return qvPathSeparatorFor(mPath); }

qvString LocalFileTransport::GetName() const { return qvString(u"LocalFileTransport"); }

qvFileStatus LocalFileTransport::Stat(qvFileInfo& info) {
    qvFileStatus result;
    qvString longPath = GetLongPath(mPath, &result);
    // The long form serves the Windows system only; elsewhere it means nothing.
    const char* probed = kRootSlash ? SystemPath() : longPath.GetUtf8();
    const platform::FbxFileAccess access = platform::FileProbeAccess(probed);
    info.SetExists(access.exists);
    info.SetWritable(access.exists && access.writable);
    info.SetReadable(access.exists && access.readable);
    // A missing file is not a failed query: the access fields say no, while kind, times and size
    // keep what the caller had in them.
    if (!access.exists) return result;
    FbxFileStatus status;
    if (!platform::FileQuery(probed, &status)) return SystemCallFailed();
    info.SetIsDirectory(status.isFolder);
    info.SetIsFile(!status.isFolder);
    info.SetReserved(false);
    info.SetCreationTime(status.creationTime);
    info.SetModificationTime(status.modificationTime);
    // The size is limited to 32 bits: a 5 GB file reports 4,294,967,295, and a negative size
    // reports 0.
    info.SetSize(status.size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(status.size < 0 ? 0 : status.size));
    return result;
}

qvFileStatus LocalFileTransport::GetOwnerGroup(qvFileInfo& info) {
    // Set first, so both fields hold text even when the query fails.
    info.SetOwner("Unknown");
    info.SetGroup("Unknown");
    qvFileStatus failure(kQvFileFailedWithText, "Failed to query Owner/Group of %s", SystemPath());
    qvFileStatus result;
    qvString longPath = GetLongPath(mPath, &result);
    FbxString owner("Unknown");
    FbxString group("Unknown");
    if (!platform::FileOwnerNames(kRootSlash ? SystemPath() : longPath.GetUtf8(), owner, group)) return failure;
    info.SetOwner(owner.Buffer());
    info.SetGroup(group.Buffer());
    return result;
}

qvString LocalFileTransport::GetLongPath(const qvString& path, qvFileStatus* status) {
    if (status) *status = qvFileStatus();
    qvString normal = qvPath::Normalize(path, qvPath::NativeSeparator);
    const bool slashRooted = kRootSlash && normal.CharAt(0) == u'/';
    const bool unc = normal.CharAt(0) == u'\\' && normal.CharAt(1) == u'\\';
    // "C:a" does not count as absolute: it depends on the drive's current directory and goes
    // through FullPath.
    const bool absolute = slashRooted || unc || (normal.CharAt(1) == u':' && normal.CharAt(2) == u'\\');
    if (!absolute) {
        FbxString full;
        if (!platform::FullPath(normal.GetUtf8(), full)) {
            if (status) *status = SystemCallFailed();
            return normal;
        }
        normal = qvPath::Normalize(qvString(full.Buffer(), qvEncodingUtf8), qvPath::NativeSeparator);
        if (kRootSlash && normal.CharAt(0) == u'/') return normal;
    } else if (slashRooted) {
        return normal;
    }
    // "\\srv\share" becomes "\\?\UNC\srv\share", the prefix replacing its two backslashes, and
    // "C:\a" becomes "\\?\C:\a".
    if (normal.CharAt(0) == u'\\' && normal.CharAt(1) == u'\\') return qvString(u"\\\\?\\UNC\\") + normal.Substring(2);
    return qvString(u"\\\\?\\") + normal;
}

// ---------------------------------------------------------------------------

qvFileTransport* qvLocalFileTransportFactory::CreateTransport(const qvString& path) {
    const uint32_t colon = path.Find(u':');
    // The text before the first colon must be "file", so the colon of "C:\a" leaves that path
    // unchanged.
    if (colon != kNoPos && path.Substring(0, colon) == u"file") {
        qvString rest = path.Substring(colon + 1);
        uint32_t slashes = 0;
        while (slashes < rest.Length() && rest.CharAt(slashes) == u'/') ++slashes;
        // On POSIX "file:///srv/a" names the absolute path "/srv/a": one
        // slash stays unless a drive letter follows.
        const bool drive = rest.CharAt(slashes + 1) == u':';
        if (kRootSlash && slashes > 0 && !drive) --slashes;
        rest.Erase(0, slashes);
        return FbxConstructNew<LocalFileTransport>(rest);
    }
    return FbxConstructNew<LocalFileTransport>(path);
}

qvString qvFormatSystemError(int code) {
    char text[512];
    platform::ErrorText(code, text, sizeof(text));
    qvString message(text, qvEncodingLocal);
    // When there is no text, or it was lost in decoding, the message still carries the number.
    if (message.IsEmpty()) (void)message.Format(63, u"An unknown WIN32 error occurred: %d", code);
    return message;
}

qvString qvFormatSystemError() { return qvFormatSystemError(platform::LastError()); }

}  // namespace orvan
