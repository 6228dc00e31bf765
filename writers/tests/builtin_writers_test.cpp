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

// The one call binds a writer to every one of the seventeen formats the
// registry lists, each its own (binding again changes nothing); a format
// index the registry does not list creates no writer, and its export answers
// "File not created" with nothing written.
TEST_F(BuiltInWriters, EveryListedFormatCreatesItsWriter) {
    FbxBindBuiltInWriters();
    FbxBindBuiltInWriters();
    const FbxIOPluginRegistry* registry = mManager->GetIOPluginRegistry();
    ASSERT_NE(registry, nullptr);
    FbxExporter* exporter = FbxExporter::Create(mManager, "");
    ASSERT_NE(exporter, nullptr);
    ASSERT_EQ(registry->GetWriterFormatCount(), 17);
    std::set<std::string> descriptions;
    for (int i = 0; i < registry->GetWriterFormatCount(); ++i) {
        const std::string description = registry->GetWriterFormatDescription(i);
        SCOPED_TRACE(description);
        descriptions.insert(description);
        FbxWriter* writer = registry->CreateWriter(mManager, exporter, i);
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(writer->GetWriterId(), i);
        FbxDestroyAndFree(writer);
    }
    EXPECT_EQ(descriptions.size(), 17u);
    EXPECT_EQ(registry->CreateWriter(mManager, exporter, 17), nullptr);

    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    ASSERT_TRUE(exporter->Initialize(folder.At("unlisted").c_str(), 17, nullptr));
    EXPECT_FALSE(exporter->Export(mScene));
    EXPECT_STREQ(exporter->GetStatus().GetErrorString(), "File not created");
    EXPECT_TRUE(folder.Names().empty());
    exporter->Destroy();
}

}  // namespace
}  // namespace orvan
