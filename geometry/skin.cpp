/*
 * Implements a skin whose clusters are held as connections rather than in a member: they are
 * source objects of the root property, and the skinned geometry is a destination of that same
 * property. Adding, removing, counting and fetching clusters therefore all edit or query
 * connections. Copy and Clone make new clusters for the new skin instead of sharing the source's.
 * Control point indices and blend weights are kept as two parallel arrays.
 */
#include "geometry/skin.h"

#include "core/string_list.h"
#include "geometry/cluster.h"
#include "geometry/geometry.h"
#include "object/clone_manager.h"
#include "object/criteria.h"
#include "scene/manager.h"

namespace orvan {

FbxClassId FbxSkin::ClassId;

FbxSkin* FbxSkin::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxSkin*>(FbxCreateInManager(ClassId, manager, name));
}

FbxSkin* FbxSkin::Create(FbxObject* container, const char* name) {
    return static_cast<FbxSkin*>(FbxCreateInContainer(ClassId, container, name));
}

FbxObject* FbxSkin::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxSkin>(manager, name, from);
}

FbxSkin::FbxSkin(FbxManager* manager, const char* name)
    : FbxDeformer(manager, name), mDeformAccuracy(50.0), mSkinningType(eRigid) {}

FbxSkin::~FbxSkin() = default;

void FbxSkin::Construct(const FbxObject* from) {
    FbxDeformer::Construct(from);
    mDeformAccuracy = 50.0;
    mSkinningType = eRigid;
}

void FbxSkin::GetTypeFlags(FbxStringList& flags) const { (void)flags.Add("Deformer"); }  // void interface: short when memory runs out

FbxObject& FbxSkin::Copy(const FbxObject& other) {
    // When this check fails, nothing is changed, not even the base-class part.
    if (!IsDistinctSameClass(&other)) return *this;
    FbxDeformer::Copy(other);
    const FbxSkin& source = static_cast<const FbxSkin&>(other);
    mDeformAccuracy = source.mDeformAccuracy;
    mSkinningType = source.mSkinningType;
    // A derived copy takes the plain values and stops before the clusters. Clone depends on this,
    // since it adds the clusters itself and would otherwise end up with two sets.
    if (GetObjectFlags(kDerivedFlag)) return *this;
    for (int i = 0; i < source.GetClusterCount(); ++i) {
        FbxCluster* cluster = FbxCluster::Create(GetManager(), "");
        // A cluster that cannot be created is skipped, so the copy can end with fewer clusters
        // than the source.
        if (!cluster) continue;
        cluster->Copy(*source.GetCluster(i));
        // A cluster that could not be connected would belong to no skin, so it is destroyed at
        // once.
        if (!AddCluster(cluster)) cluster->Destroy();
    }
    return *this;
}

FbxObject* FbxSkin::Clone(int cloneType, FbxObject* container, FbxObjectMap* cloneSet) const {
    // Only clone type 0 clones the clusters here; the other types are left to the base class.
    if (cloneType != 0) return FbxDeformer::Clone(cloneType, container, cloneSet);
    // Copied as derived, so that Copy makes no clusters of its own: they are
    // cloned here, where the clone set can record them.
    auto* clone = static_cast<FbxSkin*>(FbxCreateCopyForClone(*this, ClassId, container, true));
    if (!clone) return nullptr;
    for (int i = 0; i < GetClusterCount(); ++i) {
        FbxCluster* cluster = GetCluster(i);
        // The lookup itself can run out of memory; the clone then lacks that
        // cluster, which the caller's allocation watch reports.
        if (!cluster) continue;
        FbxObject* made2 = cluster->Clone(0, container, cloneSet);
        FbxCluster* clusterClone = FbxCast<FbxCluster>(made2);
        if (clusterClone && !clone->AddCluster(clusterClone)) {
            clusterClone->Destroy();
            // Cleared so that the entry below does not record a destroyed object.
            clusterClone = nullptr;
        }
        // The entry is inserted even when the cluster's clone failed; its clone pointer is then
        // null.
        if (cloneSet) {
            FbxCloneEntry entry(2, 1, 0);
            entry.mClone = clusterClone;
            cloneSet->Insert(cluster, entry);
        }
    }
    return clone;
}

bool FbxSkin::AddCluster(FbxCluster* cluster) { return cluster && mRootProperty.ConnectSrcObject(cluster); }

FbxCluster* FbxSkin::RemoveCluster(FbxCluster* cluster) {
    // A cluster not connected to this skin gives null. Otherwise it is only disconnected, not
    // destroyed, and handed back to the caller.
    if (!cluster || !mRootProperty.IsConnectedSrcObject(cluster)) return nullptr;
    return mRootProperty.DisconnectSrcObject(cluster) ? cluster : nullptr;
}

int FbxSkin::GetClusterCount() const {
    return mRootProperty.GetSrcObjectCountByCriteria(FbxCriteria::ObjectType(FbxCluster::ClassId));
}

FbxCluster* FbxSkin::GetCluster(int index) const {
    // With two clusters, indices 0 and 1 are valid, while -1 and 2 give null.
    if (index < 0 || index >= GetClusterCount()) return nullptr;
    return static_cast<FbxCluster*>(mRootProperty.GetSrcObjectOfClass(FbxCluster::ClassId, index));
}

FbxGeometry* FbxSkin::GetGeometry() const {
    return static_cast<FbxGeometry*>(mRootProperty.GetDstObjectOfClass(FbxGeometry::ClassId));
}

bool FbxSkin::SetGeometry(FbxGeometry* geometry) {
    return FbxReplaceDestination(this, GetGeometry(), geometry);
}

bool FbxSkin::SetControlPointIWCount(int count) {
    return FbxResizeIndicesAndWeights(mIndices, mBlendWeights, count);
}

void FbxSkin::AddControlPointIndex(int index, double blendWeight) {
    if (index < 0) return;
    // Both arrays have room before either grows, so they stay parallel.
    if (!FbxReserveOneMore(mIndices) || !FbxReserveOneMore(mBlendWeights)) return;
    // Written so that NaN, which is not above 0, becomes 0.
    const double weight = !(blendWeight > 0.0) ? 0.0 : (!(blendWeight < 1.0) ? 1.0 : blendWeight);
    (void)mIndices.Add(index);  // room reserved above
    (void)mBlendWeights.Add(weight);  // room reserved above
}

FbxSkin* FbxCastToSkin(FbxObject* object) { return FbxCast<FbxSkin>(object); }

}  // namespace orvan
