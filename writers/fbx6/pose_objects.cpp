// FBX 6 blocks of generic nodes, control-set plugs, poses, selection nodes,
// selection sets, plain collections and sub-documents.
#include "writers/common/allocation_watch.h"
#include "writers/common/document_fields.h"
#include "writers/fbx6/writer_fbx6_impl.h"

#include "writers/fbx6/object_loops.h"
#include "core/matrix.h"
#include "core/object_name_record.h"
#include "geometry/control_set_plug.h"
#include "geometry/generic_node.h"
#include "geometry/pose.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "object/criteria.h"
#include "scene/class_registry.h"
#include "scene/collection.h"
#include "scene/document.h"
#include "scene/selection_set.h"

namespace orvan {

void FbxWriterFbx6Impl::WriteGenericNodes(FbxDocument* document) {
    // The watch is a named local so that it lives until the whole loop has finished. As an unnamed
    // temporary it would be gone before the first object was written.
    const FbxWriterAllocationWatch watch(mStatus);
    Fbx6ForEachSource<FbxGenericNode>(document, [this](FbxGenericNode* node) {
        // A false result skips the object entirely, block and closing call included. On success
        // the header has left a field open, which the FieldWriteEnd after the block closes, so the
        // two must stay paired. The other loops in this file follow the same pattern.
        if (!WriteObjectHeader(node, "GenericNode")) return;
        mFieldFile->FieldWriteBlockBegin();
        WriteVersionedProperties(node);
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    });
}

void FbxWriterFbx6Impl::WriteControlSetPlugs(FbxDocument* document) {
    const FbxWriterAllocationWatch watch(mStatus);
    Fbx6ForEachSource<FbxControlSetPlug>(document, [this](FbxControlSetPlug* plug) {
        if (!WriteObjectHeader(plug, "ControlSetPlug")) return;
        mFieldFile->FieldWriteBlockBegin();
        mFieldFile->FieldWriteNamedString("Type", plug->GetTypeName());
        // Written as 0 for every plug; nothing is read from the object for it.
        mFieldFile->FieldWriteNamedInt("MultiLayer", 0);
        WriteObjectPropertiesWithProgress(plug);
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    });
}

void FbxWriterFbx6Impl::WritePoses(FbxDocument* document) {
    const FbxWriterAllocationWatch watch(mStatus);
    Fbx6ForEachSource<FbxPose>(document, [this](FbxPose* pose) {
        if (!WriteObjectHeader(pose, "Pose")) return;
        mFieldFile->FieldWriteBlockBegin();
        // There are only two outcomes: whatever does not report itself as a bind pose is written
        // as a rest pose.
        mFieldFile->FieldWriteNamedString("Type", pose->IsBindPose() ? "BindPose" : "RestPose");
        WriteVersionedProperties(pose);
        WritePoseNodes(pose);
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    });
}

// Writes the number of entries first, then exactly that many PoseNode blocks. An empty pose still
// gets its count, as 0. The pose must not change while this runs, because the count is read only
// once.
void FbxWriterFbx6Impl::WritePoseNodes(FbxPose* pose) {
    if (!pose) return;
    FbxFieldFile& file = *mFieldFile;
    const int count = pose->GetCount();
    file.FieldWriteNamedInt("NbPoseNodes", count);
    for (int i = 0; i < count; ++i) {
        file.FieldWriteBegin("PoseNode");
        file.FieldWriteBlockBegin();
        // The record is passed to GetNodeName for each entry, and the returned name is read at
        // once to build the prefixed string. That string is kept in a local so that its buffer is
        // still valid when the field is written.
        FbxObjectNameRecord name;
        const FbxString node = FbxPrefixedName("Model::", pose->GetNodeName(i, name).GetName());
        file.FieldWriteNamedString("Node", node.Buffer());
        const FbxMatrix& matrix = pose->GetMatrix(i);
        file.FieldWriteBegin("Matrix");
        // Sixteen values go out row by row: the column runs fastest, so the element at row 3,
        // column 0 is the 13th value (3 * 4 + 0 + 1). Swapping the loops would write the
        // transposed matrix.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column) file.FieldWriteDouble(matrix.Get(row, column));
        file.FieldWriteEnd();
        // Bind poses hold global matrices only.
        if (!pose->IsBindPose()) file.FieldWriteNamedInt("Local", pose->IsLocalMatrix(i) ? 1 : 0);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}

void FbxWriterFbx6Impl::WriteSelectionNodes(FbxDocument* document) {
    const FbxWriterAllocationWatch watch(mStatus);
    Fbx6ForEachSource<FbxSelectionNode>(document, [this](FbxSelectionNode* node) {
        if (!WriteObjectHeader(node, "SelectionNode")) return;
        mFieldFile->FieldWriteBlockBegin();
        mFieldFile->FieldWriteNamedInt("SelectionNode", 100);
        // Properties come before the content fields, and both sit inside the same block.
        WriteObjectPropertiesWithProgress(node);
        WriteSelectionNodeContent(node);
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    });
}

void FbxWriterFbx6Impl::WriteSelectionNodeContent(FbxSelectionNode* node) {
    // The field writer takes a reference, so the null test has to happen here.
    if (node) FbxWriteSelectionNodeFields(*mFieldFile, *node);
}

void FbxWriterFbx6Impl::WriteSelectionSets(FbxDocument* document) {
    const FbxWriterAllocationWatch watch(mStatus);
    Fbx6ForEachSource<FbxSelectionSet>(document, [this](FbxSelectionSet* set) {
        // Selection sets go out under the header type Collection, not under a type name of their
        // own.
        if (!WriteObjectHeader(set, "Collection")) return;
        mFieldFile->FieldWriteBlockBegin();
        WriteVersionedProperties(set);
        (void)WriteSelectionSetMembers(set);  // a short list has told the status
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    });
}

// Gathers both member lists completely before writing any of them, so a failure leaves no partial
// member list in the block. The caller closes the block either way.
bool FbxWriterFbx6Impl::WriteSelectionSetMembers(FbxSelectionSet* set) {
    if (!set) return false;
    FbxArray<FbxSelectionNode*> nodes;
    FbxArray<FbxObject*> objects;
    // An error already in the status is kept, so that the first cause is the one reported. The
    // out-of-memory code is set only when there is none yet.
    if (!set->GetSelectionNodesAndObjects(nodes, objects)) {
        // A set without all its members must not pass for whole.
        if (!mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        return false;
    }
    FbxWriteSelectionSetMembers(*mFieldFile, *set, nodes, objects);
    return true;
}

void FbxWriterFbx6Impl::WriteCollections(FbxDocument* document) {
    const FbxWriterAllocationWatch watch(mStatus);
    // Selection sets, display layers and documents are collections too,
    // each written elsewhere.
    Fbx6ForEachSource<FbxCollection>(document, [this](FbxCollection* collection) {
        // Compares for the exact class, because a cast would also accept the derived kinds and
        // write them a second time. The result is dropped, so one failed collection does not stop
        // the loop.
        if (collection->GetClassId().IsEqual(FbxCollection::ClassId)) (void)WriteCollection(collection);
    });
}

void FbxWriterFbx6Impl::WriteDocuments(FbxDocument* document) {
    const FbxWriterAllocationWatch watch(mStatus);
    // The result of each child is ignored here too, and the remaining sub-documents are still
    // visited.
    Fbx6ForEachSource<FbxDocument>(document, [this](FbxDocument* child) { (void)WriteDocumentObject(child); });
}

}  // namespace orvan
