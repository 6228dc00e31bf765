#pragma once

#include "core/fbx_array.h"
#include "geometry/deformer.h"

namespace orvan {

class FbxCluster;
class FbxGeometry;

/// A skin: clusters, its sources in connection order, bind control points
/// of its geometry to skeleton nodes. It also keeps a deform accuracy, a
/// skinning type and, for blended skinning, a blend weight per control point.
class FbxSkin : public FbxDeformer {
public:
    enum EType { eRigid = 0, eLinear = 1, eDualQuaternion = 2, eBlend = 3 };
    using SkinningType = EType;

    static FbxClassId ClassId;

    static FbxSkin* Create(FbxManager* manager, const char* name);
    static FbxSkin* CreateInManager(FbxManager* manager, const char* name) { return Create(manager, name); }
    static FbxSkin* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxSkin(FbxManager* manager, const char* name);
    ~FbxSkin() override;

    FbxClassId GetClassId() const override { return ClassId; }
    void Construct(const FbxObject* from) override;
    void GetTypeFlags(FbxStringList& flags) const override;
    EDeformerType GetDeformerType() const override { return eSkin; }
    /// Deform accuracy and skinning type, then, unless kDerivedFlag is set,
    /// a new copy of every cluster of `other` appended to this skin's own.
    /// The per-control-point blend weights are not copied.
    FbxObject& Copy(const FbxObject& other) override;
    /// Clone type 0 clones every cluster too and records each pair in
    /// `cloneSet`; null when the new skin cannot be made.
    FbxObject* Clone(int cloneType = 0, FbxObject* container = nullptr,
                     FbxObjectMap* cloneSet = nullptr) const override;

    void SetDeformAccuracy(double accuracy) { mDeformAccuracy = accuracy; }
    double GetDeformAccuracy() const { return mDeformAccuracy; }
    void SetSkinningType(SkinningType type) { mSkinningType = type; }
    SkinningType GetSkinningType() const { return mSkinningType; }

    /// The connection's result; false for null.
    [[nodiscard]] bool AddCluster(FbxCluster* cluster);
    /// The cluster when it was connected (it is not destroyed), else null.
    FbxCluster* RemoveCluster(FbxCluster* cluster);
    int GetClusterCount() const;
    /// Null outside 0..count-1.
    FbxCluster* GetCluster(int index) const;

    /// The first geometry the skin is a source of, or null.
    FbxGeometry* GetGeometry() const;
    /// Moves the skin to `geometry`; null detaches it (true). True with
    /// nothing changed when it already is the skin's geometry.
    [[nodiscard]] bool SetGeometry(FbxGeometry* geometry);

    /// Resizes the indices and the blend weights to exactly `count` (new
    /// entries 0); false, with both unchanged, for a negative count or when
    /// memory runs out.
    [[nodiscard]] bool SetControlPointIWCount(int count);
    /// Ignores a negative index; the blend weight is limited to 0..1.
    void AddControlPointIndex(int index, double blendWeight);
    int GetControlPointIndicesCount() const { return mIndices.GetCount(); }
    /// Null while empty.
    int* GetControlPointIndices() const { return const_cast<int*>(mIndices.GetArray()); }
    double* GetControlPointBlendWeights() const { return const_cast<double*>(mBlendWeights.GetArray()); }

private:
    double mDeformAccuracy;
    SkinningType mSkinningType;
    FbxArray<int> mIndices;
    FbxArray<double> mBlendWeights;
};

FbxSkin* FbxCastToSkin(FbxObject* object);

}  // namespace orvan
