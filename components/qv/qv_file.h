#pragma once

// The file-system layer of the in-house libraries: a path is handed to the
// process-wide registry, whose factories are asked in order for a transport
// that serves it (the local one answers last, for every path); a qvFile owns
// that transport and checks the open state around it. Every operation
// answers a qvFileStatus and nothing is thrown or logged.

#include <cstdarg>
#include <cstdint>

#include "components/qv/qv_path.h"
#include "components/qv/qv_string.h"
#include "core/number_format.h"
#include "core/typed_array.h"

namespace orvan {

/// The codes of qvFileStatus: 0 success, 1 to 19 the texts of the status
/// table, -1 a failure with a text of its own. Codes 5, 6, 11, 15, 16, 17
/// and 19 are left to other transports.
enum qvFileStatusCode : int32_t {
    kQvFileFailedWithText = -1,
    kQvFileSuccess = 0,
    kQvFileNotImplemented = 1,
    kQvFileExists = 2,
    kQvFileEndOfFile = 3,
    kQvFileIOError = 4,
    kQvFileNoWritePermission = 5,
    kQvFileNoReadPermission = 6,
    kQvFileNoOverwritePermission = 7,
    kQvFileNotOpen = 8,
    kQvFileIsOpen = 9,
    kQvFileNotADirectory = 10,
    kQvFileNotAFile = 11,
    kQvFilePathTooLong = 12,
    kQvFileDirectoryNotEmpty = 13,
    kQvFileSystemCallFailed = 14,
    kQvFileInvalidUrl = 15,
    kQvFilePermissionDenied = 16,
    kQvFileAuthenticationFailed = 17,
    kQvFileDoesNotExist = 18,
    kQvFileRootHasNoParent = 19,
};

/// The text of a table code ("File Exists" for 2); "" for 0 and for codes
/// outside the table.
const char* qvFileStatusText(int32_t code);

/// The outcome of a file operation: a code and an optional message.
class [[nodiscard]] qvFileStatus {
public:
    /// Success, no message.
    qvFileStatus() : mCode(kQvFileSuccess), mMessage(nullptr) {}
    /// `code` with the table's text (none for 0 or a code outside the table).
    explicit qvFileStatus(int32_t code);
    /// `code` with a message formatted by qvString::Format; a null or empty
    /// format, or one that produces no text, gives no message.
    qvFileStatus(int32_t code, const char* format, ...) ORVAN_PRINTF_FORMAT(3, 4);
    qvFileStatus(int32_t code, const char16_t* format, ...);
    static qvFileStatus FromFormatV(int32_t code, const char* format, va_list arguments);
    static qvFileStatus FromFormatV(int32_t code, const char16_t* format, va_list arguments);
    /// `code` with `text` as its message, taken as it is (never as a format);
    /// an empty text gives no message.
    static qvFileStatus WithText(int32_t code, const qvString& text);

    qvFileStatus(const qvFileStatus& other);
    qvFileStatus(qvFileStatus&& other) noexcept;
    qvFileStatus& operator=(const qvFileStatus& other);
    qvFileStatus& operator=(qvFileStatus&& other) noexcept;
    ~qvFileStatus();
    void Swap(qvFileStatus& other);

    int32_t GetCode() const { return mCode; }
    bool Succeeded() const { return mCode == kQvFileSuccess; }
    /// The message as local text; "" when there is none.
    const char* GetMessage() const;
    /// The message, or null.
    const qvString* GetMessageString() const { return mMessage; }

    /// Equal codes and either no message on both or equal messages.
    bool operator==(const qvFileStatus& other) const;
    bool operator!=(const qvFileStatus& other) const { return !(*this == other); }

private:
    void SetMessage(const qvString& text);

    int32_t mCode;
    qvString* mMessage;
};

/// What Stat tells about a path. A new or reset record is all zero, names
/// empty. Times are seconds since 1970 (UTC); the size saturates at
/// 4,294,967,295 bytes.
class qvFileInfo {
public:
    qvFileInfo() { Reset(); }
    void Reset();

    bool GetExists() const { return mExists; }
    void SetExists(bool value) { mExists = value; }
    bool GetReadable() const { return mReadable; }
    void SetReadable(bool value) { mReadable = value; }
    bool GetWritable() const { return mWritable; }
    void SetWritable(bool value) { mWritable = value; }
    bool GetIsDirectory() const { return mIsDirectory; }
    void SetIsDirectory(bool value) { mIsDirectory = value; }
    bool GetIsFile() const { return mIsFile; }
    void SetIsFile(bool value) { mIsFile = value; }
    bool GetReserved() const { return mReserved; }
    void SetReserved(bool value) { mReserved = value; }
    uint16_t GetMode() const { return mMode; }
    void SetMode(uint16_t value) { mMode = value; }
    uint32_t GetSize() const { return mSize; }
    void SetSize(uint32_t value) { mSize = value; }
    int64_t GetCreationTime() const { return mCreationTime; }
    void SetCreationTime(int64_t value) { mCreationTime = value; }
    int64_t GetModificationTime() const { return mModificationTime; }
    void SetModificationTime(int64_t value) { mModificationTime = value; }
    const qvNarrowString& GetOwner() const { return mOwner; }
    void SetOwner(const qvNarrowString& value) { mOwner = value; }
    const qvNarrowString& GetGroup() const { return mGroup; }
    void SetGroup(const qvNarrowString& value) { mGroup = value; }

private:
    bool mExists;
    bool mReadable;
    bool mWritable;
    bool mIsDirectory;
    bool mIsFile;
    bool mReserved;
    uint16_t mMode;
    uint32_t mSize;
    int64_t mCreationTime;
    int64_t mModificationTime;
    qvNarrowString mOwner;
    qvNarrowString mGroup;
};

/// Open flags: bits of Open's argument.
constexpr uint32_t kQvOpenText = 0x1;
constexpr uint32_t kQvOpenCopySource = 0x2;
constexpr uint32_t kQvOpenRead = 0x4;
constexpr uint32_t kQvOpenWrite = 0x8;
constexpr uint32_t kQvOpenAppendUpdate = 0x10;
constexpr uint32_t kQvOpenCopyDestination = 0x20;
/// Remove flags of qvFile::Remove: the entry alone, else a directory goes
/// with everything below it; the tree walk marks its own removals.
constexpr uint32_t kQvRemoveEntryOnly = 0x40;
constexpr uint32_t kQvRemoveInTree = 0x80;

/// Something bytes are read from and written to.
class qvStream {
public:
    virtual ~qvStream() = default;
    /// Up to `size` bytes into `buffer`; `count` (when given) the bytes read.
    virtual qvFileStatus Read(void* buffer, uint32_t size, uint32_t* count) = 0;
    virtual qvFileStatus Write(const void* data, uint32_t size, uint32_t* count) = 0;

protected:
    qvStream() = default;
    qvStream(const qvStream&) = default;
    qvStream& operator=(const qvStream&) = default;
};

/// One path as one kind of storage serves it. Transports come from the
/// allocation hooks (FbxConstructNew) and go back through Release.
class qvFileTransport : public qvStream {
public:
    ~qvFileTransport() override = default;
    static void Release(qvFileTransport* transport);

    virtual qvFileStatus Open(uint32_t flags) = 0;
    /// Not implemented: status -1 "This function is not implemented.".
    virtual qvFileStatus SetMode(uint32_t mode);
    virtual qvFileStatus Close() = 0;
    virtual qvFileStatus MakeDirectory() = 0;
    /// Not implemented: status -1 "This function is not implemented.".
    virtual qvFileStatus ReservedOperation();
    /// Not implemented: status -1 "This function is not implemented.".
    virtual qvFileStatus MakeDirectories();
    /// The entries of the directory (the array is of qvStringArrayType),
    /// names or full paths.
    virtual qvFileStatus List(FbxTypedArray& entries, bool fullPaths) = 0;
    /// Copies this file, or this directory with what is below it, to
    /// `destination`: the source is opened before the destination, and the
    /// data moves in chunks of 4096 bytes.
    virtual qvFileStatus CopyTo(qvFileTransport& destination);
    /// CopyTo, then Remove of this entry.
    virtual qvFileStatus MoveTo(qvFileTransport& destination);
    virtual qvFileStatus Remove() = 0;
    virtual bool IsDirectory() = 0;
    virtual bool IsOpen() const = 0;
    virtual qvString GetPath() const = 0;
    virtual qvString GetParentPath() const = 0;
    virtual qvString GetFileName() const = 0;
    virtual char16_t GetSeparator() const = 0;
    virtual qvString GetName() const = 0;
    virtual qvFileStatus Stat(qvFileInfo& info) = 0;
    /// Owner and group "Unknown" and status -1 "This function still not supported.".
    virtual qvFileStatus GetOwnerGroup(qvFileInfo& info);
    /// True when the path names a symbolic link (or junction) itself; the
    /// tree walks never enter one.
    virtual bool IsLink() { return false; }
    /// Removes this directory with everything below it, links removed as
    /// entries and never entered; 13 when something is left.
    virtual qvFileStatus RemoveTree();

    /// Copies the contents of this directory into the directory
    /// `destination`; with `move` each child copied is removed after. A child
    /// link to a directory is not entered (its copy fails).
    qvFileStatus CopyTree(qvFileTransport& destination, bool move);

protected:
    qvFileTransport() = default;
};

/// Makes transports for the paths it serves.
class qvFileTransportFactory {
public:
    virtual ~qvFileTransportFactory() = default;
    /// A new transport (from FbxConstructNew) or null when the path is not served.
    virtual qvFileTransport* CreateTransport(const qvString& path) = 0;
};

class qvFile;

/// The process-wide registry of transport factories. It lives from the first
/// Instance until DestroyInstance (the module's unload); it never owns or
/// destroys a registered factory, which must outlive it.
class qvFileTransportRegistry {
public:
    /// The registry, built on first use; null when it cannot be made.
    static qvFileTransportRegistry* Instance();
    /// Frees the registry and its factory array; a later Instance builds a new one.
    static void DestroyInstance();

    virtual ~qvFileTransportRegistry() = default;
    /// A new file (give it back with qvFile::Release) for the transport
    /// CreateTransport makes; null when there is none or no memory.
    virtual qvFile* OpenFile(const qvString& path) = 0;
    /// The narrow forms decode the path as UTF-8.
    virtual qvFile* OpenFile(const qvNarrowString& path) = 0;
    virtual qvFile* OpenFile(const char* path) = 0;
    /// The first transport a registered factory makes, in registration order,
    /// else the local one.
    virtual qvFileTransport* CreateTransport(const qvString& path) = 0;
    virtual qvFileTransport* CreateTransport(const qvNarrowString& path) = 0;
    virtual qvFileTransport* CreateTransport(const char* path) = 0;
    /// Appends `factory`; registration cannot be undone. False for null or
    /// when it cannot be stored.
    [[nodiscard]] virtual bool Register(qvFileTransportFactory* factory) = 0;

protected:
    qvFileTransportRegistry() = default;
};

/// A path and the transport that serves it. Every operation but
/// construction and destruction expects a transport; without one it answers
/// status 1 (or false and empty texts).
class qvFile : public qvStream {
public:
    /// The registry's transport for `path`, which may be none.
    explicit qvFile(const qvString& path);
    /// Takes ownership of `transport` (may be null).
    explicit qvFile(qvFileTransport* transport);
    ~qvFile() override;
    qvFile(const qvFile&) = delete;
    qvFile& operator=(const qvFile&) = delete;
    /// Destroys a file made by the registry's OpenFile; null is ignored.
    static void Release(qvFile* file);

    bool HasTransport() const { return mTransport != nullptr; }
    qvFileTransport* GetTransport() const { return mTransport; }

    qvFileStatus Read(void* buffer, uint32_t size, uint32_t* count) override;
    qvFileStatus Write(const void* data, uint32_t size, uint32_t* count) override;
    /// 9 when already open.
    qvFileStatus Open(uint32_t flags);
    qvFileStatus SetMode(uint32_t mode);
    /// 8 when not open.
    qvFileStatus Close();
    /// 10 (the array as it was) when the path is not a directory; else the
    /// array is emptied and filled.
    qvFileStatus List(FbxTypedArray& entries, bool fullPaths);
    qvFileStatus CopyTo(qvFile& destination);
    qvFileStatus MoveTo(qvFile& destination);
    /// A directory goes with everything below it unless `flags` holds
    /// kQvRemoveEntryOnly.
    qvFileStatus Remove(uint32_t flags);
    qvFileStatus MakeDirectory();
    qvFileStatus ReservedOperation();
    qvFileStatus MakeDirectories();
    /// Resets `info`, then the transport's Stat and, when that succeeds and
    /// `withOwner` is set, its GetOwnerGroup.
    qvFileStatus Stat(qvFileInfo& info, bool withOwner);
    bool IsDirectory();
    bool IsOpen() const;
    bool IsLink();
    qvString GetPath() const;
    qvString GetParentPath() const;
    qvString GetFileName() const;
    char16_t GetSeparator() const;
    qvString GetName() const;

private:
    qvFileStatus CheckClosed() const;

    qvFileTransport* mTransport;
};

/// Stat of `path` through a transport the registry makes (none: status 1),
/// without owner and group.
qvFileStatus qvFileStat(const qvString& path, qvFileInfo& info);
qvFileStatus qvFileStat(const qvPath& path, qvFileInfo& info);
/// qvFileStat succeeded and the path exists. Narrow text is local.
bool qvFileExists(const char16_t* path);
bool qvFileExists(const char* path);
bool qvFileExists(const qvPath& path);
/// As qvFileExists for narrow text normalised through a qvPath first.
bool qvFilePathExists(const char* path);
/// qvFileStat succeeded and the path is writable.
bool qvFileIsWritable(const char16_t* path);
bool qvFileIsWritable(const char* path);
bool qvFileIsWritable(const qvPath& path);
/// Copies through files the registry opens (none for either: status 1).
qvFileStatus qvCopyFile(const char16_t* source, const char16_t* destination);
qvFileStatus qvCopyFile(const char* source, const char* destination);
/// Reads up to `size` bytes of the file at `path` (binary). -1 for a null
/// buffer, a negative size, a file that cannot be opened or a failed read;
/// 0 for size 0; else the bytes read, also when the file ended first.
int32_t qvReadFile(const char16_t* path, void* buffer, int32_t size);
int32_t qvReadFile(const char* path, void* buffer, int32_t size);
/// The base name, upper-cased, is CON, PRN, AUX, NUL, or COM or LPT with a
/// digit 1-9: names Windows keeps for devices whatever the extension.
bool qvIsReservedDeviceName(const qvPath& path);

}  // namespace orvan
