#pragma once

#include "core/affine_matrix.h"
#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "geometry/deformer.h"
#include "geometry/geometry_base.h"

namespace orvan {

class FbxAnimCurve;
class FbxAnimCurveNode;
class FbxAnimLayer;
class FbxBlendShapeChannel;
class FbxGeometryWeightedMap;
class FbxShape;
class FbxStatus;

/// A geometry with deformers (its deformer sources), weighted maps, target
/// shapes through its blend shapes, an optional pivot, and the renaming of
/// target shapes the older file layout needs around a write.
class FbxGeometry : public FbxGeometryBase {
public:
    static FbxClassId ClassId;

    static FbxGeometry* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxGeometry* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxGeometry(FbxManager* manager, const char* name);
    ~FbxGeometry() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// With another object of exactly this class: the base's copy, the pivot
    /// and (unless object flag 0x10000 is set) clones of its deformers in
    /// place of this geometry's own.
    FbxObject& Copy(const FbxObject& other) override;
    /// Type 0 makes the geometry and clones its deformers beside it, recorded
    /// in `cloneSet`; other types are the object's own clone.
    FbxObject* Clone(int cloneType = 0, FbxObject* container = nullptr,
                     FbxObjectMap* cloneSet = nullptr) const override;
    void Construct(const FbxObject* from) override;
    void Destruct(bool recursive) override;
    void SetDocument(FbxDocument* document) override;

    // ---- Deformers

    /// All deformers for type 0, else those of the type.
    int GetDeformerCount(FbxDeformer::EDeformerType type = FbxDeformer::eUnknown) const;
    /// Clears the status; null with code 4 for an index out of range.
    FbxDeformer* GetDeformer(int index, FbxStatus* status = nullptr) const;
    /// The index-th deformer of the type (type 0: any); null with code 1
    /// "Cannot retrieve deformer" when there is none.
    FbxDeformer* GetDeformer(int index, FbxDeformer::EDeformerType type, FbxStatus* status = nullptr) const;
    /// Connects the deformer; its index, or -1 for null or a refused connection.
    int AddDeformer(FbxDeformer* deformer);
    /// Disconnects the index-th deformer (not destroyed); null with code 4.
    FbxDeformer* RemoveDeformer(int index, FbxStatus* status = nullptr);
    void RemoveBlendShapeDeformers();
    FbxGeometryWeightedMap* GetSourceGeometryWeightedMap() const;
    int GetDestinationGeometryWeightedMapCount() const;
    FbxGeometryWeightedMap* GetDestinationGeometryWeightedMap(int index) const;

    // ---- Target shapes (code 4 for bad indices)

    int GetShapeCount() const;
    int GetShapeCount(int blendShapeIndex, int channelIndex, FbxStatus* status = nullptr) const;
    FbxShape* GetShape(int blendShapeIndex, int channelIndex, int shapeIndex, FbxStatus* status = nullptr) const;
    /// False with code 3 "Invalid parameter" for a null shape.
    bool AddShape(int blendShapeIndex, int channelIndex, FbxShape* shape, double fullWeight = 100.0,
                  FbxStatus* status = nullptr);
    /// The channel's "DeformPercent" curve on the layer; null with code 1
    /// without a layer.
    FbxAnimCurve* GetShapeChannelCurve(int blendShapeIndex, int channelIndex, FbxAnimLayer* layer,
                                       bool create = false, FbxStatus* status = nullptr);
    void SetShapeDeformPercent(int blendShapeIndex, int channelIndex, double percent);
    double GetShapeDeformPercent(int blendShapeIndex, int channelIndex) const;
    /// A new animatable "Number" property of that name at 0.0, unless one exists.
    void AddShapeNameProperty(const FbxString& name);

    // ---- Pivot

    /// The pivot, or the identity without one.
    FbxAffineMatrix& GetPivot(FbxAffineMatrix& out) const;
    /// False when the pivot cannot be made (nothing stored).
    bool SetPivot(const FbxAffineMatrix& pivot);
    /// Moves the control points and the equal-sized target shapes through the
    /// pivot and turns layer 0's normals by its rotation.
    void ApplyPivot();
    void CopyPivot(const FbxGeometry& other);
    /// Destroys this geometry's deformers and connects clones of the other's.
    void CopyDeformers(const FbxGeometry& other);

    // ---- Target-shape names for the older file layout

    void ConvertShapeNamesToLegacy(const FbxString& takeName);
    void RevertShapeNamesFromLegacy(const FbxString& takeName);
    void ConvertShapeNameToLegacy(const FbxString& takeName, int shapeIndex);
    void RevertShapeNameFromLegacy(const FbxString& takeName, int shapeIndex);
    void ClearLegacyShapeNames();
    /// The three stored names of a shape: saved, short and node name; null
    /// outside the arrays.
    const FbxString* GetLegacyShapeName(int list, int shapeIndex) const;

protected:
    /// The channel of a blend shape and channel index; null with code 4.
    FbxBlendShapeChannel* ChannelAt(int blendShapeIndex, int channelIndex, FbxStatus* status) const;
    /// The shape at a global shape index, with its channel.
    FbxShape* ShapeAt(int shapeIndex, FbxBlendShapeChannel** channel = nullptr) const;
    FbxProperty ShapeProperty(const char* name, FbxShape* shape) const;
    FbxAnimCurveNode* TakeCurveNode(const FbxString& takeName, FbxProperty& property) const;

    FbxArray<FbxString*> mShapeNames[3];
    FbxAffineMatrix* mPivot;
};

/// The object when its class is or derives from the geometry class, else
/// null (null for null).
FbxGeometry* FbxCastToGeometry(FbxObject* object);

/// The class binder of the geometry classes: called once from
/// FbxBindSubsystemClasses.
void FbxBindGeometryClasses();

}  // namespace orvan
