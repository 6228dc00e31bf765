#pragma once

// Paths in one normal form, split into root, directory, file name, base name
// and extension. Windows forms (drive letters, UNC names, '\') follow their
// own rules on every platform; on POSIX builds a path that begins with '/'
// is absolute and keeps '/' as its separator, '\' counting as one too.

#include <cstdint>

#include "components/qv/qv_string.h"
#include "core/typed_array.h"

namespace orvan {

/// Whether this system's paths may begin with '/' and then keep '/' as
/// their separator (POSIX builds).
#if defined(_WIN32)
constexpr bool kQvSlashRootedPaths = false;
#else
constexpr bool kQvSlashRootedPaths = true;
#endif

/// The separator `text` keeps: '/' when it is a path of this system that
/// begins with '/', else `separator`.
char16_t qvPathSeparatorFor(const qvString& text, char16_t separator = u'\\');

/// The parts of one path text; owned by the qvPath that built it.
class qvPathParts {
public:
    qvPathParts(const qvString& path, char16_t separator);

    /// A new record from the allocation hooks, null when none came; give it
    /// back with Release, which ignores null.
    static qvPathParts* Create(const qvString& path, char16_t separator);
    static void Release(qvPathParts* parts);

    const qvString* mPath;  // not owned
    qvString mRoot;
    qvString mDirectory;
    qvString mFileName;
    qvString mBaseName;
    qvString mExtension;
    char16_t mSeparator;
};

/// A path held in normal form. The parts are a cache built on the first part
/// query and dropped by every change; the references the queries return stay
/// valid until the path changes.
class qvPath {
public:
    static constexpr char16_t NativeSeparator = u'\\';
    static constexpr uint32_t MaxPathLength = 260;

    qvPath();
    explicit qvPath(const qvString& path, char16_t separator = NativeSeparator);
    /// Local narrow text, decoded, then normalised with `separator`.
    qvPath(const char* path, char separator);
    qvPath(const qvNarrowString& path, char separator);
    /// The join of the two texts (see Join).
    qvPath(const qvPath& first, const qvPath& second);
    qvPath(const qvString& first, const qvString& second);
    qvPath(const qvPath& other);
    qvPath& operator=(const qvPath& other);
    qvPath& operator=(const qvString& path);
    virtual ~qvPath();

    /// Normalises `path` with this path's separator.
    void SetPath(const qvString& path);
    /// The normalised text.
    const qvString& GetText() const { return mPath; }

    /// Drive ("C:") or UNC root ("\\server\share"), else empty.
    const qvString& GetRoot();
    /// The directory, root included.
    const qvString& GetDirectory();
    const qvString& GetFileName();
    /// The file name without its extension.
    const qvString& GetBaseName();
    /// The extension without its dot.
    const qvString& GetExtension();
    /// A new array (from the allocation hooks; the caller gives it back with
    /// FbxDestroyAndFree) of root, directory, file name, base name and
    /// extension; null when it cannot be made whole.
    FbxTypedArray* GetParts();

    /// The normal form of `text`: separators unified and never doubled (but
    /// for a UNC start), no trailing separator but on a root, ".." segments
    /// resolved where a name stands before them.
    static qvString Normalize(const qvString& text, char16_t separator);

    /// Sets the path to the join of two texts: `second` after `first` with a
    /// '\' between (none after a bare drive), then doubled separators, a
    /// trailing one and ".." segments dealt with as Normalize does.
    void SetJoin(const qvString& first, const qvString& second);
    static qvString Join(const qvString& first, const qvString& second);
    static qvString Join(const qvString& first, const qvString& second, const qvString& third);
    static qvString Join(const qvString& first, const qvString& second, const qvString& third,
                         const qvString& fourth);

    /// The process's current directory, normalised with '\'; false (the path
    /// unchanged) when the system cannot tell.
    bool SetToCurrentDirectory();
    /// Makes the path the process's current directory; true on success.
    bool ChangeDirectory() const;
    /// Creates the directory the path names (not its parents); true on success.
    bool MakeDirectory() const;

private:
    qvPathParts* Parts();
    void DropParts();

    char16_t mSeparator;
    qvString mPath;
    qvPathParts* mParts;
};

// Narrow forms for callers outside the classes: the path is local text,
// normalised with '\', and the part is written as local text into `buffer`,
// which holds qvPath::MaxPathLength + 1 bytes; nothing past them is ever
// written. A part that does not fit gives "" and false, as a null buffer does
// (nothing written); a null path reads as empty.
bool qvPathGetRoot(const char* path, char* buffer);
bool qvPathGetDirectory(const char* path, char* buffer);
bool qvPathGetFileName(const char* path, char* buffer);
bool qvPathGetBaseName(const char* path, char* buffer);
bool qvPathGetExtension(const char* path, char* buffer);
bool qvPathJoin(const char* first, const char* second, char* buffer);
/// Creates the normalised directory; true on success.
bool qvPathMakeDirectory(const char* path);

}  // namespace orvan
