/*
 * Creates shapes through the manager's class-based factory and finds the blend-shape channel a
 * shape belongs to by following the destination connections of its root property.
 */
#include "geometry/shape.h"

#include "geometry/blend_shape_channel.h"
#include "scene/manager.h"

namespace orvan {

FbxClassId FbxShape::ClassId;

FbxShape* FbxShape::Create(FbxManager* manager, const char* name) {
    // A null manager gives null here instead of a call through it.
    return manager ? static_cast<FbxShape*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxObject* FbxShape::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxShape>(manager, name, from);
}

FbxBlendShapeChannel* FbxShape::GetBlendShapeChannel() const {
    return static_cast<FbxBlendShapeChannel*>(mRootProperty.GetDstObjectOfClass(FbxBlendShapeChannel::ClassId));
}

}  // namespace orvan
