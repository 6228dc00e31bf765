#pragma once

#include <cstdint>

#include "core/event_base.h"
#include "core/event_handler_ring.h"
#include "core/fbx_array.h"
#include "core/fbx_map.h"
#include "core/fbx_string.h"
#include "core/object_name_record.h"
#include "object/class_id.h"
#include "object/property.h"

namespace orvan {

class FbxAnimEvaluator;
class FbxDocument;
class FbxImplementation;
class FbxLibrary;
class FbxManager;
class FbxPeripheral;
class FbxScene;
class FbxStream;
class FbxStringList;
struct FbxCloneEntry;

/// The clone set of the clone manager: each original object with its entry.
using FbxObjectMap = FbxMap<FbxObject*, FbxCloneEntry>;

/// Registers an event type name (a text that lives for the whole run) and
/// answers its small id; the same name always gets the same id. -1 when the
/// table of event types is full.
int FbxRegisterEventType(const char* name);

/// The process-wide flag that stops destroyed objects from taking their
/// owned sources with them: set around mass destructions, whose caller
/// destroys every object itself.
bool FbxGetObjectGlobalFlag();
void FbxSetObjectGlobalFlag(bool value);

/// The event an object emits after one of its property values was set.
class FbxObjectPropertyChanged : public FbxEventBase {
public:
    explicit FbxObjectPropertyChanged(const FbxProperty& property) : mProperty(property) {}

    /// The id of "FbxObjectPropertyChanged", registered on first use.
    static int GetStaticTypeId();
    int TypeId() const override { return GetStaticTypeId(); }
    const char* TypeName() const override { return "FbxObjectPropertyChanged"; }

    FbxProperty mProperty;
};

/// What decides which implementations of an object a query counts.
class FbxImplementationFilter {
public:
    virtual ~FbxImplementationFilter() = default;
    virtual bool IsValid(FbxObject* implementation) const = 0;
};

/// The base of every registered class: a name record, a class identity, a
/// root property under which all the object's properties live, connections
/// through that root, a unique id, flags and an emitter of property changes.
/// Objects are made by their class's allocator (normally through the
/// manager, which owns them) and end with Destroy; handles given out are
/// borrowed.
class FbxObject {
public:
    /// Object flags.
    static constexpr uint32_t kInitialized = 0x01;
    static constexpr uint32_t kSystem = 0x02;
    static constexpr uint32_t kSavable = 0x04;
    static constexpr uint32_t kFlag08 = 0x08;
    static constexpr uint32_t kContentLoaded = 0x20;
    /// Left to derived classes (geometry and skins).
    static constexpr uint32_t kDerivedFlag = 0x10000;

    /// The class id of FbxObject itself, filled by the class registration.
    static FbxClassId ClassId;

    /// A new object of class FbxObject in the manager; null without a
    /// manager or when the class cannot be created.
    [[nodiscard]] static FbxObject* Create(FbxManager* manager, const char* name);
    /// The same in the container's manager, joined to the container as a
    /// source; null without a container or without a manager.
    [[nodiscard]] static FbxObject* Create(FbxObject* container, const char* name);
    /// The class allocator of FbxObject.
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);
    /// Unregisters the object from its manager, destructs it (with `recursive`
    /// handed to the owned sources), runs its destructor and frees it. Only
    /// for objects made by a class allocator; the pointer is dead afterwards.
    void Destroy(bool recursive = false);
    /// Runs the destructor of a non-null object and frees its storage.
    static void DestroyObject(FbxObject* object);

    /// The first construction step: both names `name` (null: empty), a fresh
    /// unique id, flags 0x24, load count 1, no root property until Construct.
    FbxObject(FbxManager* manager, const char* name);
    /// Deletes every handler attached to the emitter.
    virtual ~FbxObject();
    FbxObject(const FbxObject&) = delete;
    FbxObject& operator=(const FbxObject&) = delete;

    // ---- Virtual operations

    /// The class's static class id; every registered class overrides it.
    virtual FbxClassId GetClassId() const { return ClassId; }
    /// With another object of the same static class: its names and every
    /// property value (references excepted). Answers this object.
    virtual FbxObject& Copy(const FbxObject& other);
    /// Type 0: a new object of this class in this manager, named alike,
    /// joined to `container` and copied from this one; type 1: the same made
    /// as a reference of this object. Null for another type or when the new
    /// object cannot be made. The base ignores the clone set.
    virtual FbxObject* Clone(int cloneType = 0, FbxObject* container = nullptr,
                             FbxObjectMap* cloneSet = nullptr) const;
    virtual bool GetFlag08() const { return GetObjectFlags(kFlag08); }
    /// Answers the new flags.
    virtual uint32_t SetFlag08(bool value) { return SetObjectFlags(kFlag08, value); }
    /// Bulk content to and from a stream; the base has none (false).
    virtual bool ContentWriteTo(FbxStream& stream) const;
    virtual bool ContentReadFrom(FbxStream& stream);
    /// The manager's text for `id`; without a manager `defaultText`, or the
    /// id when there is no default.
    virtual const char* Localize(const char* id, const char* defaultText = nullptr) const;
    /// The value of the string property "Url", "" without one.
    virtual FbxString GetUrl() const;
    /// Sets "Url" with its notifications; false without such a property or
    /// when the owner refuses.
    virtual bool SetUrl(const char* url);
    /// Frees spare capacity; nothing in the base.
    virtual void Compact() {}
    /// The second construction step: the object's page, an instance of the
    /// class-level page (built by the first instance) or of `from`'s page
    /// when the object is made as a reference of `from`. The root property
    /// stays invalid when memory runs out.
    virtual void Construct(const FbxObject* from);
    /// Creates the class's properties; `forceSet` stores their default values
    /// (the first instance of the class). Nothing in the base.
    virtual void ConstructProperties(bool forceSet);
    /// The first destruction step: owned sources go with the object, every
    /// connection of the root is dropped with its events, and the page goes.
    virtual void Destruct(bool recursive);
    /// Drops bulk content; nothing in the base.
    virtual void ContentClear() {}
    /// The peripheral of the object's document, or null.
    virtual FbxPeripheral* GetPeripheral();
    /// Makes the object (and its sources without a document) members of
    /// `document`; null leaves the present document. An object that is in
    /// another document stays where it is.
    virtual void SetDocument(FbxDocument* document);
    /// The file sub-type name of the runtime class.
    virtual const char* GetTypeName() const;
    /// The type flags written to files; none in the base.
    virtual void GetTypeFlags(FbxStringList& flags) const;
    /// Told of every connect and disconnect at both ends, in the order of
    /// the connection protocol; a false answer to a request vetoes it. The
    /// base follows its destinations into their document and never vetoes.
    virtual bool ConnectNotify(const FbxConnectEvent& event);
    /// Told before a value is set (kFbxPropertyNotifyAboutToSet: false
    /// vetoes), after it was set, and before it is read (false refuses the
    /// read), while the object is initialized. The base emits
    /// FbxObjectPropertyChanged after a set and answers true.
    virtual bool PropertyNotify(int kind, FbxProperty& property);

    // ---- Names

    const char* GetName() const { return mName.GetName(); }
    FbxString GetNameString() const { return FbxString(mName.GetName()); }
    /// Sets the current name; the initial name is kept.
    void SetName(const char* name) { mName.SetName(name); }
    /// Sets the initial and the current name.
    void SetInitialName(const char* name) { mName.SetBothNames(name); }
    const char* GetInitialName() const { return mName.GetInitialName(); }
    void SetNameSpace(const char* nameSpace) { mName.SetNameSpace(nameSpace); }
    FbxString GetNameSpace() const { return FbxString(mName.GetNameSpace()); }
    /// The namespace without a copy; valid until the namespace changes.
    const char* GetNameSpaceText() const { return mName.GetNameSpace(); }
    /// Whether the namespace is not empty.
    bool HasNameSpace() const {
        const char* nameSpace = mName.GetNameSpace();
        return nameSpace && *nameSpace;
    }
    /// Exchange the current name (the name space) with `text` without
    /// allocating, so a change made for a write can always be taken back.
    void SwapName(FbxString& text) { mName.SwapName(text); }
    void SwapNameSpace(FbxString& text) { mName.SwapNameSpace(text); }
    /// The parts of the name space between `separator`s, last part first, as
    /// new strings; the caller frees them and the array (FbxArrayDelete, then
    /// FbxDestroyAndFree). Null when memory runs out.
    FbxArray<FbxString*>* GetNameSpaceArray(char separator) const { return mName.GetNameSpaceParts(separator); }
    /// The current name without a leading name space and the separator that
    /// follows it; the name as it is when it does not start with the name space.
    FbxString GetNameWithoutNameSpace() const;
    /// The text after the last ':' (the whole text without one).
    static FbxString GetNameOnly(const char* text);
    /// The text after the first "::" (the whole text without one).
    static FbxString StripPrefix(const char* text);
    static FbxString StripPrefix(const FbxString& text) { return StripPrefix(text.Buffer()); }
    /// The object-type prefix of the runtime class, then the current name.
    FbxString GetClassPrefixedName() const;
    uint64_t GetUniqueID() const { return mUniqueId; }
    FbxManager* GetManager() const { return mManager; }

    // ---- Class identity

    /// The id the object was created under, else the static one.
    FbxClassId GetRuntimeClassId() const { return mRuntimeClassId.IsValid() ? mRuntimeClassId : GetClassId(); }
    /// A change of the class the criteria see tells the connection filters
    /// (mirrors made before may hold this object where it no longer passes).
    void SetRuntimeClassId(const FbxClassId& classId);
    /// The runtime class is `classId` or derives from it.
    bool IsRuntime(const FbxClassId& classId) const { return GetRuntimeClassId().Is(classId); }
    /// The runtime class differs from the static one.
    bool IsRuntimeClass() const { return GetRuntimeClassId() != GetClassId(); }
    /// `other` is another object of the same static class.
    bool IsDistinctSameClass(const FbxObject* other) const {
        return other && other != this && other->GetClassId() == GetClassId();
    }
    /// The object when it is non-null and an FbxObject, else null.
    static FbxObject* Cast(FbxObject* object) {
        return object && object->GetClassId().Is(ClassId) ? object : nullptr;
    }

    // ---- Flags

    /// Whether any of `flags` is set.
    bool GetObjectFlags(uint32_t flags) const { return (mObjectFlags & flags) != 0; }
    /// Sets or clears `flags`; answers the new flags.
    uint32_t SetObjectFlags(uint32_t flags, bool value);

    // ---- Properties

    FbxProperty& GetRootProperty() { return mRootProperty; }
    const FbxProperty& GetRootProperty() const { return mRootProperty; }
    /// A direct child of the root with the name, or an invalid property.
    FbxProperty FindProperty(const char* name, bool caseSensitive = true) const;
    /// Every descendant of the root in creation order; an invalid property
    /// ends the walk.
    FbxProperty GetFirstProperty() const;
    FbxProperty GetNextProperty(const FbxProperty& property) const;
    int GetPropertyCount() const;
    /// The class-level root property of the static class, invalid while the
    /// class has none.
    FbxProperty GetClassRootProperty() const;
    /// Same static class, same number of properties, and every property
    /// (references excepted) equal to the same-named one of `other`.
    bool HasSamePropertyValues(const FbxObject& other) const;
    bool DiffersInPropertyValues(const FbxObject& other) const { return !HasSamePropertyValues(other); }
    /// Copies the class-level values onto the same-named properties.
    void ResetPropertiesToClassDefaults();
    /// The index-th property (not a root property) connected to the root as
    /// a destination: for a curve node, the property it animates. Invalid
    /// when there is none.
    FbxProperty GetConnectedProperty(int index = 0) const;

    // ---- User data

    /// Replaces the value of an existing key, else appends the pair; false
    /// when the table cannot grow.
    bool SetUserDataPtr(uint64_t key, void* value);
    /// The value of the first entry with the key, or null.
    void* GetUserDataPtr(uint64_t key) const;

    // ---- Documents and implementations (through the root's destinations)

    /// The index-th destination of class FbxDocument (or derived), or null.
    FbxDocument* GetDocument(int index = 0) const;
    FbxScene* GetScene(int index = 0) const;
    FbxLibrary* GetLibrary(int index = 0) const;
    /// The top-most document above the object; the object itself when it is
    /// a document without a document above it; null otherwise.
    FbxDocument* GetRootDocument() const;
    /// Connects the root to the implementation as a destination.
    bool AddImplementation(FbxImplementation* implementation);
    /// Forgets it as the default, then disconnects it.
    bool RemoveImplementation(FbxImplementation* implementation);
    /// False unless the implementation is a connected destination.
    bool SetDefaultImplementation(FbxImplementation* implementation);
    FbxImplementation* GetDefaultImplementation() const { return mDefaultImplementation; }
    bool HasDefaultImplementation() const { return mDefaultImplementation != nullptr; }
    /// Destinations of class FbxImplementation, only those the filter
    /// accepts when one is given.
    int GetImplementationCount(const FbxImplementationFilter* filter = nullptr) const;
    FbxImplementation* GetImplementation(int index, const FbxImplementationFilter* filter = nullptr) const;
    /// Forgets the root's connections without any event: only for graphs
    /// torn down whole.
    void DropConnectionsQuietly() {
        FbxPropertyHandle root = mRootProperty.GetHandle();
        root.ClearAllConnections();
    }

    // ---- References (objects made from another object's page)

    /// The object whose page this object's page inherits from (a reference
    /// clone's source), or null.
    FbxObject* GetReferencedObject() const;
    bool IsReferencing() const { return GetReferencedObject() != nullptr; }
    int GetReferencedByCount() const { return mRootProperty.GetHandle().GetReferencedByCount(); }
    FbxObject* GetReferencedBy(int index) const { return mRootProperty.GetHandle().GetReferencedBy(index); }
    bool IsReferenced() const { return GetReferencedByCount() > 0; }

    // ---- Content

    /// 0 without a peripheral or when it refuses; 2 when already loaded
    /// (counted); 1 when the peripheral loaded it.
    int ContentLoad();
    /// 0 without a peripheral, while other loads are counted or when the
    /// peripheral refuses; 2 when not loaded; 1 when the content was stored
    /// away and cleared.
    int ContentUnload();
    bool IsContentLoaded() const { return GetObjectFlags(kContentLoaded); }
    void ContentIncrementLoadCount() { ++mContentLoadCount; }
    /// Not below 0.
    void ContentDecrementLoadCount() {
        if (mContentLoadCount > 0) --mContentLoadCount;
    }
    bool ContentIsLoadCounted() const { return mContentLoadCount > 0; }
    int GetContentLoadCount() const { return mContentLoadCount; }

    // ---- Events

    /// The ring of handlers that receive the object's events; it owns them.
    FbxOwnedList& GetEventEmitter() { return mEmitter; }

protected:
    /// The evaluator that may hold cached answers for this object: its
    /// scene's, else the manager's default one when that exists. Unlike the
    /// property's own lookup it never makes the default evaluator.
    FbxAnimEvaluator* GetCachingEvaluator() const;

    FbxProperty mRootProperty;

private:
    struct UserDataEntry {
        uint64_t mKey;
        void* mValue;
    };

    FbxOwnedList mEmitter;
    FbxObjectNameRecord mName;
    FbxClassId mRuntimeClassId;
    UserDataEntry* mUserData;
    FbxManager* mManager;
    FbxImplementation* mDefaultImplementation;
    uint64_t mUniqueId;
    uint32_t mObjectFlags;
    int32_t mContentLoadCount;
    int32_t mUserDataCount;
    /// Set from the start of Destruct: a cycle of owned sources must not
    /// reach an object that is already going.
    bool mDestructing;
    /// How many entries the managers' object and document lists hold for
    /// this object (never fewer than they do): at most one lets the manager
    /// look for it from both ends of a list, so that unlisting a newly made
    /// object costs no walk through every older one.
    int32_t mManagerListings;
    friend class FbxManager;
};

/// The class allocator of a class `T` derived from FbxObject whose
/// constructor takes (manager, name): constructs, runs Construct and sets
/// the initialized flag. Null, with nothing left behind, when memory runs out
/// at any step: the object is whole or not made.
template <typename T>
FbxObject* FbxAllocateObject(FbxManager& manager, const char* name, const FbxObject* from) {
    // Any request refused on the way (a property, an enum label, the name)
    // leaves a partial object, which is never handed out.
    const uint64_t failures = FbxAllocationFailureCount();
    T* object = FbxConstructNew<T>(&manager, name);
    if (!object) return nullptr;
    object->Construct(from);
    if (!object->GetRootProperty().IsValid() || FbxAllocationFailureCount() != failures) {
        object->Destruct(false);
        FbxObject::DestroyObject(object);
        return nullptr;
    }
    object->SetObjectFlags(FbxObject::kInitialized, true);
    return object;
}

/// The bare allocation of a class `T` whose constructor takes (manager,
/// name): memory and the constructor only, with no construction step and no
/// flags, so the object has no root property (its properties come with
/// Construct). Null, with nothing left behind, when memory runs out on the
/// way: what the constructor builds is whole or not made.
template <typename T>
T* FbxAllocateBareObject(FbxManager& manager, const char* name) {
    const uint64_t failures = FbxAllocationFailureCount();
    T* object = FbxConstructNew<T>(&manager, name);
    if (object && FbxAllocationFailureCount() != failures) {
        FbxObject::DestroyObject(object);
        return nullptr;
    }
    return object;
}

/// Installs the object layer's content hooks into the peripherals (the
/// first manager does it; null-safe to call again).
void FbxObjectInstallPeripheralHooks();

/// Whether the object's class is T's or derives from it; false for a null
/// object. T is a class with a ClassId static.
template <typename T>
bool FbxIsA(const FbxObject* object) {
    return object && object->GetClassId().Is(T::ClassId);
}

/// The object as a T when FbxIsA<T> holds, else null (null for null).
template <typename T>
T* FbxCast(FbxObject* object) {
    return FbxIsA<T>(object) ? static_cast<T*>(object) : nullptr;
}

template <typename T>
const T* FbxCast(const FbxObject* object) {
    return FbxIsA<T>(object) ? static_cast<const T*>(object) : nullptr;
}

}  // namespace orvan
