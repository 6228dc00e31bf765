/*
 * Copies the shader files a binding table names, and what they include, into a work folder and
 * points the table at the copies. ProcessObject drives a run: it settles the folder, empties the
 * map left by the previous run, copies files recursively through ProcessFile and rebuilds the URL
 * list from the map. That map, from source path to copy, ends the recursion at files already
 * copied and tells RewriteIncludes which names to write. The copies outlive the run;
 * ClearProcessedFiles deletes them, and Destruct calls it by default.
 */
#include "io/processor_shader_dependency.h"

#include <cstring>

#include "core/alloc.h"
#include "core/file.h"
#include "core/path.h"
#include "object/typed_property.h"
#include "scene/data_type_registry.h"
#include "shading/binding_table.h"

namespace orvan {

FbxClassId FbxProcessorShaderDependency::ClassId;

namespace {

constexpr const char kKeyword[] = "#include";
// Has to match the eight characters of the keyword, which is compared without its terminator.
constexpr int kKeywordLength = 8;
// The highest number tried in a copy's name is 9997; on reaching this one ProcessFile gives up.
constexpr int kMaxCopyNumber = 9998;

// The text of a shader file, up to its first zero byte. A file of
// kMaxFileSize bytes or more is refused rather than cut, and the buffer has
// room for the terminator, so no search runs off its end.
bool ReadShaderText(const char* path, FbxString& out) {
    FbxFile file;
    if (!file.Open(path, FbxFile::eReadOnly, false)) return false;
    const size_t limit = static_cast<size_t>(FbxProcessorShaderDependency::kMaxFileSize);
    char* buffer = static_cast<char*>(FbxCalloc(limit + 1, 1));
    if (!buffer) return false;
    const size_t got = file.Read(buffer, limit);
    // A read that fills the limit cannot be told from the start of a longer file, so 5242879 bytes
    // is the most that passes.
    const bool ok = got < limit && file.GetError() == 0 && out.AssignBuffer(std::strlen(buffer), buffer);
    FbxFree(buffer);
    return ok;
}

FbxString DecimalText(int value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return FbxString(text);
}

// The list holds bare pointers, so its entries are destroyed one by one before it is cleared.
void FreeIncludes(FbxShaderIncludeList& includes) {
    for (int i = 0; i < includes.GetCount(); ++i) FbxDestroyAndFree(includes[i]);
    includes.Clear();
}

}  // namespace

// Null hashes like the empty text, to 0. The signed cast gives bytes above 127 the same value
// whether or not the platform's char is signed. For "a" the loop takes 97 to 99425 and then 99424,
// and the final steps end at 3547834068, which modulo 30 is bucket 18.
uint32_t FbxStringHash(const char* text) {
    uint32_t hash = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        hash += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
        hash *= 1025u;
        hash ^= hash >> 16;
    }
    hash *= 9u;
    hash ^= hash >> 11;
    hash *= 32769u;
    return hash;
}

FbxProcessorShaderDependency* FbxProcessorShaderDependency::Create(FbxManager* manager, const char* name) {
    return FbxCreateProcessor<FbxProcessorShaderDependency>(manager, name);
}

FbxProcessorShaderDependency* FbxProcessorShaderDependency::Create(FbxObject* container, const char* name) {
    return FbxCreateProcessor<FbxProcessorShaderDependency>(container, name);
}

FbxObject* FbxProcessorShaderDependency::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxProcessorShaderDependency>(manager, name, from);
}

FbxProcessorShaderDependency::FbxProcessorShaderDependency(FbxManager* manager, const char* name)
    : FbxProcessor(manager, name), mBuckets{} {}

// Frees the map's nodes but leaves the files on disk alone; those are dealt with in Destruct.
FbxProcessorShaderDependency::~FbxProcessorShaderDependency() {
    EmptyProcessedFiles();
    mSearchFolders.RemoveAllSearchFolders();
}

void FbxProcessorShaderDependency::ConstructProperties(bool forceSet) {
    FbxProcessor::ConstructProperties(forceSet);
    RootProcessPath =
        FbxTypedProperty::InitT<FbxString>(this, "RootProcessPath", FbxDataTypeKString, FbxString(), forceSet);
    CleanupOnDestroy = FbxTypedProperty::InitBool(this, "CleanupOnDestroy", FbxDataTypeBool, true, forceSet);
    AdditionalIncludePaths = FbxTypedProperty::InitT<FbxString>(this, "AdditionalIncludePaths",
                                                                FbxDataTypeKString, FbxString(), forceSet);
}

void FbxProcessorShaderDependency::Destruct(bool recursive) {
    // Comes before the base's part because clearing still reads and sets properties. With the
    // default setting the copies go away here, so the table's rewritten URLs are good only while
    // this processor lives.
    if (CleanupOnDestroy.IsValid() && CleanupOnDestroy.Get()) ClearProcessedFiles();
    FbxProcessor::Destruct(recursive);
}

// On success RootProcessPath is not empty and ends in a separator, which ProcessFile needs because
// it joins root and file name as plain text. A later table finds the property set and shares the
// folder made for the first.
bool FbxProcessorShaderDependency::PrepareRoot() {
    FbxString root = RootProcessPath.Get();
    if (root.IsEmpty()) {
        // A folder of our own, made by the system under a name nobody held:
        // nothing planted beforehand can catch the copies or the clean-up.
        const FbxString made = FbxPathCreateUniqueFolder(FbxPathGetTempFolder(), "fbx.shader.temp.");
        if (made.IsEmpty()) return false;
        // Remembered apart from the property, so that ClearProcessedFiles can tell a folder made
        // here from one the caller gave.
        mCreatedFolder = made;
        root = made;
        root += '/';
        // Reading the value back catches a store that did not take, before any file is copied to
        // the wrong place.
        return RootProcessPath.Set(root) && RootProcessPath.Get() == root;
    }
    // The copies are named by appending to the folder text, so a folder
    // given without its closing separator still receives them inside.
    const char last = root.Buffer()[root.GetLen() - 1];
    if (last != '/' && last != '\\') {
        root += '/';
        if (!RootProcessPath.Set(root) || RootProcessPath.Get() != root) return false;
    }
    return FbxPathCreateFolderTree(FbxPathGetDirectory(root));
}

bool FbxProcessorShaderDependency::ProcessObject(FbxObject* object) {
    FbxBindingTable* table = FbxCast<FbxBindingTable>(object);
    if (!table) return true;
    if (!PrepareRoot()) return false;
    // Entries of an earlier table would make ProcessFile pass over files as already done. mCopies
    // is kept, so clearing still reaches the copies of earlier tables.
    EmptyProcessedFiles();
    mSearchFolders.RemoveAllSearchFolders();
    if (!ProcessBindingTable(table)) return false;

    // The copies of the table's own files in URL order, then those reached
    // only through includes, in the map's order.
    FbxString value;
    // The new value is built apart from the property, so GetUrl keeps returning source paths, the
    // map's keys, until the Set at the end.
    const int count = FbxXRefManager::GetPropertyUrlCount(table->DescAbsoluteURL);
    for (int i = 0; i < count; ++i) {
        const FbxShaderFileEntry* entry = FindProcessedFile(FbxXRefManager::GetUrl(table->DescAbsoluteURL, i));
        if (!entry) return false;
        if (i > 0) value += "|";
        value += entry->mCopyPath;
    }
    // If the table names "a.fx|b.fx" and a.fx includes c.fxh, the first loop writes the copies of
    // a.fx and b.fx, and this one skips both and appends the copy of c.fxh.
    for (const Node* bucket : mBuckets) {
        for (const Node* node = bucket; node; node = node->mNext) {
            bool topLevel = false;
            for (int i = 0; i < count && !topLevel; ++i)
                topLevel = node->mKey == FbxXRefManager::GetUrl(table->DescAbsoluteURL, i);
            if (topLevel) continue;
            value += "|";
            value += node->mValue.mCopyPath;
        }
    }
    table->DescAbsoluteURL.Set(value);
    return table->DescAbsoluteURL.Get() == value;
}

bool FbxProcessorShaderDependency::ProcessBindingTable(FbxBindingTable* table) {
    if (!table || table->DescAbsoluteURL.Get().IsEmpty()) return false;
    bool all = true;
    const int count = FbxXRefManager::GetPropertyUrlCount(table->DescAbsoluteURL);
    for (int i = 0; i < count; ++i)
        if (!ProcessFile(FbxXRefManager::GetUrl(table->DescAbsoluteURL, i))) all = false;
    return all;
}

bool FbxProcessorShaderDependency::ProcessFile(const char* path) {
    if (!path) return false;
    // Paths are compared as text: the same file reached under two spellings is copied twice, the
    // second time under a numbered name.
    if (FindProcessedFile(path)) return true;
    if (!FbxPathFileExists(path)) return false;
    const FbxString root = RootProcessPath.Get();
    const FbxString fileName = FbxPathGetFileName(path, true);
    const FbxString extension = FbxPathGetExtension(path);
    FbxString copy = root + fileName;
    // Files of the same name from different folders meet in the one work folder. For "a.fx" the
    // first number makes the extension "1.fx" and so the name "a.1.fx"; without an extension the
    // number itself becomes one.
    for (int n = 1; FbxPathFileExists(copy); ++n) {
        if (n >= kMaxCopyNumber) return false;
        FbxString numbered = DecimalText(n);
        if (!extension.IsEmpty()) numbered += FbxString(".") + extension;
        copy = root + FbxPathChangeExtension(fileName, numbered);
    }
    if (!FbxFileCopyNoFollow(copy, path)) return false;
    // Noted before anything further can fail, so that clearing also removes the copy of a file
    // whose processing breaks off.
    mCopies.Insert(copy);
    // Must precede the scan: when two files include each other, the inner call finds this entry
    // and returns instead of recursing forever.
    if (!AddProcessedFile(path, copy)) return false;
    // Lets includes be found next to the file that names them. The folder stays listed during the
    // recursion, so nested files can also resolve through the folders of their includers.
    if (!mSearchFolders.AddSearchFolder(path, FbxPathGetDirectory(path))) return false;

    FbxShaderIncludeList includes;
    bool result = true;
    const bool scanned = ScanIncludes(path, includes, mSearchFolders);
    if (scanned && includes.GetCount() > 0) {
        // Goes on after a failure, so the remaining includes are still copied, but the copy's
        // directives are then left unrewritten.
        for (int i = 0; i < includes.GetCount(); ++i)
            if (!ProcessFile(includes[i]->mResolvedPath)) result = false;
        if (result) RewriteIncludes(path, copy, includes);
    } else {
        RewriteIncludes(path, copy, includes);
    }
    mSearchFolders.RemoveSearchFolder(path);
    FreeIncludes(includes);
    return result;
}

bool FbxProcessorShaderDependency::ScanIncludes(const char* path, FbxShaderIncludeList& includes,
                                                const FbxXRefManager& folders) {
    FbxString text;
    if (!path || !ReadShaderText(path, text)) return false;
    const char* data = text.Buffer();
    const int length = text.GetLen();
    // Stops short of a keyword at the very end of the text, which could name no file.
    for (int i = 0; i < length - kKeywordLength;) {
        if (std::memcmp(data + i, kKeyword, kKeywordLength) != 0) {
            ++i;
            continue;
        }
        // In #include "a.fxh" at i = 0 the opening quote is at 9 and the closing one at 15, so the
        // name is the 5 characters from 10, the directive the 16 from 0, and the scan resumes at
        // 16.
        int open = i + kKeywordLength - 1;
        while (open < length && data[open] != '<' && data[open] != '"') ++open;
        if (open >= length) {
            i += kKeywordLength;
            continue;
        }
        const char closing = data[open] == '<' ? '>' : '"';
        int close = open + 1;
        while (close < length && data[close] != closing) ++close;
        if (close >= length) {
            i += kKeywordLength;
            continue;
        }
        FbxString resolved;
        if (!folders.ResolvePath(text.Mid(open + 1, close - open - 1), resolved)) return false;
        FbxShaderInclude* include = FbxConstructNew<FbxShaderInclude>();
        if (!include) return false;
        // Kept character for character, spacing and quotes included, because RewriteIncludes
        // searches the text for exactly this.
        include->mDirective = text.Mid(i, close - i + 1);
        include->mResolvedPath = resolved;
        if (includes.Add(include) < 0) {
            FbxDestroyAndFree(include);
            return false;
        }
        i = close + 1;
    }
    return true;
}

bool FbxProcessorShaderDependency::RewriteIncludes(const char* source, const char* copy,
                                                   const FbxShaderIncludeList& includes) {
    if (!source || !copy) return false;
    const FbxString root = RootProcessPath.Get();
    // Every replacement is built before the source is read, so one include without a copy ends the
    // call before anything is written.
    FbxArray<FbxString*> replacements;
    bool ok = true;
    for (int i = 0; i < includes.GetCount() && ok; ++i) {
        const FbxShaderFileEntry* entry = FindProcessedFile(includes[i]->mResolvedPath);
        FbxString* replacement = entry ? FbxConstructNew<FbxString>(FbxString("#include \"") +
                                                                    FbxPathGetRelativeFilePath(root, entry->mCopyPath) +
                                                                    "\"")
                                       : nullptr;
        if (!replacement || replacements.Add(replacement) < 0) {
            if (replacement) FbxDestroyAndFree(replacement);
            ok = false;
        }
    }
    FbxString text;
    ok = ok && ReadShaderText(source, text);
    for (int i = 0; i < includes.GetCount() && ok; ++i)
        if (includes[i]->mDirective != *replacements[i]) text.ReplaceAll(includes[i]->mDirective, *replacements[i]);
    for (int i = 0; i < replacements.GetCount(); ++i) FbxDestroyAndFree(replacements[i]);
    if (!ok) return false;
    // Written like the copy itself, so a link planted at the copy's name in
    // a caller's folder is replaced rather than written through.
    return FbxFileWriteNoFollow(copy, text.Buffer(), text.Size());
}

void FbxProcessorShaderDependency::ClearProcessedFiles() {
    for (const auto& copy : mCopies) FbxFileRemove(copy.GetKey());
    mCopies.Clear();
    // An empty name means the caller chose the folder, which is then left standing.
    if (!mCreatedFolder.IsEmpty()) FbxPathRemoveFolderTree(mCreatedFolder);
    mCreatedFolder = FbxString();
    // The next run starts with PrepareRoot making a new folder; a caller who wants a particular
    // one must set it again.
    RootProcessPath.Set(FbxString());
}

const FbxShaderFileEntry* FbxProcessorShaderDependency::FindProcessedFile(const char* path) const {
    if (!path) return nullptr;
    for (const Node* node = mBuckets[FbxStringHash(path) % kBucketCount]; node; node = node->mNext)
        if (node->mKey == path) return &node->mValue;
    return nullptr;
}

bool FbxProcessorShaderDependency::AddProcessedFile(const char* path, const char* copyPath) {
    Node* node = FbxConstructNew<Node>();
    if (!node) return false;
    node->mKey = path;
    node->mValue.mCopyPath = copyPath;
    // Comparing the stored texts catches a string that could not be copied in full, which would
    // otherwise be a wrong key or a wrong path.
    if (node->mKey != path || node->mValue.mCopyPath != copyPath) {
        FbxDestroyAndFree(node);
        return false;
    }
    // A reference to the bucket's own slot, so assigning it puts the new node at the front of the
    // chain.
    Node*& head = mBuckets[FbxStringHash(path) % kBucketCount];
    node->mNext = head;
    head = node;
    return true;
}

void FbxProcessorShaderDependency::EmptyProcessedFiles() {
    for (Node*& head : mBuckets) {
        while (head) {
            // Read before the node is freed, since the link lives inside it.
            Node* next = head->mNext;
            FbxDestroyAndFree(head);
            head = next;
        }
    }
}

}  // namespace orvan
