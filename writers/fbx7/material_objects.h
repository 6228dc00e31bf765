#pragma once

#include "core/fbx_array.h"
#include "object/criteria.h"
#include "object/object.h"
#include "scene/document.h"

namespace orvan {

/// The depth of `object` along its chain of referenced objects (0 when it
/// refers to nothing). A chain that loops is cut after 4096 steps so that a
/// broken graph cannot hang the writer.
inline int FbxShadingReferenceDepth(const FbxObject* object) {
    int depth = 0;
    for (const FbxObject* at = object ? object->GetReferencedObject() : nullptr; at && depth < 4096;
         at = at->GetReferencedObject())
        ++depth;
    return depth;
}

/// The objects of class T of `document` and its sub-documents, ordered by
/// reference depth (equal depths keep the order they were met in), so an
/// object is written before those referring to it. `level` bounds the
/// descent into sub-documents.
template <typename T>
void FbxShadingCollect(FbxDocument* document, FbxArray<FbxObject*>& list, FbxArray<int>& depths, int level = 0) {
    if (!document || level > 64) return;
    const FbxProperty& root = document->GetRootProperty();
    const FbxCriteria ofClass = FbxCriteria::ObjectType(T::ClassId);
    for (int i = 0; i < root.GetSrcObjectCountByCriteria(ofClass); ++i) {
        FbxObject* object = root.GetSrcObjectByCriteria(ofClass, i);
        if (!object) continue;
        const int depth = FbxShadingReferenceDepth(object);
        int at = list.GetCount();
        while (at > 0 && depths[at - 1] > depth) --at;
        if (list.InsertAt(at, object) < 0) continue;
        if (depths.InsertAt(at, depth) < 0) list.RemoveAt(at);
    }
    const FbxCriteria documents = FbxCriteria::ObjectType(FbxDocument::ClassId);
    for (int i = 0; i < root.GetSrcObjectCountByCriteria(documents); ++i)
        FbxShadingCollect<T>(FbxCast<FbxDocument>(root.GetSrcObjectByCriteria(documents, i)), list, depths, level + 1);
}

}  // namespace orvan
