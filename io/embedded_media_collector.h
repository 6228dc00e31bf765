#pragma once

#include <cstdint>

#include "core/fbx_map.h"
#include "core/fbx_string.h"
#include "io/processor.h"

namespace orvan {

class FbxCollection;

/// One reference to a file: the referring property's hierarchical name and
/// the URL's position within its '|'-separated value.
struct FbxMediaConsumerRef {
    FbxString mPropertyName;
    int32_t mUrlIndex;
};

/// By property name (byte order), then by URL index.
struct FbxMediaConsumerRefCompare {
    int operator()(const FbxMediaConsumerRef& a, const FbxMediaConsumerRef& b) const;
};

/// Everything known of one referenced file.
struct FbxEmbeddedFileEntry {
    using RefSet = FbxOrderedSet<FbxMediaConsumerRef, FbxMediaConsumerRefCompare>;
    using ConsumerMap = FbxOrderedMap<FbxObject*, RefSet>;

    /// The URL text of the reference recorded last.
    FbxString mUrl;
    /// The objects owning referring properties, by address.
    ConsumerMap mConsumers;
};

/// Gathers, for one document, every distinct file its objects refer to
/// through "XRefUrl" properties, with the objects, properties and URL
/// positions that refer to it, so a writer can embed each file once. The
/// scene is never changed. A local object of the writer: it is made with a
/// manager but not through it.
class FbxEmbeddedMediaCollector : public FbxProcessor {
public:
    using FileTable = FbxOrderedMap<FbxString, FbxEmbeddedFileEntry>;
    using NameSet = FbxOrderedSet<FbxString>;

    /// Copies the hierarchical property names that are never examined.
    FbxEmbeddedMediaCollector(FbxManager* manager, const char* name, const NameSet& skippedProperties);
    ~FbxEmbeddedMediaCollector() override;

    /// Records the object's resolved references, then, for a collection not
    /// entered yet, walks its members. False for a null object.
    bool ProcessObject(FbxObject* object) override;
    /// Enters a collection once: a collection that is (through others) a
    /// member of itself is walked only the first time.
    bool BeginCollection(FbxCollection* collection) override;

    /// The entry of an absolute path, added empty when missing; null when
    /// memory runs out.
    FbxEmbeddedFileEntry* FindOrAddFile(const FbxString& absolutePath);
    /// Files by byte order of their absolute paths.
    const FileTable& GetFileTable() const { return mFiles; }

private:
    FileTable mFiles;
    NameSet mSkipped;
    FbxSet<const FbxCollection*> mEntered;
};

}  // namespace orvan
