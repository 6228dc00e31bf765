/*
 * Builds a table of the files that objects refer to, keyed by full path. ProcessObject resolves
 * each URL of an object's XRefUrl properties and records the object, property name and URL index
 * under the file's entry. Collections are then walked in turn, and the set of entered ones, filled
 * by BeginCollection, stops cycles.
 */
#include "io/embedded_media_collector.h"

#include <cstring>

#include "core/path.h"
#include "io/xref_manager.h"
#include "object/property.h"
#include "scene/collection.h"
#include "scene/data_type_registry.h"

namespace orvan {

int FbxMediaConsumerRefCompare::operator()(const FbxMediaConsumerRef& a, const FbxMediaConsumerRef& b) const {
    const int order = std::strcmp(a.mPropertyName.Buffer(), b.mPropertyName.Buffer());
    if (order != 0) return order < 0 ? -1 : 1;
    return a.mUrlIndex < b.mUrlIndex ? -1 : (a.mUrlIndex > b.mUrlIndex ? 1 : 0);
}

FbxEmbeddedMediaCollector::FbxEmbeddedMediaCollector(FbxManager* manager, const char* name,
                                                     const NameSet& skippedProperties)
    : FbxProcessor(manager, name), mSkipped(skippedProperties) {}

FbxEmbeddedMediaCollector::~FbxEmbeddedMediaCollector() {
    mFiles.Clear();
    mSkipped.Clear();
}

bool FbxEmbeddedMediaCollector::BeginCollection(FbxCollection* collection) {
    // The insertion succeeds only the first time, so one call both tests and marks the collection.
    return collection && mEntered.Insert(collection).second;
}

FbxEmbeddedFileEntry* FbxEmbeddedMediaCollector::FindOrAddFile(const FbxString& absolutePath) {
    auto* node = mFiles.FindOrInsert(absolutePath);
    return node ? &node->GetValue() : nullptr;
}

bool FbxEmbeddedMediaCollector::ProcessObject(FbxObject* object) {
    if (!object) return false;
    FbxXRefManager noFolders;
    // An object without a manager is resolved through the empty local one.
    const FbxXRefManager& resolver = object->GetManager() ? *object->GetManager()->GetXRefManager() : noFolders;
    for (FbxProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        if (property.GetPropertyDataType() != FbxDataTypeXRefUrl) continue;
        const FbxString name = property.GetHierarchicalName();
        if (mSkipped.Find(name)) continue;
        const int count = FbxXRefManager::GetPropertyUrlCount(property);
        for (int i = 0; i < count; ++i) {
            FbxString resolved;
            // A URL that can't be resolved leaves no entry in the table.
            if (!resolver.ResolvePropertyUrl(property, i, resolved)) continue;
            FbxEmbeddedFileEntry* entry = FindOrAddFile(FbxPathGetFullPath(resolved));
            if (!entry) continue;
            entry->mUrl = FbxXRefManager::GetUrl(property, i);
            auto* consumer = entry->mConsumers.FindOrInsert(property.GetFbxObject());
            // Sets drop repeats: processing an object twice adds no second reference for the same
            // name and index.
            if (consumer) consumer->GetValue().Insert(FbxMediaConsumerRef{name, i});
        }
    }
    FbxCollection* collection = FbxCast<FbxCollection>(object);
    // A collection entered before counts as success, not as an error.
    if (!collection || mEntered.Find(collection)) return true;
    return ProcessCollection(collection);
}

}  // namespace orvan
