#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "object/class_id.h"

namespace orvan {

class FbxDocument;
class FbxObject;

/// How deep documents are followed into their sub-documents. Real files
/// nest a few levels; the bound keeps a graph that loops back on itself from
/// sending a walk round in circles.
constexpr int kFbxWriterMaxDocumentDepth = 64;

/// One collected object with its reference depth: the number of steps along
/// FbxObject::GetReferencedObject until an object that refers to nothing.
struct FbxObjectDepthPair {
    FbxObject* mObject;
    int32_t mDepth;
};

/// Objects of one kind, sorted by ascending reference depth; objects of
/// equal depth keep the order in which they were found.
using FbxObjectDepthList = FbxArray<FbxObjectDepthPair>;

/// Whether a collector takes `object`; `context` is the caller's own.
using FbxObjectFilter = bool (*)(const void* context, const FbxObject* object);

/// The reference depth of `object`; 0 for null.
int FbxGetReferenceDepth(const FbxObject* object);

/// Gathers into `list` every source object of `document` (and, recursively,
/// of its sub-documents) whose class is `classId` or derives from it, but
/// `except`, and, with a `filter`, only those it takes. False when the list
/// could not grow: some objects are then missing and the caller must report
/// it.
[[nodiscard]] bool FbxCollectObjectsOfClassByDepth(FbxDocument* document, FbxObjectDepthList& list,
                                                   const FbxClassId& classId, const FbxObject* except,
                                                   FbxObjectFilter filter = nullptr, const void* context = nullptr);

/// The objects of class T (derived classes included) of the document and its
/// sub-documents, by reference depth.
template <typename T>
[[nodiscard]] bool FbxCollectObjectsByDepth(FbxDocument* document, FbxObjectDepthList& list) {
    return FbxCollectObjectsOfClassByDepth(document, list, T::ClassId, nullptr);
}

/// The same over the document's own sources only, its sub-documents left
/// out.
[[nodiscard]] bool FbxCollectOwnObjectsByDepth(FbxDocument* document, FbxObjectDepthList& list,
                                               const FbxClassId& classId);

/// The nodes of the document and its sub-documents but `except`.
[[nodiscard]] bool FbxCollectObjectsByDepthExcept(FbxDocument* document, FbxObjectDepthList& list,
                                                  const FbxObject* except);

/// Whether `document` is the object's document or one of the documents
/// above it; false for a null document.
bool FbxIsInDocumentTree(const FbxObject* object, const FbxDocument* document);

}  // namespace orvan
