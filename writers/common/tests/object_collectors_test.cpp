#include "writers/common/object_collectors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/document.h"
#include "shading/file_texture.h"
#include "testing/anim_scene.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

std::vector<int> Depths(const FbxObjectDepthList& list) {
    std::vector<int> depths;
    for (int i = 0; i < list.GetCount(); ++i) depths.push_back(list[i].mDepth);
    return depths;
}

FbxObjectDepthPair Pair(int depth) {
    return FbxObjectDepthPair{nullptr, depth};
}

// A run of single appends grows the capacity by half each time it is full;
// a run of many copies grows it straight to what it needs; pairs keep their
// places around an insertion, also of a pair of the list itself.
TEST(FbxObjectDepthList, GrowsByHalfOrToWhatIsNeeded) {
    FbxObjectDepthList list;
    EXPECT_EQ(list.GetElementSize(), static_cast<int>(sizeof(FbxObjectDepthPair)));
    std::vector<int> capacities;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(list.Append(Pair(i)));
        capacities.push_back(list.GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{1, 2, 3, 4, 6, 6, 9, 9, 9, 13}));

    ASSERT_TRUE(list.InsertAt(3, Pair(-1), 2));
    ASSERT_TRUE(list.InsertAt(99, Pair(20)));
    ASSERT_TRUE(list.InsertAt(99, Pair(30), 0));
    EXPECT_EQ(list.GetCapacity(), 13);
    // The list is full: its own last pair is copied before the storage moves.
    ASSERT_TRUE(list.InsertAt(0, list[list.GetCount() - 1]));
    EXPECT_EQ(list.GetCapacity(), 19);
    EXPECT_EQ(Depths(list), (std::vector<int>{20, 0, 1, 2, -1, -1, 3, 4, 5, 6, 7, 8, 9, 20}));

    // 14 + 10 is more than 19 + 9: the capacity becomes what is needed.
    ASSERT_TRUE(list.InsertAt(1, Pair(7), 10));
    EXPECT_EQ(list.GetCount(), 24);
    EXPECT_EQ(list.GetCapacity(), 28);
    EXPECT_EQ(Depths(list),
              (std::vector<int>{20, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 0, 1, 2, -1, -1, 3, 4, 5, 6, 7, 8, 9, 20}));

    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCapacity(), 0);
    EXPECT_EQ(list.GetArray(), nullptr);
}

TEST(FbxObjectDepthList, RefusedGrowthAndBadArgumentsChangeNothing) {
    testing::CountingAllocator counter;
    {
        FbxObjectDepthList list;
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(list.Append(Pair(i)));
        const FbxObjectDepthPair* storage = list.GetArray();
        counter.FailAt(1);
        EXPECT_FALSE(list.InsertAt(1, Pair(9)));
        EXPECT_TRUE(counter.Injected());
        counter.FailAt(1);
        EXPECT_FALSE(list.Reserve(5));
        counter.FailAt(0);
        EXPECT_FALSE(list.InsertAt(-1, Pair(9)));
        EXPECT_FALSE(list.InsertAt(0, Pair(9), -1));
        EXPECT_FALSE(list.Reserve(-1));
        EXPECT_EQ(list.GetArray(), storage);
        EXPECT_EQ(list.GetCapacity(), 4);
        EXPECT_EQ(Depths(list), (std::vector<int>{0, 1, 2, 3}));
    }
    EXPECT_EQ(counter.Live(), 0);
}

class ObjectCollectors : public testing::SceneTest {};

// Textures held in the opposite order of their references come out by
// depth, a sub-document's joining the same list; the further values and
// the list given by address change nothing of it.
TEST_F(ObjectCollectors, EveryFormGathersByDepthAcrossSubDocuments) {
    FbxFileTexture* base = FbxFileTexture::Create(mScene, "Base");
    ASSERT_NE(base, nullptr);
    FbxObject* derived = base->Clone(1, mScene);
    ASSERT_NE(derived, nullptr);
    derived->SetName("Derived");
    FbxObject* further = derived->Clone(1, mScene);
    ASSERT_NE(further, nullptr);
    further->SetName("Further");
    // The scene now holds Further, Derived, Base.
    for (FbxObject* object : {derived, static_cast<FbxObject*>(base)}) {
        ASSERT_TRUE(mScene->GetRootProperty().DisconnectSrcObject(object));
        ASSERT_TRUE(mScene->GetRootProperty().ConnectSrcObject(object));
    }
    FbxDocument* sub = FbxDocument::Create(mScene, "Sub");
    ASSERT_NE(sub, nullptr);
    FbxObject* inner = base->Clone(1, sub);
    ASSERT_NE(inner, nullptr);
    inner->SetName("Inner");
    ASSERT_NE(FbxFileTexture::Create(sub, "Own"), nullptr);

    const std::vector<std::string> expected{"Base:0", "Own:0", "Derived:1", "Inner:1", "Further:2"};
    const int values[2] = {1, 2};
    FbxObjectDepthList plain;
    FbxObjectDepthList valued;
    FbxObjectDepthList addressed;
    ASSERT_TRUE(FbxCollectObjectsByDepth<FbxFileTexture>(mScene, plain));
    ASSERT_TRUE(FbxCollectObjectsByDepth<FbxFileTexture>(mScene, valued, &values[0], &values[1]));
    ASSERT_TRUE(FbxCollectObjectsByDepth<FbxFileTexture>(mScene, &addressed, &values[0], nullptr));
    for (const FbxObjectDepthList* list : {&plain, &valued, &addressed}) {
        std::vector<std::string> gathered;
        for (int i = 0; i < list->GetCount(); ++i)
            gathered.push_back(std::string((*list)[i].mObject->GetName()) + ":" +
                               std::to_string((*list)[i].mDepth));
        EXPECT_EQ(gathered, expected);
    }
    EXPECT_FALSE(FbxCollectObjectsByDepth<FbxFileTexture>(mScene, static_cast<FbxObjectDepthList*>(nullptr),
                                                          nullptr, nullptr));
}

}  // namespace
}  // namespace orvan
