#pragma once

#include "core/fbx_array.h"

namespace orvan {

class FbxBindingTableBase;
class FbxCamera;
class FbxCameraStereo;
class FbxCameraSwitcher;
class FbxCharacter;
class FbxContainer;
class FbxDocument;
class FbxFieldFile;
class FbxGeometry;
class FbxGeometryWeightedMap;
class FbxLayerElement;
class FbxManager;
class FbxMesh;
class FbxNurbs;
class FbxNurbsSurface;
class FbxObject;
class FbxPatch;
class FbxPointerMap;
class FbxScene;
class FbxSelectionNode;
class FbxSelectionSet;
class FbxShape;
class FbxStatus;
struct FbxCharacterLink;

// Fields that the FBX 7 and FBX 6 writers write alike; each writes into the
// block that is open.

/// The "FilePathUrl" block of each referenced document that has a source
/// URL: that URL relative to the file's folder, "ObjectType" ("Library" for
/// a library, else the class's file type name), then `writePath` for the
/// document's path, the one thing the two layouts write differently.
void FbxWriteFilePathUrls(FbxFieldFile& file, const FbxArray<FbxDocument*>& referenced,
                          void (*writePath)(FbxFieldFile& file, const FbxDocument* document));

/// The "ObjectType" entry "PluginParameters" of "Definitions" with its count.
void FbxWritePluginTypeDefinition(FbxFieldFile& file, int plugins);

/// The eight subdivision fields of a mesh whose smoothness is above 1;
/// nothing otherwise.
void FbxWriteMeshSmoothnessFields(FbxFieldFile& file, const FbxMesh& mesh);

/// Appends the name of a curve or patch type (0 "Bezier" ... 4 "Linear") as
/// a string value of the open field; nothing for another value.
void FbxWriteCurveTypeName(FbxFieldFile& file, int type);

/// "Version", "SourceCount", "DestinationCount" and one "IndexMapping" per
/// source row that has entries; both counts 0 for a map without values.
void FbxWriteWeightedMapContent(FbxFieldFile& file, const FbxGeometryWeightedMap* map);

/// One "LINK" block per element of the character group whose link is
/// written: its node lies in `scene`, or it carries a template name.
void FbxWriteCharacterGroupLinks(FbxFieldFile& file, FbxCharacter* character, int group, const FbxScene* scene);
/// The fields of one link: "NAME", the offsets and "ROTATIONSPACE". The
/// link's record takes the values of its offset properties first, so that
/// after a save the two agree.
void FbxWriteCharacterLinkFields(FbxFieldFile& file, FbxCharacter* character, int nodeId, const FbxScene* scene);
void FbxWriteCharacterRotationSpace(FbxFieldFile& file, const FbxCharacterLink& link);
/// The five single-link blocks ("REFERENCE" ... "RIGHT_HANDFLOOR") and the
/// eleven group blocks ("BASE" ... "PROPS") of a character, each written
/// even when it stays empty.
void FbxWriteCharacterLinkBlocks(FbxFieldFile& file, FbxCharacter* character, const FbxScene* scene);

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

/// The "Layer" blocks of a geometry, numbered from 0 over the layers that
/// list an element (empty layers take no number), each element listed with
/// its typed index in `map` (0 when absent). With `onlyWholeElements` an
/// element short of the values its mapping asks for is not listed.
void FbxWriteLayerBlocks(FbxFieldFile& file, FbxGeometry& geometry, FbxPointerMap& map, bool onlyWholeElements);

/// Opens a layer element's block: the field `blockName` with the typed
/// index, then "Version", "Name" and the texts of its two modes.
void FbxBeginLayerElementBlock(FbxFieldFile& file, const char* blockName, int typedIndex, int version,
                               const FbxLayerElement& element);
/// "TypeFlags" with each of the object's type flags as a string value.
void FbxWriteTypeFlagsField(FbxFieldFile& file, const FbxObject& object);
/// The camera's fields after its type flags: "GeometryVersion" to
/// "CameraOrthoZoom"; its other settings travel in its property list.
void FbxWriteCameraFields(FbxFieldFile& file, FbxCamera& camera);

/// The camera switcher's fields: "Version" to "CameraIndexName".
void FbxWriteCameraSwitcherFields(FbxFieldFile& file, const FbxCameraSwitcher& switcher);
/// "PrecompFileContent" with the stereo camera's precomputed file embedded;
/// the caller decides whether the file carries it.
void FbxWritePrecompFileContent(FbxFieldFile& file, FbxCameraStereo& camera);
/// Calls `visit` with the first target shape of every channel of every
/// blend shape of the geometry, in deformer and channel order.
void FbxVisitFirstTargetShapes(const FbxGeometry& geometry, void (*visit)(void* context, FbxShape* shape),
                               void* context);

/// Form texts: surfaces number 0 periodic and 1 closed, curves 2 periodic
/// and 1 closed; any other value is open.
const char* FbxSurfaceFormName(int form);
const char* FbxCurveFormName(int form);

/// The layout of a NURBS or NURBS surface, U first, as its fields show it.
struct FbxSurfaceLayout {
    const char* orderName;
    int display, uStep, vStep, uOrder, vOrder, uCount, vCount, uForm, vForm;
};
template <typename Surface>
FbxSurfaceLayout FbxSurfaceLayoutOf(const Surface& s, const char* orderName) {
    return {orderName,     s.GetSurfaceMode(), s.GetUStep(),  s.GetVStep(),      s.GetUOrder(),
            s.GetVOrder(), s.GetUCount(),      s.GetVCount(), s.GetNurbsUType(), s.GetNurbsVType()};
}
/// "SurfaceDisplay", the order field, "Dimensions", "Step" and "Form".
void FbxWriteSurfaceLayoutFields(FbxFieldFile& file, const FbxSurfaceLayout& layout);
/// "SurfaceDisplay" to "VCapped" of a patch, flags as 0 or 1.
void FbxWritePatchLayoutFields(FbxFieldFile& file, const FbxPatch& patch);

/// The NURBS a file shows: `source` itself, or, when a flip flag is set, a
/// flipped copy left in `copy` for FbxDestroyFlippedCopy. Null, with
/// InsufficientMemory in `status`, when the copy cannot be made: written
/// unflipped the surface would come out wrong.
FbxNurbs* FbxNurbsForWrite(FbxManager* manager, FbxNurbs* source, FbxStatus& status, FbxNurbs*& copy);
FbxNurbsSurface* FbxNurbsSurfaceForWrite(FbxManager* manager, FbxNurbsSurface* source, FbxStatus& status,
                                         FbxNurbsSurface*& copy);
/// Destroys a flipped copy with what its conversion cloned for it; nothing
/// for null.
void FbxDestroyFlippedCopy(FbxGeometry* copy);

}  // namespace orvan
