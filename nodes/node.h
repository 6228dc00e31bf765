#pragma once

#include <cstdint>

#include "core/affine_matrix.h"
#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "core/fbx_time.h"
#include "core/vector.h"
#include "nodes/node_attribute.h"
#include "nodes/node_pivots.h"
#include "nodes/node_transform_cache.h"
#include "object/object.h"
#include "object/property.h"

namespace orvan {

class FbxAnimCurveFilterMatrixConverter;
class FbxAnimEvaluator;
class FbxAnimLayer;
class FbxAnimStack;
class FbxCachedEffect;
class FbxGeometry;
class FbxCamera;
class FbxCameraStereo;
class FbxCameraSwitcher;
class FbxCharacter;
class FbxLight;
class FbxLine;
class FbxLODGroup;
class FbxManager;
class FbxMarker;
class FbxMesh;
class FbxNull;
class FbxNurbs;
class FbxNurbsCurve;
class FbxNurbsSurface;
class FbxOpticalReference;
class FbxPatch;
class FbxSkeleton;
class FbxSubDiv;
class FbxStatus;
class FbxSurfaceMaterial;
class FbxTrimNurbsSurface;
class FbxAnimCurveNode;

/// Told by a pivot conversion before each change it makes to a scene, so that
/// a writer can take the whole conversion back after its write. A false
/// answer (no memory to keep what undoes the change) stops the conversion
/// before that change.
class FbxPivotConversionUndo {
public:
    virtual ~FbxPivotConversionUndo() = default;
    /// Before the node's pivot sets, transform values, active flags or pivot
    /// and limit properties change.
    [[nodiscard]] virtual bool KeepNode(FbxNode& node) = 0;
    /// Before the channel values, interpolation mode, curves or keys of an
    /// existing curve node change.
    [[nodiscard]] virtual bool KeepCurveNode(FbxAnimCurveNode& curveNode) = 0;
    /// Room for a curve node about to be made for `property` (whose flags
    /// its making changes); Made hands it over, with the curves it will get
    /// (null when none was made).
    [[nodiscard]] virtual bool ReserveMade(const FbxProperty& property) = 0;
    virtual void Made(FbxAnimCurveNode* curveNode) = 0;
    /// Before the geometry's pivot, control points, shapes or normals change.
    [[nodiscard]] virtual bool KeepGeometry(FbxGeometry& geometry) = 0;
};

/// The element of the scene hierarchy. Children, attributes and materials
/// are connections: each is a source object of the node, borrowed from the
/// manager that owns it.
class FbxNode : public FbxObject {
public:
    enum ECullingType : int32_t { eCullingOff = 0, eCullingOnCCW = 1, eCullingOnCW = 2 };
    enum EShadingMode : int32_t {
        eHardShading = 0,
        eWireFrame = 1,
        eFlatShading = 2,
        eLightShading = 3,
        eTextureShading = 4,
        eFullShading = 5
    };

    static FbxClassId ClassId;

    /// Null when the container is null or has no manager.
    [[nodiscard]] static FbxNode* Create(FbxObject* container, const char* name);
    [[nodiscard]] static FbxNode* CreateInManager(FbxManager* manager, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxNode(FbxManager* manager, const char* name);
    ~FbxNode() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// Only from a distinct object of exactly this class: targets' vectors,
    /// visibility, shading, pivots, transform cache, culling, then names and
    /// property values.
    FbxObject& Copy(const FbxObject& other) override;
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;
    void Destruct(bool recursive) override;
    /// The default attribute's type name, "Null" without one.
    const char* GetTypeName() const override;
    /// The default attribute's type flags, the single "Null" without one.
    void GetTypeFlags(FbxStringList& flags) const override;
    /// After a value of the node was set, the scene's evaluator forgets what
    /// it cached for the node; then the object's own handling.
    bool PropertyNotify(int kind, FbxProperty& property) override;

    // ---- Hierarchy

    /// The first destination of class FbxNode; null for a root.
    FbxNode* GetParent() const;
    /// Moves `child` under this node. False for a null child and for this
    /// node or one of its ancestors, which would close a cycle.
    [[nodiscard]] bool AddChild(FbxNode* child);
    /// Disconnects the child (when it is one) and answers it.
    FbxNode* RemoveChild(FbxNode* child);
    /// With `recursive`, every descendant, counted without recursion; -1
    /// when memory for the walk runs out.
    int GetChildCount(bool recursive = false) const;
    FbxNode* GetChild(int index) const;
    /// Depth first, a node before its descendants; compares current names,
    /// or initial names with `initialName`.
    FbxNode* FindChild(const char* name, bool recursive = true, bool initialName = false) const;
    /// Names of children recorded by readers of the older layout.
    bool AddChildName(const char* name);
    int GetChildNameCount() const { return mChildNames.GetCount(); }
    /// Null for an index outside the list.
    const char* GetChildName(int index) const;

    // ---- Attributes

    int GetNodeAttributeCount() const;
    FbxNodeAttribute* GetNodeAttributeByIndex(int index) const;
    /// -1 with code 3 for a null attribute, code 1 when it is not here.
    int GetNodeAttributeIndex(FbxNodeAttribute* attribute, FbxStatus* status = nullptr) const;
    int GetDefaultNodeAttributeIndex() const;
    /// False with code 4 when the index is not an attribute's.
    bool SetDefaultNodeAttributeIndex(int index, FbxStatus* status = nullptr);
    FbxNodeAttribute* GetNodeAttribute() const;
    /// Makes `attribute` the only and default attribute: the former default
    /// is disconnected and answered (the caller owns it), every other one is
    /// destroyed unless another node still carries it. Null, nothing changed,
    /// when it already is an attribute here.
    FbxNodeAttribute* SetNodeAttribute(FbxNodeAttribute* attribute);
    [[nodiscard]] bool AddNodeAttribute(FbxNodeAttribute* attribute, FbxStatus* status = nullptr);
    /// Disconnects without destroying; null when absent.
    FbxNodeAttribute* RemoveNodeAttribute(FbxNodeAttribute* attribute);
    FbxNodeAttribute* RemoveNodeAttributeByIndex(int index);
    FbxNull* GetNull() const;
    FbxMarker* GetMarker() const;
    FbxSkeleton* GetSkeleton() const;
    FbxCamera* GetCamera() const;
    FbxCameraStereo* GetCameraStereo() const;
    FbxCameraSwitcher* GetCameraSwitcher() const;
    FbxLight* GetLight() const;
    FbxOpticalReference* GetOpticalReference() const;
    FbxLODGroup* GetLodGroup() const;
    FbxCachedEffect* GetCachedEffect() const;
    /// The default attribute when it is a geometry (mesh, NURBS, patch,
    /// NURBS curve, trimmed surface, boundary, NURBS surface, subdivision
    /// surface or line); null otherwise.
    FbxGeometry* GetGeometry() const;
    /// The default attribute when it is a mesh, else the first mesh among the
    /// node's attributes; null without one.
    FbxMesh* GetMesh() const;
    /// As GetMesh, for the other geometry kinds.
    FbxNurbs* GetNurbs() const;
    FbxPatch* GetPatch() const;
    FbxNurbsCurve* GetNurbsCurve() const;
    FbxTrimNurbsSurface* GetTrimNurbsSurface() const;
    FbxNurbsSurface* GetNurbsSurface() const;
    FbxSubDiv* GetSubdiv() const;
    FbxLine* GetLine() const;
    /// A clone of the node with clones of its look-at and up-vector targets
    /// and of its attributes; null when the node cannot be cloned.
    FbxNode* CloneWithTargets() const;

    // ---- Materials

    /// Connects the material and answers its index; -1 for a null material
    /// or a failed connection; an already connected one answers count - 1.
    int AddMaterial(FbxSurfaceMaterial* material);
    int GetMaterialCount() const;
    FbxSurfaceMaterial* GetMaterial(int index) const;
    /// The first material with that current name, -1 when none.
    int GetMaterialIndex(const char* name) const;
    void RemoveAllMaterials();

    // ---- Targets

    void SetLookAtTarget(FbxNode* target) { SetTarget(LookAtProperty, target); }
    FbxNode* GetLookAtTarget() const { return TargetOf(LookAtProperty); }
    void SetUpVectorTarget(FbxNode* target) { SetTarget(UpVectorProperty, target); }
    FbxNode* GetUpVectorTarget() const { return TargetOf(UpVectorProperty); }
    void SetPostTargetRotation(const FbxVector4& value) { mPostTargetRotation = value; }
    FbxVector4 GetPostTargetRotation() const { return mPostTargetRotation; }
    void SetTargetUpVector(const FbxVector4& value) { mTargetUpVector = value; }
    FbxVector4 GetTargetUpVector() const { return mTargetUpVector; }

    // ---- Visibility, shading and other properties

    void SetVisibility(bool visible);
    bool GetVisibility() const;
    void SetShadingMode(int mode) { mShadingMode = mode; }
    int GetShadingMode() const { return mShadingMode; }
    /// Set by file readers on nodes stored with a node version below 232.
    void SetOldVersion(bool value) { mOldVersion = value ? 1 : 0; }
    bool IsOldVersion() const { return mOldVersion != 0; }
    void SetCullingType(int type) { mCullingType = type; }
    int GetCullingType() const { return mCullingType; }
    /// The property and the transform cache.
    void SetInheritType(int type);
    void GetInheritType(int* out) const;
    /// The rotation limits' active bit and "RotationActive".
    void SetRotationActive(bool value);
    /// "RotationActive" alone.
    void SetRotationActiveProperty(bool value) { RotationActive.Set(value); }
    bool GetRotationActive() const { return RotationActive.Get(); }
    void SetRotationStiffness(const FbxVector4& value) {
        SetTriple(RotationStiffnessX, RotationStiffnessY, RotationStiffnessZ, value);
    }
    FbxVector4 GetRotationStiffness() const {
        return GetTriple(RotationStiffnessX, RotationStiffnessY, RotationStiffnessZ);
    }
    void SetMinDampRange(const FbxVector4& value) {
        SetTriple(MinDampRangeX, MinDampRangeY, MinDampRangeZ, value);
    }
    FbxVector4 GetMinDampRange() const { return GetTriple(MinDampRangeX, MinDampRangeY, MinDampRangeZ); }
    void SetMaxDampRange(const FbxVector4& value) {
        SetTriple(MaxDampRangeX, MaxDampRangeY, MaxDampRangeZ, value);
    }
    FbxVector4 GetMaxDampRange() const { return GetTriple(MaxDampRangeX, MaxDampRangeY, MaxDampRangeZ); }
    void SetMinDampStrength(const FbxVector4& value) {
        SetTriple(MinDampStrengthX, MinDampStrengthY, MinDampStrengthZ, value);
    }
    FbxVector4 GetMinDampStrength() const {
        return GetTriple(MinDampStrengthX, MinDampStrengthY, MinDampStrengthZ);
    }
    void SetMaxDampStrength(const FbxVector4& value) {
        SetTriple(MaxDampStrengthX, MaxDampStrengthY, MaxDampStrengthZ, value);
    }
    FbxVector4 GetMaxDampStrength() const {
        return GetTriple(MaxDampStrengthX, MaxDampStrengthY, MaxDampStrengthZ);
    }
    void SetPreferedAngle(const FbxVector4& value) {
        SetTriple(PreferedAngleX, PreferedAngleY, PreferedAngleZ, value);
    }
    FbxVector4 GetPreferedAngle() const { return GetTriple(PreferedAngleX, PreferedAngleY, PreferedAngleZ); }

    // ---- Evaluation (pivot set 0 source, 1 destination; the references
    // point into the evaluator's cache and change when the node is
    // evaluated again)

    /// The evaluator of the node's scene; for a node in no scene the
    /// manager's default evaluator, made on first use. Null without manager.
    FbxAnimEvaluator* GetEvaluator() const;
    /// The nearest point at `time` where the ray meets the node's triangle
    /// meshes, deformed; false, with `hit` untouched, when nothing is hit.
    bool IntersectRay(FbxVector4* hit, const FbxVector4& origin, const FbxVector4& direction, bool cullBackFaces,
                      FbxTime time);
    /// The box of the node's meshes at `time`, deformed; false (min +largest,
    /// max -largest, centre zero) for a node without meshes.
    bool ComputeBounds(FbxVector4* min, FbxVector4* max, FbxVector4* centre, FbxTime time);
    /// The global transform at `time`; the infinite time reads the static
    /// values. The identity when the node has no evaluator.
    FbxAffineMatrix& EvaluateGlobalTransform(FbxTime time = FbxTimeInfinite, int pivotSet = eFbxSourcePivot,
                                             bool applyTarget = false, bool forceEval = false);
    /// The transform relative to the parent; the identity without evaluator.
    FbxAffineMatrix& EvaluateLocalTransform(FbxTime time = FbxTimeInfinite, int pivotSet = eFbxSourcePivot,
                                            bool applyTarget = false, bool forceEval = false);
    /// The evaluated "Lcl Translation"; zero without evaluator.
    FbxVector4& EvaluateLocalTranslation(FbxTime time = FbxTimeInfinite, int pivotSet = eFbxSourcePivot,
                                         bool applyTarget = false, bool forceEval = false);
    /// The evaluated "Lcl Rotation" in degrees; zero without evaluator.
    FbxVector4& EvaluateLocalRotation(FbxTime time = FbxTimeInfinite, int pivotSet = eFbxSourcePivot,
                                      bool applyTarget = false, bool forceEval = false);
    /// The evaluated "Lcl Scaling"; zero without evaluator.
    FbxVector4& EvaluateLocalScaling(FbxTime time = FbxTimeInfinite, int pivotSet = eFbxSourcePivot,
                                     bool applyTarget = false, bool forceEval = false);
    /// The key span of the animation of this node, its default attribute and
    /// its descendants on the stack's layer (the scene's first stack when
    /// `stack` is null). False, with the span left empty (start above stop),
    /// without stack, layer or animation, or for a null `out`.
    bool GetAnimationInterval(FbxTimeSpan* out, FbxAnimStack* stack = nullptr, int layerIndex = 0);
    /// The same on one layer; false for a null `out` or layer.
    bool GetAnimationIntervalOnLayer(FbxTimeSpan* out, FbxAnimLayer* layer);

    // ---- Character links (stored only; the character code keeps them)

    int AddCharacterLink(FbxCharacter* character, int linkType, int nodeId, int propertyIndex);
    /// -1 for a null character or when no entry matches in all four fields.
    int FindCharacterLink(FbxCharacter* character, int linkType, int nodeId, int propertyIndex) const;
    int RemoveCharacterLink(FbxCharacter* character, int linkType, int nodeId, int propertyIndex);
    int GetCharacterLinkCount() const { return mCharacterLinks.GetCount(); }
    /// False, nothing written, out of range or with a null output.
    bool GetCharacterLink(int index, FbxCharacter** character, int* linkType, int* nodeId,
                          int* propertyIndex) const;

    // ---- Pivots (set is 0 or 1)

    void SetRotationOffset(int set, const FbxVector4& value);
    void SetRotationPivot(int set, const FbxVector4& value);
    void SetPreRotation(int set, const FbxVector4& value);
    void SetPostRotation(int set, const FbxVector4& value);
    void SetScalingOffset(int set, const FbxVector4& value);
    void SetScalingPivot(int set, const FbxVector4& value);
    void SetGeometricTranslation(int set, const FbxVector4& value);
    void SetGeometricRotation(int set, const FbxVector4& value);
    void SetGeometricScaling(int set, const FbxVector4& value);
    /// The set's vector or the shared zero; never creates a record.
    const FbxVector4& GetRotationOffset(int set) const;
    const FbxVector4& GetRotationPivot(int set) const;
    const FbxVector4& GetPreRotation(int set) const;
    const FbxVector4& GetPostRotation(int set) const;
    const FbxVector4& GetScalingOffset(int set) const;
    const FbxVector4& GetScalingPivot(int set) const;
    FbxVector4* GetGeometricTranslation(FbxVector4* out, int set) const;
    FbxVector4* GetGeometricRotation(FbxVector4* out, int set) const;
    /// (1, 1, 1, 1) by default.
    FbxVector4* GetGeometricScaling(FbxVector4* out, int set) const;
    void SetRotationOrder(int set, int order);
    void GetRotationOrder(int set, int* out) const;
    void SetUseRotationSpaceForLimitOnly(int set, bool value);
    bool GetUseRotationSpaceForLimitOnly(int set) const;
    void SetQuaternionInterpolation(int set, int mode);
    int GetQuaternionInterpolation(int set) const;
    /// State 1 changes nothing.
    void SetPivotState(int set, int state);
    void GetPivotState(int set, int* out) const;
    /// The same on `node` (nothing when null) and every descendant.
    static void SetPivotStateRecursive(FbxNode* node, int set, int state);
    void ResetPivots() { mPivots.Reset(); }
    FbxLimits& GetTranslationLimits() { return mTransformCache.GetTranslationLimits(); }
    FbxLimits& GetRotationLimits() { return mTransformCache.GetRotationLimits(); }
    FbxLimits& GetScalingLimits() { return mTransformCache.GetScalingLimits(); }
    FbxNodeTransformCache& GetTransformCache() { return mTransformCache; }
    const FbxNodeTransformCache& GetTransformCache() const { return mTransformCache; }
    /// Whether set `set` has a record of its own (for callers that check
    /// the store rule).
    bool HasPivotRecord(int set) const { return mPivots.HasRecord(set); }

    /// Writes set 0 and the limits of the transform cache into the properties.
    void UpdatePropertiesFromPivotSet();
    /// The same; with `keepLocalValues` a value equal to the inherited one is
    /// still stored, so that putting back an earlier value needs no memory.
    void UpdatePropertiesFromPivotSet(bool keepLocalValues);
    /// Sets a property for a pivot conversion. With `keepLocalValue` a value
    /// of the node's own is never dropped for being equal to the inherited
    /// one, so that an undo can put the earlier value back without memory.
    template <class T, class V>
    static void SetConverted(FbxPropertyT<T>& property, const V& value, bool keepLocalValue) {
        const bool checkEqual = !keepLocalValue || property.GetValueInheritType() != eFbxOverride;
        (void)static_cast<FbxProperty&>(property).Set<T>(static_cast<T>(value), checkEqual);
    }
    /// Reads the pivot and limit properties into set 0 and the transform cache.
    void UpdatePivotsAndLimitsFromProperties();
    /// Limit properties to their defaults, then UpdatePivotsAndLimitsFromProperties,
    /// on `node` (nothing when null) and every descendant.
    static void ResetLimitsRecursive(FbxNode* node);
    /// Zero pivots and offsets in `set` on this node and every descendant.
    void ResetPivotSetRecursive(int set);
    void UpdateTransformCacheFromPivotSet(int set);

    // ---- Pivot conversion, for writers of formats without pivots

    /// Bakes the pivots of this hierarchy (unless `keepPivots`) and converts
    /// its animation on every stack from set 0 into a neutral set 1, then
    /// leaves set 0 neutral too (and the limits reset with `resetLimits`).
    /// Nothing for a frame rate that is not a positive number.
    void ResetPivotSetAndConvertAnimation(double frameRate, bool reduceKeys, bool keepPivots, bool resetLimits);
    /// ConvertPivotAnimation on this node and every descendant, depth first;
    /// direction 1 converts set 0 into set 1, 0 the reverse, and any other
    /// value or a frame rate that is not a positive number converts nothing.
    /// A null stack means every stack of the scene.
    void ConvertPivotAnimationRecursive(FbxAnimStack* stack, int direction, double frameRate, bool reduceKeys);
    void ConvertPivotAnimation(FbxAnimStack* stack, int direction, double frameRate, bool reduceKeys,
                               FbxArray<FbxGeometry*>& processed);
    /// The same, telling `undo` before every change; false when `undo` or
    /// memory for the walk refused, the conversion then stopped short.
    [[nodiscard]] bool ConvertPivotAnimationRecursive(FbxAnimStack* stack, int direction, double frameRate,
                                                      bool reduceKeys, FbxPivotConversionUndo* undo);
    [[nodiscard]] bool ConvertPivotAnimation(FbxAnimStack* stack, int direction, double frameRate, bool reduceKeys,
                                             FbxArray<FbxGeometry*>& processed, FbxPivotConversionUndo* undo);
    /// Hands the differences between the two sets to the converter; true when
    /// the curves need converting.
    bool SetupPivotConversion(FbxAnimCurveFilterMatrixConverter& converter, int source, int destination,
                              double frameRate, bool reduceKeys, FbxArray<FbxGeometry*>& processed);
    /// Moves the geometric-transform difference into the geometry, once per
    /// geometry however many nodes share it.
    void ConvertGeometricPivot(int source, int destination, FbxArray<FbxGeometry*>& processed);
    /// The same, telling `undo` before the geometry changes; false when it refused.
    [[nodiscard]] bool ConvertGeometricPivot(int source, int destination, FbxArray<FbxGeometry*>& processed,
                                             FbxPivotConversionUndo* undo);
    /// For undo only: an exact copy of both pivot sets, states included
    /// (SetPivotState cannot set state 1 back); false when memory runs out.
    [[nodiscard]] bool CopyPivotSets(FbxNodePivots& copy) const { return copy.CopyFrom(mPivots); }
    /// For undo only: puts back the sets CopyPivotSets copied, exchanging
    /// them with the node's current ones (which `copy` then holds); allocates
    /// nothing.
    void RestorePivotSets(FbxNodePivots& copy);
    /// Folds the set-0 rotation pivots and scaling offsets of the hierarchy
    /// into offsets, geometry and skin data; the node itself only when it has
    /// a parent.
    void BakePivotsRecursive(const FbxVector4& offset);

    // ---- Properties, in creation order but for the ones a node's
    // evaluation and every walk of the tree read, which sit together before
    // the local transform: their handles then share a few cache lines of the
    // node rather than each bringing in its own.

    FbxPropertyT<int32_t> QuaternionInterpolate;
    FbxPropertyT<FbxDouble3> RotationOffset;
    FbxPropertyT<FbxDouble3> RotationPivot;
    FbxPropertyT<FbxDouble3> ScalingOffset;
    FbxPropertyT<FbxDouble3> ScalingPivot;
    FbxPropertyT<FbxDouble3> TranslationMin;
    FbxPropertyT<FbxDouble3> TranslationMax;
    FbxPropertyT<bool> TranslationMinX, TranslationMinY, TranslationMinZ;
    FbxPropertyT<bool> TranslationMaxX, TranslationMaxY, TranslationMaxZ;
    FbxPropertyT<int32_t> RotationOrder;
    FbxPropertyT<bool> RotationSpaceForLimitOnly;
    FbxPropertyT<double> RotationStiffnessX, RotationStiffnessY, RotationStiffnessZ;
    FbxPropertyT<double> AxisLen;
    FbxPropertyT<FbxDouble3> PreRotation;
    FbxPropertyT<FbxDouble3> PostRotation;
    FbxPropertyT<FbxDouble3> RotationMin;
    FbxPropertyT<FbxDouble3> RotationMax;
    FbxPropertyT<bool> RotationMinX, RotationMinY, RotationMinZ;
    FbxPropertyT<bool> RotationMaxX, RotationMaxY, RotationMaxZ;
    FbxPropertyT<FbxDouble3> ScalingMin;
    FbxPropertyT<FbxDouble3> ScalingMax;
    FbxPropertyT<bool> ScalingMinX, ScalingMinY, ScalingMinZ;
    FbxPropertyT<bool> ScalingMaxX, ScalingMaxY, ScalingMaxZ;
    FbxPropertyT<FbxDouble3> GeometricTranslation;
    FbxPropertyT<FbxDouble3> GeometricRotation;
    FbxPropertyT<FbxDouble3> GeometricScaling;
    FbxPropertyT<double> MinDampRangeX, MinDampRangeY, MinDampRangeZ;
    FbxPropertyT<double> MaxDampRangeX, MaxDampRangeY, MaxDampRangeZ;
    FbxPropertyT<double> MinDampStrengthX, MinDampStrengthY, MinDampStrengthZ;
    FbxPropertyT<double> MaxDampStrengthX, MaxDampStrengthY, MaxDampStrengthZ;
    FbxPropertyT<double> PreferedAngleX, PreferedAngleY, PreferedAngleZ;
    FbxProperty LookAtProperty;
    FbxProperty UpVectorProperty;
    FbxPropertyT<bool> Show;
    FbxPropertyT<bool> NegativePercentShapeSupport;
    FbxPropertyT<bool> Freeze;
    FbxPropertyT<bool> LODBox;
    FbxPropertyT<bool> TranslationActive;
    FbxPropertyT<bool> RotationActive;
    FbxPropertyT<int32_t> InheritType;
    FbxPropertyT<bool> ScalingActive;
    FbxPropertyT<int32_t> DefaultAttributeIndex;
    FbxPropertyT<FbxDouble3> LclTranslation;
    FbxPropertyT<FbxDouble3> LclRotation;
    FbxPropertyT<FbxDouble3> LclScaling;
    FbxPropertyT<double> Visibility;
    FbxPropertyT<bool> VisibilityInheritance;

private:
    /// Drops what the evaluator cached for this node and for the nodes whose
    /// transforms depend on it; called by every change that moves the node
    /// without going through one of its properties.
    void InvalidateEvaluation();
    struct CharacterLink {
        FbxCharacter* mCharacter;
        int32_t mLinkType;
        int32_t mNodeId;
        int32_t mPropertyIndex;
    };

    bool IsAncestorOrSelf(const FbxNode* node) const;
    FbxNodeAttribute* DefaultAttributeOfType(FbxNodeAttributeType type, const FbxClassId& classId) const;
    FbxNodeAttribute* GeometryAttributeOfType(FbxNodeAttributeType type, const FbxClassId& classId) const;
    void SetTarget(FbxProperty& property, FbxNode* target);
    FbxNode* TargetOf(const FbxProperty& property) const;
    static void SetTriple(FbxPropertyT<double>& x, FbxPropertyT<double>& y, FbxPropertyT<double>& z,
                          const FbxVector4& value);
    static FbxVector4 GetTriple(const FbxPropertyT<double>& x, const FbxPropertyT<double>& y,
                                const FbxPropertyT<double>& z);
    void StorePivotVector(int set, int which, const FbxVector4& value);
    /// Stores a pivot vector and, for the source set, passes it to the
    /// transform cache and drops what the evaluator cached for the node.
    void StoreTransformVector(int set, int which, const FbxVector4& value,
                              void (FbxNodeTransformCache::*cacheSetter)(const FbxVector4&));
    void CopyPivotSet(const FbxNode& other, int set, bool toCache);

    int32_t mCullingType;
    uint8_t mOldVersion;
    FbxNodeTransformCache mTransformCache;
    FbxNodePivots mPivots;
    FbxArray<FbxString*> mChildNames;
    FbxVector4 mPostTargetRotation;
    FbxVector4 mTargetUpVector;
    int32_t mShadingMode;
    FbxArray<CharacterLink> mCharacterLinks;
};

/// The object when its class is or derives from the mesh class, else null
/// (null for null). The other attribute classes are cast with FbxCast<T>.
FbxMesh* FbxCastToMesh(FbxObject* object);

/// What the enter step of FbxWalkSubtree answers for a node.
enum class FbxWalkStep {
    eInto,  ///< walk the node's children, then call leave for it
    eOver,  ///< skip the node's children, still call leave for it
    eStop,  ///< end the whole walk at once; no further enter or leave
};

/// Walks `root` and its descendants depth first without recursion, so that
/// the depth of a chain never reaches the stack: `enter(node, depth)` runs
/// before a node's children and answers an FbxWalkStep, `leave(node, depth)`
/// after them (the root has depth 0, null children are skipped). A child
/// list changed by a callback is read again at each step. False when the walk
/// was stopped or memory for it ran out; leave has then not run for the nodes
/// still open.
template <class Enter, class Leave>
bool FbxWalkSubtree(FbxNode* root, Enter&& enter, Leave&& leave) {
    struct Frame {
        FbxNode* node;
        int next;  // index of the next child to enter
    };
    if (!root) return true;
    FbxArray<Frame> open;
    const auto start = [&](FbxNode* node) {
        const int depth = open.GetCount();
        switch (enter(node, depth)) {
            case FbxWalkStep::eStop: return false;
            case FbxWalkStep::eOver: leave(node, depth); return true;
            case FbxWalkStep::eInto: break;
        }
        return open.Add(Frame{node, 0}) >= 0;
    };
    if (!start(root)) return false;
    while (open.GetCount() > 0) {
        Frame& top = open.GetLast();
        if (top.next >= top.node->GetChildCount()) {
            FbxNode* done = top.node;
            open.RemoveAt(open.GetCount() - 1);
            leave(done, open.GetCount());
            continue;
        }
        FbxNode* child = top.node->GetChild(top.next++);
        if (child && !start(child)) return false;
    }
    return true;
}

/// The walk of FbxWalkSubtree, with the same calls in the same order, for
/// callbacks that change no child list: a node's children are read once,
/// as it is entered, and not again as the walk comes back up through it,
/// which for a deep chain would read every node's links a second time.
template <class Enter, class Leave>
bool FbxWalkUnchangingSubtree(FbxNode* root, Enter&& enter, Leave&& leave) {
    struct Pending {
        FbxNode* node;
        int depth;
    };
    if (!root) return true;
    FbxArray<Pending> pending;  // the nodes still to enter, the next one last
    FbxArray<FbxNode*> open;    // the entered nodes not yet left, one a depth
    const auto leaveTo = [&](int depth) {
        while (open.GetCount() > depth) {
            FbxNode* done = open.RemoveLast();
            leave(done, open.GetCount());
        }
    };
    if (pending.Add(Pending{root, 0}) < 0) return false;
    while (pending.GetCount() > 0) {
        const Pending next = pending.RemoveLast();
        leaveTo(next.depth);
        switch (enter(next.node, next.depth)) {
            case FbxWalkStep::eStop: return false;
            case FbxWalkStep::eOver: leave(next.node, next.depth); continue;
            case FbxWalkStep::eInto: break;
        }
        if (open.Add(next.node) < 0) return false;
        const int children = next.node->GetChildCount();
        if (children > 0 && !pending.Reserve(pending.GetCount() + children)) return false;
        for (int i = children - 1; i >= 0; --i)
            if (FbxNode* child = next.node->GetChild(i)) (void)pending.Add(Pending{child, next.depth + 1});
    }
    leaveTo(0);
    return true;
}

/// Calls `visit` on `root` and its descendants, depth first, each parent
/// before its children and children in order, without recursion so that a
/// deep chain cannot exhaust the stack. `visit` answers false to stop the
/// walk. False when stopped or when memory for the walk ran out.
template <class Visit>
bool FbxVisitSubtree(FbxNode* root, Visit&& visit) {
    return FbxWalkSubtree(
        root, [&](FbxNode* node, int) { return visit(node) ? FbxWalkStep::eInto : FbxWalkStep::eStop; },
        [](FbxNode*, int) {});
}

}  // namespace orvan
