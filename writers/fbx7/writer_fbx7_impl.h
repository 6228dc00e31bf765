#pragma once

// The private implementation of the FBX 7 writer: its section and object
// writers and the state of one write. Only the writer's own files and its
// tests include it.

#include <cstdint>

#include "core/fbx_array.h"
#include "core/pointer_map.h"
#include "object/property.h"
#include "writers/common/allocation_watch.h"
#include "writers/common/chunk_sources.h"
#include "writers/common/object_ids.h"
#include "writers/common/reference_list.h"
#include "writers/common/scene_changes.h"
#include "writers/common/writer_options.h"
#include "writers/fbx7/collectors.h"
#include "writers/fbx7/definition_table.h"
#include "writers/fbx7/writer_fbx7.h"

namespace orvan {

class FbxAffineMatrix;
class FbxAnimCurve;
class FbxAnimCurveNode;
class FbxAnimLayer;
class FbxAnimStack;
class FbxBindingOperator;
class FbxBindingTable;
class FbxBlendShape;
class FbxBlendShapeChannel;
class FbxBoundary;
class FbxCache;
class FbxCamera;
class FbxCameraStereo;
class FbxCameraSwitcher;
class FbxCluster;
class FbxContainer;
class FbxDocument;
class FbxDocumentInfo;
class FbxExporter;
class FbxFieldFile;
class FbxFileTexture;
class FbxGenericNode;
class FbxGeometry;
class FbxGlobalSettings;
class FbxIOSettings;
class FbxImplementation;
class FbxLayeredTexture;
class FbxLight;
class FbxLine;
class FbxManager;
class FbxMesh;
class FbxNode;
class FbxNodeAttribute;
class FbxNull;
class FbxNurbs;
class FbxNurbsCurve;
class FbxNurbsSurface;
class FbxObject;
class FbxPatch;
class FbxPose;
class FbxProceduralTexture;
class FbxProgress;
class FbxProperty;
class FbxScene;
class FbxSceneReference;
class FbxShape;
class FbxSkeleton;
class FbxSkin;
class FbxStatus;
class FbxSurfaceMaterial;
class FbxThumbnail;
class FbxTrimNurbsSurface;
class FbxVector4;
class FbxVertexCacheDeformer;
class FbxWriter7;
class FbxWriter7ChunkSource;
class FbxWriter7DefinitionTable;
struct FbxPropertyListWriter;

/// What the writer reports for a failed write, flush or close after the
/// header; a failed write in the header reports kFbx7HeaderFailedText.
constexpr char kFbx7WriteFailedText[] = "out of disk space";
constexpr char kFbx7HeaderFailedText[] = "File is corrupted (or invalid)";

/// Everything one FBX 7 write works on; every section and object writer is
/// one of its operations.
class FbxWriter7Impl {
public:
    FbxWriter7Impl(FbxManager* manager, FbxExporter* exporter, FbxWriter7* writer, FbxStatus* status);
    ~FbxWriter7Impl();
    FbxWriter7Impl(const FbxWriter7Impl&) = delete;
    FbxWriter7Impl& operator=(const FbxWriter7Impl&) = delete;

    void ReadCompressionOptions();
    /// After a section: whether the status holds an error, a failed write of
    /// the field file reported as kFbx7WriteFailedText (FbxWriterPartFailed).
    bool SectionFailed();
    [[nodiscard]] bool WriteHeader(FbxDocument* document);
    void WritePassword();
    [[nodiscard]] bool CollapseExternals(FbxDocument* document);
    void RestoreExternals();

    // ---- Object blocks, definitions, the objects section, collectors
    // (object_blocks.cpp, definitions.cpp, objects_section.cpp, collectors.cpp)

    /// The field, id, class-prefixed name and sub-type of an object, then
    /// "ReferenceTo" and the reference name for a reference of another object
    /// and "Doc" with its document's id for an object of another document;
    /// left open for its block. False, with nothing written, for a null
    /// object, a missing field or sub-type name, or a referenced object that
    /// has no name in the reference list.
    [[nodiscard]] bool WriteObjectHeader(FbxObject* object, const char* fieldName, const char* subclassName);
    /// WriteObjectHeader with the object's own type name as sub-type.
    [[nodiscard]] bool WriteObjectHeaderDefault(FbxObject* object, const char* fieldName);
    /// An object written with its header and "Properties70" only; false when
    /// its header could not be written.
    bool WriteGenericObject(FbxObject* object, const char* fieldName);
    /// The object's "Properties70" block, leaving out the properties equal to
    /// its referenced object's and, for a type with a template, those still
    /// at the class default; no field at all when nothing is left.
    void WriteProperties(FbxObject* object);
    /// A progress step for the object, then its "Properties70" block.
    void WritePropertiesWithProgress(FbxObject* object);
    /// The same for a node, whose properties are first refreshed from its
    /// pivot set.
    void WritePropertiesWithProgress(FbxNode* node);
    /// One "P" entry; nothing for an invalid or not savable property.
    void WriteProperty(FbxProperty& property);
    /// The total byte count of the source as a value of the open field, then
    /// a block with one "BinaryData" field of raw pieces. False, with the
    /// status set, when the source cannot tell its size or gives fewer bytes
    /// than it announced. Kept for raw file data (FbxFileChunkSource), which
    /// no section writes: media travel in their video objects.
    bool WriteBinaryData(FbxChunkSource& source);
    /// Advances the progress by one step named after the object and takes
    /// over its cancel flag, unless there is no progress or it is suspended.
    void ProgressStep(const FbxObject* object);

    /// Counts the document's savable objects by type name (not the scene's
    /// root node; sub-documents through their objects).
    void CountDefinitionObjects(FbxDocument* document);
    void WriteDefinitions(FbxDocument* document);
    /// "PropertyTemplate" with every savable class-level property of the
    /// class; nothing when the class has no such properties.
    void WritePropertyTemplate(const FbxClassId& classId);

    void WriteObjects(FbxDocument* document);
    /// Objects of types without a dedicated writer, header and properties only.
    void WriteGenericObjects(FbxDocument* document);
    /// False without a table or for an object without its save flag;
    /// otherwise the generic flag of the definition entry of the object's type
    /// name (false without an entry).
    static bool IsGenericObject(const FbxWriter7DefinitionTable* table, const FbxObject* object);
    /// Per-kind loops: the objects of one class of the document and its
    /// sub-documents, by reference depth, each savable one given to its
    /// writer. False when cancelled before the start, for a null document,
    /// or when the objects could not all be gathered (status set).
    bool WriteSkins(FbxDocument* document, bool unused = false);
    bool WriteClusters(FbxDocument* document, bool unused = false);
    bool WriteVertexCacheDeformers(FbxDocument* document, bool unused = false);
    bool WriteBlendShapes(FbxDocument* document, bool unused = false);
    bool WriteBlendShapeChannels(FbxDocument* document, bool unused = false);
    bool WriteMaterials(FbxDocument* document, bool unused = false);
    bool WriteFileTextures(FbxDocument* document, bool unused = false);
    bool WriteCaches(FbxDocument* document, bool unused = false);
    bool WriteImplementations(FbxDocument* document, bool unused = false);
    bool WriteBindingTables(FbxDocument* document, bool unused = false);
    bool WriteBindingOperators(FbxDocument* document, bool unused = false);
    bool WriteLayeredTextures(FbxDocument* document, bool unused = false);
    bool WriteProceduralTextures(FbxDocument* document, bool unused = false);
    bool WriteContainers(FbxDocument* document, bool unused = false);
    bool WriteThumbnails(FbxDocument* document, bool unused = false);
    bool WriteGenericNodes(FbxDocument* document, bool unused = false);
    bool WritePoses(FbxDocument* document, bool unused = false);
    bool WriteSceneReferences(FbxDocument* document, bool unused = false);
    bool WriteAnimationStacks(FbxDocument* document, bool unused = false);
    bool WriteAnimationLayers(FbxDocument* document, bool unused = false);
    bool WriteAnimationCurveNodes(FbxDocument* document, bool unused = false);
    bool WriteAnimationCurves(FbxDocument* document, bool unused = false);
    bool WriteNodes(FbxDocument* document, bool unused = false);
    bool WriteNodeAttributes(FbxDocument* document, bool unused = false);

    /// A layer element's values as one array value of the open field, read
    /// under a read lock; false, with nothing written, for an empty array or
    /// one that lends no values.
    bool WriteLayerElementBoolValues(FbxLayerElementArray& array);
    bool WriteLayerElementFloatValues(FbxLayerElementArray& array);
    bool WriteLayerElementDoubleValues(FbxLayerElementArray& array);
    /// The same inside a field of its own.
    bool WriteLayerElementBoolArray(const char* fieldName, FbxLayerElementArray& array);
    bool WriteLayerElementDoubleArray(const char* fieldName, FbxLayerElementArray& array);

    /// Object types, counts and template flags of the current write.
    FbxWriter7DefinitionTable mDefinitions;

    // ---- end of object blocks


    // ---- Connections, takes, documents and references
    // (connections.cpp, takes.cpp, documents.cpp)

    [[nodiscard]] bool WriteDocumentsDescription(FbxDocument* document);
    [[nodiscard]] bool WriteDocumentReferences(FbxDocument* document);
    void WriteConnections(FbxDocument* document);
    void WriteTakes(FbxDocument* document);
    /// The reference name `object` has in the reference list; null when it
    /// has none.
    const char* FindReferenceName(const FbxObject* object) const;
    /// One "Document" field; true when the status holds no code afterwards.
    [[nodiscard]] bool WriteDocumentDescription(FbxDocument* document, bool isSubDocument);
    /// Appends `document` unless listed, then its sub-documents in source
    /// order (pre-order); false, with the status set, when memory runs out.
    [[nodiscard]] bool CollectDocuments(FbxArray<FbxDocument*>& documents, FbxDocument* document);
    /// The connections whose destination is `object` or one of its
    /// properties, while the objects of `document` are written.
    bool WriteObjectConnections(FbxDocument* document, FbxObject* object);
    /// Whether `object` is written in this file: it has the save flag and is
    /// the written document or lies in its tree of documents.
    bool IsWrittenHere(const FbxObject* object) const;
    /// The "C" entries; each writes nothing and answers false when an end is
    /// missing or invalid. OP writes "EP" when the source owns the property.
    bool WriteConnectionOO(FbxObject* source, FbxObject* destination);
    bool WriteConnectionOP(FbxObject* source, const FbxProperty& destination);
    bool WriteConnectionPO(const FbxProperty& source, FbxObject* destination);
    bool WriteConnectionPP(const FbxProperty& source, const FbxProperty& destination);
    bool WriteDocumentConnection(FbxDocument* subDocument, FbxDocument* parent);
    /// ASCII only: an empty comment, then "<source>, <destination>" by
    /// class-prefixed names; a null source leaves its part empty.
    void WriteConnectionComment(const FbxObject* source, const FbxObject* destination);

    // ---- end of connections


    // ---- Models, geometry, meshes and layer elements
    // (model_objects.cpp, geometry_objects.cpp, layer_elements.cpp)

    /// Every node of a scene but its root node as a "Model" object; with
    /// `useDocumentLoop` the nodes of any document that carry the save flag.
    bool WriteModels(FbxDocument* document, bool useDocumentLoop);
    void WriteModel(FbxNode* node);
    /// The fields inside an opened "Model" block, and its two legacy fields.
    void WriteModelContent(FbxNode* node);
    void WriteModelShading(FbxNode* node);
    void WriteModelCulling(FbxNode* node);
    /// One "Geometry" or "NodeAttribute" object; false, with nothing opened,
    /// when the object header is refused.
    bool WriteNodeAttribute(FbxNodeAttribute* attribute);
    /// The attribute's own fields by its type; a null attribute writes the
    /// "TypeFlags" of a null.
    void WriteNodeAttributeContent(FbxNodeAttribute* attribute);
    void WriteMesh(FbxMesh* mesh);
    void WriteMeshSmoothness(FbxMesh* mesh);
    void WriteMeshVertices(FbxMesh* mesh);
    void WriteMeshPolygonVertexIndex(FbxMesh* mesh);
    void WriteMeshEdges(FbxMesh* mesh);
    /// One double-array field of `count` points moved through `pivot` when
    /// it differs from the identity; three values a point, four with `withW`
    /// (w kept as it is). Nothing for a count of 0 or less.
    void WriteVectorArray(const char* name, int count, const FbxVector4* points, const FbxAffineMatrix* pivot,
                          bool withW);
    /// "GeometryVersion", the layer element blocks and the "Layer" blocks.
    void WriteGeometryLayers(FbxGeometry* geometry);
    // Each element writer adds (element, typed index) to `map` for every
    // block it writes; the "Layer" blocks look the elements up there.
    void WriteLayerElementNormals(FbxGeometry* geometry, FbxPointerMap& map);
    void WriteLayerElementBinormals(FbxGeometry* geometry, FbxPointerMap& map);
    void WriteLayerElementTangents(FbxGeometry* geometry, FbxPointerMap& map);
    void WriteLayerElementMaterials(FbxGeometry* geometry, FbxPointerMap& map);
    void WriteLayerElementPolygonGroups(FbxGeometry* geometry, FbxPointerMap& map);
    void WriteLayerElementColors(FbxGeometry* geometry, FbxPointerMap& map);
    void WriteLayerElementUVs(FbxGeometry* geometry, FbxPointerMap& map);
    void WriteLayerElementSmoothing(FbxGeometry* geometry, FbxPointerMap& map);
    void WriteLayerElementUserData(FbxGeometry* geometry, FbxPointerMap& map);
    void WriteLayerElementVisibility(FbxGeometry* geometry, FbxPointerMap& map);
    void WriteLayerElementEdgeCrease(FbxGeometry* geometry, FbxPointerMap& map);
    void WriteLayerElementVertexCrease(FbxGeometry* geometry, FbxPointerMap& map);
    void WriteLayerElementHoles(FbxGeometry* geometry, FbxPointerMap& map);
    void WriteLayers(FbxGeometry* geometry, FbxPointerMap& map);
    /// One int-array field of the array's values; nothing when it is empty.
    void WriteLayerElementIndexArray(const char* name, class FbxLayerElementArray& array);

    // ---- end of models


    // ---- Attributes, NURBS, curves, shapes and the deformer order
    // (attribute_objects.cpp, nurbs_objects.cpp, shape_objects.cpp)

    void WriteTypeFlags(FbxObject* object);
    void WriteNullAttribute(FbxNull* attribute);
    void WriteSkeletonAttribute(FbxSkeleton* skeleton);
    bool WriteCameraAttribute(FbxCamera* camera);
    bool WriteCameraStereoAttribute(FbxCameraStereo* camera);
    void WriteCameraSwitcherAttribute(FbxCameraSwitcher* switcher);
    void WriteLightAttribute(FbxLight* light);
    void WriteNurbs(FbxNurbs* nurbs);
    void WriteNurbsSurface(FbxNurbsSurface* surface);
    void WritePatch(FbxPatch* patch);
    void WriteNurbsCurve(FbxNurbsCurve* curve);
    void WriteLine(FbxLine* line);
    bool WriteTrimNurbsSurface(FbxTrimNurbsSurface* surface);
    bool WriteBoundary(FbxBoundary* boundary);
    bool WriteShape(FbxShape* shape);
    bool WriteDeformers(FbxDocument* document);

    // Scene preparation for older FBX 7 versions (older_versions.cpp): every
    // change is recorded in mSceneChanges with its undo.

    /// Fits the scene to the layout of `version` (201100 ... 201400); nothing
    /// for 0 or below.
    void PrepareSceneForVersion(FbxScene& scene, int version);
    /// Takes back everything PrepareSceneForVersion changed, the last change
    /// first, after a good write and after a failed one alike.
    void RestoreSceneAfterWrite();
    /// Sets the property's not-savable flag, recorded; a missing property, or
    /// one already not savable, is left alone.
    void HideProperty(FbxObject* object, const char* name);
    /// Copies every blend-shape channel's "DeformPercent" value and curve to
    /// a property of its geometry named after the channel's first target,
    /// and leaves "DeformPercent" and its animation out of the file.
    void ConvertBlendShapeAnimation(FbxScene& scene);
    /// Clears the object's save flag, recorded; an object not savable, or
    /// null, is left alone.
    void UnsaveObject(FbxObject* object);
    /// Records a property the preparation made, to be destroyed after the
    /// write; false, with the property destroyed now and the status told,
    /// when the record cannot be kept.
    bool RecordAddedProperty(FbxProperty& property);
    /// InsufficientMemory, unless the status already holds a code.
    void ReportOutOfMemory();
    FbxWriterSceneChanges mSceneChanges;

    // ---- end of attributes


    // ---- Deformers, poses, constraints and characters
    // (deformer_objects.cpp, pose_objects.cpp, character_objects.cpp)

    /// One whole block each; false, with nothing written, for a null object
    /// or when its header cannot be written.
    bool WriteSkin(FbxSkin* skin);
    bool WriteCluster(FbxCluster* cluster);
    bool WriteVertexCacheDeformer(FbxVertexCacheDeformer* deformer);
    bool WriteBlendShape(FbxBlendShape* blendShape);
    bool WriteBlendShapeChannel(FbxBlendShapeChannel* channel);
    bool WritePose(FbxPose* pose);
    /// Every weighted map of the document and its sub-documents, savable or
    /// not; a failure is left in the status.
    void WriteGeometryWeightedMaps(FbxDocument* document);
    /// One "Pose" block per character pose of the scene; false when the
    /// scene has none.
    bool WriteCharacterPoses(FbxScene* scene);
    /// The document's characters and other constraints, as the Character and
    /// Constraint switches choose.
    void WriteConstraints(FbxDocument* document);

    /// The fields of a weighted map inside its open block.
    void WriteGeometryWeightedMapContent(class FbxGeometryWeightedMap* map);
    /// "NbPoseNodes" and one "PoseNode" block per entry of a bind or rest pose.
    void WritePoseNodes(FbxPose* pose);
    /// The content of a character pose's "PoseScene"; false, with nothing
    /// written, when the pose lacks its scene, root node or character, and
    /// false when the older layout of files below 7300 cannot be written.
    bool WriteCharacterPoseScene(class FbxCharacterPose* characterPose);
    /// A "PoseNode" named after `node` and `parent`, then the same for the
    /// node's children, depth first; nothing when either is null.
    void WriteCharacterPoseNode(FbxNode* node, FbxNode* parent);
    void WriteConstraint(class FbxConstraint* constraint, FbxScene* scene);
    /// The flags, single-node blocks and groups of a character; only links
    /// whose node lies in `scene`, or that carry a template name, are written.
    void WriteCharacterBlock(class FbxCharacter* character, FbxScene* scene);

    // ---- end of deformers


    // ---- Materials, textures, media, document-level and shading objects,
    // animation (material_objects.cpp, texture_objects.cpp,
    // document_objects.cpp, animation_objects.cpp)

    bool WriteMaterial(FbxSurfaceMaterial* material);
    /// This writer's property lists, with their progress steps, for the
    /// blocks it shares with the FBX 6 writer.
    FbxPropertyListWriter PropertyListWriter();
    bool WriteFileTexture(FbxFileTexture* texture);
    bool WriteLayeredTexture(FbxLayeredTexture* texture);
    bool WriteProceduralTexture(FbxProceduralTexture* texture);
    bool WriteThumbnailObject(FbxThumbnail* thumbnail);
    bool WriteThumbnailBlock(FbxThumbnail* thumbnail);
    void WriteVideos(FbxDocument* document);
    /// The fields of one open "Video" block; false only when embedding was
    /// asked and the media file exists under neither name.
    bool WriteVideoContent(class FbxVideo* video, const char* fileName, bool embed);
    bool WriteImplementation(FbxImplementation* implementation);
    bool WriteBindingTable(FbxBindingTable* table);
    bool WriteBindingOperator(FbxBindingOperator* op);
    bool WriteContainer(FbxContainer* container);
    bool WriteGenericNode(FbxGenericNode* node);
    /// The "Cache" block: "Version" 100 and the cache's properties.
    bool WriteCache(FbxCache* cache);
    bool WriteSceneReference(FbxSceneReference* reference);
    void WriteCollections(FbxDocument* document);
    bool WriteCollection(class FbxCollection* collection);
    void WriteSelectionSets(FbxDocument* document);
    bool WriteSelectionSet(class FbxSelectionSet* set);
    void WriteSelectionNodes(FbxDocument* document);
    bool WriteSelectionNode(class FbxSelectionNode* node);
    void WriteControlSetPlugs(FbxScene* scene);
    bool WriteControlSetPlug(class FbxControlSetPlug* plug);
    void WriteGlobalSettingsObject(FbxDocument* document);
    /// A "Document" block for every sub-document of `document`. Kept as the
    /// writer's operation for such blocks, which the objects section does not
    /// call: sub-documents are listed in "Documents" instead.
    void WriteDocuments(FbxDocument* document);
    bool WriteDocumentObject(FbxDocument* document);
    /// The "SceneInfo" block of the header extension; nothing for null.
    void WriteSceneInfo(FbxDocumentInfo* documentInfo);
    /// The "GlobalSettings" block, without object header; nothing for null.
    void WriteGlobalSettings(FbxGlobalSettings* globalSettings);
    bool WriteAnimation(FbxDocument* document);
    bool WriteAnimStack(FbxAnimStack* stack);
    bool WriteAnimLayer(FbxAnimLayer* layer);
    bool WriteAnimCurveNode(FbxAnimCurveNode* curveNode);
    bool WriteAnimCurve(FbxAnimCurve* curve);

    // ---- end of materials


    /// The id `object` is written under in this file; the root node of the
    /// scene written is 0.
    int64_t GetObjectId(const FbxObject* object);
    /// The target version as a number (201100 for "FBX201100"); a missing or
    /// empty name is the newest version, 201400, as the file itself says; 0
    /// for a name the version table does not know.
    int GetTargetVersionNumber() const;
    /// FbxWriterReportRefusedAllocations on the writer's status.
    void ReportRefusedAllocations(uint64_t failuresBefore) { FbxWriterReportRefusedAllocations(mStatus, failuresBefore); }
    /// Frees the reference list of the last body.
    void ClearReferences();

    /// The list of (object, reference name) pairs of the current body.
    using Reference = FbxWriterReference;

    FbxFieldFile* mFieldFile = nullptr;
    FbxManager* mManager;
    FbxStatus* mStatus;
    FbxExporter* mExporter;
    FbxWriter7* mWriter;
    FbxWriterReferenceList mReferences;
    int mFileFormat = eFbx7Binary;
    FbxIOSettings* mIOSettings = nullptr;
    FbxDocument* mExternals = nullptr;
    FbxScene* mScene = nullptr;
    FbxDocument* mDocument = nullptr;
    FbxProgress* mProgress = nullptr;
    bool mProgressSuspended = true;
    bool mCancelled = false;
    /// Object -> its own document, for the objects the collapse moved.
    FbxPointerMap mMovedObjects;
    /// Outside document -> its mirror under the Externals document.
    FbxPointerMap mMirrorDocuments;
    FbxWriterObjectIds mObjectIds;

    /// The ASCII banner before a section.
    void SectionBanner(const char* title, bool takes = false);

private:
    bool CollapseDocumentReferences(FbxDocument* document);
    FbxDocument* GetMirrorDocument(FbxDocument* outside);
    bool MoveObjectToDocument(FbxObject* object, FbxDocument* target);
    bool MoveExternalObjects(FbxDocument* document);
};

}  // namespace orvan
