#include "writers/common/fbx_write_road.h"

#include <cstdint>

#include "core/alloc.h"
#include "core/path.h"
#include "io/export_events.h"
#include "io/status.h"
#include "io/writer.h"
#include "scene/document.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "writers/common/mesh_checks.h"

namespace orvan {

int FbxFileFormatOfSubIndex(int subIndex) {
    switch (subIndex) {
        case 0: return eFbxFileBinary;
        case 1: return eFbxFileAscii;
        case 2: return eFbxFileEncrypted;
        default: return -1;
    }
}

FbxString FbxWriterFullPath(const char* fileName, FbxStatus* status) {
    const uint64_t failures = FbxAllocationFailureCount();
    const FbxString folder = FbxPathGetCurrentFolder();
    const FbxString fullPath = FbxPathJoin(folder.Buffer(), fileName ? fileName : "", true);
    // A path cut short by a failed allocation names another file (the bare
    // name in the current folder, or ".fbx"): nothing is written then.
    if (FbxAllocationFailureCount() != failures || fullPath.IsEmpty()) {
        if (status) status->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        return FbxString();
    }
    return fullPath;
}

bool FbxWriteAroundBody(FbxWriter& writer, FbxDocument* document, FbxScene* scene, bool (*body)(void* context),
                        void* context) {
    if (scene && !FbxMeshPointsChecked(*scene, writer.GetStatus())) return false;
    FbxManager* manager = document->GetManager();
    if (manager) manager->EmitEvent(FbxEventPreExport(document));
    // Preparation and its undoing answer false by design; the body decides.
    if (scene) {
        writer.PreprocessScene(*scene);
        writer.PluginsWriteBegin(scene);
    }
    const bool result = body(context);
    if (scene) {
        writer.PluginsWriteEnd(scene);
        writer.PostprocessScene(*scene);
    }
    if (manager) manager->EmitEvent(FbxEventPostExport(document));
    return result;
}

}  // namespace orvan
