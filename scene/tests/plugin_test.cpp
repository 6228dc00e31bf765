/*
 * Checks how plug-ins get from shared modules into the loaders and the manager, and how they are
 * let go again. The fixture modules log their own calls, so the tests can compare the exact order
 * of registering, initializing, terminating and destroying. Other tests ask the dynamic linker
 * whether a module is still mapped. The container and loader rules at the end use plug-ins defined
 * here and need no module. Throughout, loaders are unloaded before the manager and the plug-ins
 * they point to go away.
 */
#include "scene/plugin.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/path.h"
#include "object/object.h"
#include "scene/manager.h"

namespace orvan {
namespace {

std::string Fixture(const char* name) { return std::string(ORVAN_PLUGIN_FIXTURE_DIR) + "/" + name; }

bool IsLoaded(const std::string& path) {
    // RTLD_NOLOAD only asks: it gives a handle if the module is already mapped and never maps it.
    // A handle obtained this way still adds a reference, so it has to be closed again or the
    // module would stay loaded.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

/// Keeps a fixture module mapped so that its call log can be read after
/// the loader has released it.
class FixtureLog {
public:
    // Create this before the loader runs: its reference keeps the module's data, and with it the
    // log, alive after the loader lets go. As it also makes IsLoaded true, tests that use one
    // don't use the other.
    explicit FixtureLog(const std::string& path) : mHandle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~FixtureLog() {
        if (mHandle) dlclose(mHandle);
    }
    std::string Text() const {
        using LogProc = const char* (*)();
        LogProc log = mHandle ? reinterpret_cast<LogProc>(dlsym(mHandle, "OrvanFixtureLog")) : nullptr;
        // A module that failed to open or lacks the function gives this text, which matches none
        // of the expected logs.
        return log ? log() : "<no module>";
    }

private:
    void* mHandle;
};

class PluginLoading : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixtures sit beside this executable, the only folder modules load from.
        ASSERT_EQ(std::string(FbxPathGetApplicationFolder()), std::string(ORVAN_PLUGIN_FIXTURE_DIR) + "/");
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
    }
    void TearDown() override {
        // Loaders go first because their plug-ins hold a pointer to the manager. The null check
        // below covers a SetUp that stopped early, after which TearDown still runs, and a test
        // that destroyed the manager itself.
        FbxPluginUnloadAll(mLoaders);
        if (mManager) mManager->Destroy();
    }
    std::string Names() {
        FbxArray<FbxPlugin*> plugins;
        EXPECT_TRUE(FbxPluginCollect(mLoaders, plugins));
        // Every name ends in ";", so one plug-in gives "Good;" and none gives "". Plug-ins that
        // failed to initialize are not collected.
        std::string names;
        for (int i = 0; i < plugins.GetCount(); ++i)
            names += std::string(plugins[i]->GetDefinition().mName) + ";";
        return names;
    }

    FbxManager* mManager = nullptr;
    FbxArray<FbxPluginLoader*> mLoaders;
};

TEST_F(PluginLoading, ModuleWithOneFailingPluginKeepsTheOther) {
    const std::string path = Fixture("orvan_plugin_two.so");
    FixtureLog log(path);
    EXPECT_TRUE(FbxPluginLoadFile(mLoaders, mManager, path.c_str()));
    ASSERT_EQ(mLoaders.GetCount(), 1);
    // One success is enough for the load to return true; the state tells that another plug-in
    // failed.
    EXPECT_EQ(mLoaders[0]->GetState(), FbxPluginLoader::eSomeFailed);
    EXPECT_EQ(Names(), "Good;");
    EXPECT_EQ(log.Text(), "register;init:Good;init:Bad;");

    FbxPlugin* good = FbxPluginFind(mLoaders, "Good", "1.0");
    ASSERT_NE(good, nullptr);
    EXPECT_TRUE(good->IsInitialized());
    ASSERT_NE(good->GetSettings(), nullptr);
    EXPECT_STREQ(good->GetSettings()->GetName(), "PluginSettings");
    EXPECT_EQ(good->GetData().mSDKManager, mManager);
    EXPECT_EQ(good->GetData().mPluginContainer, mLoaders[0]);
    // Name and version are compared as exact text: "1.00" does not match "1.0", nor "good" match
    // "Good".
    EXPECT_EQ(FbxPluginFind(mLoaders, "Good", "1.00"), nullptr);
    EXPECT_EQ(FbxPluginFind(mLoaders, "good", "1.0"), nullptr);
    EXPECT_EQ(FbxPluginFind(mLoaders, "Bad", "1.0"), nullptr);

    // The same loader loads nothing a second time; only Good is left to count.
    EXPECT_EQ(mLoaders[0]->Load(mLoaders[0]->GetData()), FbxPluginLoader::eAllInitialized);
    EXPECT_EQ(log.Text(), "register;init:Good;init:Bad;");

    FbxPluginUnloadAll(mLoaders);
    EXPECT_EQ(mLoaders.GetCount(), 0);
    // Only Good is terminated, because Bad never got through its initialization. Both objects are
    // destroyed after the module's unregister call, so a failed plug-in lives as long as its
    // module stays in use.
    EXPECT_EQ(log.Text(), "register;init:Good;init:Bad;term:Good;unregister;destroy:Good;destroy:Bad;");
}

TEST_F(PluginLoading, ModuleWhosePluginsAllFailIsReleasedAtOnce) {
    const std::string path = Fixture("orvan_plugin_fail.so");
    FixtureLog log(path);
    EXPECT_FALSE(FbxPluginLoadFile(mLoaders, mManager, path.c_str()));
    // The loader stays in the list although its module has been released, so callers can still
    // read the state.
    ASSERT_EQ(mLoaders.GetCount(), 1);
    EXPECT_EQ(mLoaders[0]->GetState(), FbxPluginLoader::eAllFailed);
    // The question goes to the loader, since the log's own handle keeps the module mapped here.
    // Unloading afterwards adds nothing to the log: unregister must not run twice.
    EXPECT_FALSE(static_cast<FbxPluginFileLoader*>(mLoaders[0])->IsModuleLoaded());
    EXPECT_EQ(Names(), "");
    EXPECT_EQ(log.Text(), "register;init:Bad;unregister;destroy:Bad;");
    FbxPluginUnloadAll(mLoaders);
    EXPECT_EQ(log.Text(), "register;init:Bad;unregister;destroy:Bad;");
}

TEST_F(PluginLoading, FilesThatAreNotLoaded) {
    const std::string elsewhere = std::string(ORVAN_PLUGIN_FIXTURE_DIR) + "/kit_fixture/orvan_plugin_elsewhere.so";
    const std::string cases[] = {
        Fixture("orvan_plugin_noentry.so"),   // loads, but has no registration entry
        Fixture("orvan_plugin_text.so"),      // not a module
        Fixture("orvan_plugin_upper.SO"),     // extension in other letters
        Fixture("orvan_plugin_writable.so"),  // writable by group and others
        Fixture("orvan_plugin_missing.so"),
        elsewhere,                            // outside the host's folder
        "orvan_plugin_two.so",                // relative: the current folder's
        "",
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        // Each round starts from an empty list, so the count of 1 below belongs to this path
        // alone.
        FbxPluginUnloadAll(mLoaders);
        // A file that is passed over is no error: the call returns true and leaves a loader with
        // nothing registered. In the test above, false meant that the plug-ins were there but all
        // failed.
        EXPECT_TRUE(FbxPluginLoadFile(mLoaders, mManager, path.c_str()));
        ASSERT_EQ(mLoaders.GetCount(), 1);
        EXPECT_EQ(mLoaders[0]->GetState(), FbxPluginLoader::eNothingRegistered);
        EXPECT_FALSE(static_cast<FbxPluginFileLoader*>(mLoaders[0])->IsModuleLoaded());
        // glibc's dlopen takes an empty name for the main program, which is always loaded, so the
        // check would fail for "".
        if (!path.empty()) {
            EXPECT_FALSE(IsLoaded(path));
        }
    }
    EXPECT_TRUE(FbxPluginIsLoadableFile(Fixture("orvan_plugin_two.so").c_str()));
    EXPECT_FALSE(FbxPluginIsLoadableFile(nullptr));
}

TEST_F(PluginLoading, HostFolderScan) {
    EXPECT_TRUE(FbxPluginLoadFolder(mLoaders, mManager, ORVAN_PLUGIN_FIXTURE_DIR, nullptr));
    // One loader stands for the whole folder, and its state sums up the modules: Good succeeded,
    // while the plug-ins named Bad failed, hence eSomeFailed.
    ASSERT_EQ(mLoaders.GetCount(), 1);
    // Only orvan_plugin_two.so keeps a plug-in: the upper-case and writable
    // copies are refused, the other modules released.
    EXPECT_EQ(mLoaders[0]->GetState(), FbxPluginLoader::eSomeFailed);
    EXPECT_EQ(static_cast<FbxPluginFolderLoader*>(mLoaders[0])->GetModuleCount(), 1);
    EXPECT_EQ(Names(), "Good;");
    EXPECT_TRUE(IsLoaded(Fixture("orvan_plugin_two.so")));
    for (const char* name : {"orvan_plugin_fail.so", "orvan_plugin_noentry.so", "orvan_plugin_upper.SO",
                             "orvan_plugin_writable.so"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsLoaded(Fixture(name)));
    }
    FbxPluginUnloadAll(mLoaders);
    EXPECT_FALSE(IsLoaded(Fixture("orvan_plugin_two.so")));
}

TEST_F(PluginLoading, TheManagerKeepsItsLoadersAndUnloadsThemWhenDestroyed) {
    // These loaders belong to the manager, not to mLoaders, which stays empty in this test.
    EXPECT_TRUE(mManager->LoadPluginFolder(ORVAN_PLUGIN_FIXTURE_DIR));
    EXPECT_EQ(mManager->GetPluginCount(), 1);
    FbxArray<FbxPlugin*> plugins;
    mManager->CollectPlugins(plugins);
    ASSERT_EQ(plugins.GetCount(), 1);
    EXPECT_EQ(mManager->FindPlugin(plugins[0]->GetDefinition().mName, plugins[0]->GetDefinition().mVersion),
              plugins[0]);
    EXPECT_EQ(mManager->FindPlugin("Good", "no such version"), nullptr);
    EXPECT_TRUE(IsLoaded(Fixture("orvan_plugin_two.so")));
    mManager->Destroy();
    // Cleared so that TearDown doesn't destroy the manager a second time.
    mManager = nullptr;
    EXPECT_FALSE(IsLoaded(Fixture("orvan_plugin_two.so")));
}

TEST_F(PluginLoading, OtherFoldersAndFiltersLoadNothing) {
    const std::string host = ORVAN_PLUGIN_FIXTURE_DIR;
    const struct {
        std::string folder;
        const char* extension;
    } kCases[] = {
        {host + "/kit_fixture", nullptr}, {".", nullptr}, {"", nullptr}, {host, "SO"}, {host, "dll"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.folder);
        FbxPluginUnloadAll(mLoaders);
        EXPECT_TRUE(FbxPluginLoadFolder(mLoaders, mManager, c.folder.c_str(), c.extension));
        ASSERT_EQ(mLoaders.GetCount(), 1);
        EXPECT_EQ(mLoaders[0]->GetState(), FbxPluginLoader::eNothingRegistered);
        EXPECT_EQ(Names(), "");
    }
    // Trailing slashes are ignored, but "/." is refused although it names the same folder: the
    // spelling counts.
    EXPECT_TRUE(FbxPluginIsHostFolder((host + "//").c_str()));
    EXPECT_FALSE(FbxPluginIsHostFolder((host + "/.").c_str()));
    EXPECT_FALSE(FbxPluginIsHostFolder(nullptr));
}

/// A plug-in of the test itself, for the container's list rules.
class LocalPlugin : public FbxPlugin {
public:
    explicit LocalPlugin(const char* name) : FbxPlugin(Definition(name), nullptr) {}
    int mInitializeCalls = 0;

protected:
    // The count is at least 1 after the increment, so this succeeds on every call and also records
    // how often it was made.
    bool OnInitialize() override { return ++mInitializeCalls > 0; }
    bool OnTerminate() override { return true; }
    void Reserved() override {}

private:
    // Static, because it is called to build the base class argument, before the object itself
    // exists.
    static FbxPluginDefinition Definition(const char* name) {
        FbxPluginDefinition definition;
        definition.mName = name;
        definition.mVersion = "2";
        return definition;
    }
};

TEST(PluginContainer, ListRules) {
    FbxPluginContainer container;
    LocalPlugin a("a");
    LocalPlugin c("c");
    {
        // The inner block makes b die while the container still lists it. The list then closes up,
        // and c moves from index 2 to 1.
        LocalPlugin b("b");
        container.Register(&a);
        container.Register(nullptr);
        container.Register(&b);
        container.Register(&a);  // already listed: ignored
        container.Register(&c);
        EXPECT_EQ(container.GetPluginCount(), 3);
        EXPECT_EQ(container.GetPlugin(1), &b);
        EXPECT_EQ(container.GetPlugin(3), nullptr);
        EXPECT_EQ(container.GetPlugin(-1), nullptr);
    }  // b leaves the list when destroyed
    EXPECT_EQ(container.GetPluginCount(), 2);
    EXPECT_EQ(container.GetPlugin(1), &c);
    container.Unregister(&a);
    // Unregistering a plug-in that is no longer listed changes nothing, so c stays at index 0.
    container.Unregister(&a);
    EXPECT_EQ(container.GetPlugin(0), &c);

    // Terminate fails on a plug-in that was never initialized. A second Initialize returns true
    // without calling OnInitialize again, so the count stays at 1.
    EXPECT_FALSE(a.Terminate());
    EXPECT_TRUE(a.Initialize(FbxPluginData()));
    EXPECT_TRUE(a.Initialize(FbxPluginData()));
    EXPECT_EQ(a.mInitializeCalls, 1);
    EXPECT_EQ(a.GetSettings(), nullptr);  // no manager to make it
    EXPECT_TRUE(a.Terminate());
    EXPECT_FALSE(a.IsInitialized());
}

/// A loader whose "modules" are plug-ins of the test itself.
class LocalLoader : public FbxPluginLoader {
public:
    explicit LocalLoader(std::initializer_list<FbxPlugin*> plugins) : mPlugins(plugins) {}
    // Unload has to be called here: once the base destructor runs, virtual calls no longer reach
    // UnloadModules below and mPlugins is gone. The plug-ins aren't owned, so they must outlive
    // the loader.
    ~LocalLoader() override { Unload(); }

protected:
    bool LoadModules(FbxPluginData& data) override {
        for (FbxPlugin* plugin : mPlugins) data.mPluginContainer->Register(plugin);
        return true;
    }
    void UnloadModules(FbxPluginData& data) override {
        for (FbxPlugin* plugin : mPlugins) data.mPluginContainer->Unregister(plugin);
    }
    void ReleaseIdleModules(FbxPluginData&) override {}

private:
    std::vector<FbxPlugin*> mPlugins;
};

TEST(PluginContainer, CollectingListsEachLoadersPluginsInTurn) {
    LocalPlugin a("a");
    LocalPlugin b("b");
    LocalPlugin c("c");
    // Declared after the plug-ins, the loaders are destroyed before them, so their Unload still
    // finds live objects.
    LocalLoader first{&a, &b};
    LocalLoader second{&c};
    EXPECT_EQ(first.Load(FbxPluginData()), FbxPluginLoader::eAllInitialized);
    EXPECT_EQ(second.Load(FbxPluginData()), FbxPluginLoader::eAllInitialized);
    // Without a container or emitter of its own, the data names the loader's.
    EXPECT_EQ(a.GetData().mPluginContainer, &first);
    EXPECT_EQ(a.GetData().mEmitter, &first.GetEmitter());
    EXPECT_EQ(c.GetData().mPluginContainer, &second);

    FbxArray<FbxPluginLoader*> loaders;
    // Added in reverse on purpose: the result follows the loader list, then each loader's own
    // order, so c comes before a and b and the names join to "cab".
    EXPECT_GE(loaders.Add(&second), 0);
    EXPECT_GE(loaders.Add(&first), 0);
    FbxArray<FbxPlugin*> plugins;
    ASSERT_TRUE(FbxPluginCollect(loaders, plugins));
    std::string order;
    for (int i = 0; i < plugins.GetCount(); ++i) order += plugins[i]->GetDefinition().mName.Buffer();
    EXPECT_EQ(order, "cab");
    EXPECT_EQ(FbxPluginFind(loaders, "b", "2"), &b);
    EXPECT_EQ(FbxPluginFind(loaders, "b", "2.0"), nullptr);
    // A null version matches nothing; it doesn't mean any version.
    EXPECT_EQ(FbxPluginFind(loaders, "b", nullptr), nullptr);
    loaders.Clear();

    // Unloading one loader terminates and unlists its own plug-ins only; c, held by the other
    // loader, stays initialized.
    first.Unload();
    EXPECT_EQ(first.GetState(), FbxPluginLoader::eNothingRegistered);
    EXPECT_FALSE(a.IsInitialized());
    EXPECT_FALSE(b.IsInitialized());
    EXPECT_EQ(first.GetPluginCount(), 0);
    EXPECT_TRUE(c.IsInitialized());
}

}  // namespace
}  // namespace orvan
