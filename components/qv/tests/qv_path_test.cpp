// Normal form, join and decomposition of paths, in the Windows forms on
// every platform and in the '/'-rooted form of POSIX systems; the narrow
// functions' bounded buffers; the three operations on the file system.
#include "components/qv/qv_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/alloc.h"
#include "testing/scratch_folder.h"

namespace orvan {
namespace {

std::string Utf8(const qvString& s) {
    qvString copy(s);
    return copy.GetUtf8();
}

// Names the encoding outright, so the tables do not depend on the locale of the process.
qvString Q(const char* utf8) { return qvString(utf8, qvEncodingUtf8); }

// A ".." removes the component before it and stays when there is none: in "a\..\..\x" the first
// one cancels "a" and the second remains, giving "..\x". A drive counts as such a component, so
// "C:\..\x" becomes "x". A trailing separator is dropped except after a bare drive, a bare server
// or as the whole path. Some forms, such as "C:\a\..", are expected unchanged.
TEST(QvPath, NormalFormOfWindowsPaths) {
    const struct {
        const char* in;
        const char* out;
    } kCases[] = {
        {"C:/dir//sub/", "C:\\dir\\sub"},
        {"\\\\\\\\server\\share", "\\\\server\\share"},
        {"\\\\server\\share\\", "\\\\server\\share"},
        {"\\\\server\\", "\\\\server\\"},
        {"C:\\", "C:\\"},
        {"\\", "\\"},
        {"a\\b\\..\\c", "a\\c"},
        {"a\\..\\..\\x", "..\\x"},
        {".\\..\\x", "..\\x"},
        {"..\\..\\x", "..\\..\\x"},
        {"C:\\..\\x", "x"},
        {"C:\\.\\a", "C:\\.\\a"},
        {"C:\\a\\..", "C:\\a\\.."},
        {"a/b\\c", "a\\b\\c"},
        {"", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Utf8(qvPath::Normalize(Q(c.in), qvPath::NativeSeparator)), c.out);
    }
    // The separator is a parameter, and both kinds in the input are turned into the one asked for.
    EXPECT_EQ(Utf8(qvPath::Normalize(Q("a\\b//c"), u'/')), "a/b/c");
}

// A leading '/' selects the separator on POSIX systems, and backslashes further on are converted
// to it. On Windows the same inputs become backslash paths. In "/a/../../x" the first ".." cancels
// "a"; the second stops at the POSIX root, giving "/x", but on Windows it takes the root away and
// leaves "x".
TEST(QvPath, PathsRootedAtSlashKeepTheirSeparator) {
    const struct {
        const char* in;
        const char* posix;
        const char* windows;
    } kCases[] = {
        {"/srv//a/", "/srv/a", "\\srv\\a"},
        {"/srv\\a\\..\\b", "/srv/b", "\\srv\\b"},
        {"/", "/", "\\"},
        // Above the root of a POSIX system is the root itself.
        {"/a/../../x", "/x", "x"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in);
#if defined(_WIN32)
        EXPECT_EQ(Utf8(qvPath(Q(c.in)).GetText()), c.windows);
#else
        EXPECT_EQ(Utf8(qvPath(Q(c.in)).GetText()), c.posix);
#endif
    }
#if !defined(_WIN32)
    // The first part is rooted at '/', and that decides the separator for the whole result,
    // including the backslash inside the second part.
    EXPECT_EQ(Utf8(qvPath::Join(Q("/srv"), Q("a\\b"))), "/srv/a/b");
    qvPath rooted(Q("/srv/cache/a.mc"));
    EXPECT_EQ(Utf8(rooted.GetDirectory()), "/srv/cache");
    EXPECT_EQ(Utf8(rooted.GetFileName()), "a.mc");
    // The directory of an entry right under the root is the root itself. An empty answer would
    // make the path look relative.
    EXPECT_EQ(Utf8(qvPath(Q("/a")).GetDirectory()), "/");
#endif
}

// One separator goes between two non-empty parts, even if the second brings its own. A bare drive
// gets none, so "C:" and "dir" give "C:dir". The result is normalized, so "a\b" with "..\c" ends
// as "a\c".
TEST(QvPath, Join) {
    const struct {
        const char* first;
        const char* second;
        const char* out;
    } kCases[] = {
        {"C:", "dir", "C:dir"}, {"C:\\a", "b", "C:\\a\\b"}, {"a", "\\b", "a\\b"}, {"", "b", "b"},
        {"a\\", "", "a"},       {"", "", ""},               {"a\\b", "..\\c", "a\\c"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.first) + " + " + c.second);
        EXPECT_EQ(Utf8(qvPath::Join(Q(c.first), Q(c.second))), c.out);
        // The constructor with two parts has to agree with Join for each row.
        EXPECT_EQ(Utf8(qvPath(Q(c.first), Q(c.second)).GetText()), c.out);
    }
    EXPECT_EQ(Utf8(qvPath::Join(Q("a"), Q("b"), Q("c"), Q("d"))), "a\\b\\c\\d");
}

// Base name and extension divide at the last dot: "a.b.c" gives "a.b" and "c", ".cfg" has an empty
// base, and ".." gives "." with no extension. The root of a network path covers server and share.
// For "C:\f" the directory keeps its backslash, since "C:" alone is only the root part.
TEST(QvPath, Decomposition) {
    const struct {
        const char* path;
        const char* root;
        const char* directory;
        const char* file;
        const char* base;
        const char* extension;
    } kCases[] = {
        {"C:\\dir\\file.txt", "C:", "C:\\dir", "file.txt", "file", "txt"},
        {"\\\\srv\\share\\dir\\a.b.c", "\\\\srv\\share", "\\\\srv\\share\\dir", "a.b.c", "a.b", "c"},
        {"\\\\srv\\share", "\\\\srv\\share", "\\\\srv\\share", "", "", ""},
        {"C:\\f", "C:", "C:\\", "f", "f", ""},
        {".cfg", "", "", ".cfg", "", "cfg"},
        {"file.", "", "", "file.", "file", ""},
        {"..", "", "", "..", ".", ""},
        {".", "", "", ".", "", ""},
        {"", "", "", "", "", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        qvPath path(Q(c.path));
        EXPECT_EQ(Utf8(path.GetRoot()), c.root);
        EXPECT_EQ(Utf8(path.GetDirectory()), c.directory);
        EXPECT_EQ(Utf8(path.GetFileName()), c.file);
        EXPECT_EQ(Utf8(path.GetBaseName()), c.base);
        EXPECT_EQ(Utf8(path.GetExtension()), c.extension);
        FbxTypedArray* parts = path.GetParts();
        ASSERT_NE(parts, nullptr);
        // The array holds five strings, with the directory at index 1 and the extension at 4. The
        // caller owns it and has to destroy and free it.
        ASSERT_EQ(parts->GetCount(), 5);
        EXPECT_EQ(Utf8(qvStringArrayAt(*parts, 1)), c.directory);
        EXPECT_EQ(Utf8(qvStringArrayAt(*parts, 4)), c.extension);
        FbxDestroyAndFree(parts);
    }
    // A change of the path drops the parts it had.
    qvPath path(Q("C:\\a\\b.txt"));
    // This read comes first on purpose: it has the parts worked out for the old path, so parts
    // kept by mistake would show after SetPath.
    EXPECT_EQ(Utf8(path.GetExtension()), "txt");
    path.SetPath(Q("C:\\a\\b.mc"));
    EXPECT_EQ(Utf8(path.GetExtension()), "mc");
}

TEST(QvPath, NarrowFunctionsNeverWritePastTheirBuffer) {
    // Room for the longest path and its terminator, then 16 guard bytes that must keep their fill.
    char buffer[qvPath::MaxPathLength + 1 + 16];
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_TRUE(qvPathGetExtension("C:/dir/file.txt", buffer));
    EXPECT_STREQ(buffer, "txt");
    EXPECT_TRUE(qvPathJoin("C:\\a", "b", buffer));
    EXPECT_STREQ(buffer, "C:\\a\\b");
    // A null path is read as an empty one: the call succeeds and writes an empty string.
    EXPECT_TRUE(qvPathGetRoot(nullptr, buffer));
    EXPECT_STREQ(buffer, "");
    std::memset(buffer, '#', sizeof(buffer));
    // The prefix has 3 characters, so the whole path is exactly MaxPathLength long, the greatest
    // length accepted.
    const std::string fits = "C:\\" + std::string(qvPath::MaxPathLength - 3, 'f');
    EXPECT_TRUE(qvPathGetFileName((fits).c_str(), buffer));
    EXPECT_EQ(std::strlen(buffer), qvPath::MaxPathLength - 3);
    const std::string tooLong = std::string(qvPath::MaxPathLength + 1, 'x');
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_FALSE(qvPathGetFileName(tooLong.c_str(), buffer));
    // After a refusal the buffer still holds a terminated, empty string and not what was there
    // before.
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(qvPathJoin(tooLong.c_str(), "b", buffer));
    // Starts right behind the terminator's last possible place. The fill was renewed before the
    // two refused calls, so a changed byte comes from them.
    for (size_t i = qvPath::MaxPathLength + 1; i < sizeof(buffer); ++i) EXPECT_EQ(buffer[i], '#') << i;
    EXPECT_FALSE(qvPathGetBaseName("a", nullptr));
}

TEST(QvPath, DirectoriesOnTheFileSystem) {
    testing::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    qvPath saved;
    // The working directory belongs to the whole process, so it is saved here and put back below
    // for the tests that follow.
    ASSERT_TRUE(saved.SetToCurrentDirectory());
    qvPath folder(Q(scratch.At("made").c_str()));
    EXPECT_TRUE(folder.MakeDirectory());
    EXPECT_FALSE(folder.MakeDirectory());  // exists
    // Only the last component is created; a missing parent makes the call fail.
    EXPECT_FALSE(qvPathMakeDirectory(scratch.At("missing/child").c_str()));
    ASSERT_TRUE(folder.ChangeDirectory());
    qvPath here;
    ASSERT_TRUE(here.SetToCurrentDirectory());
    EXPECT_EQ(Utf8(here.GetFileName()), "made");
    EXPECT_TRUE(saved.ChangeDirectory());
    EXPECT_FALSE(qvPath().ChangeDirectory());
}

}  // namespace
}  // namespace orvan
