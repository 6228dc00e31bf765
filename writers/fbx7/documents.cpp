// The "Documents" section (the written document and its sub-documents) and
// the "References" section (the outside documents objects are referenced
// from, and the reference names the object headers use).
#include "writers/common/document_fields.h"
#include "writers/common/reference_list.h"
#include "writers/fbx7/writer_fbx7_impl.h"

#include "core/alloc.h"
#include "core/path.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "nodes/node.h"
#include "object/object.h"
#include "scene/document.h"
#include "scene/document_info.h"
#include "scene/library.h"
#include "scene/scene.h"

namespace orvan {

namespace {

/// The file type name of the object's class, an ancestor's when its own is empty.
const char* FileTypeName(const FbxObject* object) { return object->GetRuntimeClassId().GetFileTypeName(true); }

}  // namespace

// The list is collected before the banner, so a failed collection returns with nothing written.
// The written document must come first in it: with two sub-documents Count is 3 and isSubDocument
// runs false, true, true.
bool FbxWriter7Impl::WriteDocumentsDescription(FbxDocument* document) {
    if (!document) return false;
    // Taken before the work starts, so that ReportRefusedAllocations can tell the failures of this
    // section from earlier ones.
    const uint64_t failures = FbxAllocationFailureCount();
    FbxArray<FbxDocument*> documents;
    if (!CollectDocuments(documents, document)) return false;
    SectionBanner(" Documents Description");
    mFieldFile->FieldWriteBegin("Documents");
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("Count", documents.GetCount());
    bool ok = true;
    // Stops at the first document that fails, yet the block and field below are still closed.
    for (int i = 0; i < documents.GetCount() && ok; ++i) ok = WriteDocumentDescription(documents[i], i > 0);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    ReportRefusedAllocations(failures);
    // Has to follow the report, which may be what puts the error into the status.
    if (SectionFailed()) return false;
    return ok;
}

bool FbxWriter7Impl::WriteDocumentDescription(FbxDocument* document, bool isSubDocument) {
    if (!document) return false;
    mFieldFile->FieldWriteBegin("Document");
    mFieldFile->FieldWriteLongLong(GetObjectId(document));
    mFieldFile->FieldWriteString(document->GetName());
    mFieldFile->FieldWriteString(FileTypeName(document));
    mFieldFile->FieldWriteBlockBegin();
    WritePropertiesWithProgress(document);
    // Only a scene has a root node, so a plain document gets no "RootNode" field.
    if (const FbxScene* scene = FbxCast<FbxScene>(document))
        mFieldFile->FieldWriteNamedLongLong("RootNode", GetObjectId(scene->GetRootNode()));
    // The written document's information went into the header already.
    if (isSubDocument) WriteSceneInfo(document->GetDocumentInfo());
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    // An error set by GetObjectId shows up here, although the id itself was written as 0.
    return !mStatus->Error();
}

namespace {

/// "DocumentPath": the names, without name space, of `document` and each
/// document above it, the outermost last.
void WriteDocumentPath(FbxFieldFile& file, const FbxDocument* document) {
    FbxArray<FbxObject*> path;
    FbxDocument::GetPathToRootDocument(document, path);
    file.FieldWriteBegin("DocumentPath");
    for (int i = 0; i < path.GetCount(); ++i) file.FieldWriteFbxString(path[i]->GetNameWithoutNameSpace());
    file.FieldWriteEnd();
}

}  // namespace

// Writes the urls of the referenced documents, then one "Reference" block per listed object, and
// fills mReferences along the way. It must run before the objects, whose headers look their names
// up in that list.
bool FbxWriter7Impl::WriteDocumentReferences(FbxDocument* document) {
    if (!document) return false;
    const uint64_t failures = FbxAllocationFailureCount();
    SectionBanner(" Document References");
    mFieldFile->FieldWriteBegin("References");
    mFieldFile->FieldWriteBlockBegin();
    FbxArray<FbxDocument*> referenced;
    document->GetReferencedDocuments(referenced);
    FbxWriteFilePathUrls(*mFieldFile, referenced, &WriteDocumentPath);
    // The callback captures nothing, so it reaches the writer through the context argument, for
    // which `this` is passed last.
    FbxListReferences(
        *document, referenced, mReferences, *mStatus,
        [](void* context, const FbxWriterReference& entry, FbxDocument& outside, bool internal) {
            FbxWriter7Impl& writer = *static_cast<FbxWriter7Impl*>(context);
            FbxFieldFile& file = *writer.mFieldFile;
            file.FieldWriteBegin("Reference");
            file.FieldWriteFbxString(entry.mName);
            file.FieldWriteString(internal ? "Internal" : "External");
            file.FieldWriteBlockBegin();
            file.FieldWriteBegin("Object");
            // Only an internal reference carries an object id. An external one is identified by
            // its class-prefixed name and the document path that follows.
            if (internal) file.FieldWriteLongLong(writer.GetObjectId(entry.mObject));
            file.FieldWriteFbxString(entry.mObject->GetClassPrefixedName());
            file.FieldWriteEnd();
            WriteDocumentPath(file, &outside);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        },
        this);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    ReportRefusedAllocations(failures);
    if (SectionFailed()) return false;
    return true;
}

// Answers from the list the last WriteDocumentReferences filled, so no name can be found between
// ClearReferences and that call.
const char* FbxWriter7Impl::FindReferenceName(const FbxObject* object) const {
    return FbxFindReferenceName(mReferences, object);
}

}  // namespace orvan
