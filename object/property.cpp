/*
 * Implements the handle through which properties are created, copied from templates, valued,
 * connected, destroyed and tied to animation curves. Storage is the work of `mHandle`; this code
 * wraps it with the conversations the owning object takes part in. A value change runs from
 * `NotifyBeginSet` through the handle to `NotifySetDone`, and a link runs through `Connect` or
 * `Disconnect`, which ask both owners before touching the handle. Objects take part in connections
 * through their root property, so the object methods are filtered forms of the property ones. Bulk
 * removal, destruction and reference changes all reach the same `Disconnect`, so they raise the
 * same events. The animation part picks a layer first, then a curve node in it, then a channel and
 * a curve.
 */
#include "object/property.h"

#include <cstring>

#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_eval_state.h"
#include "animation/evaluation/anim_evaluator.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/alloc.h"
#include "object/object.h"
#include "scene/manager.h"
#include "scene/scene.h"

namespace orvan {

namespace {

// Connection types without a direction (low two bits) or a kind (0x04, 0x08,
// 0x10) get the defaults: a caller passing 0 connects with 0x06.
uint32_t CompleteConnectionType(uint32_t type) {
    // The two groups are filled in independently and bits already given are kept: 0x01 becomes
    // 0x05, 0x08 becomes 0x0A, and 0x05 passes through unchanged.
    if ((type & 0x03) == 0) type |= 0x02;
    if ((type & 0x1C) == 0) type |= 0x04;
    return type;
}

// Gate shared by `CompareValue` and `CopyValue`, applied before either of them asks for scratch
// storage of the type.
bool HasComparableValue(FbxTypeCode type) { return type != kFbxTypeUndefined && type != kFbxTypeReference; }

}  // namespace

// ---- Creation and destruction

FbxProperty FbxProperty::Create(const FbxProperty& parent, const FbxDataType& dataType, const char* name,
                                const char* label) {
    // Passing false means no search for an existing child comes before the new one is added.
    return CreateChild(parent, dataType, name, label, false, nullptr);
}

FbxProperty FbxProperty::CreateChild(const FbxProperty& parent, const FbxDataType& dataType, const char* name,
                                     const char* label, bool checkForDup, bool* found) {
    // Cleared before any early return, so a caller that passes `found` can read it after a failure
    // too. It turns true only when an existing child is returned.
    if (found) *found = false;
    if (!parent.IsValid()) return FbxProperty();
    if (checkForDup) {
        FbxProperty existing = parent.FindChild(name, true);
        if (existing.IsValid()) {
            if (found) *found = true;
            return existing;
        }
    }
    // The child is added through a copy of the handle, which refers to the same property page, so
    // the const `parent` can stay as it is.
    FbxPropertyHandle parentHandle = parent.mHandle;
    FbxProperty child(parentHandle.Add(name, dataType));
    // A null or empty label is skipped, and the child keeps the label state it was added with.
    if (child.IsValid() && label && *label) child.SetLabel(label);
    return child;
}

FbxProperty FbxProperty::CreateOnObject(FbxObject* object, const FbxDataType& dataType, const char* name,
                                        const char* label, bool checkForDup, bool* found) {
    // Has to be cleared here as well, because a null object returns before `CreateChild` gets the
    // chance.
    if (found) *found = false;
    if (!object) return FbxProperty();
    return CreateChild(object->GetRootProperty(), dataType, name, label, checkForDup, found);
}

// Builds the child first and then copies the definition piece by piece. The value is not copied;
// `CopyValue` does that. With `checkForDup`, an existing child is returned untouched: none of the
// template's label, limits, flags or enum texts are applied to it.
FbxProperty FbxProperty::CreateFrom(const FbxProperty& parent, const FbxProperty& templateProperty,
                                    bool checkForDup) {
    if (!parent.IsValid() || !templateProperty.IsValid()) return FbxProperty();
    const char* name = templateProperty.mHandle.GetName();
    if (checkForDup) {
        FbxProperty existing = parent.FindChild(name, true);
        if (existing.IsValid()) return existing;
    }
    FbxPropertyHandle parentHandle = parent.mHandle;
    // The template's own data type page is preferred. Only when it has none is the type described
    // by an `FbxDataType`, which `GetPropertyDataType` can derive from the type code alone.
    const FbxPropertyHandle typePage = templateProperty.mHandle.GetDataType();
    FbxProperty child(typePage.IsValid() ? parentHandle.Add(name, typePage)
                                         : parentHandle.Add(name, templateProperty.GetPropertyDataType()));
    if (!child.IsValid()) return child;
    child.SetLabel("");
    child.SetLabel(templateProperty.mHandle.GetLabel());
    // The limits travel in the template's own type, so no value is narrowed.
    const FbxTypeCode type = templateProperty.GetType();
    FbxTypeScratch limit(type);
    // Without scratch storage for this type the limits are skipped and the rest of the template is
    // still copied.
    if (limit.Get()) {
        // One buffer serves both limits in turn. Each is written only after the template has
        // delivered it, so a limit the template lacks is not set on the child, and the minimum
        // cannot leak into the maximum.
        if (templateProperty.mHandle.GetMinLimit(limit.Get(), type)) child.mHandle.SetMinLimit(limit.Get(), type);
        if (templateProperty.mHandle.GetMaxLimit(limit.Get(), type)) child.mHandle.SetMaxLimit(limit.Get(), type);
    }
    // Each flag is written whether it is on or off, so a bit that is clear in the template is
    // cleared on the child as well. The locked and muted bits are not in the list and do not
    // travel.
    for (uint32_t flag : {kFbxPropertyStatic, kFbxPropertyAnimatable, kFbxPropertyAnimated, kFbxPropertyImported,
                          kFbxPropertyUserDefined, kFbxPropertyNotSavable, kFbxPropertyHidden})
        child.ModifyFlag(flag, templateProperty.GetFlag(flag));
    // Added in index order, since an enum value is an index into these texts and has to select the
    // same text on the child.
    for (int i = 0; i < templateProperty.GetEnumCount(); ++i) child.AddEnumValue(templateProperty.GetEnumValue(i));
    return child;
}

FbxProperty FbxProperty::CreateFromOnObject(FbxObject* object, const FbxProperty& templateProperty,
                                            bool checkForDup) {
    if (!object) return FbxProperty();
    return CreateFrom(object->GetRootProperty(), templateProperty, checkForDup);
}

// The ends are disconnected while the page still exists, because `Disconnect` needs the owner of
// each side and hands both properties to them in its events. The return value speaks only for the
// removal of the page, not for the disconnections before it.
bool FbxProperty::Destroy() {
    if (!IsValid()) return false;
    DisconnectAllSrc();
    DisconnectAllDst();
    return mHandle.DestroyProperty();
}

// Works depth first: `DestroyChildren` calls back here for each child, so grandchildren are gone
// before their parent is removed.
bool FbxProperty::DestroyRecursively() {
    if (!IsValid()) return false;
    DestroyChildren();
    return Destroy();
}

// Asks for the first child anew in every round, as the one just destroyed can no longer lead to
// its sibling. On a failure the children already removed stay removed.
bool FbxProperty::DestroyChildren() {
    if (!IsValid()) return false;
    // Each round removes at least one entry, or the child cannot go and the
    // walk stops rather than loop.
    for (FbxProperty child = GetChild(); child.IsValid(); child = GetChild())
        if (!child.DestroyRecursively()) return false;
    return true;
}

// ---- Definition

const char* FbxProperty::GetNameAsText() const {
    // Index 0 is the root property, which goes by its owner's name. A root page without an owner
    // falls through to the name stored in the page.
    if (mHandle.GetIndex() == 0) {
        if (FbxObject* owner = GetFbxObject()) return owner->GetName();
    }
    return mHandle.GetName();
}

FbxString FbxProperty::GetLabel(bool fallBack) const {
    const char* label = mHandle.GetLabel();
    if (fallBack && (!label || !*label)) return GetName();
    return FbxString(label);
}

// Climbs while the ancestor itself has a parent, which leaves the root's name out. For a property
// `X` under `Y` under the root, the first round gives "Y|X"; the next ancestor is the root, which
// has no parent, and the loop ends. A direct child of the root gives just its own name.
FbxString FbxProperty::GetHierarchicalName() const {
    FbxString name = GetName();
    for (FbxPropertyHandle parent = mHandle.GetParent(); parent.IsValid() && parent.GetParent().IsValid();
         parent = parent.GetParent())
        name = FbxString(parent.GetName()) + "|" + name;
    return name;
}

FbxDataType FbxProperty::GetPropertyDataType() const {
    const FbxDataType dataType = mHandle.GetPropertyDataType();
    return dataType.IsValid() ? dataType : FbxGetDataTypeForTypeCode(GetType());
}

double FbxProperty::GetMinLimit() const {
    // Stays 0 when the handle has nothing to deliver, so a result of 0 may be a real limit or
    // none. `HasMinLimit` tells the two apart.
    double value = 0.0;
    mHandle.GetMinLimit(&value, kFbxTypeNumber);
    return value;
}

double FbxProperty::GetMaxLimit() const {
    double value = 0.0;
    mHandle.GetMaxLimit(&value, kFbxTypeNumber);
    return value;
}

bool FbxProperty::SupportSetLimitAsDouble() const {
    const FbxTypeCode type = GetType();
    // The range starts at the string type and not at the matrix type, because the enum code 17
    // lies between them and does accept a limit given as a double.
    return !(type == kFbxTypeVector4 || type == kFbxTypeMatrix || (type >= kFbxTypeKString && type <= kFbxTypeDateTime));
}

bool FbxProperty::SetMinLimit(double minimum) {
    return SupportSetLimitAsDouble() && mHandle.SetMinLimit(&minimum, kFbxTypeNumber);
}

bool FbxProperty::SetMaxLimit(double maximum) {
    return SupportSetLimitAsDouble() && mHandle.SetMaxLimit(&maximum, kFbxTypeNumber);
}

bool FbxProperty::SetLimits(double minimum, double maximum) {
    // Both setters run before the results are combined. Joining the calls directly with `&&` would
    // skip the maximum whenever the minimum failed. A false result can therefore leave one of the
    // two limits stored.
    const bool minimumSet = SetMinLimit(minimum);
    const bool maximumSet = SetMaxLimit(maximum);
    return minimumSet && maximumSet;
}

FbxInheritType FbxProperty::GetFlagInheritType(uint32_t flags) const {
    // The handle answers true when the bits are inherited. The second argument limits the question
    // to this level, whereas `IsFlagOverridden` passes true to take in a further one.
    return mHandle.GetFlagsInheritType(flags, false) ? eFbxInherit : eFbxOverride;
}

bool FbxProperty::IsValueOwnedInChain() const {
    // Each step moves to the object this one was made from; chains of
    // references are finite, as every page's parent existed before it.
    FbxProperty property = *this;
    for (;;) {
        // Also ends the walk when the previous round found no property of that path on the
        // referenced object: the handle is then invalid and nothing further can override the
        // value.
        if (!property.IsValid() || property.mHandle.GetValueInheritType(true) == eFbxInherit) return true;
        // Reached only when something in the chain overrides the value. If it is this very level,
        // the value seen is not the top's.
        if (property.mHandle.GetValueInheritType(false) == eFbxOverride) return false;
        FbxObject* owner = property.GetFbxObject();
        if (!owner) return false;
        FbxObject* referenced = owner->GetReferencedObject();
        if (!referenced) return true;
        // The override lies further up, so the question is put again to the property with the same
        // path on the referenced object. If B was made from A and only inherits, the second round
        // answers for A's property.
        property = referenced->GetRootProperty().FindHierarchical(property.GetHierarchicalName(), true);
    }
}

// ---- Values

bool FbxProperty::NotifyBeginSet() {
    // A property without an owner, or whose owner is not yet initialized, may change freely and
    // nobody is told. The tests run in this order so that a null owner is never dereferenced.
    FbxObject* owner = GetFbxObject();
    return !owner || !owner->GetObjectFlags(FbxObject::kInitialized) ||
           owner->PropertyNotify(kFbxPropertyNotifyAboutToSet, *this);
}

bool FbxProperty::NotifySetDone() {
    FbxObject* owner = GetFbxObject();
    return !owner || !owner->GetObjectFlags(FbxObject::kInitialized) ||
           owner->PropertyNotify(kFbxPropertyNotifySet, *this);
}

bool FbxProperty::NotifyGet() const {
    FbxObject* owner = GetFbxObject();
    if (!owner || !owner->GetObjectFlags(FbxObject::kInitialized)) return true;
    // This method is const while the notification is handed a modifiable property. The copy is a
    // handle to the same property, so the owner sees the right one.
    FbxProperty self(*this);
    return owner->PropertyNotify(kFbxPropertyNotifyAboutToGet, self);
}

// The order is ask, store, announce. The last step also feeds the result: when the owner answers
// false to the announcement, this returns false although the value has already been stored.
bool FbxProperty::Set(const void* value, FbxTypeCode type, bool checkEqual) {
    if (!NotifyBeginSet()) return false;
    if (!mHandle.SetValue(value, type, checkEqual)) return false;
    return NotifySetDone();
}

bool FbxProperty::Get(void* value, FbxTypeCode type) const {
    return NotifyGet() && mHandle.GetValue(value, type);
}

// The owner is asked as for a value read, and a refusal looks the same to the caller as an empty
// reference.
FbxObject* FbxProperty::GetReferencedObject() const {
    if (!NotifyGet()) return nullptr;
    return GetSrcObject(0);
}

// Treats a link change as a value change: the old sources go first so that the new object ends up
// at index 0, where `GetReferencedObject` looks. The override mark and the final announcement
// follow only once the connection stands. When connecting fails, the old sources are already gone.
bool FbxProperty::SetReferencedObject(FbxObject* object) {
    if (!NotifyBeginSet()) return false;
    DisconnectAllSrcObject();
    if (!ConnectSrcObject(object, 0)) return false;
    SetValueInheritType(eFbxOverride);
    NotifySetDone();
    return true;
}

// The other value is read in this property's type, so the two types may differ as long as the
// conversion succeeds. Both reads go through `Get`, so either owner can refuse, and the answer is
// then false, just as for unequal values.
bool FbxProperty::CompareValue(const FbxProperty& other) const {
    const FbxTypeCode type = GetType();
    if (!HasComparableValue(type) || !other.IsValid()) return false;
    FbxTypeScratch mine(type), theirs(type);
    return mine.Get() && theirs.Get() && Get(mine.Get(), type) && other.Get(theirs.Get(), type) &&
           FbxTypeCompare(mine.Get(), theirs.Get(), type);
}

bool FbxProperty::CopyValue(const FbxProperty& other) {
    const FbxTypeCode type = GetType();
    // Stricter than `CompareValue`: the type codes have to match, so a copy involves no
    // conversion.
    if (!HasComparableValue(type) || type != other.GetType()) return false;
    FbxTypeScratch value(type);
    // A refused or failed read copies nothing rather than a zero value.
    return value.Get() && other.Get(value.Get(), type) && Set(value.Get(), type, true);
}

// ---- Connections: the protocol

bool FbxProperty::Connect(const FbxProperty& source, const FbxProperty& destination, int32_t direction,
                          uint32_t connectionType) {
    // Runs in three phases: a request both owners can refuse, an announcement before the change,
    // and one after it. Within each phase the source's owner is told before the destination's. If
    // both ends belong to one object, that object gets every event twice.
    FbxObject* sourceOwner = source.GetFbxObject();
    FbxObject* destinationOwner = destination.GetFbxObject();
    if (!sourceOwner || !destinationOwner) return false;
    const uint32_t type = CompleteConnectionType(connectionType);
    // The event carries non-const pointers, so it points at local copies of the handles. They live
    // only until this call returns; an owner that needs a property later has to copy the handle.
    FbxProperty src(source), dst(destination);
    FbxConnectEvent event{FbxConnectEvent::eConnectRequest, direction, &src, &dst};
    // A refusal by the source's owner means the destination's owner is not even asked. Nothing has
    // been changed at this point.
    if (!sourceOwner->ConnectNotify(event) || !destinationOwner->ConnectNotify(event)) return false;
    event.mKind = FbxConnectEvent::eConnect;
    // The answers are ignored from here on; only the request phase can stop the connection.
    sourceOwner->ConnectNotify(event);
    destinationOwner->ConnectNotify(event);
    // The link is made through the handle of the side that asked: the destination for `eSrc`, the
    // source for `eDst`. Both calls describe the same source and destination.
    const bool connected = direction == FbxConnectEvent::eSrc ? dst.mHandle.ConnectSrc(src.mHandle, type)
                                                              : src.mHandle.ConnectDst(dst.mHandle, type);
    event.mKind = FbxConnectEvent::eConnected;
    sourceOwner->ConnectNotify(event);
    destinationOwner->ConnectNotify(event);
    return connected;
}

bool FbxProperty::Disconnect(const FbxProperty& source, const FbxProperty& destination, int32_t direction) {
    FbxObject* sourceOwner = source.GetFbxObject();
    FbxObject* destinationOwner = destination.GetFbxObject();
    if (!sourceOwner || !destinationOwner) return false;
    FbxProperty src(source), dst(destination);
    // Same three phases as `Connect`, with their own event kinds. No connection type is needed, as
    // the pair of ends identifies the link.
    FbxConnectEvent event{FbxConnectEvent::eDisconnectRequest, direction, &src, &dst};
    if (!sourceOwner->ConnectNotify(event) || !destinationOwner->ConnectNotify(event)) return false;
    event.mKind = FbxConnectEvent::eDisconnect;
    sourceOwner->ConnectNotify(event);
    destinationOwner->ConnectNotify(event);
    const bool disconnected = direction == FbxConnectEvent::eSrc ? dst.mHandle.DisconnectSrc(src.mHandle)
                                                                 : src.mHandle.DisconnectDst(dst.mHandle);
    event.mKind = FbxConnectEvent::eDisconnected;
    sourceOwner->ConnectNotify(event);
    destinationOwner->ConnectNotify(event);
    return disconnected;
}

bool FbxProperty::ConnectSrcProperty(const FbxProperty& source, uint32_t connectionType) {
    // This property is the destination here, so it goes second. The direction records who asked
    // and does not swap the ends.
    return Connect(source, *this, FbxConnectEvent::eSrc, connectionType);
}

bool FbxProperty::ConnectDstProperty(const FbxProperty& destination, uint32_t connectionType) {
    return Connect(*this, destination, FbxConnectEvent::eDst, connectionType);
}

bool FbxProperty::DisconnectSrcProperty(const FbxProperty& source) {
    return Disconnect(source, *this, FbxConnectEvent::eSrc);
}

bool FbxProperty::DisconnectDstProperty(const FbxProperty& destination) {
    return Disconnect(*this, destination, FbxConnectEvent::eDst);
}

// ---- Filtered walks

FbxCriteria FbxProperty::AnyObject() { return FbxCriteria::ObjectType(FbxObject::ClassId); }

FbxCriteria FbxProperty::AnyObjectAnd(const FbxCriteria& criteria) {
    return FbxCriteria::And(AnyObject(), criteria);
}

// An empty criteria (no memory for its node) matches nothing here: handing
// its null filter on would count every end instead.
int FbxProperty::CountSrc(const FbxCriteria& criteria) const {
    return criteria.IsValid() ? mHandle.GetSrcCount(criteria.GetFilter()) : 0;
}

int FbxProperty::CountDst(const FbxCriteria& criteria) const {
    return criteria.IsValid() ? mHandle.GetDstCount(criteria.GetFilter()) : 0;
}

FbxProperty FbxProperty::SrcAt(const FbxCriteria& criteria, int index) const {
    // An invalid criteria yields an invalid property, in step with a count of 0, so counting and
    // indexing agree on which ends exist.
    return criteria.IsValid() ? FbxProperty(mHandle.GetSrc(criteria.GetFilter(), index)) : FbxProperty();
}

FbxProperty FbxProperty::DstAt(const FbxCriteria& criteria, int index) const {
    return criteria.IsValid() ? FbxProperty(mHandle.GetDst(criteria.GetFilter(), index)) : FbxProperty();
}

int FbxProperty::GetSrcPropertyCount() const { return CountSrc(FbxCriteria::IsProperty()); }

int FbxProperty::GetSrcPropertyCount(const FbxCriteria& criteria) const {
    // The property test is joined to the caller's criteria, so object ends stay out even if the
    // criteria would accept them. Indices for the matching getter count only the ends that pass
    // both.
    return CountSrc(FbxCriteria::And(FbxCriteria::IsProperty(), criteria));
}

FbxProperty FbxProperty::GetSrcProperty(int index) const { return SrcAt(FbxCriteria::IsProperty(), index); }

FbxProperty FbxProperty::GetSrcProperty(const FbxCriteria& criteria, int index) const {
    return SrcAt(FbxCriteria::And(FbxCriteria::IsProperty(), criteria), index);
}

int FbxProperty::GetDstPropertyCount() const { return CountDst(FbxCriteria::IsProperty()); }

int FbxProperty::GetDstPropertyCount(const FbxCriteria& criteria) const {
    return CountDst(FbxCriteria::And(FbxCriteria::IsProperty(), criteria));
}

FbxProperty FbxProperty::GetDstProperty(int index) const { return DstAt(FbxCriteria::IsProperty(), index); }

FbxProperty FbxProperty::GetDstProperty(const FbxCriteria& criteria, int index) const {
    return DstAt(FbxCriteria::And(FbxCriteria::IsProperty(), criteria), index);
}

// ---- Objects

bool FbxProperty::ConnectSrcObject(FbxObject* object, uint32_t connectionType) {
    // An object is represented by its root property. The null test comes first, so a null object
    // gives false and raises no events.
    return object && ConnectSrcProperty(object->GetRootProperty(), connectionType);
}

bool FbxProperty::ConnectDstObject(FbxObject* object, uint32_t connectionType) {
    return object && ConnectDstProperty(object->GetRootProperty(), connectionType);
}

bool FbxProperty::IsConnectedSrcObject(const FbxObject* object) const {
    return object && IsConnectedSrcProperty(object->GetRootProperty());
}

bool FbxProperty::IsConnectedDstObject(const FbxObject* object) const {
    return object && IsConnectedDstProperty(object->GetRootProperty());
}

bool FbxProperty::DisconnectSrcObject(FbxObject* object) {
    return object && DisconnectSrcProperty(object->GetRootProperty());
}

bool FbxProperty::DisconnectDstObject(FbxObject* object) {
    return object && DisconnectDstProperty(object->GetRootProperty());
}

int FbxProperty::GetSrcObjectCount() const { return CountSrc(AnyObject()); }

int FbxProperty::GetSrcObjectCountByCriteria(const FbxCriteria& criteria) const {
    return CountSrc(AnyObjectAnd(criteria));
}

// The end found is the root property of the connected object, and its owner is that object.
FbxObject* FbxProperty::GetSrcObject(int index) const { return SrcAt(AnyObject(), index).GetFbxObject(); }

FbxObject* FbxProperty::GetSrcObjectByCriteria(const FbxCriteria& criteria, int index) const {
    return SrcAt(AnyObjectAnd(criteria), index).GetFbxObject();
}

FbxObject* FbxProperty::GetSrcObjectOfClass(const FbxClassId& classId, int index) const {
    // Needs no extra object test: `AnyObject` is this same filter built with the base class id.
    return SrcAt(FbxCriteria::ObjectType(classId), index).GetFbxObject();
}

int FbxProperty::GetDstObjectCount() const { return CountDst(AnyObject()); }

int FbxProperty::GetDstObjectCountByCriteria(const FbxCriteria& criteria) const {
    return CountDst(AnyObjectAnd(criteria));
}

FbxObject* FbxProperty::GetDstObject(int index) const { return DstAt(AnyObject(), index).GetFbxObject(); }

FbxObject* FbxProperty::GetDstObjectByCriteria(const FbxCriteria& criteria, int index) const {
    return DstAt(AnyObjectAnd(criteria), index).GetFbxObject();
}

FbxObject* FbxProperty::GetDstObjectOfClass(const FbxClassId& classId, int index) const {
    return DstAt(FbxCriteria::ObjectType(classId), index).GetFbxObject();
}

// Shared search behind `FindSrcObject` and `FindDstObject`. `startIndex` counts within the
// filtered objects, not among all ends: with three objects accepted, 2 checks only the last of
// them and 3 finds nothing. A negative start is taken as 0.
FbxObject* FbxProperty::FindObject(bool sources, const FbxCriteria& criteria, const char* name,
                                   int startIndex) const {
    const FbxCriteria filter = AnyObjectAnd(criteria);
    const int count = sources ? CountSrc(filter) : CountDst(filter);
    // `strcmp` must not get a null pointer, so a null name searches for an object whose name is
    // empty.
    if (!name) name = "";
    for (int i = startIndex < 0 ? 0 : startIndex; i < count; ++i) {
        FbxObject* object = (sources ? SrcAt(filter, i) : DstAt(filter, i)).GetFbxObject();
        if (object && std::strcmp(object->GetName(), name) == 0) return object;
    }
    return nullptr;
}

FbxObject* FbxProperty::FindSrcObject(const FbxCriteria& criteria, const char* name, int startIndex) const {
    return FindObject(true, criteria, name, startIndex);
}

FbxObject* FbxProperty::FindDstObject(const FbxCriteria& criteria, const char* name, int startIndex) const {
    return FindObject(false, criteria, name, startIndex);
}

// ---- Bulk disconnection

bool FbxProperty::DisconnectAll(bool sources, const FbxCriteria* criteria) {
    // A null pointer asks for every end, but an invalid criteria would also produce a null filter
    // below. Without this test a failed criteria would disconnect everything.
    if (criteria && !criteria->IsValid()) return false;
    FbxConnectionPointFilter* filter = criteria ? criteria->GetFilter() : nullptr;
    // Counts again at each call, because every disconnection can shorten the list.
    auto count = [&] { return sources ? mHandle.GetSrcCount(filter) : mHandle.GetDstCount(filter); };
    bool all = true;
    // The last end first; when a disconnection removes more than one entry
    // (or is refused) the walk goes on from the new last entry before it.
    for (int i = count() - 1; i >= 0;) {
        // The handle is held locally so that the end stays identified while the list it came from
        // changes.
        const FbxProperty other(sources ? mHandle.GetSrc(filter, i) : mHandle.GetDst(filter, i));
        if (!(sources ? DisconnectSrcProperty(other) : DisconnectDstProperty(other))) all = false;
        const int remaining = count();
        // Takes the lower of the next index down and the new last index. With 5 ends and i = 4,
        // removing one leaves 4 and gives 3; removing three leaves 2 and gives 1; a refusal leaves
        // 5 and also gives 3. The index falls in every round, so a refused end is not tried again
        // and the loop ends.
        i = (i - 1 < remaining - 1) ? i - 1 : remaining - 1;
    }
    return all;
}

bool FbxProperty::DisconnectAllSrc() { return DisconnectAll(true, nullptr); }

bool FbxProperty::DisconnectAllDst() { return DisconnectAll(false, nullptr); }

bool FbxProperty::DisconnectAllSrcByCriteria(const FbxCriteria& criteria) { return DisconnectAll(true, &criteria); }

bool FbxProperty::DisconnectAllDstByCriteria(const FbxCriteria& criteria) { return DisconnectAll(false, &criteria); }

bool FbxProperty::DisconnectAllSrcObject() {
    // Kept in a named local because `DisconnectAll` takes a pointer and uses the criteria's filter
    // until the last end is done.
    const FbxCriteria any = AnyObject();
    return DisconnectAll(true, &any);
}

bool FbxProperty::DisconnectAllDstObject() {
    const FbxCriteria any = AnyObject();
    return DisconnectAll(false, &any);
}

bool FbxProperty::DisconnectAllSrcObjectByCriteria(const FbxCriteria& criteria) {
    const FbxCriteria filter = AnyObjectAnd(criteria);
    return DisconnectAll(true, &filter);
}

bool FbxProperty::DisconnectAllDstObjectByCriteria(const FbxCriteria& criteria) {
    const FbxCriteria filter = AnyObjectAnd(criteria);
    return DisconnectAll(false, &filter);
}

// ---- Animation

namespace {

/// The layer a property's current-layer queries use: the owner itself when
/// it is a layer, else the first layer of `stack` (null: the scene's
/// current stack, else its first one).
FbxAnimLayer* LayerFor(FbxObject* owner, FbxAnimStack* stack, bool currentStack) {
    if (!owner) return nullptr;
    // Tested before the stack is looked at, so a layer's own properties stay with that layer even
    // when the caller names a stack.
    if (owner->GetClassId().Is(FbxAnimLayer::ClassId)) return static_cast<FbxAnimLayer*>(owner);
    if (!stack) {
        FbxScene* scene = owner->GetScene();
        if (!scene) return nullptr;
        // Only the current-layer query sets `currentStack`. `GetCurveNodeInStack` with a null
        // stack goes straight to the scene's first one.
        if (currentStack) stack = scene->GetCurrentAnimStack();
        if (!stack) stack = scene->GetAnimStack(0);
    }
    return stack ? stack->GetLayer(0) : nullptr;
}

}  // namespace

FbxAnimEvaluator* FbxProperty::GetAnimationEvaluator() const {
    FbxObject* owner = GetFbxObject();
    if (!owner) return nullptr;
    // Once there is a scene its answer is final, even when null; the manager's default serves only
    // owners outside any scene.
    if (FbxScene* scene = owner->GetScene()) return scene->GetAnimEvaluator();
    FbxManager* manager = owner->GetManager();
    return manager ? manager->GetDefaultEvaluator() : nullptr;
}

FbxAnimCurveNode* FbxProperty::CreateCurveNode(FbxAnimLayer* layer) {
    // Does not look for an existing node. Use `GetCurveNode` with `create` where the property may
    // already have one in this layer.
    return layer ? layer->CreateCurveNode(*this) : nullptr;
}

FbxAnimCurveNode* FbxProperty::GetCurveNode(FbxAnimLayer* layer, bool create) {
    if (!IsValid() || !GetFbxObject() || !layer) return nullptr;
    FbxAnimEvaluator* evaluator = GetAnimationEvaluator();
    // Without an evaluator the same search runs uncached, so that `create`
    // never adds a second curve node next to one that exists.
    FbxAnimCurveNode* node =
        evaluator ? evaluator->GetPropertyCurveNode(*this, layer) : FbxAnimEvalFindCurveNode(*this, layer);
    // Creation comes only after the search has found nothing, which keeps repeated calls with
    // `create` on the same node.
    if (!node && create) node = CreateCurveNode(layer);
    return node;
}

FbxAnimCurveNode* FbxProperty::GetCurveNodeInCurrentLayer(bool create) {
    return GetCurveNode(LayerFor(GetFbxObject(), nullptr, true), create);
}

FbxAnimCurveNode* FbxProperty::GetCurveNodeInStack(FbxAnimStack* stack, bool create) {
    return GetCurveNode(LayerFor(GetFbxObject(), stack, false), create);
}

FbxAnimCurve* FbxProperty::GetCurve(FbxAnimLayer* layer, const char* curveName, const char* channelName,
                                    bool create) {
    // The curve name is checked before `GetCurveNode` runs, so a call with an unusable name cannot
    // leave a new, empty curve node behind.
    if (!IsValid() || !layer || !curveName || !*curveName) return nullptr;
    FbxAnimCurveNode* node = GetCurveNode(layer, create);
    if (!node) return nullptr;
    const int channel = node->GetChannelIndex(channelName);
    // The negative test has to come before the cast: -1 as an unsigned number would be a huge
    // index, not a recognisable "not found".
    if (channel < 0 || static_cast<unsigned int>(channel) >= node->GetChannelsCount()) return nullptr;
    // Index 0 asks for the channel's first curve. A new one is made only if that is missing, so
    // `create` adds no second curve to a channel that has one.
    FbxAnimCurve* curve = node->GetCurve(channel, 0, curveName);
    if (!curve && create) curve = node->CreateCurve(curveName, channel);
    return curve;
}

FbxAnimCurve* FbxProperty::GetCurveByPropertyName(FbxAnimLayer* layer, bool create) {
    return GetCurve(layer, GetNameAsText(), nullptr, create);
}

bool FbxProperty::IsAnimated(FbxAnimLayer* layer) const {
    // `GetCurveNode` is not const, hence the copy. `create` is left at false, so the query adds no
    // node to the layer.
    FbxProperty self(*this);
    FbxAnimCurveNode* node = layer ? self.GetCurveNode(layer) : self.GetCurveNodeInCurrentLayer();
    return node && node->IsAnimated();
}

bool FbxProperty::EvaluateValue(void* value, FbxTypeCode type, const FbxTime& time, bool forceEval) const {
    // These tests come before the evaluator is used, so in each of these cases the caller's buffer
    // keeps its old content.
    if (!value || !IsValid()) return false;
    FbxAnimEvaluator* evaluator = GetAnimationEvaluator();
    if (!evaluator) return false;
    FbxProperty self(*this);
    // The evaluator delivers its result in its own form, and the `Get` on it converts to the
    // requested type. That conversion decides the return value.
    return evaluator->GetPropertyValue(self, time, forceEval).Get(value, type);
}

}  // namespace orvan
