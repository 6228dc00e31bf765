// The local transport on a scratch folder: its status codes, listings, the
// "file:" prefix, long paths, Stat without opening, directory making, moves,
// and tree walks that never follow a link out of the tree.
#include "components/qv/local_file_transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "testing/scratch_files.h"

namespace orvan {
namespace {

// GetUtf8 is called on a local copy, which lets the parameter stay const. The returned std::string
// is built before that copy is destroyed.
std::string AsUtf8(const qvString& s) {
    qvString copy(s);
    return copy.GetUtf8();
}

// The encoding is named, so the paths in these tests are read as UTF-8 even after a test has
// changed the locale.
qvString Q(const std::string& utf8) { return qvString(utf8.c_str(), qvEncodingUtf8); }

// The names are sorted so that the expectations do not rest on the order in which the system lists
// a folder.
std::vector<std::string> Names(FbxTypedArray& array) {
    std::vector<std::string> names;
    for (int i = 0; i < array.GetCount(); ++i) names.push_back(AsUtf8(qvStringArrayAt(array, i)));
    std::sort(names.begin(), names.end());
    return names;
}

class LocalFileTransportTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps googletest from running the test body. Each test gets a new
    // fixture object and so its own scratch tree.
    void SetUp() override { ASSERT_TRUE(mScratch.Ok()); }
    testing::ScratchTree mScratch;
};

// One qvFile is taken through closed, open, read to the end, closed and removed, so the order of
// the steps matters. The file "ten" must survive until the last Remove.
TEST_F(LocalFileTransportTest, StatusCodes) {
    ASSERT_TRUE(mScratch.Write("ten", "0123456789"));
    ASSERT_TRUE(mScratch.Write("dir/inside", "x"));
    const std::string ten = mScratch.At("ten");
    qvFile file(Q(ten));
    EXPECT_EQ(file.Close().GetCode(), kQvFileNotOpen);
    ASSERT_TRUE(file.Open(kQvOpenRead).Succeeded());
    EXPECT_EQ(file.Open(kQvOpenRead).GetCode(), kQvFileIsOpen);
    char buffer[100];
    uint32_t count = 0;
    // Asking for 100 bytes of a 10-byte file gives the end-of-file code together with the 10 bytes
    // read. A caller must use the count even when the code is not success.
    EXPECT_EQ(file.Read(buffer, 100, &count).GetCode(), kQvFileEndOfFile);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(file.Write("x", 1, &count).GetCode(), kQvFileIOError);  // opened for reading
    EXPECT_TRUE(file.Close().Succeeded());
    EXPECT_EQ(file.Read(buffer, 1, &count).GetCode(), kQvFileIOError);  // closed
    // A read that fails is a failure, not the end of the file.
    qvFile output(Q(mScratch.At("output")));
    ASSERT_TRUE(output.Open(kQvOpenWrite).Succeeded());
    EXPECT_EQ(output.Read(buffer, 1, &count).GetCode(), kQvFileIOError);
    EXPECT_TRUE(output.Close().Succeeded());
#if !defined(_WIN32)
    // Bytes that never reach the file make the close fail.
    LocalFileTransport full(Q("/dev/full"));
    ASSERT_TRUE(full.Open(kQvOpenWrite).Succeeded());
    // /dev/full answers a real write with a no-space error, yet the ten bytes are accepted here
    // and the error appears at Close. Checking only the result of Write would miss the loss.
    EXPECT_TRUE(full.Write("0123456789", 10, &count).Succeeded());
    EXPECT_EQ(full.Close().GetCode(), kQvFileIOError);
#endif
    // A mode without flags and one that joins reading with writing are both refused, and the file
    // stays closed afterwards.
    EXPECT_EQ(file.Open(0).GetCode(), kQvFileIOError);
    EXPECT_EQ(file.Open(kQvOpenRead | kQvOpenWrite).GetCode(), kQvFileIOError);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(qvFile(Q(mScratch.At("missing"))).Open(kQvOpenRead).GetCode(), kQvFileDoesNotExist);
    // A folder is never opened as a file.
    EXPECT_EQ(qvFile(Q(mScratch.At("dir"))).Open(kQvOpenRead).GetCode(), kQvFileIOError);

    FbxTypedArray names(0, qvStringArrayType());
    // One entry is put in beforehand so that the count of 1 below shows that a failed List leaves
    // the array as it was.
    ASSERT_TRUE(qvStringArrayPush(names, qvString(u"kept")));
    EXPECT_EQ(file.List(names, false).GetCode(), kQvFileNotADirectory);
    EXPECT_EQ(names.GetCount(), 1);
    qvFile same(Q(ten));
    // Two objects name the same path. Opening the destination for writing would empty the source
    // before it was read, so the copy has to be refused and the content is checked afterwards.
    EXPECT_EQ(file.CopyTo(same).GetCode(), kQvFileNoOverwritePermission);
    EXPECT_EQ(mScratch.Read("ten"), "0123456789");

    qvFile dir(Q(mScratch.At("dir")));
    EXPECT_EQ(dir.MakeDirectory().GetCode(), kQvFileExists);
    // The folder still holds "inside", so removing only its entry must fail and not take the
    // content with it.
    EXPECT_EQ(dir.Remove(kQvRemoveEntryOnly).GetCode(), kQvFileDirectoryNotEmpty);
    // Removing a missing path gives the general I/O error, unlike opening one, which says that the
    // file does not exist.
    EXPECT_EQ(qvFile(Q(mScratch.At("missing"))).Remove(0).GetCode(), kQvFileIOError);
    EXPECT_TRUE(file.Remove(0).Succeeded());
    EXPECT_EQ(mScratch.Read("ten"), "<missing>");
}

TEST_F(LocalFileTransportTest, WritesAndCopiesBytes) {
    const std::string path = mScratch.At("out.bin");
    qvFile out(Q(path));
    ASSERT_TRUE(out.Open(kQvOpenWrite).Succeeded());
    // Newlines are the bytes that a text-mode write on Windows would expand: 5000 of them would
    // become 10000.
    const std::string data(5000, '\n');
    uint32_t count = 0;
    EXPECT_TRUE(out.Write(data.data(), static_cast<uint32_t>(data.size()), &count).Succeeded());
    EXPECT_EQ(count, 5000u);
    EXPECT_TRUE(out.Close().Succeeded());
    // Append mode must keep the 5000 bytes already there, so the file ends up with 5003.
    ASSERT_TRUE(out.Open(kQvOpenAppendUpdate).Succeeded());
    EXPECT_TRUE(out.Write("end", 3, &count).Succeeded());
    EXPECT_TRUE(out.Close().Succeeded());
    EXPECT_TRUE(qvCopyFile(Q(path).GetWide(), Q(mScratch.At("copy.bin")).GetWide()).Succeeded());
    EXPECT_EQ(mScratch.Read("copy.bin"), data + "end");  // no text translation on any platform
    // A missing source leaves the destination as it was.
    EXPECT_EQ(qvCopyFile(Q(mScratch.At("missing")).GetWide(), Q(path).GetWide()).GetCode(), kQvFileDoesNotExist);
    EXPECT_EQ(mScratch.Read("out.bin"), data + "end");
    char buffer[100];
    // The file is longer than the buffer; the result is the number of bytes that fit, not the size
    // of the file.
    EXPECT_EQ(qvReadFile(Q(path).GetWide(), buffer, 100), 100);
}

TEST_F(LocalFileTransportTest, ListsEveryEntryInUtf8) {
    // Writing a file and then removing it leaves its folder behind, empty.
    ASSERT_TRUE(mScratch.Write("empty/.keep", ""));
    LocalFileTransport keep(Q(mScratch.At("empty/.keep")));
    ASSERT_TRUE(keep.Remove().Succeeded());
    FbxTypedArray names(0, qvStringArrayType());
    qvFile empty(Q(mScratch.At("empty")));
    ASSERT_TRUE(empty.List(names, false).Succeeded());
    // The listing includes the folder itself and its parent, so code that walks a tree has to skip
    // these two.
    EXPECT_EQ(Names(names), (std::vector<std::string>{".", ".."}));
    ASSERT_TRUE(empty.List(names, true).Succeeded());
    const std::string prefix = mScratch.At("empty") + AsUtf8(qvString(empty.GetSeparator()));
    // rfind with position 0 matches only at the start, so this is a prefix test. The plain "." and
    // ".." of the first listing would fail it, which shows that List replaces the old entries.
    for (const std::string& name : Names(names)) EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
    // A name the "C" locale cannot express still lists as itself and opens.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    // The two escaped bytes are the UTF-8 form of U+00E9. The dot after them ends the second
    // escape, which would otherwise take in any hex digits that follow.
    ASSERT_TRUE(mScratch.Write("names/caf\xC3\xA9.mc", "mc"));
    qvFile folder(Q(mScratch.At("names")));
    ASSERT_TRUE(folder.List(names, true).Succeeded());
    const std::vector<std::string> listed = Names(names);
    // The three are ".", ".." and the file. They share a prefix and a dot sorts before 'c', so the
    // file is at index 2.
    ASSERT_EQ(listed.size(), 3u);
    LocalFileTransport named(listed[2].c_str());  // the narrow C library calls cannot open it on Windows
    ASSERT_TRUE(named.Open(kQvOpenRead).Succeeded());
    char bytes[8];
    uint32_t count = 0;
    // The buffer holds 8 bytes and the file 2, so the read reports the end of the file. The string
    // is built from the count because the buffer is not terminated.
    EXPECT_EQ(named.Read(bytes, sizeof(bytes), &count).GetCode(), kQvFileEndOfFile);
    EXPECT_EQ(std::string(bytes, count), "mc");
    EXPECT_TRUE(named.Close().Succeeded());
    // For a missing path List answers that it is not a directory, the same code as for a plain
    // file.
    EXPECT_EQ(qvFile(Q(mScratch.At("missing"))).List(names, false).GetCode(), kQvFileNotADirectory);
}

TEST_F(LocalFileTransportTest, FilePrefixAndPathParts) {
    // Only the "file:" prefix is taken off; another one, as in "abc:xyz", stays part of the path.
    // All three slashes go before a drive letter, while a path without a drive keeps one as its
    // root except on Windows.
    const struct {
        const char* in;
        const char* path;
    } kCases[] = {
        {"file:///C:/cache/a.mc", "C:/cache/a.mc"},
        {"file:C:\\cache\\a.mc", "C:\\cache\\a.mc"},
        {"abc:xyz", "abc:xyz"},
        {"C:\\cache", "C:\\cache"},
#if defined(_WIN32)
        {"file:///srv/a.mc", "srv/a.mc"},
#else
        {"file:///srv/a.mc", "/srv/a.mc"},
#endif
    };
    qvLocalFileTransportFactory factory;
    for (const auto& c : kCases) {
        // Adds the input to any failure message, since all the cases share the same assertions.
        SCOPED_TRACE(c.in);
        qvFile file(factory.CreateTransport(Q(c.in)));
        ASSERT_TRUE(file.HasTransport());
        EXPECT_EQ(AsUtf8(file.GetPath()), c.path);
    }
    LocalFileTransport local(Q("C:\\a\\b.txt"));
    // The parent keeps its trailing separator, so a name can be appended to it directly.
    EXPECT_EQ(AsUtf8(local.GetParentPath()), "C:\\a\\");
    EXPECT_EQ(AsUtf8(local.GetFileName()), "b.txt");
    EXPECT_EQ(AsUtf8(LocalFileTransport(Q("b.txt")).GetParentPath()), "");
    // Without a separator the file name is empty as well, so a bare name cannot be read back
    // through GetFileName.
    EXPECT_EQ(AsUtf8(LocalFileTransport(Q("b.txt")).GetFileName()), "");
    EXPECT_EQ(AsUtf8(local.GetName()), "LocalFileTransport");
}

TEST_F(LocalFileTransportTest, LongPaths) {
    // The drive and share forms stand outside the platform branches: they get the Windows prefix
    // wherever the test runs.
    EXPECT_EQ(AsUtf8(LocalFileTransport::GetLongPath(Q("C:\\dir"), nullptr)), "\\\\?\\C:\\dir");
    // Windows does not normalise a path that has this prefix, so slashes are turned, doubled
    // separators merged and the trailing one dropped beforehand.
    EXPECT_EQ(AsUtf8(LocalFileTransport::GetLongPath(Q("C:/dir//x/"), nullptr)), "\\\\?\\C:\\dir\\x");
    // For a network share the two leading backslashes give way to the UNC form of the prefix.
    EXPECT_EQ(AsUtf8(LocalFileTransport::GetLongPath(Q("\\\\srv\\share\\x"), nullptr)), "\\\\?\\UNC\\srv\\share\\x");
    qvPath here;
    ASSERT_TRUE(here.SetToCurrentDirectory());
    // The status starts as a failure, so the success seen below must have been set by GetLongPath.
    qvFileStatus status(kQvFileIOError);
    const std::string relative = AsUtf8(LocalFileTransport::GetLongPath(Q("rel\\name"), &status));
    EXPECT_TRUE(status.Succeeded());
#if defined(_WIN32)
    EXPECT_EQ(relative, "\\\\?\\" + AsUtf8(qvPath::Join(here.GetText(), Q("rel\\name"))));
#else
    // Elsewhere a relative path is also joined to the current folder, but it gets no prefix and
    // its backslash becomes a slash.
    EXPECT_EQ(relative, AsUtf8(here.GetText()) + "/rel/name");
    EXPECT_EQ(AsUtf8(LocalFileTransport::GetLongPath(Q("/srv//a"), nullptr)), "/srv/a");
#endif
}

TEST_F(LocalFileTransportTest, StatWithoutOpening) {
    qvFileInfo info;
    // Stat succeeds for a missing path. The absence shows only in the info, so callers have to
    // test GetExists and not the status.
    EXPECT_TRUE(qvFileStat(Q(mScratch.At("missing")), info).Succeeded());
    EXPECT_FALSE(info.GetExists() || info.GetReadable() || info.GetWritable());
    EXPECT_EQ(info.GetSize(), 0u);
    EXPECT_EQ(info.GetModificationTime(), 0);
    ASSERT_TRUE(mScratch.Write("ten", "0123456789"));
    qvFile file(Q(mScratch.At("ten")));
    // The owner compared further down comes from this call, as nothing in between fills the info
    // again.
    ASSERT_TRUE(file.Stat(info, true).Succeeded());
    EXPECT_TRUE(info.GetExists() && info.GetReadable() && info.GetWritable() && info.GetIsFile());
    EXPECT_FALSE(info.GetIsDirectory());
    EXPECT_EQ(info.GetSize(), 10u);
    // The exact time differs from run to run, so only a lower bound is tested; a field left at
    // zero fails it.
    EXPECT_GT(info.GetModificationTime(), 1500000000);
    EXPECT_GT(info.GetCreationTime(), 1500000000);
#if defined(_WIN32)
    EXPECT_NE(std::string(info.GetOwner().GetText()).find('\\'), std::string::npos) << info.GetOwner().GetText();
#else
    // New files belong to the effective user, hence geteuid and not getuid.
    const struct passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    EXPECT_STREQ(info.GetOwner().GetText(), user->pw_name);
    // A FIFO is stated without being opened, which would block.
    const std::string fifo = mScratch.At("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(qvFileStat(Q(fifo), info).Succeeded());
    EXPECT_TRUE(info.GetExists() && info.GetReadable());
#endif
    // The same info object is used again, so the flags below also show that values from an earlier
    // Stat do not linger.
    ASSERT_TRUE(qvFileStat(Q(mScratch.Path()), info).Succeeded());
    EXPECT_TRUE(info.GetIsDirectory());
    EXPECT_FALSE(info.GetIsFile());
    EXPECT_TRUE(qvFileIsWritable(qvPath(Q(mScratch.Path()))));
    // The call fails for a missing path but still stores a group name, so the text can be shown
    // without looking at the status.
    EXPECT_EQ(LocalFileTransport(Q(mScratch.At("missing"))).GetOwnerGroup(info).GetCode(), kQvFileFailedWithText);
    EXPECT_STREQ(info.GetGroup().GetText(), "Unknown");
}

TEST_F(LocalFileTransportTest, MakeDirectoriesMakesEveryLevel) {
    // The backslashes are added by hand on every platform: the transport has to take them as
    // separators, not as part of a name.
    const std::string deep = mScratch.At("a") + "\\b\\c";
    qvFile file(Q(deep));
    EXPECT_TRUE(file.MakeDirectories().Succeeded());
    EXPECT_TRUE(LocalFileTransport(Q(deep)).IsDirectory());
    // Making levels that already exist succeeds when the path has no trailing separator, so the
    // call can be repeated.
    EXPECT_TRUE(file.MakeDirectories().Succeeded());
    // A trailing separator makes every level, then finds its own one made.
    qvFile trailing(Q(mScratch.At("x") + "\\y\\"));
    EXPECT_EQ(trailing.MakeDirectories().GetCode(), kQvFileExists);
    // The folder is checked because the code above is not a success, although both levels were
    // made.
    EXPECT_TRUE(LocalFileTransport(Q(mScratch.At("x/y"))).IsDirectory());
    // A file in the way answers as the level it stands for.
    ASSERT_TRUE(mScratch.Write("plain", "f"));
    EXPECT_EQ(qvFile(Q(mScratch.At("plain") + "\\sub\\dir")).MakeDirectories().GetCode(), kQvFileExists);
}

TEST_F(LocalFileTransportTest, MoveRenamesOrFallsBackToCopy) {
    ASSERT_TRUE(mScratch.Write("from", "payload"));
    ASSERT_TRUE(mScratch.Write("dir/inside", "x"));
    qvFile from(Q(mScratch.At("from")));
    qvFile to(Q(mScratch.At("to")));
    EXPECT_TRUE(from.MoveTo(to).Succeeded());
    EXPECT_EQ(mScratch.Read("to"), "payload");
    EXPECT_EQ(mScratch.Read("from"), "<missing>");
    qvFile again(Q(mScratch.At("to")));
    qvFile dir(Q(mScratch.At("dir")));
    // The destination is a folder with content, so a file can neither be renamed onto it nor be
    // copied over it.
    EXPECT_EQ(again.MoveTo(dir).GetCode(), kQvFileIOError);
    // The source has to survive a failed move, so it may be removed only after its content has
    // arrived.
    EXPECT_EQ(mScratch.Read("to"), "payload");
    EXPECT_EQ(qvFile(Q(mScratch.At("gone"))).MoveTo(to).GetCode(), kQvFileDoesNotExist);
}

#if !defined(_WIN32)
// A tree holding a link to a file outside it, a link to a folder outside it
// and a link back to its own top: removing or copying it never reaches
// outside, and never loops.
class LinkedTree : public LocalFileTransportTest {
protected:
    // googletest calls only this override, so the base version is called by hand to check the
    // scratch tree before anything is written to it.
    void SetUp() override {
        LocalFileTransportTest::SetUp();
        ASSERT_TRUE(mScratch.Write("outside/keep", "safe"));
        ASSERT_TRUE(mScratch.Write("tree/sub/file", "inner"));
        // symlink takes the target first and the path of the new link second.
        ASSERT_EQ(symlink(mScratch.At("outside/keep").c_str(), mScratch.At("tree/file-link").c_str()), 0);
        ASSERT_EQ(symlink(mScratch.At("outside").c_str(), mScratch.At("tree/sub/folder-link").c_str()), 0);
        ASSERT_EQ(symlink(mScratch.At("tree").c_str(), mScratch.At("tree/sub/loop").c_str()), 0);
    }
    void ExpectOutsideIntact() {
        EXPECT_EQ(mScratch.Read("outside/keep"), "safe");
        struct stat info;
        // lstat looks at the entry itself and does not follow a link, so this tests the folder's
        // own entry.
        EXPECT_EQ(lstat(mScratch.At("outside").c_str(), &info), 0);
    }
};

TEST_F(LinkedTree, RemovalTakesLinksAwayAsEntries) {
    qvFile tree(Q(mScratch.At("tree")));
    EXPECT_TRUE(tree.Remove(0).Succeeded());
    struct stat info;
    // A result other than 0 means that the entry is gone. stat would not do, as it also fails for
    // a link whose target is missing.
    EXPECT_NE(lstat(mScratch.At("tree").c_str(), &info), 0);
    ExpectOutsideIntact();
}

TEST_F(LinkedTree, GenericRemovalTakesLinksAwayAsEntries) {
    LocalFileTransport tree(Q(mScratch.At("tree")));
    // The qualified name runs the version of the base class qvFileTransport and passes by any
    // override in LocalFileTransport, so the general walk is held to the same rule about links.
    EXPECT_TRUE(tree.qvFileTransport::RemoveTree().Succeeded());
    struct stat info;
    EXPECT_NE(lstat(mScratch.At("tree").c_str(), &info), 0);
    ExpectOutsideIntact();
}

TEST_F(LinkedTree, RemovingALinkToAFolderKeepsTheFolder) {
    qvFile link(Q(mScratch.At("tree/sub/folder-link")));
    // A link to a folder answers true to both questions. Code that removes a tree must therefore
    // ask about the link first, or it would empty the folder behind it.
    ASSERT_TRUE(link.IsDirectory() && link.IsLink());
    EXPECT_TRUE(link.Remove(0).Succeeded());
    ExpectOutsideIntact();
    // Only the link goes; its neighbours in the tree stay.
    EXPECT_EQ(mScratch.Read("tree/sub/file"), "inner");
}

TEST_F(LinkedTree, CopyNeverEntersALinkToAFolder) {
    qvFile tree(Q(mScratch.At("tree")));
    qvFile copy(Q(mScratch.At("copy")));
    // The copy reports a failure because of the folder links, yet it still copies the rest. A
    // failed status therefore does not mean that the destination is empty.
    const qvFileStatus status = tree.CopyTo(copy);
    EXPECT_EQ(status.GetCode(), kQvFileFailedWithText);
    EXPECT_NE(std::string(status.GetMessage()).find("a link to a directory"), std::string::npos);
    EXPECT_EQ(mScratch.Read("copy/sub/file"), "inner");
    EXPECT_EQ(mScratch.Read("copy/file-link"), "safe");  // a link to a file copies the file
    struct stat info;
    // With lstat even a dangling link would be found, so these two checks rule out a copied link
    // as well as a copied folder.
    EXPECT_NE(lstat(mScratch.At("copy/sub/loop").c_str(), &info), 0);
    EXPECT_NE(lstat(mScratch.At("copy/sub/folder-link").c_str(), &info), 0);
}
#endif

}  // namespace
}  // namespace orvan
