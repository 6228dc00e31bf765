// The module's translation unit for the C interface. The exported functions
// land here as the export context is built.
#include "OrvanFbxExporter.h"

#include "scene/kit_setup.h"
#include "writers/fbx7/writer_fbx7.h"

namespace {

// The kit's process-wide variables get their starting values when the host
// loads the module, before any manager exists; what statics still hold is
// freed when the host unloads it, after the last manager is gone. Both hooks
// are local, so the module exports nothing beyond the header's functions.
__attribute__((constructor)) void ModuleLoad() {
    orvan::FbxKitLoad();
    // The writers are reached only through the registry's bound factories.
    orvan::FbxBindFbx7Writer();
}
__attribute__((destructor)) void ModuleUnload() { orvan::FbxKitUnload(); }

}  // namespace
