// The bracket around a scene written in the older FBX 5 layout inside a file
// another writer has open: a temporary exporter, the options it must not
// follow, the legacy-layout flag, and the status carried back into the save.
#include "writers/common/older_layout.h"

#include "io/exporter.h"
#include "io/fbx/field_file.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "scene/scene.h"
#include "writers/common/writer_options.h"

namespace orvan {

namespace {

/// The switches the older layout's writer would otherwise follow: a nested
/// scene is written bare. "EMBEDDED" is last: only the newer writers put it back.
const char* const kOlderLayoutOptions[] = {
    fbx_option::kModel,     fbx_option::kMaterial,       fbx_option::kTexture,
    fbx_option::kShape,     fbx_option::kGobo,           fbx_option::kPivot,
    fbx_option::kAnimation, fbx_option::kGlobalSettings, fbx_option::kEmbedded};
constexpr int kOlderLayoutOptionCount = sizeof kOlderLayoutOptions / sizeof kOlderLayoutOptions[0];

}  // namespace

bool FbxWriteOlderLayoutScene(FbxManager* manager, FbxIOSettings* settings, FbxStatus& status, FbxScene* scene,
                              FbxFieldFile& file, FbxOlderLayoutCaller caller) {
    FbxExporter* exporter = manager ? FbxExporter::Create(manager, "") : nullptr;
    if (!exporter) {
        if (!status.Error()) status.SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        return false;
    }
    exporter->AttachIOSettings(settings);
    const bool newer = caller == FbxOlderLayoutCaller::eNewerLayout;
    const int restoredCount = newer ? kOlderLayoutOptionCount : kOlderLayoutOptionCount - 1;
    bool saved[kOlderLayoutOptionCount] = {};
    if (settings) {
        for (int i = 0; i < kOlderLayoutOptionCount; ++i) {
            saved[i] = settings->GetBoolProp(kOlderLayoutOptions[i], false);
            (void)settings->SetBoolProp(kOlderLayoutOptions[i], false);  // an absent option stays absent
        }
    }
    const bool legacyLayout = file.GetLegacyLayoutFlag();
    if (newer) file.SetLegacyLayoutFlag(true);
    const bool written = exporter->WriteWithOlderLayout(scene, &file);
    if (newer) file.SetLegacyLayoutFlag(legacyLayout);
    // The block would be missing from the file: the save must fail, and
    // with the older layout's own reason.
    if (!written && !status.Error()) {
        const FbxStatus& reason = exporter->GetStatus();
        if (reason.Error())
            status.SetCode(reason.GetCode(), "%s", reason.GetErrorString());
        else
            status.SetCodeDefaultText(FbxStatus::UnknownError);
    }
    exporter->Destroy();
    bool restored = true;
    if (settings)
        for (int i = 0; i < restoredCount; ++i) restored = settings->SetBoolProp(kOlderLayoutOptions[i], saved[i]) && restored;
    return written && restored;
}

}  // namespace orvan
