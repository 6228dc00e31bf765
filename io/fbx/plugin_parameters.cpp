// The writer base's plug-in parameter fields live with the file layer they
// write to, so the writer base itself needs nothing of the file layer.
#include "core/fbx_array.h"
#include "io/fbx/field_file.h"
#include "io/writer.h"
#include "object/object.h"
#include "scene/manager.h"
#include "scene/plugin.h"

namespace orvan {

void FbxWriter::WritePluginParameters(FbxFieldFile* file, bool writeObjectId) {
    if (!file || !mManager) return;
    FbxArray<FbxPlugin*> plugins;
    mManager->CollectPlugins(plugins);
    for (int i = 0; i < plugins.GetCount(); ++i) {
        FbxPlugin* plugin = plugins[i];
        const FbxPluginDefinition& definition = plugin->GetDefinition();
        FbxString name = definition.mName;
        name += " Parameters";
        FbxObject* parameters = FbxObject::Create(mManager, name);
        if (parameters) plugin->WriteParameters(parameters);
        file->FieldWriteBegin("PluginParameters");
        if (writeObjectId) file->FieldWriteLongLong(GetObjectFileId(parameters));
        file->FieldWriteString(definition.mName);
        file->FieldWriteString(definition.mVersion);
        file->FieldWriteBlockBegin();
        if (parameters) WriteObjectProperties(parameters);
        file->FieldWriteBlockEnd();
        file->FieldWriteEnd();
        if (parameters) parameters->Destroy();
    }
}

}  // namespace orvan
