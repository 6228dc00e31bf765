#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "core/fbx_time.h"
#include "core/pointer_map.h"
#include "core/string_map.h"
#include "core/vector.h"
#include "scene/document.h"

namespace orvan {

class FbxAnimEvaluator;
class FbxAnimStack;
class FbxCharacter;
class FbxCharacterPose;
class FbxControlSetPlug;
class FbxGenericNode;
class FbxGeometry;
class FbxGlobalCameraSettings;
class FbxGlobalLightSettings;
class FbxGlobalSettings;
class FbxNode;
class FbxNodeAttribute;
class FbxNurbsSurface;
class FbxPose;
class FbxSurfaceMaterial;
class FbxTexture;
class FbxVideo;

/// The time warps of one take: a map from pointer-sized keys to values and
/// the number of scenes that share the record. The last scene to release
/// it frees it.
struct FbxTimeWarpSet {
    FbxTimeWarpSet() : mTimeWarps(20), mUseCount(0) {}

    FbxPointerMap mTimeWarps;
    int32_t mUseCount;
};

/// The document that holds one 3D scene: a node tree under one root node,
/// every other object of the scene as a member, one global settings object,
/// the global light and camera settings (owned records), the animation
/// evaluator and a cache of the current animation stack. The manager owns
/// the scene and its members; every pointer handed out is borrowed.
class FbxScene : public FbxDocument {
public:
    static FbxClassId ClassId;

    /// Null without a manager or when the scene cannot be made whole.
    [[nodiscard]] static FbxScene* Create(FbxManager* manager, const char* name);
    /// The new scene becomes a member of the container; null when the
    /// container is null or has no manager.
    [[nodiscard]] static FbxScene* Create(FbxObject* container, const char* name);
    /// The class allocator: null, with nothing left behind, when any fixed
    /// part of the scene cannot be made.
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxScene(FbxManager* manager, const char* name);
    ~FbxScene() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// With another scene of exactly this class: the document's part, the
    /// light and camera settings, the first global settings and the
    /// time-warp sets, which are shared, not duplicated.
    FbxObject& Copy(const FbxObject& other) override;
    /// A new scene with clones of every member (the global settings
    /// excepted) connected as the originals are; null, with nothing of the
    /// partial result left, when any clone fails. The clone type is unused.
    FbxObject* Clone(int cloneType = 0, FbxObject* container = nullptr,
                     FbxObjectMap* cloneSet = nullptr) const override;
    void Construct(const FbxObject* from) override;
    void Destruct(bool recursive) override;
    /// Empties the scene but keeps it usable: the same root node and
    /// evaluator (reset), a new global settings object, default light and
    /// camera settings, no document information and no active stack name.
    void Clear() override;

    // ---- Fixed parts

    FbxNode* GetRootNode() const { return mRootNode; }
    /// Textures that geometry layers refer to become sources of the nodes
    /// using the geometry, their elements index-to-direct with indices past
    /// the textures set to -1; unused geometry loses its texture elements.
    void ConnectTexturesToNodes();
    /// The same, passing over the geometries of `joined` (sorted by address,
    /// as std::sort orders pointers): their textures are sources of their
    /// nodes already and their elements in that form.
    void ConnectTexturesToNodes(const FbxArray<FbxGeometry*>& joined);
    /// For nodes read from files of an older node version (the old-version
    /// flag): every such skeleton node with inherit type 2 ("Rrs") under a
    /// parent that is no skeleton node gets inherit type 1 ("RSrs"). The
    /// hierarchy is walked without recursion; false when memory for the walk
    /// ran out (the nodes met so far are converted).
    bool ConvertOldVersionInheritTypes();
    /// The index-th member of class FbxGlobalSettings, or null.
    FbxGlobalSettings* GetGlobalSettings(int index = 0) const;
    /// The scene's own records; they live as long as the scene.
    FbxGlobalLightSettings& GetGlobalLightSettings() { return *mGlobalLightSettings; }
    FbxGlobalCameraSettings& GetGlobalCameraSettings() { return *mGlobalCameraSettings; }
    FbxAnimEvaluator* GetAnimEvaluator() const { return mAnimEvaluator; }
    /// Only stores the pointer (the evaluator's destruction hands null).
    void SetAnimEvaluator(FbxAnimEvaluator* evaluator) { mAnimEvaluator = evaluator; }
    /// The cached stack, else the stack member named by
    /// "ActiveAnimStackName" (when there are several), else the first one;
    /// the choice is cached. Null without stack members.
    FbxAnimStack* GetCurrentAnimStack();
    /// Stores the stack (null makes the next query choose again) and resets
    /// the evaluator when the stack changes.
    void SetCurrentAnimStack(FbxAnimStack* stack);

    // ---- Typed members (counted and indexed in member order; a class
    // counts its derived classes too; null outside the range)

    int GetNodeCount() const;
    FbxNode* GetNode(int index) const;
    /// The first node whose name equals the text exactly, or null.
    FbxNode* FindNodeByName(const FbxString& name) const;
    bool AddNode(FbxNode* node);
    bool RemoveNode(FbxNode* node);

    int GetNodeAttributeCount() const;
    FbxNodeAttribute* GetNodeAttribute(int index) const;
    [[nodiscard]] bool AddNodeAttribute(FbxNodeAttribute* attribute);
    bool RemoveNodeAttribute(FbxNodeAttribute* attribute);

    int GetGeometryCount() const;
    FbxGeometry* GetGeometry(int index) const;
    bool AddGeometry(FbxGeometry* geometry);
    bool RemoveGeometry(FbxGeometry* geometry);

    int GetNurbsSurfaceCount() const;
    FbxNurbsSurface* GetNurbsSurface(int index) const;
    /// The number of nodes that carry the scene's NURBS surfaces, added up
    /// over the surfaces (a surface on two nodes counts twice).
    int GetNurbsSurfaceNodeCount() const;

    int GetMaterialCount() const;
    FbxSurfaceMaterial* GetMaterial(int index) const;
    /// The first material from `startIndex` on whose name equals the text.
    FbxSurfaceMaterial* FindMaterialByName(const char* name, int startIndex = 0) const;
    bool AddMaterial(FbxSurfaceMaterial* material);
    bool RemoveMaterial(FbxSurfaceMaterial* material);

    int GetTextureCount() const;
    FbxTexture* GetTexture(int index) const;
    FbxTexture* FindTextureByName(const char* name, int startIndex = 0) const;
    bool AddTexture(FbxTexture* texture);
    bool RemoveTexture(FbxTexture* texture);

    int GetVideoCount() const;
    FbxVideo* GetVideo(int index) const;
    bool AddVideo(FbxVideo* video);
    bool RemoveVideo(FbxVideo* video);

    int GetGenericNodeCount() const;
    FbxGenericNode* GetGenericNode(int index) const;
    FbxGenericNode* FindGenericNodeByName(const char* name, int startIndex = 0) const;
    bool AddGenericNode(FbxGenericNode* node);
    bool RemoveGenericNode(FbxGenericNode* node);

    int GetCharacterCount() const;
    FbxCharacter* GetCharacter(int index) const;
    /// Creates a member of the class named `name`; answers the member count
    /// of the class minus 1 (-1 when nothing could be added).
    int CreateCharacter(const char* name);
    /// Destroys the index-th one, when it exists.
    void DestroyCharacter(int index);

    int GetControlSetPlugCount() const;
    FbxControlSetPlug* GetControlSetPlug(int index) const;
    int CreateControlSetPlug(const char* name);
    void DestroyControlSetPlug(int index);

    int GetCharacterPoseCount() const;
    FbxCharacterPose* GetCharacterPose(int index) const;
    int CreateCharacterPose(const char* name);
    void DestroyCharacterPose(int index);

    int GetPoseCount() const;
    FbxPose* GetPose(int index) const;
    bool AddPose(FbxPose* pose);
    /// Disconnects the index-th pose without destroying it; false when there
    /// is no such pose or the disconnection is refused.
    bool RemovePose(int index);

    int GetAnimStackCount() const;
    FbxAnimStack* GetAnimStack(int index) const;

    /// Each fills the array with the members of the class, in member order,
    /// after freeing its storage; the array ends empty when memory runs out.
    void FillTextureArray(FbxArray<FbxTexture*>& textures) const;
    void FillMaterialArray(FbxArray<FbxSurfaceMaterial*>& materials) const;
    void FillPoseArray(FbxArray<FbxPose*>& poses) const;

    // ---- Time-warp sets of the takes

    /// A new, empty set stored under the take name; null when memory runs
    /// out or the name is null.
    FbxTimeWarpSet* AddTakeTimeWarpSet(const char* takeName);
    /// The set stored under the name (letter case ignored), or null.
    FbxTimeWarpSet* GetTakeTimeWarpSet(const char* takeName);

    // ---- Whole-scene operations

    /// The box around the visible nodes (only the selected ones, flag 0x08,
    /// with `selectedOnly`) at `time`; false, with the three vectors
    /// untouched, when no node qualifies, and false when none has a box.
    bool ComputeBoundingBox(FbxVector4& min, FbxVector4& max, FbxVector4& center, bool selectedOnly = false,
                            const FbxTime& time = FbxTime());
    /// One hidden instance hides them all: for every attribute shared by
    /// several nodes, their "Show" values become the AND of all of them.
    void SyncShowPropertyForInstances();
    /// Turns the NURBS surfaces on nodes into NURBS through the geometry
    /// converter.
    void ConvertNurbsSurfacesToNurbs();
    /// Takes the NURBS curve attributes off their nodes.
    void RemoveNurbsCurveAttributes();
    /// Regenerates by-polygon-vertex normals of meshes by control point.
    void ConvertMeshNormalsToControlPoints();
    /// Writer preparation: the materials each geometry's material elements
    /// name become sources of every node using the geometry (direct elements
    /// turn index-to-direct), materials standing for an asset reference are
    /// replaced by placeholders, and a geometry no node uses loses its
    /// material elements.
    void ConnectMaterialsToNodes();
    /// Writer preparation: the material elements of each geometry list its
    /// first node's materials, index elements becoming index-to-direct with
    /// their indices renumbered into the direct array (-1 for no material).
    void FillMaterialElementsFromNodes();
    /// Tears the scene down with every object only it uses, without
    /// connection events; the scene pointer is dead afterwards.
    void DestroyFast();

    /// The class of a node attribute type; FbxNodeAttribute's for a type
    /// outside 0..21 or one whose class is not registered.
    static FbxClassId GetNodeAttributeClassId(int attributeType);

private:
    bool CreateFixedParts();
    bool CreateEvaluator();
    void DestroySettings();
    /// Destroys the first member until there is none.
    void DestroyMembers(bool recursive);
    void ReleaseTimeWarpSets();
    void DestroyThumbnailIfUnused();
    int CreateMemberOfClass(int row, const char* name);
    void DestroyMemberOfClass(int row, int index);

    FbxNode* mRootNode;
    FbxGlobalLightSettings* mGlobalLightSettings;
    FbxGlobalCameraSettings* mGlobalCameraSettings;
    FbxAnimEvaluator* mAnimEvaluator;
    FbxAnimStack* mCurrentAnimStack;
    mutable FbxStringMap mTimeWarpSets;  // reading a map may sort it
};

/// Binds the scene class to its row of the class table.
void FbxBindSceneClasses();

}  // namespace orvan
