#include "interface/export_context.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "OrvanFbxExporter.h"
#include "core/alloc.h"
#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "core/path.h"
#include "core/process_static.h"
#include "interface/context_state.h"
#include "interface/handles.h"
#include "io/exporter.h"
#include "io/io_plugin_registry.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "scene/manager.h"
#include "scene/scene.h"

namespace orvan {
namespace {

FbxManager* gManager = nullptr;
FbxScene* gScene = nullptr;
// Managers a second Create replaced: their objects stay alive (the host may
// still hold their addresses) but are no longer reachable through the
// interface, and they all go at Destroy. Never destroyed at exit: the unload
// hook, which runs after the exit handlers, closes the context through it.
FbxArray<FbxManager*>& EarlierManagers() {
    static FbxProcessStatic<FbxArray<FbxManager*>> managers;
    return managers.Get();
}
// Changes at every Create and Destroy, whatever their outcome: a call that
// hands control to the host sees by it whether its context is still the one
// it started with.
unsigned long gContextEpoch = 0;

void Refuse(const char* function, const char* reason) {
    std::fprintf(stderr, "OrvanFbxExporter_%s: %s\n", function, reason);
}

// A save that answers false says why on one line of standard error: the
// status's message, or its code's text, with any control character (a
// file name's line break) shown as a blank.
bool SaveFailed(const FbxStatus& status) {
    const char* message = status.GetErrorString();
    const char* text = message && *message ? message : FbxStatus::DefaultText(status.GetCode());
    FbxString line(text ? text : FbxStatus::DefaultText(FbxStatus::UnknownError));
    for (int i = 0; i < line.GetLen(); ++i)
        if (static_cast<unsigned char>(line[i]) < 0x20 || line[i] == 0x7f) line[i] = ' ';
    Refuse("Save", line.Buffer());
    return false;
}

FbxIOPluginRegistry* Registry(const char* function) {
    if (!gManager) {
        Refuse(function, "no export context is open");
        return nullptr;
    }
    return gManager->GetIOPluginRegistry();
}

}  // namespace

FbxManager* ExportContextManager() { return gManager; }
FbxScene* ExportContextScene() { return gScene; }

void OpenExportContext() {
    ++gContextEpoch;
    FbxManager* manager = FbxManager::Create();
    if (!manager) {
        std::printf("Error: Unable to create FBX Manager!\n");
        return;
    }
    std::printf("Tessarin DOR EVU version %s\n", FbxManager::GetVersionText(true));

    // Without IO settings the exporter falls back on its own defaults and the
    // save switches below have nowhere to go; the context stays usable.
    FbxIOSettings* settings = FbxIOSettings::Create(manager, "IOSRoot");
    manager->SetIOSettings(settings);

    // A folder without modules, or modules that refuse to load, leave the
    // context usable; an unknown folder loads nothing (never the current one).
    const FbxString folder = FbxPathGetApplicationFolder();
    if (!folder.IsEmpty()) (void)manager->LoadPluginFolder(folder.Buffer());

    FbxScene* scene = FbxScene::Create(manager, "My Scene");
    if (!scene) {
        std::printf("Error: Unable to create FBX scene!\n");
        manager->Destroy();
        return;
    }

    if (gManager && EarlierManagers().Add(gManager) < 0) {
        // Nowhere to keep the old context: its handles are refused from now
        // on anyway, so ending it now loses nothing the host may use.
        gManager->Destroy();
    }
    // The earlier context's objects live on until Destroy, but the host may
    // no longer reach them.
    ForgetContextHandles();
    gManager = manager;
    gScene = scene;
}

void CloseExportContext(bool print) {
    ++gContextEpoch;
    for (int i = 0; i < EarlierManagers().GetCount(); ++i) EarlierManagers()[i]->Destroy();
    EarlierManagers().Clear();
    if (gManager) gManager->Destroy();
    gManager = nullptr;
    gScene = nullptr;
    ForgetContextHandles();
    if (print) std::printf("Program Success!\n");
}

bool CallHost(TextCallback callback, const char* text) {
    if (!callback) return true;
    if (!text) text = "";
    const size_t length = std::strlen(text);
    char small[256];
    char* copy = small;
    if (length >= sizeof(small)) {
        copy = static_cast<char*>(FbxMalloc(length + 1));
        if (!copy) return true;  // out of memory the line is lost, never cut short
    }
    std::memcpy(copy, text, length + 1);
    const unsigned long epoch = gContextEpoch;
    callback(copy);
    if (copy != small) FbxFree(copy);
    return gContextEpoch == epoch;
}

bool SaveSceneToFile(const char* fileName, int formatIndex, bool embed) {
    FbxIOPluginRegistry* registry = Registry("Save");
    if (!registry) return false;
    if (!fileName || !*fileName) {
        // An empty name would make the writer try to create the current
        // folder itself as the file.
        Refuse("Save", "no file name");
        return false;
    }
    FbxExporter* exporter = FbxExporter::Create(gManager, "");
    if (!exporter) return SaveFailed(FbxStatus(FbxStatus::InsufficientMemory));

    const int count = registry->GetWriterFormatCount();
    int format = formatIndex;
    if (format < 0 || format >= count) {
        format = registry->GetNativeWriterFormat();
        for (int i = 0; i < count; ++i) {
            const char* description = registry->GetWriterFormatDescription(i);
            if (registry->WriterIsFBX(i) && description && std::strstr(description, "ascii")) {
                format = i;
                break;
            }
        }
    }

    FbxIOSettings* settings = gManager->GetIOSettings();
    if (settings) {
        (void)settings->SetBoolProp("Export|AdvOptGrp|Fbx|Material", true);
        (void)settings->SetBoolProp("Export|AdvOptGrp|Fbx|Texture", true);
        (void)settings->SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", embed);
        (void)settings->SetBoolProp("Export|AdvOptGrp|Fbx|Shape", true);
        (void)settings->SetBoolProp("Export|AdvOptGrp|Fbx|Gobo", true);
        (void)settings->SetBoolProp("Export|AdvOptGrp|Fbx|Animation", true);
        (void)settings->SetBoolProp("Export|AdvOptGrp|Fbx|Global_Settings", true);
    }

    if (!exporter->Initialize(fileName, format, settings)) {
        const FbxStatus status = exporter->GetStatus();
        const char* message = status.GetErrorString();
        std::printf("Call to FbxExporter::Initialize() failed.\n");
        std::printf("Error returned: %s\n\n", message ? message : "");
        exporter->Destroy();
        return SaveFailed(status);
    }

    int major = 0, minor = 0, revision = 0;
    FbxManager::GetFileFormatVersion(major, minor, revision);
    std::printf("FBX file format version %d.%d.%d\n\n", major, minor, revision);

    const bool exported = exporter->Export(gScene, false);
    const FbxStatus status = exported ? FbxStatus() : exporter->GetStatus();
    exporter->Destroy();
    return exported || SaveFailed(status);
}

}  // namespace orvan

ORVAN_API void ORVAN_CALL OrvanFbxExporter_Create(void) { orvan::OpenExportContext(); }

ORVAN_API void ORVAN_CALL OrvanFbxExporter_Destroy(void) { orvan::CloseExportContext(true); }

ORVAN_API bool ORVAN_CALL OrvanFbxExporter_Save(const char* fileName, int formatIndex) {
    return orvan::SaveSceneToFile(fileName, formatIndex, false);
}

ORVAN_API int ORVAN_CALL OrvanFbxExporter_FormatsCount(void) {
    orvan::FbxIOPluginRegistry* registry = orvan::Registry("FormatsCount");
    return registry ? registry->GetWriterFormatCount() : 0;
}

ORVAN_API void ORVAN_CALL OrvanFbxExporter_GetFormat(int formatIndex, TextCallback callback) {
    orvan::FbxIOPluginRegistry* registry = orvan::Registry("GetFormat");
    const char* description = nullptr;
    if (registry && formatIndex >= 0 && formatIndex < registry->GetWriterFormatCount())
        description = registry->GetWriterFormatDescription(formatIndex);
    (void)orvan::CallHost(callback, description);
}

ORVAN_API void ORVAN_CALL OrvanFbxExporter_LogFormats(TextCallback callback) {
    orvan::FbxIOPluginRegistry* registry = orvan::Registry("LogFormats");
    if (!registry) return;
    // A callback that ended the context took the registry with it.
    for (int i = 0; i < registry->GetWriterFormatCount(); ++i)
        if (registry->WriterIsFBX(i) && !orvan::CallHost(callback, registry->GetWriterFormatDescription(i)))
            return;
}

ORVAN_API bool ORVAN_CALL OrvanFbxExporter_IsFormatFbx(int formatIndex) {
    orvan::FbxIOPluginRegistry* registry = orvan::Registry("IsFormatFbx");
    return registry && formatIndex >= 0 && formatIndex < registry->GetWriterFormatCount() &&
           registry->WriterIsFBX(formatIndex);
}

ORVAN_API OrvanFbxStatus* ORVAN_CALL OrvanFbxExporter_FbxStatusCreate(void) {
    // From the general heap, not the kit's handlers: it belongs to no
    // manager and lives until the process ends.
    orvan::FbxStatus* status = new (std::nothrow) orvan::FbxStatus();
    if (status && !orvan::RememberProcessHandle(status, orvan::ProcessHandleKind::kStatus)) {
        // A status the checks would not know is of no use to the host.
        delete status;
        status = nullptr;
    }
    return reinterpret_cast<OrvanFbxStatus*>(status);
}
