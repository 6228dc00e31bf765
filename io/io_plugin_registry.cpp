/*
 * Keeps one list of readers and one of writers, where each entry is a file format known by its
 * index. The constructor registers the built-in formats, and modules loaded later add theirs
 * through the same Register template, which questions a plug-in's info function and stores the
 * answers. Searches by extension or description give an index, and CreateWriter or CreateReader
 * turns that index into a call of the entry's create function. Built-in writers go through a table
 * of factories that FbxBindBuiltInWriter fills, so their formats are listed whether or not a
 * factory is bound.
 */
#include "io/io_plugin_registry.h"

#include <cstring>

#include "core/alloc.h"
#include "core/path.h"
#include "core/platform/posix_module.h"
#include "io/fbx_format_info.h"
#include "io/io_settings_groups.h"
#include "scene/plugin.h"

namespace orvan {
namespace {

// ---- The single-format plug-ins, readers and writers sharing their texts.

struct FbxSingleFormat {
    // The second slot stays null and ends the list, as ListLength needs.
    const char* extensions[2];
    const char* descriptions[2];
};

// These values index kSingleFormats, so both must keep the same order and a new format needs a
// line in each.
enum {
    kDxf,
    kObj,
    k3ds,
    kDae,
    kAbc,
    kBvh,
    kHtr,
    kTrc,
    kAsf,
    kAmc,
    kC3d,
    kAoa,
    kMcd,
    kZip,
};

const FbxSingleFormat kSingleFormats[] = {
    {{"dxf", nullptr}, {"Corvale DXF (*.dxf)", nullptr}},
    {{"obj", nullptr}, {"Vexor OBJ (*.obj)", nullptr}},
    {{"3ds", nullptr}, {"Halvex 3DS (*.3ds)", nullptr}},
    {{"dae", nullptr}, {"Collada DAE (*.dae)", nullptr}},
    {{"abc", nullptr}, {"Alembic ABC (*.abc)", nullptr}},
    {{"bvh", nullptr}, {"Biovision BVH (*.bvh)", nullptr}},
    {{"htr", nullptr}, {"Motion Analysis HTR (*.htr)", nullptr}},
    {{"trc", nullptr}, {"Motion Analysis TRC (*.trc)", nullptr}},
    {{"asf", nullptr}, {"Acclaim ASF (*.asf)", nullptr}},
    {{"amc", nullptr}, {"Acclaim AMC (*.amc)", nullptr}},
    {{"c3d", nullptr}, {"Vicon C3D (*.c3d)", nullptr}},
    {{"aoa", nullptr}, {"Adaptive Optics AOA (*.aoa)", nullptr}},
    {{"mcd", nullptr}, {"Superfluo MCD (*.mcd)", nullptr}},
    {{"zip", nullptr}, {"(*.zip)", nullptr}},
};

// An info function carries no data of its own, so each format gets its own instance with the row
// number compiled in. The format argument is ignored because each of these plug-ins has one
// format; requests other than the two lists answer null, which Register reads as not FBX and
// RegisterWriter stores as no version list.
template <int kFormat>
const void* SingleFormatInfo(int request, int) {
    if (request == eFbxPluginInfoExtensions) return kSingleFormats[kFormat].extensions;
    if (request == eFbxPluginInfoDescriptions) return kSingleFormats[kFormat].descriptions;
    return nullptr;
}

// ---- Writer factories bound at start-up.

FbxWriterCreateFunction gBuiltInWriterFactories[eFbxBuiltInWriterCount] = {};

template <int kWriter>
FbxWriter* BoundWriterFactory(FbxManager* manager, FbxExporter* exporter, int pluginFormat, int registryIndex) {
    // The slot is read at each call, so a writer bound after the registry was built is found as
    // well. An unbound slot makes the creation answer null.
    const FbxWriterCreateFunction create = gBuiltInWriterFactories[kWriter];
    return create ? create(manager, exporter, pluginFormat, registryIndex) : nullptr;
}

struct FbxBuiltInWriterPlugin {
    FbxWriterCreateFunction create;
    FbxPluginInfoFunction info;
};

// RegisterBuiltIns passes the row number on as an FbxBuiltInWriter to get the options, so rows
// must follow the order of that enum. The first row is taken as the native writer format.
const FbxBuiltInWriterPlugin kBuiltInWriters[eFbxBuiltInWriterCount] = {
    {&BoundWriterFactory<eFbxBuiltInWriterFbx7>, &FbxWriterFbx7GetInfo},
    {&BoundWriterFactory<eFbxBuiltInWriterFbx6>, &FbxWriterFbx6GetInfo},
    {&BoundWriterFactory<eFbxBuiltInWriterDxf>, &SingleFormatInfo<kDxf>},
    {&BoundWriterFactory<eFbxBuiltInWriterObj>, &SingleFormatInfo<kObj>},
    {&BoundWriterFactory<eFbxBuiltInWriterCollada>, &SingleFormatInfo<kDae>},
    {&BoundWriterFactory<eFbxBuiltInWriterBvh>, &SingleFormatInfo<kBvh>},
    {&BoundWriterFactory<eFbxBuiltInWriterHtr>, &SingleFormatInfo<kHtr>},
    {&BoundWriterFactory<eFbxBuiltInWriterTrc>, &SingleFormatInfo<kTrc>},
    {&BoundWriterFactory<eFbxBuiltInWriterAsf>, &SingleFormatInfo<kAsf>},
    {&BoundWriterFactory<eFbxBuiltInWriterAmc>, &SingleFormatInfo<kAmc>},
    {&BoundWriterFactory<eFbxBuiltInWriterC3d>, &SingleFormatInfo<kC3d>},
    {&BoundWriterFactory<eFbxBuiltInWriterAoa>, &SingleFormatInfo<kAoa>},
    {&BoundWriterFactory<eFbxBuiltInWriterMcd>, &SingleFormatInfo<kMcd>},
};

// The reading component's formats: listed, never created.
const FbxPluginInfoFunction kBuiltInReaders[] = {
    &FbxReaderFbx::GetInfo,      &SingleFormatInfo<kDxf>, &SingleFormatInfo<kObj>, &SingleFormatInfo<k3ds>,
    &SingleFormatInfo<kDae>,     &SingleFormatInfo<kAbc>, &SingleFormatInfo<kBvh>, &SingleFormatInfo<kHtr>,
    &SingleFormatInfo<kTrc>,     &SingleFormatInfo<kAsf>, &SingleFormatInfo<kAmc>, &SingleFormatInfo<kC3d>,
    &SingleFormatInfo<kAoa>,     &SingleFormatInfo<kMcd>, &SingleFormatInfo<kZip>,
};

const char* ListAt(const void* list, int index) {
    return list ? static_cast<const char* const*>(list)[index] : nullptr;
}

int ListLength(const void* list) {
    int length = 0;
    if (list)
        while (static_cast<const char* const*>(list)[length]) ++length;
    return length;
}

// Folds ASCII letters only, so the result does not depend on the host's locale. Both texts end
// together or the differing byte stops the loop, so neither is read beyond its terminator.
bool SameNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

template <typename Entry>
int FindByText(const FbxArray<Entry*>& entries, const char* text, const char* Entry::*field) {
    if (!text) return -1;
    // The lowest index wins. Built-in formats are registered first, so on a shared extension they
    // are found before a module's format that was added beside them.
    for (int i = 0; i < entries.GetCount(); ++i) {
        const char* own = entries[i]->*field;
        if (own && SameNoCase(own, text)) return i;
    }
    return -1;
}

template <typename Entry>
const Entry* EntryAt(const FbxArray<Entry*>& entries, int index) {
    // Turns -1 from a failed search, or another index out of range, into null, so the getters and
    // create methods need no range test.
    return index >= 0 && index < entries.GetCount() ? entries[index] : nullptr;
}

// Builds every entry of one registration before any is listed, so that a
// registration is added whole or not at all.
template <typename Entry, typename Fill>
void Register(FbxArray<Entry*>& entries, FbxPluginInfoFunction info, int& firstIndex, int& count, bool replace,
              Fill fill) {
    // Set before the first return, so a failed registration reports -1 and 0.
    firstIndex = -1;
    count = 0;
    if (!info) return;
    // The texts are not copied: entries keep the plug-in's pointers, which must stay valid as long
    // as the entry is listed.
    const void* extensions = info(eFbxPluginInfoExtensions, 0);
    const void* descriptions = info(eFbxPluginInfoDescriptions, 0);
    const int formats = ListLength(extensions);
    const int descriptionCount = ListLength(descriptions);
    if (formats == 0) return;
    FbxArray<Entry*> built;
    // Both arrays get their room before anything is built, so the Add calls below cannot stop
    // halfway through a registration.
    if (!built.Reserve(formats) || !entries.Reserve(entries.GetCount() + formats)) return;
    for (int i = 0; i < formats; ++i) {
        Entry* entry = FbxConstructNew<Entry>();
        if (!entry) {
            built.DeleteAndClear();
            return;
        }
        entry->mExtension = ListAt(extensions, i);
        // With fewer descriptions than extensions the rest get an empty text instead of a read
        // beyond the list.
        entry->mDescription = i < descriptionCount ? ListAt(descriptions, i) : "";
        const unsigned char* isFbx = static_cast<const unsigned char*>(info(eFbxPluginInfoIsFbx, i));
        entry->mIsFbx = isFbx && *isFbx != 0;
        fill(*entry, i);
        built.Add(entry);
    }
    for (int i = 0; i < formats; ++i) {
        Entry* entry = built[i];
        // Finds the first entry with this extension, whichever plug-in it came from, including a
        // built-in one.
        int existing = replace ? FindByText(entries, entry->mExtension, &Entry::mExtension) : -1;
        // Two formats of one plug-in with the same extension: the second is
        // added beside the first rather than in its place.
        if (existing >= 0 && built.Find(entries[existing]) >= 0) existing = -1;
        int index;
        if (existing >= 0) {
            // The new entry takes over the slot, so the indices of other formats stay as they are.
            FbxDestroyAndFree(entries[existing]);
            entries[existing] = entry;
            index = existing;
        } else {
            index = entries.Add(entry);  // room was reserved
        }
        // Chosen so that index - mFirstIndex gives back the plug-in's own format number even when
        // the formats do not lie side by side. If format 0 was added at 20 and format 1 replaced
        // the entry at 3, the latter gets 3 - 1 = 2, and CreateWriter later computes 3 - 2 = 1.
        entry->mFirstIndex = index - i;
        if (firstIndex < 0) firstIndex = index;
        ++count;
    }
}

}  // namespace

void FbxBindBuiltInWriter(FbxBuiltInWriter writer, FbxWriterCreateFunction create) {
    // A later call for the same writer replaces the factory, and null unbinds it. Values outside
    // the table are ignored.
    if (writer >= 0 && writer < eFbxBuiltInWriterCount) gBuiltInWriterFactories[writer] = create;
}

// ---- Module access

void* FbxModuleLoad(const char* path) {
    if (!path || !*path) return nullptr;
    return platform::ModuleLoad(path);
}

void* FbxGetModuleProcAddress(void* module, const char* name) {
    if (!module || !name || !*name) return nullptr;
    return platform::ModuleSymbol(module, name);
}

bool FbxModuleFree(void* module) { return module && platform::ModuleUnload(module); }

// ---- Registry

FbxIOPluginRegistry::FbxIOPluginRegistry()
    : mNativeReaderFormat(-1), mNativeWriterFormat(-1), mRegisteringBuiltIns(false), mComplete(true) {
    RegisterBuiltIns();
}

FbxIOPluginRegistry::~FbxIOPluginRegistry() {
    // Entries go before the modules, because their texts and functions may lie inside a module
    // that is about to be unloaded.
    mReaders.DeleteAndClear();
    mWriters.DeleteAndClear();
    for (int i = 0; i < mModules.GetCount(); ++i) FbxModuleFree(mModules[i]);
    mModules.Clear();
}

void FbxIOPluginRegistry::RegisterBuiltIns() {
    mNativeReaderFormat = -1;
    mNativeWriterFormat = -1;
    // RegisterWriter and RegisterReader copy this flag into entries, so it is set only while this
    // method runs.
    mRegisteringBuiltIns = true;
    int first = -1;
    int count = 0;
    for (size_t i = 0; i < sizeof(kBuiltInReaders) / sizeof(kBuiltInReaders[0]); ++i) {
        // Without a create function the format can be listed and searched, but CreateReader
        // answers null for it.
        RegisterReader(nullptr, kBuiltInReaders[i], first, count);
        // A built-in that added nothing, for instance because memory ran out, marks the registry
        // incomplete; the loop goes on with the others.
        if (count == 0) mComplete = false;
        if (i == 0) mNativeReaderFormat = first;
    }
    for (int i = 0; i < eFbxBuiltInWriterCount; ++i) {
        RegisterWriter(kBuiltInWriters[i].create, kBuiltInWriters[i].info, first, count,
                       FbxBuiltInWriterOptions(static_cast<FbxBuiltInWriter>(i)));
        if (count == 0) mComplete = false;
        if (i == 0) mNativeWriterFormat = first;
    }
    mRegisteringBuiltIns = false;
}

void FbxIOPluginRegistry::RegisterWriter(FbxWriterCreateFunction create, FbxPluginInfoFunction info,
                                         int& firstIndex, int& count, FbxIOSettingsFillFunction options,
                                         bool replace) {
    const bool builtIn = mRegisteringBuiltIns;
    Register(mWriters, info, firstIndex, count, replace, [&](FbxWriterEntry& entry, int i) {
        entry.mVersions = static_cast<const char* const*>(info(eFbxPluginInfoVersions, i));
        entry.mCreate = create;
        entry.mFillOptions = options;
        entry.mIsBuiltIn = builtIn;
    });
}

void FbxIOPluginRegistry::RegisterReader(FbxReaderCreateFunction create, FbxPluginInfoFunction info,
                                         int& firstIndex, int& count, FbxIOSettingsFillFunction options,
                                         bool replace) {
    const bool builtIn = mRegisteringBuiltIns;
    Register(mReaders, info, firstIndex, count, replace, [&](FbxReaderEntry& entry, int) {
        entry.mCreate = create;
        entry.mFillOptions = options;
        entry.mIsBuiltIn = builtIn;
    });
}

bool FbxIOPluginRegistry::RegisterModule(const char* path, bool writer, int& firstIndex, int& count,
                                         bool replace) {
    firstIndex = -1;
    count = 0;
    if (!path || !*path) return false;
    // Both tests come before the load, since loading a shared library already runs its start-up
    // code.
    if (!FbxPluginIsHostFolder(FbxPathGetDirectory(path)) || !FbxPluginIsLoadableFile(path)) return false;
    // Room for the handle is secured first; otherwise entries could be listed whose module the
    // registry cannot record and unload later.
    if (!mModules.Reserve(mModules.GetCount() + 1)) return false;
    void* module = FbxModuleLoad(path);
    if (!module) return false;
    void* create = FbxGetModuleProcAddress(module, writer ? "CreateWriter" : "CreateReader");
    void* info = FbxGetModuleProcAddress(module, writer ? "GetInfoWriter" : "GetInfoReader");
    if (create && info) {
        FbxPluginInfoFunction infoFunction;
        // The bytes are copied because C++ does not guarantee a cast from an object pointer to a
        // function pointer.
        std::memcpy(&infoFunction, &info, sizeof(infoFunction));
        if (writer) {
            FbxWriterCreateFunction createFunction;
            std::memcpy(&createFunction, &create, sizeof(createFunction));
            // Formats of a module bring no options function, so FillWriterOptions passes over
            // them.
            RegisterWriter(createFunction, infoFunction, firstIndex, count, nullptr, replace);
        } else {
            FbxReaderCreateFunction createFunction;
            std::memcpy(&createFunction, &create, sizeof(createFunction));
            RegisterReader(createFunction, infoFunction, firstIndex, count, nullptr, replace);
        }
    }
    // Register adds all or nothing, so with a count of 0 no entry points into the module and it
    // can be unloaded. Otherwise it stays loaded until the registry is destroyed.
    if (count == 0) {
        FbxModuleFree(module);
        return false;
    }
    mModules.Add(module);  // room was reserved
    return true;
}

void FbxIOPluginRegistry::RegisterWriterModule(const char* path, int& firstIndex, int& count, bool replace) {
    RegisterModule(path, true, firstIndex, count, replace);
}

void FbxIOPluginRegistry::RegisterReaderModule(const char* path, int& firstIndex, int& count, bool replace) {
    RegisterModule(path, false, firstIndex, count, replace);
}

const char* FbxIOPluginRegistry::GetWriterFormatDescription(int index) const {
    const FbxWriterEntry* entry = EntryAt(mWriters, index);
    return entry ? entry->mDescription : nullptr;
}

const char* FbxIOPluginRegistry::GetReaderFormatDescription(int index) const {
    const FbxReaderEntry* entry = EntryAt(mReaders, index);
    return entry ? entry->mDescription : nullptr;
}

const char* FbxIOPluginRegistry::GetWriterFormatExtension(int index) const {
    const FbxWriterEntry* entry = EntryAt(mWriters, index);
    return entry ? entry->mExtension : nullptr;
}

const char* FbxIOPluginRegistry::GetReaderFormatExtension(int index) const {
    const FbxReaderEntry* entry = EntryAt(mReaders, index);
    return entry ? entry->mExtension : nullptr;
}

const char* const* FbxIOPluginRegistry::GetWriterVersionList(int index) const {
    const FbxWriterEntry* entry = EntryAt(mWriters, index);
    return entry ? entry->mVersions : nullptr;
}

bool FbxIOPluginRegistry::WriterIsFBX(int index) const {
    const FbxWriterEntry* entry = EntryAt(mWriters, index);
    return entry && entry->mIsFbx;
}

bool FbxIOPluginRegistry::ReaderIsFBX(int index) const {
    const FbxReaderEntry* entry = EntryAt(mReaders, index);
    return entry && entry->mIsFbx;
}

bool FbxIOPluginRegistry::WriterIsBuiltIn(int index) const {
    const FbxWriterEntry* entry = EntryAt(mWriters, index);
    return entry && entry->mIsBuiltIn;
}

bool FbxIOPluginRegistry::ReaderIsBuiltIn(int index) const {
    const FbxReaderEntry* entry = EntryAt(mReaders, index);
    return entry && entry->mIsBuiltIn;
}

int FbxIOPluginRegistry::FindWriterByExtension(const char* extension) const {
    return FindByText(mWriters, extension, &FbxWriterEntry::mExtension);
}

int FbxIOPluginRegistry::FindReaderByExtension(const char* extension) const {
    return FindByText(mReaders, extension, &FbxReaderEntry::mExtension);
}

int FbxIOPluginRegistry::FindWriterByDescription(const char* description) const {
    return FindByText(mWriters, description, &FbxWriterEntry::mDescription);
}

int FbxIOPluginRegistry::FindReaderByDescription(const char* description) const {
    return FindByText(mReaders, description, &FbxReaderEntry::mDescription);
}

namespace {

// The text after the last '.', or null when there is none.
const char* ExtensionOf(const char* fileName) {
    if (!fileName) return nullptr;
    // "scene.v2.fbx" gives "fbx"; the built-in tables hold their extensions without the dot as
    // well.
    const char* dot = std::strrchr(fileName, '.');
    return dot ? dot + 1 : nullptr;
}

}  // namespace

bool FbxIOPluginRegistry::FindWriterFormatForFileName(const char* fileName, int& index) const {
    const char* extension = ExtensionOf(fileName);
    // A name without a dot leaves index untouched, while an unknown extension sets it to -1.
    if (!extension) return false;
    index = FindWriterByExtension(extension);
    return index != -1;
}

bool FbxIOPluginRegistry::FindReaderFormatForFileName(const char* fileName, int& index) const {
    const char* extension = ExtensionOf(fileName);
    if (!extension) return false;
    index = FindReaderByExtension(extension);
    return index != -1;
}

FbxWriter* FbxIOPluginRegistry::CreateWriter(FbxManager* manager, FbxExporter* exporter, int index) const {
    const FbxWriterEntry* entry = EntryAt(mWriters, index);
    if (!entry || !entry->mCreate) return nullptr;
    return entry->mCreate(manager, exporter, index - entry->mFirstIndex, index);
}

FbxReader* FbxIOPluginRegistry::CreateReader(FbxManager* manager, FbxImporter* importer, int index) const {
    const FbxReaderEntry* entry = EntryAt(mReaders, index);
    if (!entry || !entry->mCreate) return nullptr;
    return entry->mCreate(manager, importer, index - entry->mFirstIndex, index);
}

void FbxIOPluginRegistry::FillWriterOptions(FbxIOSettings& settings) const {
    // A plug-in with several formats has its options function called once for each, so that
    // function must bear being repeated.
    for (int i = 0; i < mWriters.GetCount(); ++i)
        if (mWriters[i]->mFillOptions) mWriters[i]->mFillOptions(settings);
}

void FbxIOPluginRegistry::FillReaderOptions(FbxIOSettings& settings) const {
    for (int i = 0; i < mReaders.GetCount(); ++i)
        if (mReaders[i]->mFillOptions) mReaders[i]->mFillOptions(settings);
}

}  // namespace orvan
