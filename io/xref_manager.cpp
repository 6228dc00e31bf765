/*
 * Turns the file URLs held by properties and documents into paths that exist on disk. Places to
 * look come from two sources: up to five folders worked out from the document's info on each call,
 * and the named search folders in mEntries, tried in list order. ResolvePropertyUrl hands its URL
 * to ResolveDocumentUrl, which tries the document folders and leaves the search folders to
 * ResolvePath; FindMatchingFile goes through the same sources for a name prefix instead of an
 * exact path. The manager owns its entries and frees them on removal or destruction.
 */
#include "io/xref_manager.h"

#include "core/alloc.h"
#include "core/folder.h"
#include "core/path.h"
#include "object/object.h"
#include "object/property.h"
#include "scene/document.h"
#include "scene/document_info.h"

namespace orvan {

namespace {

// One property text can hold several URLs. Counting and picking must split at the same separator,
// or an index below the count could miss its URL.
constexpr const char* kUrlSeparator = "|";

// Folders count as found too, so a URL may resolve to a directory; FindFileInFolder, in contrast,
// skips them.
bool Exists(const char* path) { return FbxPathFileExists(path) || FbxPathIsDirectory(path); }

// A cleaned folder text with the '/' that marks it as a folder; empty stays empty.
FbxString AsFolder(const FbxString& cleaned) {
    // Adding the slash to an empty text would give "/", and a document without a URL would then be
    // looked up from the root.
    if (cleaned.IsEmpty()) return cleaned;
    FbxString folder = cleaned;
    folder += '/';
    return folder;
}

// The member pointer lets one function read the different URL properties. A null document, missing
// info and an invalid property all give an empty text, which the folder functions pass on as "no
// folder".
FbxString InfoText(const FbxDocument* document, FbxPropertyT<FbxString> FbxDocumentInfo::*member) {
    const FbxDocumentInfo* info = document ? document->GetDocumentInfo() : nullptr;
    if (!info || !(info->*member).IsValid()) return FbxString();
    return (info->*member).Get();
}

FbxString FolderOf(const FbxString& url) { return url.IsEmpty() ? url : AsFolder(FbxPathClean(FbxPathGetDirectory(url))); }

// The media folder sits beside the file and shares its base name: scenes/robot.fbx gives
// scenes/robot.fbm/.
FbxString MediaFolderOf(const FbxString& url) {
    return url.IsEmpty() ? url : AsFolder(FbxPathClean(FbxPathChangeExtension(url, ".fbm")));
}

// The five document folders in the order every lookup tries them; the
// embedded folder only when it is set. Empty folders are left out, so a
// document without a file never makes the current folder a place to look.
int DocumentFolders(const FbxDocument* document, FbxString (&folders)[5]) {
    // Folders that are set are packed to the front, and entries from count on stay empty. With
    // mUrl alone set, count is 2: the document folder, then its media folder.
    int count = 0;
    const FbxString candidates[5] = {
        FbxXRefManager::GetEmbeddedFolder(document),   FbxXRefManager::GetDocumentFolder(document),
        FbxXRefManager::GetDocumentMediaFolder(document), FbxXRefManager::GetSourceFolder(document),
        FbxXRefManager::GetSourceMediaFolder(document)};
    for (const FbxString& folder : candidates)
        if (!folder.IsEmpty()) folders[count++] = folder;
    return count;
}

// "wood" accepts "Wood_01.png". An empty wanted text would accept any name, so callers must rule
// it out first.
bool BeginsWithNoCase(const FbxString& text, const FbxString& wanted) {
    return wanted.GetLen() <= text.GetLen() && text.Left(wanted.GetLen()).CompareNoCase(wanted) == 0;
}

// The first file (not folder) of `folder` whose name begins with the file
// part of `name`
// and whose extension is `extension` (null: any), both without regard to case.
bool FindFileInFolder(const FbxString& folder, const char* name, const char* extension, FbxString& out) {
    // A directory part in the name is followed below the folder: "tex/wood" in /p/ scans /p/tex
    // for entries beginning with "wood".
    FbxString where = FbxPathGetFullPath(folder);
    const FbxString namePart = FbxPathGetDirectory(name);
    if (!namePart.IsEmpty()) where = FbxPathJoin(where, namePart);
    const FbxString file = FbxPathGetFileName(name, true);
    if (where.IsEmpty() || file.IsEmpty()) return false;
    FbxFolder listing;
    for (bool more = listing.Open(where); more; more = listing.Next()) {
        if (listing.IsFolder()) continue;
        const FbxString entry = listing.GetEntryName();
        if (!BeginsWithNoCase(entry, file)) continue;
        if (extension && FbxPathGetExtension(entry).CompareNoCase(extension) != 0) continue;
        out = FbxPathJoin(where, entry, false);
        return true;
    }
    return false;
}

}  // namespace

FbxXRefManager::~FbxXRefManager() { RemoveAllSearchFolders(); }

// The name is the key and occurs once in the list. Setting a known name changes its entry in
// place, so it keeps its rank in the search order, where the first hit wins.
bool FbxXRefManager::SetSearchFolder(const char* name, const char* extension, const char* folder) {
    if (!name) return false;
    const FbxString cleaned = FbxPathClean(folder);
    for (int i = 0; i < mEntries.GetCount(); ++i) {
        Entry* entry = mEntries[i];
        if (entry->mName == name) {
            entry->mExtension = extension ? extension : "";
            entry->mFolder = cleaned;
            return true;
        }
    }
    Entry* entry = FbxConstructNew<Entry>();
    if (!entry) return false;
    entry->mName = name;
    entry->mExtension = extension ? extension : "";
    entry->mFolder = cleaned;
    // A name whose copy failed would never be found again.
    if (entry->mName != name || mEntries.Add(entry) < 0) {
        // The array has not taken the entry in either case, so it is still this function's to
        // free.
        FbxDestroyAndFree(entry);
        return false;
    }
    return true;
}

bool FbxXRefManager::AddSearchFolder(const char* name, const char* folder) { return SetSearchFolder(name, "", folder); }

// The entry goes under the document's name, so a second document of the same name replaces the
// first one's folder. The embedded folder is preferred; the source media folder is used when that
// is empty.
bool FbxXRefManager::AddDocumentSearchFolder(FbxDocument* document) {
    if (!document) return false;
    FbxString folder = GetEmbeddedFolder(document);
    if (folder.IsEmpty()) folder = GetSourceMediaFolder(document);
    if (folder.IsEmpty()) return false;
    return AddSearchFolder(document->GetName(), folder);
}

bool FbxXRefManager::RemoveSearchFolder(const char* name) {
    if (!name) return false;
    for (int i = 0; i < mEntries.GetCount(); ++i) {
        if (mEntries[i]->mName == name) {
            // The entry is freed while its slot still holds the pointer. Returning at once is
            // enough because names are unique, and it ends the loop before the changed list is
            // indexed again.
            FbxDestroyAndFree(mEntries[i]);
            mEntries.RemoveAt(i);
            return true;
        }
    }
    return false;
}

bool FbxXRefManager::RemoveAllSearchFolders() {
    // The array holds plain pointers, so the entries are freed before Clear forgets them.
    for (int i = 0; i < mEntries.GetCount(); ++i) FbxDestroyAndFree(mEntries[i]);
    mEntries.Clear();
    return true;
}

// The text belongs to the entry: use it before that entry is changed or removed. An index outside
// the list gives null.
const char* FbxXRefManager::GetSearchFolderName(int index) const {
    return index >= 0 && index < mEntries.GetCount() ? mEntries[index]->mName.Buffer() : nullptr;
}

const char* FbxXRefManager::GetSearchFolderPath(int index) const {
    return index >= 0 && index < mEntries.GetCount() ? mEntries[index]->mFolder.Buffer() : nullptr;
}

const char* FbxXRefManager::GetSearchFolder(const char* name) const {
    if (!name) return nullptr;
    for (int i = 0; i < mEntries.GetCount(); ++i)
        if (mEntries[i]->mName == name) return mEntries[i]->mFolder.Buffer();
    return nullptr;
}

// "a.png|b.png" counts as 2, read by GetUrl with indexes 0 and 1.
int FbxXRefManager::GetPropertyUrlCount(const FbxProperty& property) {
    return property.IsValid() ? property.Get<FbxString>().CountTokens(kUrlSeparator) : 0;
}

FbxString FbxXRefManager::GetUrl(const FbxProperty& property, int index) {
    if (!property.IsValid()) return FbxString();
    return FbxPathClean(property.Get<FbxString>().GetToken(index, kUrlSeparator));
}

bool FbxXRefManager::IsRelativeUrl(const FbxProperty& property, int index) {
    return FbxPathIsRelative(GetUrl(property, index));
}

// The owner's document supplies the document folders. Without an owner or a document, a relative
// URL is tried in the search folders alone and an absolute one just where it points.
bool FbxXRefManager::ResolvePropertyUrl(const FbxProperty& property, int index, FbxString& out) const {
    const FbxObject* owner = property.IsValid() ? property.GetFbxObject() : nullptr;
    return ResolveDocumentUrl(GetUrl(property, index), owner ? owner->GetDocument() : nullptr, out);
}

bool FbxXRefManager::ResolveDocumentUrl(const char* url, const FbxDocument* document, FbxString& out) const {
    if (!url || !*url) {
        out = FbxString();
        return false;
    }
    FbxString folders[5];
    const int count = document ? DocumentFolders(document, folders) : 0;
    if (FbxPathIsRelative(url)) {
        for (int i = 0; i < count; ++i) {
            const FbxString candidate = FbxPathJoin(folders[i], url, false);
            if (Exists(candidate)) {
                out = candidate;
                return true;
            }
        }
        // On failure this still fills out, with the cleaned name ResolvePath tried last.
        return ResolvePath(url, out);
    }
    if (Exists(url)) {
        out = url;
        return true;
    }
    // A moved document: the URL's place relative to each document folder,
    // looked for through the search folders.
    const FbxString cleanedUrl = FbxPathClean(url);
    for (int i = 0; i < count; ++i) {
        // With a document folder /proj/scenes/ and the URL /proj/scenes/tex/a.png, the search
        // folders are asked for tex/a.png, and then for a.png alone.
        const FbxString relative = FbxPathGetRelativePath(AsFolder(FbxPathClean(folders[i])), cleanedUrl);
        if (!relative.IsEmpty() && ResolvePath(relative, out)) return true;
    }
    // The failed tries above may have left a shortened name in out, so the URL is put back as it
    // was given.
    out = url;
    return false;
}

// An absolute name is just checked for existence, without a look at the search folders. A null
// name leaves out untouched; otherwise out is written even when the result is false.
bool FbxXRefManager::ResolvePath(const char* name, FbxString& out) const {
    if (!name) return false;
    if (!FbxPathIsRelative(name)) {
        out = FbxPathClean(name);
        return Exists(out);
    }
    for (int i = 0; i < mEntries.GetCount(); ++i) {
        const FbxString candidate = FbxPathJoin(mEntries[i]->mFolder, name, false);
        if (Exists(candidate)) {
            out = FbxPathClean(candidate);
            return true;
        }
    }
    const FbxString file = FbxPathGetFileName(name, true);
    // Second try without the directory part: tex/wood.png is looked for again as wood.png. The
    // recursion goes one level deep, because a bare file name equals its own file part. If that
    // fails too, out holds the bare name.
    if (!file.IsEmpty() && file != name) return ResolvePath(file, out);
    out = FbxPathClean(name);
    return false;
}

// Writes out on a match alone, unlike the resolving methods, so after false the caller's earlier
// value is still there.
bool FbxXRefManager::FindMatchingFile(const char* name, const char* extension, const FbxDocument* document,
                                      FbxString& out) const {
    if (!name) return false;
    // Entry extensions are compared without their dot, so ".png" and "png" ask for the same files.
    if (extension && *extension == '.') ++extension;
    if (!FbxPathIsRelative(name)) {
        // An absolute name is looked for in its own directory alone; document and search folders
        // play no part.
        const FbxString folder = FbxPathGetDirectory(name);
        return FindFileInFolder(folder, FbxPathGetFileName(name, true), extension, out);
    }
    FbxString folders[5];
    const int count = document && document->GetDocumentInfo() ? DocumentFolders(document, folders) : 0;
    for (int i = 0; i < count; ++i)
        if (FindFileInFolder(folders[i], name, extension, out)) return true;
    for (int i = 0; i < mEntries.GetCount(); ++i)
        if (!mEntries[i]->mFolder.IsEmpty() && FindFileInFolder(mEntries[i]->mFolder, name, extension, out))
            return true;
    return false;
}

// The embedded URL names a folder itself, so it is cleaned as a whole, whereas the other getters
// derive a folder from a file's URL.
FbxString FbxXRefManager::GetEmbeddedFolder(const FbxDocument* document) {
    const FbxString url = InfoText(document, &FbxDocumentInfo::mEmbeddedUrl);
    return url.IsEmpty() ? url : AsFolder(FbxPathClean(url));
}

FbxString FbxXRefManager::GetDocumentFolder(const FbxDocument* document) {
    return FolderOf(InfoText(document, &FbxDocumentInfo::mUrl));
}

FbxString FbxXRefManager::GetDocumentMediaFolder(const FbxDocument* document) {
    return MediaFolderOf(InfoText(document, &FbxDocumentInfo::mUrl));
}

// Same derivation as for the document folder, but from mSrcDocumentUrl, so lookups can also reach
// files beside the source document.
FbxString FbxXRefManager::GetSourceFolder(const FbxDocument* document) {
    return FolderOf(InfoText(document, &FbxDocumentInfo::mSrcDocumentUrl));
}

FbxString FbxXRefManager::GetSourceMediaFolder(const FbxDocument* document) {
    return MediaFolderOf(InfoText(document, &FbxDocumentInfo::mSrcDocumentUrl));
}

}  // namespace orvan
