/*
 * Checks how references to external files become paths of existing files. The fixture builds a
 * document with one object that carries a URL property; the tests fill this property, write small
 * files into a scratch tree and compare the path or content found. Resolving tries the document's
 * folder, then its media folder, then the named search folders kept by the manager. The document's
 * URL and the search folders therefore have to be set before a lookup that relies on them.
 */
#include "io/xref_manager.h"

#include <gtest/gtest.h>

#include <string>

#include "core/path.h"
#include "object/property.h"
#include "scene/data_type_registry.h"
#include "scene/document.h"
#include "scene/document_info.h"
#include "scene/manager.h"
#include "testing/scratch_files.h"

namespace orvan {
namespace {

// These tests compare paths in the '/'-rooted form the kit keeps on POSIX
// systems; drive paths are cleaned with '\\' and need their own expectations.
#if !defined(_WIN32)

class XRefManager : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        ASSERT_TRUE(mTree.Ok());
        mDocument = FbxDocument::Create(mManager, "Doc");
        ASSERT_NE(mDocument, nullptr);
        mObject = FbxObject::Create(static_cast<FbxObject*>(mDocument), "Holder");
        ASSERT_NE(mObject, nullptr);
        mRef = FbxProperty::CreateOnObject(mObject, FbxDataTypeXRefUrl, "Ref", "", true, nullptr);
        ASSERT_TRUE(mRef.IsValid());
    }
    void TearDown() override {
        if (mManager) mManager->Destroy();
    }
    // Lookups take the document's folder from mUrl. AddDocumentSearchFolder reads mSrcDocumentUrl
    // instead, so setting one does not serve the other.
    void SetDocumentUrl(const std::string& url) { mDocument->GetDocumentInfo()->mUrl.Set(FbxString(url.c_str())); }

    testing::ScratchTree mTree;
    FbxManager* mManager = nullptr;
    FbxDocument* mDocument = nullptr;
    FbxObject* mObject = nullptr;
    FbxProperty mRef;
};

TEST_F(XRefManager, SearchFoldersAreNamedEntries) {
    FbxXRefManager& xref = *mManager->GetXRefManager();
    EXPECT_TRUE(xref.AddSearchFolder("a", "/x/./y/"));
    EXPECT_TRUE(xref.AddSearchFolder("b", "/z"));
    EXPECT_TRUE(xref.AddSearchFolder("a", "/w"));  // replaces a's folder
    // Adding under a known name replaces the folder in place: a keeps index 0 and the count stays
    // at 2.
    ASSERT_EQ(xref.GetSearchFolderCount(), 2);
    EXPECT_STREQ(xref.GetSearchFolderName(0), "a");
    EXPECT_STREQ(xref.GetSearchFolderPath(0), "/w");
    EXPECT_STREQ(xref.GetSearchFolder("b"), "/z");
    EXPECT_EQ(xref.GetSearchFolder("c"), nullptr);
    EXPECT_EQ(xref.GetSearchFolderName(2), nullptr);
    EXPECT_EQ(xref.GetSearchFolderPath(-1), nullptr);
    EXPECT_FALSE(xref.RemoveSearchFolder("c"));
    EXPECT_FALSE(xref.RemoveSearchFolder(nullptr));
    EXPECT_FALSE(xref.AddSearchFolder(nullptr, "/q"));
    EXPECT_TRUE(xref.RemoveSearchFolder("a"));
    // Removing an entry moves the later ones down, so an index read before the removal no longer
    // fits.
    EXPECT_STREQ(xref.GetSearchFolderName(0), "b");

    // A document's entry is its source file's media folder.
    EXPECT_FALSE(xref.AddDocumentSearchFolder(nullptr));
    // The document exists but has no source file yet, so there is no media folder to derive.
    EXPECT_FALSE(xref.AddDocumentSearchFolder(mDocument));
    mDocument->GetDocumentInfo()->mSrcDocumentUrl.Set(FbxString("/m/scene.fbx"));
    EXPECT_TRUE(xref.AddDocumentSearchFolder(mDocument));
    // The entry is named after the document, and its path is the source file's with the extension
    // fbx turned into fbm.
    EXPECT_STREQ(xref.GetSearchFolder("Doc"), "/m/scene.fbm");
    EXPECT_TRUE(xref.RemoveAllSearchFolders());
    EXPECT_EQ(xref.GetSearchFolderCount(), 0);
}

TEST_F(XRefManager, UrlsAreTheTokensOfTheValue) {
    // The doubled bar separates two URLs and adds no third one between them. The second path is
    // cleaned on reading: the "." step is gone from the result.
    ASSERT_TRUE(mRef.Set(FbxString("/a/x.png||/b/./y.png")));
    EXPECT_EQ(FbxXRefManager::GetPropertyUrlCount(mRef), 2);
    EXPECT_STREQ(FbxXRefManager::GetUrl(mRef, 0), "/a/x.png");
    EXPECT_STREQ(FbxXRefManager::GetUrl(mRef, 1), "/b/y.png");
    EXPECT_STREQ(FbxXRefManager::GetUrl(mRef, 2), "");
    EXPECT_STREQ(FbxXRefManager::GetUrl(mRef, -1), "");
    EXPECT_FALSE(FbxXRefManager::IsRelativeUrl(mRef, 0));
    ASSERT_TRUE(mRef.Set(FbxString("rel/x.png")));
    EXPECT_TRUE(FbxXRefManager::IsRelativeUrl(mRef, 0));
    // An invalid property is answered as one without URLs.
    EXPECT_EQ(FbxXRefManager::GetPropertyUrlCount(FbxProperty()), 0);
    EXPECT_STREQ(FbxXRefManager::GetUrl(FbxProperty(), 0), "");
}

TEST_F(XRefManager, ResolvesAgainstTheDocumentThenTheSearchFolders) {
    ASSERT_TRUE(mTree.Write("doc/sub/a.png", "doc"));
    ASSERT_TRUE(mTree.Write("doc/scene.fbm/sub/a.png", "media"));
    ASSERT_TRUE(mTree.Write("doc/scene.fbm/only.png", "media"));
    ASSERT_TRUE(mTree.Write("search/b.png", "search"));
    ASSERT_TRUE(mTree.Write("abs/sub/a.png", "abs"));
    // The scene file itself is not written to the tree; its path alone is enough to derive both
    // the document folder and the media folder.
    SetDocumentUrl(mTree.At("doc/scene.fbx"));
    FbxXRefManager& xref = *mManager->GetXRefManager();
    ASSERT_TRUE(xref.AddSearchFolder("search", mTree.At("search").c_str()));

    // Files of the same relative path hold different contents, so the content tells which folder
    // won. For other/b.png no such path exists anywhere; its last part, b.png, is what matches in
    // the search folder.
    const struct {
        std::string url;
        bool found;
        std::string content;  // of the file found
    } kCases[] = {
        {"sub/a.png", true, "doc"},           // the document folder before its media folder
        {"only.png", true, "media"},          // then the media folder
        {"other/b.png", true, "search"},      // a bare file name in a search folder
        {mTree.At("abs/sub/a.png"), true, "abs"},  // an existing absolute URL as it is
        {"missing.png", false, ""},
        {"", false, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.url);
        ASSERT_TRUE(mRef.Set(FbxString(c.url.c_str())));
        // Filled beforehand, so that the empty URL can be seen to overwrite the result instead of
        // leaving it alone.
        FbxString out("unchanged");
        EXPECT_EQ(xref.ResolvePropertyUrl(mRef, 0, out), c.found);
        if (c.found) {
            EXPECT_EQ(testing::ScratchTree::ReadAbsolute(out.Buffer()), c.content);
        } else if (c.url.empty()) {
            EXPECT_STREQ(out, "");
        }
    }
    FbxString out;
    EXPECT_TRUE(xref.ResolveDocumentUrl(mTree.At("abs/sub/a.png").c_str(), mDocument, out));
    EXPECT_STREQ(out, mTree.At("abs/sub/a.png").c_str());
    EXPECT_FALSE(xref.ResolveDocumentUrl(nullptr, mDocument, out));
    // A null URL replaces the earlier result here, unlike a null path given to ResolvePath further
    // down.
    EXPECT_STREQ(out, "");
    // A URL of a moved document is found by its place below the document's folder.
    EXPECT_TRUE(xref.ResolveDocumentUrl(mTree.At("doc/gone/b.png").c_str(), mDocument, out));
    // Neither doc/gone/b.png nor a copy below the media folder exists. The search goes on with the
    // file name and ends at search/b.png, whose content is "search".
    EXPECT_EQ(testing::ScratchTree::ReadAbsolute(out.Buffer()), "search");
    // Without the document only the search folders count.
    EXPECT_FALSE(xref.ResolveDocumentUrl("sub/a.png", nullptr, out));
    EXPECT_TRUE(xref.ResolvePath("b.png", out));
    EXPECT_FALSE(xref.ResolvePath("x/none.png", out));
    // A failed ResolvePath leaves the bare file name in the result, so the return value, not the
    // text, tells whether a file was found.
    EXPECT_STREQ(out, "none.png");
    out = "unchanged";
    EXPECT_FALSE(xref.ResolvePath(nullptr, out));
    EXPECT_STREQ(out, "unchanged");
}

TEST_F(XRefManager, ADocumentWithoutAFileNeverLooksInTheCurrentFolder) {
    // Just the file name is kept, so fopen below creates the file in the current folder. A lookup
    // that tried the bare name as it stands would then succeed by accident.
    const FbxString name = FbxPathGetFileName(FbxPathGetTempFileName(FbxPathGetCurrentFolder(), "xrefcwd"));
    ASSERT_FALSE(name.IsEmpty());
    std::FILE* file = std::fopen(name.Buffer(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    FbxString out;
    // An EXPECT, so that the file is removed below even when this check fails.
    EXPECT_FALSE(mManager->GetXRefManager()->ResolveDocumentUrl(name, mDocument, out));
    std::remove(name.Buffer());
}

TEST_F(XRefManager, FindsTheFirstFileBeginningWithAName) {
    // Upper and lower case are mixed on purpose: the lookups below use lower case for both name
    // and extension.
    ASSERT_TRUE(mTree.Write("lib/MyLib-EN.XLF", ""));
    ASSERT_TRUE(mTree.Write("lib/MyLib-fr.txt", ""));
    ASSERT_TRUE(mTree.Write("doc/scene.fbm/tex.png", ""));
    SetDocumentUrl(mTree.At("doc/scene.fbx"));
    FbxXRefManager& xref = *mManager->GetXRefManager();
    ASSERT_TRUE(xref.AddSearchFolder("lib", mTree.At("lib").c_str()));
    FbxString out;
    // Both library files begin with this name and the extension decides between them. Case is
    // ignored, and the result has the spelling found on disk. The extension may come with its dot,
    // as here, or without it, as in later calls.
    EXPECT_TRUE(xref.FindMatchingFile("mylib-", ".xlf", mDocument, out));
    EXPECT_STREQ(out, mTree.At("lib/MyLib-EN.XLF").c_str());
    EXPECT_FALSE(xref.FindMatchingFile("mylib-fr", "xlf", mDocument, out));
    // The same beginning failed with xlf because that file ends in txt; a null extension accepts
    // it.
    EXPECT_TRUE(xref.FindMatchingFile("mylib-fr", nullptr, mDocument, out));
    // Nothing in the search folder begins with "te", and the match comes from the document's media
    // folder.
    EXPECT_TRUE(xref.FindMatchingFile("te", "png", mDocument, out));
    EXPECT_STREQ(out, mTree.At("doc/scene.fbm/tex.png").c_str());
    // An absolute beginning names its own folder, so the lookup works without a document. Of the
    // two files starting with MyLib, the txt one fits.
    EXPECT_TRUE(xref.FindMatchingFile(mTree.At("lib/MyLib").c_str(), "txt", nullptr, out));
    EXPECT_FALSE(xref.FindMatchingFile(nullptr, "png", mDocument, out));
}

#endif  // !defined(_WIN32)

}  // namespace
}  // namespace orvan
