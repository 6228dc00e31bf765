#pragma once

#include <cstdint>

#include "core/affine_matrix.h"
#include "core/fbx_array.h"
#include "core/fbx_time.h"
#include "core/vector.h"
#include "object/object.h"

namespace orvan {

class FbxNode;
class FbxScene;

/// The degrees of freedom of an ASF bone, by their file tokens.
enum FbxAsfDof : int32_t { eFbxAsfTx = 0, eFbxAsfTy, eFbxAsfTz, eFbxAsfRz, eFbxAsfRy, eFbxAsfRx };

/// "tx" ... "rx" for codes 0-5; null for any other code.
const char* FbxAsfDofToken(int dof);
/// Writes the three rotation DOFs of Euler order `order` (0-5) into the last
/// three slots of `dofs` (which hold `dofCount` entries); any other order
/// leaves them alone.
void FbxAsfSetDofRotationOrder(int dofCount, int32_t* dofs, int order);
/// The Euler order whose rotation DOFs end the list (the inverse of the above).
int FbxAsfRotationOrderFromDofs(int dofCount, const int32_t* dofs);

/// One bone of an ASF skeleton: a node's bone vector and orientation in the
/// skeleton's rest pose, its DOFs and limits, and, only while a writer runs,
/// the node it is bound to. Owns its children.
struct FbxAsfBone {
    FbxAsfBone() = default;
    ~FbxAsfBone();
    FbxAsfBone(const FbxAsfBone&) = delete;
    FbxAsfBone& operator=(const FbxAsfBone&) = delete;

    /// Pivot set 0's rotation offset, pre- and post-rotation of `node`, and
    /// which of its transform channels have curve nodes in the first layer of
    /// the scene's current stack; the bone is bound to `node` from then on.
    void RecordNodeRest(FbxNode* node);
    /// Forgets the bound node and its curve nodes (the rest values stay).
    void Unbind();
    /// Removes, last child first, the children without children, of length
    /// exactly 0 and without animated translation or rotation; then the same
    /// inside each remaining child.
    void PruneStaticLeaves();
    /// False when the child cannot be added (the child is then not owned).
    [[nodiscard]] bool AddChild(FbxAsfBone* child);
    bool HasChildren() const { return mChildren.GetCount() > 0; }

    char mName[256] = {};
    int mDofCount = 0;
    int32_t mDofs[7] = {};
    double mLimits[6][2] = {};
    uint8_t mLimitActive[6][2] = {};
    FbxVector4 mAxis;
    FbxVector4 mOffset;
    FbxVector4 mDirection;
    double mLength = 0.0;
    FbxAsfBone* mParent = nullptr;
    FbxArray<FbxAsfBone*> mChildren;
    FbxAffineMatrix mGlobal;
    FbxAffineMatrix mInverseGlobal;
    FbxAffineMatrix mParentGlobal;
    FbxAffineMatrix mParentInverse;
    FbxVector4 mParentOffset;
    /// The node the bone is bound to while a writer runs; null otherwise (the
    /// skeleton outlives the scene's nodes).
    FbxNode* mNode = nullptr;
    bool mHasTranslationCurve = false;
    bool mHasRotationCurve = false;
    bool mHasScalingCurve = false;
    /// Whether the translation or rotation curve node held keys when recorded.
    bool mAnimated = false;
    FbxVector4 mRestRotationOffset;
    FbxVector4 mRestPreRotation;
    FbxVector4 mRestPostRotation;
    /// Set when the node has a post-rotation: such a bone writes no limits.
    bool mPostRotation = false;
    FbxScene* mScene = nullptr;
};

/// The skeleton the ASF writer builds from the scene's skeleton nodes and
/// the AMC writer writes the motion of. Made with FbxConstructNew and given
/// back with DestroyAndFree.
class FbxAsfSkeleton {
public:
    FbxAsfSkeleton() = default;
    virtual ~FbxAsfSkeleton();
    FbxAsfSkeleton(const FbxAsfSkeleton&) = delete;
    FbxAsfSkeleton& operator=(const FbxAsfSkeleton&) = delete;
    /// Runs the destructor, then FbxFree.
    virtual void DestroyAndFree();

    /// The bones of the skeleton chain `q` starts: a root bone for `q`, one
    /// bone per skeleton descendant (with "Dummy" bones where offsets need
    /// them), static leaves pruned. `translation` adds translation DOFs,
    /// `scale` multiplies the offsets, `writeDefault` counts each node's
    /// local transform at time 0 into the rest pose. False when memory runs
    /// out (the skeleton then holds no bones).
    [[nodiscard]] bool BuildFromScene(FbxNode* q, bool translation, const FbxVector4& scale, bool writeDefault);
    /// Binds the bones to the nodes of the same names below `q`; a bone whose
    /// node is not found stays unbound and keeps its rest values.
    bool BindToScene(FbxNode* q);
    /// Unbinds every bone.
    void Unbind();

    char mName[1024] = {};
    double mMass = 1.0;
    double mLengthFactor = 1.0;
    double mAngle = 1.0;
    FbxAsfBone* mRoot = nullptr;

private:
    FbxAsfBone* CreateRootBone(FbxNode* q);
    bool BuildBones(FbxNode* node, FbxAsfBone* bone, bool translation, const FbxVector4& scale, bool writeDefault);
    void ComputeBoneGeometry(FbxAsfBone* bone, const FbxVector4& offset, const FbxVector4& rotation,
                             const FbxVector4& scale);
    static void BindBones(FbxNode* node, FbxAsfBone* bone, FbxAsfBone* reference);
};

/// The object through which the motion options keep an ASF skeleton from an
/// ASF export for the next AMC export; destroying it gives the skeleton back
/// its own way.
class FbxAsfSkeletonHolder : public FbxObject {
public:
    static FbxClassId ClassId;
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxAsfSkeletonHolder(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    FbxClassId GetClassId() const override { return ClassId; }
    void Destruct(bool recursive) override;

    /// A new holder in `manager`; null when the class is not bound or memory runs out.
    static FbxAsfSkeletonHolder* Create(FbxManager* manager);
    /// The skeleton becomes the holder's.
    void Hold(FbxAsfSkeleton* skeleton);
    FbxAsfSkeleton* GetSkeleton() const { return mSkeleton; }

private:
    FbxAsfSkeleton* mSkeleton = nullptr;
};

/// The skeleton `object` holds when it is such a holder; null otherwise.
FbxAsfSkeleton* FbxAsfSkeletonOf(FbxObject* object);

}  // namespace orvan
