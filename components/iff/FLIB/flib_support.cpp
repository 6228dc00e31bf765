/*
 * Finds files, programs and drivers by trying folders in order, and supplies helpers for file
 * names, temporary files and file status. Searches run over the lists in gSearch, whose folder
 * names end in '/' so that a file name can be appended directly; a program search swaps the PATH
 * list in for a moment. FlibFindForReading reports through the library's error state, while
 * FlibAccess and FlibStat set only errno. No lock guards gSearch, so callers must not search and
 * change lists at the same time.
 */
#include "components/iff/FLIB/flib_support.h"

#include <errno.h>

#include <cstring>

#include "components/iff/FLIB/flib_core.h"
#include "core/alloc.h"
#include "core/process_static.h"
#include "core/path.h"
#include "core/platform/posix_file.h"
#include "core/platform/posix_fs.h"
#include "core/platform/posix_path.h"
#include "core/platform/posix_process.h"
#include "core/platform/posix_sync.h"

namespace orvan {
namespace {

/// The library's search state: the current list, whether a hit moves to the
/// front, and the PATH list, made once.
struct SearchState {
    // Null means that names are looked up just as they are given.
    FlibSearchList* mCurrent;
    bool mMostRecentFirst;
    FlibSearchList* mPathList;
    // Set before the list is made, so a failed attempt is not repeated.
    bool mPathListMade;
};
SearchState gSearch = {nullptr, false, nullptr, false};

/// The fixed system folders of the library's folder list, in order. They
/// come after the current folder and the user's and environment's folders.
constexpr const char* kFixedRoots[] = {"/usr/lib/flib/", "/usr/lib/kvelt/", "/usr/local/kvelt/lib/",
                                       "/usr/local/zud/lib/"};
/// The same with "drivers": the only folders drivers are looked for in.
constexpr const char* kDriverFolders[] = {"/usr/lib/flib/drivers/", "/usr/lib/kvelt/drivers/",
                                          "/usr/local/kvelt/lib/drivers/", "/usr/local/zud/lib/drivers/"};

FlibSearchList* NewList(uint32_t flags) {
    FlibSearchList* list = static_cast<FlibSearchList*>(FbxMalloc(sizeof(FlibSearchList)));
    if (!list) {
        FlibSetError(kFlibNoMemory);
        return nullptr;
    }
    FlibListInit(&list->mList);
    list->mFlags = flags;
    return list;
}

// Tab and ';' separate in every list. An extra of '\0' stands for no further separator; the PATH
// list passes the platform's own.
bool IsEntrySeparator(char c, char extra) {
    return c == '\t' || c == ';' || (extra && c == extra);
}

/// Adds the entries of `text`, each ending with one '/'. Empty entries are
/// skipped: they would name the root folder.
void AddEntries(FlibSearchList* list, const char* text, char extraSeparator) {
    // A null list is accepted, so callers can pass on the result of NewList unchecked. As an
    // example, "/a//;;b" adds "/a/" and "b/".
    if (!list || !text) return;
    const char* at = text;
    while (*at) {
        const char* end = at;
        while (*end && !IsEntrySeparator(*end, extraSeparator)) ++end;
        size_t length = static_cast<size_t>(end - at);
        // An entry that is too long is left out with an error set, but the entries after it are
        // still added.
        if (length > kFlibMaxSearchEntry) {
            FlibSetSystemError(ENAMETOOLONG);
        } else if (length > 0) {
            while (length > 1 && at[length - 1] == '/') --length;
            // "/" and "///" both shrink to a single '/', which must not get a second one.
            const bool root = length == 1 && at[0] == '/';
            FlibNode* node = static_cast<FlibNode*>(FbxMalloc(sizeof(FlibNode)));
            // Two bytes more than the entry: one for the closing '/' and one for the terminator.
            char* name = static_cast<char*>(FbxMalloc(length + 2));
            if (!node || !name) {
                FbxFree(node);
                FbxFree(name);
                FlibSetError(kFlibNoMemory);
                return;
            }
            std::memcpy(name, at, length);
            if (!root) name[length++] = '/';
            name[length] = '\0';
            node->mValue = 0;
            node->mName = name;
            FlibListAddTail(&list->mList, node);
        }
        // Steps over the separator, but stays on the terminator so that the loop ends.
        at = *end ? end + 1 : end;
    }
}

void ReleaseList(FlibSearchList* list) {
    if (!list) return;
    FlibListReleaseNodes(&list->mList);
    FbxFree(list);
}

/// Makes `list` current; the one it replaces goes unless its creator owns it.
void Replace(FlibSearchList* list) {
    // Setting the current list again must not release it, hence the comparison with the previous
    // one.
    FlibSearchList* previous = gSearch.mCurrent;
    gSearch.mCurrent = list;
    if (previous && previous != list && !(previous->mFlags & kFlibSearchListOwned)) ReleaseList(previous);
}

/// 0 when `path` can be opened with `mode` and is not a folder, else the
/// system error number that tells why not.
int CandidateError(const char* path, const char* mode) {
    // The mode must not be empty, as its second character is read: "r+" also requires write
    // access.
    const platform::FbxFileAccess access = platform::FileProbeAccess(path);
    if (!access.exists) return ENOENT;
    if (!access.readable || (mode[1] == '+' && !access.writable)) return EACCES;
    // A trailing separator (but a drive's) does not count for the status.
    FbxString query(path);
    // "dir/" is queried as "dir", while "C:/" keeps its separator because without it the name
    // would no longer mean the drive's root.
    while (query.GetLen() > 1 && (query[query.GetLen() - 1] == '/' || query[query.GetLen() - 1] == '\\') &&
           !(query.GetLen() == 3 && query[1] == ':'))
        query = query.Left(query.GetLen() - 1);
    FbxFileStatus status;
    // Cleared so that a number left by an earlier call is not taken for the reason of this
    // failure.
    errno = 0;
    if (!platform::FileQuery(query, &status)) return errno ? errno : ENOENT;
    return status.isFolder ? EISDIR : 0;
}

// A null buffer counts as success, which lets callers ask for only some of the parts. The size
// includes the terminator, so "abc" needs 4.
bool PutText(char* out, size_t size, const char* text, size_t length) {
    if (!out) return true;
    if (length + 1 > size) return false;
    std::memcpy(out, text, length);
    out[length] = '\0';
    return true;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

/// A dot that starts a frame part: followed by a digit, by ',' or by '-'
/// and a digit.
bool StartsFrame(const char* dot) {
    // The third character is read only after a '-', so the test never passes the terminator. ".5",
    // ".,x" and ".-3" start a frame; ".tif" does not.
    return IsDigit(dot[1]) || dot[1] == ',' || (dot[1] == '-' && IsDigit(dot[2]));
}

struct Directories {
    FbxString mGraph;
    FbxString mProj;
    // True once the value is settled, by a caller or from the environment; after that the
    // environment is not read again.
    bool mGraphTaken = false;
    bool mProjTaken = false;
};
Directories& TheDirectories() {
    static FbxProcessStatic<Directories> directories;
    return directories.Get();
}

// The variable is read at the first request only, so later changes to it do not show. Without a
// value the current folder is used.
const FbxString& TakeSetting(FbxString& value, bool& taken, const char* variable) {
    if (!taken) {
        if (!platform::EnvironmentValue(variable, value)) value = ".";
        taken = true;
    }
    return value;
}

}  // namespace

// The owned flag keeps the list alive when another one becomes current, so the creator must
// release it with FlibReleaseSearchList. Null text gives an empty list.
FlibSearchList* FlibNewSearchList(const char* text) {
    FlibSearchList* list = NewList(kFlibSearchListOwned);
    AddEntries(list, text, '\0');
    return list;
}

// Entries go to the end of the current list, even when that list belongs to a caller.
void FlibAddSearchPath(const char* text) {
    if (!gSearch.mCurrent) gSearch.mCurrent = NewList(0);
    AddEntries(gSearch.mCurrent, text, '\0');
}

// The new list is made first, so the current one stays in use when there is no memory for it.
void FlibSetSearchPath(const char* text) {
    FlibSearchList* list = NewList(0);
    if (!list) return;
    AddEntries(list, text, '\0');
    Replace(list);
}

void FlibUseSearchList(FlibSearchList* list) {
    Replace(list);
}

// Releases nothing, whatever the flags say: the caller takes charge of the returned list and
// usually swaps it back.
FlibSearchList* FlibSwapSearchList(FlibSearchList* list) {
    FlibSearchList* previous = gSearch.mCurrent;
    gSearch.mCurrent = list;
    return previous;
}

// The pointers in gSearch are cleared first, so that no later search walks a released list.
void FlibReleaseSearchList(FlibSearchList* list) {
    if (!list) return;
    if (gSearch.mCurrent == list) gSearch.mCurrent = nullptr;
    if (gSearch.mPathList == list) gSearch.mPathList = nullptr;
    ReleaseList(list);
}

void FlibSetMostRecentFirst(int flag) {
    gSearch.mMostRecentFirst = flag != 0;
}

const char* FlibFindForReading(const char* name, const char* mode) {
    if (!name || !*name) {
        FlibSetError(kFlibBadName);
        return nullptr;
    }
    if (!mode || mode[0] != 'r') {
        FlibSetError(kFlibBadMode);
        return nullptr;
    }
    FlibSearchList* list = gSearch.mCurrent;
    const bool asGiven = !list || name[0] == '0' || name[0] == '/' || name[0] == '\\' || name[1] == ':';
    if (asGiven) {
        const int error = CandidateError(name, mode);
        if (error) {
            FlibSetSystemError(error);
            return nullptr;
        }
        // An empty prefix, so the caller can join prefix and name in the same way as after a list
        // search.
        return "";
    }
    int last = ENOENT;
    bool denied = false;
    for (FlibNode* node = list->mList.mFirst; node; node = node->mNext) {
        FbxString candidate(node->mName);
        candidate += name;
        const int error = CandidateError(candidate, mode);
        if (error == 0) {
            gFlibState.mSystemError = 0;
            // Relinking the node during the walk does no harm, because the function returns right
            // after it. A node that is already first is left alone.
            if (gSearch.mMostRecentFirst && node != list->mList.mFirst) {
                FlibListUnlink(&list->mList, node);
                FlibListAddHead(&list->mList, node);
            }
            return node->mName;
        }
        if (error == EPERM) denied = true;
        last = error;
    }
    FlibSetSystemError(denied ? EPERM : last);
    return nullptr;
}

// Only the first word of the command line is looked for, and the answer is its folder. The test is
// for read access; permission to execute is not looked at.
const char* FlibFindProgram(const char* commandLine) {
    if (!commandLine) {
        FlibSetError(kFlibBadName);
        return nullptr;
    }
    if (!gSearch.mPathListMade) {
        gSearch.mPathListMade = true;
        FbxString path;
        gSearch.mPathList = NewList(kFlibSearchListOwned);
        if (platform::EnvironmentValue("PATH", path))
            AddEntries(gSearch.mPathList, path, platform::PathListSeparator());
    }
    size_t length = 0;
    while (commandLine[length] && commandLine[length] != ' ' && commandLine[length] != '\t') ++length;
    const FbxString word(commandLine, length);
    if (!gSearch.mPathList) return nullptr;
    // Borrows the ordinary search by making the PATH list current. The swap back must happen on
    // each way out, or later file searches would run over PATH.
    FlibSearchList* previous = FlibSwapSearchList(gSearch.mPathList);
    const char* found = FlibFindForReading(word, "r");
    FlibSwapSearchList(previous);
    return found;
}

// Answers one of the constant folder names, so there is nothing to release. A word that is a path
// gives null without setting an error.
const char* FlibFindDriver(const char* word) {
    if (!word || !*word) {
        FlibSetError(kFlibBadName);
        return nullptr;
    }
    // A driver is a program name, never a path; and the fixed folders mean
    // nothing on a system whose programs are not kept under the root.
    if (std::strpbrk(word, "/\\:") || !std::strcmp(word, ".") || !std::strcmp(word, "..") ||
        !platform::SystemProgramFolders()[0])
        return nullptr;
    for (const char* folder : kDriverFolders) {
        FbxString candidate(folder);
        candidate += word;
        FbxFileStatus status;
        if (!platform::FileProbeAccess(candidate).exists || !platform::FileQuery(candidate, &status)) continue;
        // A file that its group or others may write is passed over and the next folder is tried:
        // 0755 & 0022 is 0, but 0775 & 0022 is 0020.
        if (status.isRegular && !(status.permissions & 0022)) return folder;
    }
    return nullptr;
}

int FlibLibraryDirectories(char* buffer, size_t size, const char* subfolder) {
    const FbxString n(subfolder ? subfolder : "");
    FbxString home, flib, kvelt;
    platform::EnvironmentValue("HOME", home);
    platform::EnvironmentValue("FLIB", flib);
    platform::EnvironmentValue("KVELT", kvelt);
    const FbxString graph(FlibGetDirectories(nullptr));
    FbxString text(".");
    const FbxString entries[] = {home + "/.flib/" + n, home + "/.kvelt/" + n, graph + "/flib/" + n,
                                 graph + "/kvelt/" + n, flib + "/" + n,       kvelt + "/" + n};
    for (const FbxString& entry : entries) text += ";" + entry;
    for (const char* root : kFixedRoots) text += ";" + FbxString(root) + n;
    // PutText accepts a null buffer, so that case is tested here. The result excludes the
    // terminator, so the buffer needs one byte more than the length returned.
    if (!buffer || !PutText(buffer, size, text.Buffer(), text.GetLen())) {
        FlibSetSystemError(ENAMETOOLONG);
        return -1;
    }
    return static_cast<int>(text.GetLen());
}

FbxString FlibTempDirectory() {
    static FbxProcessStatic<FbxString> held;
    FbxString& folder = held.Get();
    // The folder is chosen once and then kept, so a later change of FLTMPDIR has no effect.
    if (folder.IsEmpty()) {
        FbxString chosen;
        if (platform::EnvironmentValue("FLTMPDIR", chosen) && !chosen.IsEmpty()) {
            if (chosen[chosen.GetLen() - 1] != '/') chosen += '/';
        } else {
            chosen = platform::TempFolder();
        }
        folder = chosen;
    }
    return folder;
}

// Claims the name by creating an empty file and leaving it in place, so that no one else gets the
// same name. The caller writes over it or removes it.
int FlibTempName(char* buffer, size_t size, const char* prefix) {
    const FbxString folder = FlibTempDirectory();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const FbxString name = FbxPathGetTempFileName(folder, prefix ? prefix : "");
        if (name.IsEmpty()) break;
        bool taken = false;
        std::FILE* file = platform::FileCreateExclusive(name, &taken);
        if (!file) {
            // Only a name that already exists is worth another try; other failures would just
            // repeat.
            if (taken) continue;
            FlibSetSystemError(errno ? errno : EIO);
            return -1;
        }
        std::fclose(file);
        if (!buffer || !PutText(buffer, size, name.Buffer(), name.GetLen())) {
            // The caller never learns this name, so the file would otherwise be left behind.
            platform::FileRemove(name);
            FlibSetSystemError(ENAMETOOLONG);
            return -1;
        }
        return 0;
    }
    FlibSetSystemError(EEXIST);
    return -1;
}

// Answers the bytes written; fewer than length means a failure, whose number is in the system
// error.
int64_t FlibWriteAll(int descriptor, const void* data, int64_t length) {
    const char* bytes = static_cast<const char*>(data);
    int64_t done = 0;
    while (done < length) {
        const int64_t wrote = platform::DescriptorWrite(descriptor, bytes + done, static_cast<size_t>(length - done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            FlibSetSystemError(wrote < 0 && errno ? errno : EIO);
            break;
        }
        done += wrote;
    }
    return done;
}

// The frame and the extension may come in either order: "img.0001.tif" and "img.tif.0001" both
// give base "img", frame "0001" and extension "tif". A missing part becomes an empty text, and a
// null buffer skips its part.
int FlibSplitFileName(const char* path, char* base, size_t baseSize, char* extension, size_t extensionSize,
                      char* frame, size_t frameSize) {
    if (!path) path = "";
    const char* file = std::strrchr(path, '/');
    if (!file) file = std::strrchr(path, '\\');
    file = file ? file + 1 : path;
    const size_t length = std::strlen(file);
    const char* frameDot = nullptr;
    const char* extensionDot = nullptr;
    for (const char* c = file; *c; ++c)
        if (*c == '.' && StartsFrame(c)) {
            frameDot = c;
            break;
        }
    // Numeric dot-parts at the end are passed over: the extension is the
    // last dot-part that does not start a frame.
    for (const char* c = file + length; c > file;)
        if (*--c == '.' && !StartsFrame(c)) {
            extensionDot = c;
            break;
        }
    const char* end = file + length;
    const char* baseEnd = end;
    if (frameDot) baseEnd = frameDot;
    if (extensionDot && extensionDot < baseEnd) baseEnd = extensionDot;
    // Whichever of the two parts comes first ends at the dot of the other, and the later one runs
    // to the end of the name.
    const char* frameEnd = extensionDot && frameDot && extensionDot > frameDot ? extensionDot : end;
    const char* extensionEnd = end;
    if (extensionDot && frameDot && frameDot > extensionDot) extensionEnd = frameDot;
    // Stops at the first part that does not fit, so the buffers before it may already be filled
    // when -1 is returned.
    const bool fits =
        PutText(base, baseSize, file, static_cast<size_t>(baseEnd - file)) &&
        (frameDot ? PutText(frame, frameSize, frameDot + 1, static_cast<size_t>(frameEnd - frameDot - 1))
                  : PutText(frame, frameSize, "", 0)) &&
        (extensionDot ? PutText(extension, extensionSize, extensionDot + 1,
                                static_cast<size_t>(extensionEnd - extensionDot - 1))
                      : PutText(extension, extensionSize, "", 0));
    if (!fits) {
        FlibSetSystemError(ENAMETOOLONG);
        return -1;
    }
    return 0;
}

// Looks at each dot-part, not just the last, so "a.tif.0001" has the extension "tif". Names that
// stand for pipes have none.
int FlibHasExtension(const char* name, const char* extension) {
    if (!name || !extension || name[0] == '|' || !std::strncmp(name, "pipe:", 5)) return 0;
    const size_t length = std::strlen(extension);
    for (const char* dot = std::strchr(name, '.'); dot; dot = std::strchr(dot + 1, '.')) {
        if (std::strncmp(dot + 1, extension, length) != 0) continue;
        // The part must end here: "a.tiff" matches the first three letters of "tif", but the 'f'
        // that follows rules it out.
        const char after = dot[1 + length];
        if (after == '\0' || after == ',' || after == '.') return 1;
    }
    return 0;
}

// The mode bits are those of access(): 4 for reading and 2 for writing. Other bits are not tested,
// so 0 asks only whether the name exists.
int FlibAccess(const char* name, int mode) {
    if (!name || !*name) {
        errno = ENOENT;
        return -1;
    }
    const platform::FbxFileAccess access = platform::FileProbeAccess(name);
    if (!access.exists) {
        errno = ENOENT;
        return -1;
    }
    if (((mode & 4) && !access.readable) || ((mode & 2) && !access.writable)) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

int FlibStat(const char* name, FbxFileStatus* status) {
    FbxFileStatus ignored;
    errno = 0;
    if (name && *name && platform::FileQuery(name, status ? status : &ignored)) return 0;
    if (!errno) errno = ENOENT;
    return -1;
}

// A null argument leaves that setting as it is. A value given here wins over the environment, even
// before the first request.
void FlibSetDirectories(const char* graph, const char* proj) {
    Directories& directories = TheDirectories();
    if (graph) {
        directories.mGraph = graph;
        directories.mGraphTaken = true;
    }
    if (proj) {
        directories.mProj = proj;
        directories.mProjTaken = true;
    }
}

// The pointers lead into the shared strings, so copy the text if it must outlast a later
// FlibSetDirectories.
const char* FlibGetDirectories(const char** proj) {
    Directories& directories = TheDirectories();
    if (proj) *proj = TakeSetting(directories.mProj, directories.mProjTaken, "PROJ").Buffer();
    return TakeSetting(directories.mGraph, directories.mGraphTaken, "GRAPH").Buffer();
}

void FlibSleep(uint32_t milliseconds) {
    platform::Sleep(milliseconds);
}

}  // namespace orvan
