#include "scene/manager.h"

#include <cstdint>
#include <new>

#include "animation/curves/kfcurve_engine.h"
#include "animation/evaluation/anim_eval_classic.h"
#include "core/alloc.h"
#include "core/assert.h"
#include "core/string_pool.h"
#include "core/temp_file_peripheral.h"
#include "io/io_plugin_registry.h"
#include "io/status.h"
#include "object/criteria.h"
#include "object/object.h"
#include "scene/document.h"
#include "scene/library.h"
#include "scene/localization.h"
#include "scene/message.h"
#include "scene/plugin.h"
#include "scene/user_notification.h"

namespace orvan {

FbxManager* FbxManager::sLiveManagers = nullptr;

namespace {

// Managers are created and destroyed on one thread at a time.
int32_t gManagerCount = 0;
FbxManager* gFirstManager = nullptr;
// What the first manager's start-up took on, so that the last manager gives
// back exactly that: a pool or an engine start made by someone else stays.
bool gOwnsStringPool = false;
bool gStartedCurveEngine = false;

constexpr int kDefaultFileVersion = 7400;

FbxMessageEmitter* NotificationGetEmitter(FbxManager* manager) { return manager->GetMessageEmitter(); }
FbxUserNotification* NotificationGet(FbxManager* manager) { return manager->GetUserNotification(); }
void NotificationSet(FbxManager* manager, FbxUserNotification* notification) {
    manager->SetUserNotification(notification);
}

bool IsOfKitClass(const FbxObject* object, FbxKitClass row) {
    const FbxClassId classId = FbxGetKitClassId(row);
    return object && classId.IsValid() && object->IsRuntime(classId);
}

int CompareAddresses(const void* a, const void* b) {
    const uintptr_t x = reinterpret_cast<uintptr_t>(*static_cast<FbxObject* const*>(a));
    const uintptr_t y = reinterpret_cast<uintptr_t>(*static_cast<FbxObject* const*>(b));
    return x < y ? -1 : (x > y ? 1 : 0);
}

bool IsListed(const FbxArray<FbxObject*>& list, const FbxObject* object) {
    return list.Find(const_cast<FbxObject*>(object)) >= 0;
}

// Before a teardown both lists are turned round, so that the objects, going
// first listed first, leave from the lists' ends. An object destroys its
// owned sources (a scene its members) in the order they were made, which is
// then the order they sit in from the end: taking each off the front would
// move every later entry each time.
void TurnRound(FbxArray<FbxObject*>& list) {
    for (int front = 0, back = list.GetCount() - 1; front < back; ++front, --back) {
        FbxObject* swapped = list[front];
        list[front] = list[back];
        list[back] = swapped;
    }
}

}  // namespace

// ---- Life cycle

FbxManager* FbxManager::Create() {
    void* block = FbxMalloc(sizeof(FbxManager));
    if (!block) return nullptr;
    FbxManager* manager = new (block) FbxManager();
    if (!manager->mStartedUp) {
        manager->Destroy();
        return nullptr;
    }
    return manager;
}

void FbxManager::Destroy() {
    void* block = dynamic_cast<void*>(this);
    this->~FbxManager();
    FbxFree(block);
}

FbxManager::FbxManager()
    : mIOSettings(nullptr),
      mUserNotification(nullptr),
      mMessageEmitter(nullptr),
      mDeferralDepth(0),
      mRootLibrary(nullptr),
      mSystemLibrary(nullptr),
      mUserLibrary(nullptr),
      mDefaultEvaluator(nullptr),
      mIOPluginRegistry(nullptr),
      mKeptDocuments(nullptr),
      mKeptObjects(nullptr),
      mStartedUp(true),
      mNextManager(sLiveManagers) {
    sLiveManagers = this;
    if (gManagerCount == 0) {
        mStartedUp = StartUp();
        gFirstManager = this;
    } else {
        FillClassIdSetFromTable();
    }
    // The rest of the kit takes the registry for granted, so a manager
    // without all of it is not handed out.
    mIOPluginRegistry = FbxConstructNew<FbxIOPluginRegistry>();
    if (!mIOPluginRegistry || !mIOPluginRegistry->IsComplete()) mStartedUp = false;
    if (mStartedUp && !CreateLibraries()) mStartedUp = false;
    ++gManagerCount;
}

FbxManager::~FbxManager() {
    // Plug-ins go first: their modules may hold objects of this manager.
    UnloadAllPlugins();
    while (mDeferralDepth > 0) EndDeferredRemoval();
    for (FbxLibrary** library : {&mUserLibrary, &mSystemLibrary, &mRootLibrary}) {
        FbxLibrary* doomed = *library;
        *library = nullptr;
        if (doomed) static_cast<FbxObject*>(doomed)->Destroy();
    }
    TurnRound(mDocuments);
    TurnRound(mObjects);
    DestroyListed(mDocuments);
    DestroyListed(mObjects);
    mDefaultEvaluator = nullptr;
    FbxUserNotification::DestroyForManager(this);
    mUserNotification = nullptr;
    FbxDestroyAndFree(mMessageEmitter);
    mMessageEmitter = nullptr;
    FbxDestroyAndFree(mIOPluginRegistry);
    mIOPluginRegistry = nullptr;
    mClassIdSet.Clear();

    for (FbxManager** link = &sLiveManagers; *link; link = &(*link)->mNextManager) {
        if (*link == this) {
            *link = mNextManager;
            break;
        }
    }
    if (--gManagerCount == 0) TearDown();
}

bool FbxManager::StartUp() {
    bool complete = true;
    // The time-mode table keeps its default (30 frames per second) from load,
    // so there is nothing to install for it here.
    gStartedCurveEngine = KFCurveEngineInit();
    if (!gStartedCurveEngine) complete = false;
    gOwnsStringPool = false;
    if (!FbxStringPool::Get()) {
        gOwnsStringPool = FbxStringPool::Create() != nullptr;
        if (!gOwnsStringPool) complete = false;
    }
    FbxPeripheralsSetUp();
    if (!FbxGetTempFilePeripheral() || !FbxGetNullPeripheral()) complete = false;
    FbxObjectInstallPeripheralHooks();
    const FbxUserNotificationManagerHooks hooks{&NotificationGetEmitter, &NotificationGet, &NotificationSet};
    FbxUserNotificationSetManagerHooks(&hooks);
    if (!RegisterClasses()) complete = false;
    if (!RegisterDataTypes()) complete = false;
    return complete;
}

void FbxManager::TearDown() {
    ClearDataTypes();
    UnregisterClasses();
    gFirstManager = nullptr;
    if (gOwnsStringPool) FbxStringPool::Destroy();
    gOwnsStringPool = false;
    if (gStartedCurveEngine) KFCurveEngineRelease();
    gStartedCurveEngine = false;
    FbxPeripheralsTearDown();
    FbxSetPeripheralContentHooks(nullptr);
    // The criteria cache goes with the last manager only: another manager's
    // objects may still hold its nodes. The XML and HDF5 libraries are left
    // to the host, which may be using them itself.
    FbxCriteriaRegistry::Destroy();
    FbxUserNotificationSetManagerHooks(nullptr);
}

bool FbxManager::CreateLibraries() {
    const FbxClassId libraryClass = FbxGetKitClassId(kFbxClassLibrary);
    // The manager runs without its libraries while the library class cannot
    // be created at all; once it can, a failure is a failed start.
    if (!libraryClass.IsValid() || !libraryClass.GetClassIdInfo()->mAllocator) return true;
    FbxObject* root = CreateObjectOfClass(libraryClass, "Fbx Libraries");
    if (!root) return false;
    root->SetObjectFlags(FbxObject::kSystem, true);
    mRootLibrary = static_cast<FbxLibrary*>(root);
    FbxObject* system = CreateObjectOfClass(libraryClass, "Fbx System Libraries", root);
    if (!system) return false;
    system->SetObjectFlags(FbxObject::kSystem, true);
    mSystemLibrary = static_cast<FbxLibrary*>(system);
    FbxObject* user = CreateObjectOfClass(libraryClass, "Fbx User   Libraries", root);
    if (!user) return false;
    user->SetObjectFlags(FbxObject::kSystem, true);
    mUserLibrary = static_cast<FbxLibrary*>(user);
    return true;
}

const char* FbxManager::GetVersionText(bool full) { return full ? "2015.1 Release (228957)" : "2015.1"; }

void FbxManager::GetFileFormatVersion(int& major, int& minor, int& revision) {
    major = kDefaultFileVersion / 1000;
    minor = kDefaultFileVersion % 1000 / 100;
    revision = kDefaultFileVersion % 100;
}

// ---- Objects

FbxObject* FbxManager::CreateObjectOfClass(const FbxClassId& classId, const char* name, FbxObject* container,
                                           const FbxObject* cloneSource, FbxStatus* status) {
    if (!classId.IsValid()) {
        if (status) status->SetCode(FbxStatus::InvalidParameter, "No class to create an object of");
        return nullptr;
    }
    if (!classId.GetClassIdInfo()->mAllocator) {
        if (status) status->SetCode(FbxStatus::InvalidParameter, "Objects of class %s cannot be created",
                                    classId.GetName());
        return nullptr;
    }
    FbxObject* object = classId.Create(*this, name, cloneSource);
    if (!object) {
        if (status) status->SetCode(FbxStatus::InsufficientMemory, "Out of memory creating an object of class %s",
                                    classId.GetName());
        return nullptr;
    }
    object->SetRuntimeClassId(cloneSource ? cloneSource->GetRuntimeClassId() : classId);
    // An object asked for inside a container and left outside it would be
    // a success that is not one.
    if (!RegisterObject(object) || (container && !container->GetRootProperty().ConnectSrcObject(object, 0))) {
        // An object the manager cannot list would never be destroyed.
        object->Destroy();
        if (status) status->SetCode(FbxStatus::InsufficientMemory, "Out of memory creating an object of class %s",
                                    classId.GetName());
        return nullptr;
    }
    return object;
}

FbxArray<FbxObject*>& FbxManager::ListOf(const FbxObject* object) {
    return IsOfKitClass(object, kFbxClassDocument) ? mDocuments : mObjects;
}

FbxArray<FbxObject*>& FbxManager::PendingListOf(const FbxObject* object) {
    return IsOfKitClass(object, kFbxClassDocument) ? mPendingDocuments : mPendingObjects;
}

bool FbxManager::RegisterObject(FbxObject* object) {
    if (!object || ListOf(object).Add(object) < 0) return false;
    ++object->mManagerListings;
    return true;
}

bool FbxManager::UnlistObject(FbxArray<FbxObject*>& list, FbxObject* object) {
    int found = -1;
    if (object->mManagerListings <= 1) {
        // Listed once at most: the first entry is the only one, so the walk
        // may close in from both ends, where objects are made and destroyed.
        for (int front = 0, back = list.GetCount() - 1; front <= back; ++front, --back) {
            if (list[front] == object) {
                found = front;
                break;
            }
            if (list[back] == object) {
                found = back;
                break;
            }
        }
    } else {
        found = list.Find(object);
    }
    if (found < 0) return false;
    list.RemoveAt(found);
    if (object->mManagerListings > 0) --object->mManagerListings;
    return true;
}

void FbxManager::UnregisterObject(FbxObject* object) {
    if (!object) return;
    // The manager keeps no pointer to an object that is going away.
    for (FbxLibrary** library : {&mRootLibrary, &mSystemLibrary, &mUserLibrary})
        if (*library && static_cast<FbxObject*>(*library) == object) *library = nullptr;
    if (mIOSettings && static_cast<const void*>(mIOSettings) == dynamic_cast<const void*>(object))
        mIOSettings = nullptr;
    mSystemObjects.RemoveValue(object);
    if (mKeptDocuments) mKeptDocuments->RemoveValue(object);
    if (mKeptObjects) mKeptObjects->RemoveValue(object);

    FbxArray<FbxObject*>& list = ListOf(object);
    if (mDeferralDepth <= 0) {
        if (!UnlistObject(list, object)) (void)UnlistObject(&list == &mDocuments ? mObjects : mDocuments, object);
        return;
    }
    // Without room to defer, the entry goes at once: a destroyed object
    // must not stay listed.
    if (PendingListOf(object).Add(object) < 0) (void)UnlistObject(list, object);
}

bool FbxManager::RegisterObjects(const FbxArray<FbxObject*>& objects) {
    bool all = true;
    for (int i = 0; i < objects.GetCount(); ++i)
        if (!RegisterObject(objects[i])) all = false;
    return all;
}

FbxObject* FbxManager::FindListedObject(const void* address) const {
    if (!address) return nullptr;
    for (const FbxArray<FbxObject*>* list : {&mObjects, &mDocuments})
        for (int i = 0; i < list->GetCount(); ++i)
            if (static_cast<const void*>((*list)[i]) == address) return (*list)[i];
    return nullptr;
}

void FbxManager::UnregisterObjects(const FbxArray<FbxObject*>& objects) {
    for (int i = 0; i < objects.GetCount(); ++i) UnregisterObject(objects[i]);
}

void FbxManager::BeginDeferredRemoval() { ++mDeferralDepth; }

void FbxManager::EndDeferredRemoval() {
    if (mDeferralDepth <= 0) return;
    EndDeferredRemovalOf(mDocuments, mPendingDocuments);
    EndDeferredRemovalOf(mObjects, mPendingObjects);
    --mDeferralDepth;
}

void FbxManager::EndDeferredRemovalOf(FbxArray<FbxObject*>& list, FbxArray<FbxObject*>& pending) {
    list.Sort(&CompareAddresses);
    pending.Sort(&CompareAddresses);
    // Both lists in address order: one merge walk clears every pending entry.
    int position = 0;
    for (int p = 0; p < pending.GetCount(); ++p) {
        const uintptr_t wanted = reinterpret_cast<uintptr_t>(pending[p]);
        while (position < list.GetCount() && reinterpret_cast<uintptr_t>(list[position]) < wanted) ++position;
        if (position < list.GetCount() && list[position] == pending[p]) list[position++] = nullptr;
    }
    int kept = 0;
    for (int i = 0; i < list.GetCount(); ++i)
        if (list[i]) list[kept++] = list[i];
    list.RemoveRange(kept, list.GetCount() - kept);
    pending.Clear();
}

FbxDocument* FbxManager::GetDocument(int index) const {
    if (index < 0 || index >= mDocuments.GetCount()) return nullptr;
    return static_cast<FbxDocument*>(mDocuments[index]);
}

void FbxManager::DestroyListedObject(FbxObject* object) {
    // A character pose is destroyed alone: what it points to belongs to the
    // character and goes with it.
    const bool pose = IsOfKitClass(object, kFbxClassCharacterPose);
    const bool saved = FbxGetObjectGlobalFlag();
    if (pose) FbxSetObjectGlobalFlag(true);
    object->Destroy();
    if (pose) FbxSetObjectGlobalFlag(saved);
}

void FbxManager::DestroyListed(FbxArray<FbxObject*>& list) {
    // The list comes turned round (TurnRound): the objects go first listed
    // first, each taken off the end of its list, where no entry has to move.
    while (list.GetCount() > 0) {
        FbxObject* first = list[list.GetCount() - 1];
        DestroyListedObject(first);
        // An entry its Destroy did not take off (an object of another
        // manager) is dropped rather than destroyed again.
        if (list.GetCount() > 0 && list[list.GetCount() - 1] == first) list.RemoveLast();
    }
}

void FbxManager::DestroyObjectsOfClass(const FbxClassId& classId) {
    if (!classId.IsValid()) return;
    for (FbxManager* manager = sLiveManagers; manager; manager = manager->mNextManager) {
        FbxArray<FbxObject*> doomed;
        if (!doomed.Reserve(manager->mObjects.GetCount())) {
            // Without room for the copy, the list itself is searched again
            // after each destruction: slower, but every object of the class goes.
            for (int i = 0; i < manager->mObjects.GetCount();) {
                FbxObject* object = manager->mObjects[i];
                if (!object->IsRuntime(classId) || IsListed(manager->mPendingObjects, object)) {
                    ++i;
                    continue;
                }
                object->Destroy();
                i = 0;
            }
            continue;
        }
        for (int i = 0; i < manager->mObjects.GetCount(); ++i)
            if (manager->mObjects[i]->IsRuntime(classId)) {
                const int added = doomed.Add(manager->mObjects[i]);
                ORVAN_ASSERT(added >= 0);  // reserved
            }
        for (int i = 0; i < doomed.GetCount(); ++i) {
            // One destroyed earlier as another's owned source is gone already.
            if (!IsListed(manager->mObjects, doomed[i]) || IsListed(manager->mPendingObjects, doomed[i])) continue;
            doomed[i]->Destroy();
        }
    }
}

FbxAnimEvaluator* FbxManager::GetDefaultEvaluator() {
    if (!mDefaultEvaluator) {
        FbxAnimEvaluator* evaluator = FbxAnimEvalClassic::Create(this, "FbxKitDefaultEvaluator");
        if (!evaluator) return nullptr;
        evaluator->SetObjectFlags(FbxObject::kSystem, true);
        mDefaultEvaluator = evaluator;
    }
    return mDefaultEvaluator;
}

bool FbxManager::ClearObjects() {
    // A system object that could not be set aside would be destroyed with
    // the rest: without room for the keep-lists nothing is cleared.
    FbxArray<FbxObject*> keptDocuments, keptObjects;
    if (!keptDocuments.Reserve(mDocuments.GetCount()) || !keptObjects.Reserve(mObjects.GetCount())) return false;
    if (mDefaultEvaluator) mDefaultEvaluator->Reset();
    for (int i = mDocuments.GetCount() - 1; i >= 0; --i) {
        if (!mDocuments[i]->GetObjectFlags(FbxObject::kSystem)) continue;
        const int added = keptDocuments.Add(mDocuments[i]);
        ORVAN_ASSERT(added >= 0);  // reserved
        mDocuments.RemoveAt(i);
    }
    for (int i = mObjects.GetCount() - 1; i >= 0; --i) {
        if (!mObjects[i]->GetObjectFlags(FbxObject::kSystem)) continue;
        const int added = keptObjects.Add(mObjects[i]);
        ORVAN_ASSERT(added >= 0);  // reserved
        mObjects.RemoveAt(i);
    }
    // A kept object destroyed as someone's owned source leaves these lists too.
    mKeptDocuments = &keptDocuments;
    mKeptObjects = &keptObjects;
    TurnRound(mDocuments);
    TurnRound(mObjects);
    DestroyListed(mDocuments);
    DestroyListed(mObjects);
    mKeptDocuments = nullptr;
    mKeptObjects = nullptr;
    // The lists keep their storage as entries go, so the kept ones fit back.
    for (int i = 0; i < keptObjects.GetCount(); ++i) (void)mObjects.Add(keptObjects[i]);
    for (int i = 0; i < keptDocuments.GetCount(); ++i) (void)mDocuments.Add(keptDocuments[i]);
    return true;
}

bool FbxManager::CanDestroySourceObject(const FbxObject* owner, const FbxObject* source, bool defaultAnswer) const {
    if (!owner || !source) return false;
    if (IsOfKitClass(owner, kFbxClassScene)) return true;
    if (IsOfKitClass(owner, kFbxClassNode)) {
        if (IsOfKitClass(source, kFbxClassNodeAttribute)) {
            const FbxCriteria nodes = FbxCriteria::ObjectType(FbxGetKitClassId(kFbxClassNode));
            return source->GetRootProperty().GetDstObjectCountByCriteria(nodes) <= 1;
        }
        return IsOfKitClass(source, kFbxClassConstraint) || IsOfKitClass(source, kFbxClassDeformer);
    }
    if (IsOfKitClass(owner, kFbxClassGeometry) &&
        (IsOfKitClass(source, kFbxClassDeformer) || IsOfKitClass(source, kFbxClassGeometryWeightedMap)))
        return true;
    if (IsOfKitClass(owner, kFbxClassSkin) && IsOfKitClass(source, kFbxClassCluster)) return true;
    return defaultAnswer;
}

bool FbxManager::AddSystemObject(FbxObject* object) {
    if (!object || mSystemObjects.Add(object) < 0) return false;
    object->SetObjectFlags(FbxObject::kSystem, true);
    return true;
}

void FbxManager::RemoveSystemObject(FbxObject* object) { mSystemObjects.RemoveValue(object); }

FbxObject* FbxManager::GetSystemObject(int index) const {
    return index >= 0 && index < mSystemObjects.GetCount() ? mSystemObjects[index] : nullptr;
}

bool FbxManager::ClearSystemFlag(FbxObject* object) {
    if (!object) return false;
    object->SetObjectFlags(FbxObject::kSystem, false);
    return true;
}

// ---- Owned services

FbxMessageEmitter* FbxManager::GetMessageEmitter() {
    if (!mMessageEmitter) mMessageEmitter = FbxConstructNew<FbxMessageEmitter>();
    return mMessageEmitter;
}

bool FbxManager::SetMessageEmitter(FbxMessageEmitter* emitter) {
    if (emitter && emitter == mMessageEmitter) return true;
    // The replacement and room for the sinks come first: running out of
    // memory keeps the current emitter with all its sinks.
    const int sinkCount = mMessageEmitter ? mMessageEmitter->GetSinkCount() : 0;
    FbxArray<FbxMessageSink*> sinks;
    if (!sinks.Reserve(sinkCount)) return false;
    for (int i = 0; i < sinkCount; ++i) {
        const int added = sinks.Add(mMessageEmitter->GetSink(i));
        ORVAN_ASSERT(added >= 0);  // reserved
    }
    FbxMessageEmitter* installed = emitter ? emitter : FbxConstructNew<FbxMessageEmitter>();
    if (!installed) return false;
    for (int i = 0; i < sinks.GetCount(); ++i) {
        if (installed->AddSink(sinks[i])) continue;
        // Takes back what was moved; the new emitter is left as it came.
        for (int k = i - 1; k >= 0; --k) (void)installed->RemoveSink(sinks[k]);
        if (!emitter) FbxDestroyAndFree(installed);
        return false;
    }
    FbxDestroyAndFree(mMessageEmitter);
    mMessageEmitter = installed;
    if (mUserNotification) mUserNotification->SetEmitter(mMessageEmitter);
    return true;
}

bool FbxManager::AddLocalization(FbxLocalization* localization) {
    return localization && mLocalizations.Add(localization) >= 0;
}

bool FbxManager::RemoveLocalization(FbxLocalization* localization) { return mLocalizations.RemoveValue(localization); }

bool FbxManager::SetLocalizationLanguage(const char* language) {
    bool all = mLocalizations.GetCount() > 0;
    for (int i = 0; i < mLocalizations.GetCount(); ++i)
        if (!mLocalizations[i]->SetCurrentLanguage(language)) all = false;
    return all;
}

const char* FbxManager::Localize(const char* id, const char* defaultText) const {
    if (id) {
        for (int i = 0; i < mLocalizations.GetCount(); ++i) {
            FbxLocalizationTable* table = mLocalizations[i]->GetCurrentTable();
            if (table && table->Has(id)) return table->Lookup(id);
        }
    }
    if (defaultText) return defaultText;
    return id ? id : "";
}

}  // namespace orvan

namespace orvan {

bool FbxManager::LoadPluginFolder(const char* folder, const char* extensionFilter) {
    return FbxPluginLoadFolder(mPluginLoaders, this, folder, extensionFilter);
}

bool FbxManager::LoadPluginFile(const char* path) { return FbxPluginLoadFile(mPluginLoaders, this, path); }

bool FbxManager::UnloadAllPlugins() {
    FbxPluginUnloadAll(mPluginLoaders);
    return true;
}

void FbxManager::CollectPlugins(FbxArray<FbxPlugin*>& out) const { FbxPluginCollect(mPluginLoaders, out); }

bool FbxManager::EmitEvent(const FbxEventBase& event) const {
    for (int i = 0; i < mPluginLoaders.GetCount(); ++i) mPluginLoaders[i]->GetEmitter().Emit(event);
    return true;
}

int FbxManager::GetPluginCount() const {
    FbxArray<FbxPlugin*> plugins;
    CollectPlugins(plugins);
    return plugins.GetCount();
}

FbxPlugin* FbxManager::FindPlugin(const char* name, const char* version) const {
    return FbxPluginFind(mPluginLoaders, name, version);
}

}  // namespace orvan
