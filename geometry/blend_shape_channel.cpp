#include "geometry/blend_shape_channel.h"

#include "geometry/shape.h"
#include "object/criteria.h"
#include "object/typed_property.h"
#include "scene/data_type_registry.h"
#include "scene/manager.h"

namespace orvan {

FbxClassId FbxBlendShapeChannel::ClassId;

FbxBlendShapeChannel* FbxBlendShapeChannel::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxBlendShapeChannel*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxObject* FbxBlendShapeChannel::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxBlendShapeChannel>(manager, name, from);
}

void FbxBlendShapeChannel::ConstructProperties(bool forceSet) {
    FbxSubDeformer::ConstructProperties(forceSet);
    DeformPercent = FbxTypedProperty::InitDouble(this, "DeformPercent", FbxDataTypeNumber, 0.0, forceSet,
                                                 kFbxPropertyAnimatable);
}

bool FbxBlendShapeChannel::AddTargetShape(FbxShape* shape, double fullWeight) {
    // The weight is reserved first and kept only with the connection, so
    // target i always owns weight i.
    if (!shape || !mFullWeights.Reserve(mFullWeights.GetCount() + 1)) return false;
    if (!mRootProperty.ConnectSrcObject(shape)) return false;
    mFullWeights.Add(fullWeight);
    return true;
}

int FbxBlendShapeChannel::GetTargetShapeCount() const {
    return mRootProperty.GetSrcObjectCountByCriteria(FbxCriteria::ObjectType(FbxShape::ClassId));
}

FbxShape* FbxBlendShapeChannel::GetTargetShape(int index) const {
    if (index < 0 || index >= GetTargetShapeCount()) return nullptr;
    return static_cast<FbxShape*>(mRootProperty.GetSrcObjectOfClass(FbxShape::ClassId, index));
}

}  // namespace orvan
