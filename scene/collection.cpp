/*
 * Keeps group membership purely as connections: a member is a source object of the collection's
 * root property, so adding, removing, testing and listing all become queries on that property and
 * no separate list has to be kept in step. Creation goes through the manager with the class's
 * static id. The exclusive variant looks at the link from the other end, asking the object which
 * collections already hold it. The two iterators walk those same connections by class, one towards
 * sources and one towards destinations, using a count taken beforehand and a moving index.
 */
#include "scene/collection.h"

#include "scene/manager.h"

namespace orvan {

FbxClassId FbxCollection::ClassId;
FbxClassId FbxCollectionExclusive::ClassId;

namespace {

// The cast is unchecked, so the allocator bound to classId must build a T or a class derived from
// it.
template <typename T>
T* CreateIn(FbxManager* manager, const FbxClassId& classId, const char* name, FbxObject* container) {
    if (!manager) return nullptr;
    return static_cast<T*>(manager->CreateObjectOfClass(classId, name, container));
}

}  // namespace

FbxCollection* FbxCollection::Create(FbxManager* manager, const char* name) {
    return CreateIn<FbxCollection>(manager, ClassId, name, nullptr);
}

FbxCollection* FbxCollection::Create(FbxObject* container, const char* name) {
    return container ? CreateIn<FbxCollection>(container->GetManager(), ClassId, name, container) : nullptr;
}

void FbxCollection::Clear() {
    if (mRootProperty.IsValid()) mRootProperty.DisconnectAllSrcObject();
}

bool FbxCollection::AddMember(FbxObject* object) {
    // The connection layer would record a second connection: a member is
    // listed once.
    if (!object || IsMember(object)) return false;
    return mRootProperty.ConnectSrcObject(object);
}

bool FbxCollection::RemoveMember(FbxObject* object) { return object && mRootProperty.DisconnectSrcObject(object); }

bool FbxCollection::IsMember(const FbxObject* object) const {
    return object && mRootProperty.IsConnectedSrcObject(object);
}

void FbxCollection::SetMembersFlag08(bool value) {
    for (int i = 0; i < GetMemberCount(); ++i)
        if (FbxObject* member = GetMember(i)) member->SetFlag08(value);
}

FbxObject* FbxCollection::GetMember(int index) const {
    if (index < 0 || index >= GetMemberCount()) return nullptr;
    return mRootProperty.GetSrcObject(index);
}

int FbxCollection::GetMemberCount(const FbxCriteria& criteria) const {
    return mRootProperty.GetSrcObjectCountByCriteria(criteria);
}

FbxObject* FbxCollection::GetMember(const FbxCriteria& criteria, int index) const {
    // Only a negative index is stopped here; the upper bound is left to the property's lookup,
    // unlike the overload without criteria.
    if (index < 0) return nullptr;
    return mRootProperty.GetSrcObjectByCriteria(criteria, index);
}

FbxObject* FbxCollection::FindMember(const FbxCriteria& criteria, const char* name) const {
    return name ? mRootProperty.FindSrcObject(criteria, name, 0) : nullptr;
}

FbxCollectionExclusive* FbxCollectionExclusive::Create(FbxManager* manager, const char* name) {
    return CreateIn<FbxCollectionExclusive>(manager, ClassId, name, nullptr);
}

FbxCollectionExclusive* FbxCollectionExclusive::Create(FbxObject* container, const char* name) {
    return container ? CreateIn<FbxCollectionExclusive>(container->GetManager(), ClassId, name, container)
                     : nullptr;
}

bool FbxCollectionExclusive::AddMember(FbxObject* object) {
    if (!object) return false;
    // The test uses the class this collection answers itself, so a display
    // layer excludes other display layers, not every exclusive collection.
    const FbxClassId own = GetClassId();
    // Counts the object's destinations, which include this collection: once layer A holds a node,
    // both A and a second layer B of the same class refuse it until A lets it go.
    if (own.IsValid() && object->GetRootProperty().GetDstObjectCountByCriteria(FbxCriteria::ObjectType(own)) != 0)
        return false;
    return mRootProperty.ConnectSrcObject(object);
}

// ---- Iterators

FbxSourceIterator::FbxSourceIterator(FbxObject* object, const FbxClassId& classId)
    : mProperty(object ? object->GetRootProperty() : FbxProperty()), mClassId(classId), mCount(0), mIndex(-1) {
    Recount();
}

FbxObject* FbxSourceIterator::Reset() {
    Recount();
    return Next();
}

void FbxSourceIterator::Recount() {
    // An invalid property or empty class id gives a count of 0, so the first Next answers null
    // without querying the property.
    mCount = mProperty.IsValid() && mClassId.IsValid()
                 ? mProperty.GetSrcObjectCountByCriteria(FbxCriteria::ObjectType(mClassId))
                 : 0;
    mIndex = -1;
}

FbxObject* FbxSourceIterator::Next() {
    ++mIndex;
    if (mIndex < 0 || mIndex >= mCount) {
        // Parking the index at the count keeps a finished walk finished: with 2 matches it goes
        // -1, 0, 1, 2 (null), and a further call steps to 3 and returns to 2.
        mIndex = mCount;
        return nullptr;
    }
    // The index is applied to the current connections but mCount is not refreshed, so
    // disconnecting matches mid-walk can skip others; call Reset after such changes.
    return mProperty.GetSrcObjectByCriteria(FbxCriteria::ObjectType(mClassId), mIndex);
}

FbxDestinationIterator::FbxDestinationIterator(FbxObject* object, const FbxClassId& classId)
    : mProperty(object ? object->GetRootProperty() : FbxProperty()), mClassId(classId), mCount(0), mIndex(-1) {
    Recount();
}

void FbxDestinationIterator::Recount() {
    mCount = mProperty.IsValid() && mClassId.IsValid()
                 ? mProperty.GetDstObjectCountByCriteria(FbxCriteria::ObjectType(mClassId))
                 : 0;
    // Sits before the first match because Next increments before it reads.
    mIndex = -1;
}

FbxObject* FbxDestinationIterator::Reset() {
    Recount();
    return Next();
}

FbxObject* FbxDestinationIterator::Next() {
    ++mIndex;
    if (mIndex < 0 || mIndex >= mCount) {
        mIndex = mCount;
        return nullptr;
    }
    return mProperty.GetDstObjectByCriteria(FbxCriteria::ObjectType(mClassId), mIndex);
}

}  // namespace orvan
