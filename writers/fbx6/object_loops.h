#pragma once

#include "io/status.h"
#include "object/criteria.h"
#include "object/object.h"
#include "object/property.h"
#include "scene/document.h"
#include "writers/common/object_collectors.h"

namespace orvan {

// How the FBX 6 per-kind loops find their objects: among the document's own
// sources (its sub-documents' objects have been taken into it for the body).

/// Each source of the document of class T (derived classes included), in
/// connection order, given to `write`.
template <class T, class Write>
void Fbx6ForEachSource(FbxDocument* document, const Write& write) {
    if (!document) return;
    const FbxCriteria ofClass = FbxCriteria::ObjectType(T::ClassId);
    const FbxProperty& root = document->GetRootProperty();
    const int count = root.GetSrcObjectCountByCriteria(ofClass);
    for (int i = 0; i < count; ++i)
        if (T* object = FbxCast<T>(root.GetSrcObjectByCriteria(ofClass, i))) write(object);
}

/// The sources of class T by ascending reference depth, so that an object
/// comes after the one it references; a list cut short by memory sets the
/// status (what it holds is still written).
template <class T>
void Fbx6CollectByDepth(FbxDocument* document, FbxObjectDepthList& list, FbxStatus* status) {
    if (document && !FbxCollectOwnObjectsByDepth(document, list, T::ClassId) && status && !status->Error())
        status->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
}

}  // namespace orvan
