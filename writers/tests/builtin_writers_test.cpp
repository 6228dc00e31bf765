// The one binding of the built-in writers.
#include "writers/builtin_writers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/alloc.h"
#include "io/exporter.h"
#include "io/io_plugin_registry.h"
#include "io/status.h"
#include "io/writer.h"
#include "testing/anim_scene.h"
#include "testing/scratch_folder.h"

namespace orvan {
namespace {

class BuiltInWriters : public testing::SceneTest {};

// Every writer that has landed is bound by the one call; the FBX 6 formats,
// whose writer is still to come, may be the only ones left unbound, and each
// unbound format answers "File not created".
TEST_F(BuiltInWriters, EveryLandedFormatIsBoundAndTheOthersCreateNoFile) {
    FbxBindBuiltInWriters();
    FbxBindBuiltInWriters();  // again: nothing changes
    const FbxIOPluginRegistry* registry = mManager->GetIOPluginRegistry();
    ASSERT_NE(registry, nullptr);
    FbxExporter* exporter = FbxExporter::Create(mManager, "");
    ASSERT_NE(exporter, nullptr);
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::set<std::string> mayBeUnbound = {"FBX 6.0 binary (*.fbx)", "FBX 6.0 ascii (*.fbx)",
                                                "FBX 6.0 encrypted (*.fbx)"};
    for (int i = 0; i < registry->GetWriterFormatCount(); ++i) {
        const std::string description = registry->GetWriterFormatDescription(i);
        SCOPED_TRACE(description);
        FbxWriter* writer = registry->CreateWriter(mManager, exporter, i);
        FbxDestroyAndFree(writer);
        if (writer) continue;
        EXPECT_EQ(mayBeUnbound.count(description), 1u);
        ASSERT_TRUE(exporter->Initialize(folder.At("unbound").c_str(), i, nullptr));
        EXPECT_FALSE(exporter->Export(mScene));
        EXPECT_STREQ(exporter->GetStatus().GetErrorString(), "File not created");
    }
    exporter->Destroy();
}

}  // namespace
}  // namespace orvan
