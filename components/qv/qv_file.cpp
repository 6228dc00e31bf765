/*
 * Serves file operations on paths by handing each one to a transport and returning the outcome as
 * a status value. A qvFile holds one transport, checks that it is there and in the right open
 * state, then forwards the call. The base transport builds copying, moving and tree removal out of
 * its own virtual primitives, and the tree walks make a new qvFile for each child they handle, so
 * every level goes back through the registry and through the same checks. The free functions near
 * the end wrap one stat, copy or read each, and turn narrow paths into qvString before the
 * registry sees them. The registry pointer is the one piece of state shared by all of them.
 */
#include "components/qv/qv_file.h"

#include <cstring>
#include <utility>

#include "components/qv/local_file_transport.h"
#include "core/alloc.h"

namespace orvan {
namespace {

// Indexed directly by status code, so the order must match qvFileStatusCode: entry 8, "File is not
// open", is kQvFileNotOpen. Entry 0 stays empty, which is what leaves a success status without a
// message.
const char* const kStatusTexts[] = {
    "",
    "Not Implemented",
    "File Exists",
    "End Of File",
    "An I/O problem has occurred",
    "No write permission",
    "No read permission",
    "No Overwrite permission",
    "File is not open",
    "File is open",
    "Resource is not a directory",
    "Resource is not a file",
    "The path is too long",
    "The directory is not empty",
    "ErrSyscall",
    "The URL is invalid",
    "Permission Denied",
    "Authentication Failed",
    "File does not exist",
    "Cannot become the parent of a root directory",
};

// The chunk buffer is a local array in CopyTo, which recurses through CopyTree for nested
// directories, so a larger value can cost stack at each level.
constexpr uint32_t kChunkSize = 4096;

// Code -1, not kQvFileNotImplemented: an operation a transport does not offer is told apart from
// other -1 failures by its text alone. Code 1 is what a qvFile without a transport answers.
qvFileStatus NotImplemented() { return qvFileStatus(kQvFileFailedWithText, "This function is not implemented."); }
qvFileStatus NoTransport() { return qvFileStatus(kQvFileNotImplemented); }
qvFileStatus OutOfMemory() { return qvFileStatus(kQvFileFailedWithText, "Out of memory"); }

// `directory` with `separator` unless it ends with one, then `name`; an
// empty directory (the current one) gives the bare name, never one under the
// root. False when the text could not be stored whole, so that no caller
// works on another path than it meant.
bool ChildPath(const qvString& directory, char16_t separator, const qvString& name, qvString& out) {
    qvString path(directory);
    // The string calls used here report a failed allocation only through a short result, so each
    // step is checked by length. For "a", '/' and "bc" the expected lengths are 1, 2 and 4.
    if (path.Length() != directory.Length()) return false;
    if (!path.IsEmpty() && path.CharAt(path.Length() - 1) != separator) {
        path.Append(separator);
        if (path.Length() != directory.Length() + 1) return false;
    }
    // Measured after the optional separator, so the last check holds whether or not one was added.
    const uint32_t base = path.Length();
    path.Append(name);
    if (path.Length() != base + name.Length()) return false;
    // `out` is written only once the whole path is known to be complete; on failure it keeps its
    // old value.
    out = std::move(path);
    return true;
}

// These entries name the directory itself and its parent; a tree walk that followed them would
// never end or would leave the tree.
bool IsDotEntry(const qvString& name) { return name == u"." || name == u".."; }

// The element type of the registry's array of factory pointers.
const FbxTypedArrayType kPointerType = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                        static_cast<int32_t>(sizeof(void*))};

// Holds registered factories as bare pointers it does not own, and the local factory as one it
// does. The local factory is kept out of the array so that later registrations still come before
// it.
class qvFileTransportRegistryImpl : public qvFileTransportRegistry {
public:
    qvFileTransportRegistryImpl()
        : mFactories(0, &kPointerType), mLocal(FbxConstructNew<qvLocalFileTransportFactory>()) {}
    // Only the local factory is destroyed; registered ones stay with whoever made them.
    ~qvFileTransportRegistryImpl() override { FbxDestroyAndFree(mLocal); }

    qvFile* OpenFile(const qvString& path) override {
        qvFileTransport* transport = Instance()->CreateTransport(path);
        if (!transport) return nullptr;
        qvFile* file = FbxConstructNew<qvFile>(transport);
        // Until a qvFile exists nothing owns the transport, so it has to be released here when the
        // file cannot be allocated.
        if (!file) qvFileTransport::Release(transport);
        return file;
    }
    qvFile* OpenFile(const qvNarrowString& path) override { return OpenFile(qvString(path, qvEncodingUtf8)); }
    qvFile* OpenFile(const char* path) override { return OpenFile(qvString(path, qvEncodingUtf8)); }

    qvFileTransport* CreateTransport(const qvString& path) override {
        for (int i = 0; i < mFactories.GetCount(); ++i) {
            // At gives the address of the slot, and the slot holds the factory pointer, hence the
            // extra level of indirection.
            qvFileTransportFactory* factory = *static_cast<qvFileTransportFactory**>(mFactories.At(i));
            if (qvFileTransport* transport = factory->CreateTransport(path)) return transport;
        }
        // mLocal is null when its allocation failed in the constructor; paths no registered
        // factory serves then get no transport.
        return mLocal ? mLocal->CreateTransport(path) : nullptr;
    }
    qvFileTransport* CreateTransport(const qvNarrowString& path) override {
        return CreateTransport(qvString(path, qvEncodingUtf8));
    }
    qvFileTransport* CreateTransport(const char* path) override {
        return CreateTransport(qvString(path, qvEncodingUtf8));
    }

    // The pointer is stored as one word, matching the element size in kPointerType. Duplicates are
    // not filtered: a factory registered twice is simply asked a second time after it has answered
    // null.
    bool Register(qvFileTransportFactory* factory) override {
        return factory && mFactories.PushWord(reinterpret_cast<uintptr_t>(factory)) != nullptr;
    }

private:
    FbxTypedArray mFactories;
    qvLocalFileTransportFactory* mLocal;
};

// Built on first use; a plain pointer, so that nothing runs at load.
qvFileTransportRegistryImpl* gRegistry = nullptr;

}  // namespace

const char* qvFileStatusText(int32_t code) {
    // The lower bound matters because kQvFileFailedWithText is -1. The upper bound follows the
    // table's size, so a text appended there is reachable at once.
    return code >= 0 && code < static_cast<int32_t>(sizeof(kStatusTexts) / sizeof(kStatusTexts[0]))
               ? kStatusTexts[code]
               : "";
}

// ---------------------------------------------------------------------------

qvFileStatus::qvFileStatus(int32_t code) : mCode(code), mMessage(nullptr) {
    const char* text = qvFileStatusText(code);
    // An empty text means no message at all, so code 0 and codes outside the table leave mMessage
    // null.
    if (*text) SetMessage(qvString(text, qvEncodingUtf8));
}

// mMessage must be null before the assignment in the body: move assignment swaps, and the
// temporary then releases whatever this object held.
qvFileStatus::qvFileStatus(int32_t code, const char* format, ...) : mCode(code), mMessage(nullptr) {
    va_list arguments;
    va_start(arguments, format);
    *this = FromFormatV(code, format, arguments);
    va_end(arguments);
}

qvFileStatus::qvFileStatus(int32_t code, const char16_t* format, ...) : mCode(code), mMessage(nullptr) {
    va_list arguments;
    va_start(arguments, format);
    *this = FromFormatV(code, format, arguments);
    va_end(arguments);
}

namespace {

// Shared by the narrow and the wide form. A null, empty or failing format costs only the message;
// the code is always kept, so a failure cannot turn into a success here.
template <typename Char>
qvFileStatus Formatted(int32_t code, const Char* format, va_list arguments) {
    qvString message;
    if (!format || !*format || message.FormatV(format, arguments) == qvStringBase::npos)
        return qvFileStatus::WithText(code, qvString());
    return qvFileStatus::WithText(code, message);
}

}  // namespace

qvFileStatus qvFileStatus::FromFormatV(int32_t code, const char* format, va_list arguments) {
    return Formatted(code, format, arguments);
}

qvFileStatus qvFileStatus::FromFormatV(int32_t code, const char16_t* format, va_list arguments) {
    return Formatted(code, format, arguments);
}

qvFileStatus qvFileStatus::WithText(int32_t code, const qvString& text) {
    // Starts from the default constructor because the one taking a code would add the table's
    // text. WithText(2, empty) therefore has no message and differs from qvFileStatus(2), which
    // carries "File Exists".
    qvFileStatus status;
    status.mCode = code;
    if (!text.IsEmpty()) status.SetMessage(text);
    return status;
}

qvFileStatus::qvFileStatus(const qvFileStatus& other) : mCode(other.mCode), mMessage(nullptr) {
    // If the text cannot be duplicated the copy still has the right code, only without a message.
    if (other.mMessage) SetMessage(*other.mMessage);
}

qvFileStatus::qvFileStatus(qvFileStatus&& other) noexcept : mCode(other.mCode), mMessage(other.mMessage) {
    // Ownership of the message moves; without this both destructors would release the same string.
    // The source keeps its code.
    other.mMessage = nullptr;
}

qvFileStatus& qvFileStatus::operator=(const qvFileStatus& other) {
    if (this != &other) {
        // The copy is complete before the swap, and the old message is released when `copy` goes
        // out of scope.
        qvFileStatus copy(other);
        Swap(copy);
    }
    return *this;
}

qvFileStatus& qvFileStatus::operator=(qvFileStatus&& other) noexcept {
    // The source receives this object's former value instead of being emptied, and its destructor
    // releases the former message.
    Swap(other);
    return *this;
}

qvFileStatus::~qvFileStatus() { qvString::Release(mMessage); }

void qvFileStatus::Swap(qvFileStatus& other) {
    std::swap(mCode, other.mCode);
    std::swap(mMessage, other.mMessage);
}

void qvFileStatus::SetMessage(const qvString& text) {
    // The old message goes first, so `text` must not be this status's own message.
    qvString::Release(mMessage);
    // Create may yield null; the status then has its code and no message.
    mMessage = qvString::Create(text);
    // A copy that lost its text would be a different message.
    if (mMessage && mMessage->Length() != text.Length()) {
        qvString::Release(mMessage);
        mMessage = nullptr;
    }
}

const char* qvFileStatus::GetMessage() const { return mMessage ? mMessage->GetLocal() : ""; }

bool qvFileStatus::operator==(const qvFileStatus& other) const {
    if (mCode != other.mCode) return false;
    // Reached with equal codes. With at least one message missing, the two are equal only if both
    // are missing, and the comparison below can dereference both.
    if (!mMessage || !other.mMessage) return !mMessage && !other.mMessage;
    return *mMessage == *other.mMessage;
}

// The constructor relies on this for its initial values, so a new scalar field has to be cleared
// here or it starts out indeterminate.
void qvFileInfo::Reset() {
    mExists = mReadable = mWritable = mIsDirectory = mIsFile = mReserved = false;
    mMode = 0;
    mSize = 0;
    mCreationTime = mModificationTime = 0;
    mOwner = "";
    mGroup = "";
}

// ---------------------------------------------------------------------------

void qvFileTransport::Release(qvFileTransport* transport) { FbxDestroyAndFree(transport); }

qvFileStatus qvFileTransport::SetMode(uint32_t) { return NotImplemented(); }
qvFileStatus qvFileTransport::ReservedOperation() { return NotImplemented(); }
qvFileStatus qvFileTransport::MakeDirectories() { return NotImplemented(); }

// Fills in both names and still reports failure. A caller of qvFile::Stat that asks for the owner
// gets -1 from such a transport although the rest of the record is valid.
qvFileStatus qvFileTransport::GetOwnerGroup(qvFileInfo& info) {
    info.SetOwner("Unknown");
    info.SetGroup("Unknown");
    return qvFileStatus(kQvFileFailedWithText, "This function still not supported.");
}

// Directories are created at the destination and handed to CopyTree; anything else is copied as a
// byte stream. Both sides must be closed on entry, because this method opens and closes them
// itself.
qvFileStatus qvFileTransport::CopyTo(qvFileTransport& destination) {
    if (IsOpen() || destination.IsOpen()) return qvFileStatus(kQvFileIsOpen);
    // Refused before anything is opened, so that a file is not opened for writing while it is its
    // own source.
    if (GetPath() == destination.GetPath()) return qvFileStatus(kQvFileNoOverwritePermission);
    if (IsDirectory()) {
        qvFileStatus made = destination.MakeDirectory();
        // An existing destination directory is accepted and merged into. CopyTree checks again
        // that it really is a directory, so an existing plain file ends with code 10.
        if (made.Succeeded() || made.GetCode() == kQvFileExists) made = CopyTree(destination, false);
        return made;
    }
    // The source is opened first: a source that cannot be read must not
    // cost the destination its contents.
    qvFileStatus openSource = Open(kQvOpenRead | kQvOpenCopySource);
    if (!openSource.Succeeded()) return openSource;
    // The source is already open at this point and must be closed before leaving. The
    // destination's own status is replaced by the general I/O error, code 4.
    if (!destination.Open(kQvOpenWrite | kQvOpenCopyDestination).Succeeded()) {
        (void)Close();
        return qvFileStatus(kQvFileIOError);
    }
    unsigned char chunk[kChunkSize];
    qvFileStatus readFailure;
    qvFileStatus writeFailure;
    // Copies until a read brings nothing, reports the end or fails. If 10,000 bytes arrive in full
    // chunks, the reads give 4096, 4096 and 1808; the last may come with success, followed by an
    // empty read, or together with the end-of-file code.
    for (;;) {
        uint32_t got = 0;
        qvFileStatus read = Read(chunk, kChunkSize, &got);
        if (read.Succeeded() && got > 0) {
            uint32_t put = 0;
            qvFileStatus write = destination.Write(chunk, got, &put);
            if (!write.Succeeded()) {
                writeFailure = std::move(write);
                break;
            }
            continue;
        }
        // An end-of-file status can still carry bytes in `got`, so the tail is written here and
        // not dropped. For an empty file this is a write of zero bytes.
        if (read.GetCode() == kQvFileEndOfFile || read.Succeeded()) {
            // The last, possibly empty, chunk; a read that answers success
            // with nothing ends the copy as the end of the file does.
            uint32_t put = 0;
            qvFileStatus write = destination.Write(chunk, got, &put);
            if (!write.Succeeded()) writeFailure = std::move(write);
        } else {
            readFailure = std::move(read);
        }
        break;
    }
    // Both sides are closed however the loop ended. The earliest cause is reported first: read,
    // then write, then the closes. A failed close of the destination fails the copy too, which
    // keeps MoveTo from removing the source.
    qvFileStatus closeSource = Close();
    qvFileStatus closeDestination = destination.Close();
    if (!readFailure.Succeeded()) return readFailure;
    if (!writeFailure.Succeeded()) return writeFailure;
    if (!closeSource.Succeeded()) return closeSource;
    return closeDestination;
}

qvFileStatus qvFileTransport::MoveTo(qvFileTransport& destination) {
    if (IsOpen()) return qvFileStatus(kQvFileIsOpen);
    if (GetPath() == destination.GetPath()) return qvFileStatus(kQvFileNoOverwritePermission);
    qvFileStatus status = CopyTo(destination);
    // The source is removed only after a copy that succeeded, closes included. If the removal
    // fails, its status is returned and the finished copy stays at the destination.
    if (status.Succeeded()) status = Remove();
    return status;
}

qvFileStatus qvFileTransport::RemoveTree() {
    // Must come before the listing: listing a link to a directory could yield the target's
    // entries, and the walk would then delete those.
    if (IsLink()) return Remove();
    FbxTypedArray names(0, qvStringArrayType());
    // All names are collected before anything is deleted, so the removals cannot disturb the
    // listing.
    qvFileStatus listed = List(names, false);
    if (!listed.Succeeded()) return listed;
    const qvString path = GetPath();
    const char16_t separator = GetSeparator();
    for (int i = 0; i < names.GetCount(); ++i) {
        const qvString& name = qvStringArrayAt(names, i);
        qvString child;
        // A child whose path could not be built in full is skipped, never removed under a
        // shortened name.
        if (IsDotEntry(name) || !ChildPath(path, separator, name, child)) continue;
        // The child gets its transport from the registry. The flag passed to Remove below lacks
        // kQvRemoveEntryOnly, so a child directory comes back into RemoveTree while a file is
        // removed directly.
        qvFile entry(child);
        // Whatever stays makes the removal of this directory fail below.
        if (entry.HasTransport()) (void)entry.Remove(kQvRemoveInTree);
    }
    return Remove();
}

// A failing child does not stop the walk. With three children of which the second fails, the first
// and third are still copied and the second's status is returned.
qvFileStatus qvFileTransport::CopyTree(qvFileTransport& destination, bool move) {
    if (!IsDirectory() || !destination.IsDirectory()) return qvFileStatus(kQvFileNotADirectory);
    FbxTypedArray names(0, qvStringArrayType());
    qvFileStatus listed = List(names, false);
    if (!listed.Succeeded()) return listed;
    const qvString sourcePath = GetPath();
    const qvString destinationPath = destination.GetPath();
    qvFileStatus first;
    for (int i = 0; i < names.GetCount(); ++i) {
        const qvString& name = qvStringArrayAt(names, i);
        if (IsDotEntry(name)) continue;
        qvString sourceChild;
        qvString destinationChild;
        qvFileStatus status;
        // Each side uses its own separator, since the two directories may be served by different
        // kinds of transport.
        if (!ChildPath(sourcePath, GetSeparator(), name, sourceChild) ||
            !ChildPath(destinationPath, destination.GetSeparator(), name, destinationChild)) {
            status = OutOfMemory();
        } else {
            qvFile from(sourceChild);
            qvFile to(destinationChild);
            if (!from.HasTransport() || !to.HasTransport()) {
                status = OutOfMemory();
            } else if (from.IsLink() && from.IsDirectory()) {
                // Never entered: a link may lead back up the tree.
                qvString shown(sourceChild);
                status = qvFileStatus(kQvFileFailedWithText, "Not copied: a link to a directory: %s",
                                      shown.GetUtf8());
            } else {
                // For a child directory this leads back into CopyTree through the transport's
                // CopyTo, which is how the walk descends.
                status = from.CopyTo(to);
                // With `move`, a child is removed only after its own copy succeeded, so one that
                // failed stays at the source.
                if (status.Succeeded() && move) status = from.Remove(kQvRemoveEntryOnly);
            }
        }
        // Keeps the first failure; later ones are discarded.
        if (first.Succeeded() && !status.Succeeded()) first = std::move(status);
    }
    return first;
}

// ---------------------------------------------------------------------------

qvFileTransportRegistry* qvFileTransportRegistry::Instance() {
    // A failed allocation leaves the pointer null, so the next call tries again. Callers have to
    // check for null.
    if (!gRegistry) gRegistry = FbxConstructNew<qvFileTransportRegistryImpl>();
    return gRegistry;
}

void qvFileTransportRegistry::DestroyInstance() {
    FbxDestroyAndFree(gRegistry);
    // Without this reset Instance would hand out the freed object. A rebuilt registry starts with
    // no registered factories, so they must be registered again.
    gRegistry = nullptr;
}

// ---------------------------------------------------------------------------

qvFile::qvFile(const qvString& path) : mTransport(nullptr) {
    // Construction cannot report a failure; a missing registry or transport shows only as
    // HasTransport() being false.
    if (qvFileTransportRegistry* registry = qvFileTransportRegistry::Instance())
        mTransport = registry->CreateTransport(path);
}

// The destructor releases the transport, so it must not be given to two files.
qvFile::qvFile(qvFileTransport* transport) : mTransport(transport) {}

// Close is not called here. A caller that needs to know whether closing succeeded has to call
// Close itself before the file goes away.
qvFile::~qvFile() { qvFileTransport::Release(mTransport); }

void qvFile::Release(qvFile* file) { FbxDestroyAndFree(file); }

// The guard shared by operations that need a closed file: 1 without a transport, 9 when open, else
// success. After success the callers use mTransport without another null check.
qvFileStatus qvFile::CheckClosed() const {
    if (!mTransport) return NoTransport();
    return mTransport->IsOpen() ? qvFileStatus(kQvFileIsOpen) : qvFileStatus();
}

qvFileStatus qvFile::Read(void* buffer, uint32_t size, uint32_t* count) {
    // Cleared first so that the count is defined even when there is no transport to set it.
    if (count) *count = 0;
    return mTransport ? mTransport->Read(buffer, size, count) : NoTransport();
}

qvFileStatus qvFile::Write(const void* data, uint32_t size, uint32_t* count) {
    if (count) *count = 0;
    return mTransport ? mTransport->Write(data, size, count) : NoTransport();
}

qvFileStatus qvFile::Open(uint32_t flags) {
    qvFileStatus closed = CheckClosed();
    return closed.Succeeded() ? mTransport->Open(flags) : closed;
}

qvFileStatus qvFile::SetMode(uint32_t mode) {
    qvFileStatus closed = CheckClosed();
    return closed.Succeeded() ? mTransport->SetMode(mode) : closed;
}

qvFileStatus qvFile::Close() {
    if (!mTransport) return NoTransport();
    return mTransport->IsOpen() ? mTransport->Close() : qvFileStatus(kQvFileNotOpen);
}

qvFileStatus qvFile::List(FbxTypedArray& entries, bool fullPaths) {
    if (!mTransport) return NoTransport();
    // Checked before the list is touched: the transport stores qvString elements, which an array
    // of another element type could not hold. All the checks come before Clear, so a refused call
    // leaves the caller's entries alone.
    if (entries.GetType() != qvStringArrayType())
        return qvFileStatus(kQvFileFailedWithText, "The list is not an array of qvString");
    if (!mTransport->IsDirectory()) return qvFileStatus(kQvFileNotADirectory);
    entries.Clear();
    return mTransport->List(entries, fullPaths);
}

// Only this side's open state is checked here; the base transport's CopyTo checks both.
qvFileStatus qvFile::CopyTo(qvFile& destination) {
    qvFileStatus closed = CheckClosed();
    if (!closed.Succeeded()) return closed;
    return destination.mTransport ? mTransport->CopyTo(*destination.mTransport) : NoTransport();
}

qvFileStatus qvFile::MoveTo(qvFile& destination) {
    qvFileStatus closed = CheckClosed();
    if (!closed.Succeeded()) return closed;
    return destination.mTransport ? mTransport->MoveTo(*destination.mTransport) : NoTransport();
}

qvFileStatus qvFile::Remove(uint32_t flags) {
    qvFileStatus closed = CheckClosed();
    if (!closed.Succeeded()) return closed;
    // Files, and directories with kQvRemoveEntryOnly, go as a single entry; a directory without
    // that flag goes through RemoveTree, which itself treats a link as an entry.
    if ((flags & kQvRemoveEntryOnly) || !mTransport->IsDirectory()) return mTransport->Remove();
    return mTransport->RemoveTree();
}

qvFileStatus qvFile::MakeDirectory() {
    qvFileStatus closed = CheckClosed();
    return closed.Succeeded() ? mTransport->MakeDirectory() : closed;
}

qvFileStatus qvFile::ReservedOperation() {
    qvFileStatus closed = CheckClosed();
    return closed.Succeeded() ? mTransport->ReservedOperation() : closed;
}

qvFileStatus qvFile::MakeDirectories() {
    qvFileStatus closed = CheckClosed();
    return closed.Succeeded() ? mTransport->MakeDirectories() : closed;
}

qvFileStatus qvFile::Stat(qvFileInfo& info, bool withOwner) {
    // Cleared even when no transport exists, so a reused record never shows the values of an
    // earlier path.
    info.Reset();
    if (!mTransport) return NoTransport();
    qvFileStatus status = mTransport->Stat(info);
    if (status.Succeeded() && withOwner) status = mTransport->GetOwnerGroup(info);
    return status;
}

bool qvFile::IsDirectory() { return mTransport && mTransport->IsDirectory(); }
bool qvFile::IsOpen() const { return mTransport && mTransport->IsOpen(); }
bool qvFile::IsLink() { return mTransport && mTransport->IsLink(); }
qvString qvFile::GetPath() const { return mTransport ? mTransport->GetPath() : qvString(); }
qvString qvFile::GetParentPath() const { return mTransport ? mTransport->GetParentPath() : qvString(); }
qvString qvFile::GetFileName() const { return mTransport ? mTransport->GetFileName() : qvString(); }
char16_t qvFile::GetSeparator() const { return mTransport ? mTransport->GetSeparator() : qvPath::NativeSeparator; }
qvString qvFile::GetName() const { return mTransport ? mTransport->GetName() : qvString(); }

// ---------------------------------------------------------------------------

qvFileStatus qvFileStat(const qvString& path, qvFileInfo& info) {
    qvFileTransportRegistry* registry = qvFileTransportRegistry::Instance();
    qvFile file(registry ? registry->CreateTransport(path) : nullptr);
    if (!file.HasTransport()) {
        // Stat is not reached on this path, so the record is reset here to keep the same promise.
        info.Reset();
        return NoTransport();
    }
    // Owner and group are left out because a transport with the default GetOwnerGroup would turn a
    // good stat into a failure.
    return file.Stat(info, false);
}

qvFileStatus qvFileStat(const qvPath& path, qvFileInfo& info) { return qvFileStat(path.GetText(), info); }

namespace {

// Takes the getter to ask as a member pointer. A failed stat also gives false, so false does not
// prove that the path is absent or read-only.
bool StatSays(const qvString& path, bool (qvFileInfo::*flag)() const) {
    qvFileInfo info;
    return qvFileStat(path, info).Succeeded() && (info.*flag)();
}

}  // namespace

bool qvFileExists(const char16_t* path) { return StatSays(qvString(path), &qvFileInfo::GetExists); }
// Decoded as local text here, before the registry is involved, because the registry's own narrow
// overloads assume UTF-8.
bool qvFileExists(const char* path) { return StatSays(qvString(path, qvEncodingLocal), &qvFileInfo::GetExists); }
bool qvFileExists(const qvPath& path) { return StatSays(path.GetText(), &qvFileInfo::GetExists); }
bool qvFilePathExists(const char* path) { return qvFileExists(qvPath(path, '\\')); }
bool qvFileIsWritable(const char16_t* path) { return StatSays(qvString(path), &qvFileInfo::GetWritable); }
bool qvFileIsWritable(const char* path) {
    return StatSays(qvString(path, qvEncodingLocal), &qvFileInfo::GetWritable);
}
bool qvFileIsWritable(const qvPath& path) { return StatSays(path.GetText(), &qvFileInfo::GetWritable); }

namespace {

qvFileStatus CopyFile(const qvString& source, const qvString& destination) {
    qvFileTransportRegistry* registry = qvFileTransportRegistry::Instance();
    // OpenFile only makes the file object; the data is opened later, inside the transport's
    // CopyTo. That is why the closed check in qvFile::CopyTo passes.
    qvFile* from = registry ? registry->OpenFile(source) : nullptr;
    qvFile* to = registry ? registry->OpenFile(destination) : nullptr;
    qvFileStatus status = from && to ? from->CopyTo(*to) : NoTransport();
    qvFile::Release(from);
    qvFile::Release(to);
    return status;
}

int32_t ReadFile(const qvString& path, void* buffer, int32_t size) {
    // The sign check must precede the cast to uint32_t below, where -1 would become 4,294,967,295.
    if (!buffer || size < 0) return -1;
    // Answered without looking at the path, so size 0 gives 0 even for a file that does not exist.
    if (size == 0) return 0;
    qvFileTransportRegistry* registry = qvFileTransportRegistry::Instance();
    qvFile* file = registry ? registry->OpenFile(path) : nullptr;
    if (!file) return -1;
    int32_t result = -1;
    if (file->Open(kQvOpenRead).Succeeded()) {
        uint32_t count = 0;
        qvFileStatus read = file->Read(buffer, static_cast<uint32_t>(size), &count);
        // Reaching the end early counts as success: a 40-byte file read into a 100-byte buffer
        // gives 40. The count is at most `size`, so it fits int32_t.
        if (read.Succeeded() || read.GetCode() == kQvFileEndOfFile) result = static_cast<int32_t>(count);
        (void)file->Close();
    }
    qvFile::Release(file);
    return result;
}

}  // namespace

qvFileStatus qvCopyFile(const char16_t* source, const char16_t* destination) {
    return CopyFile(qvString(source), qvString(destination));
}

qvFileStatus qvCopyFile(const char* source, const char* destination) {
    return CopyFile(qvString(source, qvEncodingLocal), qvString(destination, qvEncodingLocal));
}

int32_t qvReadFile(const char16_t* path, void* buffer, int32_t size) { return ReadFile(qvString(path), buffer, size); }

int32_t qvReadFile(const char* path, void* buffer, int32_t size) {
    return ReadFile(qvString(path, qvEncodingLocal), buffer, size);
}

bool qvIsReservedDeviceName(const qvPath& path) {
    qvPath copy(path);
    qvString base(copy.GetBaseName());
    // The comparisons below are against upper-case names, so "con" and "Con" match as well.
    base.ToUpper();
    if (base.Length() == 3)
        return base == u"CON" || base == u"PRN" || base == u"AUX" || base == u"NUL";
    if (base.Length() != 4) return false;
    const qvString prefix = base.Substring(0, 3);
    const char16_t digit = base.CharAt(3);
    // "com1" has prefix COM and digit 1 and is reserved; "lpt0" fails on the zero, and "com10" was
    // already turned away by its length of 5.
    return (prefix == u"COM" || prefix == u"LPT") && qvIsDigit(digit) && digit != u'0';
}

}  // namespace orvan
