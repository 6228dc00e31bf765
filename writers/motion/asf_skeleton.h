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
    /// Frees the whole subtree without recursion.
    ~FbxAsfBone();
    FbxAsfBone(const FbxAsfBone&) = delete;
    FbxAsfBone& operator=(const FbxAsfBone&) = delete;

    /// Binds the bone to `node` and records whether the node's translation or
    /// rotation is animated in the first layer of the scene's current stack.
    void RecordNodeRest(FbxNode* node);
    /// False when the child cannot be added (the child is then not owned).
    [[nodiscard]] bool AddChild(FbxAsfBone* child);
    bool HasChildren() const { return mChildren.GetCount() > 0; }

    char mName[256] = {};
    int mDofCount = 0;
    int32_t mDofs[7] = {};
    double mLimits[6][2] = {};
    uint8_t mLimitActive[6][2] = {};
    /// Euler XYZ angles of mGlobal: the "axis" the file gives.
    FbxVector4 mAxis;
    /// The bone vector in the rest pose, scene units.
    FbxVector4 mOffset;
    FbxVector4 mDirection;
    double mLength = 0.0;
    FbxAsfBone* mParent = nullptr;
    FbxArray<FbxAsfBone*> mChildren;
    /// The bone's rest orientation (a rotation) and its parent's.
    FbxAffineMatrix mGlobal;
    FbxAffineMatrix mParentGlobal;
    /// The node the bone is bound to while a writer runs; null otherwise (the
    /// skeleton outlives the scene's nodes).
    FbxNode* mNode = nullptr;
    /// Whether the translation or rotation curve node held keys when recorded.
    bool mAnimated = false;
    /// Set when the node has a post-rotation: such a bone writes no limits.
    bool mPostRotation = false;
    FbxScene* mScene = nullptr;
    /// The bone's place in the skeleton's list of bones.
    int mIndex = -1;
};

/// The skeleton the ASF writer builds from the scene's skeleton nodes and
/// the AMC writer writes the motion of. Made with FbxConstructNew and given
/// back with DestroyAndFree. Every walk over its bones or the scene's nodes
/// keeps its own list, so that a deep chain cannot exhaust the stack.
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
    /// them), static leaves pruned. A bone's vector reaches from its node to
    /// its first skeleton child as the child's rotation offset and
    /// translation place it; `translation` adds translation DOFs, `scale`
    /// multiplies the offsets, `writeDefault` counts each node's local
    /// transform at time 0 into the rest pose. False when memory runs out
    /// (the skeleton then holds no bones).
    [[nodiscard]] bool BuildFromScene(FbxNode* q, bool translation, const FbxVector4& scale, bool writeDefault);
    /// Binds the root to `q` and each other bone to the first node of its
    /// name below the node of its nearest bound ancestor; a bone whose node
    /// is not found stays unbound. False when memory runs out.
    [[nodiscard]] bool BindToScene(FbxNode* q);
    /// Unbinds every bone.
    void Unbind();

    char mName[1024] = {};
    double mMass = 1.0;
    double mLengthFactor = 1.0;
    double mAngle = 1.0;
    FbxAsfBone* mRoot = nullptr;
    /// Every bone in depth-first pre-order, the root first; a bone's parent
    /// comes before it.
    FbxArray<FbxAsfBone*> mBones;

private:
    struct Pending {
        FbxNode* mNode;
        FbxAsfBone* mBone;
        FbxVector4 mScale;
    };
    FbxAsfBone* CreateRootBone(FbxNode* q);
    /// The bones of `item`'s node's skeleton children; their own children go
    /// to `pending`.
    bool BuildBones(const Pending& item, bool translation, bool writeDefault, FbxArray<Pending>& pending);
    void ComputeBoneGeometry(FbxAsfBone* bone, const FbxVector4& offset, const FbxVector4& rotation,
                             const FbxVector4& scale);
    bool PruneStaticLeaves();
    bool ListBones();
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
