#pragma once

#include "core/fbx_array.h"
#include "core/fbx_string.h"

namespace orvan {

class FbxDocument;
class FbxProperty;

/// Turns the references that properties hold ('|'-separated URLs) into paths
/// of existing files: first in the folders of the reference's document (its
/// file's folder, the ".fbm" media folder beside it, the embedded-media
/// folder, the same for the file it came from), then in a list of named
/// search folders. The manager holds one; resolution never changes the
/// list. Nothing is reported to a status: failures answer false or null and,
/// where said, leave a best-effort path.
class FbxXRefManager {
public:
    FbxXRefManager() = default;
    /// Frees every search-folder entry.
    virtual ~FbxXRefManager();
    FbxXRefManager(const FbxXRefManager&) = delete;
    FbxXRefManager& operator=(const FbxXRefManager&) = delete;

    /// Updates the entry of that name or appends one; the folder is stored
    /// cleaned. False for a null name or when memory runs out (the list is
    /// then as it was).
    bool SetSearchFolder(const char* name, const char* extension, const char* folder);
    bool AddSearchFolder(const char* name, const char* folder);
    /// An entry named after the document for its embedded-media folder, else
    /// for the media folder of the file it came from; false without a
    /// document or when both are empty.
    bool AddDocumentSearchFolder(FbxDocument* document);
    /// Removes the first entry with that name; false when there is none.
    bool RemoveSearchFolder(const char* name);
    bool RemoveAllSearchFolders();
    int GetSearchFolderCount() const { return mEntries.GetCount(); }
    /// Null for an index out of range.
    const char* GetSearchFolderName(int index) const;
    const char* GetSearchFolderPath(int index) const;
    /// The folder of the first entry of that name; null when none.
    const char* GetSearchFolder(const char* name) const;

    /// The number of '|'-separated URLs in the property's text; 0 for an
    /// invalid property.
    static int GetPropertyUrlCount(const FbxProperty& property);
    /// URL number `index` of the property, cleaned; empty out of range.
    static FbxString GetUrl(const FbxProperty& property, int index);
    static bool IsRelativeUrl(const FbxProperty& property, int index);
    /// URL number `index` resolved against the document of the property's
    /// owner.
    bool ResolvePropertyUrl(const FbxProperty& property, int index, FbxString& out) const;
    /// A relative URL is looked for in the document's folders, then through
    /// ResolvePath; an absolute one that does not exist is looked for by its
    /// path relative to each document folder. `out` is the found path, or
    /// the URL itself (empty for an empty URL) when false.
    bool ResolveDocumentUrl(const char* url, const FbxDocument* document, FbxString& out) const;
    /// An absolute name as it is; a relative one in every search folder in
    /// order, then by its bare file name. `out` is the found path, or the
    /// cleaned name when false; untouched for a null name.
    bool ResolvePath(const char* name, FbxString& out) const;
    /// The first file whose name begins (without regard to case) with the
    /// file part of `name` and whose extension is `extension` (a leading
    /// '.' ignored; null accepts any), in the document's folders and then
    /// the search folders; an absolute name is looked for in its own folder.
    bool FindMatchingFile(const char* name, const char* extension, const FbxDocument* document,
                          FbxString& out) const;

    /// The document folders, each ending with '/' or empty.
    static FbxString GetEmbeddedFolder(const FbxDocument* document);
    static FbxString GetDocumentFolder(const FbxDocument* document);
    static FbxString GetDocumentMediaFolder(const FbxDocument* document);
    static FbxString GetSourceFolder(const FbxDocument* document);
    static FbxString GetSourceMediaFolder(const FbxDocument* document);

private:
    struct Entry {
        FbxString mName;
        FbxString mExtension;
        FbxString mFolder;
    };

    FbxArray<Entry*> mEntries;
};

}  // namespace orvan
