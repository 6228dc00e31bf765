/*
 * Appends the fields for referenced documents, the plug-in parameter definition, binding entries,
 * selection sets and nodes, and container contents to a field file. No state is kept here between
 * calls, so the order in which a writer calls these functions is the order of the fields in the
 * file. Every field begun here is ended in the same function, with a nested block closed before
 * its field, so the block the caller had open is still the current one afterwards.
 */
#include "writers/common/document_fields.h"

#include <cstdint>

#include "core/path.h"
#include "io/fbx/field_file.h"
#include "scene/class_registry.h"
#include "scene/container.h"
#include "scene/document.h"
#include "scene/document_info.h"
#include "scene/library.h"
#include "scene/selection_set.h"
#include "shading/binding_table.h"

namespace orvan {

namespace {

/// One index array of a selection node: the indices as separate int values,
/// no field at all for an empty array.
void WriteIndexField(FbxFieldFile& file, const char* name, const FbxArray<int32_t>& indices) {
    if (indices.GetCount() == 0) return;
    file.FieldWriteBegin(name);
    for (int i = 0; i < indices.GetCount(); ++i) file.FieldWriteInt(indices[i]);
    file.FieldWriteEnd();
}

}  // namespace

void FbxWriteFilePathUrls(FbxFieldFile& file, const FbxArray<FbxDocument*>& referenced,
                          void (*writePath)(FbxFieldFile& file, const FbxDocument* document)) {
    for (int r = 0; r < referenced.GetCount(); ++r) {
        const FbxDocument* outside = referenced[r];
        const FbxDocumentInfo* info = outside->GetDocumentInfo();
        // A document without an info object is treated like one whose URL is empty: it is skipped
        // before any field is begun, so it leaves no trace in the file.
        const FbxString url = info ? info->mSrcDocumentUrl.Get() : FbxString();
        if (url.IsEmpty()) continue;
        // The URL is made a full path first, so that the relative path written below is worked out
        // from a complete location.
        const FbxString full = FbxPathGetFullPath(url.Buffer());
        file.FieldWriteBegin("FilePathUrl");
        file.FieldWriteString(file.GetRelativePath(full.Buffer()));
        file.FieldWriteBlockBegin();
        // This compares class ids for equality and is not an FbxIsA test, so a class derived from
        // FbxLibrary is written under its own type name.
        const bool library = outside->GetRuntimeClassId() == FbxLibrary::ClassId;
        const char* typeName = outside->GetRuntimeClassId().GetFileTypeName(true);
        file.FieldWriteNamedString("ObjectType", library ? "Library" : typeName);
        // The callback runs with the "FilePathUrl" block still open and "ObjectType" already in
        // it. It must close whatever it opens itself, because the next two calls end this block
        // and this field.
        writePath(file, outside);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}

void FbxWritePluginTypeDefinition(FbxFieldFile& file, int plugins) {
    file.FieldWriteBegin("ObjectType");
    file.FieldWriteString("PluginParameters");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Count", plugins);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

void FbxWriteBindingEntries(FbxFieldFile& file, const FbxBindingTableBase& table) {
    for (int i = 0; i < table.GetEntryCount(); ++i) {
        const FbxBindingTableEntry& entry = table.GetEntry(i);
        file.FieldWriteBegin("Entry");
        // The four values have no names of their own and are told apart by position alone.
        // GetEntryType takes true for the source side and false for the destination side, so each
        // type follows the name it belongs to.
        file.FieldWriteString(entry.GetSource());
        file.FieldWriteString(entry.GetEntryType(true));
        file.FieldWriteString(entry.GetDestination());
        file.FieldWriteString(entry.GetEntryType(false));
        file.FieldWriteEnd();
    }
}

void FbxWriteSelectionSetMembers(FbxFieldFile& file, const FbxSelectionSet& set,
                                 const FbxArray<FbxSelectionNode*>& nodes, const FbxArray<FbxObject*>& objects) {
    // The count comes from the set's connections and not from the two arrays, whose null elements
    // are skipped below. It agrees with the "Member" fields when the arrays are the full split of
    // this same set: 3 sources split into 2 nodes and 1 object give 3 and three members.
    file.FieldWriteNamedInt("NbMembers", set.GetRootProperty().GetSrcObjectCount());
    for (int i = 0; i < nodes.GetCount(); ++i) {
        if (!nodes[i]) continue;
        const FbxString member = FbxPrefixedName("SelectionNode::", nodes[i]->GetName());
        file.FieldWriteNamedString("Member", member.Buffer());
    }
    for (int i = 0; i < objects.GetCount(); ++i) {
        if (!objects[i]) continue;
        const FbxString member = FbxPrefixedName("Model::", objects[i]->GetName());
        file.FieldWriteNamedString("Member", member.Buffer());
    }
}

void FbxWriteSelectionNodeFields(FbxFieldFile& file, const FbxSelectionNode& node) {
    const FbxObject* selected = node.GetSelectionObject();
    // The prefix is the same in both cases: a selected object "Cube" gives "Model::Cube", and a
    // node "Pick" that selects nothing gives "Model::Pick".
    const FbxString target = FbxPrefixedName("Model::", selected ? selected->GetName() : node.GetName());
    file.FieldWriteNamedString("Node", target.Buffer());
    file.FieldWriteNamedInt("IsTheNodeInSet", node.mIsTheNodeInSet ? 1 : 0);
    WriteIndexField(file, "VertexIndexArray", node.mVertexIndexArray);
    WriteIndexField(file, "EdgeIndexArray", node.mEdgeIndexArray);
    WriteIndexField(file, "PolygonIndexArray", node.mPolygonIndexArray);
}

void FbxWriteContainerContents(FbxFieldFile& file, const FbxContainer& container) {
    // A template file that cannot be read leaves its "Content" without a
    // value; the file layer reports what it could not embed.
    const FbxString path = container.mTemplatePath.Get();
    file.FieldWriteBegin("Content");
    (void)file.FieldWriteEmbeddedFile(path.Buffer(), path.Buffer());
    file.FieldWriteEnd();
    const FbxContainerTemplate* containerTemplate = container.GetContainerTemplate();
    // A container without a template counts as extending nothing, so the loop does not run and the
    // null pointer is not used. Only the "Content" field above is written then.
    const int extends = containerTemplate ? containerTemplate->GetExtendsCount() : 0;
    for (int i = 0; i < extends; ++i) {
        const char* extended = containerTemplate->GetExtendsAt(i);
        file.FieldWriteBegin("Content");
        (void)file.FieldWriteEmbeddedFile(extended, extended);  // as above
        file.FieldWriteEnd();
    }
}

}  // namespace orvan
