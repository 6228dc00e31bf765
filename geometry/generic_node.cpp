/*
 * Creates generic nodes through the manager by class id, with or without a container, and reports
 * their type flag.
 */
#include "geometry/generic_node.h"

#include "core/string_list.h"
#include "scene/manager.h"

namespace orvan {

FbxClassId FbxGenericNode::ClassId;

FbxGenericNode* FbxGenericNode::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxGenericNode*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

// The manager is taken from the container, so a container without one gives null just as a null
// container does.
FbxGenericNode* FbxGenericNode::Create(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    // The container is passed on as a third argument, which the overload taking a manager leaves
    // out.
    return static_cast<FbxGenericNode*>(
        container->GetManager()->CreateObjectOfClass(ClassId, name, container));
}

FbxObject* FbxGenericNode::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxGenericNode>(manager, name, from);
}

FbxGenericNode* FbxGenericNode::AllocateBare(FbxManager& manager, const char* name) {
    return FbxAllocateBareObject<FbxGenericNode>(manager, name);
}

FbxGenericNode::FbxGenericNode(FbxManager* manager, const char* name) : FbxObject(manager, name) {}

FbxGenericNode::~FbxGenericNode() = default;

void FbxGenericNode::GetTypeFlags(FbxStringList& flags) const {
    (void)flags.Add("GenericNode");  // void interface: short when memory runs out
}

}  // namespace orvan
