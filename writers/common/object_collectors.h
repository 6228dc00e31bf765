#pragma once

#include <cstdint>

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
/// equal depth keep the order in which they were found. The list grows by
/// half its capacity at a time (or straight to what is needed, when that is
/// more), from FbxMalloc, and frees its storage when it goes. Every change
/// that needs memory takes it first: a refused allocation leaves the list as
/// it was.
class FbxObjectDepthList {
public:
    FbxObjectDepthList() = default;
    ~FbxObjectDepthList() { Clear(); }
    FbxObjectDepthList(const FbxObjectDepthList&) = delete;
    FbxObjectDepthList& operator=(const FbxObjectDepthList&) = delete;

    int GetCount() const { return mCount; }
    int GetCapacity() const { return mCapacity; }
    /// The size in bytes of one pair, as the storage lays them out.
    int GetElementSize() const { return mElementSize; }
    const FbxObjectDepthPair* GetArray() const { return mArray; }
    const FbxObjectDepthPair& operator[](int index) const { return mArray[index]; }
    FbxObjectDepthPair& operator[](int index) { return mArray[index]; }

    /// Room for `needed` pairs. When that is more than the capacity, the new
    /// capacity is the larger of `needed` and capacity + capacity / 2, and
    /// the pairs move to the new block. False, with nothing changed, for a
    /// negative count or when the memory is refused.
    [[nodiscard]] bool Reserve(int needed);
    /// Appends `count` copies of `pair`.
    [[nodiscard]] bool Append(const FbxObjectDepthPair& pair, int count = 1);
    /// Inserts `count` copies of `pair` at `position`, moving the pairs from
    /// there up; a position at or past the end appends. False, with nothing
    /// changed, for a negative position or count or when memory is refused.
    [[nodiscard]] bool InsertAt(int position, const FbxObjectDepthPair& pair, int count = 1);
    /// Empties the list and frees its storage.
    void Clear();

private:
    FbxObjectDepthPair* mArray = nullptr;
    int32_t mCapacity = 0;
    int32_t mCount = 0;
    int32_t mElementSize = static_cast<int32_t>(sizeof(FbxObjectDepthPair));
};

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
                                                   FbxObjectFilter filter = nullptr,
                                                   const void* context = nullptr);

/// The objects of class T (derived classes included) of the document and its
/// sub-documents, by reference depth. `first` and `second` are the further
/// values that only the except and generic collectors read; the collectors of
/// one class accept them and leave them unread, so they never change what is
/// gathered.
template <typename T>
[[nodiscard]] bool FbxCollectObjectsByDepth(FbxDocument* document, FbxObjectDepthList& list,
                                            const void* first, const void* second) {
    static_cast<void>(first);
    static_cast<void>(second);
    return FbxCollectObjectsOfClassByDepth(document, list, T::ClassId, nullptr);
}

/// The same with the list given by address; false for a null list.
template <typename T>
[[nodiscard]] bool FbxCollectObjectsByDepth(FbxDocument* document, FbxObjectDepthList* list,
                                            const void* first, const void* second) {
    return list && FbxCollectObjectsByDepth<T>(document, *list, first, second);
}

/// The form the object loops call, with no further values.
template <typename T>
[[nodiscard]] bool FbxCollectObjectsByDepth(FbxDocument* document, FbxObjectDepthList& list) {
    return FbxCollectObjectsByDepth<T>(document, list, nullptr, nullptr);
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
