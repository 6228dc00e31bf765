// The FBX 6 objects of the document, driven directly: the
// thumbnails, the scene information and the property templates.
#include <string>
#include <vector>

#include "core/alloc.h"
#include "geometry/nurbs_curve.h"
#include "nodes/camera.h"
#include "nodes/light.h"
#include "nodes/null.h"
#include "scene/document_info.h"
#include "scene/thumbnail.h"
#include "writers/common/reference_list.h"
#include "writers/fbx6/tests/fit_fixture.h"
#include "writers/fbx7/writer_fbx7.h"

namespace orvan {
namespace {

using testing::FbxBinaryRecord;

// Calls single writer methods for thumbnails, scene information and property templates, without a
// whole save around them. Records() runs a callback on a writer with an open binary field file and
// returns the top-level records that follow the file's identity fields, so a test sees just what
// its own calls wrote. The objects live in the fixture's scene. Some tests make several calls in
// one callback because the later ones depend on state left by the earlier ones, such as the
// reference list or the flag for templates already done.
class Fbx6DocumentObjects : public testing::Fbx6SaveTest {
protected:
    // Also expects a clean status at the end, so a callback whose calls write nothing, or return
    // false, must still not raise an error.
    std::vector<FbxBinaryRecord> Records(const std::function<void(FbxWriterFbx6Impl&)>& body) {
        std::vector<FbxBinaryRecord> records;
        const testing::WrittenFile file = testing::RunFbx6Writer(mManager, mExporter, true, body, &records);
        EXPECT_FALSE(file.status.Error()) << file.status.GetErrorString();
        return records;
    }

    // Takes direct children only and keeps their order, so a comparison with a list checks the
    // field order as well as the names.
    static std::vector<std::string> ChildNames(const FbxBinaryRecord& record) {
        std::vector<std::string> names;
        for (const FbxBinaryRecord& child : record.children) names.push_back(child.name);
        return names;
    }

    // Returns a 64 by 64 RGB image with a known pattern. Format and size are set before the buffer
    // is sized, because GetSizeInBytes() is what gives its length.
    FbxThumbnail* MakeThumbnail(const char* name) {
        FbxThumbnail* thumbnail = FbxThumbnail::Create(mScene, name);
        if (!thumbnail) return nullptr;
        thumbnail->SetDataFormat(FbxThumbnail::eRGB_24);
        thumbnail->SetSize(FbxThumbnail::e64x64);
        std::vector<uint8_t> pixels(static_cast<size_t>(thumbnail->GetSizeInBytes()));
        // The cast wraps at 256, so byte 1 is 7 and byte 37 is 259 - 256 = 3.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
        EXPECT_TRUE(thumbnail->SetImageData(pixels.data()));
        return thumbnail;
    }
};

TEST_F(Fbx6DocumentObjects, ThumbnailsWriteOneIntPerImageByte) {
    FbxThumbnail* thumbnail = MakeThumbnail("Thumb");
    ASSERT_NE(thumbnail, nullptr);
    // 64 x 64 pixels with 3 bytes each make 12288, which is also the number of values expected in
    // "ImageData" below.
    ASSERT_EQ(thumbnail->GetSizeInBytes(), 12288);
    const std::vector<FbxBinaryRecord> records = Records([&](FbxWriterFbx6Impl& w) {
        EXPECT_TRUE(w.WriteThumbnailObject(thumbnail));
        w.WriteThumbnail(thumbnail);
    });
    ASSERT_EQ(records.size(), 2u) << testing::DumpRecords(records);
    // As an object with its header, inside the scene information without.
    EXPECT_EQ(records[0].values.size(), 2u);
    EXPECT_TRUE(records[1].values.empty());
    for (const FbxBinaryRecord& block : records) {
        EXPECT_EQ(block.name, "Thumbnail");
        EXPECT_EQ(ChildNames(block),
                  (std::vector<std::string>{"Version", "Format", "Size", "ImageEncoding", "ImageData", "Properties60"}));
        EXPECT_EQ(block.Find("Size")->values.at(0).integer, 64);
        const std::vector<testing::FbxBinaryValue>& data = block.Find("ImageData")->values;
        ASSERT_EQ(data.size(), 12288u);
        // The type code 'I' is a 32-bit integer, so every image byte takes up a full value of its
        // own and is not packed into a raw block.
        EXPECT_EQ(data[0].type, 'I');
        EXPECT_EQ(data[1].integer, 7);
        EXPECT_EQ(data[37].integer, (37 * 7) % 256);
    }
}

TEST_F(Fbx6DocumentObjects, AThumbnailWithoutImageWritesNothing) {
    FbxThumbnail* unset = FbxThumbnail::Create(mScene, "Unset");
    ASSERT_NE(unset, nullptr);
    const std::vector<FbxBinaryRecord> records = Records([&](FbxWriterFbx6Impl& w) {
        // False means that nothing was written and is not an error: Records() still expects a
        // clean status after this call and after the one with null.
        EXPECT_FALSE(w.WriteThumbnailObject(unset));
        w.WriteThumbnail(unset);
        EXPECT_FALSE(w.WriteThumbnailObject(nullptr));
    });
    EXPECT_TRUE(records.empty()) << testing::DumpRecords(records);
}

TEST_F(Fbx6DocumentObjects, AThumbnailEqualToItsReferenceLeavesTheImageOut) {
    FbxThumbnail* base = MakeThumbnail("Thumb");
    ASSERT_NE(base, nullptr);
    auto* copy = static_cast<FbxThumbnail*>(base->Clone(1, mScene));
    ASSERT_TRUE(copy && copy->GetReferencedObject() == base);
    // The copy gets its own format, size and image with the same content as the base, so the first
    // write compares equal data and the second can change the copy alone.
    copy->SetDataFormat(FbxThumbnail::eRGB_24);
    copy->SetSize(FbxThumbnail::e64x64);
    ASSERT_TRUE(copy->SetImageData(base->GetImageData()));
    std::vector<uint8_t> changed(base->GetImageData(), base->GetImageData() + 12288);
    // Flips one bit of the very last byte, the smallest difference there can be. A comparison that
    // stopped early would take the two images for equal.
    changed.back() ^= 1;
    const std::vector<FbxBinaryRecord> records = Records([&](FbxWriterFbx6Impl& w) {
        auto* entry = FbxConstructNew<FbxWriterReference>();
        // A failed ASSERT in here leaves only the callback, not the test; the record count checked
        // afterwards is what stops the test.
        ASSERT_NE(entry, nullptr);
        entry->mObject = base;
        entry->mName = "Reference_1";
        // The base has to be in the writer's reference list, under the name to write, before the
        // copy is written, as that is where its reference is looked up.
        ASSERT_GE(w.mReferences.Add(entry), 0);
        EXPECT_TRUE(w.WriteThumbnailObject(copy));
        // The last byte differs: the whole image is written again.
        ASSERT_TRUE(copy->SetImageData(changed.data()));
        EXPECT_TRUE(w.WriteThumbnailObject(copy));
    });
    ASSERT_EQ(records.size(), 2u) << testing::DumpRecords(records);
    EXPECT_EQ(ChildNames(records[0]), (std::vector<std::string>{"Version", "Properties60"}));
    // The usual header has 2 values, and the reference adds 2 more.
    EXPECT_EQ(records[0].values.size(), 4u);  // with "ReferenceTo" and the name
    ASSERT_NE(records[1].Find("ImageData"), nullptr);
    EXPECT_EQ(records[1].Find("ImageData")->values.size(), 12288u);
}

TEST_F(Fbx6DocumentObjects, SceneInformationWithoutThumbnail) {
    FbxDocumentInfo* info = FbxDocumentInfo::Create(mScene, "Info");
    ASSERT_NE(info, nullptr);
    info->mTitle = "Title";
    info->mComment = "Comment";
    const std::vector<FbxBinaryRecord> records = Records([&](FbxWriterFbx6Impl& w) {
        w.WriteSceneInfo(info);
        // A null information object adds no record, which is why two calls must give a single
        // block.
        w.WriteSceneInfo(nullptr);
    });
    ASSERT_EQ(records.size(), 1u) << testing::DumpRecords(records);
    EXPECT_EQ(records[0].name, "SceneInfo");
    ASSERT_EQ(records[0].values.size(), 2u);
    // The header name is fixed: the object itself is called "Info", and that name does not appear
    // here.
    EXPECT_EQ(records[0].values[0].Text(), "SceneInfo::GlobalInfo");
    EXPECT_EQ(records[0].values[1].Text(), "UserData");
    EXPECT_EQ(ChildNames(records[0]), (std::vector<std::string>{"Type", "Version", "MetaData", "Properties60"}));
    const FbxBinaryRecord* meta = records[0].Find("MetaData");
    ASSERT_NE(meta, nullptr);
    // Only the title and the comment were set, yet the other text fields are expected too, so
    // unset fields are written and not left out.
    EXPECT_EQ(ChildNames(*meta),
              (std::vector<std::string>{"Version", "Title", "Subject", "Author", "Keywords", "Revision", "Comment"}));
    EXPECT_EQ(meta->Find("Title")->values.at(0).Text(), "Title");
    EXPECT_EQ(meta->Find("Comment")->values.at(0).Text(), "Comment");
}

TEST_F(Fbx6DocumentObjects, TheNodeTemplateBringsThoseOfItsInlineAttributesOnce) {
    const auto attach = [&](const char* name, FbxNodeAttribute* attribute) {
        FbxNode* node = AddNode(name);
        ASSERT_TRUE(node && attribute);
        node->SetNodeAttribute(attribute);
    };
    // Two cameras with a light between them: the camera template must still come once, and ahead
    // of the light's.
    attach("Cam1", FbxCamera::Create(mScene, "Cam1"));
    attach("Lamp", FbxLight::Create(mScene, "Lamp"));
    attach("Cam2", FbxCamera::Create(mScene, "Cam2"));
    // Neither a node attribute without a node nor a standalone geometry is
    // written inside a "Model" block.
    ASSERT_NE(FbxNull::Create(mScene, "Loose"), nullptr);
    attach("Curve", FbxNurbsCurve::Create(mScene, "Curve"));
    const std::vector<FbxBinaryRecord> records = Records([&](FbxWriterFbx6Impl& w) {
        // The flag is shared by the three calls. It starts false, so the first call writes the
        // node template and those of the attributes and sets it; the second finds it true and
        // writes the node template alone. Together with the third, which adds nothing, that makes
        // 3 + 1 + 0 = 4 records.
        bool done = false;
        w.WritePropertyTemplate(FbxNode::ClassId, mScene, &done);
        EXPECT_TRUE(done);
        w.WritePropertyTemplate(FbxNode::ClassId, mScene, &done);  // the node's alone now
        w.WritePropertyTemplate(FbxClassId(), mScene, &done);       // no class: nothing
    });
    std::vector<std::string> templates;
    // Joins the record name with its first value, the class name. A record without values gives an
    // empty class name and fails the comparison instead of being read out of range.
    for (const FbxBinaryRecord& record : records)
        templates.push_back(record.name + " " + (record.values.empty() ? "" : record.values[0].Text()));
    EXPECT_EQ(templates, (std::vector<std::string>{"PropertyTemplate " + std::string(FbxNode::ClassId.GetName()),
                                                   "PropertyTemplate " + std::string(FbxCamera::ClassId.GetName()),
                                                   "PropertyTemplate " + std::string(FbxLight::ClassId.GetName()),
                                                   "PropertyTemplate " + std::string(FbxNode::ClassId.GetName())}));
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(ChildNames(records[0]), std::vector<std::string>{"Properties60"});
    // The "Properties60" block must have entries of its own, since its name alone would also match
    // an empty template.
    EXPECT_FALSE(records[0].children[0].children.empty());
}

}  // namespace
}  // namespace orvan
