/*
 * Binds the node class and the attribute classes by handing the class registry, for each one, its
 * class constant, the address of its ClassId and its Allocate function.
 */
#include "nodes/marker.h"
#include "nodes/node.h"
#include "nodes/node_attribute.h"
#include "nodes/null.h"
#include "nodes/skeleton.h"
#include "scene/class_registry.h"

namespace orvan {

void FbxBindNodeClasses() {
    FbxBindKitClass(kFbxClassNode, &FbxNode::ClassId, &FbxNode::Allocate);
    FbxBindKitClass(kFbxClassNodeAttribute, &FbxNodeAttribute::ClassId, &FbxNodeAttribute::Allocate);
    FbxBindKitClass(kFbxClassNull, &FbxNull::ClassId, &FbxNull::Allocate);
    FbxBindKitClass(kFbxClassMarker, &FbxMarker::ClassId, &FbxMarker::Allocate);
    FbxBindKitClass(kFbxClassSkeleton, &FbxSkeleton::ClassId, &FbxSkeleton::Allocate);
}

}  // namespace orvan
