/*
 * Turns a tree of skeleton nodes into bones with rest vectors, DOFs and limits, and later ties
 * those bones to scene nodes again by name. Building starts with a root bone and works through a
 * pending list: a bone is created with its parent but gets its geometry only when its own node is
 * taken up, because that needs the parent's finished orientation. Pruning follows, then the
 * listing that binding relies on. The tree owns the bones through their child lists, while mBones
 * only points at them. A holder object keeps the finished skeleton alive between exports.
 */
#include "writers/motion/asf_skeleton.h"

#include <cstdio>
#include <cstring>

#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/alloc.h"
#include "io/io_settings.h"
#include "nodes/limits.h"
#include "nodes/node.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "writers/motion/asf_rotation.h"
#include "writers/motion/motion_scene.h"

namespace orvan {
namespace {

// Indexed by FbxAsfDof, whose rotation codes run rz, ry, rx, so the strings must stay in the
// enum's order.
const char* const kDofTokens[6] = {"tx", "ty", "tz", "rz", "ry", "rx"};
// The rotation DOFs of Euler orders 0-5, first-applied axis first.
const int32_t kOrderDofs[6][3] = {{eFbxAsfRx, eFbxAsfRy, eFbxAsfRz}, {eFbxAsfRx, eFbxAsfRz, eFbxAsfRy},
                                  {eFbxAsfRy, eFbxAsfRz, eFbxAsfRx}, {eFbxAsfRy, eFbxAsfRx, eFbxAsfRz},
                                  {eFbxAsfRz, eFbxAsfRx, eFbxAsfRy}, {eFbxAsfRz, eFbxAsfRy, eFbxAsfRx}};

// At most 255 characters of the name and then of the suffix, terminated.
void CopyName(char (&out)[256], const char* name, const char* suffix = "") {
    // The limit covers both parts together: a name of 253 characters followed by "Dummy" keeps the
    // whole name and only "Du" of the suffix.
    size_t length = 0;
    for (const char* text : {name ? name : "", suffix})
        for (; *text && length + 1 < sizeof(out); ++text) out[length++] = *text;
    out[length] = '\0';
}

int RotationOrderOf(const FbxNode* node) {
    int order = 0;
    node->GetRotationOrder(eFbxSourcePivot, &order);
    return order;
}

// The X, Y, Z fill is what remains when the order is outside 0-5, since the reordering call then
// leaves the slots alone. With `first` 3 the rotation DOFs land in slots 3 to 5, behind the
// translation DOFs.
void SetRotationDofs(FbxAsfBone* bone, int first, int order) {
    bone->mDofs[first] = eFbxAsfRx;
    bone->mDofs[first + 1] = eFbxAsfRy;
    bone->mDofs[first + 2] = eFbxAsfRz;
    bone->mDofCount = first + 3;
    FbxAsfSetDofRotationOrder(bone->mDofCount, bone->mDofs, order);
}

// `dofs` maps axis X, Y, Z to the DOF codes that index the limit tables. For rotation the mapping
// is not in sequence: the X limits go to row 5 and the Z limits to row 3.
void CopyLimits(FbxAsfBone* bone, const FbxLimits& limits, const int32_t (&dofs)[3]) {
    FbxVector4 minimum, maximum;
    limits.GetMin(&minimum);
    limits.GetMax(&maximum);
    bool minActive[3], maxActive[3];
    limits.GetMinActive(&minActive[0], &minActive[1], &minActive[2]);
    limits.GetMaxActive(&maxActive[0], &maxActive[1], &maxActive[2]);
    for (int axis = 0; axis < 3; ++axis) {
        bone->mLimits[dofs[axis]][0] = minimum[axis];
        bone->mLimits[dofs[axis]][1] = maximum[axis];
        bone->mLimitActive[dofs[axis]][0] = minActive[axis] ? 1 : 0;
        bone->mLimitActive[dofs[axis]][1] = maxActive[axis] ? 1 : 0;
    }
}

FbxVector4 Scaled(const FbxVector4& v, const FbxVector4& s) {
    return FbxVector4(v[0] * s[0], v[1] * s[1], v[2] * s[2], 0.0);
}

}  // namespace

const char* FbxAsfDofToken(int dof) { return dof >= 0 && dof < 6 ? kDofTokens[dof] : nullptr; }

// Only the tail is rewritten, so translation DOFs in front survive. With six DOFs and order 2,
// slots 3, 4 and 5 become ry, rz, rx.
void FbxAsfSetDofRotationOrder(int dofCount, int32_t* dofs, int order) {
    if (!dofs || dofCount < 3 || order < 0 || order > 5) return;
    for (int i = 0; i < 3; ++i) dofs[dofCount - 3 + i] = kOrderDofs[order][i];
}

// Reads the list from its end, since the last two rotation axes already determine the third. A
// list ending in ry, rz, rx gives a1 = 0 and a2 = 2, so entry 2 of the table, which is order 2.
// Missing axes count as Z for the last and Y for the one before, so a list without rotation DOFs
// gives order 0.
int FbxAsfRotationOrderFromDofs(int dofCount, const int32_t* dofs) {
    int axes[2] = {-1, -1};
    int found = 0;
    for (int i = dofCount - 1; dofs && i >= 0 && found < 2; --i) {
        const int32_t dof = dofs[i];
        if (dof == eFbxAsfRx) axes[found++] = 0;
        else if (dof == eFbxAsfRy) axes[found++] = 1;
        else if (dof == eFbxAsfRz) axes[found++] = 2;
    }
    const int a1 = axes[0] >= 0 ? axes[0] : 2;
    const int a2 = axes[1] >= 0 ? axes[1] : 1;
    static const int kTable[9] = {5, 5, 2, 4, 4, 1, 3, 0, 0};
    return kTable[a1 * 3 + a2];
}

// ---- FbxAsfBone

FbxAsfBone::~FbxAsfBone() {
    // Without recursion, so that a deep skeleton cannot exhaust the stack and
    // nothing is allocated on the way: descend into the last child, taking it
    // from its parent, until a leaf, free that, and go back up.
    FbxAsfBone* bone = this;
    while (true) {
        if (bone->mChildren.GetCount() > 0) {
            bone = bone->mChildren.RemoveLast();
            continue;
        }
        if (bone == this) break;
        // The parent must be read before the bone is freed. The bone has no children left at this
        // point, so its own destructor ends at once and the nesting stays one level deep.
        FbxAsfBone* parent = bone->mParent;
        FbxDestroyAndFree(bone);
        bone = parent;
    }
}

// The parent link is set only once the list has taken the child, so on failure the caller still
// owns it and has to free it.
bool FbxAsfBone::AddChild(FbxAsfBone* child) {
    if (!child || mChildren.Add(child) < 0) return false;
    child->mParent = this;
    return true;
}

void FbxAsfBone::RecordNodeRest(FbxNode* node) {
    mNode = node;
    FbxScene* scene = mScene ? mScene : node->GetScene();
    FbxAnimStack* stack = scene ? scene->GetCurrentAnimStack() : nullptr;
    FbxAnimLayer* layer = FbxMotionFirstLayer(stack);
    const FbxAnimCurveNode* translation = layer ? node->LclTranslation.GetCurveNode(layer, false) : nullptr;
    const FbxAnimCurveNode* rotation = layer ? node->LclRotation.GetCurveNode(layer, false) : nullptr;
    mAnimated = (translation && translation->IsAnimated(true)) || (rotation && rotation->IsAnimated(true));
}

// ---- FbxAsfSkeleton

FbxAsfSkeleton::~FbxAsfSkeleton() { FbxDestroyAndFree(mRoot); }

// The skeleton's memory comes from FbxConstructNew, so it goes back through FbxFree and not
// through delete. The pointer is dead after this call, and holders must drop or replace it.
void FbxAsfSkeleton::DestroyAndFree() {
    this->~FbxAsfSkeleton();
    FbxFree(this);
}

FbxAsfBone* FbxAsfSkeleton::CreateRootBone(FbxNode* q) {
    FbxAsfBone* bone = FbxConstructNew<FbxAsfBone>();
    if (!bone) return nullptr;
    std::snprintf(bone->mName, sizeof(bone->mName), "%s", "root");
    bone->mDofs[0] = eFbxAsfTx;
    bone->mDofs[1] = eFbxAsfTy;
    bone->mDofs[2] = eFbxAsfTz;
    SetRotationDofs(bone, 3, RotationOrderOf(q));
    bone->mScene = q->GetScene();
    bone->RecordNodeRest(q);
    return bone;
}

// Needs mParentGlobal to be set already. The offset is given in the node's own space and is turned
// into skeleton space by mGlobal, so mOffset and mDirection share one frame across all bones. The
// length is divided by 2.54, centimeters to inches: an offset of (0, 5.08, 0) with scale 2 and
// factor 1 is 10.16 long and gives mLength 4.
void FbxAsfSkeleton::ComputeBoneGeometry(FbxAsfBone* bone, const FbxVector4& offset, const FbxVector4& rotation,
                                         const FbxVector4& scale) {
    bone->mGlobal = bone->mParentGlobal.Multiply(FbxMotionRotation(rotation));
    bone->mAxis = bone->mGlobal.GetR();
    const FbxVector4 moved = bone->mGlobal.MultT(Scaled(offset, scale));
    bone->mOffset = FbxVector4(moved[0], moved[1], moved[2], 0.0);
    bone->mLength = bone->mOffset.Length() * mLengthFactor / 2.54;
    bone->mDirection = bone->mOffset;
    bone->mDirection.Normalize();
}

bool FbxAsfSkeleton::BuildBones(const Pending& item, bool translation, bool writeDefault,
                                FbxArray<Pending>& pending) {
    FbxNode* node = item.mNode;
    FbxAsfBone* bone = item.mBone;
    FbxArray<FbxNode*> children;
    for (int i = 0; i < node->GetChildCount(); ++i) {
        FbxNode* child = node->GetChild(i);
        if (child && child->GetSkeleton() && children.Add(child) < 0) return false;
    }
    const FbxDouble3 ownScale = node->LclScaling.Get();
    // Scale accumulates down the chain and applies to the offsets of this node's children, which
    // lie in its space. With a passed scale of 1, a root scaled by 2 and a child scaled by 3, the
    // child's own bone vector is multiplied by 6.
    const FbxVector4 s(ownScale[0] * item.mScale[0], ownScale[1] * item.mScale[1], ownScale[2] * item.mScale[2], 1.0);
    // Where a child's node sits in this node's space at rest: its rotation
    // offset and its translation.
    auto offsetOf = [writeDefault](FbxNode* x) {
        FbxVector4 t;
        if (writeDefault) {
            t = x->EvaluateLocalTranslation(FbxTime(0));
        } else {
            const FbxDouble3 value = x->LclTranslation.Get();
            t = FbxVector4(value[0], value[1], value[2], 0.0);
        }
        const FbxVector4 o = x->GetRotationOffset(eFbxSourcePivot).Add(t);
        return FbxVector4(o[0], o[1], o[2], 0.0);
    };
    const bool isRoot = bone->mParent == nullptr;
    // A bone has a single vector, so children at different places cannot all hang from its end. In
    // that case each child gets its own dummy, and the bone itself keeps length zero. Children at
    // (1, 0, 0) and (0, 2, 0) lead to two dummies, whereas two children both at (1, 0, 0) share
    // the bone's end and need none.
    bool dummies = false;
    if (isRoot) {
        // The root has no vector of its own: a child away from it hangs
        // below a dummy that reaches there.
        for (int i = 0; i < children.GetCount() && !dummies; ++i) dummies = offsetOf(children[i]).Length() > 0.0;
    } else if (children.GetCount() >= 2) {
        const FbxVector4 first = offsetOf(children[0]);
        for (int i = 1; i < children.GetCount() && !dummies; ++i) dummies = offsetOf(children[i]).Differs(first);
    }
    // The bone reaches to its first skeleton child (a leaf has no length),
    // turned as its node is at rest.
    const FbxVector4 e = children.GetCount() == 0 || dummies ? FbxVector4() : offsetOf(children[0]);
    FbxVector4 r;
    // The root keeps a zero rotation, so its rest orientation stays the identity and its node's
    // rotation is not part of the rest pose.
    if (!isRoot) {
        if (!writeDefault) {
            r = node->GetPreRotation(eFbxSourcePivot);
        } else {
            const FbxAffineMatrix p = FbxMotionRotation(node->GetPreRotation(eFbxSourcePivot));
            const FbxAffineMatrix q = FbxMotionRotation(node->GetPostRotation(eFbxSourcePivot));
            const FbxAffineMatrix l =
                FbxAmcSetOrderedRotation(node->EvaluateLocalRotation(FbxTime(0)), RotationOrderOf(node));
            // Follows the node's rotation chain: pre-rotation, local rotation in the node's own
            // order, then the inverse of the post-rotation. The result is read back as XYZ angles,
            // the same form the pre-rotation has in the other branch.
            r = p.Multiply(l).Multiply(q.Inverse()).GetROrdered(eEulerXYZ);
        }
    }
    ComputeBoneGeometry(bone, e, r, s);
    for (int i = 0; i < children.GetCount(); ++i) {
        FbxNode* x = children[i];
        FbxAsfBone* child = FbxConstructNew<FbxAsfBone>();
        if (!child) return false;
        CopyName(child->mName, x->GetName());
        child->mScene = bone->mScene;
        FbxAsfBone* parent = bone;
        if (dummies) {
            FbxAsfBone* dummy = FbxConstructNew<FbxAsfBone>();
            if (!dummy || !bone->AddChild(dummy)) {
                // Neither bone is in the tree yet, so both are freed here. Once added, a dummy
                // belongs to its parent and is freed with the whole tree when the build fails.
                FbxDestroyAndFree(dummy);
                FbxDestroyAndFree(child);
                return false;
            }
            CopyName(dummy->mName, child->mName, "Dummy");
            dummy->mScene = bone->mScene;
            dummy->mParentGlobal = bone->mGlobal;
            // The dummy has no rotation of its own and so shares the bone's orientation. Its
            // vector carries the offset the bone could not express, with the same scale.
            ComputeBoneGeometry(dummy, offsetOf(x), FbxVector4(), s);
            parent = dummy;
        }
        if (!parent->AddChild(child)) {
            FbxDestroyAndFree(child);
            return false;
        }
        // Must be set before the child leaves the pending list, because its geometry is computed
        // from this matrix then.
        child->mParentGlobal = parent->mGlobal;
        child->RecordNodeRest(x);
        int first = 0;
        if (translation) {
            child->mDofs[0] = eFbxAsfTx;
            child->mDofs[1] = eFbxAsfTy;
            child->mDofs[2] = eFbxAsfTz;
            first = 3;
            CopyLimits(child, x->GetTranslationLimits(), {eFbxAsfTx, eFbxAsfTy, eFbxAsfTz});
        }
        SetRotationDofs(child, first, RotationOrderOf(x));
        CopyLimits(child, x->GetRotationLimits(), {eFbxAsfRx, eFbxAsfRy, eFbxAsfRz});
        if (pending.Add(Pending{x, child, s}) < 0) return false;
    }
    return true;
}

// Removes bones that have no length, no children and no animation. A bone is judged while its own
// children are still attached, so one that becomes a leaf through pruning is kept. The root is
// never a candidate, since only children are examined.
bool FbxAsfSkeleton::PruneStaticLeaves() {
    // A bone's children are looked at before their own children are.
    FbxArray<FbxAsfBone*> pending;
    if (mRoot && pending.Add(mRoot) < 0) return false;
    while (pending.GetCount() > 0) {
        FbxAsfBone* bone = pending.RemoveLast();
        // Goes backwards so that removing an entry does not shift those still to be checked.
        for (int i = bone->mChildren.GetCount() - 1; i >= 0; --i) {
            FbxAsfBone* child = bone->mChildren[i];
            if (!child->HasChildren() && child->mLength == 0.0 && !child->mAnimated) {
                bone->mChildren.RemoveAt(i);
                FbxDestroyAndFree(child);
            }
        }
        for (int i = bone->mChildren.GetCount() - 1; i >= 0; --i)
            if (pending.Add(bone->mChildren[i]) < 0) return false;
    }
    return true;
}

bool FbxAsfSkeleton::ListBones() {
    mBones.Clear();
    FbxArray<FbxAsfBone*> pending;
    if (mRoot && pending.Add(mRoot) < 0) return false;
    while (pending.GetCount() > 0) {
        FbxAsfBone* bone = pending.RemoveLast();
        bone->mIndex = mBones.Add(bone);
        if (bone->mIndex < 0) return false;
        // Children are pushed last to first, so the first child is popped next and the list comes
        // out in pre-order.
        for (int i = bone->mChildren.GetCount() - 1; i >= 0; --i)
            if (pending.Add(bone->mChildren[i]) < 0) return false;
    }
    return true;
}

bool FbxAsfSkeleton::BuildFromScene(FbxNode* q, bool translation, const FbxVector4& scale, bool writeDefault) {
    FbxDestroyAndFree(mRoot);
    mRoot = nullptr;
    // The list points into the tree just freed, so it is emptied along with it.
    mBones.Clear();
    std::snprintf(mName, sizeof(mName), "%s", "ASF");
    mLengthFactor = 1.0;
    if (!q) return false;
    mRoot = CreateRootBone(q);
    FbxArray<Pending> pending;
    bool built = mRoot && pending.Add(Pending{q, mRoot, scale}) >= 0;
    while (built && pending.GetCount() > 0) built = BuildBones(pending.RemoveLast(), translation, writeDefault, pending);
    // Listing comes after pruning, otherwise mBones would keep pointers to freed bones. A failure
    // in any step throws away the partial tree.
    if (!built || !PruneStaticLeaves() || !ListBones()) {
        FbxDestroyAndFree(mRoot);
        mRoot = nullptr;
        mBones.Clear();
        return false;
    }
    return true;
}

bool FbxAsfSkeleton::BindToScene(FbxNode* q) {
    if (!mRoot || !q) return true;
    // Bones left unbound keep no node of an earlier scene state.
    Unbind();
    mRoot->mScene = q->GetScene();
    mRoot->RecordNodeRest(q);
    // The root is entry 0 and already bound. Parents come before their children in the list, so a
    // bone's ancestors are settled when its turn comes. A bone below an unbound dummy is searched
    // from the node above that dummy.
    for (int i = 1; i < mBones.GetCount(); ++i) {
        FbxAsfBone* bone = mBones[i];
        // The search starts below the node of the nearest bound ancestor.
        const FbxAsfBone* ancestor = bone->mParent;
        while (ancestor && !ancestor->mNode) ancestor = ancestor->mParent;
        bool walked = true;
        FbxNode* found = ancestor ? FbxMotionFindBelow(ancestor->mNode, bone->mName, walked) : nullptr;
        // Only a search that could not finish is an error; a name that is not found leaves the
        // bone unbound and the loop goes on.
        if (!walked) return false;
        if (found) bone->RecordNodeRest(found);
    }
    return true;
}

void FbxAsfSkeleton::Unbind() {
    for (int i = 0; i < mBones.GetCount(); ++i) mBones[i]->mNode = nullptr;
}

// ---- FbxAsfSkeletonHolder

FbxClassId FbxAsfSkeletonHolder::ClassId;

FbxObject* FbxAsfSkeletonHolder::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxAsfSkeletonHolder>(manager, name, from);
}

FbxAsfSkeletonHolder* FbxAsfSkeletonHolder::Create(FbxManager* manager) {
    if (!manager || !ClassId.IsValid()) return nullptr;
    return static_cast<FbxAsfSkeletonHolder*>(manager->CreateObjectOfClass(ClassId, "ASF"));
}

// Takes ownership and frees the skeleton held before. Passing the same skeleton again changes
// nothing, and passing null empties the holder.
void FbxAsfSkeletonHolder::Hold(FbxAsfSkeleton* skeleton) {
    if (mSkeleton && mSkeleton != skeleton) mSkeleton->DestroyAndFree();
    mSkeleton = skeleton;
}

void FbxAsfSkeletonHolder::Destruct(bool recursive) {
    if (mSkeleton) mSkeleton->DestroyAndFree();
    mSkeleton = nullptr;
    FbxObject::Destruct(recursive);
}

FbxAsfSkeleton* FbxAsfSkeletonOf(FbxObject* object) {
    // The class is checked before the static_cast, which itself would accept an object of any
    // class.
    if (!object || !FbxAsfSkeletonHolder::ClassId.IsValid() || !object->GetClassId().Is(FbxAsfSkeletonHolder::ClassId))
        return nullptr;
    return static_cast<FbxAsfSkeletonHolder*>(object)->GetSkeleton();
}

}  // namespace orvan
