#pragma once

// The transport of the machine's own file systems, and the factory the
// registry asks last. Paths reach the system as UTF-8 (UTF-16 on Windows)
// with '/' separators on POSIX, through core/platform/ alone.

#include <cstdio>

#include "components/qv/qv_file.h"

namespace orvan {

/// A local path, kept as it was given, and the C library stream of an open
/// file. The directory answer is cached once the system gave it.
class LocalFileTransport : public qvFileTransport {
public:
    explicit LocalFileTransport(const qvString& path);
    /// The narrow forms decode the path as UTF-8.
    explicit LocalFileTransport(const qvNarrowString& path);
    explicit LocalFileTransport(const char* path);
    /// Closes an open file.
    ~LocalFileTransport() override;
    LocalFileTransport(const LocalFileTransport&) = delete;
    LocalFileTransport& operator=(const LocalFileTransport&) = delete;

    /// 4 without an open file or for a failed read; 3 when the file ended
    /// (`count` still tells what was read).
    qvFileStatus Read(void* buffer, uint32_t size, uint32_t* count) override;
    /// 4 without an open file or when not every byte was written.
    qvFileStatus Write(const void* data, uint32_t size, uint32_t* count) override;
    /// Flags 4 "rb", 8 "wb", 0x10 "a+b" (1 makes them "t"); any other
    /// combination is 4 without opening anything. A missing file is 18.
    qvFileStatus Open(uint32_t flags) override;
    qvFileStatus SetMode(uint32_t mode) override;
    /// 4 when the close reports a failure (data that never reached the file).
    qvFileStatus Close() override;
    /// One level: 2 when the name is taken, else 4 on failure.
    qvFileStatus MakeDirectory() override;
    qvFileStatus ReservedOperation() override;
    /// Every missing level, parents first; 12 for a path longer than 32,767
    /// characters.
    qvFileStatus MakeDirectories() override;
    /// The directory's entries, "." and ".." among them, in the system's
    /// order; 12 when the directory with a separator has 261 characters or
    /// more, 4 when it cannot be read.
    qvFileStatus List(FbxTypedArray& entries, bool fullPaths) override;
    /// A rename when both are local and the destination is free or of the
    /// same kind; otherwise, or when the rename fails, the generic move.
    qvFileStatus MoveTo(qvFileTransport& destination) override;
    /// The entry itself, never through a link: an empty directory (13 when it
    /// is not empty) or a file or link; 4 for anything else.
    qvFileStatus Remove() override;
    bool IsDirectory() override;
    bool IsOpen() const override { return mFile != nullptr; }
    qvString GetPath() const override { return mPath; }
    /// The path up to and including its last separator; empty without one.
    qvString GetParentPath() const override;
    /// The path after its last separator; empty without one.
    qvString GetFileName() const override;
    /// '\', or '/' for a path of this system that begins with '/'.
    char16_t GetSeparator() const override;
    qvString GetName() const override;
    /// Exists, readable and writable without opening the file, then kind,
    /// size and times; 14 with the system's text when the status cannot be read.
    qvFileStatus Stat(qvFileInfo& info) override;
    /// Bare names on POSIX, "domain\name" on Windows; "Unknown" for what the
    /// system has no name for; -1 "Failed to query Owner/Group of <path>"
    /// when the file's owner cannot be read.
    qvFileStatus GetOwnerGroup(qvFileInfo& info) override;
    bool IsLink() override;
    /// Through the platform's tree removal, which never follows a link.
    qvFileStatus RemoveTree() override;

    /// The absolute form of `path` with the long-path prefix of Windows
    /// ("\\?\", "\\?\UNC\" for UNC names): relative paths are put after the
    /// current directory. A path of this system that begins with '/' gets no
    /// prefix. When the full path cannot be had, `status` (when given) is 14
    /// and the answer is the normalised path without prefix.
    static qvString GetLongPath(const qvString& path, qvFileStatus* status);

private:
    /// The path as the platform layer takes it (UTF-8).
    const char* SystemPath();

    qvString mPath;
    std::FILE* mFile;
    bool mCanRead;   // the open mode takes reads
    bool mCanWrite;  // the open mode takes writes
    bool mDirectoryKnown;
    bool mIsDirectory;
};

/// Makes a local transport for every path; "file:" in front is taken away
/// with the slashes after it.
class qvLocalFileTransportFactory : public qvFileTransportFactory {
public:
    qvFileTransport* CreateTransport(const qvString& path) override;
};

/// The system's text for an error code (errno values, which the platform
/// layer also gives for Windows errors); "An unknown WIN32 error occurred: N"
/// when it has none. The second form takes the calling thread's last error.
qvString qvFormatSystemError(int code);
qvString qvFormatSystemError();

}  // namespace orvan
