// The file-system layer over a transport of its own: statuses, the checks of
// qvFile, the registry's order, and the generic copy with a transport that
// records its writes and fails a read on demand.
#include "components/qv/qv_file.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/alloc.h"

namespace orvan {
namespace {

// GetUtf8 is called on a local copy because the parameter is const. The result becomes a
// std::string before that copy is destroyed, so no pointer into it gets out.
std::string FileUtf8(const qvString& s) {
    qvString copy(s);
    return copy.GetUtf8();
}

// Files of the "mem:" transport: contents by path, the sizes every write
// was given, and the read call (counted from 1) that fails with status 4.
struct MemoryDisk {
    // An entry means the file exists, even with empty contents. Indexing with [] creates a missing
    // entry, so existence is tested with count().
    std::map<std::string, std::string> files;
    std::vector<uint32_t> writes;
    // Zero turns the failure off: the read counter is raised before the comparison, so it is at
    // least 1 when compared.
    int failReadAt = 0;
    int reads = 0;
};
// Every MemoryTransport works on this one disk, so a file written through one object can be read
// through another with the same path.
MemoryDisk gDisk;

class MemoryTransport : public qvFileTransport {
public:
    explicit MemoryTransport(const qvString& path) : mPath(path) {}

    // A short read delivers its bytes and the end-of-file status together. With requests of 4096,
    // a 10-byte file answers 10 and end of file at once, while a 4096-byte file answers success
    // first and reports the end only on a second read of 0 bytes.
    qvFileStatus Read(void* buffer, uint32_t size, uint32_t* count) override {
        *count = 0;
        // The failing call is counted too and leaves *count at 0, so afterwards reads equals
        // failReadAt unless the caller went on reading.
        if (++gDisk.reads == gDisk.failReadAt) return qvFileStatus(kQvFileIOError);
        const std::string& data = gDisk.files[Key()];
        // The subtraction is unsigned and would wrap if mPosition lay past the end. Each read
        // advances by no more than what is left, and Open rewinds to 0.
        const size_t n = std::min<size_t>(size, data.size() - mPosition);
        data.copy(static_cast<char*>(buffer), n, mPosition);
        mPosition += n;
        *count = static_cast<uint32_t>(n);
        return n < size ? qvFileStatus(kQvFileEndOfFile) : qvFileStatus();
    }
    // Data goes to the end of the contents whatever mPosition is. Writes of zero bytes are
    // recorded as well, which lets the copy tests see them.
    qvFileStatus Write(const void* data, uint32_t size, uint32_t* count) override {
        gDisk.writes.push_back(size);
        gDisk.files[Key()].append(static_cast<const char*>(data), size);
        *count = size;
        return qvFileStatus();
    }
    // The check for reading comes before the truncation for writing, so a failed open changes
    // neither the disk nor the state of this object.
    qvFileStatus Open(uint32_t flags) override {
        if ((flags & kQvOpenRead) && !gDisk.files.count(Key())) return qvFileStatus(kQvFileDoesNotExist);
        // This empties an existing file and also creates a missing one, so a file exists from its
        // opening for write, before the first Write.
        if (flags & kQvOpenWrite) gDisk.files[Key()].clear();
        mOpen = true;
        mPosition = 0;
        return qvFileStatus();
    }
    qvFileStatus Close() override {
        mOpen = false;
        return qvFileStatus();
    }
    qvFileStatus MakeDirectory() override { return qvFileStatus(kQvFileNotImplemented); }
    qvFileStatus List(FbxTypedArray&, bool) override { return qvFileStatus(kQvFileNotImplemented); }
    // erase returns the number of entries removed, so removing a file that is not there answers an
    // I/O error.
    qvFileStatus Remove() override { return gDisk.files.erase(Key()) ? qvFileStatus() : qvFileStatus(kQvFileIOError); }
    bool IsDirectory() override { return false; }
    bool IsOpen() const override { return mOpen; }
    qvString GetPath() const override { return mPath; }
    qvString GetParentPath() const override { return qvString(); }
    qvString GetFileName() const override { return mPath; }
    char16_t GetSeparator() const override { return u'/'; }
    qvString GetName() const override { return qvString(u"MemoryTransport"); }
    // A missing file is not a failure here: the call succeeds and the answer is in the exists
    // flag.
    qvFileStatus Stat(qvFileInfo& info) override {
        info.SetExists(gDisk.files.count(Key()) != 0);
        return qvFileStatus();
    }

private:
    std::string Key() const { return FileUtf8(mPath); }

    qvString mPath;
    bool mOpen = false;
    size_t mPosition = 0;
};

class MemoryFactory : public qvFileTransportFactory {
public:
    // The prefix must stand at position 0, so "xmem:a" is refused just like a path without it.
    // Null means that this factory does not serve the path, and the registry can then try another.
    qvFileTransport* CreateTransport(const qvString& path) override {
        if (path.Find(u"mem:") != 0) return nullptr;
        return FbxConstructNew<MemoryTransport>(path);
    }
};
// Registered by address, so it needs static storage to outlast the registry, which
// TearDownTestSuite destroys.
MemoryFactory gMemoryFactory;

class QvFile : public ::testing::Test {
protected:
    // The registry is one shared instance, so the factory is registered once for the suite and not
    // once per test.
    static void SetUpTestSuite() { ASSERT_TRUE(qvFileTransportRegistry::Instance()->Register(&gMemoryFactory)); }
    static void TearDownTestSuite() { qvFileTransportRegistry::DestroyInstance(); }
    // The disk is global; without this reset, files, recorded writes and the read counter would
    // carry over from the test before.
    void SetUp() override { gDisk = MemoryDisk(); }
};

TEST_F(QvFile, StatusesCarryTableTextsOrTheirOwn) {
    const qvFileStatus ok(kQvFileSuccess);
    // GetMessageString may be null when a status has no text of its own, while GetMessage answers
    // an empty string that can be printed directly.
    EXPECT_EQ(ok.GetMessageString(), nullptr);
    EXPECT_STREQ(ok.GetMessage(), "");
    EXPECT_STREQ(qvFileStatus(kQvFileExists).GetMessage(), "File Exists");
    EXPECT_STREQ(qvFileStatus(kQvFileRootHasNoParent).GetMessage(), "Cannot become the parent of a root directory");
    EXPECT_STREQ(qvFileStatus(kQvFileFailedWithText).GetMessage(), "");
    const qvFileStatus table(kQvFileIOError);
    const qvFileStatus own(kQvFileIOError, "disk %d failed", 2);
    EXPECT_STREQ(own.GetMessage(), "disk 2 failed");
    // Equality takes in the text: both have the I/O error code, but only one carries "disk 2
    // failed".
    EXPECT_NE(table, own);
    EXPECT_EQ(table, qvFileStatus(table));
    EXPECT_NE(qvFileStatus(kQvFileFailedWithText, "x"), qvFileStatus(kQvFileFailedWithText));
    // A null format counts as no text, so the status behaves like one built from the code alone.
    EXPECT_EQ(qvFileStatus(kQvFileIOError, static_cast<const char*>(nullptr)).GetMessageString(), nullptr);
    // A text from the system is the message itself, never a format.
    EXPECT_STREQ(qvFileStatus::WithText(kQvFileSystemCallFailed, qvString(u"50%s %n")).GetMessage(), "50%s %n");
    qvFileStatus a(kQvFileExists);
    qvFileStatus b(kQvFileNotOpen);
    a.Swap(b);
    // Code and message must move together, so one side is checked by its code and the other by its
    // text.
    EXPECT_EQ(a.GetCode(), kQvFileNotOpen);
    EXPECT_STREQ(b.GetMessage(), "File Exists");
}

TEST_F(QvFile, RegisteredFactoriesAnswerBeforeTheLocalOne) {
    qvFileTransportRegistry* registry = qvFileTransportRegistry::Instance();
    qvFileTransport* memory = registry->CreateTransport("mem:a");
    qvFileTransport* local = registry->CreateTransport("a");
    ASSERT_NE(memory, nullptr);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(FileUtf8(memory->GetName()), "MemoryTransport");
    EXPECT_EQ(FileUtf8(local->GetName()), "LocalFileTransport");
    // A transport made by the registry belongs to the caller, who gives it back through Release.
    qvFileTransport::Release(memory);
    qvFileTransport::Release(local);
    EXPECT_FALSE(registry->Register(nullptr));
    // Narrow paths are UTF-8.
    qvFile* file = registry->OpenFile("mem:\xC3\xA9");
    ASSERT_NE(file, nullptr);
    // The two bytes C3 A9 must become the single character U+00E9. Read byte by byte they would
    // give two characters and the paths would differ.
    EXPECT_EQ(file->GetPath(), qvString(u"mem:\u00E9"));
    qvFile::Release(file);
}

TEST_F(QvFile, OpenStateIsChecked) {
    gDisk.files["mem:a"] = "data";
    qvFile file(qvString(u"mem:a"));
    EXPECT_EQ(file.Close().GetCode(), kQvFileNotOpen);
    ASSERT_TRUE(file.Open(kQvOpenRead).Succeeded());
    // An open file refuses a second Open, Remove, MakeDirectories and CopyTo. The refusals leave
    // it open, which the successful Close below confirms.
    EXPECT_EQ(file.Open(kQvOpenRead).GetCode(), kQvFileIsOpen);
    EXPECT_EQ(file.Remove(0).GetCode(), kQvFileIsOpen);
    EXPECT_EQ(file.MakeDirectories().GetCode(), kQvFileIsOpen);
    qvFile other(qvString(u"mem:b"));
    EXPECT_EQ(file.CopyTo(other).GetCode(), kQvFileIsOpen);
    EXPECT_TRUE(file.Close().Succeeded());
    // Defaults of a transport that does not implement them.
    EXPECT_EQ(file.SetMode(0).GetCode(), kQvFileFailedWithText);
    EXPECT_STREQ(file.SetMode(0).GetMessage(), "This function is not implemented.");
    qvFileInfo info;
    EXPECT_STREQ(file.Stat(info, true).GetMessage(), "This function still not supported.");
    EXPECT_STREQ(info.GetOwner().GetText(), "Unknown");
    // Listing what is not a directory leaves the array as it was.
    FbxTypedArray names(0, qvStringArrayType());
    ASSERT_TRUE(qvStringArrayPush(names, qvString(u"kept")));
    // The transport's own List would answer "not implemented". Getting "not a directory" shows
    // that qvFile asks IsDirectory first and stops there.
    EXPECT_EQ(file.List(names, false).GetCode(), kQvFileNotADirectory);
    EXPECT_EQ(names.GetCount(), 1);
    // Without a transport every operation answers 1.
    qvFile none(static_cast<qvFileTransport*>(nullptr));
    EXPECT_EQ(none.Open(kQvOpenRead).GetCode(), kQvFileNotImplemented);
    EXPECT_EQ(none.CopyTo(file).GetCode(), kQvFileNotImplemented);
    // A copy needs a transport on both sides, so the missing one is reported whether it is the
    // source or the target.
    EXPECT_EQ(file.CopyTo(none).GetCode(), kQvFileNotImplemented);
    EXPECT_FALSE(none.IsDirectory());
}

// The copy works in chunks of 4096 bytes and stops at the first end-of-file status, after writing
// what that read delivered. For 4096 bytes the first read is full and gives no sign of the end, so
// a second read of 0 bytes follows and is written too. For 4097 the second read brings the last
// byte.
TEST_F(QvFile, CopyMovesWholeChunksThenTheLastOne) {
    const struct {
        size_t size;
        std::vector<uint32_t> writes;
    } kCases[] = {
        {4096, {4096, 0}},
        {4097, {4096, 1}},
        {10, {10}},
        {0, {0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.size);
        // The log of writes must start empty for each row, or the comparison would include the
        // sizes of earlier rows.
        gDisk = MemoryDisk();
        gDisk.files["mem:src"] = std::string(c.size, 'q');
        qvFile source(qvString(u"mem:src"));
        qvFile target(qvString(u"mem:dst"));
        EXPECT_TRUE(source.CopyTo(target).Succeeded());
        EXPECT_EQ(gDisk.writes, c.writes);
        EXPECT_EQ(gDisk.files["mem:dst"], gDisk.files["mem:src"]);
    }
    // Onto its own path: 7, the file untouched.
    gDisk.files["mem:src"] = "keep";
    qvFile same(qvString(u"mem:src"));
    qvFile again(qvString(u"mem:src"));
    // The two objects are distinct, so the match has to be found by path. It must be found before
    // the target is opened for writing, since that would empty the source.
    EXPECT_EQ(same.CopyTo(again).GetCode(), kQvFileNoOverwritePermission);
    EXPECT_EQ(gDisk.files["mem:src"], "keep");
}

TEST_F(QvFile, FailedReadEndsTheCopy) {
    for (int failAt = 1; failAt <= 3; ++failAt) {
        SCOPED_TRACE(failAt);
        gDisk = MemoryDisk();
        // Three full chunks and 5 bytes take four reads, so a failure at read 1, 2 or 3 always
        // falls before the end of the file.
        gDisk.files["mem:src"] = std::string(3 * 4096 + 5, 'r');
        gDisk.failReadAt = failAt;
        qvFile source(qvString(u"mem:src"));
        qvFile target(qvString(u"mem:dst"));
        EXPECT_EQ(source.CopyTo(target).GetCode(), kQvFileIOError);
        EXPECT_EQ(gDisk.reads, failAt);
        // Only chunks read before the failure are written. With the failure at read 3, two writes
        // have been made, 8192 bytes in all.
        EXPECT_EQ(gDisk.writes.size(), static_cast<size_t>(failAt - 1));
        // A failed copy still closes both files, so either object can be opened again.
        EXPECT_FALSE(source.IsOpen() || target.IsOpen());
    }
}

TEST_F(QvFile, MissingSourceLeavesTheDestination) {
    gDisk.files["mem:dst"] = "precious";
    // The source has to be opened first: opening the destination for write clears it, and its
    // contents would be lost although there is nothing to copy.
    EXPECT_EQ(qvCopyFile(u"mem:missing", u"mem:dst").GetCode(), kQvFileDoesNotExist);
    EXPECT_EQ(gDisk.files["mem:dst"], "precious");
    EXPECT_TRUE(gDisk.writes.empty());
    gDisk.files["mem:src"] = "moved";
    qvFile source(qvString(u"mem:src"));
    qvFile target(qvString(u"mem:dst"));
    EXPECT_TRUE(source.MoveTo(target).Succeeded());
    // Looked up with count(), because [] would create the very entry whose absence is checked.
    EXPECT_EQ(gDisk.files.count("mem:src"), 0u);
    EXPECT_EQ(gDisk.files["mem:dst"], "moved");
}

TEST_F(QvFile, ReadFileChecksItsArguments) {
    gDisk.files["mem:ten"] = "0123456789";
    char buffer[100];
    EXPECT_EQ(qvReadFile(u"mem:ten", nullptr, 10), -1);
    EXPECT_EQ(qvReadFile(u"mem:ten", buffer, -1), -1);
    EXPECT_EQ(qvReadFile(u"mem:ten", buffer, 0), 0);
    // Asking for more than the file holds is no failure. The transport reports end of file with
    // the 10 bytes, and the caller gets their number; -1 is kept for bad arguments and files that
    // cannot be opened.
    EXPECT_EQ(qvReadFile(u"mem:ten", buffer, 100), 10);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(qvReadFile(u"mem:missing", buffer, 100), -1);
    EXPECT_TRUE(qvFileExists(u"mem:ten"));
    EXPECT_FALSE(qvFileExists(u"mem:missing"));
}

// Directory, extension and letter case do not matter, but the rest of the name must match whole:
// "CONS" is free although it begins with "CON". COM and LPT count only with a digit after them,
// and 0 is not one of those digits.
TEST_F(QvFile, ReservedDeviceNames) {
    const struct {
        const char* path;
        bool reserved;
    } kCases[] = {
        {"con.txt", true}, {"C:\\dir\\Com1", true}, {"LPT9.log", true}, {"nul", true},
        {"COM0", false},   {"CONS", false},         {"LPT", false},     {"COMx", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(qvIsReservedDeviceName(qvPath(c.path, '\\')), c.reserved);
    }
}

}  // namespace
}  // namespace orvan
