#pragma once

#include <cstdint>

#include "core/fbx_map.h"
#include "core/fbx_string.h"
#include "io/processor.h"
#include "object/property.h"

namespace orvan {

class FbxDocument;

/// One rewritten reference: the property and the text it held before, with
/// the unique id of the property's object and the property's hierarchical
/// name, by which the revert finds both again (a handle does not outlive
/// its object).
struct FbxXRefCopyChange {
    FbxProperty mProperty;
    FbxString mOldValue;
    uint64_t mObjectId = 0;
    FbxString mPropertyName;
};

/// Orders the changes of one object by property name, byte order.
struct FbxXRefCopyChangeCompare {
    int operator()(const FbxXRefCopyChange& a, const FbxXRefCopyChange& b) const;
};

/// Told of every URL that does not resolve, with the URL and its property.
class FbxXRefCopyMissingUrlHandler {
public:
    virtual ~FbxXRefCopyMissingUrlHandler() = default;
    virtual void MissingUrl(const FbxString& url, const FbxProperty& property) = 0;
};

/// Copies the files that "XRefUrl" properties name into "OutputDirectory"
/// and rewrites each reference to name its copy relative to that folder.
/// With "TrackUpdatedProperties" it remembers the first old value of every
/// property it rewrote, and RevertPropertyChanges puts them back.
class FbxProcessorXRefCopy : public FbxProcessor {
public:
    using ChangeSet = FbxOrderedSet<FbxXRefCopyChange, FbxXRefCopyChangeCompare>;
    using ChangeMap = FbxOrderedMap<FbxObject*, ChangeSet>;

    static FbxClassId ClassId;

    static FbxProcessorXRefCopy* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxProcessorXRefCopy* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxProcessorXRefCopy(FbxManager* manager, const char* name);
    /// Clears the change map.
    ~FbxProcessorXRefCopy() override;
    FbxClassId GetClassId() const override { return ClassId; }
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;

    /// Creates the output folder with its parents; true when it exists then.
    bool BeginCollection(FbxCollection* collection) override;
    bool EndCollection(FbxCollection* collection) override;
    /// Copies the files of every property ShouldProcessProperty accepts; true
    /// (false only for a null object).
    bool ProcessObject(FbxObject* object) override;
    /// An "XRefUrl" property with a value that is not empty.
    virtual bool ShouldProcessProperty(FbxObject* object, const FbxProperty& property);

    /// Copies and rewrites one property; see the class comment. True.
    bool CopyPropertyFiles(const FbxProperty& property);
    /// Whether the source must be copied over the destination: always with
    /// "ForceCopy", else when the destination is missing or differs in
    /// modification time or size.
    bool ShouldCopyFile(const char* destination, const char* source) const;
    /// Sets every recorded property back to its old value; the map stays.
    void RevertPropertyChanges();
    const ChangeMap& GetChangeMap() const { return mChanges; }
    /// The handler stays the caller's; null removes it.
    void SetMissingUrlHandler(FbxXRefCopyMissingUrlHandler* handler) { mMissingUrlHandler = handler; }

    FbxPropertyT<FbxString> OutputDirectory;
    FbxPropertyT<bool> UpdateProperties;
    FbxPropertyT<bool> TrackUpdatedProperties;
    FbxPropertyT<bool> ForceCopy;
    FbxPropertyT<bool> CopyFileTimes;

private:
    void RecordChange(const FbxProperty& property, const FbxString& oldValue);
    void ReportFailedCopy(const FbxProperty& property, const FbxString& source, const FbxString& destination);

    FbxXRefCopyMissingUrlHandler* mMissingUrlHandler;
    ChangeMap mChanges;
};

/// The copy processor a library uses for the assets it takes in: it copies
/// a reference only where the library rules say so (see
/// ShouldProcessProperty).
class FbxProcessorXRefCopyUserLibrary : public FbxProcessorXRefCopy {
public:
    static FbxClassId ClassId;

    static FbxProcessorXRefCopyUserLibrary* Create(FbxManager* manager, const char* name);
    static FbxProcessorXRefCopyUserLibrary* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxProcessorXRefCopyUserLibrary(FbxManager* manager, const char* name);
    ~FbxProcessorXRefCopyUserLibrary() override;
    FbxClassId GetClassId() const override { return ClassId; }
    void ConstructProperties(bool forceSet) override;

    /// Every non-empty reference with "CopyAllAssets"; an absolute one only
    /// with "CopyAbsoluteUrlAssets"; without "CopyExternalAssets" only one
    /// that resolves for the object's document; never one that lives in, or
    /// is inherited from, a system library where it resolves.
    bool ShouldProcessProperty(FbxObject* object, const FbxProperty& property) override;

    FbxPropertyT<bool> CopyAllAssets;
    FbxPropertyT<bool> CopyExternalAssets;
    FbxPropertyT<bool> CopyAbsoluteUrlAssets;
};

/// True for a library whose "SystemLibrary" is set.
bool FbxIsSystemLibrary(const FbxDocument* document);
/// Whether the URL resolves for the document with no search folders.
bool FbxUrlResolvesInDocument(const FbxDocument* document, const char* url);

}  // namespace orvan
