#pragma once

#include "core/affine_matrix.h"
#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "core/matrix.h"
#include "geometry/sub_deformer.h"
#include "object/property.h"

namespace orvan {

class FbxNode;
class FbxStringList;

/// The 16 values of `matrix` as an affine matrix, row by row.
FbxAffineMatrix FbxAffineFromMatrix(const FbxMatrix& matrix);

/// One bone of a skin: the link node that moves some control points, a
/// weight per point (stored exactly as given) and the four matrices that
/// record the binding.
class FbxCluster : public FbxSubDeformer {
public:
    enum ELinkMode { eNormalize = 0, eAdditive = 1, eTotalOne = 2 };
    using LinkMode = ELinkMode;

    static FbxClassId ClassId;

    static FbxCluster* Create(FbxManager* manager, const char* name);
    static FbxCluster* CreateInManager(FbxManager* manager, const char* name) { return Create(manager, name); }
    static FbxCluster* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxCluster(FbxManager* manager, const char* name);
    ~FbxCluster() override;

    FbxClassId GetClassId() const override { return ClassId; }
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;
    void GetTypeFlags(FbxStringList& flags) const override;
    ESubDeformerType GetSubDeformerType() const override { return eCluster; }
    /// With another cluster of exactly this class: Reset, the object copy,
    /// then its link, associate model, user data, mode, matrices and arrays.
    FbxObject& Copy(const FbxObject& other) override;

    /// Connects `node` as a further link (a previous one stays connected)
    /// and takes its name; null does nothing.
    void SetLink(FbxNode* node);
    /// The first node source, or null.
    FbxNode* GetLink() const;
    /// Empties "SrcModelReference" and connects `node` to it when the
    /// property agrees; the associate-model name follows `node` in any case.
    void SetSrcModelReference(FbxNode* node);
    FbxNode* GetSrcModelReference() const;
    void SetLinkMode(LinkMode mode) { mLinkMode = mode; }
    LinkMode GetLinkMode() const { return mLinkMode; }

    void SetUserData(const char* id, const char* value);
    const char* GetUserDataId() const { return mUserDataId.Buffer(); }
    const char* GetUserData() const { return mUserDataValue.Buffer(); }
    /// The value when `id` is the stored id ignoring case, else "".
    const char* GetUserDataById(const char* id) const;

    /// Ignores a negative index; nothing checks for repeats.
    void AddControlPointIndex(int index, double weight);
    /// Resizes both arrays to exactly `count` (new entries 0); false, with
    /// both unchanged, for a negative count or when memory runs out.
    [[nodiscard]] bool SetControlPointIWCount(int count);
    int GetControlPointIndicesCount() const { return mIndices.GetCount(); }
    int* GetControlPointIndices() const { return const_cast<int*>(mIndices.GetArray()); }
    double* GetControlPointWeights() const { return const_cast<double*>(mWeights.GetArray()); }

    void SetTransformMatrix(const FbxAffineMatrix& matrix);
    void SetTransformLinkMatrix(const FbxAffineMatrix& matrix);
    void SetTransformAssociateModelMatrix(const FbxAffineMatrix& matrix);
    /// Also marks the parent matrix as set.
    void SetTransformParentMatrix(const FbxAffineMatrix& matrix);
    /// The stored matrix rebuilt from its translation, rotation and scaling,
    /// so shear or a projective row does not come back.
    FbxAffineMatrix& GetTransformMatrix(FbxAffineMatrix& out) const;
    FbxAffineMatrix& GetTransformLinkMatrix(FbxAffineMatrix& out) const;
    FbxAffineMatrix& GetTransformAssociateModelMatrix(FbxAffineMatrix& out) const;
    FbxAffineMatrix& GetTransformParentMatrix(FbxAffineMatrix& out) const;
    bool IsTransformParentSet() const { return mTransformParentSet; }

    /// Back to a new cluster's state; only the first link is disconnected.
    void Reset();

    FbxProperty SrcModelReference;

private:
    FbxString mLinkName;
    FbxString mAssociateModelName;
    LinkMode mLinkMode;
    FbxString mUserDataId;
    FbxString mUserDataValue;
    FbxArray<int> mIndices;
    FbxArray<double> mWeights;
    FbxMatrix mTransform;
    FbxMatrix mTransformLink;
    FbxMatrix mTransformAssociateModel;
    FbxMatrix mTransformParent;
    bool mTransformParentSet;
};

FbxCluster* FbxCastToCluster(FbxObject* object);

}  // namespace orvan
