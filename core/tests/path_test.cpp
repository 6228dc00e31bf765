/*
 * Checks the path functions in two halves. The text half runs each function on a table of short
 * inputs, joins relative paths back to their folder to see that they lead to the same file, and
 * repeats cleaning while allocations fail. The folder half works on the disk inside a scratch
 * folder that the fixture owns: creating, listing and removing trees, links included, and the
 * temporary, application and current folders. The current folder belongs to the whole process, so
 * the last test puts it back.
 */
#include "core/path.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <fstream>
#include <string>

#include "core/folder.h"
#include "testing/counting_alloc.h"
#include "testing/scratch_folder.h"

namespace orvan {
namespace {

struct PathCase {
    const char* function;
    const char* in;
    const char* out;
};

// Maps the short function name of a case to its call; "join" and "join/" differ in whether the
// folder already ends in a separator, and both must give a single one. An unknown name fails the
// test, so a typing mistake in the table cannot pass unseen.
FbxString Apply(const PathCase& c) {
    const std::string f = c.function;
    if (f == "dir") return FbxPathGetDirectory(c.in);
    if (f == "name") return FbxPathGetFileName(c.in, true);
    if (f == "base") return FbxPathGetFileName(c.in, false);
    if (f == "ext") return FbxPathGetExtension(c.in);
    if (f == "dae") return FbxPathChangeExtension(c.in, ".dae");
    if (f == "clean") return FbxPathClean(c.in);
    if (f == "root") return FbxPathGetRoot(c.in);
    if (f == "relative") return FbxPathIsRelative(c.in) ? "yes" : "no";
    if (f == "join") return FbxPathJoin("a", c.in, false);
    if (f == "join/") return FbxPathJoin("a/", c.in, false);
    ADD_FAILURE() << "unknown function " << f;
    return FbxString();
}

TEST(PathText, TableOfCases) {
    // Cleaning drops "." and lets ".." cancel the part before it, so "C:/a/./b/../c" keeps only a
    // and c. A ".." with nothing left to cancel is kept in a relative path, but above a root it
    // makes the result empty. The form decides the separators: drive, share and relative paths get
    // backslashes, those with a single leading '/' keep '/'. An extension counts only in the last
    // part, so "a.b/c" has none.
    const PathCase kCases[] = {
        {"dir", "a/b\\c.txt", "a/b"},
        {"dir", "a\\b/c.txt", "a\\b"},
        {"dir", "c.txt", ""},
        {"name", "a/b.c/d", "d"},
        {"base", "a/b.c/d", "d"},
        {"base", "a/b.tar.gz", "b.tar"},
        {"ext", "a.b/c", ""},
        {"ext", "x/y.fbx", "fbx"},
        {"dae", "x/y.fbx", "x/y.dae"},
        {"dae", "x.y/z", "x.y/z.dae"},
        {"clean", "C:/a/./b/../c", "C:\\a\\c"},
        {"clean", "C:/..", ""},
        {"clean", "C:/", "C:\\"},
        {"clean", "../a/../../b", "..\\..\\b"},
        {"clean", "a/..", ""},
        {"clean", "\\tmp\\x", "tmp\\x"},
        {"clean", "//srv/share/x", "\\\\srv\\share\\x"},
        {"root", "c:/x", "C:"},
        {"root", "\\\\srv\\share\\dir", "\\\\SRV\\SHARE"},
        {"root", "x/y", ""},
        {"relative", "x/y", "yes"},
        {"relative", "\\x", "yes"},
        {"relative", "C:x", "no"},
        {"relative", "\\\\srv", "no"},
        {"join", "b", "a/b"},
        {"join/", "b", "a/b"},
        {"join", "C:/b", "C:/b"},
        // This system's own absolute form: a single leading '/'.
        {"clean", "/tmp/x", "/tmp/x"},
        {"clean", "/tmp\\.\\a//b/../c/", "/tmp/a/c"},
        {"clean", "/", "/"},
        {"clean", "/..", ""},
        {"clean", "/home/u/a:b", "/home/u/a:b"},
        {"root", "/tmp/x", "/"},
        {"relative", "/tmp/x", "no"},
        {"join", "/b", "/b"},
    };
    for (const PathCase& c : kCases) {
        SCOPED_TRACE(std::string(c.function) + " '" + c.in + "'");
        EXPECT_STREQ(Apply(c).Buffer(), c.out);
    }
    EXPECT_FALSE(FbxPathIsRelative(nullptr));
}

TEST(PathText, RelativePathsLeadBackToTheirTarget) {
    // Under the folder the rest of the path is returned; a file on another drive has no relative
    // form, so its cleaned absolute path comes back.
    EXPECT_STREQ(FbxPathGetRelativePath("C:/p/", "C:/p/tex/img.png").Buffer(), "tex/img.png");
    EXPECT_STREQ(FbxPathGetRelativePath("C:/p/", "D:/p/tex/img.png").Buffer(), "D:\\p\\tex\\img.png");

    struct Pair {
        const char* folder;
        const char* file;
    };
    // Each pair must survive a round trip. For "/r/a/b" and "/r/c/d.txt" the relative path has to
    // climb two levels, and joining it to the folder and cleaning must give "/r/c/d.txt" again.
    const Pair kPairs[] = {
        {"/r/a/b", "/r/c/d.txt"},
        {"/r/c", "/r/a/b/e.txt"},
        {"/r", "/r/x.txt"},
        {"/r/Case", "/r/case/y.txt"},
        {"C:/x/y", "C:/x/z/w.png"},
        {"C:/x/z", "C:/x/y/v.png"},
    };
    for (const Pair& p : kPairs) {
        SCOPED_TRACE(std::string(p.folder) + " -> " + p.file);
        const FbxString relative = FbxPathGetRelativePath(FbxString(p.folder) + "/", p.file);
        EXPECT_TRUE(FbxPathIsRelative(relative)) << relative.Buffer();
        EXPECT_STREQ(FbxPathJoin(p.folder, relative, true).Buffer(), FbxPathClean(p.file).Buffer());
        const FbxString viaFile = FbxPathGetRelativeFilePath(FbxString(p.folder) + "/", p.file);
        EXPECT_STREQ(FbxPathJoin(p.folder, viaFile, true).Buffer(), FbxPathClean(p.file).Buffer());
    }
    // A file under the folder keeps the separators of its own form.
    EXPECT_STREQ(FbxPathGetRelativeFilePath("/r/p/", "/r/p/maps/wood.png").Buffer(), "maps/wood.png");
    EXPECT_STREQ(FbxPathGetRelativeFilePath("/r/p/", "/r/q/wood.png").Buffer(), "../q/wood.png");
#ifndef _WIN32
    // A name relative to the current folder is found from there, and keeps
    // '/'. (On Windows the current folder is a drive path, which shares no
    // root with "/r/p/".)
    const FbxString fromHere = FbxPathGetRelativeFilePath("/r/p/", "maps/wood.png");
    EXPECT_EQ(std::string(fromHere.Buffer()).find('\\'), std::string::npos) << fromHere.Buffer();
    // Searching backwards from position 0 can match only at 0, so this tests for a prefix.
    EXPECT_EQ(std::string(fromHere.Buffer()).rfind("../", 0), 0u) << fromHere.Buffer();
#endif
    EXPECT_STREQ(FbxPathGetRelativeFilePath("C:/p/", "C:/p/maps/wood.png").Buffer(), "maps\\wood.png");
    // Case matters in this system's own paths, and not in drive paths.
    EXPECT_STREQ(FbxPathGetRelativePath("/r/Case/", "/r/case/y.txt").Buffer(), "../case/y.txt");
    EXPECT_STREQ(FbxPathGetRelativePath("C:/X/", "c:/x/y.txt").Buffer(), "y.txt");
}

// A refused allocation leaves either the whole clean path or nothing, never a
// shorter one: a root lost on the way would name a file in the current folder.
TEST(PathText, CleanUnderRefusedAllocationsGivesThePathOrNothing) {
    const char* const kPaths[] = {"/tmp/scratch/out/../scene.obj", "C:\\work/out/scene.dxf",
                                  "//server/share/out/scene.dxf"};
    for (const char* path : kPaths) {
        SCOPED_TRACE(path);
        const FbxString whole = FbxPathClean(path);
        for (long n = 1;; ++n) {
            SCOPED_TRACE(n);
            FbxString cleaned;
            bool injected = false;
            {
                // The block ends the counter before the checks run; cleaned is declared outside so
                // that it outlives it.
                testing::CountingAllocator counting;
                counting.FailAt(n);
                cleaned = FbxPathClean(path);
                injected = counting.Injected();
            }
            if (!cleaned.IsEmpty()) {
                EXPECT_STREQ(cleaned.Buffer(), whole.Buffer());
            }
            if (!injected) {
                EXPECT_FALSE(cleaned.IsEmpty());
                break;
            }
            // Ends the loop should every round keep reporting an injected failure.
            ASSERT_LT(n, 1000);
        }
    }
}

class PathFolderTest : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no test runs without its
    // folder.
    void SetUp() override { ASSERT_TRUE(mScratch.Ok()); }

    std::string At(const std::string& relative) const { return mScratch.At(relative); }
    // The temporary stream closes at the end of the statement, so the one-byte file is written
    // when this returns.
    static void Touch(const std::string& path) { std::ofstream(path) << "x"; }

    // A symbolic link to a folder (a directory link on Windows).
    static bool FolderLink(const std::string& target, const std::string& link) {
#if defined(_WIN32)
        std::wstring wideTarget(target.begin(), target.end());
        std::wstring wideLink(link.begin(), link.end());
        // The Windows call takes the link first and the target second, the reverse of symlink. The
        // second flag lets an account without the link privilege succeed where developer mode is
        // on.
        return CreateSymbolicLinkW(wideLink.c_str(), wideTarget.c_str(),
                                   SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
#else
        return symlink(target.c_str(), link.c_str()) == 0;
#endif
    }

    testing::ScratchFolder mScratch;
    // Must stay below mScratch: members are initialised in declaration order, and this reference
    // binds to the path obtained from it.
    const std::string& mRoot = mScratch.Path();
};

TEST_F(PathFolderTest, CreateAndRemoveTrees) {
    EXPECT_FALSE(FbxPathCreateFolderTree(""));
    ASSERT_TRUE(FbxPathCreateFolderTree(At("a/b\\c").c_str()));
    EXPECT_TRUE(FbxPathIsDirectory(At("a/b/c").c_str()));
    EXPECT_TRUE(FbxPathCreateFolderTree(At("a/b/c").c_str()));
    EXPECT_TRUE(FbxPathIsFolderEmpty(At("a/b/c").c_str()));
    Touch(At("a/b/c/file"));
    EXPECT_FALSE(FbxPathIsFolderEmpty(At("a/b/c").c_str()));
    // Under a regular file nothing can be created.
    EXPECT_FALSE(FbxPathCreateFolderTree(At("a/b/c/file/d").c_str()));

    // The file system root and a path of 1001 characters must both answer false; the call after
    // them shows that a tree holding a file is removed whole.
    EXPECT_FALSE(FbxPathRemoveFolderTree("/"));
    EXPECT_FALSE(FbxPathRemoveFolderTree(std::string(1001, 'x').c_str()));
    ASSERT_TRUE(FbxPathRemoveFolderTree(At("a").c_str()));
    EXPECT_FALSE(FbxPathFileExists(At("a").c_str()));
}

TEST_F(PathFolderTest, RemoveTreeNeverFollowsALinkOutOfTheTree) {
    ASSERT_TRUE(FbxPathCreateFolderTree(At("outside/inner").c_str()));
    Touch(At("outside/keep"));
    ASSERT_TRUE(FbxPathCreateFolderTree(At("tree/sub").c_str()));
    Touch(At("tree/sub/gone"));
    // This link must go as an entry of the tree, with its target left untouched. The next one is
    // passed as the tree itself, and that call must be refused.
    ASSERT_TRUE(FolderLink(At("outside"), At("tree/sub/link")));
    ASSERT_TRUE(FolderLink(At("outside"), At("linked")));

    EXPECT_FALSE(FbxPathRemoveFolderTree(At("linked").c_str()));
    EXPECT_TRUE(FbxPathRemoveFolderTree(At("tree").c_str()));
    EXPECT_FALSE(FbxPathFileExists(At("tree").c_str()));
    EXPECT_TRUE(FbxPathFileExists(At("outside/keep").c_str()));
    EXPECT_TRUE(FbxPathIsDirectory(At("outside/inner").c_str()));
}

TEST_F(PathFolderTest, FolderListsEveryEntry) {
    ASSERT_TRUE(FbxPathCreateFolderTree(At("list/sub").c_str()));
    Touch(At("list/one.txt"));
    Touch(At("list/two.fbx"));
    FbxFolder folder;
    ASSERT_TRUE(folder.Open(At("list").c_str()));
    std::string seen;
    int folders = 0;
    // Open already stands on the first entry, so it is read before Next is called.
    do {
        const FbxString name = folder.GetEntryName();
        if (name == "." || name == "..") continue;
        seen += std::string(name.Buffer()) + ":" + folder.GetEntryExtension() + ";";
        folders += folder.IsFolder() ? 1 : 0;
    } while (folder.Next());
    EXPECT_EQ(folders, 1);
    // Entries are searched for one by one, because the file system sets their order. The closing
    // semicolon makes the extension match in full, and "sub:;" shows that a folder without a dot
    // has an empty one.
    EXPECT_NE(seen.find("one.txt:txt;"), std::string::npos) << seen;
    EXPECT_NE(seen.find("two.fbx:fbx;"), std::string::npos) << seen;
    EXPECT_NE(seen.find("sub:;"), std::string::npos) << seen;

    ASSERT_TRUE(folder.Open(At("list/*.fbx").c_str()));
    EXPECT_STREQ(folder.GetEntryName().Buffer(), "two.fbx");
    EXPECT_FALSE(folder.Next());
    // A failed Open on an object that was open leaves it closed.
    EXPECT_FALSE(folder.Open(At("missing").c_str()));
    EXPECT_FALSE(folder.IsOpen());
}

TEST_F(PathFolderTest, SystemFolders) {
    // A folder that was set comes back as given; null drops it, and the folder then answered ends
    // in '/'.
    FbxPathSetTempFolder(mRoot.c_str());
    EXPECT_STREQ(FbxPathGetTempFolder().Buffer(), mRoot.c_str());
    FbxPathSetTempFolder(nullptr);
    const FbxString temp = FbxPathGetTempFolder();
    EXPECT_EQ(temp[temp.GetLen() - 1], '/');

    const FbxString name = FbxPathGetTempFileName(mRoot.c_str(), "tolp");
    EXPECT_EQ(std::string(name.Buffer()).rfind(mRoot + "/tolp", 0), 0u) << name.Buffer();
    // The call only proposes a free name; it creates no file.
    EXPECT_FALSE(FbxPathFileExists(name));

    const FbxString application = FbxPathGetApplicationFolder();
#if defined(_WIN32)
    // The executable's folder as the system names it, drive letter first.
    EXPECT_EQ(application[1], ':') << application.Buffer();
    EXPECT_EQ(std::string(application.Buffer()).find('\\'), std::string::npos) << application.Buffer();
#else
    EXPECT_EQ(application[0], '/');
#endif
    EXPECT_EQ(application[application.GetLen() - 1], '/');

    const FbxString before = FbxPathGetCurrentFolder();
    ASSERT_TRUE(FbxPathSetCurrentFolder(mRoot.c_str()));
    char real[4096];
#if defined(_WIN32)
    ASSERT_NE(_fullpath(real, mRoot.c_str(), sizeof(real)), nullptr);
    for (char* c = real; *c; ++c)
        if (*c == '\\') *c = '/';
#else
    // The system reports the current folder with links resolved, so the scratch path is resolved
    // the same way before comparing.
    ASSERT_NE(realpath(mRoot.c_str(), real), nullptr);
#endif
    EXPECT_STREQ(FbxPathGetCurrentFolder().Buffer(), real);
#if defined(_WIN32)
    // A drive path comes back cleaned, with the separators drive paths use.
    std::string expected = std::string(real) + "\\y";
    for (char& c : expected)
        if (c == '/') c = '\\';
#else
    const std::string expected = std::string(real) + "/y";
#endif
    // No folder x was made here, so ".." has to be worked out on the text alone.
    EXPECT_STREQ(FbxPathGetFullPath("x/../y").Buffer(), expected.c_str());
    ASSERT_TRUE(FbxPathSetCurrentFolder(before));
}

}  // namespace
}  // namespace orvan
