/*
 * Builds and searches the list that pairs referenced objects with the names they are written
 * under. FbxListReferences walks the documents, appends a pair through FbxAddReference and hands
 * it to the callback at once; FbxFindReferenceName then looks names up by object pointer. The list
 * owns its pairs, so a name it returned is good until FbxClearReferences.
 */
#include "writers/common/reference_list.h"

#include "core/alloc.h"
#include "io/status.h"
#include "scene/document.h"

namespace orvan {

FbxWriterReference* FbxAddReference(FbxWriterReferenceList& list, FbxObject* object, int number, FbxStatus& status) {
    FbxWriterReference* entry = FbxConstructNew<FbxWriterReference>();
    if (entry) {
        entry->mObject = object;
        entry->mName = FbxString("Reference_") + FbxString(number);
    }
    // A pair that could not be appended has no owner in the list, so it is freed here.
    if (!entry || list.Add(entry) < 0) {
        FbxDestroyAndFree(entry);
        if (!status.Error()) status.SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        return nullptr;
    }
    return entry;
}

const char* FbxFindReferenceName(const FbxWriterReferenceList& list, const FbxObject* object) {
    if (!object) return nullptr;
    for (int i = 0; i < list.GetCount(); ++i)
        if (list[i]->mObject == object) return list[i]->mName.Buffer();
    return nullptr;
}

void FbxClearReferences(FbxWriterReferenceList& list) {
    for (int i = 0; i < list.GetCount(); ++i) FbxDestroyAndFree(list[i]);
    list.Clear();
}

void FbxListReferences(FbxDocument& document, const FbxArray<FbxDocument*>& referenced,
                       FbxWriterReferenceList& list, FbxStatus& status,
                       void (*write)(void* context, const FbxWriterReference& entry, FbxDocument& outside,
                                     bool internal),
                       void* context) {
    int counter = 1;
    for (int r = 0; r < referenced.GetCount(); ++r) {
        FbxDocument* outside = referenced[r];
        FbxArray<FbxObject*> path;
        FbxDocument::GetPathToRootDocument(outside, path);
        const bool internal = path.Find(&document) >= 0;
        FbxArray<FbxObject*> objects;
        document.GetReferencedObjectsIn(outside, objects);
        for (int i = 0; i < objects.GetCount(); ++i) {
            const FbxWriterReference* entry = FbxAddReference(list, objects[i], counter, status);
            // This leaves the inner loop alone: the next document is still tried, with the same
            // number, since the counter advances after a kept pair.
            if (!entry) break;
            ++counter;
            write(context, *entry, *outside, internal);
        }
    }
}

}  // namespace orvan
