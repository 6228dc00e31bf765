#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "core/fbx_map.h"
#include "core/fbx_string.h"
#include "io/processor.h"
#include "io/xref_manager.h"
#include "object/property.h"

namespace orvan {

class FbxBindingTable;

/// The kit's string hash (32-bit, bytes taken as signed 8-bit values).
uint32_t FbxStringHash(const char* text);

/// One file copied in a run: where its copy is.
struct FbxShaderFileEntry {
    FbxString mCopyPath;
    FbxString mUnused;
};

/// One "#include" directive as found in a file, and the file it names.
struct FbxShaderInclude {
    FbxString mDirective;
    FbxString mResolvedPath;
    FbxString mUnused;
};

using FbxShaderIncludeList = FbxArray<FbxShaderInclude*>;

/// Copies the shader description files a binding table names in
/// "DescAbsoluteURL", and every file they pull in through "#include",
/// into one work folder, rewrites the copies' includes to name the copies,
/// and points "DescAbsoluteURL" at the copies. The work folder is one the
/// processor makes for itself (open to its owner only) unless the caller
/// sets "RootProcessPath"; clearing removes a folder the processor made,
/// and in a caller's folder only the copies it made.
class FbxProcessorShaderDependency : public FbxProcessor {
public:
    /// Shader files of this size or more are refused.
    static constexpr int kMaxFileSize = 5242880;
    static constexpr int kBucketCount = 30;

    static FbxClassId ClassId;

    static FbxProcessorShaderDependency* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxProcessorShaderDependency* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxProcessorShaderDependency(FbxManager* manager, const char* name);
    /// Empties the processed files and the search folders.
    ~FbxProcessorShaderDependency() override;
    FbxClassId GetClassId() const override { return ClassId; }
    void ConstructProperties(bool forceSet) override;
    /// Clears the processed files first when "CleanupOnDestroy" is set.
    void Destruct(bool recursive) override;

    /// True (and nothing done) for null and for objects that are not binding
    /// tables. For a binding table: true when its files were copied and
    /// "DescAbsoluteURL" rewritten; false leaves the property as it was.
    bool ProcessObject(FbxObject* object) override;
    /// Appends every "#include" of the file whose name resolves through
    /// `folders`; false when the file cannot be read, is too large, or an
    /// include does not resolve.
    virtual bool ScanIncludes(const char* path, FbxShaderIncludeList& includes, const FbxXRefManager& folders);
    /// Writes the source's text to the copy with every directive of the list
    /// pointing at its copy in double quotes; false (the copy as it was)
    /// when an include has no copy or a file cannot be read or written.
    virtual bool RewriteIncludes(const char* source, const char* copy, const FbxShaderIncludeList& includes);

    /// False for an empty "DescAbsoluteURL"; otherwise ProcessFile for each
    /// of its URLs, every one even after a failure; true when all succeeded.
    bool ProcessBindingTable(FbxBindingTable* table);
    /// Copies one file and, recursively, its includes; once per file per run.
    bool ProcessFile(const char* path);
    /// Removes the work folder when the processor made it, else only the
    /// copies it made, and empties "RootProcessPath".
    void ClearProcessedFiles();

    /// The copy recorded for a source path in the current run; null when none.
    const FbxShaderFileEntry* FindProcessedFile(const char* path) const;

    FbxPropertyT<FbxString> RootProcessPath;
    FbxPropertyT<bool> CleanupOnDestroy;
    FbxPropertyT<FbxString> AdditionalIncludePaths;

private:
    struct Node {
        Node* mNext;
        FbxShaderFileEntry mValue;
        FbxString mKey;
    };

    bool AddProcessedFile(const char* path, const char* copyPath);
    void EmptyProcessedFiles();
    bool PrepareRoot();

    Node* mBuckets[kBucketCount];
    FbxXRefManager mSearchFolders;
    /// The work folder this processor made, and every copy it wrote, so that
    /// clearing never deletes what it did not make.
    FbxString mCreatedFolder;
    FbxSet<FbxString> mCopies;
};

}  // namespace orvan
