#pragma once

#include "core/fbx_array.h"
#include "core/fbx_string.h"

namespace orvan {

class FbxDocument;
class FbxObject;
class FbxStatus;

/// One (object, reference name) pair of a body's reference list: the
/// objects of outside documents that the body's objects are references of,
/// each named once in the references section and by that name in the
/// headers of the objects that refer to it.
struct FbxWriterReference {
    FbxObject* mObject;
    FbxString mName;
};
/// Owns its pairs; FbxClearReferences frees them.
using FbxWriterReferenceList = FbxArray<FbxWriterReference*>;

/// Appends `object` under the name "Reference_<number>"; null, with
/// "Out of memory" in `status` (unless it holds a code), when the pair cannot
/// be kept.
FbxWriterReference* FbxAddReference(FbxWriterReferenceList& list, FbxObject* object, int number, FbxStatus& status);
/// The reference name of `object` in the list; null when it has none.
const char* FbxFindReferenceName(const FbxWriterReferenceList& list, const FbxObject* object);
void FbxClearReferences(FbxWriterReferenceList& list);

/// The references section's walk: for each document of `referenced` in
/// order, each object of `document` that references one of its objects is
/// appended to `list` under "Reference_<n>", numbered on from 1 over all the
/// documents so that every referenced object of the file has a name of its
/// own, and handed to `write` with the outside document and whether
/// `document` lies on that document's path (an internal reference). A
/// document's objects stop at the first pair that cannot be kept ("Out of
/// memory" in `status`).
void FbxListReferences(FbxDocument& document, const FbxArray<FbxDocument*>& referenced,
                       FbxWriterReferenceList& list, FbxStatus& status,
                       void (*write)(void* context, const FbxWriterReference& entry, FbxDocument& outside,
                                     bool internal),
                       void* context);

}  // namespace orvan
