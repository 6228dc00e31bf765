/*
 * Checks which files the collector gathers from a document's reference properties, and under which
 * consumers and URLs it lists them. The fixture writes real files into a scratch tree, Reference
 * adds properties that point at them, and Collect runs a new collector and flattens its table into
 * text the tests compare. The last test works without the fixture, since it needs a new manager
 * for each allocation it makes fail.
 */
#include "io/embedded_media_collector.h"

#include <gtest/gtest.h>

#include <string>

#include "core/path.h"
#include "object/property.h"
#include "scene/collection.h"
#include "scene/data_type_registry.h"
#include "scene/document.h"
#include "scene/document_info.h"
#include "scene/manager.h"
#include "testing/counting_alloc.h"
#include "testing/scratch_files.h"

namespace orvan {
namespace {

// These tests compare paths in the '/'-rooted form the kit keeps on POSIX
// systems; drive paths are cleaned with '\\' and need their own expectations.
#if !defined(_WIN32)

class MediaCollector : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        ASSERT_TRUE(mTree.Ok());
        for (const char* name : {"doc/tex/a.png", "doc/tex/A.png", "doc/tex/b.png"}) ASSERT_TRUE(mTree.Write(name, name));
        mDocument = FbxDocument::Create(mManager, "Doc");
        ASSERT_NE(mDocument, nullptr);
        // The scene file itself is not written; its URL places the document in doc, so that a
        // reference to tex/a.png is expected to come out as doc/tex/a.png.
        mDocument->GetDocumentInfo()->mUrl.Set(FbxString(mTree.At("doc/scene.fbx").c_str()));
    }
    void TearDown() override {
        // SetUp can stop at its first assertion, which leaves no manager to destroy.
        if (mManager) mManager->Destroy();
    }
    // With a valid parent the property is nested under it and `object` goes unused; otherwise it
    // sits on the object itself. A failed creation returns an invalid property, which the callers
    // assert on.
    FbxProperty Reference(FbxObject* object, const char* name, const std::string& value,
                          const FbxProperty& parent = FbxProperty()) {
        FbxProperty property =
            parent.IsValid() ? FbxProperty::Create(parent, FbxDataTypeXRefUrl, name)
                             : FbxProperty::CreateOnObject(object, FbxDataTypeXRefUrl, name, "", true, nullptr);
        if (property.IsValid()) property.Set(FbxString(value.c_str()));
        return property;
    }
    // The table as text: each file (below the fixture), its URL and, per
    // consumer in order, the object's name with its references.
    std::string Collect(const FbxEmbeddedMediaCollector::NameSet& skipped = {}) {
        // A new collector for each call keeps the files of an earlier call out of the text.
        FbxEmbeddedMediaCollector collector(mManager, "", skipped);
        EXPECT_TRUE(collector.ProcessCollection(mDocument));
        std::string text;
        const std::string prefix = mTree.Path() + "/";
        for (const auto& file : collector.GetFileTable()) {
            std::string path = file.GetKey().Buffer();
            // Cutting off the scratch folder keeps the expected texts the same wherever the tree
            // is made.
            if (path.compare(0, prefix.size(), prefix) == 0) path = path.substr(prefix.size());
            text += path + " <" + file.GetValue().mUrl.Buffer() + ">";
            const FbxObject* previous = nullptr;
            for (const auto& consumer : file.GetValue().mConsumers) {
                // Address order can differ from run to run, so a test with several consumers must
                // not expect their names in a fixed order.
                EXPECT_LT(previous, consumer.GetKey());  // consumers in address order
                previous = consumer.GetKey();
                text += std::string(" ") + consumer.GetKey()->GetName() + "[";
                for (const auto& ref : consumer.GetValue())
                    text += std::string(ref.GetKey().mPropertyName.Buffer()) + "#" + std::to_string(ref.GetKey().mUrlIndex) + ";";
                text += "]";
            }
            text += "\n";
        }
        return text;
    }

    testing::ScratchTree mTree;
    FbxManager* mManager = nullptr;
    FbxDocument* mDocument = nullptr;
};

TEST_F(MediaCollector, OneEntryPerFileWithEveryReference) {
    FbxObject* holder = FbxObject::Create(static_cast<FbxObject*>(mDocument), "Holder");
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(Reference(holder, "Zeta", mTree.At("doc/tex/a.png")).IsValid());
    // The '|' separates the URLs of one property, and the index counts missing files too: b.png is
    // 0, a.png 1, missing.png 2 and A.png 3. Hence Alpha#3 below, although only three of the four
    // are found.
    ASSERT_TRUE(Reference(holder, "Alpha", "tex/b.png|tex/./a.png|missing.png|tex/A.png").IsValid());
    // The text of the last reference recorded (properties are walked in the
    // order they were made) names the file; references are in name order,
    // then URL index; letter case makes another file.
    EXPECT_EQ(Collect(),
              "doc/tex/A.png <tex\\A.png> Holder[Alpha#3;]\n"
              "doc/tex/a.png <tex\\a.png> Holder[Alpha#1;Zeta#0;]\n"
              "doc/tex/b.png <tex\\b.png> Holder[Alpha#0;]\n");
}

TEST_F(MediaCollector, SkippedPropertiesAreNamedInFull) {
    FbxObject* holder = FbxObject::Create(static_cast<FbxObject*>(mDocument), "Holder");
    ASSERT_NE(holder, nullptr);
    // The group is a plain string property, so it adds no reference of its own and only lengthens
    // the name of its child to Group|Ref.
    FbxProperty group = FbxProperty::CreateOnObject(holder, FbxDataTypeKString, "Group", "", true, nullptr);
    ASSERT_TRUE(Reference(holder, "Ref", "tex/a.png", group).IsValid());
    ASSERT_TRUE(Reference(holder, "Other", "tex/a.png").IsValid());
    FbxEmbeddedMediaCollector::NameSet skipped;
    // The short name alone must skip nothing; the full name added below is what removes the
    // reference.
    skipped.Insert(FbxString("Ref"));
    EXPECT_EQ(Collect(skipped), "doc/tex/a.png <tex\\a.png> Holder[Group|Ref#0;Other#0;]\n");
    skipped.Insert(FbxString("Group|Ref"));
    EXPECT_EQ(Collect(skipped), "doc/tex/a.png <tex\\a.png> Holder[Other#0;]\n");
}

TEST_F(MediaCollector, CollectionsAreWalkedOnceEvenWhenTheyHoldEachOther) {
    // The document's own reference is not examined; a collection's are.
    ASSERT_TRUE(Reference(mDocument, "Own", "tex/b.png").IsValid());
    FbxCollection* outer = FbxCollection::Create(static_cast<FbxObject*>(mDocument), "Outer");
    // Made on the manager and not in the document, so the walk is meant to come to it through
    // outer.
    FbxCollection* inner = FbxCollection::Create(mManager, "Inner");
    FbxObject* member = FbxObject::Create(static_cast<FbxObject*>(mDocument), "Member");
    ASSERT_TRUE(outer && inner && member);
    ASSERT_TRUE(outer->AddMember(inner));
    // Closes the ring from outer to inner and back; a walk that did not remember its collections
    // would not end.
    ASSERT_TRUE(inner->AddMember(outer));
    ASSERT_TRUE(inner->AddMember(member));  // reached twice
    // Leads the walk back to the document, whose own reference to b.png must still stay out of the
    // table.
    ASSERT_TRUE(inner->AddMember(mDocument));
    ASSERT_TRUE(Reference(outer, "Set", "tex/a.png").IsValid());
    ASSERT_TRUE(Reference(member, "Ref", "tex/a.png").IsValid());
    const std::string table = Collect();
    // Outer and Member both use a.png and their order follows their addresses, so each piece is
    // looked for on its own.
    EXPECT_NE(table.find("doc/tex/a.png <tex\\a.png>"), std::string::npos) << table;
    EXPECT_NE(table.find("Outer[Set#0;]"), std::string::npos) << table;
    EXPECT_NE(table.find("Member[Ref#0;]"), std::string::npos) << table;
    EXPECT_EQ(table.find("b.png"), std::string::npos) << table;
}

TEST_F(MediaCollector, NothingResolvedLeavesTheTableEmpty) {
    FbxObject* holder = FbxObject::Create(static_cast<FbxObject*>(mDocument), "Holder");
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(Reference(holder, "Ref", "missing.png|").IsValid());
    FbxProperty plain = FbxProperty::CreateOnObject(holder, FbxDataTypeKString, "Plain", "", true, nullptr);
    // The file exists, but the property is a string and not an XRefUrl: the type decides, not the
    // text.
    ASSERT_TRUE(plain.Set(FbxString("tex/a.png")));
    EXPECT_EQ(Collect(), "");
    FbxEmbeddedMediaCollector collector(mManager, "", {});
    EXPECT_FALSE(collector.ProcessObject(nullptr));
    EXPECT_FALSE(collector.ProcessCollection(nullptr));
    EXPECT_EQ(collector.GetFileTable().GetSize(), 0);
}

// Failing the n-th allocation of a walk drops at most some references and
// leaks nothing of the nested tables.
TEST(MediaCollectorMemory, AFailedAllocationLeaksNothing) {
    testing::ScratchTree tree;
    ASSERT_TRUE(tree.Ok());
    ASSERT_TRUE(tree.Write("doc/a.png", "a"));
    ASSERT_TRUE(tree.Write("doc/b.png", "b"));
    for (long n = 1;; ++n) {
        // Set up before the manager and read after its destruction, so that Live covers all that
        // the manager allocates in between.
        testing::CountingAllocator counter;
        FbxManager* manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        FbxDocument* document = nullptr;
        ASSERT_TRUE(
            testing::DocumentWithReference(manager, tree.At("doc/scene.fbx"), "a.png|b.png|a.png", &document).IsValid());
        bool injected = false;
        int files = 0;
        {
            // The inner scope destroys the collector, and its tables with it, before the manager
            // goes and the live count is read.
            FbxEmbeddedMediaCollector collector(manager, "", {});
            // Armed only now, so that building the manager, the document and the collector cannot
            // be what fails.
            counter.FailAt(n);
            // The answer is not checked, because a refused allocation may or may not fail the
            // walk.
            collector.ProcessCollection(document);
            injected = counter.Injected();
            // Disarmed once the outcome is noted, so that nothing after the walk is refused.
            counter.FailAt(0);
            files = collector.GetFileTable().GetSize();
        }
        if (!injected) {
            // Three URLs make two entries, as a.png is named twice.
            EXPECT_EQ(files, 2);
        }
        manager->Destroy();
        EXPECT_EQ(counter.Live(), 0) << "allocation " << n;
        // The first walk that finishes before its n-th allocation ends the loop: if a walk makes
        // 5, then n from 1 to 5 each refuse one and n = 6 runs through whole.
        if (!injected) break;
    }
}

#endif  // !defined(_WIN32)

}  // namespace
}  // namespace orvan
