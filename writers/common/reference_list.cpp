#include "writers/common/reference_list.h"

#include "core/alloc.h"
#include "io/status.h"

namespace orvan {

FbxWriterReference* FbxAddReference(FbxWriterReferenceList& list, FbxObject* object, int number, FbxStatus& status) {
    FbxWriterReference* entry = FbxConstructNew<FbxWriterReference>();
    if (entry) {
        entry->mObject = object;
        entry->mName = FbxString("Reference_") + FbxString(number);
    }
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

}  // namespace orvan
