#pragma once

#include <libxml/tree.h>

#include <cstdint>

#include "core/fbx_string.h"
#include "core/fbx_time.h"
#include "io/writer.h"
#include "writers/collada/collada_stream.h"
#include "writers/common/scene_changes.h"

namespace orvan {

class ColladaStreams;
class FbxAnimCurve;
class FbxAnimLayer;
class FbxAnimStack;
class FbxCamera;
class FbxDocumentInfo;
class FbxExporter;
class FbxFile;
class FbxFileTexture;
class FbxGeometry;
class FbxMesh;
class FbxNode;
class FbxObject;
class FbxProperty;
class FbxShape;
class FbxStringList;
class FbxSurfaceMaterial;
class FbxTexture;

/// The options of the Collada writer, by path in the IO settings.
namespace collada_option {
constexpr char kTriangulate[] = "Export|AdvOptGrp|Collada|Triangulate";
constexpr char kSingleMatrix[] = "Export|AdvOptGrp|Collada|SingleMatrix";
constexpr char kFrameRate[] = "Export|AdvOptGrp|Collada|FrameRate";
}  // namespace collada_option

/// A morph target waiting to be written after the nodes: its mesh, and the
/// shape whose points and normals stand in the mesh's (null: the mesh is a
/// copy made for the target). Owned by the document's streams.
struct ColladaMorphTarget final : public ColladaStreamedText {
    ColladaMorphTarget(FbxMesh* mesh, const FbxShape* shape) : mMesh(mesh), mShape(shape) {}
    bool Write(ColladaStreamOutput&) const override { return true; }
    FbxMesh* mMesh;
    const FbxShape* mShape;
};

/// Saves a scene as one COLLADA 1.4.1 document. The document's tree is built
/// in memory without the text of its large value arrays and lists, and is
/// written in one step at the end of Write onto the file that FileCreate
/// opened, each array's text made from the scene's values as it is reached
/// (collada_stream.h); the file is a temporary beside the target; FileClose closes it and
/// FileCommit gives it the target's name, so a failed save leaves the
/// previous file. Problems of the content go to the
/// manager's user notification; the exporter's status gets only the file,
/// document and memory failures. Every change Write makes to the scene is
/// taken back before it returns.
class FbxColladaWriter : public FbxWriter {
public:
    FbxColladaWriter(FbxManager* manager, int writerId, FbxStatus* status);
    ~FbxColladaWriter() override;

    /// Starts the save: creates the missing folders of the cleaned path as
    /// the save's own and opens the safe output's temporary beside the
    /// target; false with code 1 "Unable to create file <path>" for a target
    /// the save may not replace, else "File not opened", when it cannot be
    /// made (the folders made for it go again).
    bool FileCreate(const char* fileName) override;
    /// False with code 1 "File not written" when the file did not close
    /// cleanly; true when no file was open.
    bool FileClose() override;
    bool IsFileOpen() override;
    /// Nothing: the IO settings declare the options themselves.
    void GetWriteOptions() override {}
    bool Write(FbxDocument* document) override;
    /// Readies the scene for the write, recording each change so that
    /// RestoreScene takes it back; false only when memory runs out (with the
    /// status set and nothing changed).
    bool PreprocessScene(FbxScene& scene) override;
    /// Moves the textures of the geometry's texture layer elements back onto
    /// the material channels; answers false. Write does not call it.
    bool PostprocessScene(FbxScene& scene) override;
    /// Takes back every change PreprocessScene made; Write calls it on every
    /// road out, and the destructor for what is still recorded.
    void RestoreScene();

    /// "ERROR: " or "Warning: " + text as a detail of the manager's file
    /// notification; nothing without a user notification. Neither touches
    /// the status.
    void ReportError(const char* text);
    void ReportWarning(const char* text);
    /// Gives `target` the control points, normals, polygons and layers of
    /// `source` (morph targets are built on copies of their base mesh).
    void CopyMesh(FbxMesh* target, FbxMesh* source);

    // ---- What the writer's parts share while a document is built

    FbxScene* GetScene() const { return mScene; }
    FbxAnimStack* GetCurrentAnimStack() const { return mCurrentAnimStack; }
    FbxAnimLayer* GetCurrentAnimLayer() const { return mCurrentAnimLayer; }
    bool GetTriangulate() const { return mTriangulate; }
    bool GetSingleMatrix() const { return mSingleMatrix; }
    const FbxTime& GetSamplingPeriod() const { return mSamplingPeriod; }

    // ---- The document (collada_writer.cpp)

    xmlNode* WriteAsset(xmlNode* root, FbxDocumentInfo* info);
    /// The visual scene into library_visual_scenes and, in `sceneElement`,
    /// the detached `scene` that instances it; no `scene` (and no visual
    /// scene) when no node was written. False when an element cannot be made.
    bool WriteVisualScene(FbxScene* scene, xmlNode*& sceneElement);
    /// Moves the libraries that exist after `asset`, in the document's order.
    bool PlaceLibraries(xmlNode* asset);
    void WriteFrameRateTechnique(xmlNode* extra, FbxScene* scene);
    void WriteTimeSpanTechnique(xmlNode* extra, FbxScene* scene);

    // ---- Nodes and transforms (collada_nodes.cpp)

    /// The node and its subtree; null, after the error "Could not export
    /// node ...", when its element cannot be made.
    xmlNode* WriteNodeRecursive(xmlNode* parent, FbxNode* node);
    xmlNode* WriteNode(xmlNode* parent, FbxNode* node);
    /// The node's id: its "COLLADA_ID" text when it has one that is not
    /// empty, else its name. Channels of its animation aim at it.
    static FbxString NodeId(FbxNode* node);
    bool WriteTransform(xmlNode* element, FbxNode* node);
    /// False when the attribute's geometry, camera or light element cannot
    /// be written; the node then keeps no instance.
    bool WriteNodeAttribute(xmlNode* target, FbxNode* node);
    void PrepareNodeRecursive(FbxNode* node);

    // ---- Animations (collada_animations.cpp)

    bool WriteAnimationsRecursive(FbxNode* node);
    bool WriteNodeAnimation(FbxNode* node, xmlNode* element);
    bool WriteCurveAnimation(xmlNode* parent, FbxAnimCurve* curve, const char* elementName,
                             const char* componentName, bool morph, bool percent, bool attribute);
    void ConvertFocalLengthCurve(FbxAnimCurve* target, FbxAnimCurve* focalLength, FbxCamera* camera);
    bool IsTranslationAnimated(FbxNode* node);
    bool IsRotationAnimated(FbxNode* node);
    bool IsScalingAnimated(FbxNode* node);
    bool IsRotationChannelAnimated(FbxNode* node, int channel);

    // ---- Cameras and lights (collada_cameras_lights.cpp)

    xmlNode* WriteCamera(FbxNode* node);
    xmlNode* AddCameraToLibrary(FbxNode* node);
    /// The node's light, or the scene's ambient light for a null node.
    xmlNode* WriteLight(FbxNode* node);
    xmlNode* AddLightToLibrary(FbxNode* node);
    void WriteAmbientLight(xmlNode* visualScene);

    // ---- Geometry (collada_geometry.cpp)

    /// The mesh written for the node from `mesh` (its own, or the triangles
    /// of its surface): that mesh, or one made for this write that goes with
    /// the write's other changes: its triangles (Triangulate set). Its
    /// materials' textures go into texture layer elements: of the host's
    /// mesh itself, for this write only, when no other node uses it, else of
    /// a copy. Null for a null mesh.
    FbxMesh* PrepareMesh(FbxNode* node, FbxMesh* mesh);
    /// An empty mesh in the manager registered as made for this write, or
    /// null.
    FbxMesh* NewWriteMesh();
    /// The mesh's triangles as a mesh of this write without deformers; null
    /// when the converter refuses the mesh or memory runs out.
    FbxMesh* TriangulatedMesh(FbxMesh* mesh);
    /// Gives the host's `mesh`, which only `node` uses, its node's channel
    /// textures in texture layer elements for this write, recorded so that
    /// the restore takes back every slot, layer and element; false when
    /// memory runs out.
    bool ConvertTexturesInPlace(FbxNode* node, FbxMesh* mesh);
    /// The node's `geometry` in library_geometries, written from `mesh`, the
    /// skins and blend shapes read from `deformed` (the node's own geometry,
    /// or the mesh made from its surface); null when the mesh, its textures
    /// or its controllers cannot be written.
    xmlNode* WriteGeometry(FbxNode* node, FbxMesh* mesh, FbxGeometry* deformed);
    xmlNode* WriteMesh(FbxNode* node, FbxMesh* mesh, FbxGeometry* deformed);
    /// With a `shape`, a morph target's points: the shape's first points
    /// in place of the mesh's.
    xmlNode* WritePositions(xmlNode* parent, FbxMesh* mesh, const char* baseName, const FbxShape* shape = nullptr);
    /// Every layer's normal, UV and colour sources; null when one cannot be
    /// made. With a `shape`, layer 0's normals take the shape's.
    xmlNode* WriteLayerSources(xmlNode* parent, FbxMesh* mesh, const char* baseName,
                               const FbxShape* shape = nullptr);
    xmlNode* WriteNormalSource(xmlNode* parent, FbxMesh* mesh, const char* baseName, const char* suffix, int layer,
                               const FbxShape* shape = nullptr);
    xmlNode* WriteUVSource(xmlNode* parent, FbxMesh* mesh, const char* baseName, const char* suffix, int layer);
    xmlNode* WriteVertexColorSource(xmlNode* parent, FbxMesh* mesh, const char* baseName, const char* suffix,
                                    int layer);
    /// A detached `vertices` element for the caller to place.
    xmlNode* WriteVertices(xmlNode* parent, FbxMesh* mesh, const char* baseName);
    /// The `triangles` or `polylist` of the polygons of one material (all of
    /// them with `allPolygons`); `node` is the mesh's node, null only for a
    /// morph target.
    xmlNode* WritePolygons(xmlNode* parent, FbxMesh* mesh, FbxNode* node, const char* materialSymbol,
                           int materialIndex, const char* baseName, bool allPolygons);
    /// The morph targets registered by the controllers, each id once.
    bool WritePendingGeometries();
    /// A target's geometry: `mesh` as it is, or with a `shape`, the mesh
    /// with the shape's points and normals.
    xmlNode* WriteGeometryFromMesh(FbxMesh* mesh, const char* id, const FbxShape* shape = nullptr);

    // ---- Materials, effects and images (collada_shading.cpp)

    /// The material's `material` and `effect`, each written once per id.
    xmlNode* WriteMaterial(FbxSurfaceMaterial* material);
    xmlNode* WriteEffect(FbxSurfaceMaterial* material, const char* effectId);
    /// The texture's `image`, written once; answers its id.
    FbxString WriteImage(FbxFileTexture* texture);
    /// The property's value in `setparam`: a surface of its file texture, or
    /// an int, float3, float or float4x4; false, nothing written, for a value
    /// of any other type.
    bool WriteParamValue(const FbxProperty& property, xmlNode* setparam);
    /// Puts the textures of the mesh's texture elements into the effects of
    /// their materials; false when a texture has no material to go to.
    bool WriteMeshTextures(FbxNode* node, FbxMesh* mesh);
    bool AddTextureToEffect(xmlNode* materialElement, FbxTexture* texture, const char* imageId, int layer,
                            int channel);
    /// The effect's parameters of the image, before its technique, once: a
    /// `surface` made from the image ("sid" = image id + "-surface") and a
    /// `sampler2D` of it (image id + "-sampler"), which textures name.
    /// False when an element cannot be made.
    bool AddSamplerParams(xmlNode* profile, xmlNode* technique, const char* imageId);
    /// A detached `texture` of the effect's sampler `sampler`.
    xmlNode* WriteTextureElement(FbxTexture* texture, const char* sampler, int layer);
    /// "ambient", "diffuse", "emission", "reflective", "specular",
    /// "transparent" for 0 to 5, "INVALID" otherwise.
    static const char* GetChannelName(int channel);

    // ---- Controllers (collada_controllers.cpp)

    /// The skin controller of the skins of `deformed` and the morph
    /// controller of its blend shapes, for the node's mesh; both answer true
    /// (a failed element fails the save).
    bool WriteSkinController(FbxNode* node, FbxMesh* mesh, FbxGeometry* deformed);
    bool WriteMorphController(FbxNode* node, FbxMesh* mesh, FbxGeometry* deformed);

    /// The library element named `name` (library_geometries, ...), made
    /// detached on first use; null when it cannot be made.
    xmlNode* GetLibrary(int library);
    enum Library : int32_t {
        eLibraryImages,
        eLibraryMaterials,
        eLibraryEffects,
        eLibraryGeometries,
        eLibraryControllers,
        eLibraryAnimations,
        eLibraryLights,
        eLibraryCameras,
        eLibraryVisualScenes,
        eLibraryCount
    };
    /// An element or allocation failed: the document is not saved.
    void SetFailed() { mOk = false; }
    bool IsOk() const { return mOk; }
    /// Whether the constructor could make the file object and the list.
    bool IsComplete() const { return mFile && mPendingShapeGeometries && mStreams; }
    /// The streamed texts of the document being built.
    ColladaStreams& Streams() { return *mStreams; }

private:
    /// Builds the whole tree and writes it onto the open file; false when
    /// something failed (the status tells a failed write).
    bool WriteDocument(FbxScene* scene);
    /// Hands the document to the XML library's formatted save, through an
    /// output buffer onto the open file.
    bool SaveDocument(xmlDoc* document);
    void FreeLibraries();
    /// A plain material named `name` + "-Material" for a texture that does
    /// not use the model's material, made for this write only.
    FbxSurfaceMaterial* CreateTextureMaterial(const char* name);
    /// The current stack and layer; false when the empty stack a scene
    /// without one gets cannot be made.
    bool ChooseAnimStack(FbxScene& scene);
    /// Gives the objects whose names reach the document (nodes, the scene,
    /// the nodes' "COLLADA_ID" values, cameras, lights, materials, textures,
    /// the shapes of morph targets, display layers) names every id, sid and
    /// name can be made from, each clashing with no other (collada_names.cpp);
    /// false when memory runs out.
    bool PrepareNames(FbxScene& scene);
    /// Gives the object `name`, recorded to be taken back; false when memory
    /// runs out.
    bool Rename(FbxObject* object, const FbxString& name);

    FbxFile* mFile;
    FbxString mFileName;
    bool mOk;
    xmlDoc* mDocument;
    FbxScene* mScene;
    FbxAnimStack* mCurrentAnimStack;
    FbxAnimLayer* mCurrentAnimLayer;
    xmlNode* mLibraries[eLibraryCount];
    FbxStringList* mPendingShapeGeometries;
    ColladaStreams* mStreams;
    bool mTriangulate;
    bool mSingleMatrix;
    FbxTime mSamplingPeriod;
    FbxWriterSceneChanges mSceneChanges;
};

/// The registry's factory of the Collada format; null when memory runs out.
FbxWriter* FbxColladaWriterCreate(FbxManager* manager, FbxExporter* exporter, int pluginFormat,
                                  int registryIndex);
/// Binds that factory to the registry's Collada entry; called at start-up.
void FbxBindColladaWriter();

}  // namespace orvan
