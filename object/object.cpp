#include "object/object.h"

#include <cstring>

#include "core/alloc.h"
#include "core/string_list.h"
#include "core/temp_file_peripheral.h"
#include "animation/evaluation/anim_evaluator.h"
#include "scene/class_registry.h"
#include "scene/document.h"
#include "scene/library.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "shading/implementation.h"

namespace orvan {

FbxClassId FbxObject::ClassId;

namespace {

// Objects are made and destroyed on one thread at a time, so plain
// process-wide variables do.
uint64_t gNextUniqueId = 0;
bool gObjectGlobalFlag = false;

constexpr int kEventTypeCapacity = 64;
const char* gEventTypeNames[kEventTypeCapacity] = {};
int gEventTypeCount = 0;

bool IsOfKitClass(const FbxObject* object, FbxKitClass row) {
    const FbxClassId classId = FbxGetKitClassId(row);
    return object && classId.IsValid() && object->IsRuntime(classId);
}

FbxObject* DestinationOfKitClass(const FbxProperty& root, FbxKitClass row, int index) {
    const FbxClassId classId = FbxGetKitClassId(row);
    return classId.IsValid() ? root.GetDstObjectOfClass(classId, index) : nullptr;
}

// One object whose sources are being handed its document: the root
// property's sources first, then each property's, in index order.
struct DocumentJoin {
    FbxObject* object;
    FbxDocument* document;
    FbxProperty property;  // unused while the root property is read
    bool onRoot;
    int index;

    // The next source still outside any document, or null when done.
    FbxObject* NextSource() {
        if (onRoot) {
            const FbxProperty& root = object->GetRootProperty();
            while (index < root.GetSrcObjectCount()) {
                FbxObject* source = root.GetSrcObject(index++);
                if (source && !source->GetDocument()) return source;
            }
            onRoot = false;
            property = object->GetFirstProperty();
            index = 0;
        }
        for (; property.IsValid(); property = object->GetNextProperty(property), index = 0) {
            while (index < property.GetSrcObjectCount()) {
                FbxObject* source = property.GetSrcObject(index++);
                if (source && !source->GetDocument()) return source;
            }
        }
        return nullptr;
    }
};

// The objects still to walk, innermost last. Ordinary joins are a few
// levels deep and fit the inline slots, so they allocate nothing.
class DocumentJoinStack {
public:
    int GetCount() const { return mCount; }
    DocumentJoin& Top() { return mCount <= kInline ? mInline[mCount - 1] : mMore[mCount - kInline - 1]; }
    bool Push(FbxObject* object, FbxDocument* document) {
        const DocumentJoin join{object, document, FbxProperty(), true, 0};
        if (mCount < kInline) mInline[mCount] = join;
        else if (mCount - kInline < mMore.GetCount()) mMore[mCount - kInline] = join;
        else if (mMore.Add(join) < 0) return false;
        ++mCount;
        return true;
    }
    void Pop() { --mCount; }

private:
    static constexpr int kInline = 16;
    DocumentJoin mInline[kInline];
    FbxArray<DocumentJoin> mMore;
    int mCount = 0;
};

// A chain of objects joins a document one level per source: walked by
// recursion, a deep chain would exhaust the stack. The outermost call walks
// with an explicit stack; the source it has just handed the document to
// queues its own walk there (from ConnectNotify's nested call too) rather
// than recursing, and runs next, so the order of joining stays depth first.
thread_local DocumentJoinStack* tJoinStack = nullptr;
thread_local const FbxObject* tJoinHandedTo = nullptr;

void JoinSourcesToDocument(FbxObject* object, FbxDocument* document) {
    if (tJoinStack && tJoinHandedTo == object) {
        (void)tJoinStack->Push(object, document);  // without memory its sources stay out, as a refused link leaves them
        return;
    }
    // Any other call (an override handing on its own objects first) walks
    // its part through to the end before it returns, as it always did.
    DocumentJoinStack own;
    DocumentJoinStack* const outer = tJoinStack;
    const FbxObject* const handedTo = tJoinHandedTo;
    DocumentJoinStack& stack = outer ? *outer : own;
    tJoinStack = &stack;
    const int mark = stack.GetCount();
    if (stack.Push(object, document)) {
        while (stack.GetCount() > mark) {
            DocumentJoin& top = stack.Top();
            FbxObject* source = top.NextSource();
            if (!source) {
                stack.Pop();
                continue;
            }
            FbxDocument* const target = top.document;  // `top` may move as the stack grows
            tJoinHandedTo = source;
            source->SetDocument(target);
        }
    }
    tJoinHandedTo = handedTo;
    tJoinStack = outer;
}

// Values of the source tree onto the same-named properties of the
// destination tree, creating the ones it lacks; references are left alone.
// The children of one property in id order, with their names, listed once:
// a copy that looked each name up in the page chain, and asked each source
// property for a child, would walk the chain once per property.
class ChildList {
public:
    static constexpr int kCapacity = 384;

    explicit ChildList(const FbxProperty& parent) : mParent(parent) {
        for (FbxProperty child = parent.GetChild(); child.IsValid(); child = child.GetSibling()) {
            if (mCount == kCapacity) {
                mComplete = false;
                return;
            }
            mChildren[mCount] = child;
            mNames[mCount] = child.GetHandle().GetName();
            mHasChildren[mCount] = false;
            ++mCount;
        }
    }
    bool IsComplete() const { return mComplete; }
    int GetCount() const { return mCount; }
    const FbxProperty& operator[](int index) const { return mChildren[index]; }
    bool HasChildren(int index) const { return mHasChildren[index]; }

    /// Marks the listed children that have children of their own, from one
    /// walk over the parent's descendants.
    void FindGrandchildren() {
        for (FbxProperty d = mParent.GetFirstDescendent(); d.IsValid(); d = mParent.GetNextDescendent(d)) {
            const int index = IndexOf(d.GetParent().GetHandle().GetIndex());
            if (index >= 0) mHasChildren[index] = true;
        }
    }

    /// What FindChild(name) answers. Ids are handed out in rising order and
    /// never reused, and a property keeps its parent and its name, so a
    /// listed child still under the parent is the first of its name; one
    /// added since comes after every listed one.
    FbxProperty Find(const char* name) const {
        // An empty name is left to the page, which skips children without a
        // definition, whose listed name is empty too.
        if (mComplete && name && *name) {
            for (int i = 0; i < mCount; ++i) {
                if (mNames[i] != name && std::strcmp(mNames[i], name) != 0) continue;
                if (mChildren[i].GetParent().Equals(mParent)) return mChildren[i];
                break;
            }
        }
        return mParent.FindChild(name, true);
    }

private:
    int IndexOf(int32_t id) const {
        int low = 0, high = mCount - 1;
        while (low <= high) {
            const int middle = (low + high) / 2;
            const int32_t at = mChildren[middle].GetHandle().GetIndex();
            if (at == id) return middle;
            if (at < id) low = middle + 1;
            else high = middle - 1;
        }
        return -1;
    }

    FbxProperty mParent;
    FbxProperty mChildren[kCapacity];
    const char* mNames[kCapacity];
    bool mHasChildren[kCapacity];
    int mCount = 0;
    bool mComplete = true;
};

void CopyValue(const FbxProperty& destinationRoot, const ChildList* destinations, const FbxProperty& source,
               bool hasChildren);

void CopyValues(const FbxProperty& destinationRoot, const FbxProperty& sourceRoot) {
    if (!sourceRoot.IsValid() || !destinationRoot.IsValid()) return;
    ChildList sources(sourceRoot);
    if (!sources.IsComplete()) {
        // Too many to list: each property is looked up as it comes.
        for (FbxProperty source = sourceRoot.GetChild(); source.IsValid(); source = source.GetSibling())
            CopyValue(destinationRoot, nullptr, source, source.GetChild().IsValid());
        return;
    }
    sources.FindGrandchildren();
    const ChildList destinations(destinationRoot);
    FbxProperty last;
    for (int i = 0; i < sources.GetCount(); ++i) {
        // A source property that went away while the others were copied is
        // left out, as the walk from sibling to sibling would.
        if (!sources[i].GetParent().Equals(sourceRoot)) continue;
        CopyValue(destinationRoot, &destinations, sources[i], sources.HasChildren(i));
        last = sources[i];
    }
    // Properties the source gained meanwhile come after the listed ones.
    if (last.IsValid())
        for (FbxProperty source = last.GetSibling(); source.IsValid(); source = source.GetSibling())
            CopyValue(destinationRoot, nullptr, source, source.GetChild().IsValid());
}

void CopyValue(const FbxProperty& destinationRoot, const ChildList* destinations, const FbxProperty& source,
               bool hasChildren) {
    if (source.GetType() == kFbxTypeReference) return;
    const char* name = source.GetNameAsText();
    FbxProperty destination = destinations ? destinations->Find(name) : destinationRoot.FindChild(name, true);
    if (!destination.IsValid()) destination = FbxProperty::CreateFrom(destinationRoot, source, false);
    if (!destination.IsValid()) return;
    destination.CopyValue(source);
    if (hasChildren) CopyValues(destination, source);
}

bool IsContentLoadedHook(const FbxObject* object) { return object && object->IsContentLoaded(); }
bool ContentWriteToHook(FbxObject* object, FbxStream& stream) { return object && object->ContentWriteTo(stream); }
bool ContentReadFromHook(FbxObject* object, FbxStream& stream) { return object && object->ContentReadFrom(stream); }

}  // namespace

int FbxRegisterEventType(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < gEventTypeCount; ++i)
        if (std::strcmp(gEventTypeNames[i], name) == 0) return i;
    if (gEventTypeCount == kEventTypeCapacity) return -1;
    gEventTypeNames[gEventTypeCount] = name;
    return gEventTypeCount++;
}

bool FbxGetObjectGlobalFlag() { return gObjectGlobalFlag; }

void FbxSetObjectGlobalFlag(bool value) { gObjectGlobalFlag = value; }

int FbxObjectPropertyChanged::GetStaticTypeId() {
    static const int kTypeId = FbxRegisterEventType("FbxObjectPropertyChanged");
    return kTypeId;
}

void FbxObjectInstallPeripheralHooks() {
    const FbxPeripheralContentHooks hooks{&IsContentLoadedHook, &ContentWriteToHook, &ContentReadFromHook};
    FbxSetPeripheralContentHooks(&hooks);
}

// ---- Creation and destruction

FbxObject* FbxObject::Create(FbxManager* manager, const char* name) {
    return manager ? manager->CreateObjectOfClass(ClassId, name) : nullptr;
}

FbxObject* FbxObject::Create(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    return container->GetManager()->CreateObjectOfClass(ClassId, name, container);
}

FbxObject* FbxObject::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxObject>(manager, name, from);
}

void FbxObject::Destroy(bool recursive) {
    if (mManager) mManager->UnregisterObject(this);
    Destruct(recursive);
    DestroyObject(this);
}

void FbxObject::DestroyObject(FbxObject* object) {
    if (!object) return;
    // The block starts at the most derived object, which the allocator made.
    void* block = dynamic_cast<void*>(object);
    object->~FbxObject();
    FbxFree(block);
}

FbxObject::FbxObject(FbxManager* manager, const char* name)
    : mName(name),
      mUserData(nullptr),
      mManager(manager),
      mDefaultImplementation(nullptr),
      mUniqueId(gNextUniqueId++),
      mObjectFlags(kSavable | kContentLoaded),
      mContentLoadCount(1),
      mUserDataCount(0),
      mDestructing(false),
      mManagerListings(0) {}

FbxObject::~FbxObject() {
    // Destruct normally did this; an object that never got that far still
    // gives its table back.
    FbxFree(mUserData);
}

void FbxObject::Construct(const FbxObject* from) {
    FbxClassId classId = GetClassId();
    classId.ClassInstanceIncRef();
    FbxPropertyHandle* classRoot = classId.GetClassRootPropertyHandle();
    bool forceSet = false;
    bool pushToClass = false;
    FbxPropertyHandle root;
    if (from && classId.Is(from->GetClassId())) {
        // A reference of `from`: every value reads through to it until set here.
        root = FbxPropertyHandle::CreateInstancePage(from->GetRootProperty().GetHandle());
        mObjectFlags = from->mObjectFlags & ~kInitialized;
    } else if (classRoot) {
        if (!classRoot->IsValid()) {
            *classRoot = FbxPropertyHandle::CreateNamedRootPage(classId.GetName(), kFbxTypeUndefined);
            forceSet = pushToClass = classRoot->IsValid();
        }
        if (classRoot->IsValid()) root = FbxPropertyHandle::CreateInstancePage(*classRoot);
    } else {
        // Without a class record the object keeps its defaults itself.
        root = FbxPropertyHandle::CreateRootPage();
        forceSet = true;
    }
    mRootProperty = FbxProperty(root);
    if (!root.IsValid()) return;
    root.SetOwnerObject(this);
    const uint64_t failures = FbxAllocationFailureCount();
    // Without the index the properties are still found by walking the page.
    (void)root.BeginNameIndex();
    ConstructProperties(forceSet);
    root.EndNameIndex();
    // The class page is what every later object of the class starts from:
    // it is published only whole. A page left unpublished goes with this
    // object, its only user, which the allocator then refuses.
    if (pushToClass && FbxAllocationFailureCount() == failures) (void)root.PushPropertiesToParentInstance();
}

void FbxObject::ConstructProperties(bool) {}

void FbxObject::SetRuntimeClassId(const FbxClassId& classId) {
    const FbxClassId before = GetRuntimeClassId();
    mRuntimeClassId = classId;
    if (GetRuntimeClassId() != before) FbxConnectionPointFilter::NoteChangedAnswers();
}

void FbxObject::Destruct(bool recursive) {
    mDestructing = true;
    if (!gObjectGlobalFlag && mRootProperty.IsValid()) {
        for (int i = 0; i < mRootProperty.GetSrcObjectCount();) {
            FbxObject* source = mRootProperty.GetSrcObject(i);
            if (!source || source->mDestructing || !mManager ||
                !mManager->CanDestroySourceObject(this, source, recursive)) {
                ++i;
                continue;
            }
            const int before = mRootProperty.GetSrcObjectCount();
            source->Destroy(recursive);
            // The source left the list, so the same index is visited again;
            // one that stayed (a refused disconnection) is passed over.
            if (mRootProperty.GetSrcObjectCount() >= before) ++i;
        }
        mRootProperty.DisconnectAllSrc();
        mRootProperty.DisconnectAllDst();
    }
    mDefaultImplementation = nullptr;

    FbxFree(mUserData);
    mUserData = nullptr;
    mUserDataCount = 0;

    // The page's connection records go with it, which unlinks every other
    // end still joined to any of the object's properties.
    FbxPropertyHandle root = mRootProperty.GetHandle();
    mRootProperty = FbxProperty();
    root.DestroyProperty();

    FbxClassId classId = GetClassId();
    if (classId.IsValid() && classId.ClassInstanceDecRef() <= 0) {
        FbxPropertyHandle* classRoot = classId.GetClassRootPropertyHandle();
        if (classRoot && classRoot->IsValid()) {
            classRoot->DestroyProperty();
            *classRoot = FbxPropertyHandle();
        }
    }
}

FbxProperty FbxObject::GetConnectedProperty(int index) const {
    if (index < 0 || !mRootProperty.IsValid()) return FbxProperty();
    return mRootProperty.GetDstProperty(index);
}

// ---- Copy and clone

FbxObject& FbxObject::Copy(const FbxObject& other) {
    if (&other == this || other.GetClassId() != GetClassId()) return *this;
    mName.CopyNames(other.mName);
    CopyValues(mRootProperty, other.mRootProperty);
    return *this;
}

FbxObject* FbxObject::Clone(int cloneType, FbxObject* container, FbxObjectMap*) const {
    if ((cloneType != 0 && cloneType != 1) || !mManager) return nullptr;
    FbxObject* clone =
        mManager->CreateObjectOfClass(GetClassId(), GetName(), container, cloneType == 1 ? this : nullptr);
    if (clone) clone->Copy(*this);
    return clone;
}

// ---- Virtual operations of the base

bool FbxObject::ContentWriteTo(FbxStream&) const { return false; }

bool FbxObject::ContentReadFrom(FbxStream&) { return false; }

const char* FbxObject::Localize(const char* id, const char* defaultText) const {
    if (mManager) return mManager->Localize(id, defaultText);
    return defaultText ? defaultText : id;
}

FbxString FbxObject::GetUrl() const {
    const FbxProperty url = FindProperty("Url", true);
    return url.IsValid() ? url.Get<FbxString>() : FbxString();
}

bool FbxObject::SetUrl(const char* url) {
    FbxProperty property = FindProperty("Url", true);
    if (!property.IsValid()) return false;
    const FbxString value(url);
    return property.Set(&value, kFbxTypeKString, false);
}

FbxPeripheral* FbxObject::GetPeripheral() {
    // A document answers through its own override; the base never walks
    // from document to document (documents may form a cycle).
    if (IsOfKitClass(this, kFbxClassDocument)) return nullptr;
    FbxDocument* document = GetDocument();
    return document ? document->GetPeripheral() : nullptr;
}

const char* FbxObject::GetTypeName() const { return GetRuntimeClassId().GetFileSubTypeName(); }

void FbxObject::GetTypeFlags(FbxStringList&) const {}

void FbxObject::SetDocument(FbxDocument* document) {
    FbxDocument* current = GetDocument();
    if (!document) {
        if (current) mRootProperty.DisconnectDstObject(current);
        return;
    }
    if (current && current != document) return;
    // The lookup above goes through a cache that answers none when memory
    // runs out: the plain list decides whether the link is there already,
    // so that a member is never connected twice.
    if (!current && !mRootProperty.IsConnectedDstObject(document) && !mRootProperty.ConnectDstObject(document))
        return;  // refused: nothing to hand on
    JoinSourcesToDocument(this, document);
}

bool FbxObject::ConnectNotify(const FbxConnectEvent& event) {
    if (event.mKind != FbxConnectEvent::eConnected || event.mDirection != FbxConnectEvent::eSrc) return true;
    if (!event.mSrc || !event.mDst || *event.mSrc != mRootProperty) return true;
    FbxObject* destination = event.mDst->GetFbxObject();
    if (!destination || destination == this) return true;
    // Connected to an object or to any of its properties (a texture to a
    // material's "DiffuseColor"), an object of no document joins the
    // destination's: left out, it would be named by the file's connections
    // but never written. SetDocument never moves one from another document.
    if (event.mDst->GetHandle().GetIndex() == 0 && IsOfKitClass(destination, kFbxClassDocument))
        SetDocument(static_cast<FbxDocument*>(destination));
    else if (FbxDocument* document = destination->GetDocument())
        SetDocument(document);
    return true;
}

bool FbxObject::PropertyNotify(int kind, FbxProperty& property) {
    if (kind == kFbxPropertyNotifySet) {
        // Evaluated values are cached per time: a read at the time already
        // evaluated must see the value just set, not the cached one.
        if (FbxAnimEvaluator* evaluator = GetCachingEvaluator()) evaluator->InvalidateProperty(property);
        mEmitter.Emit(FbxObjectPropertyChanged(property));
    }
    return true;
}

FbxAnimEvaluator* FbxObject::GetCachingEvaluator() const {
    if (FbxScene* scene = GetScene()) return scene->GetAnimEvaluator();
    return mManager ? mManager->FindDefaultEvaluator() : nullptr;
}

// ---- Names

FbxString FbxObject::GetNameWithoutNameSpace() const {
    const char* name = mName.GetName();
    const char* nameSpace = mName.GetNameSpace();
    const size_t length = std::strlen(nameSpace);
    // Only a leading name space and the one separator after it are dropped:
    // the same text further on is part of the name.
    if (length == 0 || std::strncmp(name, nameSpace, length) != 0) return FbxString(name);
    return name[length] == '\0' ? FbxString() : FbxString(name + length + 1);
}

FbxString FbxObject::GetNameOnly(const char* text) {
    if (!text) return FbxString();
    const char* colon = std::strrchr(text, ':');
    return FbxString(colon ? colon + 1 : text);
}

FbxString FbxObject::StripPrefix(const char* text) {
    if (!text) return FbxString();
    const char* separator = std::strstr(text, "::");
    return FbxString(separator ? separator + 2 : text);
}

FbxString FbxObject::GetClassPrefixedName() const {
    return FbxString(GetRuntimeClassId().GetObjectTypePrefix()) + GetName();
}

uint32_t FbxObject::SetObjectFlags(uint32_t flags, bool value) {
    mObjectFlags = value ? (mObjectFlags | flags) : (mObjectFlags & ~flags);
    return mObjectFlags;
}

// ---- Properties

FbxProperty FbxObject::FindProperty(const char* name, bool caseSensitive) const {
    return mRootProperty.FindChild(name, caseSensitive);
}

FbxProperty FbxObject::GetFirstProperty() const { return mRootProperty.GetFirstDescendent(); }

FbxProperty FbxObject::GetNextProperty(const FbxProperty& property) const {
    return property.IsValid() ? mRootProperty.GetNextDescendent(property) : FbxProperty();
}

int FbxObject::GetPropertyCount() const {
    int count = 0;
    for (FbxProperty property = GetFirstProperty(); property.IsValid(); property = GetNextProperty(property))
        ++count;
    return count;
}

FbxProperty FbxObject::GetClassRootProperty() const {
    const FbxPropertyHandle* classRoot = GetClassId().GetClassRootPropertyHandle();
    return classRoot ? FbxProperty(*classRoot) : FbxProperty();
}

bool FbxObject::HasSamePropertyValues(const FbxObject& other) const {
    if (other.GetClassId() != GetClassId() || other.GetPropertyCount() != GetPropertyCount()) return false;
    FbxProperty theirs = other.GetFirstProperty();
    for (FbxProperty mine = GetFirstProperty(); mine.IsValid();
         mine = GetNextProperty(mine), theirs = other.GetNextProperty(theirs)) {
        if (mine.GetType() == kFbxTypeReference) continue;
        FbxProperty match = theirs;
        if (!theirs.IsValid() || std::strcmp(mine.GetNameAsText(), theirs.GetNameAsText()) != 0) {
            match = other.mRootProperty.FindHierarchical(mine.GetHierarchicalName().Buffer(), true);
            if (match.IsValid() && match.GetPropertyDataType() != mine.GetPropertyDataType()) return false;
        }
        if (!match.IsValid() || !mine.CompareValue(match)) return false;
    }
    return true;
}

void FbxObject::ResetPropertiesToClassDefaults() { CopyValues(mRootProperty, GetClassRootProperty()); }

// ---- User data

bool FbxObject::SetUserDataPtr(uint64_t key, void* value) {
    for (int32_t i = 0; i < mUserDataCount; ++i) {
        if (mUserData[i].mKey == key) {
            mUserData[i].mValue = value;
            return true;
        }
    }
    if (mUserDataCount == INT32_MAX) return false;
    void* grown = FbxRealloc(mUserData, sizeof(UserDataEntry) * (static_cast<size_t>(mUserDataCount) + 1));
    if (!grown) return false;
    mUserData = static_cast<UserDataEntry*>(grown);
    mUserData[mUserDataCount++] = UserDataEntry{key, value};
    return true;
}

void* FbxObject::GetUserDataPtr(uint64_t key) const {
    for (int32_t i = 0; i < mUserDataCount; ++i)
        if (mUserData[i].mKey == key) return mUserData[i].mValue;
    return nullptr;
}

// ---- Documents and implementations

FbxDocument* FbxObject::GetDocument(int index) const {
    return static_cast<FbxDocument*>(DestinationOfKitClass(mRootProperty, kFbxClassDocument, index));
}

FbxScene* FbxObject::GetScene(int index) const {
    return static_cast<FbxScene*>(DestinationOfKitClass(mRootProperty, kFbxClassScene, index));
}

FbxLibrary* FbxObject::GetLibrary(int index) const {
    return static_cast<FbxLibrary*>(DestinationOfKitClass(mRootProperty, kFbxClassLibrary, index));
}

FbxDocument* FbxObject::GetRootDocument() const {
    FbxDocument* document = GetDocument();
    if (!document) {
        return IsOfKitClass(this, kFbxClassDocument) ? static_cast<FbxDocument*>(const_cast<FbxObject*>(this))
                                                     : nullptr;
    }
    // Documents inside documents form a chain that a cycle would make
    // endless; the walk stops at the first document seen twice (the slow
    // pointer meets the fast one inside any cycle).
    FbxDocument* slow = document;
    for (;;) {
        FbxDocument* above = document->GetDocument();
        if (!above) return document;
        document = above;
        if (!(above = document->GetDocument())) return document;
        document = above;
        slow = slow->GetDocument();
        if (slow == document) return document;
    }
}

bool FbxObject::AddImplementation(FbxImplementation* implementation) {
    return implementation && mRootProperty.ConnectDstObject(implementation);
}

bool FbxObject::RemoveImplementation(FbxImplementation* implementation) {
    if (!implementation) return false;
    if (mDefaultImplementation == implementation) mDefaultImplementation = nullptr;
    return mRootProperty.DisconnectDstObject(implementation);
}

bool FbxObject::SetDefaultImplementation(FbxImplementation* implementation) {
    if (!implementation || !mRootProperty.IsConnectedDstObject(implementation)) return false;
    mDefaultImplementation = implementation;
    return true;
}

int FbxObject::GetImplementationCount(const FbxImplementationFilter* filter) const {
    const FbxClassId classId = FbxGetKitClassId(kFbxClassImplementation);
    if (!classId.IsValid()) return 0;
    const FbxCriteria criteria = FbxCriteria::ObjectType(classId);
    const int count = mRootProperty.GetDstObjectCountByCriteria(criteria);
    if (!filter) return count;
    int accepted = 0;
    for (int i = 0; i < count; ++i)
        if (filter->IsValid(mRootProperty.GetDstObjectByCriteria(criteria, i))) ++accepted;
    return accepted;
}

FbxImplementation* FbxObject::GetImplementation(int index, const FbxImplementationFilter* filter) const {
    const FbxClassId classId = FbxGetKitClassId(kFbxClassImplementation);
    if (!classId.IsValid() || index < 0) return nullptr;
    const FbxCriteria criteria = FbxCriteria::ObjectType(classId);
    if (!filter) return static_cast<FbxImplementation*>(mRootProperty.GetDstObjectByCriteria(criteria, index));
    const int count = mRootProperty.GetDstObjectCountByCriteria(criteria);
    for (int i = 0; i < count; ++i) {
        FbxObject* implementation = mRootProperty.GetDstObjectByCriteria(criteria, i);
        if (filter->IsValid(implementation) && index-- == 0) return static_cast<FbxImplementation*>(implementation);
    }
    return nullptr;
}

// ---- References

FbxObject* FbxObject::GetReferencedObject() const {
    FbxPropertyPage* page = mRootProperty.GetHandle().GetPage();
    FbxPropertyPage* parent = page ? page->GetInstanceOf() : nullptr;
    return parent ? parent->GetOwnerObject() : nullptr;
}

// ---- Content

int FbxObject::ContentLoad() {
    FbxPeripheral* peripheral = GetPeripheral();
    if (!peripheral) return 0;
    if (IsContentLoaded()) {
        ++mContentLoadCount;
        return 2;
    }
    if (!peripheral->RestoreContent(this)) return 0;
    SetObjectFlags(kContentLoaded, true);
    ++mContentLoadCount;
    return 1;
}

int FbxObject::ContentUnload() {
    FbxPeripheral* peripheral = GetPeripheral();
    if (!peripheral) return 0;
    if (!IsContentLoaded()) return 2;
    ContentDecrementLoadCount();
    if (mContentLoadCount >= 1 || !peripheral->StoreContent(this)) return 0;
    ContentClear();
    SetObjectFlags(kContentLoaded, false);
    return 1;
}

}  // namespace orvan
