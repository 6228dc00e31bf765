/*
 * Finds plug-in modules in the host executable's own folder, has them register their plug-ins and
 * runs those plug-ins through initialisation and termination. The manager-level functions at the
 * end make a loader and call Load, which loads each accepted module, calls its registration entry
 * with the loader as container, and then initialises whatever was linked into the list. Unloading
 * goes the other way: terminate the plug-ins, run the unregistration entries, then release the
 * modules. Plug-ins belong to their modules; the container only threads them on a circular list
 * through a link that each plug-in carries itself.
 */
#include "scene/plugin.h"

#include <cstring>

#include "core/alloc.h"
#include "core/folder.h"
#include "core/path.h"
#include "core/platform/posix_file.h"
#include "core/platform/posix_module.h"
#include "object/object.h"

namespace orvan {

namespace {

// Write permission of the group and of others (on Windows: some other user
// may write the file, as its discretionary list says).
constexpr uint32_t kForeignWritePermission = 0022;

// '\' as '/', without trailing separators (the root stays "/").
FbxString NormalisedFolder(const char* folder) {
    // Works on its own copy, so the caller's text stays unchanged: "C:\Kit\" gives "C:/Kit".
    FbxString text(folder);
    for (char* c = text.Buffer(); *c; ++c)
        if (*c == '\\') *c = '/';
    // The loop stops at one character, so "/" stays as it is and "//" shrinks to "/".
    int length = text.GetLen();
    while (length > 1 && text.Buffer()[length - 1] == '/') --length;
    return text.Left(length);
}

// Null when the module does not export the name; callers treat a missing entry as an ordinary
// case.
FbxPluginEntryProc FindEntry(void* module, const char* name) {
    void* symbol = platform::ModuleSymbol(module, name);
    FbxPluginEntryProc entry = nullptr;
    static_assert(sizeof(entry) == sizeof(symbol), "function and data pointers differ in size");
    // The bytes are copied because C++ does not guarantee a cast from a data pointer to a function
    // pointer.
    if (symbol) std::memcpy(&entry, &symbol, sizeof(entry));
    return entry;
}

// Null neighbours mark a link that is in no list; Register and LinkUnlink both test for this.
void LinkInitialize(FbxPluginListLink& link, FbxPlugin* owner) {
    link.mNext = nullptr;
    link.mPrev = nullptr;
    link.mOwner = owner;
}

// Does nothing for a link already out of its list, so unlinking twice is harmless. The list is a
// ring closed by the head, so a listed link has two neighbours and the ends need no special case.
void LinkUnlink(FbxPluginListLink& link) {
    if (!link.mNext) return;
    link.mPrev->mNext = link.mNext;
    link.mNext->mPrev = link.mPrev;
    link.mNext = nullptr;
    link.mPrev = nullptr;
}

}  // namespace

// ---- Plug-in

FbxPlugin::FbxPlugin(const FbxPluginDefinition& definition, void* moduleHandle)
    : mInitialized(false), mDefinition(definition), mModuleHandle(moduleHandle), mSettings(nullptr) {
    LinkInitialize(mListLink, this);
}

// A plug-in destroyed while listed takes itself out, so the container keeps no pointer to it.
// OnTerminate is not run here; that needs an earlier Terminate.
FbxPlugin::~FbxPlugin() { LinkUnlink(mListLink); }

bool FbxPlugin::Initialize(const FbxPluginData& data) {
    if (mInitialized) return true;
    // The context and the settings object are in place before OnInitialize, so the hook can
    // already use GetData and GetSettings.
    mData = data;
    mSettings = data.mSDKManager ? FbxObject::Create(data.mSDKManager, "PluginSettings") : nullptr;
    mInitialized = OnInitialize();
    return mInitialized;
}

bool FbxPlugin::Terminate() {
    if (!mInitialized) return false;
    // The hook runs while the settings object still exists. Its answer is only passed on: even
    // after false the plug-in counts as terminated and can be initialised again.
    const bool result = OnTerminate();
    if (mSettings) mSettings->Destroy();
    mSettings = nullptr;
    mInitialized = false;
    return result;
}

void FbxPlugin::WriteBegin(FbxDocument*) {}
void FbxPlugin::WriteParameters(FbxObject*) {}
void FbxPlugin::WriteEnd(FbxDocument*) {}
void FbxPlugin::ReadBegin(FbxDocument*) {}
void FbxPlugin::ReadParameters(FbxObject*) {}
void FbxPlugin::ReadEnd(FbxDocument*) {}

// ---- Container

FbxPluginContainer::FbxPluginContainer() {
    // An empty ring is a head that points at itself both ways, which is the end test of every walk
    // over the list.
    mPlugins.mNext = &mPlugins;
    mPlugins.mPrev = &mPlugins;
    mPlugins.mOwner = nullptr;
}

// Each link is reset as it leaves, so a plug-in that outlives the container does not touch the
// freed head in its own destructor.
FbxPluginContainer::~FbxPluginContainer() {
    while (mPlugins.mNext != &mPlugins) LinkUnlink(*mPlugins.mNext);
}

void FbxPluginContainer::Register(FbxPlugin* plugin) {
    // A link already in a list would corrupt both lists if linked again.
    if (!plugin || plugin->mListLink.mNext) return;
    FbxPluginListLink& link = plugin->mListLink;
    link.mPrev = mPlugins.mPrev;
    link.mNext = &mPlugins;
    // The old last link must be updated before the head's mPrev is overwritten, as it is reached
    // through that pointer.
    mPlugins.mPrev->mNext = &link;
    mPlugins.mPrev = &link;
}

void FbxPluginContainer::Unregister(FbxPlugin* plugin) {
    if (!plugin) return;
    // The list is searched instead of unlinking at once, so a plug-in that sits in another
    // container is left there.
    for (FbxPluginListLink* link = mPlugins.mNext; link != &mPlugins; link = link->mNext) {
        if (link->mOwner == plugin) {
            LinkUnlink(*link);
            return;
        }
    }
}

int FbxPluginContainer::GetPluginCount() const {
    int count = 0;
    for (const FbxPluginListLink* link = mPlugins.mNext; link != &mPlugins; link = link->mNext) ++count;
    return count;
}

FbxPlugin* FbxPluginContainer::GetPlugin(int index) const {
    if (index < 0) return nullptr;
    // Counts the index down along the ring: index 2 passes two links and answers the third. The
    // cost grows with the index.
    for (const FbxPluginListLink* link = mPlugins.mNext; link != &mPlugins; link = link->mNext)
        if (index-- == 0) return link->mOwner;
    return nullptr;
}

// ---- Loader

FbxPluginLoader::FbxPluginLoader() : mState(eNothingRegistered) {}

int FbxPluginLoader::Load(const FbxPluginData& data) {
    mState = eNothingRegistered;
    mData = data;
    // Fields the caller left null are filled in the loader's own copy, so plug-ins register with
    // this loader by default.
    if (!mData.mEmitter) mData.mEmitter = &mEmitter;
    if (!mData.mPluginContainer) mData.mPluginContainer = this;
    LoadModules(mData);

    int registered = 0;
    int failed = 0;
    FbxPluginListLink* link = mPlugins.mNext;
    while (link != &mPlugins) {
        // Read before a failing plug-in is unlinked, as unlinking clears mNext.
        FbxPluginListLink* next = link->mNext;
        ++registered;
        // A plug-in that fails leaves the list at once; its module still
        // holds it and destroys it when unregistered.
        if (!link->mOwner->Initialize(mData)) {
            ++failed;
            LinkUnlink(*link);
        }
        link = next;
    }
    // With three registered, no failure gives eAllInitialized, one gives eSomeFailed and three
    // give eAllFailed; with none registered the state set at the top stays.
    if (registered > 0) mState = failed == 0 ? eAllInitialized : (failed == registered ? eAllFailed : eSomeFailed);
    // Waits until the whole list has been tried: a module with two plug-ins, one of them failed,
    // must stay loaded for the other.
    ReleaseIdleModules(mData);
    return mState;
}

void FbxPluginLoader::Unload() {
    // Modules of a loader whose plug-ins all failed were released by Load.
    if (mState == eAllFailed) return;
    for (FbxPluginListLink* link = mPlugins.mNext; link != &mPlugins;) {
        FbxPluginListLink* next = link->mNext;
        link->mOwner->Terminate();
        link = next;
    }
    // Must follow the last Terminate, since unregistration lets the modules destroy their plug-ins
    // and the release takes their code away.
    UnloadModules(mData);
    mState = eNothingRegistered;
}

bool FbxPluginLoader::HasPluginOf(void* module) const {
    for (const FbxPluginListLink* link = mPlugins.mNext; link != &mPlugins; link = link->mNext)
        if (link->mOwner->GetModuleHandle() == module) return true;
    return false;
}

void* FbxPluginLoader::LoadAndRegister(const char* path, FbxPluginData& data) {
    // Checked before loading, because loading a module can already run code in it.
    if (!FbxPluginIsLoadableFile(path)) return nullptr;
    void* module = platform::ModuleLoad(path);
    if (!module) return nullptr;
    FbxPluginEntryProc registration = FindEntry(module, kFbxPluginRegistrationEntry);
    if (!registration) {
        // Nothing would ever release a module that registered nothing.
        platform::ModuleUnload(module);
        return nullptr;
    }
    // The module passes this handle on to its plug-ins; HasPluginOf later compares it to tell
    // whose they are.
    registration(data.mPluginContainer, module);
    return module;
}

bool FbxPluginLoader::UnregisterAndRelease(void* module, FbxPluginData& data) {
    // The entry is code inside the module, so it has to run before the release.
    FbxPluginEntryProc unregistration = FindEntry(module, kFbxPluginUnregistrationEntry);
    if (unregistration) unregistration(data.mPluginContainer, module);
    return platform::ModuleUnload(module);
}

// ---- Folder loader

FbxPluginFolderLoader::FbxPluginFolderLoader(const char* folder, const char* extension)
    : mFolder(NormalisedFolder(folder)), mExtension(extension ? extension : kFbxPluginModuleExtension) {}

// Unloading has to happen here: in the base destructor the overrides and the module list would
// already be gone.
FbxPluginFolderLoader::~FbxPluginFolderLoader() { Unload(); }

bool FbxPluginFolderLoader::LoadModules(FbxPluginData& data) {
    if (!FbxPluginIsHostFolder(mFolder)) return false;
    bool registered = false;
    FbxFolder folder;
    FbxString pattern = mFolder;
    pattern += "/*.*";
    for (bool more = folder.Open(pattern); more; more = folder.Next()) {
        // The pattern lists every entry, so folders and other extensions are dropped here. The
        // comparison is exact: "DLL" does not match "dll".
        if (folder.IsFolder() || std::strcmp(folder.GetEntryExtension(), mExtension) != 0) continue;
        FbxString path = mFolder;
        // The root folder already ends in its separator.
        if (path.GetLen() > 1) path += '/';
        path += folder.GetEntryName();
        void* module = LoadAndRegister(path, data);
        if (!module) continue;
        registered = true;
        // A module that cannot be tracked could not be released later.
        if (mModules.Add(module) < 0) UnregisterAndRelease(module, data);
    }
    folder.Close();
    return registered;
}

void FbxPluginFolderLoader::UnloadModules(FbxPluginData& data) {
    for (int i = 0; i < mModules.GetCount(); ++i) UnregisterAndRelease(mModules[i], data);
    mModules.Clear();
}

void FbxPluginFolderLoader::ReleaseIdleModules(FbxPluginData& data) {
    // Goes backwards, so RemoveAt shifts only entries that were already looked at.
    for (int i = mModules.GetCount() - 1; i >= 0; --i) {
        if (HasPluginOf(mModules[i])) continue;
        UnregisterAndRelease(mModules[i], data);
        mModules.RemoveAt(i);
    }
}

// ---- File loader

FbxPluginFileLoader::FbxPluginFileLoader(const char* path) : mModule(nullptr), mPath(path) {}

FbxPluginFileLoader::~FbxPluginFileLoader() { Unload(); }

bool FbxPluginFileLoader::LoadModules(FbxPluginData& data) {
    // One loader holds one module; loading again while it is held changes nothing and answers
    // false.
    if (mModule) return false;
    if (!FbxPluginIsHostFolder(FbxPathGetDirectory(mPath))) return false;
    mModule = LoadAndRegister(mPath, data);
    return mModule != nullptr;
}

void FbxPluginFileLoader::UnloadModules(FbxPluginData& data) {
    // The handle is forgotten only when the release succeeded.
    if (mModule && UnregisterAndRelease(mModule, data)) mModule = nullptr;
}

void FbxPluginFileLoader::ReleaseIdleModules(FbxPluginData& data) {
    if (mModule && !HasPluginOf(mModule)) UnloadModules(data);
}

// ---- Where modules come from

bool FbxPluginIsHostFolder(const char* folder) {
    if (!folder || !*folder) return false;
    const FbxString host = NormalisedFolder(FbxPathGetApplicationFolder());
    const FbxString asked = NormalisedFolder(folder);
    // With the host in "/opt/app", "/opt/app/" is accepted, while "/opt/app/plugins" and "app" are
    // refused. An unknown host folder refuses everything.
    return !host.IsEmpty() && !FbxPathIsRelative(asked) && host == asked;
}

bool FbxPluginIsLoadableFile(const char* path) {
    if (!path || std::strcmp(FbxPathGetExtension(path), kFbxPluginModuleExtension) != 0) return false;
    FbxFileStatus status;
    if (!platform::FileQuery(path, &status)) return false;
    // Mode 0644 passes, as 0644 & 0022 is 0; mode 0664 leaves 0020 and is refused.
    return status.isRegular && (status.permissions & kForeignWritePermission) == 0;
}

// ---- The manager's loader list

namespace {

bool RunLoader(FbxArray<FbxPluginLoader*>& loaders, FbxManager* manager, FbxPluginLoader* loader) {
    if (!loader) return false;
    FbxPluginData data;
    data.mSDKManager = manager;
    const int state = loader->Load(data);
    // The list takes over the loader, even one that registered nothing. If the list cannot grow,
    // destroying the loader also unloads its modules.
    if (loaders.Add(loader) < 0) {
        FbxDestroyAndFree(loader);
        return false;
    }
    return state != FbxPluginLoader::eAllFailed;
}

}  // namespace

bool FbxPluginLoadFolder(FbxArray<FbxPluginLoader*>& loaders, FbxManager* manager, const char* folder,
                         const char* extension) {
    return RunLoader(loaders, manager, FbxConstructNew<FbxPluginFolderLoader>(folder, extension));
}

bool FbxPluginLoadFile(FbxArray<FbxPluginLoader*>& loaders, FbxManager* manager, const char* path) {
    return RunLoader(loaders, manager, FbxConstructNew<FbxPluginFileLoader>(path));
}

void FbxPluginUnloadAll(FbxArray<FbxPluginLoader*>& loaders) {
    // Two passes, so that every plug-in is terminated while all the loaders still exist.
    for (int i = 0; i < loaders.GetCount(); ++i) loaders[i]->Unload();
    for (int i = 0; i < loaders.GetCount(); ++i) FbxDestroyAndFree(loaders[i]);
    loaders.Clear();
}

bool FbxPluginCollect(const FbxArray<FbxPluginLoader*>& loaders, FbxArray<FbxPlugin*>& out) {
    out.Clear();
    // Reserves one slot per loader as a first guess; Add grows the array for loaders with more
    // plug-ins.
    if (!out.Reserve(loaders.GetCount())) return false;
    for (int i = 0; i < loaders.GetCount(); ++i) {
        // GetPlugin answers null past the end of the list, which ends the inner loop.
        for (int j = 0; FbxPlugin* plugin = loaders[i]->GetPlugin(j); ++j)
            if (out.Add(plugin) < 0) return false;
    }
    return true;
}

FbxPlugin* FbxPluginFind(const FbxArray<FbxPluginLoader*>& loaders, const char* name, const char* version) {
    if (!name || !version) return nullptr;
    for (int i = 0; i < loaders.GetCount(); ++i) {
        for (int j = 0; FbxPlugin* plugin = loaders[i]->GetPlugin(j); ++j) {
            const FbxPluginDefinition& definition = plugin->GetDefinition();
            if (std::strcmp(definition.mName, name) == 0 && std::strcmp(definition.mVersion, version) == 0)
                return plugin;
        }
    }
    return nullptr;
}

}  // namespace orvan
