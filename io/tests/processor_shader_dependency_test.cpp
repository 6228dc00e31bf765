/*
 * Runs the shader dependency processor against real files in a scratch tree and checks both the
 * files it leaves on disk and the value it writes back. The fixture supplies a manager, a binding
 * table and a processor. A typical test writes sources, puts their '|'-separated paths in the
 * table's DescAbsoluteURL and calls ProcessObject. It then reads RootProcessPath to find where the
 * copies went, so that property is read after the run unless the test chose the folder itself. The
 * last test calls ScanIncludes directly to pin the size limit.
 */
#include "io/processor_shader_dependency.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <algorithm>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/folder.h"
#include "core/path.h"
#include "scene/manager.h"
#include "shading/binding_table.h"
#include "testing/scratch_files.h"

namespace orvan {
namespace {

// These tests compare paths in the '/'-rooted form the kit keeps on POSIX
// systems; drive paths are cleaned with '\\' and need their own expectations.
#if !defined(_WIN32)

class ShaderDependency : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        ASSERT_TRUE(mTree.Ok());
        mTable = FbxBindingTable::Create(mManager, "Table");
        mProcessor = FbxProcessorShaderDependency::Create(mManager, "Shaders");
        ASSERT_TRUE(mTable && mProcessor);
    }
    // SetUp may stop at a failed assertion before a manager exists, hence the null check. The
    // table and processor belong to the manager and go with it, so a test may destroy mProcessor
    // early without anything here touching it again.
    void TearDown() override {
        if (mManager) mManager->Destroy();
    }
    // The names in a folder, sorted, joined by blanks.
    static std::string Listing(const std::string& folder) {
        // Open already stands on the first entry, so the loop tests its result before it calls
        // Next. A folder that cannot be opened gives the same empty string as one without files.
        // Sorting makes the result independent of the order the file system reports.
        FbxFolder listing;
        std::string names;
        std::vector<std::string> found;
        for (bool more = listing.Open(folder.c_str()); more; more = listing.Next())
            if (!listing.IsFolder()) found.push_back(listing.GetEntryName().Buffer());
        std::sort(found.begin(), found.end());
        for (const auto& name : found) names += (names.empty() ? "" : " ") + name;
        return names;
    }

    testing::ScratchTree mTree;
    FbxManager* mManager = nullptr;
    FbxBindingTable* mTable = nullptr;
    FbxProcessorShaderDependency* mProcessor = nullptr;
};

TEST_F(ShaderDependency, CopiesShadersAndTheirIncludesOnceAndRewritesThem) {
    // The directive occurs twice, once inside a line comment, and with three blanks before the
    // name, so the check below shows that the rewrite covers both and normalises the spacing.
    ASSERT_TRUE(mTree.Write("a/basic.fx", "#include   \"common.fxh\"\nA\n// #include   \"common.fxh\"\n"));
    ASSERT_TRUE(mTree.Write("a/common.fxh", "// common\n"));
    // From b/, "../a/common.fxh" names the same file that a/basic.fx includes as "common.fxh". Two
    // spellings of one file must therefore end as a single copy.
    ASSERT_TRUE(mTree.Write("b/basic.fx", "#include <../a/common.fxh>\nB\n"));
    ASSERT_TRUE(mTable->DescAbsoluteURL.Set(FbxString((mTree.At("a/basic.fx") + "|" + mTree.At("b/basic.fx")).c_str())));

    EXPECT_TRUE(mProcessor->ProcessObject(mTable));
    const std::string root = mProcessor->RootProcessPath.Get().Buffer();
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(root.back(), '/');
    EXPECT_EQ(Listing(root), "basic.fx basic1.fx common.fxh");
    // Every occurrence of a directive is rewritten, angle brackets become quotes.
    EXPECT_EQ(testing::ScratchTree::ReadAbsolute(root + "basic.fx"), "#include \"common.fxh\"\nA\n// #include \"common.fxh\"\n");
    // Both shaders are called basic.fx, and the copies share one flat folder, so the second gets a
    // number before its extension.
    EXPECT_EQ(testing::ScratchTree::ReadAbsolute(root + "basic1.fx"), "#include \"common.fxh\"\nB\n");
    EXPECT_EQ(testing::ScratchTree::ReadAbsolute(root + "common.fxh"), "// common\n");
    // The new value lists the two shaders in their old order and then appends the include they
    // share.
    EXPECT_STREQ(mTable->DescAbsoluteURL.Get(), (root + "basic.fx|" + root + "basic1.fx|" + root + "common.fxh").c_str());
    // The sources are untouched.
    EXPECT_EQ(mTree.Read("b/basic.fx"), "#include <../a/common.fxh>\nB\n");
}

TEST_F(ShaderDependency, AShaderWhoseIncludeIsMissingIsStillCopied) {
    // The unresolved directive must stay as written, so the copy is compared with this whole text,
    // and the missing name must not appear in the table's value.
    const std::string text = "#include \"nowhere.h\"\nfloat4 main();\n";
    ASSERT_TRUE(mTree.Write("c/lonely.fx", text));
    ASSERT_TRUE(mTable->DescAbsoluteURL.Set(FbxString(mTree.At("c/lonely.fx").c_str())));
    EXPECT_TRUE(mProcessor->ProcessObject(mTable));
    const std::string root = mProcessor->RootProcessPath.Get().Buffer();
    EXPECT_STREQ(mTable->DescAbsoluteURL.Get(), (root + "lonely.fx").c_str());
    EXPECT_EQ(testing::ScratchTree::ReadAbsolute(root + "lonely.fx"), text);

    // A missing top-level file fails the table, which keeps its value.
    ASSERT_TRUE(mTable->DescAbsoluteURL.Set(FbxString(mTree.At("c/gone.fx").c_str())));
    EXPECT_FALSE(mProcessor->ProcessObject(mTable));
    EXPECT_STREQ(mTable->DescAbsoluteURL.Get(), mTree.At("c/gone.fx").c_str());
    ASSERT_TRUE(mTable->DescAbsoluteURL.Set(FbxString()));
    EXPECT_FALSE(mProcessor->ProcessObject(mTable));
    // Objects that are not binding tables are accepted as they are.
    EXPECT_TRUE(mProcessor->ProcessObject(nullptr));
    EXPECT_TRUE(mProcessor->ProcessObject(mProcessor));
}

TEST_F(ShaderDependency, CleanupRemovesOnlyWhatTheProcessorMade) {
    ASSERT_TRUE(mTree.Write("s/a.fx", "x"));
    ASSERT_TRUE(mTable->DescAbsoluteURL.Set(FbxString(mTree.At("s/a.fx").c_str())));
    // Its own work folder: made fresh, for its owner only, and removed.
    EXPECT_TRUE(mProcessor->ProcessObject(mTable));
    const std::string own = mProcessor->RootProcessPath.Get().Buffer();
    // The path ends in '/', so taking its directory first strips the slash and the file name is
    // then the folder's own name. The prefix "fbx.shader.temp." is 16 characters long, which is
    // the count given to Left.
    EXPECT_EQ(FbxPathGetFileName(FbxPathGetDirectory(own.c_str())).Left(16), "fbx.shader.temp.");
    FbxFileStatus status{};
    ASSERT_TRUE(FbxFileGetStatus(&status, own.c_str()));
    EXPECT_EQ(status.permissions, 0700u);
    static_cast<FbxObject*>(mProcessor)->Destroy();
    EXPECT_FALSE(FbxPathFileExists(own.c_str()));

    // A caller's folder keeps what was there; only the copies go.
    ASSERT_TRUE(mTree.Write("mine/keep.txt", "mine"));
    FbxProcessorShaderDependency* processor = FbxProcessorShaderDependency::Create(mManager, "Caller");
    ASSERT_NE(processor, nullptr);
    processor->RootProcessPath.Set(FbxString(mTree.At("mine").c_str()));
    // The first run replaced the table's value with the path of a copy that is now deleted, so the
    // source path has to be set again.
    ASSERT_TRUE(mTable->DescAbsoluteURL.Set(FbxString(mTree.At("s/a.fx").c_str())));
    EXPECT_TRUE(processor->ProcessObject(mTable));
    EXPECT_EQ(Listing(mTree.At("mine")), "a.fx keep.txt");
    processor->ClearProcessedFiles();
    EXPECT_EQ(Listing(mTree.At("mine")), "keep.txt");
    // Clearing also forgets the caller's folder, so a later run would need RootProcessPath set
    // again.
    EXPECT_STREQ(processor->RootProcessPath.Get(), "");
}

TEST_F(ShaderDependency, ALinkPlantedInACallersFolderIsNotWrittenThrough) {
    ASSERT_TRUE(mTree.Write("s/a.fx", "#include \"b.fxh\"\n"));
    ASSERT_TRUE(mTree.Write("s/b.fxh", "b"));
    ASSERT_TRUE(mTree.Write("mine/keep.txt", ""));
    // A symbolic link can be made without its target, and the test itself never writes
    // outside/a.fx. If that file exists afterwards, the copy followed the link.
    ASSERT_EQ(symlink(mTree.At("outside/a.fx").c_str(), mTree.At("mine/a.fx").c_str()), 0);
    mProcessor->RootProcessPath.Set(FbxString(mTree.At("mine/").c_str()));
    ASSERT_TRUE(mTable->DescAbsoluteURL.Set(FbxString(mTree.At("s/a.fx").c_str())));
    EXPECT_TRUE(mProcessor->ProcessObject(mTable));
    EXPECT_FALSE(FbxPathFileExists(mTree.At("outside/a.fx").c_str()));
    EXPECT_EQ(mTree.Read("mine/a.fx"), "#include \"b.fxh\"\n");
    EXPECT_EQ(mTree.Read("mine/b.fxh"), "b");
}

TEST_F(ShaderDependency, FilesOfFiveMebibytesAreTooLarge) {
    // Five mebibytes are 5 * 1048576 = 5242880 bytes, so 5242879 is the largest size accepted.
    // Sizes 0 and 7 are shorter than the 8 characters of "#include" and must scan without error.
    const struct {
        size_t size;
        bool accepted;
    } kCases[] = {{5242879, true}, {5242880, false}, {0, true}, {7, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.size);
        // Text that ends in "#include" with no room for a name.
        std::string text(c.size, ' ');
        // The directive fills the last 8 bytes, so a scanner that looked for a name without
        // checking the length would read past the end of the text.
        if (c.size >= 8) text.replace(c.size - 8, 8, "#include");
        ASSERT_TRUE(mTree.Write("big.fx", text));
        FbxShaderIncludeList includes;
        FbxXRefManager folders;
        EXPECT_EQ(mProcessor->ScanIncludes(mTree.At("big.fx").c_str(), includes, folders), c.accepted);
        // The list stays empty in the accepted cases too, since a directive without a name is no
        // include.
        EXPECT_EQ(includes.GetCount(), 0);
    }
}

#endif  // !defined(_WIN32)

}  // namespace
}  // namespace orvan
