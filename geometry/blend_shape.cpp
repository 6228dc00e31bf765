#include "geometry/blend_shape.h"

#include "geometry/blend_shape_channel.h"
#include "object/criteria.h"
#include "scene/manager.h"

namespace orvan {

FbxClassId FbxBlendShape::ClassId;

FbxBlendShape* FbxBlendShape::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxBlendShape*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxObject* FbxBlendShape::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxBlendShape>(manager, name, from);
}

bool FbxBlendShape::AddBlendShapeChannel(FbxBlendShapeChannel* channel) {
    return channel && mRootProperty.ConnectSrcObject(channel);
}

int FbxBlendShape::GetBlendShapeChannelCount() const {
    return mRootProperty.GetSrcObjectCountByCriteria(FbxCriteria::ObjectType(FbxBlendShapeChannel::ClassId));
}

FbxBlendShapeChannel* FbxBlendShape::GetBlendShapeChannel(int index) const {
    if (index < 0 || index >= GetBlendShapeChannelCount()) return nullptr;
    return static_cast<FbxBlendShapeChannel*>(mRootProperty.GetSrcObjectOfClass(FbxBlendShapeChannel::ClassId, index));
}

}  // namespace orvan
