// Document-level and shading objects: scene information, global settings,
// collections, selections, containers, references, generic nodes, plugs,
// bindings.
#include "writers/common/allocation_watch.h"
#include "writers/common/document_fields.h"
#include "writers/common/writer_options.h"
#include "writers/fbx7/writer_fbx7_impl.h"

#include "geometry/control_set_plug.h"
#include "geometry/generic_node.h"
#include "io/fbx/field_file.h"
#include "io/io_settings.h"
#include "nodes/global_settings.h"
#include "object/criteria.h"
#include "scene/class_registry.h"
#include "scene/collection.h"
#include "scene/container.h"
#include "scene/document.h"
#include "scene/document_info.h"
#include "scene/scene.h"
#include "scene/scene_reference.h"
#include "scene/selection_set.h"
#include "scene/thumbnail.h"
#include "shading/binding_operator.h"
#include "shading/binding_table.h"
#include "shading/implementation.h"

namespace orvan {

// ---- Objects written by the per-class loops

bool FbxWriter7Impl::WriteImplementation(FbxImplementation* implementation) {
    if (!implementation) return false;
    // Declared ahead of the header so that its scope covers everything the method does up to its
    // return.
    const FbxWriterAllocationWatch watch(mStatus);
    // A reference whose original has no reference name gets no block.
    if (!WriteObjectHeaderDefault(implementation, "Implementation")) return false;
    // The header call has opened the field, so the block is ended first and that field after it.
    // When the header returns false there is nothing to close.
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("Version", 100);
    WritePropertiesWithProgress(implementation);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

// Takes the same steps as WriteImplementation and adds the table's entries.
bool FbxWriter7Impl::WriteBindingTable(FbxBindingTable* table) {
    if (!table) return false;
    const FbxWriterAllocationWatch watch(mStatus);
    if (!WriteObjectHeaderDefault(table, "BindingTable")) return false;
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("Version", 100);
    WritePropertiesWithProgress(table);
    // The entries go before the block end, so that they belong to this table's block and follow
    // its properties.
    FbxWriteBindingEntries(*mFieldFile, *table);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

// Laid out like WriteBindingTable. FbxWriteBindingEntries serves both classes, so a change to how
// entries are written reaches tables and operators alike.
bool FbxWriter7Impl::WriteBindingOperator(FbxBindingOperator* op) {
    if (!op) return false;
    const FbxWriterAllocationWatch watch(mStatus);
    if (!WriteObjectHeaderDefault(op, "BindingOperator")) return false;
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("Version", 100);
    WritePropertiesWithProgress(op);
    FbxWriteBindingEntries(*mFieldFile, *op);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

// The block always holds the version and the properties; what the container holds is added only on
// request.
bool FbxWriter7Impl::WriteContainer(FbxContainer* container) {
    if (!container) return false;
    const FbxWriterAllocationWatch watch(mStatus);
    // Defaults to false, so a save that does not set the option leaves the contents out.
    const bool embed = FbxWriterBoolOption(mIOSettings, fbx_option::kEmbedded, false);
    if (!WriteObjectHeaderDefault(container, "Container")) return false;
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("Version", 100);
    WritePropertiesWithProgress(container);
    if (embed) FbxWriteContainerContents(*mFieldFile, *container);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

// Nothing but the version and the properties is written, so whatever a generic node must keep in
// the file has to be a property.
bool FbxWriter7Impl::WriteGenericNode(FbxGenericNode* node) {
    if (!node) return false;
    const FbxWriterAllocationWatch watch(mStatus);
    if (!WriteObjectHeaderDefault(node, "GenericNode")) return false;
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("Version", 100);
    WritePropertiesWithProgress(node);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

// The block describes the reference through its properties; no content of the scene it refers to
// is written here.
bool FbxWriter7Impl::WriteSceneReference(FbxSceneReference* reference) {
    if (!reference) return false;
    const FbxWriterAllocationWatch watch(mStatus);
    if (!WriteObjectHeaderDefault(reference, "SceneReference")) return false;
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("Version", 100);
    WritePropertiesWithProgress(reference);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

// ---- Objects with loops of their own

void FbxWriter7Impl::WriteCollections(FbxDocument* document) {
    if (!document) return;
    // A refused criteria or list would drop objects unseen.
    const FbxWriterAllocationWatch watch(mStatus);
    const FbxProperty& root = document->GetRootProperty();
    const FbxCriteria ofClass = FbxCriteria::ObjectType(FbxCollection::ClassId);
    // The count is taken anew each round. It must use the same criteria as the lookup below, or
    // the index would run over a different list.
    for (int i = 0; i < root.GetSrcObjectCountByCriteria(ofClass); ++i) {
        FbxObject* object = root.GetSrcObjectByCriteria(ofClass, i);
        // Selection sets, display layers and documents are collections too,
        // each with a writer of its own.
        if (object && object->GetClassId().IsEqual(FbxCollection::ClassId))
            (void)WriteCollection(static_cast<FbxCollection*>(object));  // always true for an object
    }
}

// Unlike a selection set, a plain collection lists no members in its block, only the version and
// its properties.
bool FbxWriter7Impl::WriteCollection(FbxCollection* collection) {
    if (!collection) return false;
    const FbxWriterAllocationWatch watch(mStatus);
    if (!WriteObjectHeaderDefault(collection, "Collection")) return false;
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("Version", 100);
    WritePropertiesWithProgress(collection);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

// There is no exact class test as in WriteCollections, so an object of a class derived from
// FbxSelectionSet is written here as a selection set too.
void FbxWriter7Impl::WriteSelectionSets(FbxDocument* document) {
    if (!document) return;
    // A refused criteria or list would drop objects unseen.
    const FbxWriterAllocationWatch watch(mStatus);
    const FbxProperty& root = document->GetRootProperty();
    const FbxCriteria ofClass = FbxCriteria::ObjectType(FbxSelectionSet::ClassId);
    for (int i = 0; i < root.GetSrcObjectCountByCriteria(ofClass); ++i)
        (void)WriteSelectionSet(FbxCast<FbxSelectionSet>(root.GetSrcObjectByCriteria(ofClass, i)));  // always true
}

// The members are gathered before the header because a return after it would leave a field open.
bool FbxWriter7Impl::WriteSelectionSet(FbxSelectionSet* set) {
    if (!set) return false;
    const FbxWriterAllocationWatch watch(mStatus);
    // The members first: a set that cannot list them all is not written.
    FbxArray<FbxSelectionNode*> nodes;
    // One call fills both lists, and the same two lists go to FbxWriteSelectionSetMembers, so the
    // file gets exactly what was gathered here.
    FbxArray<FbxObject*> objects;
    if (!set->GetSelectionNodesAndObjects(nodes, objects)) {
        // An error already in the status says more precisely what went wrong, so the memory
        // message is set only when there is none.
        if (mStatus && !mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        return false;
    }
    // The field name is the same "Collection" that WriteCollection uses, so the name alone does
    // not tell the two kinds apart.
    if (!WriteObjectHeaderDefault(set, "Collection")) return false;
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("Version", 100);
    WritePropertiesWithProgress(set);
    FbxWriteSelectionSetMembers(*mFieldFile, *set, nodes, objects);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

void FbxWriter7Impl::WriteSelectionNodes(FbxDocument* document) {
    if (!document) return;
    // A refused criteria or list would drop objects unseen.
    const FbxWriterAllocationWatch watch(mStatus);
    const FbxProperty& root = document->GetRootProperty();
    const FbxCriteria ofClass = FbxCriteria::ObjectType(FbxSelectionNode::ClassId);
    // WriteSelectionNode returns on null before writing anything, so the result of the cast needs
    // no test in the loop.
    for (int i = 0; i < root.GetSrcObjectCountByCriteria(ofClass); ++i)
        (void)WriteSelectionNode(FbxCast<FbxSelectionNode>(root.GetSrcObjectByCriteria(ofClass, i)));  // always true
}

bool FbxWriter7Impl::WriteSelectionNode(FbxSelectionNode* node) {
    if (!node) return false;
    const FbxWriterAllocationWatch watch(mStatus);
    if (!WriteObjectHeaderDefault(node, "SelectionNode")) return false;
    mFieldFile->FieldWriteBlockBegin();
    // The 100 is stored under the name "SelectionNode", not "Version" as in the collection blocks.
    // The name is part of the format, so making the two alike would change the file.
    mFieldFile->FieldWriteNamedInt("SelectionNode", 100);
    WritePropertiesWithProgress(node);
    // Comes after the properties and inside the same block, as the members do for a selection set.
    FbxWriteSelectionNodeFields(*mFieldFile, *node);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

// Takes a scene, not any document, so a caller that holds a document has to cast first; the null
// of a failed cast ends the method at once.
void FbxWriter7Impl::WriteControlSetPlugs(FbxScene* scene) {
    if (!scene) return;
    // A refused criteria would drop objects unseen.
    const FbxWriterAllocationWatch watch(mStatus);
    const FbxProperty& root = scene->GetRootProperty();
    const FbxCriteria ofClass = FbxCriteria::ObjectType(FbxControlSetPlug::ClassId);
    for (int i = 0; i < root.GetSrcObjectCountByCriteria(ofClass); ++i)
        (void)WriteControlSetPlug(FbxCast<FbxControlSetPlug>(root.GetSrcObjectByCriteria(ofClass, i)));  // always true
}

bool FbxWriter7Impl::WriteControlSetPlug(FbxControlSetPlug* plug) {
    if (!plug) return false;
    const FbxWriterAllocationWatch watch(mStatus);
    if (!WriteObjectHeaderDefault(plug, "ControlSetPlug")) return false;
    mFieldFile->FieldWriteBlockBegin();
    // This block has no version field. It starts with the type name and a MultiLayer that is 0 for
    // each plug, both ahead of the properties.
    mFieldFile->FieldWriteNamedString("Type", plug->GetTypeName());
    mFieldFile->FieldWriteNamedInt("MultiLayer", 0);
    WritePropertiesWithProgress(plug);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

// For a document that is not a scene the cast gives null and nothing is written. For a scene the
// settings become an object with a header of its own, whereas WriteGlobalSettings writes them as a
// plain block near the file header.
void FbxWriter7Impl::WriteGlobalSettingsObject(FbxDocument* document) {
    FbxScene* scene = FbxCast<FbxScene>(document);
    FbxGlobalSettings* settings = scene ? scene->GetGlobalSettings() : nullptr;
    if (settings) (void)WriteGenericObject(settings, "GlobalSettings");  // its header cannot fail here
}

// Writes the documents found below the root property, not the given document itself, and does not
// call itself for their own sub-documents.
void FbxWriter7Impl::WriteDocuments(FbxDocument* document) {
    if (!document) return;
    // A refused criteria would drop documents unseen.
    const FbxWriterAllocationWatch watch(mStatus);
    const FbxProperty& root = document->GetRootProperty();
    const FbxCriteria ofClass = FbxCriteria::ObjectType(FbxDocument::ClassId);
    for (int i = 0; i < root.GetSrcObjectCountByCriteria(ofClass); ++i)
        (void)WriteDocumentObject(FbxCast<FbxDocument>(root.GetSrcObjectByCriteria(ofClass, i)));  // as the loop says
}

// Holds only the version and properties of the sub-document. Its root node id and scene
// information are written by WriteDocumentDescription in the "Documents" section.
bool FbxWriter7Impl::WriteDocumentObject(FbxDocument* document) {
    if (!document) return false;
    const FbxWriterAllocationWatch watch(mStatus);
    if (!WriteObjectHeaderDefault(document, "Document")) return false;
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("Version", 100);
    WritePropertiesWithProgress(document);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

// ---- Blocks of the document header

void FbxWriter7Impl::WriteSceneInfo(FbxDocumentInfo* documentInfo) {
    // WriteDocumentDescription passes a sub-document's information on untested, so a missing one
    // has to end here with nothing written.
    if (!documentInfo) return;
    const FbxWriterAllocationWatch watch(mStatus);
    // The block carries one fixed name, whatever the information object is
    // called, and no object id.
    mFieldFile->FieldWriteBegin("SceneInfo");
    mFieldFile->FieldWriteString("SceneInfo::GlobalInfo");
    mFieldFile->FieldWriteString("UserData");
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedString("Type", "UserData");
    mFieldFile->FieldWriteNamedInt("Version", 100);
    // The thumbnail is optional and comes before "MetaData", beside it in the "SceneInfo" block.
    if (FbxThumbnail* thumbnail = documentInfo->GetSceneThumbnail())
        (void)WriteThumbnailBlock(thumbnail);  // a thumbnail without an image writes nothing
    // The descriptive texts get a nested block with a version of its own. It is closed before the
    // properties are written, so that those belong to "SceneInfo" and not to "MetaData".
    mFieldFile->FieldWriteBegin("MetaData");
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("Version", 100);
    // The six texts are written without a test for empty ones, so the block is laid out alike for
    // each document.
    mFieldFile->FieldWriteNamedString("Title", documentInfo->mTitle.Buffer());
    mFieldFile->FieldWriteNamedString("Subject", documentInfo->mSubject.Buffer());
    mFieldFile->FieldWriteNamedString("Author", documentInfo->mAuthor.Buffer());
    mFieldFile->FieldWriteNamedString("Keywords", documentInfo->mKeywords.Buffer());
    mFieldFile->FieldWriteNamedString("Revision", documentInfo->mRevision.Buffer());
    mFieldFile->FieldWriteNamedString("Comment", documentInfo->mComment.Buffer());
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    WritePropertiesWithProgress(documentInfo);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
}

// Begins its field directly instead of through an object header, so the block carries neither an
// object id nor a name. WriteHeader calls it after the header extension has ended.
void FbxWriter7Impl::WriteGlobalSettings(FbxGlobalSettings* globalSettings) {
    if (!globalSettings) return;
    const FbxWriterAllocationWatch watch(mStatus);
    mFieldFile->FieldWriteBegin("GlobalSettings");
    mFieldFile->FieldWriteBlockBegin();
    // This block is at 1000, unlike the 100 that the object blocks here carry.
    mFieldFile->FieldWriteNamedInt("Version", 1000);
    WritePropertiesWithProgress(globalSettings);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
}

}  // namespace orvan
