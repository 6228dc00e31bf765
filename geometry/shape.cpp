#include "geometry/shape.h"

#include "core/string_list.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/deformer.h"
#include "object/clone_manager.h"
#include "scene/manager.h"

namespace orvan {

FbxClassId FbxShape::ClassId;

FbxShape* FbxShape::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxShape*>(FbxCreateInManager(ClassId, manager, name));
}

FbxShape* FbxShape::Create(FbxObject* container, const char* name) {
    return static_cast<FbxShape*>(FbxCreateInContainer(ClassId, container, name));
}

FbxObject* FbxShape::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxShape>(manager, name, from);
}

FbxShape::~FbxShape() = default;

void FbxShape::GetTypeFlags(FbxStringList& flags) const { (void)flags.Add("Shape"); }  // void interface: short when memory runs out

FbxObject& FbxShape::Copy(const FbxObject& other) {
    if (!IsDistinctSameClass(&other)) return *this;
    const FbxShape& source = static_cast<const FbxShape&>(other);
    Reset();
    FbxGeometryBase::Copy(other);
    if (!GetObjectFlags(kDerivedFlag)) {
        if (FbxBlendShapeChannel* channel = source.GetBlendShapeChannel()) {
            const int index = channel->GetTargetShapeIndex(&source);
            const double* weights = channel->GetTargetShapeFullWeights();
            JoinChannel(channel, index >= 0 && weights ? weights[index] : 100.0);
        }
    }
    if (mIndices.Resize(source.mIndices.GetCount()))
        for (int i = 0; i < mIndices.GetCount(); ++i) mIndices[i] = source.mIndices[i];
    return *this;
}

FbxObject* FbxShape::Clone(int cloneType, FbxObject* container, FbxObjectMap* cloneSet) const {
    if (cloneType != 0) return FbxGeometryBase::Clone(cloneType, container, cloneSet);
    // Copied as derived, so that the clone joins no channel.
    auto* clone = static_cast<FbxShape*>(FbxCreateCopyForClone(*this, ClassId, container, true));
    if (!clone) return nullptr;
    if (cloneSet) {
        FbxCloneEntry entry(2, 1, 0);
        entry.mClone = clone;
        cloneSet->Insert(const_cast<FbxShape*>(this), entry);
    }
    return clone;
}

bool FbxShape::JoinChannel(FbxBlendShapeChannel* channel, double fullWeight) {
    FbxBlendShapeChannel* current = GetBlendShapeChannel();
    if (channel == current) return true;
    // Through the channel's own operations, so that each channel keeps one
    // full weight per target.
    if (current) current->RemoveTargetShape(this);
    return !channel || channel->AddTargetShape(this, fullWeight);
}

bool FbxShape::SetBlendShapeChannel(FbxBlendShapeChannel* channel) { return JoinChannel(channel, 100.0); }

FbxBlendShapeChannel* FbxShape::GetBlendShapeChannel() const {
    return static_cast<FbxBlendShapeChannel*>(
        mRootProperty.GetDstObjectOfClass(FbxBlendShapeChannel::ClassId));
}

FbxGeometry* FbxShape::GetBaseGeometry() const {
    FbxBlendShapeChannel* channel = GetBlendShapeChannel();
    FbxBlendShape* blendShape = channel ? channel->GetBlendShapeDeformer() : nullptr;
    return blendShape ? blendShape->GetGeometry() : nullptr;
}

void FbxShape::AddControlPointIndex(int index) {
    if (index >= 0) (void)mIndices.Add(index);  // void interface: short when memory runs out
}

}  // namespace orvan
