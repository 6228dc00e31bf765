/*
 * Implements a document as a collection that can hold other documents, and that owns one
 * information object and a list of take records. Connections on the root property form the tree:
 * ConnectNotify turns down links that would close a cycle, and the walks also remember which
 * documents they have entered. Take records are matched to animation stacks by name, so a stack
 * has to exist before SetTakeInfo accepts its record. The reference queries recurse through
 * sub-documents and collect distinct objects or documents.
 */
#include "scene/document.h"

#include <cstring>

#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/alloc.h"
#include "core/temp_file_peripheral.h"
#include "io/status.h"
#include "object/typed_property.h"
#include "scene/class_registry.h"
#include "scene/container.h"
#include "scene/data_type_registry.h"
#include "scene/display_layer.h"
#include "scene/document_info.h"
#include "scene/environment.h"
#include "scene/io_base.h"
#include "scene/manager.h"
#include "scene/object_meta_data.h"
#include "scene/scene_reference.h"
#include "scene/selection_set.h"
#include "scene/take_info.h"
#include "scene/thumbnail.h"

namespace orvan {

FbxClassId FbxDocument::ClassId;

namespace {

// Members can be of classes registered at run time under the document row,
// so the C++ type is checked as well as the class.
FbxDocument* AsDocument(FbxObject* object) {
    // Without a valid document class id the answer is null for every object, so the walks then
    // treat no member as a sub-document.
    const FbxClassId documentClass = FbxGetKitClassId(kFbxClassDocument);
    if (!object || !documentClass.IsValid() || !object->IsRuntime(documentClass)) return nullptr;
    return dynamic_cast<FbxDocument*>(object);
}

// Callers read a criteria without a query as a sign that there are no stacks to look for, and stop
// before they search.
FbxCriteria AnimStackCriteria() {
    return FbxAnimStack::ClassId.IsValid() ? FbxCriteria::ObjectType(FbxAnimStack::ClassId) : FbxCriteria();
}

// Members of classes registered at run time under the stack row are checked
// for their C++ type as well.
FbxAnimStack* FindAnimStack(const FbxDocument* document, const char* name) {
    // A null name finds nothing. The first member FindMember returns decides: if it is not an
    // FbxAnimStack in C++, the result is null.
    const FbxCriteria stacks = AnimStackCriteria();
    if (!name || !stacks.GetQuery()) return nullptr;
    return dynamic_cast<FbxAnimStack*>(document->FindMember(stacks, name));
}

// Skips null, so callers can pass what GetDocument() returns without a test. Repeats are skipped
// too, so the counts returned by the queries are of distinct entries.
template <typename T>
void AddOnce(FbxArray<T*>& array, T* element) {
    if (element) array.AddIfAbsent(element);
}

// Every recursive walk over sub-documents keeps the documents it has entered:
// a document is never entered twice, whatever the connections are.
using Visited = FbxArray<const FbxDocument*>;

// False means that the document was entered before or that it could not be recorded. Either way
// the caller must not go into it: a document that is not recorded could be entered again and
// again, so a failed add cuts that branch short.
bool Enter(Visited& visited, const FbxDocument* document) {
    if (visited.Find(document) >= 0) return false;
    return visited.Add(document) >= 0;
}

// Collects the documents that hold whatever this document, its members and its sub-documents refer
// to. The document walked is not filtered out: a member that refers to another member of the same
// document puts that document in the list.
void ReferencedDocuments(const FbxDocument* document, FbxArray<FbxDocument*>& out, Visited& visited) {
    if (!Enter(visited, document)) return;
    for (int i = 0; i < document->GetMemberCount(); ++i) {
        FbxObject* member = document->GetMember(i);
        if (!member) continue;
        if (FbxObject* referenced = member->GetReferencedObject()) AddOnce(out, referenced->GetDocument());
        if (const FbxDocument* sub = AsDocument(member)) ReferencedDocuments(sub, out, visited);
    }
    // For a sub-document the loop one level up has already read this reference, because the
    // sub-document is a member there. AddOnce makes the second reading harmless.
    if (FbxObject* referenced = document->GetReferencedObject()) AddOnce(out, referenced->GetDocument());
}

// The match is on GetDocument() itself, so an object counts when that call gives exactly this
// document, not when the object merely lies somewhere below it.
void ReferencedObjectsIn(const FbxDocument* document, const FbxDocument* in, FbxArray<FbxObject*>& out,
                         Visited& visited) {
    if (!Enter(visited, document)) return;
    for (int i = 0; i < document->GetMemberCount(); ++i) {
        FbxObject* member = document->GetMember(i);
        if (!member) continue;
        FbxObject* referenced = member->GetReferencedObject();
        if (referenced && referenced->GetDocument() == in) AddOnce(out, referenced);
        if (const FbxDocument* sub = AsDocument(member)) ReferencedObjectsIn(sub, in, out, visited);
    }
}

// Follows references the other way round. A member refers to one object at most but can be
// referred to by many, hence the inner loop over its referencers.
void ReferencingDocuments(const FbxDocument* document, FbxArray<FbxDocument*>& out, Visited& visited) {
    if (!Enter(visited, document)) return;
    for (int i = 0; i < document->GetMemberCount(); ++i) {
        FbxObject* member = document->GetMember(i);
        if (!member) continue;
        for (int r = 0; r < member->GetReferencedByCount(); ++r)
            if (FbxObject* referencing = member->GetReferencedBy(r)) AddOnce(out, referencing->GetDocument());
        if (const FbxDocument* sub = AsDocument(member)) ReferencingDocuments(sub, out, visited);
    }
    for (int r = 0; r < document->GetReferencedByCount(); ++r) {
        FbxObject* referencing = document->GetReferencedBy(r);
        FbxDocument* owner = referencing ? referencing->GetDocument() : nullptr;
        // A referencer that lies in this same document is left out here, so an object pointing at
        // the document that holds it does not make the document refer to itself.
        if (owner && owner != document) AddOnce(out, owner);
    }
}

// Uses the same test as ReferencedObjectsIn but keeps the other end of the reference. If member M
// of document A refers to object X of document B, the walk of A for B yields X there and M here.
void ReferencingMembers(const FbxDocument* of, const FbxDocument* target, FbxArray<FbxObject*>& out,
                        Visited& visited) {
    if (!Enter(visited, of)) return;
    for (int i = 0; i < of->GetMemberCount(); ++i) {
        FbxObject* member = of->GetMember(i);
        if (!member) continue;
        FbxObject* referenced = member->GetReferencedObject();
        if (referenced && referenced->GetDocument() == target) AddOnce(out, member);
        if (const FbxDocument* sub = AsDocument(member)) ReferencingMembers(sub, target, out, visited);
    }
}

}  // namespace

// ---- Creation and destruction

FbxDocument* FbxDocument::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxDocument*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxDocument* FbxDocument::Create(FbxObject* container, const char* name) {
    // The container's own manager makes the document, so a container without one gives null.
    if (!container || !container->GetManager()) return nullptr;
    return static_cast<FbxDocument*>(container->GetManager()->CreateObjectOfClass(ClassId, name, container));
}

FbxDocument::FbxDocument(FbxManager* manager, const char* name)
    : FbxCollection(manager, name), mPeripheral(nullptr), mDocumentInfo(nullptr) {}

FbxDocument::~FbxDocument() {
    // Destruct normally did this; a document that never got that far still
    // gives its records back.
    DestroyTakeInfos();
}

// The information starts out blank unless the object is built from another document that has some.
// The peripheral starts as null even then; Copy is what takes it over. Without a manager there is
// no information object, so the other methods test the pointer before use.
void FbxDocument::Construct(const FbxObject* from) {
    FbxCollection::Construct(from);
    mPeripheral = nullptr;
    FbxManager* manager = GetManager();
    FbxDocumentInfo* info = manager ? FbxDocumentInfo::Create(manager, "") : nullptr;
    // Only the document owns its information: the manager must not destroy
    // it a second time.
    if (info) manager->UnregisterObject(info);
    mDocumentInfo = info;
    const FbxDocument* source = from ? dynamic_cast<const FbxDocument*>(from) : nullptr;
    if (info && source && source->mDocumentInfo) {
        info->Copy(*source->mDocumentInfo);
        info->SetSceneThumbnail(source->mDocumentInfo->GetSceneThumbnail());
    }
}

void FbxDocument::ConstructProperties(bool forceSet) {
    FbxCollection::ConstructProperties(forceSet);
    mSourceObject = FbxTypedProperty::Init(this, "SourceObject", FbxDataTypeObject, nullptr, kFbxTypeReference,
                                           forceSet, 0);
    // The active stack is kept as a name and not as a connection, so Copy can carry it over as a
    // plain value.
    mActiveAnimStackName =
        FbxTypedProperty::InitT(this, "ActiveAnimStackName", FbxDataTypeKString, FbxString(), forceSet);
}

// The document's own data goes first, while the base part is still intact, in the reverse of the
// order in Construct.
void FbxDocument::Destruct(bool recursive) {
    DestroyTakeInfos();
    DestroyDocumentInfo();
    FbxCollection::Destruct(recursive);
}

// Empties the list as well as freeing the records, so the destructor's call after Destruct finds
// nothing left to free.
void FbxDocument::DestroyTakeInfos() { mTakeInfos.DeleteAndClear(); }

void FbxDocument::DestroyDocumentInfo() {
    // The member is set to null before the object is destroyed, so code that reaches the document
    // meanwhile finds no information rather than a half-destroyed one. It also makes a second call
    // do nothing.
    FbxDocumentInfo* info = mDocumentInfo;
    mDocumentInfo = nullptr;
    if (info) info->Destroy(false);
}

// Afterwards the document has no information object until SetDocumentInfo gives it one. Take
// records and the peripheral are not touched by this method.
void FbxDocument::Clear() {
    DestroyDocumentInfo();
    FbxCollection::Clear();
}

void FbxDocument::SetDocumentInfo(FbxDocumentInfo* info) {
    // Without this test, setting the same information again would destroy the object that is about
    // to be kept. Null is accepted and just drops the present one; anything else belongs to the
    // document from here on.
    if (info == mDocumentInfo) return;
    DestroyDocumentInfo();
    // Taken off the manager's list as at construction, so that it is
    // destroyed once, by the document.
    if (info && info->GetManager()) info->GetManager()->UnregisterObject(info);
    mDocumentInfo = info;
}

// ---- Copy and compaction

FbxObject& FbxDocument::Copy(const FbxObject& other) {
    // This test also makes the static_cast below valid. When it fails, the document is returned
    // unchanged.
    if (!IsDistinctSameClass(&other)) return *this;
    FbxCollection::Copy(other);
    const FbxDocument& source = static_cast<const FbxDocument&>(other);
    // Only the pointer is copied, so both documents use the same peripheral.
    mPeripheral = source.mPeripheral;
    if (mActiveAnimStackName.IsValid() && source.mActiveAnimStackName.IsValid())
        mActiveAnimStackName.Set(source.mActiveAnimStackName.Get());
    for (int i = 0; i < source.mTakeInfos.GetCount(); ++i) {
        if (!source.mTakeInfos[i]) continue;
        // Each record is duplicated because both documents free their own list. A duplicate that
        // cannot be added has no owner, so it is freed at once.
        FbxTakeInfo* copy = FbxConstructNew<FbxTakeInfo>(*source.mTakeInfos[i]);
        if (copy && mTakeInfos.Add(copy) < 0) FbxDestroyAndFree(copy);
    }
    // The existing information object is refilled, not replaced, so pointers to it stay valid. If
    // the source has none, this one is left cleared; if this document has none, as after Clear,
    // none is made.
    if (mDocumentInfo) {
        mDocumentInfo->Clear();
        if (source.mDocumentInfo) {
            mDocumentInfo->Copy(*source.mDocumentInfo);
            // The information's copy leaves out its thumbnail connection, and
            // Clear has just dropped this one's: the copy shares the other's
            // thumbnail, as a document constructed from it does.
            if (FbxThumbnail* thumbnail = source.mDocumentInfo->GetSceneThumbnail())
                mDocumentInfo->SetSceneThumbnail(thumbnail);
        }
    }
    return *this;
}

void FbxDocument::Compact() {
    for (int i = 0; i < GetMemberCount(); ++i)
        if (FbxObject* member = GetMember(i)) member->Compact();
    // Resizing to the present count keeps every record.
    mTakeInfos.Resize(mTakeInfos.GetCount());
}

// ---- Connections

bool FbxDocument::IsInside(const FbxDocument* document) const {
    // Depth-first over every document above this one; each is entered once.
    Visited visited;
    // A work list is used because a document can have several documents above it. With C in B and
    // B in A, asking C about A takes C, adds B, takes B and finds A above it.
    Visited pending;
    if (pending.Add(this) < 0) return true;  // without memory, refuse rather than risk a cycle
    while (pending.GetCount() > 0) {
        const FbxDocument* current = pending.RemoveLast();
        if (!Enter(visited, current)) continue;
        const FbxClassId documentClass = FbxGetKitClassId(kFbxClassDocument);
        const int count = current->GetRootProperty().GetDstObjectCountByCriteria(FbxCriteria::ObjectType(documentClass));
        for (int i = 0; i < count; ++i) {
            FbxDocument* above = current->GetDocument(i);
            // Only documents above are compared, never the starting one, which is why
            // ConnectNotify tests for itself separately.
            if (above == document) return true;
            // A failed add answers true for the same reason as the one at the start: the caller
            // then refuses the connection.
            if (above && pending.Add(above) < 0) return true;
        }
    }
    return false;
}

bool FbxDocument::ConnectNotify(const FbxConnectEvent& event) {
    // Only requests that end at this document's root property are examined; everything else goes
    // straight to the base. Returning false refuses the connection before it is made. If A holds B
    // and A is now to go into B, the incoming document is A, IsInside finds A above B, and the
    // request is refused.
    if (event.mKind == FbxConnectEvent::eConnectRequest && event.mSrc && event.mDst &&
        *event.mDst == mRootProperty) {
        // Refuses a source that is already connected, so a member is not listed twice.
        if (event.mDirection == FbxConnectEvent::eSrc && mRootProperty.IsConnectedSrcProperty(*event.mSrc))
            return false;
        // A document that is this one, or holds it at any depth, would make
        // the tree a cycle: every walk up or down would never end.
        const FbxDocument* incoming = AsDocument(event.mSrc->GetFbxObject());
        if (incoming && event.mSrc->GetHandle().GetIndex() == 0 && (incoming == this || IsInside(incoming)))
            return false;
    }
    return FbxCollection::ConnectNotify(event);
}

void FbxDocument::SetDocument(FbxDocument* document) {
    // The document it is in is left first unless it is the new one: dropping
    // and remaking that very connection would announce it again, endlessly.
    FbxDocument* current = GetDocument();
    if (current && current != document) mRootProperty.DisconnectDstObject(current);
    // A null document only takes this one out of where it was. Since ConnectNotify can turn a
    // connection down and nothing is returned here, GetDocument() is the way to learn where the
    // document ended up.
    if (document && !mRootProperty.IsConnectedDstObject(document)) mRootProperty.ConnectDstObject(document);
}

bool FbxDocument::IsSourceObject(const FbxObject* object) const {
    // As in the two methods below, a property that is not valid counts as having no source
    // objects.
    return object && mSourceObject.IsValid() && mSourceObject.IsConnectedSrcObject(object);
}

int FbxDocument::GetSourceObjectCount(const FbxCriteria& criteria) const {
    return mSourceObject.IsValid() ? mSourceObject.GetSrcObjectCountByCriteria(criteria) : 0;
}

FbxObject* FbxDocument::GetSourceObject(const FbxCriteria& criteria, int index) const {
    // The index counts within the objects that meet the criteria, so it pairs with
    // GetSourceObjectCount for the same criteria. Negative values are stopped here; the upper end
    // is left to the property.
    if (!mSourceObject.IsValid() || index < 0) return nullptr;
    return mSourceObject.GetSrcObjectByCriteria(criteria, index);
}

FbxString FbxDocument::GetPathName() const {
    // From this document up to the outermost one, each taken once.
    Visited chain;
    // The search of the chain ends the climb if a document turns up twice. If an add fails, the
    // path simply starts at a nearer document.
    for (const FbxDocument* document = this; document && chain.Find(document) < 0; document = document->GetDocument())
        if (chain.Add(document) < 0) break;
    FbxString path;
    // The chain runs from the inside out, so it is read backwards: T in S in R is stored as T, S,
    // R and gives "R::S::T".
    for (int i = chain.GetCount() - 1; i >= 0; --i) {
        // The test is on the text so far, not on the position, so an unnamed outermost document
        // leaves no leading separator.
        if (!path.IsEmpty()) path += "::";
        path += chain[i]->GetNameWithoutNameSpace();
    }
    return path;
}

// ---- Content

int FbxDocument::ChangeContent(FbxStatus* status, bool load) {
    // Shared by LoadContent and UnloadContent; the result is the number of members that answered
    // 1. Zero can therefore mean no members, no peripheral or nothing changed.
    if (GetMemberCount() == 0) return 0;
    if (status) status->Clear();
    if (!mPeripheral) {
        if (status) status->SetCode(FbxStatus::UnknownError, "There is no Off-load peripheral associated to the Document");
        return 0;
    }
    int changed = 0;
    for (int i = 0; i < GetMemberCount(); ++i) {
        FbxObject* member = GetMember(i);
        if (!member) continue;
        const int answer = load ? member->ContentLoad() : member->ContentUnload();
        // A failure does not stop the loop. Answers of 1, 0 and 1 return 2 and still leave an
        // error in the status. An answer other than 0 or 1 is neither counted nor reported.
        if (answer == 1) {
            ++changed;
        } else if (answer == 0 && status) {
            status->SetCode(FbxStatus::UnknownError, "Failed to off-load one or more objects");
        }
    }
    return changed;
}

int FbxDocument::LoadContent(FbxStatus* status) { return ChangeContent(status, true); }

int FbxDocument::UnloadContent(FbxStatus* status) { return ChangeContent(status, false); }

// ---- Animation stacks and take records

bool FbxDocument::CreateAnimStack(const char* name, FbxStatus* status) {
    if (status) status->Clear();
    // FindAnimStack returns null for a null name, which would look like a free name. As an empty
    // string it goes through the duplicate test like any other.
    if (!name) name = "";
    if (FindAnimStack(this, name)) {
        if (status) status->SetCode(FbxStatus::UnknownError, "An AnimStack with this name already exists: %s", name);
        return false;
    }
    FbxAnimStack* stack = FbxAnimStack::Create(this, name);
    FbxAnimLayer* layer = stack ? FbxAnimLayer::Create(this, "Layer0") : nullptr;
    if (!stack || !layer) {
        if (status) status->SetCode(FbxStatus::UnknownError, "Unable to create the the animation stack: %s", name);
        return false;
    }
    // The layer was created with the document as its container; this makes it a member of the
    // stack as well, so a new stack starts with one layer.
    stack->AddMember(layer);
    return true;
}

bool FbxDocument::RemoveAnimStack(const char* name) {
    // An unknown or null name returns false. This method leaves the take record of that name
    // alone.
    FbxAnimStack* stack = FindAnimStack(this, name);
    if (!stack) return false;
    stack->Destroy(false);
    return true;
}

void FbxDocument::FillAnimStackNameArray(FbxArray<FbxString*>& names) const {
    // The old entries are deleted, not just dropped, so the array must hold only strings it may
    // free. The caller owns the new ones and has to release them, as SetTakeInfo does.
    names.DeleteAndClear();
    const FbxCriteria stacks = AnimStackCriteria();
    if (!stacks.GetQuery()) return;
    const int count = GetMemberCount(stacks);
    for (int i = 0; i < count; ++i) {
        // Members of another C++ type are skipped, so the array can end up shorter than the count.
        FbxAnimStack* stack = dynamic_cast<FbxAnimStack*>(GetMember(stacks, i));
        if (!stack) continue;
        FbxString* text = FbxConstructNew<FbxString>(stack->GetName());
        if (text && names.Add(text) < 0) FbxDestroyAndFree(text);
    }
}

// Returns the first record whose name matches exactly, including case. The record still belongs to
// the document, so callers must not free it.
FbxTakeInfo* FbxDocument::GetTakeInfo(const char* name) const {
    if (!name) return nullptr;
    for (int i = 0; i < mTakeInfos.GetCount(); ++i)
        if (mTakeInfos[i] && std::strcmp(mTakeInfos[i]->mName.Buffer(), name) == 0) return mTakeInfos[i];
    return nullptr;
}

bool FbxDocument::SetTakeInfo(const FbxTakeInfo& takeInfo) {
    // A record is accepted only if a stack of the same name is in the document. The names are
    // copies owned by this call and are freed before either outcome is returned.
    FbxArray<FbxString*> names;
    FillAnimStackNameArray(names);
    bool hasStack = false;
    for (int i = 0; i < names.GetCount() && !hasStack; ++i)
        hasStack = std::strcmp(names[i]->Buffer(), takeInfo.mName.Buffer()) == 0;
    names.DeleteAndClear();
    if (!hasStack) return false;
    // A record with this name is overwritten in place, so pointers handed out by GetTakeInfo stay
    // valid and show the new values. Only a new name adds an entry.
    FbxTakeInfo* stored = GetTakeInfo(takeInfo.mName.Buffer());
    if (stored) {
        *stored = takeInfo;
    } else {
        stored = FbxConstructNew<FbxTakeInfo>(takeInfo);
        if (!stored) return false;
        // The list takes ownership only if the add succeeds; until then the copy has to be freed
        // here.
        if (mTakeInfos.Add(stored) < 0) {
            FbxDestroyAndFree(stored);
            return false;
        }
    }
    // The stack is given the document's stored record and not the caller's, which may not live
    // beyond this call.
    if (FbxAnimStack* stack = FindAnimStack(this, takeInfo.mName.Buffer())) stack->Reset(stored);
    return true;
}

// ---- References between documents

int FbxDocument::GetReferencedDocuments(FbxArray<FbxDocument*>& documents) const {
    // The output is emptied first, so results do not build up over several calls.
    documents.Clear();
    Visited visited;
    ReferencedDocuments(this, documents, visited);
    return documents.GetCount();
}

int FbxDocument::GetReferencedObjectsIn(const FbxDocument* document, FbxArray<FbxObject*>& objects) const {
    objects.Clear();
    // With no document to match, the result is zero and an empty list, not everything referred to.
    if (!document) return 0;
    Visited visited;
    ReferencedObjectsIn(this, document, objects, visited);
    return objects.GetCount();
}

void FbxDocument::GetPathToRootDocument(const FbxObject* object, FbxArray<FbxObject*>& path, bool clear) {
    if (clear) path.Clear();
    if (!object) return;
    // The path runs from the object outwards, the opposite of GetPathName. When earlier entries
    // are kept, the search for repeats begins at start: with X, D already there, adding Y from the
    // same document D gives X, D, Y, D. A search from the beginning would find the old D and stop
    // after Y.
    const int start = path.GetCount();
    if (path.Add(const_cast<FbxObject*>(object)) < 0) return;
    for (FbxDocument* document = object->GetDocument(); document && path.Find(document, start) < 0;
         document = document->GetDocument())
        if (path.Add(document) < 0) return;
}

int FbxDocument::GetReferencingDocuments(FbxArray<FbxDocument*>& documents) const {
    documents.Clear();
    Visited visited;
    ReferencingDocuments(this, documents, visited);
    return documents.GetCount();
}

int FbxDocument::GetReferencingObjects(const FbxDocument* document, FbxArray<FbxObject*>& objects) const {
    objects.Clear();
    if (!document) return 0;
    Visited visited;
    // The walk goes through the other document and looks for references into this one, so the
    // roles are swapped compared with GetReferencedObjectsIn.
    ReferencingMembers(document, this, objects, visited);
    // The walk matches references to objects held by this document. A reference to the document
    // itself is not among them, since its GetDocument() is the one above, so its own referencers
    // are read here.
    for (int r = 0; r < GetReferencedByCount(); ++r) {
        FbxObject* referencing = GetReferencedBy(r);
        if (referencing && referencing->GetDocument() == document) AddOnce(objects, referencing);
    }
    return objects.GetCount();
}

// ---- Class binding

void FbxBindDocumentClasses() {
    // Each call ties a kit class to the address of a ClassId and to a function that allocates the
    // object. All three must belong to the same class, because the Create methods cast what the
    // manager makes for that id without checking it.
    FbxBindKitClass(kFbxClassThumbnail, &FbxThumbnail::ClassId, &FbxAllocateObject<FbxThumbnail>);
    FbxBindKitClass(kFbxClassDocumentInfo, &FbxDocumentInfo::ClassId, &FbxAllocateObject<FbxDocumentInfo>);
    FbxBindKitClass(kFbxClassIOBase, &FbxIOBase::ClassId, &FbxAllocateObject<FbxIOBase>);
    FbxBindKitClass(kFbxClassEnvironment, &FbxEnvironment::ClassId, &FbxAllocateObject<FbxEnvironment>);
    FbxBindKitClass(kFbxClassObjectMetaData, &FbxObjectMetaData::ClassId, &FbxAllocateObject<FbxObjectMetaData>);
    FbxBindKitClass(kFbxClassCollection, &FbxCollection::ClassId, &FbxAllocateObject<FbxCollection>);
    FbxBindKitClass(kFbxClassCollectionExclusive, &FbxCollectionExclusive::ClassId,
                    &FbxAllocateObject<FbxCollectionExclusive>);
    FbxBindKitClass(kFbxClassDocument, &FbxDocument::ClassId, &FbxAllocateObject<FbxDocument>);
    FbxBindKitClass(kFbxClassContainer, &FbxContainer::ClassId, &FbxAllocateObject<FbxContainer>);
    FbxBindKitClass(kFbxClassContainerTemplate, &FbxContainerTemplate::ClassId,
                    &FbxAllocateObject<FbxContainerTemplate>);
    FbxBindKitClass(kFbxClassSceneReference, &FbxSceneReference::ClassId, &FbxAllocateObject<FbxSceneReference>);
    FbxBindKitClass(kFbxClassSelectionSet, &FbxSelectionSet::ClassId, &FbxAllocateObject<FbxSelectionSet>);
    FbxBindKitClass(kFbxClassSelectionNode, &FbxSelectionNode::ClassId, &FbxAllocateObject<FbxSelectionNode>);
    FbxBindKitClass(kFbxClassDisplayLayer, &FbxDisplayLayer::ClassId, &FbxAllocateObject<FbxDisplayLayer>);
}

}  // namespace orvan
