// The module's load and unload hooks; the exported functions live with the
// export context.
#include "OrvanFbxExporter.h"
#include "interface/export_context.h"
#include "interface/handles.h"

#include "components/qv/qv_file.h"
#include "scene/kit_setup.h"
#include "writers/builtin_writers.h"

namespace {

// The kit's process-wide variables get their starting values when the host
// loads the module, before any manager exists; what statics still hold is
// freed when the host unloads it, after the last manager is gone. Both hooks
// are local, so the module exports nothing beyond the header's functions.
__attribute__((constructor)) void ModuleLoad() {
    orvan::FbxKitLoad();
    // The writers are reached only through the registry's bound factories.
    orvan::FbxBindBuiltInWriters();
}

// A host that unloads the module, or ends its process, with a context still
// open gets it closed first. The kit's statics are never destroyed by exit
// handlers, so they are all alive here even when the process is ending.
void ModuleTearDown() {
    orvan::CloseExportContext(false);
    // Node lists and status objects stay the host's; only the module's
    // record of them goes.
    orvan::ForgetProcessHandles();
    // The file layer's registry and its array of factories, built on first use.
    orvan::qvFileTransportRegistry::DestroyInstance();
    orvan::FbxKitUnload();
}

#if defined(_WIN32)
}  // namespace

// The loader tells an unload from the end of the process: at the end the
// other threads are gone already (and may have held any lock), and the
// system takes the memory back, so nothing of the kit runs then.
extern "C" int __stdcall DllMain(void* /*instance*/, unsigned long reason, void* reserved) {
    const unsigned long kProcessDetach = 0;  // DLL_PROCESS_DETACH
    if (reason == kProcessDetach && reserved == nullptr) ModuleTearDown();
    return 1;
}
#else
// Runs at dlclose, and at exit after the host's exit handlers.
__attribute__((destructor)) void ModuleUnload() { ModuleTearDown(); }

}  // namespace
#endif
