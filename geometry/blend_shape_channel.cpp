/*
 * Holds the target shapes of a channel together with the full weight of each. The shapes are
 * source connections of the root property while the weights sit in an array, and the two are
 * matched by index alone, so adding, removing and clearing here change both sides. Counts come
 * from the connections, not from the array. Copying and cloning begin with a reset, copy the base
 * part and then rebuild the pairs one at a time.
 */
#include "geometry/blend_shape_channel.h"

#include "core/string_list.h"
#include "geometry/blend_shape.h"
#include "geometry/deformer.h"
#include "geometry/shape.h"
#include "object/clone_manager.h"
#include "object/criteria.h"
#include "object/typed_property.h"
#include "scene/data_type_registry.h"
#include "scene/manager.h"

namespace orvan {

FbxClassId FbxBlendShapeChannel::ClassId;

FbxBlendShapeChannel* FbxBlendShapeChannel::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxBlendShapeChannel*>(FbxCreateInManager(ClassId, manager, name));
}

FbxBlendShapeChannel* FbxBlendShapeChannel::Create(FbxObject* container, const char* name) {
    return static_cast<FbxBlendShapeChannel*>(FbxCreateInContainer(ClassId, container, name));
}

FbxObject* FbxBlendShapeChannel::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxBlendShapeChannel>(manager, name, from);
}

void FbxBlendShapeChannel::Construct(const FbxObject* from) {
    FbxSubDeformer::Construct(from);
    Reset();
}

void FbxBlendShapeChannel::ConstructProperties(bool forceSet) {
    FbxSubDeformer::ConstructProperties(forceSet);
    DeformPercent = FbxTypedProperty::InitDouble(this, "DeformPercent", FbxDataTypeNumber, 0.0, forceSet,
                                                 kFbxPropertyAnimatable);
}

void FbxBlendShapeChannel::GetTypeFlags(FbxStringList& flags) const { (void)flags.Add("SubDeformer"); }  // void interface: short when memory runs out

FbxObject& FbxBlendShapeChannel::Copy(const FbxObject& other) {
    if (!IsDistinctSameClass(&other)) return *this;
    const FbxBlendShapeChannel& source = static_cast<const FbxBlendShapeChannel&>(other);
    Reset();
    FbxSubDeformer::Copy(other);
    // Has to come after Reset, which puts the percentage back to 0.
    DeformPercent.Set(source.DeformPercent.Get());
    for (int i = 0; i < source.GetTargetShapeCount(); ++i) {
        // The lookup can come back empty when memory runs out mid-loop.
        const FbxShape* from = source.GetTargetShape(i);
        if (!from) continue;
        FbxShape* shape = FbxShape::Create(GetManager(), "");
        if (!shape) continue;
        // The flag keeps the new shape from joining the source's channel.
        shape->SetObjectFlags(kDerivedFlag, true);
        shape->Copy(*from);
        shape->SetObjectFlags(kDerivedFlag, false);
        // The weight is read at the source's index, not at the number copied so far. If shape 1 of
        // three cannot be made, shape 2 still brings weight 2 and both land at index 1 here.
        if (!AddTargetShape(shape, source.mFullWeights[i])) shape->Destroy();
    }
    return *this;
}

FbxObject* FbxBlendShapeChannel::Clone(int cloneType, FbxObject* container, FbxObjectMap* cloneSet) const {
    if (cloneType != 0) return FbxSubDeformer::Clone(cloneType, container, cloneSet);
    FbxManager* manager = GetManager();
    FbxObject* made = manager ? manager->CreateObjectOfClass(GetRuntimeClassId(), GetName(), container) : nullptr;
    FbxBlendShapeChannel* clone = FbxCast<FbxBlendShapeChannel>(made);
    if (!clone) {
        if (made) made->Destroy();
        return nullptr;
    }
    clone->Reset();
    // Only the base part is copied; this class's Copy would add its own duplicates of the shapes
    // before the loop clones them.
    clone->FbxSubDeformer::Copy(*this);
    for (int i = 0; i < GetTargetShapeCount(); ++i) {
        FbxShape* shape = GetTargetShape(i);
        if (!shape) continue;  // the lookup failed for want of memory
        FbxObject* shapeMade = shape->Clone(0, container, cloneSet);
        FbxShape* shapeClone = FbxCast<FbxShape>(shapeMade);
        // Each target arrives with its own weight, so a target that could
        // not be cloned leaves no weight behind.
        if (!shapeClone || !clone->AddTargetShape(shapeClone, mFullWeights[i])) {
            // Reached when nothing was made, when the result is no FbxShape, or when the
            // connection was refused. Testing shapeMade rather than shapeClone also frees an
            // object of the wrong class.
            if (shapeMade) shapeMade->Destroy();
            continue;
        }
        if (cloneSet) {
            FbxCloneEntry entry(2, 1, 0);
            entry.mClone = shapeClone;
            cloneSet->Insert(shape, entry);
        }
    }
    clone->DeformPercent.Set(DeformPercent.Get());
    return clone;
}

bool FbxBlendShapeChannel::AddTargetShape(FbxShape* shape, double fullWeight) {
    // The weight's room is had first and the weight kept only with the
    // connection, so target i always owns weight i.
    if (!shape || !FbxReserveOneMore(mFullWeights)) return false;
    // A refused connection leaves the weights as they were, with at most some spare room.
    if (!mRootProperty.ConnectSrcObject(shape)) return false;
    (void)mFullWeights.Add(fullWeight);  // room reserved above
    return true;
}

FbxShape* FbxBlendShapeChannel::RemoveTargetShape(FbxShape* shape) {
    // The index is looked up while the shape is still connected, since it could not be found
    // afterwards; a null shape gives -1. With weights 25, 50 and 100, removing the second shape
    // leaves 25 and 100, and the third shape moves down to index 1 with its weight.
    const int index = GetTargetShapeIndex(shape);
    if (index < 0 || !mRootProperty.DisconnectSrcObject(shape)) return nullptr;
    mFullWeights.RemoveAt(index);
    return shape;
}

int FbxBlendShapeChannel::GetTargetShapeCount() const {
    return mRootProperty.GetSrcObjectCountByCriteria(FbxCriteria::ObjectType(FbxShape::ClassId));
}

FbxShape* FbxBlendShapeChannel::GetTargetShape(int index) const {
    if (index < 0 || index >= GetTargetShapeCount()) return nullptr;
    return static_cast<FbxShape*>(mRootProperty.GetSrcObjectOfClass(FbxShape::ClassId, index));
}

// Compares by identity. A lookup that comes back null cannot match, because the shape sought is
// known not to be null by then.
int FbxBlendShapeChannel::GetTargetShapeIndex(const FbxShape* shape) const {
    if (!shape) return -1;
    const int count = GetTargetShapeCount();
    for (int i = 0; i < count; ++i)
        if (GetTargetShape(i) == shape) return i;
    return -1;
}

bool FbxBlendShapeChannel::SetBlendShapeDeformer(FbxBlendShape* blendShape) {
    return FbxReplaceDestination(this, GetBlendShapeDeformer(), blendShape);
}

FbxBlendShape* FbxBlendShapeChannel::GetBlendShapeDeformer() const {
    return static_cast<FbxBlendShape*>(mRootProperty.GetDstObjectOfClass(FbxBlendShape::ClassId));
}

void FbxBlendShapeChannel::Reset() {
    // The test lets Reset run while the property is not valid; weights and connections are cleared
    // either way.
    if (DeformPercent.IsValid()) DeformPercent.Set(0.0);
    mFullWeights.Clear();
    // Goes together with clearing the weights: shapes left connected would have no weight at their
    // index. The shapes are only disconnected here, not destroyed.
    mRootProperty.DisconnectAllSrcObjectByCriteria(FbxCriteria::ObjectType(FbxShape::ClassId));
}

}  // namespace orvan
