/*
 * Creates node attributes through the manager, gives each one a colour, and finds the nodes that
 * carry it by searching the destinations of its root property. Both Create forms pass ClassId to
 * CreateOfClass, so the class must be bound before either is used; Allocate is the function handed
 * over at that binding.
 */
#include "nodes/node_attribute.h"

#include "nodes/node.h"
#include "object/criteria.h"
#include "object/typed_property.h"
#include "scene/class_registry.h"
#include "scene/data_type_registry.h"
#include "scene/manager.h"

namespace orvan {

FbxClassId FbxNodeAttribute::ClassId;

FbxObject* FbxNodeAttribute::CreateOfClass(const FbxClassId& classId, FbxManager* manager, const char* name) {
    return manager ? manager->CreateObjectOfClass(classId, name) : nullptr;
}

FbxObject* FbxNodeAttribute::CreateOfClass(const FbxClassId& classId, FbxObject* container,
                                           const char* name) {
    // The container supplies the manager, so one without a manager cannot create anything.
    if (!container || !container->GetManager()) return nullptr;
    return container->GetManager()->CreateObjectOfClass(classId, name, container);
}

FbxNodeAttribute* FbxNodeAttribute::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxNodeAttribute*>(CreateOfClass(ClassId, manager, name));
}

FbxNodeAttribute* FbxNodeAttribute::Create(FbxObject* container, const char* name) {
    return static_cast<FbxNodeAttribute*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxNodeAttribute::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxNodeAttribute>(manager, name, from);
}

FbxNodeAttribute::FbxNodeAttribute(FbxManager* manager, const char* name) : FbxObject(manager, name) {}

FbxNodeAttribute::~FbxNodeAttribute() = default;

void FbxNodeAttribute::ConstructProperties(bool forceSet) {
    FbxObject::ConstructProperties(forceSet);
    FbxDouble3 grey;
    grey.Set(0.8, 0.8, 0.8);
    // `forceSet` is passed on unchanged, to the base class first and then to this property.
    Color = FbxTypedProperty::InitDouble3(this, "Color", FbxDataTypeColor, grey, forceSet);
}

int FbxNodeAttribute::GetNodeCount() const {
    return mRootProperty.GetDstObjectCountByCriteria(FbxCriteria::ObjectType(FbxNode::ClassId));
}

FbxNode* FbxNodeAttribute::GetNode(int index) const {
    if (index < 0 || index >= GetNodeCount()) return nullptr;
    // Counting and fetching use the same criterion, so the range check fits the index and the cast
    // to FbxNode holds.
    FbxObject* node = mRootProperty.GetDstObjectByCriteria(FbxCriteria::ObjectType(FbxNode::ClassId), index);
    return static_cast<FbxNode*>(node);
}

}  // namespace orvan
