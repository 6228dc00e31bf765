#pragma once

// The private implementation of the FBX 6 writer: its section and object
// writers and the state of one write. Only the writer's own files and its
// tests include it.

#include <cstdint>

#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "object/class_id.h"
#include "object/property.h"
#include "shading/material_converter.h"
#include "writers/common/reference_list.h"
#include "writers/common/writer_options.h"
#include "writers/fbx6/fitting_types.h"
#include "writers/fbx6/writer_fbx6.h"

namespace orvan {

class FbxAffineMatrix;
class FbxBoundary;
class FbxCamera;
class FbxCameraStereo;
class FbxCameraSwitcher;
class FbxCharacter;
class FbxDocument;
class FbxFieldFile;
class FbxDocumentInfo;
class FbxGeometry;
class FbxGeometryWeightedMap;
class FbxGlobalSettings;
class FbxIOSettings;
class FbxLayerContainer;
class FbxLayerElementTexture;
class FbxManager;
class FbxLight;
class FbxMesh;
class FbxNode;
class FbxNodeAttribute;
class FbxNurbs;
class FbxNurbsCurve;
class FbxNurbsSurface;
class FbxObject;
class FbxPatch;
class FbxPointerMap;
class FbxProgress;
class FbxScene;
class FbxShape;
class FbxSkeleton;
class FbxStatus;
class FbxSubDiv;
class FbxTrimNurbsSurface;
class FbxVector4;
struct FbxCharacterLink;
struct FbxObjectDepthPair;

/// What the FBX 6 writer reports for a failed write, flush or close.
constexpr char kFbx6WriteFailedText[] = "Out of disk space";

/// One object type of an FBX 6 body: the objects counted under a file type
/// name, the class of the first one, and whether the generic object writer
/// writes them.
struct FbxObjectTypeEntry {
    FbxString mTypeName;
    FbxClassId mClassId;
    int mCount = 1;
    /// The first object's runtime class differed from its own class.
    bool mRuntime = false;
    bool mGeneric = true;
};

/// The object types of one body with their counts, in file order. Owns its
/// entries; names are looked up by linear search, as a body has few types.
class FbxObjectTypeTable {
public:
    FbxObjectTypeTable() = default;
    ~FbxObjectTypeTable() { Clear(); }
    FbxObjectTypeTable(const FbxObjectTypeTable&) = delete;
    FbxObjectTypeTable& operator=(const FbxObjectTypeTable&) = delete;

    /// Counts one object under `typeName`: a known name gets count + 1, a new
    /// one an entry with count 1 and the generic flag set. False, counting
    /// nothing, for a null or empty name and when memory runs out.
    [[nodiscard]] bool Add(const char* typeName, const FbxClassId& classId, bool runtime);
    /// Moves the entry of `typeName` to `position` (past the end, or
    /// negative, appends it); nothing for a name not in the table.
    void MoveTo(const char* typeName, int position);
    /// The entry whose name equals `typeName` exactly; null when none.
    FbxObjectTypeEntry* Find(const char* typeName) const;
    void Clear();

    int GetCount() const { return mEntries.GetCount(); }
    FbxObjectTypeEntry* GetEntry(int index) const {
        return index >= 0 && index < mEntries.GetCount() ? mEntries[index] : nullptr;
    }
    /// Objects counted over all entries.
    int GetTotal() const { return mTotal; }

private:
    FbxArray<FbxObjectTypeEntry*> mEntries;
    int mTotal = 0;
};

/// Everything one FBX 6 write works on: every section and object writer of
/// the body is one of its operations, and it keeps the state of the current
/// write. Made by FbxWriterFbx6, which owns it.
class FbxWriterFbx6Impl {
public:
    /// `writer` is the writer that owns this; the manager and the status are
    /// the writer's, borrowed.
    FbxWriterFbx6Impl(FbxManager* manager, FbxWriterFbx6* writer, FbxStatus* status);
    ~FbxWriterFbx6Impl();
    FbxWriterFbx6Impl(const FbxWriterFbx6Impl&) = delete;
    FbxWriterFbx6Impl& operator=(const FbxWriterFbx6Impl&) = delete;

    /// The body of FbxWriterFbx6::WriteDocument.
    bool WriteDocument(FbxDocument* document, FbxFieldFile* fieldFile);
    /// Fits the scene to the FBX 6 layout for the write.
    void PreprocessScene(FbxScene& scene);
    /// Takes back what the fitting changed; true when the file version is
    /// below 200900 (the caller does not use it).
    bool PostprocessScene(FbxScene& scene);

    // ---- The body's sections (document_body.cpp)

    [[nodiscard]] bool WriteDescription(FbxDocument* document);
    [[nodiscard]] bool WriteReferences(FbxDocument* document);
    void CountObjectTypes(FbxDocument* document, FbxObjectTypeTable& table);
    void AddObjectType(FbxObjectTypeTable& table, FbxObject* object);
    static void FlagGenericObjectTypes(FbxObjectTypeTable& table);
    void WriteDefinitions(FbxDocument* document, const FbxObjectTypeTable& table);
    void WriteObjects(FbxDocument* document, const FbxObjectTypeTable& table);
    void WritePassword();
    void WriteConnections(FbxDocument* document);
    void WriteVersion5(FbxScene* scene);
    /// The "Summary" block in a section of its own; false when the section
    /// cannot be opened (always in ASCII files).
    bool WriteSummary(FbxScene* scene, int mediaCount);
    /// After a section: whether the status holds an error, a failed write of
    /// the field file reported as kFbx6WriteFailedText.
    bool SectionFailed();

    // ---- Takes and time warps (takes.cpp)

    /// A "Take" per animation stack but "Default" with its spans, time warps
    /// and channels. False, writing nothing, for a document that is no scene.
    /// A take whose stack or first layer is missing ends after its
    /// "FileName" and the next one follows.
    bool WriteTakes(FbxDocument* document);
    /// The take's "TimeWarps" block; false without a scene or stack.
    bool WriteTimeWarps(FbxScene* scene, FbxAnimStack* stack);
    void WriteModelsAnimation(FbxScene* scene, FbxAnimLayer* layer);
    /// The object's channels in the layer: "Transform" grouping the local
    /// translation, rotation and scaling, then every other animated property.
    void WriteObjectChannels(FbxObject* object, FbxAnimLayer* layer);
    /// Whether some property of the object has a keyed curve in the layer.
    static bool HasAnimation(FbxObject* object, FbxAnimLayer* layer);
    /// Stores one converted channel; a channel whose keys cannot be built in
    /// memory reports it.
    void StoreChannel(FbxAnimCurveNode* node);
    /// Forgets the time warps of the last takes: the process-wide current
    /// map is ours no more and the warp nodes go.
    void ClearTimeWarps();

    // ---- Scene fitting (scene_fitting.cpp)

    /// Hides the property for the write, recorded; one already not savable
    /// is left alone.
    void HideProperty(FbxObject* object, const char* name);
    /// The shape weights of blend-shape channels as animated geometry
    /// properties named after their target shapes.
    void PrepareShapeAnimation(FbxDocument* document);
    /// Hides what `version` does not know (a file version number).
    void HideNewerProperties(FbxScene& scene, int version);
    /// Takes every object of the document's sub-documents (recursively) out
    /// of them and into the document, named after its sub-document path.
    void CollectExternalObjects(FbxDocument* document, bool topLevel);
    /// Gives them back their names and documents.
    void RestoreExternalObjects(FbxDocument* document);
    /// The status told of a record that could not be kept.
    void ReportOutOfMemory();
    /// The older dialects keep material textures in texture layer elements.
    /// Every geometry's layers take the older dialects' form for the write:
    /// textures of its node's material channels move into texture layer
    /// elements, its textures join its nodes and the channels they left are
    /// noted; material indices outside the node's materials become -1. Each
    /// change is recorded; the materials keep their textures.
    void ConvertMaterialTextures(FbxScene& scene);
    /// One geometry of ConvertMaterialTextures for its first node; false
    /// when memory runs out.
    [[nodiscard]] bool ConvertGeometryTextures(FbxMaterialConverter& converter, FbxNode& node,
                                               FbxGeometry& geometry);
    /// Connects every texture of the geometry's texture elements to each of
    /// its nodes that lacks it, each connection recorded.
    void LendTexturesToNodes(FbxGeometry& geometry);
    /// Whether `source` on `property` is a texture the conversion took from
    /// its material channel, and so has no connection in the file.
    bool IsMovedChannelTexture(const FbxProperty& property, const FbxObject* source) const;

    FbxArray<FbxMaterialConverter::MovedTexture> mMovedTextures;
    /// The geometries the conversion gave texture elements, their textures
    /// lent to their nodes already: the body's joining of layer textures to
    /// nodes passes over them. Sorted by address when the body takes them.
    FbxArray<FbxGeometry*> mJoinedGeometries;

    /// Every change the fitting made to the scene, undone by the post-process.
    FbxWriterSceneChanges mSceneChanges;
    /// The objects borrowed from sub-documents during one body.
    FbxArray<FbxExternalObject*> mExternalObjects;
    /// Time-warp number to its engine node, for the current takes section.
    FbxPointerMap mTimeWarpNodes{20};

    // ---- Document-level objects and templates (document_objects.cpp)

    /// The blocks of every stack, then of every layer. Kept as an operation
    /// of its own: no section calls it, as stacks and layers are left unsaved
    /// by the fitting and their animation is written in the takes.
    void WriteAnimationStacksAndLayers(FbxDocument* document);
    /// False, with nothing written, for a thumbnail without image.
    bool WriteThumbnailObject(FbxThumbnail* thumbnail);
    /// The "Thumbnail" block inside the scene information; nothing for a
    /// thumbnail without image.
    void WriteThumbnail(FbxThumbnail* thumbnail);
    void WriteSceneInfo(FbxDocumentInfo* info);
    void WriteGlobalSettings(FbxGlobalSettings* settings);
    /// The class's "PropertyTemplate"; after the first node template, those
    /// of the node attribute classes written inside their nodes.
    void WritePropertyTemplate(const FbxClassId& classId, FbxDocument* document, bool* nodeTemplateDone);

    // ---- Property lists (property_lists.cpp)

    /// One "Property" field; nothing for an invalid or not savable property.
    /// `fromAttribute` adds the flag "N".
    void WriteProperty(const FbxProperty& property, bool fromAttribute);
    /// The object's "Properties60" (or "Properties70") block; a node's list
    /// goes on with its inline attribute's properties.
    void WritePropertyList(FbxObject* object);
    /// A progress step named after the object, then its list.
    void WriteObjectPropertiesWithProgress(FbxObject* object);
    /// The same for a node, whose properties are first refreshed from its
    /// pivot set.
    void WriteNodeProperties(FbxNode* node);
    void ProgressStep(const FbxObject* object);

    // ---- Objects and connections (objects_section.cpp)

    /// A "Model" block for each node of the scene, the root only when asked.
    void WriteNodes(FbxScene* scene, bool includeRoot);
    void WriteNodesOfDocument(FbxDocument* document);
    /// The node's "Model" block; nothing for a node whose header is refused.
    void WriteNode(FbxNode* node);
    /// The inside of a "Model" block: version, properties, display fields
    /// and the node's inline attribute.
    void WriteNodeContent(FbxNode* node);
    /// A "Geometry" or "NodeAttribute" block for every attribute that is not
    /// written inside its node.
    void WriteNodeAttributes(FbxDocument* document);
    /// The attribute's fields by its type, then its name fields; a null
    /// attribute writes a plain null.
    void WriteNodeAttributeContent(FbxNodeAttribute* attribute);
    void WriteSkeletonContent(FbxSkeleton* skeleton);
    void WriteCameraSwitcherContent(FbxCameraSwitcher* switcher);
    void WriteLightContent(FbxLight* light);
    void WriteSubdivisionInfo(FbxSubDiv* subdivision);
    void WriteShading(FbxNode* node);
    void WriteCulling(FbxNode* node);
    /// The blocks of the object types the generic writer takes: header and
    /// property list only.
    void WriteGenericObjects(FbxDocument* document, const FbxObjectTypeTable& table);
    void WriteObjectConnections(FbxDocument* document, FbxObject* object);
    /// "Connect" records; false, with nothing written, for a missing end (or,
    /// for "OO", the same object at both ends). An "OO" from an inline
    /// attribute to its node is true with nothing written.
    [[nodiscard]] bool WriteConnectOO(FbxObject* source, FbxObject* destination);
    [[nodiscard]] bool WriteConnectOP(FbxDocument* document, FbxObject* source, const FbxProperty& property);
    [[nodiscard]] bool WriteConnectPO(const FbxProperty& source, FbxObject* destination);
    [[nodiscard]] bool WriteConnectPP(const FbxProperty& source, const FbxProperty& destination);
    [[nodiscard]] bool WriteConnectOD(FbxDocument* written, FbxObject* object, FbxDocument* document);
    /// The name an object has in "Connect" records: its class-prefixed name,
    /// "Model::Scene" for the root node of the scene being connected.
    FbxString ConnectionName(const FbxObject* object) const;

    /// The root node that connections call "Model::Scene"; set only while
    /// the section is written, so the scene's own node keeps its name.
    const FbxNode* mConnectionRoot = nullptr;

    // ---- Node attributes (node_attributes.cpp)

    /// "TypeFlags" with each type flag of the object (a node gives its
    /// default attribute's).
    void WriteTypeFlags(FbxObject* object);
    /// The attribute's own type flags, or "Null" for none.
    void WriteNullAttribute(FbxNodeAttribute* attribute);
    /// False, with nothing written, for a skeleton, camera or stereo camera
    /// on no node.
    [[nodiscard]] bool WriteSkeletonAttribute(FbxSkeleton* skeleton);
    [[nodiscard]] bool WriteCamera(FbxCamera* camera);
    [[nodiscard]] bool WriteCameraStereo(FbxCameraStereo* camera);
    /// The mesh fields and its layer data; nothing for a mesh without
    /// control points.
    void WriteMesh(FbxMesh* mesh);
    /// The content of every standalone geometry of the document, without
    /// property lists. Kept as an operation of its own: the objects section
    /// writes those geometries through WriteNodeAttributes.
    void WriteGeometryObjects(FbxDocument* document);

    // ---- Layer elements (layer_elements.cpp)

    /// "GeometryVersion", the element blocks, the "Layer" blocks and the
    /// first target shape of every blend-shape channel.
    void WriteGeometryLayersAndShapes(FbxGeometry* geometry);
    void WriteLayerElementNormal(FbxLayerContainer* geometry, FbxPointerMap& map);
    void WriteLayerElementBinormal(FbxLayerContainer* geometry, FbxPointerMap& map);
    void WriteLayerElementTangent(FbxLayerContainer* geometry, FbxPointerMap& map);
    /// False, writing nothing, when no node is being written and the
    /// geometry is on no node.
    [[nodiscard]] bool WriteLayerElementMaterial(FbxLayerContainer* geometry, FbxPointerMap& map);
    void WriteLayerElementPolygonGroup(FbxLayerContainer* geometry, FbxPointerMap& map);
    void WriteLayerElementVertexColor(FbxLayerContainer* geometry, FbxPointerMap& map);
    /// The UV elements of one texture channel (14 to 30), numbered over the
    /// elements written.
    void WriteLayerElementUV(FbxLayerContainer* geometry, int channel, FbxPointerMap& map);
    void WriteLayerElementUVs(FbxLayerContainer* geometry, FbxPointerMap& map);
    void WriteLayerElementSmoothing(FbxLayerContainer* geometry, FbxPointerMap& map);
    void WriteLayerElementUserData(FbxLayerContainer* geometry, FbxPointerMap& map);
    void WriteLayerElementVisibility(FbxLayerContainer* geometry, FbxPointerMap& map);
    void WriteLayerElementEdgeCrease(FbxLayerContainer* geometry, FbxPointerMap& map);
    void WriteLayerElementVertexCrease(FbxLayerContainer* geometry, FbxPointerMap& map);
    void WriteLayerElementHole(FbxLayerContainer* geometry, FbxPointerMap& map);
    /// Whether the dialect keeps smoothing in its older form: edge flags 0/1
    /// under version 101. The one place the dialect name decides an element's
    /// form.
    bool UsesOlderSmoothing() const;
    /// A copy of the geometry, in no document and without deformers, for
    /// conversions that must leave the scene's own as it is; null when
    /// memory runs out, also part way.
    static FbxGeometry* MakeScratchCopy(const FbxGeometry& geometry);

    // ---- Parametric geometry (parametric_geometry.cpp)

    /// NURBS, patches and curves: their fields with the points through the
    /// pivot, then the layer data; nothing without control points.
    void WriteNurbs(FbxNurbs* nurbs);
    void WriteNurbsSurface(FbxNurbsSurface* surface);
    void WritePatch(FbxPatch* patch);
    void WriteNurbsCurve(FbxNurbsCurve* curve);
    /// False, with nothing written, without a surface or an outer boundary
    /// with a curve.
    [[nodiscard]] bool WriteTrimNurbsSurface(FbxTrimNurbsSurface* trim);
    /// False, with nothing written, for a boundary without curves.
    [[nodiscard]] bool WriteBoundary(FbxBoundary* boundary);
    /// The field `name` with x, y and z of each point moved through the
    /// pivot, and its w untouched when `withW`; a field without values for
    /// no points. Defined beside the other shared geometry fields.
    void WritePointValues(const char* name, const FbxVector4* points, int count, const FbxAffineMatrix& pivot,
                          bool withW);

    // ---- Shared content (shared_content.cpp)

    /// The field, class-prefixed name and type name of an object, then
    /// "ReferenceTo" and the reference name for a reference of another
    /// object; left open for its block. False, with nothing written, for a
    /// null object or field name, or a referenced object that has no name
    /// in the reference list.
    [[nodiscard]] bool WriteObjectHeader(FbxObject* object, const char* fieldName);
    static bool IsNodeAttribute(const FbxObject* object);
    /// A geometry attribute that is no mesh, patch or NURBS: it has an
    /// object block of its own.
    static bool IsStandaloneGeometry(const FbxObject* object);
    /// False only for an attribute written inside its node's block.
    static bool IsWrittenAsObject(const FbxObject* object);
    /// The object whose block carries `object`: the node of an inline
    /// attribute, otherwise the object itself.
    static FbxObject* GetBlockOwner(FbxObject* object);
    void WriteLayers(FbxGeometry* geometry, FbxPointerMap& map);
    void WriteMeshVertices(FbxGeometry* geometry);
    void WritePolygonVertexIndex(FbxMesh* mesh);
    void WriteEdges(FbxMesh* mesh);
    void WriteMeshSmoothness(FbxMesh* mesh);
    void WriteWeightedMaps(FbxDocument* document);
    void WriteWeightedMapContent(FbxGeometryWeightedMap* map);
    /// The position, among the node's textures, of the texture the element
    /// holds for entry `index`; -1 when it is not among them.
    static int FindTextureIndex(const FbxNode* node, FbxLayerElementTexture* element, int index);

    // ---- Shading, deformers, poses and other objects (material_objects.cpp,
    // texture_objects.cpp, deformer_objects.cpp, deformer_contents.cpp,
    // pose_objects.cpp, binding_objects.cpp, character_objects.cpp)

    /// This writer's property lists with their progress steps, for the
    /// blocks it shares with the FBX 7 writer.
    struct FbxPropertyListWriter PropertyListWriter();
    /// The content of an open "Material" block, with the combined values
    /// older readers take, made on the material for its list only.
    void WriteMaterialContent(class FbxSurfaceMaterial* material);
    /// Whole "Texture" and "LayeredTexture" blocks; false, nothing written,
    /// for a null texture or a refused header.
    bool WriteTexture(class FbxFileTexture* texture);
    bool WriteLayeredTexture(class FbxLayeredTexture* texture);
    /// The content of an open "Video" block; false only when embedding was
    /// asked and the media file is missing or cannot be embedded.
    bool WriteVideoContent(class FbxVideo* video, FbxString fileName, bool embed);
    /// The texture layer elements of a geometry inside its open block, each
    /// written one recorded in `elementIndexMap` with its layer index.
    void WriteTextureLayerElements(FbxGeometry* geometry, FbxPointerMap* elementIndexMap);

    /// The per-kind loops of the objects section: the sources of the
    /// document of one kind, in connection order or, where said, by
    /// ascending reference depth (equal depths in connection order). A list
    /// that cannot be gathered whole sets the status.
    void WriteDeformers(FbxDocument* document);
    /// Vertex caches whose savable flag is set (the pre-processing clears it
    /// on caches only cached effects use).
    void WriteCaches(FbxDocument* document);
    void WriteImplementations(FbxDocument* document);
    void WriteBindingTables(FbxDocument* document);
    void WriteBindingOperators(FbxDocument* document);
    void WriteLayeredTextures(FbxDocument* document);
    /// File and layered textures by depth; a layered texture only when the
    /// document is a scene (other documents write them in their own loop).
    void WriteTextures(FbxDocument* document);
    void WriteThumbnails(FbxDocument* document);
    void WriteMaterials(FbxDocument* document);
    void WriteVideos(FbxDocument* document);
    /// Characters with the Character option, other constraints with the
    /// Constraint option.
    void WriteConstraints(FbxDocument* document);

    /// "Version" 100, a progress step and the property list.
    void WriteVersionedProperties(FbxObject* object);
    void WriteSkinContent(class FbxSkin* skin);
    void WriteClusterContent(class FbxCluster* cluster);
    /// One "Shape" block of `shape`'s offsets from `base`, inside the open
    /// geometry block; false, nothing written, without both or when memory
    /// runs out (status set).
    bool WriteShape(class FbxShape* shape, FbxString name, FbxGeometry* base);

    void WriteGenericNodes(FbxDocument* document);
    void WriteControlSetPlugs(FbxDocument* document);
    void WritePoses(FbxDocument* document);
    void WriteSelectionNodes(FbxDocument* document);
    void WriteSelectionSets(FbxDocument* document);
    /// Only objects whose class is exactly FbxCollection.
    void WriteCollections(FbxDocument* document);
    void WriteDocuments(FbxDocument* document);
    void WritePoseNodes(class FbxPose* pose);
    void WriteSelectionNodeContent(class FbxSelectionNode* node);
    /// False, nothing written, when the members cannot be listed.
    bool WriteSelectionSetMembers(class FbxSelectionSet* set);

    /// Whole blocks; false, nothing written, for a null object or a refused
    /// header. A binding table is also false when a file it names could not
    /// be embedded.
    bool WriteCache(class FbxCache* cache);
    bool WriteImplementation(class FbxImplementation* implementation);
    bool WriteCollection(class FbxCollection* collection);
    bool WriteDocumentObject(FbxDocument* document);
    bool WriteBindingOperator(class FbxBindingOperator* op);
    bool WriteBindingTable(class FbxBindingTable* table);
    void WriteContainers(FbxDocument* document);
    /// Media embedding: the option on and a binary file.
    bool IsEmbedding() const;

    /// The whole "Constraint" block, characters with their links.
    void WriteConstraint(class FbxConstraint* constraint, FbxScene* scene);

    /// The reference name `object` has in the reference list; null when it
    /// has none.
    const char* FindReferenceName(const FbxObject* object) const;
    void ClearReferences();

    // ---- Scene settings and character poses (scene_settings.cpp)

    /// Ambient light, fog and, when there are any, the shadow planes.
    void WriteVersion5Settings(FbxScene* scene);
    void WriteAmbientRenderSettings(FbxScene* scene);
    void WriteFogOptions(FbxScene* scene);
    void WriteShadowPlanes(FbxScene* scene);
    void WriteSettings(FbxScene* scene);
    void WriteRendererSetting(FbxScene* scene);
    /// One "Pose" block with its "PoseScene" per character pose; false when
    /// the scene has none.
    bool WriteCharacterPoses(FbxScene* scene);
    /// The pose's scene in the older FBX 5 layout, into the open block.
    void WritePoseScene(class FbxCharacterPose* pose);

    /// The file being written; null when none is open.
    FbxFieldFile* mFieldFile = nullptr;
    /// "FBX200900v7": property templates in "Definitions" and lists without
    /// the inherited values.
    bool mPropertyTemplates = false;
    /// "FBX200900v7": "Properties70" blocks with a data type column.
    bool mProperties70 = false;
    /// The node whose "Model" block holds the attribute being written.
    FbxNode* mCurrentNode = nullptr;
    FbxProgress* mProgress = nullptr;
    /// No progress steps outside the objects section.
    bool mProgressPaused = true;
    /// The scene of the current write; stays until the next one.
    FbxScene* mScene = nullptr;

    /// The (object, reference name) pairs of the current body.
    FbxWriterReferenceList mReferences;

    /// The writer's settings, read from the writer each time so that they
    /// follow its SetIOSettings.
    FbxIOSettings* IOSettings() const { return mWriter->GetIOSettings(); }

    FbxManager* mManager;
    FbxStatus* mStatus;
    /// The writer that owns this: its settings, its export version name, its
    /// plug-in parameters.
    FbxWriterFbx6* mWriter;

private:
    /// The ASCII banner of a section.
    void SectionBanner(const char* title);
};

}  // namespace orvan
