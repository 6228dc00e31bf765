/*
 * Stores one bone's influence on a skin: connections to nodes, paired index and weight arrays, and
 * binding matrices. Creation goes through the class id to Allocate, and Construct then uses Reset
 * to establish the starting state. The link and the associate model live as property connections,
 * with their names cached separately as strings when the setters run. Matrices are kept in general
 * form and turned back into affine ones on each read. Copy relies on Reset as well, clearing the
 * target before it takes over the source's connections and data.
 */
#include "geometry/cluster.h"

#include "core/string_list.h"
#include "geometry/deformer.h"
#include "nodes/node.h"
#include "object/criteria.h"
#include "object/typed_property.h"
#include "scene/data_type_registry.h"
#include "scene/manager.h"

namespace orvan {

FbxClassId FbxCluster::ClassId;

// Copies all four rows as they are, without checking that the last column is that of an affine
// matrix.
FbxAffineMatrix FbxAffineFromMatrix(const FbxMatrix& matrix) {
    FbxAffineMatrix affine;
    for (int r = 0; r < 4; ++r) affine.SetRow(r, matrix.GetRow(r));
    return affine;
}

namespace {

// Works on a local copy, so the stored matrix keeps its exact values; the result is the caller's
// own out object.
FbxAffineMatrix& ReadTRS(const FbxMatrix& stored, FbxAffineMatrix& out) {
    const FbxAffineMatrix affine = FbxAffineFromMatrix(stored);
    out.SetTRS(affine.GetT(), affine.GetR(), affine.GetS());
    return out;
}

// The class filter in the lookup is what justifies the static_cast; a null result stays null.
FbxNode* FirstNodeSource(const FbxProperty& property) {
    return static_cast<FbxNode*>(property.GetSrcObjectOfClass(FbxNode::ClassId));
}

}  // namespace

FbxCluster* FbxCluster::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxCluster*>(FbxCreateInManager(ClassId, manager, name));
}

FbxCluster* FbxCluster::Create(FbxObject* container, const char* name) {
    return static_cast<FbxCluster*>(FbxCreateInContainer(ClassId, container, name));
}

FbxObject* FbxCluster::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxCluster>(manager, name, from);
}

FbxCluster::FbxCluster(FbxManager* manager, const char* name)
    : FbxSubDeformer(manager, name), mLinkMode(eAdditive), mTransformParentSet(false) {}

FbxCluster::~FbxCluster() = default;

// The base class goes first because Reset works on the root property and its connections.
void FbxCluster::Construct(const FbxObject* from) {
    FbxSubDeformer::Construct(from);
    Reset();
}

void FbxCluster::ConstructProperties(bool forceSet) {
    FbxSubDeformer::ConstructProperties(forceSet);
    SrcModelReference =
        FbxTypedProperty::Init(this, "SrcModelReference", FbxDataTypeObject, nullptr, kFbxTypeUndefined, forceSet, 0);
}

void FbxCluster::GetTypeFlags(FbxStringList& flags) const { (void)flags.Add("SubDeformer"); }  // void interface: short when memory runs out

void FbxCluster::SetLink(FbxNode* node) {
    if (!node) return;
    (void)mRootProperty.ConnectSrcObject(node);  // void setter: a refused link leaves it unset
    mLinkName = node->GetName();
}

FbxNode* FbxCluster::GetLink() const { return FirstNodeSource(mRootProperty); }

void FbxCluster::SetSrcModelReference(FbxNode* node) {
    // NotifyBeginSet can refuse the change, in which case the existing connections stay as they
    // are.
    if (SrcModelReference.IsValid() && SrcModelReference.NotifyBeginSet()) {
        SrcModelReference.DisconnectAllSrcObject();
        // A null node stops here, after the old sources are gone: the property ends up empty and
        // its inherit type is untouched.
        if (node && SrcModelReference.ConnectSrcObject(node)) {
            SrcModelReference.SetValueInheritType(eFbxOverride);
            SrcModelReference.NotifySetDone();
        }
    }
    mAssociateModelName = node ? node->GetName() : "";
}

FbxNode* FbxCluster::GetSrcModelReference() const {
    if (!SrcModelReference.IsValid()) return nullptr;
    SrcModelReference.NotifyGet();
    // Source 0 is fetched without a class filter, so the checked cast is needed to get null for an
    // object that is not a node.
    return FbxCast<FbxNode>(SrcModelReference.GetSrcObject(0));
}

void FbxCluster::SetUserData(const char* id, const char* value) {
    mUserDataId = id ? id : "";
    mUserDataValue = value ? value : "";
}

const char* FbxCluster::GetUserDataById(const char* id) const {
    // The null test guards the comparison. With "Bone" stored, asking for "bone" gives the value.
    // The pointer refers to this cluster's own string, so use it before the user data changes.
    return id && mUserDataId.CompareNoCase(id) == 0 ? mUserDataValue.Buffer() : "";
}

void FbxCluster::AddControlPointIndex(int index, double weight) {
    if (index < 0) return;
    // Entry i of one array belongs to entry i of the other, so room is secured in both before
    // either grows. If the second reservation fails, neither count has changed.
    if (!FbxReserveOneMore(mIndices) || !FbxReserveOneMore(mWeights)) return;
    (void)mIndices.Add(index);  // room reserved above
    (void)mWeights.Add(weight);  // room reserved above
}

// Both arrays go through one call so that their lengths stay equal.
bool FbxCluster::SetControlPointIWCount(int count) { return FbxResizeIndicesAndWeights(mIndices, mWeights, count); }

void FbxCluster::SetTransformMatrix(const FbxAffineMatrix& matrix) { mTransform = FbxMatrix(matrix); }
void FbxCluster::SetTransformLinkMatrix(const FbxAffineMatrix& matrix) { mTransformLink = FbxMatrix(matrix); }
void FbxCluster::SetTransformAssociateModelMatrix(const FbxAffineMatrix& matrix) {
    mTransformAssociateModel = FbxMatrix(matrix);
}
void FbxCluster::SetTransformParentMatrix(const FbxAffineMatrix& matrix) {
    mTransformParent = FbxMatrix(matrix);
    // An identity parent matrix can be a real value, so this flag tells an explicit one from the
    // default left by Reset.
    mTransformParentSet = true;
}

FbxAffineMatrix& FbxCluster::GetTransformMatrix(FbxAffineMatrix& out) const { return ReadTRS(mTransform, out); }
FbxAffineMatrix& FbxCluster::GetTransformLinkMatrix(FbxAffineMatrix& out) const {
    return ReadTRS(mTransformLink, out);
}
FbxAffineMatrix& FbxCluster::GetTransformAssociateModelMatrix(FbxAffineMatrix& out) const {
    return ReadTRS(mTransformAssociateModel, out);
}
FbxAffineMatrix& FbxCluster::GetTransformParentMatrix(FbxAffineMatrix& out) const {
    return ReadTRS(mTransformParent, out);
}

void FbxCluster::Reset() {
    mUserDataId = "";
    mUserDataValue = "";
    mLinkMode = eAdditive;
    mTransform.SetIdentity();
    mTransformLink.SetIdentity();
    mTransformAssociateModel.SetIdentity();
    mTransformParent.SetIdentity();
    mTransformParentSet = false;
    mIndices.Clear();
    mWeights.Clear();
    mLinkName = "";
    mAssociateModelName = "";
    // The link is found through its connection, so clearing mLinkName above does not affect this
    // step.
    if (FbxNode* link = GetLink()) mRootProperty.DisconnectSrcObject(link);
    if (SrcModelReference.IsValid() && SrcModelReference.NotifyBeginSet()) SrcModelReference.DisconnectAllSrcObject();
}

FbxObject& FbxCluster::Copy(const FbxObject& other) {
    // Copying onto itself must stop here, since Reset would erase the source before it is read.
    if (!IsDistinctSameClass(&other)) return *this;
    const FbxCluster& source = static_cast<const FbxCluster&>(other);
    Reset();
    FbxSubDeformer::Copy(other);
    // Connects the same node the source uses, not a duplicate, and takes that node's current name
    // rather than the source's cached one.
    if (FbxNode* link = source.GetLink()) SetLink(link);
    SetSrcModelReference(FbxCast<FbxNode>(source.SrcModelReference.IsValid()
                                              ? source.SrcModelReference.GetSrcObject(0)
                                              : nullptr));
    // These assignments must follow Reset, which would otherwise blank them again.
    mUserDataId = source.mUserDataId;
    mUserDataValue = source.mUserDataValue;
    mLinkMode = source.mLinkMode;
    mTransform = source.mTransform;
    mTransformLink = source.mTransformLink;
    mTransformAssociateModel = source.mTransformAssociateModel;
    mTransformParent = source.mTransformParent;
    mTransformParentSet = source.mTransformParentSet;
    // Each array is copied only when it got its room; else it stays empty.
    if (mIndices.Resize(source.mIndices.GetCount()))
        for (int i = 0; i < mIndices.GetCount(); ++i) mIndices[i] = source.mIndices[i];
    if (mWeights.Resize(source.mWeights.GetCount()))
        for (int i = 0; i < mWeights.GetCount(); ++i) mWeights[i] = source.mWeights[i];
    return *this;
}

FbxCluster* FbxCastToCluster(FbxObject* object) { return FbxCast<FbxCluster>(object); }

}  // namespace orvan
