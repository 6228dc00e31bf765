#pragma once

#include <cstdint>

#include "core/fbx_array.h"

namespace orvan {

class FbxExporter;
class FbxImporter;
class FbxIOSettings;
class FbxManager;
class FbxReader;
class FbxWriter;

/// Requests of a plug-in information function.
enum FbxPluginInfoRequest {
    /// Null-terminated list of extensions, one per format of the plug-in.
    eFbxPluginInfoExtensions = 0,
    /// Null-terminated list of descriptions, one per format.
    eFbxPluginInfoDescriptions = 1,
    /// Null-terminated list of the file versions the format writes, or null.
    eFbxPluginInfoVersions = 2,
    /// Descriptions of those versions, in the same order.
    eFbxPluginInfoVersionDescriptions = 3,
    /// Short labels of those versions, in the same order.
    eFbxPluginInfoVersionLabels = 4,
    /// A byte, non-zero for an FBX format; null for other formats.
    eFbxPluginInfoIsFbx = 0xFBFB,
};

extern "C" {
/// (request, format index within the plug-in) -> the answer, or null.
typedef const void* (*FbxPluginInfoFunction)(int request, int formatIndex);
/// (manager, exporter, format index within the plug-in, registry index) ->
/// a new writer, or null for a format that is not the plug-in's or when
/// memory runs out.
typedef FbxWriter* (*FbxWriterCreateFunction)(FbxManager* manager, FbxExporter* exporter, int pluginFormat,
                                              int registryIndex);
typedef FbxReader* (*FbxReaderCreateFunction)(FbxManager* manager, FbxImporter* importer, int pluginFormat,
                                              int registryIndex);
}
/// Adds a format's option group to an IO settings tree; nothing when the
/// group is there already.
typedef void (*FbxIOSettingsFillFunction)(FbxIOSettings& settings);

/// One writer format. The texts belong to the plug-in's static lists.
struct FbxWriterEntry {
    const char* mExtension;
    const char* mDescription;
    const char* const* mVersions;
    FbxWriterCreateFunction mCreate;
    FbxIOSettingsFillFunction mFillOptions;
    /// Registry index minus the format's index within its plug-in, so the
    /// factory is always told its own format, also for a replaced entry.
    int32_t mFirstIndex;
    bool mIsFbx;
    bool mIsBuiltIn;
};

/// One reader format; readers belong to a component the kit does not use.
struct FbxReaderEntry {
    const char* mExtension;
    const char* mDescription;
    FbxReaderCreateFunction mCreate;
    FbxIOSettingsFillFunction mFillOptions;
    int32_t mFirstIndex;
    bool mIsFbx;
    bool mIsBuiltIn;
};

/// The kit's own writer plug-ins, in registration order.
enum FbxBuiltInWriter {
    eFbxBuiltInWriterFbx7,
    eFbxBuiltInWriterFbx6,
    eFbxBuiltInWriterDxf,
    eFbxBuiltInWriterObj,
    eFbxBuiltInWriterCollada,
    eFbxBuiltInWriterBvh,
    eFbxBuiltInWriterHtr,
    eFbxBuiltInWriterTrc,
    eFbxBuiltInWriterAsf,
    eFbxBuiltInWriterAmc,
    eFbxBuiltInWriterC3d,
    eFbxBuiltInWriterAoa,
    eFbxBuiltInWriterMcd,
    eFbxBuiltInWriterCount,
};

/// Binds the factory of one of the kit's writer plug-ins, process-wide. The
/// writer folders are reached only this way, by a call at start-up; until a
/// factory is bound (or after binding null) its formats are listed but
/// create no writer. Every registry sees the binding at once.
void FbxBindBuiltInWriter(FbxBuiltInWriter writer, FbxWriterCreateFunction create);

/// The list of the reader and writer formats: every built-in format in a
/// fixed order from construction (writer 0 is "FBX binary (*.fbx)"), then
/// those that plug-in modules add. Indices never change while it lives.
/// Lookups outside 0..count-1 answer null, false or -1.
class FbxIOPluginRegistry {
public:
    /// Lists the built-in formats. When memory runs out part way, the
    /// registry holds fewer formats; IsComplete tells.
    FbxIOPluginRegistry();
    /// Frees every entry and releases the modules it loaded.
    virtual ~FbxIOPluginRegistry();
    FbxIOPluginRegistry(const FbxIOPluginRegistry&) = delete;
    FbxIOPluginRegistry& operator=(const FbxIOPluginRegistry&) = delete;

    /// Whether every built-in format could be listed.
    bool IsComplete() const { return mComplete; }

    /// Adds every format the information function lists, all or none: the
    /// first index used and the number added go to the out arguments (-1
    /// and 0 when nothing was added). With `replace`, a format whose
    /// extension is listed already takes that entry's index.
    void RegisterWriter(FbxWriterCreateFunction create, FbxPluginInfoFunction info, int& firstIndex, int& count,
                        FbxIOSettingsFillFunction options = nullptr, bool replace = false);
    void RegisterReader(FbxReaderCreateFunction create, FbxPluginInfoFunction info, int& firstIndex, int& count,
                        FbxIOSettingsFillFunction options = nullptr, bool replace = false);
    /// Registers the "CreateWriter" and "GetInfoWriter" entries of a module.
    /// Only a loadable module in the host executable's folder is opened; one
    /// without both entries, or that adds nothing, is released again.
    void RegisterWriterModule(const char* path, int& firstIndex, int& count, bool replace = false);
    /// The same with "CreateReader" and "GetInfoReader".
    void RegisterReaderModule(const char* path, int& firstIndex, int& count, bool replace = false);

    int GetWriterFormatCount() const { return mWriters.GetCount(); }
    int GetReaderFormatCount() const { return mReaders.GetCount(); }
    const char* GetWriterFormatDescription(int index) const;
    const char* GetReaderFormatDescription(int index) const;
    const char* GetWriterFormatExtension(int index) const;
    const char* GetReaderFormatExtension(int index) const;
    /// The version names the format writes, null-terminated, or null.
    const char* const* GetWriterVersionList(int index) const;
    bool WriterIsFBX(int index) const;
    bool ReaderIsFBX(int index) const;
    bool WriterIsBuiltIn(int index) const;
    bool ReaderIsBuiltIn(int index) const;
    int GetNativeWriterFormat() const { return mNativeWriterFormat; }
    int GetNativeReaderFormat() const { return mNativeReaderFormat; }
    /// The first format whose extension equals `extension` without regard to
    /// case; -1 when none or for null.
    int FindWriterByExtension(const char* extension) const;
    int FindReaderByExtension(const char* extension) const;
    /// The same over the descriptions.
    int FindWriterByDescription(const char* description) const;
    int FindReaderByDescription(const char* description) const;
    /// The format of the text after the last '.' of `fileName`, into `index`
    /// (-1 when no format has it); false then. False, `index` untouched, for
    /// a null name or one without '.'.
    bool FindWriterFormatForFileName(const char* fileName, int& index) const;
    bool FindReaderFormatForFileName(const char* fileName, int& index) const;

    /// A new writer of the format, made by its plug-in; null for an index
    /// outside the list or a format whose factory is not there.
    FbxWriter* CreateWriter(FbxManager* manager, FbxExporter* exporter, int index) const;
    FbxReader* CreateReader(FbxManager* manager, FbxImporter* importer, int index) const;
    /// Runs every writer format's options function in index order.
    void FillWriterOptions(FbxIOSettings& settings) const;
    void FillReaderOptions(FbxIOSettings& settings) const;

private:
    void RegisterBuiltIns();
    bool RegisterModule(const char* path, bool writer, int& firstIndex, int& count, bool replace);

    FbxArray<FbxReaderEntry*> mReaders;
    FbxArray<FbxWriterEntry*> mWriters;
    int32_t mNativeReaderFormat;
    int32_t mNativeWriterFormat;
    bool mRegisteringBuiltIns;
    bool mComplete;
    /// Modules whose formats are listed; released with the registry.
    FbxArray<void*> mModules;
};

/// Loads a module by path; null for a null or empty path or on failure.
void* FbxModuleLoad(const char* path);
/// An exported function of a module; null for a null module or name, an
/// empty name, or a name the module does not export.
void* FbxGetModuleProcAddress(void* module, const char* name);
/// Releases a module; false for null or a failed release.
bool FbxModuleFree(void* module);

}  // namespace orvan
