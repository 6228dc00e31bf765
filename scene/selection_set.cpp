/*
 * Selection nodes record which vertices, edges and polygons of one object are selected, and
 * selection sets gather such nodes along with plain objects. The links run one way: the object is
 * a source of its node, and the node is a source of its sets. Queries follow them from an object
 * to its first selection node and copy one of the index arrays. Lookups can run out of memory and
 * answer "none", so the queries compare a failure counter before and after.
 */
#include "scene/selection_set.h"

#include <cstdint>
#include <cstring>

#include "core/alloc.h"
#include "object/typed_property.h"
#include "scene/manager.h"

namespace orvan {

FbxClassId FbxSelectionNode::ClassId;
FbxClassId FbxSelectionSet::ClassId;

namespace {

// Compares the class name exactly, so an object of a derived class with a name of its own does not
// match.
bool IsSelectionNode(const FbxObject* object) {
    return object && std::strcmp(object->GetClassId().GetName(), "FbxSelectionNode") == 0;
}

}  // namespace

// ---- Selection nodes

FbxSelectionNode* FbxSelectionNode::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxSelectionNode*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxSelectionNode* FbxSelectionNode::Create(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    return static_cast<FbxSelectionNode*>(container->GetManager()->CreateObjectOfClass(ClassId, name, container));
}

void FbxSelectionNode::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    mIsTheNodeInSet = false;
    // The table maps a level to an index array of this same object, so its pointers are valid only
    // as long as the node lives. If the resize fails the entries are not set, and a reader has to
    // check the size first.
    if (!mSubTypeSelectedArray.Resize(3)) return;
    mSubTypeSelectedArray[eVertexLevel] = &mVertexIndexArray;
    mSubTypeSelectedArray[eEdgeLevel] = &mEdgeIndexArray;
    mSubTypeSelectedArray[eFaceLevel] = &mPolygonIndexArray;
}

// When the selected object is disconnected, the node also leaves the first set it belongs to. The
// base class sees every event afterwards and supplies the result.
bool FbxSelectionNode::ConnectNotify(const FbxConnectEvent& event) {
    // Only the selected object leaving the node counts: the node's own
    // departures from sets must not set off further ones while its
    // connections are being walked.
    if (event.mDirection == FbxConnectEvent::eDst && event.mKind == FbxConnectEvent::eDisconnected && event.mSrc &&
        event.mSrc->GetHandle().GetIndex() == 0) {
        FbxObject* source = event.mSrc->GetFbxObject();
        if (source && source != this && FbxSelectionSet::ClassId.IsValid()) {
            if (FbxObject* set = mRootProperty.GetDstObjectOfClass(FbxSelectionSet::ClassId, 0))
                mRootProperty.DisconnectDstObject(set);
        }
    }
    return FbxObject::ConnectNotify(event);
}

bool FbxSelectionNode::SetSelectionObject(FbxObject* object) {
    // A node describes one object at a time, so earlier sources go first. That disconnection can
    // reach ConnectNotify and take the node out of a set, so choose the object before adding the
    // node to one. Passing null just clears and returns false.
    if (mRootProperty.GetSrcObjectCount() > 0) mRootProperty.DisconnectAllSrcObject();
    return object && mRootProperty.ConnectSrcObject(object);
}

int FbxSelectionNode::GetSelectionSetCount() const {
    if (!FbxSelectionSet::ClassId.IsValid()) return 0;
    return mRootProperty.GetDstObjectCountByCriteria(FbxCriteria::ObjectType(FbxSelectionSet::ClassId));
}

FbxObject* FbxSelectionNode::GetSelectionSet(int index) const {
    // A negative index or an unregistered set class gives null, in line with the count of 0 above.
    if (!FbxSelectionSet::ClassId.IsValid() || index < 0) return nullptr;
    return mRootProperty.GetDstObjectOfClass(FbxSelectionSet::ClassId, index);
}

// ---- Selection sets

FbxSelectionSet* FbxSelectionSet::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxSelectionSet*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxSelectionSet* FbxSelectionSet::Create(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    return static_cast<FbxSelectionSet*>(container->GetManager()->CreateObjectOfClass(ClassId, name, container));
}

void FbxSelectionSet::ConstructProperties(bool forceSet) {
    FbxCollection::ConstructProperties(forceSet);
    mSelectionSetAnnotation =
        FbxTypedProperty::InitT(this, "SelectionSetAnnotation", FbxDataTypeKString, FbxString(), forceSet);
}

// Results are appended to what the caller's arrays already hold. On failure both are cut back to
// their old lengths: a list that came in with two entries and gained three returns to two.
bool FbxSelectionSet::GetSelectionNodesAndObjects(FbxArray<FbxSelectionNode*>& nodes,
                                                  FbxArray<FbxObject*>& objects) const {
    // A member lookup that ran out of memory answers "none": any failed
    // allocation meanwhile makes the lists short, and they are given back as
    // they were.
    const uint64_t failures = FbxAllocationFailureCount();
    const int nodesBefore = nodes.GetCount(), objectsBefore = objects.GetCount();
    for (int i = 0; i < GetMemberCount(); ++i) {
        FbxObject* member = GetMember(i);
        if (!member) continue;
        // A member that matches by name but fails the cast is listed as a plain object, so it is
        // not lost.
        FbxSelectionNode* node = IsSelectionNode(member) ? dynamic_cast<FbxSelectionNode*>(member) : nullptr;
        if (node ? nodes.Add(node) < 0 : objects.Add(member) < 0) break;
    }
    if (FbxAllocationFailureCount() == failures) return true;
    while (nodes.GetCount() > nodesBefore) (void)nodes.RemoveLast();
    while (objects.GetCount() > objectsBefore) (void)objects.RemoveLast();
    return false;
}

// The object may be a selection node itself or something one points to. True with out unchanged
// means that no selection was found, so clear out beforehand if old contents would mislead; false
// means memory ran out.
bool FbxSelectionSet::GetSelection(FbxObject* object, int level, FbxArray<int32_t>& out) const {
    if (!object) return true;
    FbxSelectionNode* node = nullptr;
    if (IsSelectionNode(object)) {
        node = dynamic_cast<FbxSelectionNode*>(object);
    } else if (FbxSelectionNode::ClassId.IsValid()) {
        // Out of memory the lookup answers "none", which is no answer.
        const uint64_t failures = FbxAllocationFailureCount();
        node = dynamic_cast<FbxSelectionNode*>(
            object->GetRootProperty().GetDstObjectOfClass(FbxSelectionNode::ClassId, 0));
        if (FbxAllocationFailureCount() != failures) return false;
    }
    if (!node) return true;
    // Any level other than vertex or edge reads the polygon indices.
    const FbxArray<int32_t>& source = level == FbxSelectionNode::eVertexLevel ? node->mVertexIndexArray
                                      : level == FbxSelectionNode::eEdgeLevel ? node->mEdgeIndexArray
                                                                              : node->mPolygonIndexArray;
    // When out is the node's own array it already holds the answer.
    if (&source == &out) return true;
    // Old contents are replaced here and not extended: five entries in out and two in the source
    // leave two.
    if (!out.Resize(source.GetCount())) return false;
    for (int i = 0; i < source.GetCount(); ++i) out[i] = source[i];
    return true;
}

bool FbxSelectionSet::GetVertexSelection(FbxObject* object, FbxArray<int32_t>& out) const {
    return GetSelection(object, FbxSelectionNode::eVertexLevel, out);
}

bool FbxSelectionSet::GetEdgeSelection(FbxObject* object, FbxArray<int32_t>& out) const {
    return GetSelection(object, FbxSelectionNode::eEdgeLevel, out);
}

bool FbxSelectionSet::GetPolygonSelection(FbxObject* object, FbxArray<int32_t>& out) const {
    return GetSelection(object, FbxSelectionNode::eFaceLevel, out);
}

}  // namespace orvan
