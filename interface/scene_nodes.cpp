// Scene building through the C interface: nodes, local transforms and
// skeleton limbs.
#include "OrvanFbxExporter.h"
#include "core/matrix.h"
#include "core/vector.h"
#include "interface/handles.h"
#include "nodes/node.h"
#include "nodes/node_pivots.h"
#include "nodes/node_transform_cache.h"
#include "nodes/skeleton.h"
#include "scene/scene.h"

namespace orvan {
namespace {

// The parent a creator hangs its node under: the scene's root for null,
// otherwise a node the host was given. Null after a refusal line.
FbxNode* ParentOrRoot(FbxScene* scene, OrvanFbxNode* parent, const char* function) {
    if (!parent) return scene->GetRootNode();
    return CheckHandle<FbxNode>(parent, function);
}

// A limb-node skeleton of size 1 named `name`; null when it cannot be made
// whole.
FbxSkeleton* CreateLimbSkeleton(FbxScene* scene, const char* name) {
    FbxSkeleton* skeleton = FbxSkeleton::Create(scene, name);
    if (!skeleton) return nullptr;
    skeleton->SetSkeletonType(eFbxSkeletonLimbNode);
    if (!skeleton->Size.Set(1.0)) {
        skeleton->Destroy();
        return nullptr;
    }
    return skeleton;
}

// Creates a node named `name` in the scene, with `attribute` when given,
// under `parent`, and records it as given out. On any failure everything made
// here, the attribute included, is destroyed again and null answered.
FbxNode* CreateChildNode(FbxScene* scene, FbxNode* parent, const char* name, FbxNodeAttribute* attribute) {
    FbxNode* node = FbxNode::Create(scene, name);
    bool whole = node != nullptr;
    if (whole && attribute) {
        (void)node->SetNodeAttribute(attribute);  // its answer is the former attribute; none here
        whole = node->GetNodeAttribute() == attribute;
    }
    whole = whole && RememberHandle(node) && parent->AddChild(node);
    if (whole) return node;
    // A node takes the attribute only it carries with it when it goes.
    const bool attached = node && attribute && node->GetNodeAttribute() == attribute;
    if (node) node->Destroy();
    if (attribute && !attached) attribute->Destroy();
    return nullptr;
}

}  // namespace
}  // namespace orvan

using namespace orvan;

ORVAN_API OrvanFbxNode* ORVAN_CALL OrvanFbxExporter_CreateNode(OrvanFbxNode* parent, const char* name) {
    const char* const function = "CreateNode";
    FbxScene* scene = CheckContextScene(function);
    if (!scene || !CheckName(name, function)) return nullptr;
    FbxNode* parentNode = ParentOrRoot(scene, parent, function);
    if (!parentNode) return nullptr;
    return ToHandle<OrvanFbxNode>(CreateChildNode(scene, parentNode, name, nullptr));
}

ORVAN_API OrvanFbxNode* ORVAN_CALL OrvanFbxExporter_SkeletonCreateRoot(const char* name) {
    const char* const function = "SkeletonCreateRoot";
    FbxScene* scene = CheckContextScene(function);
    if (!scene || !CheckName(name, function)) return nullptr;
    // The top of a skeleton is a plain node: its limbs carry the attributes.
    return ToHandle<OrvanFbxNode>(CreateChildNode(scene, scene->GetRootNode(), name, nullptr));
}

ORVAN_API OrvanFbxNode* ORVAN_CALL OrvanFbxExporter_SkeletonCreateLimb(OrvanFbxNode* parent,
                                                                       const char* name) {
    const char* const function = "SkeletonCreateLimb";
    FbxScene* scene = CheckContextScene(function);
    if (!scene || !CheckName(name, function)) return nullptr;
    FbxNode* parentNode = ParentOrRoot(scene, parent, function);
    if (!parentNode) return nullptr;
    FbxSkeleton* skeleton = CreateLimbSkeleton(scene, name);
    if (!skeleton) return nullptr;
    return ToHandle<OrvanFbxNode>(CreateChildNode(scene, parentNode, name, skeleton));
}

ORVAN_API OrvanFbxNodeAttribute* ORVAN_CALL OrvanFbxExporter_MakeNodeSkeleton(OrvanFbxNode* node) {
    const char* const function = "MakeNodeSkeleton";
    FbxScene* scene = CheckContextScene(function);
    FbxNode* target = scene ? CheckHandle<FbxNode>(node, function) : nullptr;
    if (!target) return nullptr;
    // The attribute that will come back is recorded before anything changes,
    // so that running out of memory leaves the node as it was.
    FbxNodeAttribute* former = target->GetNodeAttribute();
    if (former && !RememberHandle(former)) return nullptr;
    FbxSkeleton* skeleton = CreateLimbSkeleton(scene, target->GetName());
    if (!skeleton) return nullptr;
    FbxNodeAttribute* detached = target->SetNodeAttribute(skeleton);
    if (target->GetNodeAttribute() != skeleton) {
        skeleton->Destroy();
        return nullptr;
    }
    // The other attributes the node held went with the call; their handles
    // left the table as they were destroyed.
    return ToHandle<OrvanFbxNodeAttribute>(detached);
}

ORVAN_API void ORVAN_CALL OrvanFbxExporter_NodeSetLocal(OrvanFbxNode* node, double rx, double ry, double rz,
                                                        double tx, double ty, double tz, double sx, double sy,
                                                        double sz) {
    const char* const function = "NodeSetLocal";
    FbxNode* target = CheckHandle<FbxNode>(node, function);
    const double values[] = {rx, ry, rz, tx, ty, tz, sx, sy, sz};
    if (!target || !CheckFinite(values, 9, function)) return;

    // The host turns about the parent's fixed axes Z, then X, then Y; the
    // node keeps XYZ angles, so the rotation is rebuilt and decomposed.
    const FbxVector4 noTranslation(0.0, 0.0, 0.0, 0.0);
    const FbxVector4 unitScaling(1.0, 1.0, 1.0, 1.0);
    FbxMatrix aboutX, aboutY, aboutZ;
    aboutX.SetTRS(noTranslation, FbxVector4(rx, 0.0, 0.0, 1.0), unitScaling);
    aboutY.SetTRS(noTranslation, FbxVector4(0.0, ry, 0.0, 1.0), unitScaling);
    aboutZ.SetTRS(noTranslation, FbxVector4(0.0, 0.0, rz, 1.0), unitScaling);
    const FbxMatrix rotation = aboutY.Multiply(aboutX).Multiply(aboutZ);
    FbxVector4 translation, angles, shearing, scaling;
    double sign = 1.0;
    rotation.DecomposeToEuler(translation, angles, shearing, scaling, sign);

    target->SetInheritType(eFbxInheritRSrs);
    // A property that refuses a value keeps its old one; the C interface has
    // no result to report that with.
    (void)target->LclRotation.Set(FbxDouble3{{angles[0], angles[1], angles[2]}});
    (void)target->LclTranslation.Set(FbxDouble3{{tx, ty, tz}});
    (void)target->LclScaling.Set(FbxDouble3{{sx, sy, sz}});
}

ORVAN_API void ORVAN_CALL OrvanFbxExporter_NodeSetPreRotation(OrvanFbxNode* node, double x, double y,
                                                              double z) {
    const char* const function = "NodeSetPreRotation";
    FbxNode* target = CheckHandle<FbxNode>(node, function);
    const double values[] = {x, y, z};
    if (!target || !CheckFinite(values, 3, function)) return;
    const FbxVector4 preRotation(x, y, z, 1.0);
    target->SetPreRotation(eFbxSourcePivot, preRotation);
    target->SetPreRotation(eFbxDestinationPivot, preRotation);
    // Switched on, since readers that honour the switch would otherwise give
    // the joint another rest pose than those that do not.
    target->SetRotationActive(true);
}

ORVAN_API void ORVAN_CALL OrvanFbxExporter_UpdateTransformation(OrvanFbxNode* node) {
    FbxNode* target = CheckHandle<FbxNode>(node, "UpdateTransformation");
    if (target) target->SetInheritType(eFbxInheritRSrs);
}

ORVAN_API const char* ORVAN_CALL OrvanFbxExporter_NodeGetName(OrvanFbxObject* object) {
    const FbxObject* named = CheckObjectHandle(object, "NodeGetName");
    return named ? named->GetName() : "";
}

ORVAN_API const char* ORVAN_CALL OrvanFbxExporter_NodeGetClassId(void) {
    // The class registry lives with the context; without one there is no
    // class to name.
    return CheckContextScene("NodeGetClassId") ? FbxNode::ClassId.GetName() : "";
}
