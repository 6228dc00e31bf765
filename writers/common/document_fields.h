#pragma once

#include "core/fbx_array.h"

namespace orvan {

class FbxBindingTableBase;
class FbxContainer;
class FbxDocument;
class FbxFieldFile;
class FbxObject;
class FbxSelectionNode;
class FbxSelectionSet;

// The fields of document references, definitions and document-level objects
// that every FBX writer writes alike, each into the block that is open.

/// The "FilePathUrl" block of each referenced document that has a source
/// URL: that URL relative to the file's folder, "ObjectType" ("Library" for
/// a library, else the class's file type name), then `writePath` for the
/// document's path, the one thing the two layouts write differently.
void FbxWriteFilePathUrls(FbxFieldFile& file, const FbxArray<FbxDocument*>& referenced,
                          void (*writePath)(FbxFieldFile& file, const FbxDocument* document));

/// The "ObjectType" entry "PluginParameters" of "Definitions" with its count.
void FbxWritePluginTypeDefinition(FbxFieldFile& file, int plugins);

/// One "Entry" field per entry of a binding table or operator: source,
/// source type, destination, destination type.
void FbxWriteBindingEntries(FbxFieldFile& file, const FbxBindingTableBase& table);

/// "NbMembers" (every source of the set), then one "Member" per selection
/// node, "SelectionNode::" and its name, then one per other member,
/// "Model::" and its name; `nodes` and `objects` as the set splits them.
void FbxWriteSelectionSetMembers(FbxFieldFile& file, const FbxSelectionSet& set,
                                 const FbxArray<FbxSelectionNode*>& nodes, const FbxArray<FbxObject*>& objects);
/// "Node" (the selected object, else the node itself), "IsTheNodeInSet" and
/// the vertex, edge and polygon index arrays, each only when not empty.
void FbxWriteSelectionNodeFields(FbxFieldFile& file, const FbxSelectionNode& node);

/// One "Content" field holding the file of the container's template path,
/// then one per file its template extends, in order; a file that cannot be
/// read leaves its field without a value (the file layer says so).
void FbxWriteContainerContents(FbxFieldFile& file, const FbxContainer& container);

}  // namespace orvan
