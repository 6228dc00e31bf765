/*
 * Takes path texts apart, cleans, joins and compares them, and carries out folder and temporary
 * name work through the platform layer. A path is first sorted into one of four forms, which
 * decides its root, its separator and whether case counts. Cleaning splits the text into tokens
 * that point into it, resolves the ".." ones and writes a new text; full and relative paths build
 * on that. Functions that give a string answer an empty one on failure, so callers test for that
 * before going on. The temporary folder override is the one state shared between calls.
 */
#include "core/path.h"

#include <cstring>

#include "core/alloc.h"
#include "core/process_static.h"
#include "core/fbx_array.h"
#include "core/folder.h"
#include "core/platform/posix_file.h"
#include "core/platform/posix_path.h"
#include "core/platform/random.h"

namespace orvan {
namespace {

constexpr int kRemoveTreeMinLength = 2;
// Serves twice: as the longest path FbxPathRemoveFolderTree accepts and as the limit handed on to
// the platform call.
constexpr int kRemoveTreeMaxLength = 1000;
constexpr int kTempNameRandomChars = 10;
constexpr int kTempNameAttempts = 64;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

enum class PathForm { eRelative, eDrive, eServer, ePosix };

// The order of the tests decides: a doubled separator comes before the single '/', and '/' before
// the colon, so "/a:b" is ePosix while "a:b" is eDrive. A single leading '\' without a colon is
// eRelative.
PathForm Classify(const char* path) {
    if (!path || !*path) return PathForm::eRelative;
    if (IsSeparator(path[0]) && path[1] == path[0])
        return std::strchr(path, ':') ? PathForm::eDrive : PathForm::eServer;
    if (path[0] == '/') return PathForm::ePosix;
    if (std::strchr(path, ':')) return PathForm::eDrive;
    return PathForm::eRelative;
}

/// One component of a path text, pointing into that text.
struct Token {
    // Not terminated, so `length` must go with it; the text it points into has to outlive the
    // token.
    const char* start;
    int length;

    bool Is(const char* text) const {
        return static_cast<size_t>(length) == std::strlen(text) && std::memcmp(start, text, length) == 0;
    }
};

/// Splits on both separators, dropping empty components and "." ones. False
/// when the token list could not grow.
bool Split(const char* path, FbxArray<Token>& tokens) {
    // "a//b/./c" gives "a", "b", "c". The ".." components stay in the list, since only the caller
    // knows what they may remove.
    const char* p = path;
    while (*p) {
        while (IsSeparator(*p)) ++p;
        const char* start = p;
        while (*p && !IsSeparator(*p)) ++p;
        const Token token{start, static_cast<int>(p - start)};
        if (token.length == 0 || token.Is(".")) continue;
        if (tokens.Add(token) < 0) return false;
    }
    return true;
}

int LastSeparator(const char* path) {
    int last = -1;
    for (int i = 0; path[i]; ++i)
        if (IsSeparator(path[i])) last = i;
    return last;
}

/// Position of the dot that starts the extension, or -1.
int ExtensionDot(const char* path) {
    const char* dot = std::strrchr(path, '.');
    if (!dot) return -1;
    const int position = static_cast<int>(dot - path);
    // A dot before the last separator belongs to a folder name: "a.b/c" has no extension. In
    // ".profile" the dot at 0 lies after -1, so "profile" counts as one.
    return position > LastSeparator(path) ? position : -1;
}

bool EndsWithSeparator(const FbxString& text) {
    const int length = text.GetLen();
    return length > 0 && IsSeparator(text[length - 1]);
}

// Folds A to Z only; other bytes, those of UTF-8 sequences included, compare exactly.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool TokensEqual(const Token& a, const Token& b, bool caseMatters) {
    if (a.length != b.length) return false;
    for (int i = 0; i < a.length; ++i) {
        const char x = caseMatters ? a.start[i] : LowerAscii(a.start[i]);
        const char y = caseMatters ? b.start[i] : LowerAscii(b.start[i]);
        if (x != y) return false;
    }
    return true;
}

/// An absolute, cleaned form of `path` that keeps a trailing separator, so
/// that a path meant as a folder stays one.
FbxString AbsoluteKeepingFolder(const char* path) {
    FbxString full = FbxPathGetFullPath(path);
    const size_t length = path ? std::strlen(path) : 0;
    // Cleaning strips the trailing separator, and FolderOf would then cut off the last folder.
    // With it put back, "/a/b/" has the folder "/a/b" instead of "/a".
    if (!full.IsEmpty() && length > 0 && IsSeparator(path[length - 1]) && !EndsWithSeparator(full))
        full += Classify(full) == PathForm::ePosix ? '/' : '\\';
    return full;
}

/// The folder part of an absolute path; the root itself for a path that
/// sits right under a single '/', the current folder when there is none.
FbxString FolderOf(const char* path) {
    FbxString folder = FbxPathGetDirectory(path);
    if (folder.IsEmpty()) folder = Classify(path) == PathForm::ePosix ? "/" : FbxPathGetCurrentFolder().Buffer();
    return folder;
}

// The one string that the getter and the setter of the temporary folder share; empty means no
// override.
FbxString& TempFolderOverride() {
    static FbxProcessStatic<FbxString> sOverride;
    return sOverride.Get();
}

}  // namespace

// The separator itself is dropped, so "/a/b/" gives "/a/b", but "/a" gives an empty text, just as
// a bare "a" does. FolderOf tells those two apart.
FbxString FbxPathGetDirectory(const char* path) {
    if (!path) return FbxString();
    const int last = LastSeparator(path);
    return last < 0 ? FbxString() : FbxString(path, static_cast<size_t>(last));
}

FbxString FbxPathGetFileName(const char* path, bool keepExtension) {
    if (!path) return FbxString();
    const char* name = path + LastSeparator(path) + 1;
    if (!keepExtension) {
        // The search starts at the name, so dots in folder names do not matter; "a.tar.gz" loses
        // only ".gz".
        const char* dot = std::strrchr(name, '.');
        if (dot) return FbxString(name, static_cast<size_t>(dot - name));
    }
    return FbxString(name);
}

FbxString FbxPathGetExtension(const char* path) {
    if (!path) return FbxString();
    const int dot = ExtensionDot(path);
    return dot < 0 ? FbxString() : FbxString(path + dot + 1);
}

// The old dot goes with the old extension and none is added, so `extension` must bring its own:
// "a.txt" with ".bin" gives "a.bin", with "bin" it gives "abin".
FbxString FbxPathChangeExtension(const char* path, const char* extension) {
    if (!path) path = "";
    const int dot = ExtensionDot(path);
    FbxString result = dot < 0 ? FbxString(path) : FbxString(path, static_cast<size_t>(dot));
    result += extension;
    return result;
}

// Null is not relative, whereas an empty text is.
bool FbxPathIsRelative(const char* path) { return path && Classify(path) == PathForm::eRelative; }

FbxString FbxPathGetRoot(const char* path) {
    if (!path) return FbxString();
    switch (Classify(path)) {
        case PathForm::eDrive:
            // Classify found a colon, so the search cannot fail here. Upper case makes "c:\x" and
            // "C:\y" share the root "C:" when roots are compared.
            return FbxString(path, static_cast<size_t>(std::strrchr(path, ':') - path + 1)).Upper();
        case PathForm::eServer: {
            if (std::strlen(path) < 3) return FbxString();
            int separators = 0;
            for (int i = 0; path[i]; ++i)
                if (IsSeparator(path[i]) && ++separators == 4) return FbxString(path, static_cast<size_t>(i)).Upper();
            return FbxString(path).Upper();
        }
        case PathForm::ePosix:
            return FbxString("/");
        case PathForm::eRelative:
            break;
    }
    return FbxString();
}

namespace {

FbxString CleanPath(const char* path) {
    const PathForm form = Classify(path);
    FbxArray<Token> tokens;
    if (!Split(path, tokens)) return FbxString();

    int first = 0;
    // The first token holds the drive, such as "c:". Keeping it out of `kept` stops a ".." from
    // removing it.
    if (form == PathForm::eDrive && tokens.GetCount() > 0) first = 1;
    FbxArray<Token> kept;
    int leading = 0;
    for (int i = first; i < tokens.GetCount(); ++i) {
        // A ".." cancels the component kept before it, or is counted when none is left:
        // "a/../../b" ends with one leading ".." and "b", giving "..\b".
        if (tokens[i].Is("..")) {
            if (kept.GetCount() > 0) kept.RemoveLast();
            else ++leading;
        } else if (kept.Add(tokens[i]) < 0) {
            return FbxString();
        }
    }

    FbxString result;
    // Every form but ePosix is written with '\', relative paths too: "a/b" becomes "a\b".
    const char separator = form == PathForm::ePosix ? '/' : '\\';
    switch (form) {
        case PathForm::eDrive:
            if (first == 1) result.AppendBuffer(static_cast<size_t>(tokens[0].length), tokens[0].start);
            result += '\\';
            break;
        case PathForm::eServer: result = "\\\\"; break;
        case PathForm::ePosix: result = "/"; break;
        case PathForm::eRelative: break;
    }
    if (form != PathForm::eRelative) {
        // An absolute path that climbs above its root names nothing.
        if (leading > 0) return FbxString();
        // A bare root returns here, before the last character is cut, so "/" and "c:\" keep their
        // separator.
        if (kept.GetCount() == 0) return result;
    }
    for (int i = 0; i < leading; ++i) result += "..\\";
    for (int i = 0; i < kept.GetCount(); ++i) {
        result.AppendBuffer(static_cast<size_t>(kept[i].length), kept[i].start);
        result += separator;
    }
    const int length = result.GetLen();
    // Each component was written with a separator after it, so the last one is surplus.
    if (length > 0 && (leading > 0 || kept.GetCount() > 0)) result = result.Left(length - 1);
    return result;
}

}  // namespace

FbxString FbxPathClean(const char* path) {
    if (!path) return FbxString();
    // A refused allocation can drop the root and leave a relative path that
    // names a file in the current folder: such a path names nothing.
    const uint64_t failures = FbxAllocationFailureCount();
    FbxString result = CleanPath(path);
    // CleanPath checks the growth of its token lists but not that of its string, so the failure
    // count is compared to notice a text cut short.
    if (FbxAllocationFailureCount() != failures) return FbxString();
    return result;
}

// Null and empty paths give the current folder. Absolute paths are only cleaned, without asking
// for the current folder.
FbxString FbxPathGetFullPath(const char* path) {
    if (!path) path = "";
    if (!FbxPathIsRelative(path)) return FbxPathClean(path);
    FbxString full;
    if (!platform::CurrentFolder(full)) return FbxString();
    // Either separator will do, because cleaning splits on both and writes the one that fits the
    // form: "/home" and "x" still give "/home/x".
    if (!EndsWithSeparator(full)) full += '\\';
    full += path;
    return FbxPathClean(full);
}

FbxString FbxPathJoin(const char* folder, const char* name, bool clean) {
    if (!name) name = "";
    if (!folder) folder = "";
    FbxString result;
    // An absolute name replaces the folder altogether, and an empty folder adds no separator that
    // would turn the name into an absolute one.
    if (!FbxPathIsRelative(name) || !*folder) {
        result = name;
    } else {
        result = folder;
        if (!EndsWithSeparator(result)) result += '/';
        result += name;
    }
    return clean ? FbxPathClean(result) : result;
}

// Starts from the folder part of `from`: "/a/b/x" to "/a/c/y" gives "../c/y". To be taken as a
// folder itself, a path must end with a separator. Paths with different roots have no relative
// form, so the absolute target is returned.
FbxString FbxPathGetRelativePath(const char* from, const char* to) {
    const FbxString absFrom = AbsoluteKeepingFolder(from);
    const FbxString absTo = AbsoluteKeepingFolder(to);
    if (absFrom.IsEmpty() || absTo.IsEmpty()) return FbxString();
    const FbxString root = FbxPathGetRoot(absTo);
    if (FbxPathGetRoot(absFrom) != root) return absTo;

    // Case only matters on this system's own paths; drive and server paths
    // name folders of systems that ignore it.
    const bool caseMatters = Classify(absTo) == PathForm::ePosix;
    const FbxString folderFrom = FolderOf(absFrom);
    const FbxString folderTo = FolderOf(absTo);
    const int rootLength = root.GetLen();
    FbxArray<Token> partsFrom;
    FbxArray<Token> partsTo;
    // Skipping the root by its length leaves only folder names to compare. The length test keeps
    // the offset inside the text: the folder of "\\srv\share" is "\\srv", shorter than its root.
    if (folderFrom.GetLen() < rootLength || folderTo.GetLen() < rootLength ||
        !Split(folderFrom.Buffer() + rootLength, partsFrom) || !Split(folderTo.Buffer() + rootLength, partsTo))
        return FbxString();

    int common = 0;
    while (common < partsFrom.GetCount() && common < partsTo.GetCount() &&
           TokensEqual(partsFrom[common], partsTo[common], caseMatters))
        ++common;
    FbxString result;
    // One step up for each folder of `from` beyond the common part, then down into what remains of
    // `to`.
    for (int i = common; i < partsFrom.GetCount(); ++i) result += "../";
    for (int i = common; i < partsTo.GetCount(); ++i) {
        result.AppendBuffer(static_cast<size_t>(partsTo[i].length), partsTo[i].start);
        result += '/';
    }
    // Empty when the target ends with a separator, so the result then ends with '/' or is empty;
    // FbxPathGetRelativeFilePath relies on this to append the name.
    result += FbxPathGetFileName(absTo, true);
    return result;
}

// Relates the two folders and adds the file name afterwards: "/a/b/" and "/a/c.txt" give "../" and
// then "../c.txt". The trailing separator of `folder` is what makes "b" count as a folder.
FbxString FbxPathGetRelativeFilePath(const char* folder, const char* file) {
    if (!file) file = "";
    FbxString fileFolder = FolderOf(file);
    if (!EndsWithSeparator(fileFolder)) fileFolder += '/';
    const FbxString relative = FbxPathGetRelativePath(folder, fileFolder);
    // Between paths of this system's own form (or relative to its current
    // folder) the name keeps '/' (cleaning would give a relative name '\'),
    // so that this system can open it.
    const auto own = [](const char* path) {
        const PathForm form = Classify(path);
        return form == PathForm::ePosix || form == PathForm::eRelative;
    };
    if (own(file) && own(folder))
        return relative + FbxPathGetFileName(file, true);
    return FbxPathJoin(relative, FbxPathGetFileName(file, true), true);
}

bool FbxPathIsDirectory(const char* path) {
    // Null, and paths that climb above their root, clean to an empty text and answer false without
    // a query.
    const FbxString cleaned = FbxPathClean(path);
    FbxFileStatus status;
    return !cleaned.IsEmpty() && platform::FileQuery(cleaned, &status) && status.isFolder;
}

// True for folders as well as files, which the folder creation below depends on.
bool FbxPathFileExists(const char* path) { return path && platform::FileQuery(path, nullptr); }

bool FbxPathCreateFolderTree(const char* path) {
    if (!path || !*path) return false;
    const FbxString full = FbxPathGetFullPath(path);
    if (full.IsEmpty()) return false;
    if (FbxPathFileExists(full)) return true;

    // Every missing prefix is made with an absolute path: changing the
    // current folder would disturb the host's other threads.
    const char* text = full.Buffer();
    int start = 0;
    switch (Classify(text)) {
        case PathForm::eDrive: {
            const char* colon = std::strchr(text, ':');
            // Moves past the drive and its separator, so the root is not created: in "c:\a\b" the
            // scan starts at 3, and the first prefix made is "c:\a\".
            start = static_cast<int>(colon - text) + 1;
            while (text[start] && !IsSeparator(text[start])) ++start;
            if (text[start]) ++start;
            break;
        }
        case PathForm::eServer: start = 2; break;
        case PathForm::ePosix: start = 1; break;
        case PathForm::eRelative: break;
    }
    for (int i = start; text[i]; ++i) {
        if (!IsSeparator(text[i])) continue;
        const FbxString prefix = full.Left(i + 1);
        if (!FbxPathFileExists(prefix) && !platform::FolderCreate(prefix)) return false;
    }
    // The cleaned path has no separator after its last component, so the loop leaves that one to
    // this call.
    return platform::FolderCreate(full);
}

bool FbxPathRemoveFolderTree(const char* path) {
    if (!path) return false;
    const size_t length = std::strlen(path);
    // Refuses one-character paths such as "/" and "." before anything is removed.
    if (length < static_cast<size_t>(kRemoveTreeMinLength) || length > static_cast<size_t>(kRemoveTreeMaxLength))
        return false;
    return platform::RemoveFolderTree(path, kRemoveTreeMaxLength);
}

bool FbxPathIsFolderEmpty(const char* path) {
    FbxFolder folder;
    // A folder that cannot be opened also counts as empty, so true does not prove that it exists.
    if (!folder.Open(path)) return true;
    // Every entry counts, the first one too: listing order is not fixed.
    do {
        const FbxString name = folder.GetEntryName();
        if (name != "." && name != "..") return false;
    } while (folder.Next());
    return true;
}

FbxString FbxPathGetTempFolder() {
    const FbxString& override = TempFolderOverride();
    return override.IsEmpty() ? platform::TempFolder() : override;
}

// Setting an empty text brings the platform's own temporary folder back.
void FbxPathSetTempFolder(const char* folder) { TempFolderOverride() = folder; }

// Only finds a name that nothing bears yet; the file is not created. An empty result means that
// random bytes were refused or that every attempt hit an existing name.
FbxString FbxPathGetTempFileName(const char* folder, const char* prefix) {
    FbxString base = folder && *folder ? FbxString(folder) : FbxPathGetTempFolder();
    if (!EndsWithSeparator(base)) base += '/';
    base += prefix;
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        unsigned char random[kTempNameRandomChars];
        if (!FbxPlatformRandomBytes(random, sizeof(random))) return FbxString();
        FbxString name = base;
        // The subtraction leaves out the terminator, so indexes run from 0 to 35: a byte of 37
        // picks index 1, 'b'.
        for (unsigned char r : random) name += kAlphabet[r % (sizeof(kAlphabet) - 1)];
        if (!FbxPathFileExists(name)) return name;
    }
    return FbxString();
}

// Unlike FbxPathGetTempFileName, this creates what it names; `base` is only the start of the path,
// and `made` receives the one the platform created.
FbxString FbxPathCreateUniqueFolder(const char* folder, const char* prefix) {
    FbxString base = folder && *folder ? FbxString(folder) : FbxPathGetTempFolder();
    if (base.IsEmpty()) return FbxString();
    if (!EndsWithSeparator(base)) base += '/';
    base += prefix ? prefix : "";
    FbxString made;
    return platform::FolderCreateUnique(base, made) ? made : FbxString();
}

FbxString FbxPathGetCurrentFolder() {
    FbxString folder;
    return platform::CurrentFolder(folder) ? folder : FbxString();
}

bool FbxPathSetCurrentFolder(const char* path) { return platform::SetCurrentFolder(path); }

FbxString FbxPathGetApplicationFolder() {
    FbxString executable;
    if (!platform::ExecutablePath(executable)) return FbxString();
    FbxString folder = FbxPathGetDirectory(executable);
    // The directory comes without its separator, so one is added for callers to append a name:
    // "/opt/x/tool" gives "/opt/x/".
    folder += '/';
    return folder;
}

}  // namespace orvan
