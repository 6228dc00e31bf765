/*
 * Implements the scene node: its place in the tree, its attributes, materials and targets, and
 * access to its evaluated transform. Children, attributes and materials are all sources of the
 * node's root property and are told apart by class criteria. Transform settings are properties,
 * some of them mirrored in a transform cache. Evaluation is handed to the scene's evaluator or,
 * outside a scene, to the manager's default one. Setting a property, changing the parent or a
 * target, and destroying the node therefore invalidate what the evaluator holds. Walks over whole
 * subtrees keep a pending list instead of recursing.
 */
#include "nodes/node.h"

#include <cstring>

#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_evaluator.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/alloc.h"
#include "core/string_list.h"
#include "geometry/character.h"
#include "geometry/geometry.h"
#include "geometry/mesh.h"
#include "geometry/nurbs.h"
#include "geometry/nurbs_curve.h"
#include "geometry/nurbs_surface.h"
#include "geometry/patch.h"
#include "geometry/pose.h"
#include "geometry/trim_nurbs_surface.h"
#include "io/status.h"
#include "nodes/cached_effect.h"
#include "nodes/camera.h"
#include "nodes/camera_stereo.h"
#include "nodes/camera_switcher.h"
#include "nodes/light.h"
#include "nodes/line.h"
#include "nodes/lod_group.h"
#include "nodes/marker.h"
#include "nodes/null.h"
#include "nodes/optical_reference.h"
#include "nodes/skeleton.h"
#include "nodes/sub_div.h"
#include "object/criteria.h"
#include "object/typed_property.h"
#include "scene/class_registry.h"
#include "scene/data_type_registry.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "shading/surface_material.h"

namespace orvan {

namespace {

// The criteria split the mixed source list of the root property into kinds, and an index counts
// within one kind only. With the sources child A, mesh, child B, child index 1 is B and attribute
// index 0 is the mesh.
FbxCriteria NodeCriteria() {
    return FbxCriteria::ObjectType(FbxNode::ClassId);
}
FbxCriteria AttributeCriteria() {
    return FbxCriteria::ObjectType(FbxNodeAttribute::ClassId);
}
FbxCriteria MaterialCriteria() {
    return FbxCriteria::ObjectType(FbxGetKitClassId(kFbxClassSurfaceMaterial));
}

FbxDouble3 Triple(double x, double y, double z) {
    FbxDouble3 value;
    value.Set(x, y, z);
    return value;
}

}  // namespace

FbxClassId FbxNode::ClassId;

// Null when the container is null or has no manager, since the manager is what creates the object.
FbxNode* FbxNode::Create(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    return static_cast<FbxNode*>(container->GetManager()->CreateObjectOfClass(ClassId, name, container));
}

FbxNode* FbxNode::CreateInManager(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxNode*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxObject* FbxNode::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxNode>(manager, name, from);
}

FbxNode::FbxNode(FbxManager* manager, const char* name)
    : FbxObject(manager, name),
      mCullingType(eCullingOff),
      mOldVersion(0),
      mPostTargetRotation(0.0, 0.0, 0.0, 0.0),
      mTargetUpVector(0.0, 0.0, 0.0, 0.0),
      mShadingMode(eHardShading) {}

// The node owns the strings in mChildNames. Destruct has its own call to free them; the list is
// emptied each time, so a second call finds nothing to delete.
FbxNode::~FbxNode() {
    mChildNames.DeleteAndClear();
}

void FbxNode::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    mCullingType = eCullingOff;
    mOldVersion = 0;
    mShadingMode = eHardShading;
    // A node constructed from another one skips this block, so the pivots and visibility it got
    // from the base construction are not overwritten with defaults.
    if (!from) {
        mPivots.Reset();
        if (Visibility.IsValid()) Visibility.Set(1.0);
    }
    mShadingMode = eLightShading;
}

void FbxNode::ConstructProperties(bool forceSet) {
    FbxObject::ConstructProperties(forceSet);
    // The label arrays give the enum values their names by position, so default 0 means "OFF",
    // "Euler XYZ" and "RrSs". The count passed to InitEnum (5, 7 and 3) must follow the length of
    // its array.
    static const char* const kInterpolations[] = {"OFF", "Classic", "Auto", "Slerp", "Squad"};
    static const char* const kOrders[] = {"Euler XYZ", "Euler XZY", "Euler YZX",  "Euler YXZ",
                                          "Euler ZXY", "Euler ZYX", "Spheric XYZ"};
    static const char* const kInherits[] = {"RrSs", "RSrs", "Rrs"};
    const FbxDouble3 zero = Triple(0.0, 0.0, 0.0);
    const FbxDouble3 one = Triple(1.0, 1.0, 1.0);
    const bool f = forceSet;
    // Short forms of the typed initialisers. They capture this node and the force flag, so that
    // each line below states only a name and its default.
    auto vec = [&](const char* name, const FbxDouble3& value) {
        return FbxTypedProperty::InitDouble3(this, name, FbxDataTypeVector, value, f);
    };
    auto flag = [&](const char* name, bool value) {
        return FbxTypedProperty::InitBool(this, name, FbxDataTypeBool, value, f);
    };
    auto num = [&](const char* name, double value) {
        return FbxTypedProperty::InitDouble(this, name, FbxDataTypeNumber, value, f);
    };

    QuaternionInterpolate =
        FbxTypedProperty::InitEnum(this, "QuaternionInterpolate", 0, f, kInterpolations, 5);
    RotationOffset = vec("RotationOffset", zero);
    RotationPivot = vec("RotationPivot", zero);
    ScalingOffset = vec("ScalingOffset", zero);
    ScalingPivot = vec("ScalingPivot", zero);
    TranslationActive = flag("TranslationActive", false);
    TranslationMin = vec("TranslationMin", zero);
    TranslationMax = vec("TranslationMax", zero);
    TranslationMinX = flag("TranslationMinX", false);
    TranslationMinY = flag("TranslationMinY", false);
    TranslationMinZ = flag("TranslationMinZ", false);
    TranslationMaxX = flag("TranslationMaxX", false);
    TranslationMaxY = flag("TranslationMaxY", false);
    TranslationMaxZ = flag("TranslationMaxZ", false);
    RotationOrder = FbxTypedProperty::InitEnum(this, "RotationOrder", 0, f, kOrders, 7);
    RotationSpaceForLimitOnly = flag("RotationSpaceForLimitOnly", false);
    RotationStiffnessX = num("RotationStiffnessX", 0.0);
    RotationStiffnessY = num("RotationStiffnessY", 0.0);
    RotationStiffnessZ = num("RotationStiffnessZ", 0.0);
    AxisLen = num("AxisLen", 10.0);
    PreRotation = vec("PreRotation", zero);
    PostRotation = vec("PostRotation", zero);
    RotationActive = flag("RotationActive", false);
    RotationMin = vec("RotationMin", zero);
    RotationMax = vec("RotationMax", zero);
    RotationMinX = flag("RotationMinX", false);
    RotationMinY = flag("RotationMinY", false);
    RotationMinZ = flag("RotationMinZ", false);
    RotationMaxX = flag("RotationMaxX", false);
    RotationMaxY = flag("RotationMaxY", false);
    RotationMaxZ = flag("RotationMaxZ", false);
    InheritType = FbxTypedProperty::InitEnum(this, "InheritType", 0, f, kInherits, 3);
    ScalingActive = flag("ScalingActive", false);
    ScalingMin = vec("ScalingMin", zero);
    // The upper scaling limit defaults to one, whereas the translation and rotation limits default
    // to zero. No limit applies at first, because all the active, minimum and maximum flags start
    // as false.
    ScalingMax = vec("ScalingMax", one);
    ScalingMinX = flag("ScalingMinX", false);
    ScalingMinY = flag("ScalingMinY", false);
    ScalingMinZ = flag("ScalingMinZ", false);
    ScalingMaxX = flag("ScalingMaxX", false);
    ScalingMaxY = flag("ScalingMaxY", false);
    ScalingMaxZ = flag("ScalingMaxZ", false);
    GeometricTranslation = vec("GeometricTranslation", zero);
    GeometricRotation = vec("GeometricRotation", zero);
    // One is the neutral factor for scaling; a zero default would collapse the geometry to a
    // point.
    GeometricScaling = vec("GeometricScaling", one);
    MinDampRangeX = num("MinDampRangeX", 0.0);
    MinDampRangeY = num("MinDampRangeY", 0.0);
    MinDampRangeZ = num("MinDampRangeZ", 0.0);
    MaxDampRangeX = num("MaxDampRangeX", 0.0);
    MaxDampRangeY = num("MaxDampRangeY", 0.0);
    MaxDampRangeZ = num("MaxDampRangeZ", 0.0);
    MinDampStrengthX = num("MinDampStrengthX", 0.0);
    MinDampStrengthY = num("MinDampStrengthY", 0.0);
    MinDampStrengthZ = num("MinDampStrengthZ", 0.0);
    MaxDampStrengthX = num("MaxDampStrengthX", 0.0);
    MaxDampStrengthY = num("MaxDampStrengthY", 0.0);
    MaxDampStrengthZ = num("MaxDampStrengthZ", 0.0);
    PreferedAngleX = num("PreferedAngleX", 0.0);
    PreferedAngleY = num("PreferedAngleY", 0.0);
    PreferedAngleZ = num("PreferedAngleZ", 0.0);
    // A reference property has no value: its "default" is having no source.
    LookAtProperty =
        FbxTypedProperty::Init(this, "LookAtProperty", FbxDataTypeObject, nullptr, kFbxTypeReference, f, 0);
    UpVectorProperty =
        FbxTypedProperty::Init(this, "UpVectorProperty", FbxDataTypeObject, nullptr, kFbxTypeReference, f, 0);
    Show = flag("Show", true);
    NegativePercentShapeSupport = flag("NegativePercentShapeSupport", true);
    // The default -1 means that no attribute is chosen: GetNodeAttributeByIndex rejects it, so
    // GetNodeAttribute answers null and GetTypeName "Null". Adding the first attribute moves it to
    // 0.
    DefaultAttributeIndex =
        FbxTypedProperty::InitInt(this, "DefaultAttributeIndex", FbxDataTypeInteger, -1, f);
    Freeze = flag("Freeze", false);
    LODBox = flag("LODBox", false);
    // The three local transform properties and Visibility pass the animatable flag explicitly, so
    // that curves can drive them. Their registered names contain a space, which a search by name
    // must use: "Lcl Translation", not the member's spelling.
    LclTranslation = FbxTypedProperty::InitDouble3(this, "Lcl Translation", FbxDataTypeLclTranslation, zero,
                                                   f, kFbxPropertyAnimatable);
    LclRotation = FbxTypedProperty::InitDouble3(this, "Lcl Rotation", FbxDataTypeLclRotation, zero, f,
                                                kFbxPropertyAnimatable);
    LclScaling = FbxTypedProperty::InitDouble3(this, "Lcl Scaling", FbxDataTypeLclScaling, one, f,
                                               kFbxPropertyAnimatable);
    Visibility = FbxTypedProperty::InitDouble(this, "Visibility", FbxDataTypeVisibility, 1.0, f,
                                              kFbxPropertyAnimatable);
    VisibilityInheritance =
        FbxTypedProperty::InitBool(this, "Visibility Inheritance", FbxDataTypeVisibilityInheritance, true, f);
}

void FbxNode::Destruct(bool recursive) {
    // Every character and control-set slot that names this node forgets it,
    // so that none keeps a pointer to freed memory.
    for (int i = 0; i < mCharacterLinks.GetCount(); ++i) {
        const CharacterLink& link = mCharacterLinks[i];
        if (link.mCharacter)
            link.mCharacter->ForgetNode(link.mLinkType, link.mNodeId, link.mPropertyIndex, this);
    }
    // Cleared only after the loop, because each link supplies the slot that its character has to
    // forget.
    mCharacterLinks.Clear();
    // No pose of the manager may keep an item for a freed node.
    FbxPoseList poses;
    // Runs parallel to poses: items[i] is the position of this node inside poses[i].
    FbxArray<int> items;
    if (FbxPose::GetPosesContaining(GetManager(), this, poses, items))
        for (int i = 0; i < poses.GetCount(); ++i) poses[i]->Remove(items[i]);
    mChildNames.DeleteAndClear();
    // The evaluator keys its cache by address: a node made later at this
    // address must not inherit this node's evaluated transform.
    InvalidateEvaluation();
    // The base class goes last, since the steps above still ask this object for its manager and
    // its evaluator.
    FbxObject::Destruct(recursive);
}

const char* FbxNode::GetTypeName() const {
    FbxNodeAttribute* attribute = GetNodeAttribute();
    return attribute ? attribute->GetTypeName() : "Null";
}

void FbxNode::GetTypeFlags(FbxStringList& flags) const {
    FbxNodeAttribute* attribute = GetNodeAttribute();
    if (attribute)
        attribute->GetTypeFlags(flags);
    else
        (void)flags.Add("Null");  // a void query: a flag the list cannot hold is left out
}

// ---- Hierarchy

FbxNode* FbxNode::GetParent() const {
    // A child is a source of its parent's root property, so seen from the child the parent is a
    // destination. Only the first matching node is reported; a root node has none and gets null.
    return static_cast<FbxNode*>(mRootProperty.GetDstObjectByCriteria(NodeCriteria(), 0));
}

// Asks whether the argument is this node or lies above it, not the reverse. In a chain where A
// holds B and B holds C, asking C about A gives true and asking A about C gives false, so C may
// not adopt A but A may adopt C.
bool FbxNode::IsAncestorOrSelf(const FbxNode* node) const {
    if (node == this) return true;
    // A node without children is no node's ancestor: a new node joins its
    // parent at once, however deep the parent sits, so a chain built from the
    // top costs the same at every depth.
    if (!node || node->GetChildCount() == 0) return false;
    // Walks this node's parent chain; the chain is a tree, so it ends.
    for (const FbxNode* current = GetParent(); current; current = current->GetParent())
        if (current == node) return true;
    return false;
}

bool FbxNode::AddChild(FbxNode* child) {
    if (!child) return false;
    // A child that is this node or above it would close a cycle that every
    // recursive walk of the hierarchy would follow for ever.
    if (IsAncestorOrSelf(child)) return false;
    // Read before the new connection is made: for a moment the child then has two parents, and
    // GetParent reports only the first.
    FbxNode* parent = child->GetParent();
    if (parent == this) {
        // Moved to the end of this node's children: the lists keep their
        // storage when the link goes, so connecting again needs no memory.
        (void)mRootProperty.DisconnectSrcObject(child);
        // The link was just cut, so the result of this second connection decides whether the child
        // is still attached. The invalidation follows in either case.
        const bool reconnected = mRootProperty.ConnectSrcObject(child, 0);
        child->InvalidateEvaluation();
        return reconnected;
    }
    // Joined to the new parent before the old one lets go: a child that
    // cannot be attached stays where it was.
    if (!mRootProperty.ConnectSrcObject(child, 0)) return false;
    // Cut directly rather than through the old parent's RemoveChild, because the child is
    // invalidated once below, after both links have their final state.
    if (parent) (void)parent->GetRootProperty().DisconnectSrcObject(child);
    // The child's global transform now comes from another parent.
    child->InvalidateEvaluation();
    return true;
}

// Detaches the child without destroying it and hands it back. The pointer also comes back when the
// child was not connected here, so a non-null result does not prove that a link was removed.
FbxNode* FbxNode::RemoveChild(FbxNode* child) {
    if (!child) return nullptr;
    if (mRootProperty.DisconnectSrcObject(child)) child->InvalidateEvaluation();
    return child;
}

// The recursive count takes in all descendants but not this node. For a root with children A and
// B, where A holds C, the root adds 2, B adds 0 and A adds 1, which gives 3. If the pending list
// cannot grow, the answer is -1 rather than a partial total.
int FbxNode::GetChildCount(bool recursive) const {
    const FbxCriteria nodes = NodeCriteria();
    const int count = mRootProperty.GetSrcObjectCountByCriteria(nodes);
    if (!recursive) return count;
    // Without recursion, so that a deep chain cannot exhaust the stack: the
    // nodes still to count are kept in a list of our own.
    int total = 0;
    FbxArray<const FbxNode*> pending;
    if (pending.Add(this) < 0) return -1;
    while (pending.GetCount() > 0) {
        // Taken from the end, so no remaining entry has to move. The visiting order is of no
        // matter for a sum.
        const FbxNode* node = pending.RemoveAt(pending.GetCount() - 1);
        const int children = node->mRootProperty.GetSrcObjectCountByCriteria(nodes);
        total += children;
        for (int i = 0; i < children; ++i)
            if (pending.Add(static_cast<FbxNode*>(node->mRootProperty.GetSrcObjectByCriteria(nodes, i))) < 0)
                return -1;
    }
    return total;
}

FbxNode* FbxNode::GetChild(int index) const {
    const FbxCriteria nodes = NodeCriteria();
    if (index < 0 || index >= mRootProperty.GetSrcObjectCountByCriteria(nodes)) return nullptr;
    return static_cast<FbxNode*>(mRootProperty.GetSrcObjectByCriteria(nodes, index));
}

// The match is on the whole name and case-sensitive, against the initial name or the present one
// as asked. The first match wins when names repeat, and a null search name finds nothing.
FbxNode* FbxNode::FindChild(const char* name, bool recursive, bool initialName) const {
    if (!name) return nullptr;
    const auto named = [&](const FbxNode* node) {
        const char* nodeName = initialName ? node->GetInitialName() : node->GetName();
        return std::strcmp(nodeName ? nodeName : "", name) == 0;
    };
    if (!recursive) {
        const int count = GetChildCount(false);
        for (int i = 0; i < count; ++i)
            if (FbxNode* child = GetChild(i); child && named(child)) return child;
        return nullptr;
    }
    // Each node before its descendants, children in order, without
    // recursion so that a deep chain cannot exhaust the stack.
    FbxNode* found = nullptr;
    // The visitor works on mutable nodes, hence the cast; the walk itself only compares names.
    FbxNode* self = const_cast<FbxNode*>(this);
    (void)FbxVisitSubtree(self, [&](FbxNode* node) {
        // The walk starts at this node, which is not its own child and is passed over even when
        // its name matches. Answering false after a hit ends the walk, so the first match is kept.
        if (node != self && named(node)) found = node;
        return found == nullptr;
    });
    return found;
}

// Stores a copy, so the caller keeps its own string. A null name is stored as an empty one, which
// means that each entry GetChildName reads is non-null.
bool FbxNode::AddChildName(const char* name) {
    FbxString* copy = FbxConstructNew<FbxString>(name ? name : "");
    if (!copy) return false;
    // Until the list holds the copy it belongs to this function, so a refused Add must free it
    // here or it would leak.
    if (mChildNames.Add(copy) < 0) {
        FbxDestroyAndFree(copy);
        return false;
    }
    return true;
}

// The pointer refers to the stored string and is valid only as long as the node keeps its child
// names.
const char* FbxNode::GetChildName(int index) const {
    if (index < 0 || index >= mChildNames.GetCount()) return nullptr;
    return mChildNames[index]->Buffer();
}

// ---- Attributes

int FbxNode::GetNodeAttributeCount() const {
    return mRootProperty.GetSrcObjectCountByCriteria(AttributeCriteria());
}

FbxNodeAttribute* FbxNode::GetNodeAttributeByIndex(int index) const {
    if (index < 0 || index >= GetNodeAttributeCount()) return nullptr;
    return static_cast<FbxNodeAttribute*>(mRootProperty.GetSrcObjectByCriteria(AttributeCriteria(), index));
}

// An answer of -1 has two causes that only the status tells apart: InvalidParameter for a null
// attribute, UnknownError for one that is not connected here. Clearing the status first keeps an
// earlier error from being taken for this call's.
int FbxNode::GetNodeAttributeIndex(FbxNodeAttribute* attribute, FbxStatus* status) const {
    if (status) status->Clear();
    if (!attribute) {
        if (status) status->SetCode(FbxStatus::InvalidParameter, "Invalid parameter");
        return -1;
    }
    for (int i = GetNodeAttributeCount() - 1; i >= 0; --i)
        if (GetNodeAttributeByIndex(i) == attribute) return i;
    if (status) status->SetCode(FbxStatus::UnknownError, "Cannot find node attribute");
    return -1;
}

int FbxNode::GetDefaultNodeAttributeIndex() const {
    return DefaultAttributeIndex.Get();
}

// Accepts only the index of a connected attribute, so it cannot be used to go back to -1, the
// state without a default. On failure the stored index stays as it was.
bool FbxNode::SetDefaultNodeAttributeIndex(int index, FbxStatus* status) {
    if (status) status->Clear();
    if (index < 0 || index >= GetNodeAttributeCount()) {
        if (status) status->SetCode(FbxStatus::IndexOutOfRange, "Index out of range");
        return false;
    }
    DefaultAttributeIndex.Set(index);
    return true;
}

// A stored index that fits no attribute, such as -1, is caught by the range check of the call and
// answers null. Callers must expect that.
FbxNodeAttribute* FbxNode::GetNodeAttribute() const {
    return GetNodeAttributeByIndex(GetDefaultNodeAttributeIndex());
}

// An attribute already connected just becomes the default, and the others stay. A new one replaces
// all the present attributes, and null removes them all. The former default is handed back, now
// detached, for the caller to deal with. Null can therefore mean a mere change of index, no former
// default, or a refused connection.
FbxNodeAttribute* FbxNode::SetNodeAttribute(FbxNodeAttribute* attribute) {
    if (attribute) {
        for (int i = GetNodeAttributeCount() - 1; i >= 0; --i) {
            if (GetNodeAttributeByIndex(i) == attribute) {
                DefaultAttributeIndex.Set(i);
                return nullptr;
            }
        }
    }
    // Both are read before the new attribute joins the list behind the old ones. With A and B,
    // default 1, and a new X, the list becomes A, B, X and count stays 2, so the loop touches only
    // B and A.
    const int defaultIndex = GetDefaultNodeAttributeIndex();
    const int count = GetNodeAttributeCount();
    // The new attribute and its index are in place before any old one goes,
    // so that running out of memory leaves the node as it was.
    if (attribute) {
        if (!mRootProperty.ConnectSrcObject(attribute, 0)) return nullptr;
        // Index 0 becomes right only at the end of the function: once the old attributes are gone,
        // the new one is the only one left and sits at 0.
        if (!DefaultAttributeIndex.Set(0)) {
            (void)mRootProperty.DisconnectSrcObject(attribute);
            return nullptr;
        }
    }
    FbxNodeAttribute* former = nullptr;
    // Downwards, so that disconnecting one attribute does not shift the indexes still to come, and
    // i can still be compared with defaultIndex.
    for (int i = count - 1; i >= 0; --i) {
        FbxNodeAttribute* current = GetNodeAttributeByIndex(i);
        (void)mRootProperty.DisconnectSrcObject(current);
        // An attribute that another node still carries is only let go:
        // destroying it would strip that node of its attribute.
        if (i == defaultIndex)
            former = current;
        else if (current->GetNodeCount() == 0)
            current->Destroy();
    }
    return former;
}

bool FbxNode::AddNodeAttribute(FbxNodeAttribute* attribute, FbxStatus* status) {
    if (!attribute || mRootProperty.IsConnectedSrcObject(attribute)) return false;
    if (!mRootProperty.ConnectSrcObject(attribute, 0)) return false;
    // A node that already has a default index keeps it. Only with a negative index does attribute
    // 0 become the default, which is the new one when the node had none before.
    if (GetDefaultNodeAttributeIndex() < 0) SetDefaultNodeAttributeIndex(0, status);
    return true;
}

FbxNodeAttribute* FbxNode::RemoveNodeAttribute(FbxNodeAttribute* attribute) {
    if (!attribute) return nullptr;
    for (int i = GetNodeAttributeCount() - 1; i >= 0; --i)
        if (GetNodeAttributeByIndex(i) == attribute) return RemoveNodeAttributeByIndex(i);
    return nullptr;
}

// Detaches the attribute and returns it without destroying it; an index out of range gives null
// and changes nothing.
FbxNodeAttribute* FbxNode::RemoveNodeAttributeByIndex(int index) {
    FbxNodeAttribute* attribute = GetNodeAttributeByIndex(index);
    if (!attribute) return nullptr;
    mRootProperty.DisconnectSrcObject(attribute);
    const int defaultIndex = GetDefaultNodeAttributeIndex();
    // Removing an attribute at or before the default shifts the list, so the index goes down by
    // one. With A, B, C and default 2, removing A gives 1, still C, and removing C gives 1, now B.
    // With default 0, removing A would give -1, which is not written: index 0 then names B.
    if (defaultIndex >= index) {
        const int lowered = defaultIndex - 1;
        if (lowered >= 0 && lowered < GetNodeAttributeCount()) DefaultAttributeIndex.Set(lowered);
    }
    return attribute;
}

// Looks at the default attribute only. Both the type code and the class are tested, because
// callers cast the result statically: a matching code on an object of another class would make
// that cast invalid.
FbxNodeAttribute* FbxNode::DefaultAttributeOfType(FbxNodeAttributeType type,
                                                  const FbxClassId& classId) const {
    FbxNodeAttribute* attribute = GetNodeAttribute();
    if (!attribute || attribute->GetAttributeType() != type || !attribute->GetClassId().Is(classId))
        return nullptr;
    return attribute;
}

// The geometry getters can look past the default attribute, while the getters from GetNull onwards
// cannot. With a mesh and a camera on the node and the camera as default, GetMesh still finds the
// mesh. With the mesh as default, GetCamera answers null.
FbxNodeAttribute* FbxNode::GeometryAttributeOfType(FbxNodeAttributeType type, const FbxClassId& classId) const {
    if (FbxNodeAttribute* attribute = DefaultAttributeOfType(type, classId)) return attribute;
    FbxNodeAttribute* fallback = GetNodeAttribute();
    // A default attribute of that type but of a foreign class answers null,
    // like the default search; only a default of another type looks further.
    if (fallback && fallback->GetAttributeType() == type) return nullptr;
    const int count = GetNodeAttributeCount();
    for (int i = 0; i < count; ++i) {
        FbxNodeAttribute* attribute = GetNodeAttributeByIndex(i);
        // The first attribute of the type settles the answer: if its class does not fit, the
        // result is null and later ones are not tried.
        if (attribute && attribute->GetAttributeType() == type)
            return attribute->GetClassId().Is(classId) ? attribute : nullptr;
    }
    return nullptr;
}

// Considers only the default attribute, unlike GetMesh and its siblings. With a camera as default
// and a mesh beside it, this answers null although GetMesh succeeds.
FbxGeometry* FbxNode::GetGeometry() const {
    FbxNodeAttribute* attribute = GetNodeAttribute();
    if (!attribute) return nullptr;
    switch (attribute->GetAttributeType()) {
        case eFbxAttributeMesh:
        case eFbxAttributeNurbs:
        case eFbxAttributePatch:
        case eFbxAttributeNurbsCurve:
        case eFbxAttributeTrimNurbsSurface:
        case eFbxAttributeBoundary:
        case eFbxAttributeNurbsSurface:
        case eFbxAttributeSubDiv:
        case eFbxAttributeLine:
            break;
        default:
            return nullptr;
    }
    // The type code alone does not prove the class, so the class is checked before the static
    // cast.
    return attribute->GetClassId().Is(FbxGetKitClassId(kFbxClassGeometry)) ? static_cast<FbxGeometry*>(attribute)
                                                                             : nullptr;
}

FbxMesh* FbxNode::GetMesh() const {
    return static_cast<FbxMesh*>(GeometryAttributeOfType(eFbxAttributeMesh, FbxGetKitClassId(kFbxClassMesh)));
}

FbxNurbs* FbxNode::GetNurbs() const {
    return static_cast<FbxNurbs*>(GeometryAttributeOfType(eFbxAttributeNurbs, FbxNurbs::ClassId));
}

FbxPatch* FbxNode::GetPatch() const {
    return static_cast<FbxPatch*>(GeometryAttributeOfType(eFbxAttributePatch, FbxPatch::ClassId));
}

FbxNurbsCurve* FbxNode::GetNurbsCurve() const {
    return static_cast<FbxNurbsCurve*>(GeometryAttributeOfType(eFbxAttributeNurbsCurve, FbxNurbsCurve::ClassId));
}

FbxTrimNurbsSurface* FbxNode::GetTrimNurbsSurface() const {
    return static_cast<FbxTrimNurbsSurface*>(
        GeometryAttributeOfType(eFbxAttributeTrimNurbsSurface, FbxTrimNurbsSurface::ClassId));
}

FbxNurbsSurface* FbxNode::GetNurbsSurface() const {
    return static_cast<FbxNurbsSurface*>(
        GeometryAttributeOfType(eFbxAttributeNurbsSurface, FbxNurbsSurface::ClassId));
}

FbxSubDiv* FbxNode::GetSubdiv() const {
    return static_cast<FbxSubDiv*>(GeometryAttributeOfType(eFbxAttributeSubDiv, FbxSubDiv::ClassId));
}

FbxLine* FbxNode::GetLine() const {
    return static_cast<FbxLine*>(GeometryAttributeOfType(eFbxAttributeLine, FbxLine::ClassId));
}

FbxNull* FbxNode::GetNull() const {
    return static_cast<FbxNull*>(DefaultAttributeOfType(eFbxAttributeNull, FbxNull::ClassId));
}

FbxMarker* FbxNode::GetMarker() const {
    return static_cast<FbxMarker*>(DefaultAttributeOfType(eFbxAttributeMarker, FbxMarker::ClassId));
}

FbxSkeleton* FbxNode::GetSkeleton() const {
    return static_cast<FbxSkeleton*>(DefaultAttributeOfType(eFbxAttributeSkeleton, FbxSkeleton::ClassId));
}

FbxCamera* FbxNode::GetCamera() const {
    return static_cast<FbxCamera*>(DefaultAttributeOfType(eFbxAttributeCamera, FbxCamera::ClassId));
}

// A stereo camera found here reports its own type code, so GetCamera, which asks for the plain
// camera code, answers null for the same attribute.
FbxCameraStereo* FbxNode::GetCameraStereo() const {
    return static_cast<FbxCameraStereo*>(
        DefaultAttributeOfType(eFbxAttributeCameraStereo, FbxCameraStereo::ClassId));
}

FbxCameraSwitcher* FbxNode::GetCameraSwitcher() const {
    return static_cast<FbxCameraSwitcher*>(
        DefaultAttributeOfType(eFbxAttributeCameraSwitcher, FbxCameraSwitcher::ClassId));
}

FbxLight* FbxNode::GetLight() const {
    return static_cast<FbxLight*>(DefaultAttributeOfType(eFbxAttributeLight, FbxLight::ClassId));
}

FbxOpticalReference* FbxNode::GetOpticalReference() const {
    return static_cast<FbxOpticalReference*>(
        DefaultAttributeOfType(eFbxAttributeOpticalReference, FbxOpticalReference::ClassId));
}

FbxLODGroup* FbxNode::GetLodGroup() const {
    return static_cast<FbxLODGroup*>(DefaultAttributeOfType(eFbxAttributeLODGroup, FbxLODGroup::ClassId));
}

FbxCachedEffect* FbxNode::GetCachedEffect() const {
    return static_cast<FbxCachedEffect*>(
        DefaultAttributeOfType(eFbxAttributeCachedEffect, FbxCachedEffect::ClassId));
}

// The copy gets clones of the targets and attributes, so changing them later does not alter those
// of this node. Null when the node itself cannot be cloned.
FbxNode* FbxNode::CloneWithTargets() const {
    FbxObject* cloned = Clone();
    if (!cloned || !cloned->GetClassId().Is(ClassId)) return nullptr;
    FbxNode* node = static_cast<FbxNode*>(cloned);
    // A missing target, or a clone that fails or is not a node, gives null, so the copy then has
    // no target in that place.
    auto cloneTarget = [](FbxNode* target) -> FbxNode* {
        if (!target) return nullptr;
        FbxObject* copy = target->Clone();
        return copy && copy->GetClassId().Is(ClassId) ? static_cast<FbxNode*>(copy) : nullptr;
    };
    node->SetLookAtTarget(cloneTarget(GetLookAtTarget()));
    node->SetUpVectorTarget(cloneTarget(GetUpVectorTarget()));
    const int count = GetNodeAttributeCount();
    for (int i = 0; i < count; ++i) {
        FbxObject* copy = GetNodeAttributeByIndex(i)->Clone();
        // A clone that the new node refuses is destroyed at once, since no one else holds a
        // pointer to it.
        if (copy && copy->GetClassId().Is(FbxNodeAttribute::ClassId))
            if (!node->AddNodeAttribute(static_cast<FbxNodeAttribute*>(copy))) copy->Destroy();
    }
    return node;
}

// ---- Materials

int FbxNode::AddMaterial(FbxSurfaceMaterial* material) {
    // A null material or a refused connection is reported as -1 rather
    // than as the index of some other material.
    if (!material || !material->IsRuntime(FbxGetKitClassId(kFbxClassSurfaceMaterial))) return -1;
    if (!mRootProperty.IsConnectedSrcObject(material) && !mRootProperty.ConnectSrcObject(material, 0)) return -1;
    return GetMaterialCount() - 1;
}

int FbxNode::GetMaterialCount() const {
    return mRootProperty.GetSrcObjectCountByCriteria(MaterialCriteria());
}

FbxSurfaceMaterial* FbxNode::GetMaterial(int index) const {
    if (index < 0 || index >= GetMaterialCount()) return nullptr;
    return FbxCast<FbxSurfaceMaterial>(mRootProperty.GetSrcObjectByCriteria(MaterialCriteria(), index));
}

// The index counts among the materials alone and fits GetMaterial. When several share a name the
// first one is found; an unknown or null name gives -1.
int FbxNode::GetMaterialIndex(const char* name) const {
    if (!name) return -1;
    const int count = GetMaterialCount();
    for (int i = 0; i < count; ++i) {
        FbxObject* material = mRootProperty.GetSrcObjectByCriteria(MaterialCriteria(), i);
        if (std::strcmp(material->GetName(), name) == 0) return i;
    }
    return -1;
}

// The criteria matter here: children and attributes hang on the same root property, and
// disconnecting without a filter would cut them off too.
void FbxNode::RemoveAllMaterials() {
    mRootProperty.DisconnectAllSrcObjectByCriteria(MaterialCriteria());
}

// ---- Targets

void FbxNode::SetTarget(FbxProperty& property, FbxNode* target) {
    // The property may refuse the change in NotifyBeginSet; the old target then stays connected.
    if (!property.IsValid() || !property.NotifyBeginSet()) return;
    // TargetOf reads only the first source, so an old target left connected would go on being
    // reported in place of the new one.
    property.DisconnectAllSrcObject();
    if (target && property.ConnectSrcObject(target, 0)) {
        // Connecting an object is not a value write, so the override mark and the closing
        // notification are given here by hand.
        property.SetValueInheritType(eFbxOverride);
        property.NotifySetDone();
    } else {
        // A target dropped without a new one changes the aim all the same.
        InvalidateEvaluation();
    }
}

FbxNode* FbxNode::TargetOf(const FbxProperty& property) const {
    if (!property.IsValid()) return nullptr;
    FbxObject* source = property.GetSrcObject(0);
    // The class is tested before the cast, so a source that is not a node counts as no target.
    return source && source->GetClassId().Is(ClassId) ? static_cast<FbxNode*>(source) : nullptr;
}

// ---- Visibility and other properties

void FbxNode::SetVisibility(bool visible) {
    if (Visibility.IsValid()) Visibility.Set(visible ? 1.0 : 0.0);
}

bool FbxNode::GetVisibility() const {
    // The property is a double, and each value other than zero counts as visible: 0.25 gives true.
    // A missing property counts as hidden.
    return Visibility.IsValid() && Visibility.Get() != 0.0;
}

void FbxNode::SetInheritType(int type) {
    InheritType.Set(type);
    // The type is kept twice, as a property and in the transform cache, and both must be written
    // together. SetRotationActive follows the same rule; GetInheritType reads the property.
    mTransformCache.SetInheritType(type);
}

void FbxNode::GetInheritType(int* out) const {
    if (out) *out = InheritType.Get();
}

void FbxNode::SetRotationActive(bool value) {
    mTransformCache.GetRotationLimits().SetActive(value);
    RotationActive.Set(value);
}

// The fourth component is dropped, and GetTriple answers 0.0 in its place, so a value with another
// fourth component does not survive a round trip.
void FbxNode::SetTriple(FbxPropertyT<double>& x, FbxPropertyT<double>& y, FbxPropertyT<double>& z,
                        const FbxVector4& value) {
    x.Set(value[0]);
    y.Set(value[1]);
    z.Set(value[2]);
}

FbxVector4 FbxNode::GetTriple(const FbxPropertyT<double>& x, const FbxPropertyT<double>& y,
                              const FbxPropertyT<double>& z) {
    return FbxVector4(x.Get(), y.Get(), z.Get(), 0.0);
}

// ---- Character links

int FbxNode::AddCharacterLink(FbxCharacter* character, int linkType, int nodeId, int propertyIndex) {
    // Duplicates are not looked for: a link added twice takes two entries, and RemoveCharacterLink
    // removes only the first of them.
    return mCharacterLinks.Add(CharacterLink{character, linkType, nodeId, propertyIndex});
}

// A link matches only when all four values agree, since one character can name the node in several
// slots.
int FbxNode::FindCharacterLink(FbxCharacter* character, int linkType, int nodeId, int propertyIndex) const {
    if (!character) return -1;
    for (int i = 0; i < mCharacterLinks.GetCount(); ++i) {
        const CharacterLink& link = mCharacterLinks[i];
        if (link.mCharacter == character && link.mLinkType == linkType && link.mNodeId == nodeId &&
            link.mPropertyIndex == propertyIndex)
            return i;
    }
    return -1;
}

// Returns the index the link had, or -1 when there was none. Later links move down by one, so
// indexes obtained earlier are stale afterwards. The character itself is not told.
int FbxNode::RemoveCharacterLink(FbxCharacter* character, int linkType, int nodeId, int propertyIndex) {
    const int index = FindCharacterLink(character, linkType, nodeId, propertyIndex);
    if (index >= 0) mCharacterLinks.RemoveAt(index);
    return index;
}

bool FbxNode::GetCharacterLink(int index, FbxCharacter** character, int* linkType, int* nodeId,
                               int* propertyIndex) const {
    // All four outputs are required. The check comes before the first write, so a false answer
    // leaves the caller's variables unchanged.
    if (index < 0 || index >= mCharacterLinks.GetCount() || !character || !linkType || !nodeId ||
        !propertyIndex)
        return false;
    const CharacterLink& link = mCharacterLinks[index];
    *character = link.mCharacter;
    *linkType = link.mLinkType;
    *nodeId = link.mNodeId;
    *propertyIndex = link.mPropertyIndex;
    return true;
}

// ---- Copy

FbxObject& FbxNode::Copy(const FbxObject& other) {
    // Only a distinct node of exactly this class is copied; otherwise nothing changes and no error
    // is reported. Child names, character links and mOldVersion belong to this class and are not
    // taken over.
    if (&other == this || other.GetClassId() != ClassId) return *this;
    const FbxNode& source = static_cast<const FbxNode&>(other);
    mPostTargetRotation = source.mPostTargetRotation;
    mTargetUpVector = source.mTargetUpVector;
    const bool visible = source.Visibility.IsValid() && source.Visibility.Get() != 0.0;
    if (Visibility.IsValid()) Visibility.Set(visible ? 1.0 : 0.0);
    mShadingMode = source.mShadingMode;
    CopyPivotSet(source, eFbxSourcePivot, true);
    const int mode = source.GetQuaternionInterpolation(eFbxSourcePivot);
    SetQuaternionInterpolation(eFbxSourcePivot, mode);
    CopyPivotSet(source, eFbxDestinationPivot, false);
    SetQuaternionInterpolation(eFbxDestinationPivot, source.GetQuaternionInterpolation(eFbxDestinationPivot));
    // Assigned as a whole after the pivot calls, so it replaces whatever they left in this node's
    // cache.
    mTransformCache = source.mTransformCache;
    mCullingType = source.mCullingType;
    return FbxObject::Copy(other);
}

// ---- Evaluation

bool FbxNode::PropertyNotify(int kind, FbxProperty& property) {
    // Does not ask which property was set: a change to Show drops the cached transform just as a
    // change to Lcl Rotation does. Other kinds of notification go straight on to the base class.
    if (kind == kFbxPropertyNotifySet) InvalidateEvaluation();
    return FbxObject::PropertyNotify(kind, property);
}

void FbxNode::InvalidateEvaluation() {
    if (FbxAnimEvaluator* evaluator = GetCachingEvaluator()) evaluator->InvalidateNode(this);
}

FbxAnimEvaluator* FbxNode::GetEvaluator() const {
    // A node in a scene gets that scene's answer even if it is null; the manager's default
    // evaluator serves only nodes outside a scene.
    if (FbxScene* scene = GetScene()) return scene->GetAnimEvaluator();
    FbxManager* manager = GetManager();
    return manager ? manager->GetDefaultEvaluator() : nullptr;
}

namespace {

// What a node without evaluator answers. The stand-ins are reset on every
// answer, so a caller that wrote through an earlier reference sees nothing
// of it; like the evaluator's cache they serve one thread at a time.
FbxAffineMatrix& IdentityStandIn() {
    // One matrix serves all callers, so two references obtained this way name the same object.
    static FbxAffineMatrix matrix;
    matrix.SetIdentity();
    return matrix;
}

FbxVector4& ZeroStandIn() {
    static FbxVector4 vector;
    vector = FbxVector4();
    return vector;
}

}  // namespace

// The reference does not point into the node, so a caller that needs the value beyond the next
// evaluation should copy it. Without an evaluator the answer is the identity, not an error.
FbxAffineMatrix& FbxNode::EvaluateGlobalTransform(FbxTime time, int pivotSet, bool applyTarget, bool forceEval) {
    FbxAnimEvaluator* evaluator = GetEvaluator();
    if (!evaluator) return IdentityStandIn();
    return evaluator->GetNodeGlobalTransform(this, time, pivotSet, applyTarget, forceEval);
}

FbxAffineMatrix& FbxNode::EvaluateLocalTransform(FbxTime time, int pivotSet, bool applyTarget, bool forceEval) {
    FbxAnimEvaluator* evaluator = GetEvaluator();
    if (!evaluator) return IdentityStandIn();
    return evaluator->GetNodeLocalTransform(this, time, pivotSet, applyTarget, forceEval);
}

FbxVector4& FbxNode::EvaluateLocalTranslation(FbxTime time, int pivotSet, bool applyTarget, bool forceEval) {
    FbxAnimEvaluator* evaluator = GetEvaluator();
    if (!evaluator) return ZeroStandIn();
    return evaluator->GetNodeLocalTranslation(this, time, pivotSet, applyTarget, forceEval);
}

FbxVector4& FbxNode::EvaluateLocalRotation(FbxTime time, int pivotSet, bool applyTarget, bool forceEval) {
    FbxAnimEvaluator* evaluator = GetEvaluator();
    if (!evaluator) return ZeroStandIn();
    return evaluator->GetNodeLocalRotation(this, time, pivotSet, applyTarget, forceEval);
}

FbxVector4& FbxNode::EvaluateLocalScaling(FbxTime time, int pivotSet, bool applyTarget, bool forceEval) {
    FbxAnimEvaluator* evaluator = GetEvaluator();
    if (!evaluator) return ZeroStandIn();
    return evaluator->GetNodeLocalScaling(this, time, pivotSet, applyTarget, forceEval);
}

namespace {

// Widens `out` by every curve node of the object's properties that is a
// source of `layer`; true when any of them had keys.
bool WidenByObjectCurveNodes(FbxObject* object, FbxTimeSpan* out, FbxAnimLayer* layer) {
    bool contributed = false;
    // While the curve node class is not registered there is nothing to search for, and its id must
    // not be used in the class test below.
    if (!object || !FbxAnimCurveNode::ClassId.IsValid()) return false;
    for (FbxProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        const int count = property.GetSrcObjectCount();
        for (int i = 0; i < count; ++i) {
            FbxObject* source = property.GetSrcObject(i);
            if (!source || !source->IsRuntime(FbxAnimCurveNode::ClassId)) continue;
            // A property can be driven from several layers at once; curve nodes that belong to
            // another layer must not widen the span.
            if (!layer->GetRootProperty().IsConnectedSrcObject(source)) continue;
            if (static_cast<FbxAnimCurveNode*>(source)->GetAnimationInterval(*out)) contributed = true;
        }
    }
    return contributed;
}

}  // namespace

// Unless out itself is null, it is made empty before anything can fail, so false does not leave an
// old span behind. The empty span starts after it ends: keys from 10 to 20 turn it into 10 to 20,
// and keys from 5 to 15 then into 5 to 20.
bool FbxNode::GetAnimationInterval(FbxTimeSpan* out, FbxAnimStack* stack, int layerIndex) {
    if (!out) return false;
    // The empty span: any span it is widened by replaces it.
    out->Set(FbxTimeInfinite, FbxTime(INT64_MIN + 1));
    if (!stack) {
        FbxScene* scene = GetScene();
        if (!scene || !FbxAnimStack::ClassId.IsValid()) return false;
        // Without a stack from the caller, the first one connected to the scene is used.
        stack = static_cast<FbxAnimStack*>(scene->GetRootProperty().GetSrcObjectOfClass(FbxAnimStack::ClassId, 0));
        if (!stack) return false;
    }
    // A negative index or an unregistered layer class leads to a null layer, and so to false,
    // without a search.
    FbxAnimLayer* layer = layerIndex >= 0 && FbxAnimLayer::ClassId.IsValid()
                              ? static_cast<FbxAnimLayer*>(
                                    stack->GetRootProperty().GetSrcObjectOfClass(FbxAnimLayer::ClassId, layerIndex))
                              : nullptr;
    if (!layer) return false;
    return GetAnimationIntervalOnLayer(out, layer);
}

// The span is only widened here, not emptied first. A caller must therefore pass one that is empty
// or already meaningful, and can gather several layers in the same span.
bool FbxNode::GetAnimationIntervalOnLayer(FbxTimeSpan* out, FbxAnimLayer* layer) {
    if (!out || !layer) return false;
    // The subtree is walked with a list of its own rather than the call
    // stack, which a deep chain of nodes would exhaust. A node the list has
    // no room for leaves its subtree out; the refused allocation is counted.
    bool contributed = false;
    FbxArray<FbxNode*> pending;
    FbxNode* node = this;
    while (node) {
        // The call has to stand on the left of the ||. On the right it would be skipped as soon as
        // contributed is true, and later nodes would no longer widen the span.
        contributed = WidenByObjectCurveNodes(node, out, layer) || contributed;
        // Only the default attribute is examined; curves on the node's other attributes do not
        // count.
        if (FbxNodeAttribute* attribute = node->GetNodeAttribute())
            contributed = WidenByObjectCurveNodes(attribute, out, layer) || contributed;
        // Pushed from last to first, because the list is emptied from its end: children A, B, C go
        // in as C, B, A, and A with its subtree is visited next.
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            if (FbxNode* child = node->GetChild(i)) (void)pending.Add(child);
        node = pending.GetCount() > 0 ? pending.RemoveAt(pending.GetCount() - 1) : nullptr;
    }
    return contributed;
}

// A checked downcast: null for a null object or one whose class is neither the mesh class nor
// derived from it.
FbxMesh* FbxCastToMesh(FbxObject* object) {
    if (!object || !object->GetClassId().Is(FbxGetKitClassId(kFbxClassMesh))) return nullptr;
    return static_cast<FbxMesh*>(object);
}

}  // namespace orvan
