// The objects of a class gathered by reference depth over a document and its
// sub-documents, and the test of a document tree.
#include "writers/common/object_collectors.h"

#include "nodes/node.h"
#include "object/object.h"
#include "scene/document.h"

namespace orvan {

namespace {

/// References are made from objects that existed before them, and documents
/// cannot contain themselves, so both walks end; the bound only guards
/// against a graph broken by hand.
constexpr int kMaxSteps = 4096;

struct CollectRequest {
    const FbxClassId& mClassId;
    const FbxObject* mExcept;
    FbxObjectFilter mFilter;
    const void* mContext;
};

/// Inserts after the last element of at most the object's depth, so the list
/// stays sorted and equal depths keep the order they were met in.
bool InsertByDepth(FbxObjectDepthList& list, FbxObject* object) {
    const FbxObjectDepthPair pair{object, FbxGetReferenceDepth(object)};
    int position = list.GetCount();
    while (position > 0 && list[position - 1].mDepth > pair.mDepth) --position;
    return list.InsertAt(position, pair) >= 0;
}

bool CollectDocument(FbxDocument* document, FbxObjectDepthList& list, const CollectRequest& request, int depth) {
    if (!document) return true;
    bool whole = true;
    const FbxProperty& root = document->GetRootProperty();
    const int count = root.GetSrcObjectCount();
    for (int i = 0; i < count; ++i) {
        FbxObject* object = root.GetSrcObject(i);
        if (!object || object == request.mExcept || !object->IsRuntime(request.mClassId)) continue;
        if (request.mFilter && !request.mFilter(request.mContext, object)) continue;
        if (!InsertByDepth(list, object)) whole = false;
    }
    if (depth >= kFbxWriterMaxDocumentDepth) return whole;
    for (int i = 0; i < count; ++i) {
        FbxDocument* child = FbxCast<FbxDocument>(root.GetSrcObject(i));
        if (child && child != request.mExcept && !CollectDocument(child, list, request, depth + 1)) whole = false;
    }
    return whole;
}

}  // namespace

int FbxGetReferenceDepth(const FbxObject* object) {
    int depth = 0;
    for (const FbxObject* current = object ? object->GetReferencedObject() : nullptr;
         current && depth < kMaxSteps; current = current->GetReferencedObject())
        ++depth;
    return depth;
}

bool FbxCollectObjectsOfClassByDepth(FbxDocument* document, FbxObjectDepthList& list, const FbxClassId& classId,
                                     const FbxObject* except, FbxObjectFilter filter, const void* context) {
    const CollectRequest request{classId, except, filter, context};
    return CollectDocument(document, list, request, 0);
}

bool FbxCollectOwnObjectsByDepth(FbxDocument* document, FbxObjectDepthList& list, const FbxClassId& classId) {
    const CollectRequest request{classId, nullptr, nullptr, nullptr};
    // At the depth bound the walk takes the document's own sources only.
    return CollectDocument(document, list, request, kFbxWriterMaxDocumentDepth);
}

bool FbxCollectObjectsByDepthExcept(FbxDocument* document, FbxObjectDepthList& list, const FbxObject* except) {
    return FbxCollectObjectsOfClassByDepth(document, list, FbxNode::ClassId, except);
}

bool FbxIsInDocumentTree(const FbxObject* object, const FbxDocument* document) {
    if (!object || !document) return false;
    const FbxObject* current = object;
    for (int depth = 0; depth < kMaxSteps; ++depth) {
        FbxDocument* owner = current->GetDocument();
        if (!owner) return false;
        if (owner == document) return true;
        current = owner;
    }
    return false;
}

}  // namespace orvan
