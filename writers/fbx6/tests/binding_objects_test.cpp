// FBX 6 binding tables, binding operators and containers, with the files
// they name embedded in binary files on request.
#include <fstream>
#include <string>
#include <vector>

#include "core/path.h"
#include "object/data_type.h"
#include "object/property.h"
#include "scene/container.h"
#include "shading/binding_operator.h"
#include "shading/binding_table.h"
#include "testing/scratch_folder.h"
#include "writers/fbx6/tests/blocks_test_fixture.h"

namespace orvan {
namespace {

using testing::FbxBinaryRecord;

constexpr char kEmbedded[] = "Export|AdvOptGrp|Fbx|EMBEDDED";

class Fbx6Bindings : public testing::Fbx6BlocksTest {
protected:
    void SetUp() override {
        testing::Fbx6BlocksTest::SetUp();
        ASSERT_TRUE(mFolder.Ok());
        for (const char* name : {"a.glsl", "b.glsl"}) std::ofstream(mFolder.At(name), std::ios::binary) << name;
        mTable = FbxBindingTable::Create(mScene, "Table");
        ASSERT_NE(mTable, nullptr);
        ASSERT_TRUE(mTable->DescAbsoluteURL.Set(FbxString((mFolder.At("a.glsl") + "|" + mFolder.At("b.glsl")).c_str())));
    }

    Records WriteTable(bool binary) {
        Records records;
        EXPECT_TRUE(WriteFile(mFolder.At("scene.fbx"), binary,
                              [&](FbxWriterFbx6Impl& w) { (void)w.WriteBindingTables(mScene); }, records));
        return records;
    }

    static std::vector<const FbxBinaryRecord*> All(const FbxBinaryRecord& block, const std::string& name) {
        std::vector<const FbxBinaryRecord*> found;
        for (const FbxBinaryRecord& child : block.children)
            if (child.name == name) found.push_back(&child);
        return found;
    }

    testing::ScratchFolder mFolder;
    FbxBindingTable* mTable = nullptr;
};

TEST_F(Fbx6Bindings, ATablesFilesAreEmbeddedOnceEachInBinaryFiles) {
    SetOption(kEmbedded, true);
    Records records = WriteTable(true);
    ASSERT_EQ(records.size(), 1u);
    const FbxBinaryRecord& block = records[0];
    EXPECT_EQ(Property(block, "DescRelativeURL"), "Property: S\"DescRelativeURL\" S\"KString\" S\"\" S\"a.glsl|b.glsl\"");
    EXPECT_EQ(All(block, "Version").size(), 2u);
    const auto files = All(block, "File");
    ASSERT_EQ(files.size(), 2u);
    const char* const names[] = {"a.glsl", "b.glsl"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(Names(*files[i]), (std::vector<std::string>{"Filename", "RelativeFilename", "Content"}));
        EXPECT_EQ(Line(*files[i], "Filename"), "Filename: S\"" + std::string(FbxPathClean(mFolder.At(names[i]).c_str()).Buffer()) + "\"");
        EXPECT_EQ(Line(*files[i], "RelativeFilename"), std::string("RelativeFilename: S\"") + names[i] + "\"");
        const FbxBinaryRecord* content = files[i]->Find("Content");
        ASSERT_NE(content, nullptr);
        ASSERT_EQ(content->values.size(), 1u);
        EXPECT_EQ(std::string(content->values[0].bytes.begin(), content->values[0].bytes.end()), names[i]);
    }
    // The relative name served the file only; the table keeps its own.
    EXPECT_EQ(mTable->DescRelativeURL.Get(), FbxString());

    // A skip-listed description, an ASCII file or the option off: none.
    FbxProperty skipped = mSettings->GetProperty("Export|AdvOptGrp|Fbx|Embedded_Skipped_Properties");
    ASSERT_TRUE(skipped.IsValid());
    FbxProperty entry = FbxProperty::Create(skipped, FbxDataTypeKString, "#0");
    ASSERT_TRUE(entry.IsValid() && entry.Set(FbxString("DescAbsoluteURL")));
    records = WriteTable(true);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(All(records[0], "File").size(), 0u);
    EXPECT_EQ(All(records[0], "Version").size(), 1u);
    ASSERT_TRUE(entry.Destroy());
    const std::string ascii = testing::Fbx6BlocksTest::Run(false, [&](FbxWriterFbx6Impl& w) {
                                  w.WriteBindingTables(mScene);
                              }).Text();
    EXPECT_NE(ascii.find("BindingTable:"), std::string::npos);
    EXPECT_EQ(ascii.find("File:"), std::string::npos);
}

TEST_F(Fbx6Bindings, AMissingFileFailsTheTableButClosesItsBlock) {
    SetOption(kEmbedded, true);
    ASSERT_TRUE(mTable->DescAbsoluteURL.Set(FbxString(mFolder.At("gone.glsl").c_str())));
    bool embedded = true;
    const Records records = Write([&](FbxWriterFbx6Impl& w) { embedded = w.WriteBindingTable(mTable); });
    EXPECT_FALSE(embedded);
    ASSERT_EQ(Names(records), (std::vector<std::string>{"BindingTable"}));
    ASSERT_EQ(All(records[0], "File").size(), 1u);
    EXPECT_TRUE(All(records[0], "File")[0]->children.empty());
}

TEST_F(Fbx6Bindings, OperatorsAndContainers) {
    FbxBindingOperator* op = FbxBindingOperator::Create(mScene, "Op");
    FbxContainer* container = FbxContainer::Create(mScene, "Box");
    ASSERT_TRUE(op && container && container->GetContainerTemplate());
    ASSERT_TRUE(container->mTemplatePath.Set(FbxString(mFolder.At("a.glsl").c_str())));
    for (bool embedded : {false, true}) {
        SCOPED_TRACE(embedded);
        SetOption(kEmbedded, embedded);
        const Records records = Write([&](FbxWriterFbx6Impl& w) {
            w.WriteBindingOperators(mScene);
            w.WriteContainers(mScene);
        });
        ASSERT_EQ(Names(records), (std::vector<std::string>{"BindingOperator", "Container"}));
        EXPECT_EQ(Names(records[0]), (std::vector<std::string>{"Version", "Properties60"}));
        // Without extensions only the template itself.
        EXPECT_EQ(All(records[1], "Content").size(), embedded ? 1u : 0u);
    }
}

}  // namespace
}  // namespace orvan
