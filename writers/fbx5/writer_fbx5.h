#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "core/pointer_map.h"
#include "core/vector.h"
#include "io/writer.h"
#include "writers/common/scene_changes.h"

namespace orvan {

class FbxAffineMatrix;
class FbxAnimLayer;
class FbxCamera;
class FbxCameraSwitcher;
class FbxCharacter;
class FbxCharacterPose;
class FbxCluster;
class FbxControlSet;
class FbxDocument;
class FbxDocumentInfo;
class FbxExporter;
class FbxFieldFile;
class FbxGeometry;
class FbxLight;
class FbxManager;
class FbxMesh;
class FbxNode;
class FbxNull;
class FbxObject;
class FbxPose;
class FbxScene;
class FbxShape;
class FbxSkeleton;
class FbxStatus;
class FbxSurfaceMaterial;
class FbxTexture;
class KFCurveNode;
class FbxThumbnail;

/// What the older layout's writer reports for any failed section.
constexpr char kFbx5WriteFailedText[] = "Out of disk space";

/// A light gobo of one write: its name, its image and its three draw flags
/// (ground projection, volumetric, front-facing volumetric).
struct FbxGoboRecord {
    FbxString mName;
    FbxString mPath;
    bool mFlags[3] = {};
};

/// The writer of the older FBX 5 layout: flat "Model" blocks, switcher,
/// gobos, characters, constraints, poses and settings, without objects or
/// connections sections. It writes the scenes of character poses into a
/// block another FBX writer has open, and whole files of its own.
class FbxWriterFbx5 : public FbxWriter {
public:
    /// The writer's settings are the exporter's; `status` is borrowed.
    FbxWriterFbx5(FbxManager* manager, FbxExporter* exporter, int writerId, FbxStatus* status);
    ~FbxWriterFbx5() override;

    void SetFileMode(int mode) { mFileMode = mode; }
    bool FileCreateStream(FbxStream* stream, void* streamData) override;
    /// The file named relative to the current folder, header version 5800,
    /// its legacy-layout flag set, written through the writer's safe output.
    bool FileCreate(const char* fileName) override;
    bool FileClose() override;
    bool FileCommit() override;
    bool IsFileOpen() override { return mFieldFile != nullptr; }
    void GetWriteOptions() override {}
    /// A whole file: pre-processing, the body with its summary, post-processing.
    bool Write(FbxDocument* document) override;
    /// Fits the scene to the layout only for the version "FBX53_KL55";
    /// answers false, its result unused.
    bool PreprocessScene(FbxScene& scene) override;
    /// True for "FBX53_KL55"; changes nothing.
    bool PostprocessScene(FbxScene& scene) override;
    bool SupportsStreams() const override { return true; }
    /// The body, into `fieldFile` when given (no summary then), else into the
    /// writer's own file. False, writing nothing, for a document that is no
    /// scene.
    virtual bool WriteDocument(FbxDocument* document, FbxFieldFile* fieldFile);

    // ---- Models (model_section.cpp)

    /// The "Model" blocks of the descendants of `node`, depth first, parents
    /// first; iterative, so a deep hierarchy cannot exhaust the stack.
    bool WriteModels(FbxNode* node);
    bool WriteModel(FbxNode* node);
    void WriteModelContent(FbxNode* node);
    void WriteNodeAttribute(FbxNode* node);
    /// "Size" 100.0 without a null.
    void WriteNull(FbxNull* null);
    void WriteSkeleton(FbxSkeleton* skeleton);
    void WriteMarker(FbxNode* node);
    void WriteOpticalReference();
    void WriteCameraSwitcherAttribute(FbxCameraSwitcher* switcher);
    void WriteAnimatedPropertyLists(FbxNode* node);
    void WriteLimits(FbxNode* node);
    void WriteLookAt(FbxNode* node);
    void WriteStaticProperties(FbxNode* node);
    /// The node's default channels from the first layer of the scene's
    /// current stack: a "Channel" "Transform" block of the local
    /// translation, rotation and scaling curves, then visibility and the
    /// attribute's animated properties. False, with "Out of memory" in the
    /// status, when a channel could not be stored whole.
    bool WriteModelChannels(FbxNode* node);
    void WriteChildren(FbxNode* node);
    /// `name` without one trailing " (Bool)", " (Number)", " (Color)",
    /// " (Integer)" or " (Vector)".
    static FbxString StripTypeSuffix(const char* name);
    /// Whether a property of that data type name has a curve node with a
    /// curve on some channel.
    static bool HasAnimatedPropertyOfType(FbxObject* object, const char* typeName);

    // ---- Cameras, lights and gobos (cameras_lights.cpp)

    void WriteCamera(FbxCamera* camera, bool noType);
    static int GetCameraDisplayMode(const FbxCamera* camera);
    void WriteLight(FbxLight* light);
    void WriteCameraSwitcherSection(FbxScene* scene);
    void WriteGoboManager(FbxScene* scene);
    void WriteGobos(FbxScene* scene);
    void WriteGobo(const FbxGoboRecord& gobo);

    // ---- Characters, constraints and poses (characters.cpp)

    void WriteCharacters(FbxDocument* document);
    void WriteCharacter(FbxDocument* document, int index);
    void WriteCharacterLink(FbxCharacter* character, int nodeId, FbxDocument* document, bool always);
    void WriteCharacterGroup(FbxCharacter* character, int group, FbxDocument* document, bool always);
    void WriteCharacterParameters(FbxCharacter* character);
    void WriteControlSet(const FbxControlSet& controlSet, FbxDocument* document);
    void WriteControlSetLink(const FbxControlSet& controlSet, int nodeId, FbxDocument* document);
    void WriteControlSetGroup(const FbxControlSet& controlSet, int group, FbxDocument* document, bool always);
    void WriteEffector(const FbxControlSet& controlSet, int effectorId, FbxDocument* document);
    void WriteEffectorAux(const FbxControlSet& controlSet, int effectorId, FbxDocument* document);
    void WriteConstraints(FbxDocument* document);
    void WriteSceneGenericPersistence(FbxDocument* document);
    /// False when the document has no character pose.
    bool WriteCharacterPoses(FbxDocument* document);
    /// The pose's scene through a nested write; false when it failed (the
    /// reason is in the status).
    bool WriteCharacterPoseScene(FbxCharacterPose* pose);
    void WritePoses(FbxDocument* document);
    void WritePoseNodes(FbxPose* pose);

    // ---- Scene information, settings and summary (scene_info.cpp)

    void WriteSceneInfo(FbxDocumentInfo* info);
    bool WriteThumbnail(FbxThumbnail* thumbnail);
    void WritePassword();
    void WriteGlobalLightSettings(FbxScene* scene);
    void WriteAmbientRenderSettings(FbxScene* scene);
    void WriteFogOptions(FbxScene* scene);
    void WriteShadowPlanes(FbxScene* scene);
    void WriteRendererSettings(FbxScene* scene);
    /// The "Summary" in a section of its own; false when the section cannot
    /// be opened (always in ASCII files).
    bool WriteSummary(FbxDocument* document, int mediaCount);

    // ---- Geometry (geometry.cpp): inline in the node's "Model" block,
    // positions and normals in the geometry's pivot space.

    void WriteMesh(FbxNode* node);
    /// A NURBS flagged for flipping is written from a flipped copy,
    /// destroyed afterwards.
    void WriteNurbs(FbxNode* node);
    void WritePatch(FbxNode* node);
    /// Materials, textures, skin links, shapes and geometry layers; `node`
    /// holds the materials (a flipped copy is in no node).
    void WriteGeometryCommon(FbxNode* node, FbxGeometry* geometry, const FbxAffineMatrix& pivot);
    void WriteVertices(FbxGeometry* geometry, const FbxAffineMatrix& pivot);
    /// Layer 0's normals turned by the pivot's rotation block.
    void WriteNormals(FbxGeometry* geometry, const FbxAffineMatrix& pivot);
    void WriteMaterialAssignation(FbxNode* node, FbxMesh* mesh);
    void WriteTextureIds(FbxMesh* mesh);
    /// The last vertex of each polygon complemented.
    void WritePolygonVertexIndex(FbxMesh* mesh);
    void WritePolygonGroups(FbxMesh* mesh);
    void WriteGeometryUVInfo(FbxMesh* mesh);
    /// Nothing unless the colors match what their mapping counts.
    void WriteVertexColorInfo(FbxMesh* mesh);
    void WriteGeometryLayers(FbxGeometry* geometry);
    void WriteLayerTextureInfo(FbxGeometry* geometry, int layerIndex);
    /// Nothing for a cluster without link.
    void WriteClusterLink(FbxCluster* cluster);
    void WriteShape(FbxShape* shape, const char* name, FbxGeometry* geometry, const FbxAffineMatrix& pivot);
    /// The indices of the points that differ, in order; the single index 0
    /// when none differs or the counts differ (then false: unchanged).
    static bool CollectChangedShapePoints(const FbxVector4* points, int count, const FbxVector4* shapePoints,
                                          int shapeCount, FbxArray<int>& indices);

    // ---- Materials, textures and media (media.cpp)

    /// What a "Material" block shows of a material.
    struct MaterialValues {
        FbxString mShadingModel;
        double mAmbient[3] = {};
        double mDiffuse[3] = {};
        double mSpecular[3] = {};
        double mEmissive[3] = {};
        double mShininess = 0.0;
        double mAlpha = 1.0;
        double mReflectivity = 0.0;
    };
    /// The "Media" section; the count of media written. Stores each short
    /// name on its texture or camera, which their blocks refer to.
    int WriteMedia(FbxScene* scene, bool embed);
    /// The first entry equal to `path`, -1 when none.
    static int FindMediaPath(const char* path, const FbxArray<FbxString*>& list);
    /// "Filename" and "RelativeFilename", and with embedding in a binary
    /// file the original-file fields and "Content"; false only when the
    /// embedded file could not be read.
    bool WriteVideoFile(const char* path, bool embed);
    static MaterialValues GetMaterialValues(FbxSurfaceMaterial& material);
    void WriteMaterial(FbxSurfaceMaterial* material);
    void WriteTexture(FbxTexture* texture);

    // ---- Takes (takes.cpp)

    /// One "Take" per animation stack but "Default". Adds a take record for
    /// a stack without one and fills its empty spans, which the document
    /// keeps.
    void WriteTakes(FbxDocument* document);
    /// The object's curve nodes in the layer as "Channel" fields of a block
    /// named `blockName`; material shininess stored a hundred times larger.
    void WriteObjectTake(FbxObject* object, FbxAnimLayer* layer, const char* blockName, bool scaleShininess);
    /// The blocks of the descendants of `node`, parents first; iterative.
    void WriteModelTakes(FbxNode* node, FbxAnimLayer* layer);
    void WriteChannels(KFCurveNode* temp, bool scaleShininess);
    /// Renames the shapes for the takes of the older layout, walking the
    /// tree iteratively, each name recorded before it changes; Restore puts
    /// every name back as it was from the record alone.
    void PrepareShapeAnimations(FbxNode* root);
    void RestoreShapeAnimations();

    /// The shape renaming of the current write, taken back at its end.
    FbxWriterSceneChanges mShapeChanges;

    // ---- Fitting to "FBX53_KL55" (writer_fbx5.cpp)

    /// The node and its descendants, parents first, in order; iterative.
    /// False when memory ran out (the list is then short).
    static bool CollectTree(FbxNode* root, FbxArray<FbxNode*>& nodes);
    /// What the fitting made in the scene, taken back after the write.
    FbxWriterSceneChanges mFitChanges;
    /// Set by the fitting: a NURBS surface is written as a NURBS.
    bool mFitNurbsSurfaces = false;

    /// After a section: whether the status holds an error, a failed write
    /// of the field file reported as kFbx5WriteFailedText.
    bool SectionFailed();

    FbxFieldFile* mFieldFile = nullptr;
    FbxExporter* mExporter;
    int mFileMode = 1;
    /// Texture and material -> their animated-channel flags, filled and
    /// emptied within one write.
    FbxPointerMap mTextureFlags;
    FbxPointerMap mMaterialFlags;
    /// The document of the current write.
    FbxDocument* mDocument = nullptr;
    /// The allocation failure count when the write began.
    uint64_t mAllocationFailures = 0;

private:
    bool PrepareFieldFile();
    class FbxIOFileHeaderInfo* PrepareHeaderInfo();
    bool CreateFailed(bool created);
    void CollectAnimatedChannelFlags(FbxScene* scene);
    void FreeAnimatedChannelFlags();
    /// The content of "Model" for a producer camera.
    void WriteProducerCamera(FbxCamera* camera, const char* name);
};

/// Fills the exporter's older-layout hook; called once at start-up from the
/// binding of the built-in writers.
void FbxBindFbx5Layout();

}  // namespace orvan
