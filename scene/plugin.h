#pragma once

#include "core/event_handler_ring.h"
#include "core/fbx_array.h"
#include "core/fbx_string.h"

namespace orvan {

class FbxDocument;
class FbxManager;
class FbxObject;
class FbxPlugin;
class FbxPluginContainer;

/// Names of the two C entry points a plug-in module exports.
constexpr const char* kFbxPluginRegistrationEntry = "FBXPluginRegistration";
constexpr const char* kFbxPluginUnregistrationEntry = "FBXPluginUnregistration";
/// The only extension plug-in modules are loaded with on this platform; it
/// is also what the manager scans for when it is given no extension.
#if defined(_WIN32)
constexpr const char* kFbxPluginModuleExtension = "dll";
#else
constexpr const char* kFbxPluginModuleExtension = "so";
#endif

/// Both entry points: (container to register with, the module's own handle).
/// Their results, if any, are ignored.
extern "C" {
typedef void (*FbxPluginEntryProc)(FbxPluginContainer* container, void* module);
}

/// What identifies a plug-in: its name and its version text.
struct FbxPluginDefinition {
    FbxString mName;
    FbxString mVersion;
};

/// The context a loader hands to its plug-ins; all borrowed.
struct FbxPluginData {
    FbxOwnedList* mEmitter = nullptr;
    FbxManager* mSDKManager = nullptr;
    FbxPluginContainer* mPluginContainer = nullptr;
};

/// The link by which a plug-in sits in its container's list; a container's
/// head has no owner. Next and previous are null while the plug-in is in no list.
struct FbxPluginListLink {
    FbxPluginListLink* mNext;
    FbxPluginListLink* mPrev;
    FbxPlugin* mOwner;
};

/// The base of every plug-in. Modules create their plug-ins (with the kit's
/// allocation functions) and destroy them in their unregistration entry.
class FbxPlugin {
public:
    /// Copies both texts and keeps the handle of the module that made it.
    FbxPlugin(const FbxPluginDefinition& definition, void* moduleHandle);
    FbxPlugin(const FbxPlugin&) = delete;
    FbxPlugin& operator=(const FbxPlugin&) = delete;

    /// Keeps a copy of `data`, creates the "PluginSettings" object through
    /// its manager and runs OnInitialize, whose result it answers and keeps.
    /// True at once when already initialised.
    bool Initialize(const FbxPluginData& data);
    /// Runs OnTerminate and destroys the settings object; false when the
    /// plug-in was not initialised.
    bool Terminate();
    bool IsInitialized() const { return mInitialized; }

    const FbxPluginDefinition& GetDefinition() const { return mDefinition; }
    void* GetModuleHandle() const { return mModuleHandle; }
    const FbxPluginData& GetData() const { return mData; }
    /// Null outside initialisation; the manager owns the object meanwhile.
    FbxObject* GetSettings() const { return mSettings; }
    /// Handlers the plug-in has bound; destroyed with the plug-in.
    FbxOwnedList& GetEventHandlers() { return mEventHandlers; }

protected:
    virtual bool OnInitialize() = 0;
    virtual bool OnTerminate() = 0;

public:
    /// Write and read moments; the base does nothing.
    virtual void WriteBegin(FbxDocument* document);
    virtual void WriteParameters(FbxObject* parameters);
    virtual void WriteEnd(FbxDocument* document);
    virtual void ReadBegin(FbxDocument* document);
    virtual void ReadParameters(FbxObject* parameters);
    virtual void ReadEnd(FbxDocument* document);
    /// Reserved for the plug-in's own use; the kit never calls it.
    virtual void Reserved() = 0;
    /// Leaves the container's list and destroys the handlers still bound.
    virtual ~FbxPlugin();

private:
    friend class FbxPluginContainer;

    FbxOwnedList mEventHandlers;
    FbxPluginListLink mListLink;
    bool mInitialized;
    FbxPluginData mData;
    FbxPluginDefinition mDefinition;
    void* mModuleHandle;
    FbxObject* mSettings;
};

/// Holds the plug-ins registered with it, in registration order; never owns them.
class FbxPluginContainer {
public:
    FbxPluginContainer();
    /// Empties the list without destroying the plug-ins.
    virtual ~FbxPluginContainer();
    FbxPluginContainer(const FbxPluginContainer&) = delete;
    FbxPluginContainer& operator=(const FbxPluginContainer&) = delete;

    /// Appends the plug-in; nothing for null or for a plug-in already in a list.
    void Register(FbxPlugin* plugin);
    /// Takes the plug-in out of this list when it is there.
    void Unregister(FbxPlugin* plugin);

    int GetPluginCount() const;
    /// Registration order; null outside the list.
    FbxPlugin* GetPlugin(int index) const;
    FbxOwnedList& GetEmitter() { return mEmitter; }

protected:
    FbxOwnedList mEmitter;
    FbxPluginListLink mPlugins;
};

/// Runs modules' registration entries and initialises what they register.
class FbxPluginLoader : public FbxPluginContainer {
public:
    /// Load states.
    enum EState {
        eAllInitialized = 0,
        eNothingRegistered = 1,
        eAllFailed = 2,
        eSomeFailed = 3,
    };

    /// Derived loaders unload in their own destructor, while their modules
    /// are still theirs to release.
    ~FbxPluginLoader() override = default;

    /// Loads the modules and initialises every plug-in they registered;
    /// plug-ins that fail leave the list, and a module left with no plug-in
    /// is unregistered and released at once. Answers the new state.
    int Load(const FbxPluginData& data);
    /// Terminates the listed plug-ins and unloads the modules; state 1 after.
    void Unload();
    int GetState() const { return mState; }
    const FbxPluginData& GetData() const { return mData; }

protected:
    FbxPluginLoader();
    virtual bool LoadModules(FbxPluginData& data) = 0;
    virtual void UnloadModules(FbxPluginData& data) = 0;
    /// Unregisters and releases every module none of whose plug-ins is listed.
    virtual void ReleaseIdleModules(FbxPluginData& data) = 0;

    /// Whether a module of this handle has a plug-in in the list.
    bool HasPluginOf(void* module) const;
    /// Loads `path` and runs its registration entry. Null, with nothing kept
    /// loaded, for a module without the entry or a file refused or unloadable.
    void* LoadAndRegister(const char* path, FbxPluginData& data);
    /// Runs the module's unregistration entry, if any, and releases it.
    static bool UnregisterAndRelease(void* module, FbxPluginData& data);

private:
    int mState;
    FbxPluginData mData;
};

/// Loads every module of one folder, which must be the host executable's
/// own folder, whose extension is the filter (byte for byte).
class FbxPluginFolderLoader : public FbxPluginLoader {
public:
    /// A null `extension` means the platform's module extension.
    FbxPluginFolderLoader(const char* folder, const char* extension);
    ~FbxPluginFolderLoader() override;
    int GetModuleCount() const { return mModules.GetCount(); }

protected:
    bool LoadModules(FbxPluginData& data) override;
    void UnloadModules(FbxPluginData& data) override;
    void ReleaseIdleModules(FbxPluginData& data) override;

private:
    FbxString mFolder;
    FbxString mExtension;
    FbxArray<void*> mModules;
};

/// Loads one module, which must sit in the host executable's own folder.
class FbxPluginFileLoader : public FbxPluginLoader {
public:
    explicit FbxPluginFileLoader(const char* path);
    ~FbxPluginFileLoader() override;
    bool IsModuleLoaded() const { return mModule != nullptr; }

protected:
    bool LoadModules(FbxPluginData& data) override;
    void UnloadModules(FbxPluginData& data) override;
    void ReleaseIdleModules(FbxPluginData& data) override;

private:
    void* mModule;
    FbxString mPath;
};

/// Whether plug-in modules may be loaded from `folder`: only the host
/// executable's own folder ('\' counts as '/', trailing separators aside),
/// never a relative path, which would be the current folder's.
bool FbxPluginIsHostFolder(const char* folder);
/// Whether `path` may be loaded as a plug-in module: a regular file with
/// the platform's module extension that neither group nor others may write.
bool FbxPluginIsLoadableFile(const char* path);

// The manager's plug-in operations over its list of loaders, in the order
// they were run; the manager owns the list and the loaders on it.

/// Runs a folder loader and appends it whatever its state; false when it
/// cannot be made or listed, or when every plug-in failed (state 2).
bool FbxPluginLoadFolder(FbxArray<FbxPluginLoader*>& loaders, FbxManager* manager, const char* folder,
                         const char* extension);
/// The same with a file loader.
bool FbxPluginLoadFile(FbxArray<FbxPluginLoader*>& loaders, FbxManager* manager, const char* path);
/// Unloads every loader in order, then destroys them in order; the list ends empty.
void FbxPluginUnloadAll(FbxArray<FbxPluginLoader*>& loaders);
/// Fills `out` with every loader's plug-ins: loaders in order, plug-ins in
/// registration order. False when `out` could not grow.
bool FbxPluginCollect(const FbxArray<FbxPluginLoader*>& loaders, FbxArray<FbxPlugin*>& out);
/// The first plug-in whose name and version both equal the texts, or null.
FbxPlugin* FbxPluginFind(const FbxArray<FbxPluginLoader*>& loaders, const char* name, const char* version);

}  // namespace orvan
