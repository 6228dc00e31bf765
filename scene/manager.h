#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "object/class_id.h"
#include "io/xref_manager.h"
#include "object/data_type.h"
#include "scene/class_registry.h"

namespace orvan {

class FbxAnimEvaluator;
class FbxDocument;
class FbxEventBase;
class FbxIOPluginRegistry;
class FbxIOSettings;
class FbxLibrary;
class FbxLocalization;
class FbxManagerInspector;
class FbxMessageEmitter;
class FbxObject;
class FbxPlugin;
class FbxPluginLoader;
class FbxScene;
class FbxStatus;
class FbxUserNotification;

/// The root of the kit: it creates and lists every object of a registered
/// class until the object is destroyed, keeps documents apart from other
/// objects, owns the message emitter, the user notification and three
/// library objects, and holds the process-wide class and data-type
/// registries. The first live manager starts the process-wide services and
/// the last one stops them, so managers may come and go in any order.
/// Made by Create, ended by Destroy.
class FbxManager {
public:
    /// A new manager; null when memory runs out or the process-wide start-up
    /// (first manager only) cannot be completed, with everything undone.
    [[nodiscard]] static FbxManager* Create();
    /// Destroys every object the manager still lists, then the manager.
    virtual void Destroy();
    virtual FbxIOSettings* GetIOSettings() const { return mIOSettings; }
    /// The root IO settings; the object itself stays a listed object.
    virtual void SetIOSettings(FbxIOSettings* settings) { mIOSettings = settings; }

    /// "2015.1 Release (228957)" when `full`, else "2015.1".
    static const char* GetVersionText(bool full = true);
    /// The FBX file version written by default (7400) as 7, 4 and 0.
    static void GetFileFormatVersion(int& major, int& minor, int& revision);

    // ---- Objects

    /// A new object of the class, made through its allocator (as a reference
    /// of `cloneSource` when one is given), joined to `container` as a source
    /// and listed. Null, with `status` set when given, for an empty class, a
    /// class without allocator or when memory runs out.
    [[nodiscard]] FbxObject* CreateObjectOfClass(const FbxClassId& classId, const char* name, FbxObject* container = nullptr,
                                   const FbxObject* cloneSource = nullptr, FbxStatus* status = nullptr);
    /// Lists the object (documents apart); false when the list cannot grow.
    [[nodiscard]] bool RegisterObject(FbxObject* object);
    /// Takes the object off its list, or defers that while a deferred
    /// removal is open.
    void UnregisterObject(FbxObject* object);
    /// The single forms, for each entry in order; false when one failed.
    [[nodiscard]] bool RegisterObjects(const FbxArray<FbxObject*>& objects);
    void UnregisterObjects(const FbxArray<FbxObject*>& objects);
    /// The listed object (or document) at `address`, else null; the address
    /// is only compared, never followed, so any value may be asked about.
    FbxObject* FindListedObject(const void* address) const;
    /// Bracket a mass destruction: removals are collected and done at once
    /// by the matching end, after which both lists are in address order.
    void BeginDeferredRemoval();
    /// Nothing without a matching begin.
    void EndDeferredRemoval();
    int GetDocumentCount() const { return mDocuments.GetCount(); }
    /// Null for an index outside the list.
    FbxDocument* GetDocument(int index) const;
    /// Destroys (not recursively) every listed object, documents excepted,
    /// whose class is `classId` or derives from it, in this manager and in
    /// every other live manager.
    void DestroyObjectsOfClass(const FbxClassId& classId);
    /// Destroys every document and object that is not a system object; false,
    /// with nothing destroyed, when memory for the keep-lists runs out.
    [[nodiscard]] bool ClearObjects();
    /// Whether destroying `owner` takes `source` with it.
    bool CanDestroySourceObject(const FbxObject* owner, const FbxObject* source, bool defaultAnswer) const;
    /// Lists the object as the manager's own and sets object flag 0x02.
    [[nodiscard]] bool AddSystemObject(FbxObject* object);
    /// Takes the first occurrence off the list; the flag stays.
    void RemoveSystemObject(FbxObject* object);
    int GetSystemObjectCount() const { return mSystemObjects.GetCount(); }
    /// Null for an index outside the list.
    FbxObject* GetSystemObject(int index) const;
    /// Clears object flag 0x02 without touching any list.
    bool ClearSystemFlag(FbxObject* object);

    // ---- Owned services

    FbxUserNotification* GetUserNotification() const { return mUserNotification; }
    /// The reference resolver; lives as long as the manager.
    FbxXRefManager* GetXRefManager() { return &mXRefManager; }
    void SetUserNotification(FbxUserNotification* notification) { mUserNotification = notification; }
    /// The evaluator for objects that are in no scene: made on first request
    /// (a system object, kept by ClearObjects), null when it cannot be made.
    FbxAnimEvaluator* GetDefaultEvaluator();
    /// The default evaluator when one was made, else null; never makes one
    /// (objects being destroyed ask this, also while the manager tears down).
    FbxAnimEvaluator* FindDefaultEvaluator() const { return mDefaultEvaluator; }
    /// Called by an evaluator that is being destroyed, so the manager never
    /// hands out a dead default evaluator.
    void ForgetDefaultEvaluator(const FbxAnimEvaluator* evaluator) {
        if (mDefaultEvaluator == evaluator) mDefaultEvaluator = nullptr;
    }
    /// The three libraries: null while the library class cannot be created.
    FbxLibrary* GetRootLibrary() const { return mRootLibrary; }
    FbxLibrary* GetSystemLibrary() const { return mSystemLibrary; }
    FbxLibrary* GetUserLibrary() const { return mUserLibrary; }
    /// The emitter, made on first use with no sink; null when memory runs out.
    FbxMessageEmitter* GetMessageEmitter();
    /// Installs `emitter` (the manager then owns it; null: a new default one)
    /// in place of the present one, which is destroyed; the sinks move over.
    /// False when memory runs out: nothing changes and `emitter` stays the
    /// caller's.
    [[nodiscard]] bool SetMessageEmitter(FbxMessageEmitter* emitter);
    /// The localisations stay their owners'.
    [[nodiscard]] bool AddLocalization(FbxLocalization* localization);
    bool RemoveLocalization(FbxLocalization* localization);
    /// True only when there is a localisation and every one switched.
    bool SetLocalizationLanguage(const char* language);
    /// The first translation of `id` in a current language; else
    /// `defaultText`, or `id` when there is no default.
    const char* Localize(const char* id, const char* defaultText = nullptr) const;

    // ---- Bind poses

    /// The bind poses among the scene's poses; 0 for a null scene.
    int CountBindPoses(FbxScene* scene) const;
    /// Gives the skinned nodes of `scene` that no bind pose covers one new
    /// bind pose, "FbxKitBindPose", with matrices taken from their clusters.
    void AddMissingBindPoses(FbxScene* scene);

    // ---- Plug-in modules (the manager owns its loaders and unloads them first
    // when it is destroyed)

    /// Loads the modules of `folder` with the extension (null: "so"); false
    /// when the loader cannot be made or every plug-in failed.
    bool LoadPluginFolder(const char* folder, const char* extensionFilter = nullptr);
    bool LoadPluginFile(const char* path);
    bool UnloadAllPlugins();
    /// Every loader's plug-ins, loaders in the order they ran.
    void CollectPlugins(FbxArray<FbxPlugin*>& out) const;
    int GetPluginCount() const;
    /// The first plug-in whose definition's name and version equal the texts.
    FbxPlugin* FindPlugin(const char* name, const char* version) const;

    /// The reader and writer formats; made with the manager, never null for
    /// a manager that Create handed out.
    FbxIOPluginRegistry* GetIOPluginRegistry() const { return mIOPluginRegistry; }
    /// Calls every handler of the event's type id on each plug-in loader's
    /// emitter, loaders in the order they ran, handlers in the order they
    /// were added. Always true.
    bool EmitEvent(const FbxEventBase& event) const;

    // ---- IO settings filling (a settings object calls these while it builds
    // its tree)

    /// The "Import" (with `import`) or "Export" branch with the groups and
    /// options every reader or writer shares.
    void AddDefaultIOOptions(FbxIOSettings* settings, bool import);
    /// The options function of every reader format of the registry, in order.
    void AddReaderIOOptions(FbxIOSettings* settings);
    /// The options function of every writer format of the registry, in order.
    void AddWriterIOOptions(FbxIOSettings* settings);

    // ---- Class registry (process-wide, but for the file-type set)

    /// Registers the built-in classes; the first manager calls it. False
    /// when one could not be registered.
    [[nodiscard]] bool RegisterClasses();
    /// Unregisters every class; the last manager calls it.
    void UnregisterClasses();
    /// The empty id when no class of that name is registered.
    FbxClassId FindClassByName(const char* name) const;
    /// From this manager's class-id set; a null sub-type is the empty text.
    FbxClassId FindClassByFileType(const char* fileType, const char* fileSubType) const;
    int GetClassCount() const;
    /// The first class in name order for the empty id, else the next after
    /// `previous`; empty at the end or for a class the name map does not hold.
    FbxClassId NextClass(const FbxClassId& previous) const;
    /// A new class; a name that is registered already gives a class that no
    /// registry holds, which the caller alone releases (FbxClassId::Destroy
    /// or UnregisterClass). Empty when memory runs out.
    FbxClassId RegisterClassAtRuntime(const char* name, const FbxClassId& parent, FbxObjectCreateProc allocator,
                                      const char* fileType = nullptr, const char* fileSubType = nullptr);
    /// False for an empty id or when memory runs out.
    [[nodiscard]] bool AddClassToNameMap(const FbxClassId& classId);
    /// Destroys the class's objects, takes the class out of every registry
    /// and destroys its id.
    void UnregisterClass(FbxClassId classId);
    /// The same id, now with `allocator`.
    FbxClassId OverrideClassAllocator(FbxClassId classId, FbxObjectCreateProc allocator);

    // ---- Data-type registry (process-wide)

    /// Creates a data type into `out` and registers it when it is valid and
    /// its name (or an older name) is not known yet. Answers `out`; a data
    /// type that was not registered stays the caller's to Destroy.
    FbxDataType& AddDataType(FbxDataType& out, const char* name, FbxTypeCode code);
    /// The registered data type of that name, else the data type an older
    /// name stands for, else the undefined data type.
    const FbxDataType& FindDataType(const char* name) const;
    int GetDataTypeCount() const;
    /// The undefined data type for an index outside the table.
    const FbxDataType& GetDataTypeAt(int index) const;
    /// Registers the built-in data types (first manager); false when one
    /// could not be made.
    bool RegisterDataTypes();
    /// Destroys every registered data type (last manager).
    void ClearDataTypes();

protected:
    FbxManager();
    virtual ~FbxManager();
    FbxManager(const FbxManager&) = delete;
    FbxManager& operator=(const FbxManager&) = delete;

private:
    /// Reads the object lists in the tests.
    friend class FbxManagerInspector;

    bool StartUp();
    void TearDown();
    bool CreateLibraries();
    void DestroyListed(FbxArray<FbxObject*>& list);
    void DestroyListedObject(FbxObject* object);
    void EndDeferredRemovalOf(FbxArray<FbxObject*>& list, FbxArray<FbxObject*>& pending);
    FbxArray<FbxObject*>& ListOf(const FbxObject* object);
    FbxArray<FbxObject*>& PendingListOf(const FbxObject* object);
    /// Removes the first entry of `object` from `list`; false when it has none.
    bool UnlistObject(FbxArray<FbxObject*>& list, FbxObject* object);
    void FillClassIdSetFromTable();

    FbxArray<FbxObject*> mObjects;
    FbxArray<FbxObject*> mDocuments;
    FbxIOSettings* mIOSettings;
    FbxUserNotification* mUserNotification;
    FbxMessageEmitter* mMessageEmitter;
    FbxArray<FbxLocalization*> mLocalizations;
    FbxArray<FbxPluginLoader*> mPluginLoaders;
    FbxArray<FbxObject*> mSystemObjects;
    FbxArray<FbxObject*> mPendingObjects;
    FbxArray<FbxObject*> mPendingDocuments;
    int32_t mDeferralDepth;
    FbxClassIdSet mClassIdSet;
    FbxLibrary* mRootLibrary;
    FbxLibrary* mSystemLibrary;
    FbxLibrary* mUserLibrary;
    FbxAnimEvaluator* mDefaultEvaluator;
    FbxIOPluginRegistry* mIOPluginRegistry;
    FbxXRefManager mXRefManager;
    /// The system objects ClearObjects keeps aside while it destroys the rest.
    FbxArray<FbxObject*>* mKeptDocuments;
    FbxArray<FbxObject*>* mKeptObjects;
    bool mStartedUp;
    /// The live managers, linked newest first.
    static FbxManager* sLiveManagers;
    FbxManager* mNextManager;
};

}  // namespace orvan
