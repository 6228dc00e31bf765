/*
 * Tests the smaller document objects: collections, display layers, selection sets, containers, the
 * IO base, the environment, scene references, document information and thumbnails. Most of them
 * keep their members through source and destination connections, so the tests link objects, take
 * them apart again and look from both ends. Objects are created under the fixture's manager, which
 * ends them in TearDown. The last two tests make their own manager under a counting allocator, to
 * fail chosen allocations or to check that nothing stays allocated.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "scene/collection.h"
#include "scene/container.h"
#include "scene/data_type_registry.h"
#include "scene/display_layer.h"
#include "scene/document_info.h"
#include "scene/environment.h"
#include "scene/io_base.h"
#include "scene/manager.h"
#include "scene/object_meta_data.h"
#include "scene/scene_reference.h"
#include "scene/selection_set.h"
#include "scene/thumbnail.h"
#include "testing/counting_alloc.h"
#include "testing/bare_allocation.h"

namespace orvan {
namespace {

class FbxDocumentObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
    }
    void TearDown() override { mManager->Destroy(); }
    FbxObject* Plain(const char* name, FbxObject* container = nullptr) {
        return container ? FbxObject::Create(container, name) : FbxObject::Create(mManager, name);
    }
    FbxManager* mManager = nullptr;
};

// ---- Collections

TEST_F(FbxDocumentObjectsTest, CollectionsHoldTheirMembersOnce) {
    FbxCollection* collection = FbxCollection::Create(mManager, "c");
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(collection->GetMemberCount(), 0);
    EXPECT_EQ(collection->GetMember(0), nullptr);
    // On an empty collection this has nothing to set and must simply return.
    collection->SetMembersFlag08(true);

    FbxObject* a = Plain("a");
    FbxObject* b = Plain("b");
    FbxObject* c = Plain("c");
    // The object a is offered twice; the second offer changes neither the count of 3 nor the
    // order, so c stays at index 2.
    for (FbxObject* o : {a, b, c, a}) collection->AddMember(o);
    EXPECT_EQ(collection->GetMemberCount(), 3);
    EXPECT_EQ(collection->GetMember(2), c);
    EXPECT_EQ(collection->GetMember(-1), nullptr);
    collection->SetMembersFlag08(true);
    for (FbxObject* o : {a, b, c}) EXPECT_TRUE(o->GetFlag08());
    EXPECT_TRUE(collection->RemoveMember(b));
    EXPECT_FALSE(collection->IsMember(b));
    collection->Clear();
    EXPECT_EQ(collection->GetMemberCount(), 0);
    // Clearing cuts the connection seen from the member's side too, but the member itself lives on
    // and is added again below.
    EXPECT_EQ(a->GetRootProperty().GetDstObjectCount(), 0);
    EXPECT_FALSE(collection->AddMember(nullptr));

    // An iterator over members of another class finds nothing at once.
    collection->AddMember(a);
    FbxSourceIterator none(collection, FbxThumbnail::ClassId);
    EXPECT_EQ(none.Next(), nullptr);
    FbxSourceIterator all(collection, FbxObject::ClassId);
    EXPECT_EQ(all.Next(), a);
    EXPECT_EQ(all.Next(), nullptr);
    // Reset does not only go back: it answers the first match itself, so a loop must not call Next
    // before using it.
    EXPECT_EQ(all.Reset(), a);
    // The same walk in the other direction, from a member up to the collections that hold it.
    FbxDestinationIterator up(a, FbxCollection::ClassId);
    EXPECT_EQ(up.Next(), collection);
    EXPECT_EQ(up.Next(), nullptr);
}

TEST_F(FbxDocumentObjectsTest, ExclusiveCollectionsAndDisplayLayers) {
    FbxCollectionExclusive* first = FbxCollectionExclusive::Create(mManager, "x1");
    FbxCollectionExclusive* second = FbxCollectionExclusive::Create(mManager, "x2");
    FbxDisplayLayer* layer = FbxDisplayLayer::Create(mManager, "l1");
    FbxDisplayLayer* layer2 = FbxDisplayLayer::Create(mManager, "l2");
    ASSERT_TRUE(first && second && layer && layer2);
    FbxObject* o = Plain("o");
    EXPECT_TRUE(first->AddMember(o));
    // The object is refused because another exclusive collection already has it; it is not moved
    // over.
    EXPECT_FALSE(second->AddMember(o));
    EXPECT_TRUE(layer->AddMember(o));  // display layers exclude only display layers
    EXPECT_FALSE(layer2->AddMember(o));
    EXPECT_FALSE(layer2->IsMember(o));
    // A layer must let go of the object before another display layer can take it.
    layer->RemoveMember(o);
    EXPECT_TRUE(layer2->AddMember(o));

    EXPECT_TRUE(layer->mShow.Get());
    EXPECT_FALSE(layer->mFreeze.Get());
    EXPECT_FALSE(layer->mLODBox.Get());
    const FbxDouble3 color = layer->mColor.Get();
    // The default colour is the same grey of 0.8 in each of the three channels.
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(color[i], 0.8);
    EXPECT_EQ(layer->mColor.GetPropertyDataType(), FbxDataTypeColor);
}

// ---- Selection sets

TEST_F(FbxDocumentObjectsTest, SelectionSetsSplitNodesFromObjects) {
    FbxSelectionSet* set = FbxSelectionSet::Create(mManager, "set");
    FbxSelectionNode* n = FbxSelectionNode::Create(mManager, "n");
    FbxSelectionNode* n2 = FbxSelectionNode::Create(mManager, "n2");
    FbxObject* mesh = Plain("mesh");
    ASSERT_TRUE(set && n && n2 && mesh);
    EXPECT_FALSE(n->IsValid());
    EXPECT_EQ(n->mSubTypeSelectedArray.GetCount(), 3);
    // The level table holds the addresses of the node's own arrays; index 1 is the edge level.
    EXPECT_EQ(n->mSubTypeSelectedArray[1], &n->mEdgeIndexArray);
    // The casts give the list one element type, as a braced list cannot mix pointer types. The
    // mesh stands between the two nodes to show that each kind keeps its order when they are
    // split.
    for (FbxObject* o : {static_cast<FbxObject*>(n), mesh, static_cast<FbxObject*>(n2)}) set->AddMember(o);
    FbxArray<FbxSelectionNode*> nodes;
    FbxArray<FbxObject*> objects;
    EXPECT_TRUE(set->GetSelectionNodesAndObjects(nodes, objects));
    ASSERT_EQ(nodes.GetCount(), 2);
    EXPECT_EQ(nodes[0], n);
    EXPECT_EQ(nodes[1], n2);
    ASSERT_EQ(objects.GetCount(), 1);
    EXPECT_EQ(objects[0], mesh);

    FbxObject* other = Plain("other");
    EXPECT_TRUE(n->SetSelectionObject(other));
    EXPECT_TRUE(n->SetSelectionObject(mesh));
    // The second call replaced the first object instead of joining it, so one source is left and
    // it is the mesh.
    EXPECT_EQ(n->GetRootProperty().GetSrcObjectCount(), 1);
    EXPECT_EQ(n->GetSelectionObject(), mesh);
    EXPECT_EQ(n->GetSelectionSetCount(), 1);

    EXPECT_GE(n->mEdgeIndexArray.Add(4), 0);
    EXPECT_GE(n->mEdgeIndexArray.Add(7), 0);
    FbxArray<int32_t> edges;
    // The mesh is no selection node itself, so its node is found through its destinations: n,
    // which selected it above.
    EXPECT_TRUE(set->GetEdgeSelection(mesh, edges));
    ASSERT_EQ(edges.GetCount(), 2);
    EXPECT_EQ(edges[1], 7);
    FbxArray<int32_t> untouched;
    EXPECT_GE(untouched.Add(9), 0);
    // The node was taken from this object when it selected the mesh. Having no node is a success
    // that copies nothing, so the 9 stays.
    EXPECT_TRUE(set->GetEdgeSelection(other, untouched));
    ASSERT_EQ(untouched.GetCount(), 1);
    EXPECT_TRUE(set->GetEdgeSelection(n, n->mEdgeIndexArray));  // its own array: nothing copied
    EXPECT_EQ(n->mEdgeIndexArray.GetCount(), 2);

    // The selected object going away takes the node out of its set.
    mesh->Destroy();
    EXPECT_FALSE(set->IsMember(n));
    // This node selected nothing, so the end of the mesh does not concern it.
    EXPECT_TRUE(set->IsMember(n2));
}

// ---- Containers

TEST_F(FbxDocumentObjectsTest, ContainersMakeTheirTemplateApart) {
    FbxContainer* container = FbxContainer::Create(mManager, "C");
    ASSERT_NE(container, nullptr);
    FbxContainerTemplate* containerTemplate = container->GetContainerTemplate();
    ASSERT_NE(containerTemplate, nullptr);
    // The template takes over the name its container was created with.
    EXPECT_STREQ(containerTemplate->GetName(), "C");
    // The template is reached through the container's accessor alone: it is neither a source nor a
    // destination of the container, so walks over connections do not meet it.
    EXPECT_EQ(container->GetRootProperty().GetSrcObjectCount(), 0);
    EXPECT_EQ(container->GetRootProperty().GetDstObjectCount(), 0);
    for (const char* name : {"templateName", "templatePath", "templateVersion", "viewName"}) {
        SCOPED_TRACE(name);
        EXPECT_STREQ(container->FindProperty(name).Get<FbxString>().Buffer(), "");
    }
    for (const char* name : {"containerTemplateName", "containerTemplatePath", "containerTemplatePackageName",
                             "containerTemplateVersion"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(containerTemplate->FindProperty(name).IsValid());
    }
    EXPECT_EQ(containerTemplate->GetExtendsCount(), 0);
    // The answer is the index of the new entry, counted from 0.
    EXPECT_EQ(containerTemplate->AddExtends("base"), 0);
    EXPECT_EQ(containerTemplate->AddExtends("more"), 1);
    EXPECT_EQ(containerTemplate->GetExtendsCount(), 2);
    EXPECT_STREQ(containerTemplate->GetExtendsAt(1), "more");
    // An index past the end gives an empty string and not null.
    EXPECT_STREQ(containerTemplate->GetExtendsAt(2), "");
    container->Destroy();
    EXPECT_STREQ(containerTemplate->GetName(), "C");  // still the manager's
}

// ---- IO base, environment, scene reference

TEST_F(FbxDocumentObjectsTest, IOBaseEnvironmentAndSceneReference) {
    FbxIOBase* io = FbxIOBase::Create(mManager, "io");
    ASSERT_NE(io, nullptr);
    // Construction takes the savable flag away, as an IO object is no content of a document.
    EXPECT_FALSE(io->GetObjectFlags(FbxObject::kSavable));
    EXPECT_TRUE(io->GetFileName().IsEmpty());
    // A leftover error is planted here so that the next call can be seen to clear it.
    io->GetStatus().SetCode(FbxStatus::InvalidFile);
    EXPECT_TRUE(io->Initialize("out.fbx"));
    EXPECT_STREQ(io->GetFileName().Buffer(), "out.fbx");
    EXPECT_FALSE(io->GetStatus().Error());

    FbxEnvironment* environment = FbxEnvironment::Create(mManager, "env");
    ASSERT_NE(environment, nullptr);
    EXPECT_FALSE(environment->ProvidesLighting());
    // The name differs from the one asked for only in its first letter, and that is enough for the
    // environment not to find it.
    FbxProperty::CreateOnObject(environment, FbxDataTypeBool, "providesLighting", "", true, nullptr).Set(true);
    EXPECT_FALSE(environment->ProvidesLighting());
    FbxProperty::CreateOnObject(environment, FbxDataTypeBool, "ProvidesLighting", "", true, nullptr).Set(true);
    EXPECT_TRUE(environment->ProvidesLighting());

    FbxSceneReference* reference = FbxSceneReference::Create(mManager, "ref");
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->mReferenceDepth.Get(), 0);
    for (const char* name : {"IsLoaded", "IsLocked", "IsOriginalProxy", "IsActiveProxy"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(reference->FindProperty(name).IsValid());
        EXPECT_FALSE(reference->FindProperty(name).Get<bool>());
    }
    EXPECT_NE(FbxObjectMetaData::Create(mManager, "meta"), nullptr);
    // The cast picks the overload taking a container, which answers null for a null container.
    EXPECT_EQ(FbxObjectMetaData::Create(static_cast<FbxObject*>(nullptr), "meta"), nullptr);
}

// ---- Document information

TEST_F(FbxDocumentObjectsTest, InformationClearKeepsTheUrls) {
    FbxDocumentInfo* info = FbxDocumentInfo::Create(mManager, "info");
    ASSERT_NE(info, nullptr);
    // The property sits below a compound, and its full name joins both parts with a bar.
    EXPECT_STREQ(info->mOriginalFileName.GetHierarchicalName().Buffer(), "Original|FileName");
    EXPECT_STREQ(info->mLastSavedDateTimeGMT.GetHierarchicalName().Buffer(), "LastSaved|DateTime_GMT");
    EXPECT_TRUE(info->mEmbeddedUrl.GetFlag(kFbxPropertyNotSavable));
    info->mUrl.Set(FbxString("file.fbx"));
    info->mOriginalFileName.Set(FbxString("first.fbx"));
    info->mTitle = "title";
    FbxThumbnail* thumbnail = FbxThumbnail::Create(mManager, "t");
    info->SetSceneThumbnail(thumbnail);
    ASSERT_EQ(info->GetSceneThumbnail(), thumbnail);

    FbxDocumentInfo* copy = FbxDocumentInfo::Create(mManager, "copy");
    copy->Copy(*info);
    EXPECT_STREQ(copy->mTitle.Buffer(), "title");
    // The copy takes the texts but not the thumbnail, which hangs on the property as a connected
    // object.
    EXPECT_EQ(copy->GetSceneThumbnail(), nullptr);

    info->Clear();
    EXPECT_STREQ(info->mUrl.Get().Buffer(), "file.fbx");
    // The original file name is emptied like the other fields; of the two set above, only mUrl
    // stays.
    EXPECT_STREQ(info->mOriginalFileName.Get().Buffer(), "");
    EXPECT_TRUE(info->mTitle.IsEmpty());
    EXPECT_EQ(info->GetSceneThumbnail(), nullptr);

    // Something that is not a thumbnail is no thumbnail.
    EXPECT_TRUE(info->mSceneThumbnail.ConnectSrcObject(Plain("plain")));
    EXPECT_EQ(info->GetSceneThumbnail(), nullptr);
}

// ---- Thumbnails

TEST_F(FbxDocumentObjectsTest, ThumbnailSizes) {
    FbxThumbnail* t = FbxThumbnail::Create(mManager, "t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetDataFormat(), 0);
    EXPECT_EQ(t->GetSize(), 0);
    EXPECT_EQ(t->GetSizeInBytes(), 0);
    EXPECT_EQ(t->GetImageData(), nullptr);
    const uint8_t pixel[4] = {1, 2, 3, 4};
    // With no size set there is no pixel block, so the pixels are refused.
    EXPECT_FALSE(t->SetImageData(pixel));

    // Format 0 takes 3 bytes a pixel and format 1 takes 4: 64 x 64 x 3 is 12288 and 128 x 128 x 4
    // is 65536. Size -1 uses the custom width and height, 10 x 20 x 4 = 800, which the fixed sizes
    // ignore. A negative width, a product too large for 32 bits (65536 x 65536 x 4) and the
    // unknown size 7 all give 0 bytes.
    const struct { int32_t format, size, width, height, bytes; } kCases[] = {
        {0, 64, 100, 100, 12288}, {1, 64, 100, 100, 16384}, {0, 128, 100, 100, 49152},
        {1, 128, 100, 100, 65536}, {1, -1, 10, 20, 800}, {0, -1, -5, 20, 0},
        {1, -1, 65536, 65536, 0}, {0, 7, 100, 100, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.format << " " << c.size << " " << c.width);
        // The custom properties are set before the size because SetSize is what reads them.
        t->mCustomWidth.Set(c.width);
        t->mCustomHeight.Set(c.height);
        t->SetDataFormat(c.format);
        t->SetSize(c.size);
        EXPECT_EQ(t->GetSizeInBytes(), c.bytes);
        EXPECT_EQ(t->GetImageData() != nullptr, c.bytes > 0);
    }
    t->mCustomWidth.Set(10);
    t->mCustomHeight.Set(20);
    t->SetSize(-1);
    t->mCustomWidth.Set(30);
    // The last row left format 0, so 10 x 20 x 3 = 600; the later width of 30 would have given
    // 1800.
    EXPECT_EQ(t->GetSizeInBytes(), 600);  // the properties count when the size is set
}

TEST_F(FbxDocumentObjectsTest, ThumbnailCopiesHoldExactlyTheNewBuffer) {
    FbxThumbnail* source = FbxThumbnail::Create(mManager, "s");
    FbxThumbnail* copy = FbxThumbnail::Create(mManager, "c");
    ASSERT_TRUE(source && copy);
    source->SetSize(128);
    // The format changes after the size: the block follows it.
    source->SetDataFormat(1);
    ASSERT_EQ(source->GetSizeInBytes(), 65536);
    uint8_t pixels[65536];
    // Neighbouring bytes differ in this pattern, so a shifted copy would show up in the
    // comparison.
    for (int i = 0; i < 65536; ++i) pixels[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(source->SetImageData(pixels));
    copy->Copy(*source);
    ASSERT_EQ(copy->GetSizeInBytes(), 65536);
    ASSERT_NE(copy->GetImageData(), nullptr);
    EXPECT_EQ(std::memcmp(copy->GetImageData(), pixels, sizeof(pixels)), 0);

    // A custom size whose properties changed after it was set: the copy
    // takes the recorded size, the one the pixel block has.
    source->mCustomWidth.Set(8);
    source->mCustomHeight.Set(8);
    source->SetSize(-1);
    source->mCustomWidth.Set(100);
    ASSERT_TRUE(source->SetImageData(pixels));
    // The copy still holds the 65536 bytes of the first round and has to shrink to the new block.
    copy->Copy(*source);
    // 8 x 8 x 4 = 256 bytes, the size recorded by SetSize; the changed width of 100 would give
    // 3200.
    EXPECT_EQ(copy->GetSizeInBytes(), 256);
    EXPECT_EQ(std::memcmp(copy->GetImageData(), pixels, 256), 0);
    copy->SetDataFormat(0);
    // The three-byte format applied to the same recorded 8 x 8 gives 192, so the copy took the
    // dimensions over and not merely a byte count.
    EXPECT_EQ(copy->GetSizeInBytes(), 192);
    EXPECT_TRUE(copy->SetImageData(pixels));
}

// Runs the split again and again, failing its first allocation, then its second and so on, until a
// round gets through with no failure injected. Every possible point of failure in the call is met
// this way, without the test knowing how many there are.
TEST(SelectionSetMemory, TheListsAreWholeOrGivenBackAsTheyWere) {
    testing::CountingAllocator counting;
    FbxManager* manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        // A new set each round: no member lookup of an earlier round is cached.
        FbxSelectionSet* set = FbxSelectionSet::Create(manager, "set");
        FbxSelectionNode* node = FbxSelectionNode::Create(manager, "node");
        FbxObject* mesh = FbxObject::Create(manager, "mesh");
        ASSERT_TRUE(set && node && mesh);
        set->AddMember(node);
        set->AddMember(mesh);
        FbxArray<FbxSelectionNode*> nodes;
        FbxArray<FbxObject*> objects;
        // An entry put in beforehand shows the difference between restoring the list and emptying
        // it.
        ASSERT_GE(objects.Add(set), 0);
        counting.FailAt(n);
        const bool whole = set->GetSelectionNodesAndObjects(nodes, objects);
        const bool injected = counting.Injected();
        // Failing is switched off before the checks, so that the next round can create its objects
        // undisturbed.
        counting.FailAt(0);
        // The answer decides what is checked, not the injection: a round with a failed allocation
        // may still give whole lists, but never half-filled ones.
        if (whole) {
            ASSERT_EQ(nodes.GetCount(), 1);
            EXPECT_EQ(nodes[0], node);
            ASSERT_EQ(objects.GetCount(), 2);
            EXPECT_EQ(objects[1], mesh);
        } else {
            EXPECT_EQ(nodes.GetCount(), 0);
            ASSERT_EQ(objects.GetCount(), 1);
            EXPECT_EQ(objects[0], static_cast<FbxObject*>(set));
        }
        // No failure was reached, so n has passed the last allocation of the call; a larger n
        // would only repeat this round.
        if (!injected) {
            EXPECT_TRUE(whole);
            break;
        }
    }
    manager->Destroy();
    // The counter was made before the manager and outlives it, so everything allocated in between
    // must have been given back by now.
    EXPECT_EQ(counting.Live(), 0);
}

TEST(BareAllocation, IOBaseAndThumbnail) {
    testing::CountingAllocator counter;
    FbxManager* manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
    // Each class is checked with its own bare allocator, which builds the object without the
    // Construct step that Create runs.
    testing::ExpectBareAllocation<FbxIOBase>(counter, *manager, &FbxIOBase::AllocateBare);
    testing::ExpectBareAllocation<FbxThumbnail>(counter, *manager, &FbxThumbnail::AllocateBare);

    // Without the construction step an IO object keeps the savable flag.
    FbxIOBase* io = FbxIOBase::AllocateBare(*manager, "io");
    ASSERT_NE(io, nullptr);
    EXPECT_TRUE(io->GetObjectFlags(FbxObject::kSavable));
    EXPECT_TRUE(io->GetFileName().IsEmpty());
    io->Destroy();
    // The image record comes with the constructor: empty, and refusing pixels.
    FbxThumbnail* thumbnail = FbxThumbnail::AllocateBare(*manager, "thumbnail");
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->GetSize(), FbxThumbnail::eNotSet);
    EXPECT_EQ(thumbnail->GetSizeInBytes(), 0);
    const uint8_t pixel[4] = {1, 2, 3, 4};
    EXPECT_FALSE(thumbnail->SetImageData(pixel));
    thumbnail->SetSize(FbxThumbnail::e64x64);
    // The bare thumbnail works in full once a size is given: 64 x 64 pixels at the 3 bytes of the
    // starting format.
    EXPECT_EQ(thumbnail->GetSizeInBytes(), 12288);
    EXPECT_NE(thumbnail->GetImageData(), nullptr);
    thumbnail->Destroy();
    manager->Destroy();
    EXPECT_EQ(counter.Live(), 0);
}

}  // namespace
}  // namespace orvan
