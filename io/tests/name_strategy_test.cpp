#include "io/name_strategy.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/string_map.h"
#include "nodes/node.h"
#include "nodes/null.h"
#include "object/criteria.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "shading/surface_material.h"
#include "shading/texture.h"
#include "testing/counting_alloc.h"
#include "testing/small_stack.h"

namespace orvan {
namespace {

struct Item {
    const char* name;
    int parent;  // index of an earlier item; -1: the root node; -2: a material
};

struct RenameCase {
    const char* title;
    std::vector<Item> items;
    std::vector<int> modes;
    std::vector<const char*> names;       // per item, after every mode ran
    std::vector<const char*> nameSpaces;  // per item; empty: not checked
};

TEST(SceneRenamer, ModesRenameAsTheirTableSays) {
    const std::vector<RenameCase> cases = {
        {"exact clash", {{"a:b", -1}, {"a:b", -1}}, {2}, {"a:b", "a:b_ncl1_1"}, {"a", "a"}},
        {"groups apart", {{"Box", -1}, {"Box", -2}}, {3}, {"Box", "Box"}, {}},
        {"letter case", {{"Box", -1}, {"BOX", -1}}, {3}, {"Box", "Box_ncl2_lu6"}, {}},
        {"letter case back", {{"Box", -1}, {"BOX", -1}}, {3, 7}, {"Box", "BOX"}, {}},
        {"three of one", {{"Box", -1}, {"box", -1}, {"Box", -1}, {"Box", -1}}, {3},
         {"Box", "Box_ncl2_ul1", "Box_ncl1_1", "Box_ncl1_2"}, {}},
        {"invalid characters", {{"a b,c", -1}, {"\xC3\xA9t\xC3\xA9", -1}}, {3}, {"a_b_c", "__t__"}, {}},
        {"underscore separator", {{"a:1x", -1}, {"1x", -1}}, {17}, {"a_1x", "_1x"}, {}},
        {"namespace clashes",
         {{"ns:a", -1}, {"ns:b", -1}, {"ns:d", 1}, {"ns:c", -1}, {"ns:e", 0}},
         {3},
         {"ns:a", "ns_NSclash1:b", "ns_NSclash1:d", "ns_NSclash2:c", "ns:e"},
         {"ns", "ns_NSclash1", "ns_NSclash1", "ns_NSclash2", "ns"}},
        {"namespace clashes back", {{"ns:a", -1}, {"ns:b", -1}, {"ns:c", -1}}, {3, 7}, {"ns:a", "ns:b", "ns:c"},
         {"ns", "ns", "ns"}},
        // The "_" separator sits in the tag itself; a tag with nothing after
        // it ends the walk of its node, whose children keep their names.
        {"decoding ends",
         {{"x_NSclash1_y", -1}, {"x_NSclash2", -1}, {"z_NSclash3_w", 1}},
         {17},
         {"x_y", "x_NSclash2", "z_NSclash3_w"},
         {}},
        {"modes that do nothing", {{"a b", -1}, {"a b", -1}}, {0, 5, 8, 9, 14, 15, 18, -1}, {"a b", "a b"}, {}},
    };
    for (const RenameCase& c : cases) {
        SCOPED_TRACE(c.title);
        FbxManager* manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        FbxScene* scene = FbxScene::Create(manager, "");
        ASSERT_NE(scene, nullptr);
        std::vector<FbxObject*> objects;
        for (const Item& item : c.items) {
            if (item.parent == -2) {
                objects.push_back(FbxSurfaceMaterial::Create(scene, item.name));
                continue;
            }
            FbxNode* node = FbxNode::Create(scene, item.name);
            ASSERT_NE(node, nullptr);
            FbxNode* parent = item.parent < 0 ? scene->GetRootNode() : static_cast<FbxNode*>(objects[item.parent]);
            ASSERT_TRUE(parent->AddChild(node));
            objects.push_back(node);
        }
        FbxSceneRenamer renamer(scene);
        for (int mode : c.modes) renamer.ConfigureForMode(mode);
        for (size_t i = 0; i < objects.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_STREQ(objects[i]->GetName(), c.names[i]);
            if (!c.nameSpaces.empty()) {
                EXPECT_STREQ(objects[i]->GetNameSpace().Buffer(), c.nameSpaces[i]);
            }
        }
        manager->Destroy();
    }
    FbxSceneRenamer nothing(nullptr);
    nothing.ConfigureForMode(3);
}

// The namespace walks follow the node tree without a stack frame per level:
// a long chain is encoded and decoded on a small stack (4,500 levels of even
// 16 bytes overflow 64 KiB). "ms" first shows at the end of chain A, so chain
// B, which is not below it, gets the tag down to its last node.
TEST(SceneRenamer, NamespaceClashesOfLongChainsOnASmallStack) {
    FbxManager* manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
    FbxScene* scene = FbxScene::Create(manager, "");
    ASSERT_NE(scene, nullptr);
    const auto chain = [&](const char* top, const char* below, const char* end) {
        FbxNode* node = FbxNode::Create(scene, top);
        EXPECT_TRUE(node && scene->GetRootNode()->AddChild(node));
        for (int i = 0; node && i < 4500; ++i) {
            FbxNode* child = FbxNode::Create(scene, i + 1 < 4500 ? below : end);
            EXPECT_TRUE(child && node->AddChild(child));
            node = child;
        }
        return node;
    };
    FbxNode* endOfA = chain("ns:a", "ns:a", "ms:end");
    FbxNode* endOfB = chain("ms:b", "ms:c", "ms:c");
    ASSERT_TRUE(endOfA && endOfB);
    std::string encoded, decoded;
    ASSERT_TRUE(testing::RunOnSmallStack(
        [&] {
            FbxSceneRenamer renamer(scene);
            renamer.ConfigureForMode(3);
            encoded = std::string(endOfA->GetName()) + " " + endOfB->GetName() + " " + endOfB->GetNameSpace().Buffer();
            renamer.ConfigureForMode(7);
            decoded = std::string(endOfA->GetName()) + " " + endOfB->GetName();
        },
        64 * 1024));
    EXPECT_EQ(encoded, "ms:end ms_NSclash1:c_ncl1_4499 ms_NSclash1");
    EXPECT_EQ(decoded, "ms:end ms:c");
    manager->Destroy();
}

// A scene whose root holds a node of each name, in order.
void MakeSceneOfNodes(FbxManager* manager, const std::vector<const char*>& names, FbxScene*& scene,
                      std::vector<FbxNode*>& nodes) {
    scene = FbxScene::Create(manager, "");
    ASSERT_NE(scene, nullptr);
    for (const char* name : names) {
        nodes.push_back(FbxNode::Create(scene, name));
        ASSERT_TRUE(nodes.back() && scene->GetRootNode()->AddChild(nodes.back()));
    }
}

// A run whose allocations fail part-way ends without a crash or a leak; once
// nothing fails the scene is renamed in full.
TEST(SceneRenamer, RunsUnderFailingAllocationEndCleanly) {
    bool succeeded = false;
    for (long n = 1; n < 2000 && !succeeded; ++n) {
        SCOPED_TRACE(n);
        FbxManager* manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        FbxScene* scene = nullptr;
        std::vector<FbxNode*> nodes;
        ASSERT_NO_FATAL_FAILURE(MakeSceneOfNodes(manager, {"ns:a", "ns:b", "BOX", "Box", "ns:b"}, scene, nodes));
        {
            // The scene keeps lookup caches and renamed strings, so leaks
            // are left to the leak checker at exit rather than counted here.
            testing::CountingAllocator counting;
            counting.FailAt(n);
            FbxSceneRenamer renamer(scene);
            renamer.ConfigureForMode(3);
            succeeded = !counting.Injected();
        }
        if (succeeded) {
            std::string names;
            for (FbxNode* node : nodes) names += std::string(node->GetName()) + ";";
            EXPECT_EQ(names, "ns:a;ns_NSclash1:b;BOX;BOX_ncl2_ul6;ns_NSclash2:b_ncl1_1;");
        }
        manager->Destroy();
    }
    EXPECT_TRUE(succeeded);
}

TEST(SceneRenamer, TellsItsObserverOfEachChangeBeforeAndStopsWhenRefused) {
    struct Observer : FbxRenameObserver {
        int refuseAt = 0;  // the call refused; 0: none
        std::vector<std::string> told;  // "name|namespace" as each object was when told
        bool BeforeRename(FbxObject& object) override {
            if (static_cast<int>(told.size()) + 1 == refuseAt) return false;
            told.push_back(std::string(object.GetName()) + "|" + object.GetNameSpace().Buffer());
            return true;
        }
    };
    const std::vector<const char*> names = {"ns:a", "keep", "ns:b", "BOX", "Box", "ns:b", "also"};
    for (int refuseAt : {0, 1, 3}) {
        SCOPED_TRACE(refuseAt);
        FbxManager* manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        FbxScene* scene = nullptr;
        std::vector<FbxNode*> nodes;
        ASSERT_NO_FATAL_FAILURE(MakeSceneOfNodes(manager, names, scene, nodes));
        std::vector<std::string> before;
        for (FbxNode* node : nodes) before.push_back(std::string(node->GetName()) + "|" + node->GetNameSpace().Buffer());
        Observer observer;
        observer.refuseAt = refuseAt;
        FbxSceneRenamer renamer(scene);
        renamer.SetObserver(&observer);
        renamer.ConfigureForMode(3);
        EXPECT_EQ(renamer.Stopped(), refuseAt != 0);
        std::vector<std::string> changed;  // the state before of each node that changed
        for (size_t i = 0; i < nodes.size(); ++i)
            if (before[i] != std::string(nodes[i]->GetName()) + "|" + nodes[i]->GetNameSpace().Buffer())
                changed.push_back(before[i]);
        if (refuseAt == 0) {
            // Each change is told, the first one of a node with its state before; nodes kept are not.
            EXPECT_EQ(changed, (std::vector<std::string>{"ns:a|", "ns:b|", "Box|", "ns:b|"}));
            ASSERT_GE(observer.told.size(), changed.size());
            for (const std::string& state : changed)
                EXPECT_NE(std::find(observer.told.begin(), observer.told.end(), state), observer.told.end()) << state;
            for (const std::string& state : observer.told) {
                EXPECT_EQ(state.find("keep"), std::string::npos);
                EXPECT_EQ(state.find("also"), std::string::npos);
            }
        } else {
            // Nothing changes past the refused change.
            EXPECT_EQ(observer.told.size(), static_cast<size_t>(refuseAt - 1));
            EXPECT_LE(changed.size(), observer.told.size());
        }
        manager->Destroy();
    }
}

TEST(NameClassGroupLists, ListEachGroupAsTheClassQueryDoesWithOrWithoutMemory) {
    FbxManager* manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
    FbxScene* scene = FbxScene::Create(manager, "");
    ASSERT_NE(scene, nullptr);
    // Groups interleaved in the scene's list, and an object of none.
    for (int i = 0; i < 3; ++i) {
        FbxNode* node = FbxNode::Create(scene, "n");
        ASSERT_TRUE(node && scene->GetRootNode()->AddChild(node));
        ASSERT_NE(FbxNull::Create(scene, "a"), nullptr);
        ASSERT_NE(FbxSurfaceMaterial::Create(scene, "m"), nullptr);
        ASSERT_NE(FbxTexture::Create(scene, "t"), nullptr);
        ASSERT_NE(FbxObject::Create(scene, "o"), nullptr);
    }
    const auto byQuery = [&](int group) {
        std::vector<FbxObject*> objects;
        const FbxCriteria criteria = FbxCriteria::ObjectType(FbxNameClassGroup(group));
        const FbxProperty& root = scene->GetRootProperty();
        for (int i = 0; i < root.GetSrcObjectCountByCriteria(criteria); ++i)
            objects.push_back(root.GetSrcObjectByCriteria(criteria, i));
        return objects;
    };
    std::vector<std::vector<FbxObject*>> expected;
    for (int group = 0; group < kFbxNameClassGroupCount; ++group) expected.push_back(byQuery(group));
    EXPECT_EQ(expected[0].size(), 4u);  // the root node too
    EXPECT_EQ(expected[1].size(), 3u);
    EXPECT_EQ(expected[4].size(), 3u);
    EXPECT_EQ(expected[5].size(), 3u);
    bool whole = false;
    for (long n = 1; n < 100 && !whole; ++n) {
        SCOPED_TRACE(n);
        testing::CountingAllocator counting;
        counting.FailAt(n);
        const FbxNameClassGroupLists lists(scene);
        whole = !counting.Injected();
        counting.FailAt(0);
        for (int group = 0; group < kFbxNameClassGroupCount; ++group) {
            std::vector<FbxObject*> listed;
            for (int i = 0; i < lists.GetCount(group); ++i) listed.push_back(lists.ObjectAt(group, i));
            EXPECT_EQ(listed, expected[group]) << group;
            EXPECT_EQ(lists.ObjectAt(group, lists.GetCount(group)), nullptr);
        }
        EXPECT_EQ(lists.GetCount(kFbxNameClassGroupCount), 0);
    }
    EXPECT_TRUE(whole);
    manager->Destroy();
}

TEST(NameClashStrategy, DecodingIgnoresMaskBitsBeyondTheName) {
    FbxNameClashStrategy strategy(true);
    strategy.SetReplaceInvalidChars(false);
    const struct {
        const char* encoded;
        const char* decoded;
    } cases[] = {
        {"ab_ncl2_lu4294967295", "AB"},
        {"AB_ncl2_ul7lu2147483648", "ab"},
        {"ab(12)_ncl1_3", "ab"},
        {"ab(x)_ncl1_3", "ab(x)_ncl1_3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        FbxObjectName record(c.encoded);
        EXPECT_EQ(strategy.Rename(&record), std::string(c.encoded) != c.decoded);
        EXPECT_STREQ(record.GetName(), c.decoded);
    }
    EXPECT_FALSE(strategy.Rename(nullptr));
}

// The renaming maps answer as the sorted text map they replace, including
// which of several equal names a lookup finds: names met again and again,
// in both letter cases, among others sorting before and after them.
// Both passes of an encoding remember every name of the scene. They do so
// in blocks: a record and an allocation of its own for each name made a
// pass over a large scene the allocator's, and the clashes come out as
// before (a clash of letter case in the first pass, an exact one in the
// second).
TEST(NameClashStrategy, EncodingRemembersNamesWithoutAnAllocationForEach) {
    constexpr int kNames = 4000;
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i) names.push_back("n" + std::to_string(1000 + i));
    names.push_back("N1000");
    names.push_back("n1001");
    std::vector<std::string> renamed, firstPass;
    long requests = 0;
    {
        testing::CountingAllocator counter;
        FbxNameClashStrategy strategy(false);
        FbxObjectName record;
        const long before = counter.Requests();
        for (const int pass : {2, 1}) {
            strategy.SetPass(pass);
            renamed.clear();
            for (const std::string& name : names) {
                record.SetBothNames(name.c_str());
                (void)strategy.Rename(&record);
                renamed.push_back(record.GetName());
            }
            if (pass == 2) firstPass = renamed;
        }
        requests = counter.Requests() - before;
    }
    EXPECT_LT(requests, kNames / 20);
    EXPECT_EQ(firstPass[kNames], "n1000_ncl2_lu1");
    EXPECT_EQ(firstPass[kNames + 1], "n1001");
    EXPECT_EQ(renamed[0], "n1000");
    EXPECT_EQ(renamed[kNames - 1], "n" + std::to_string(1000 + kNames - 1));
    EXPECT_EQ(renamed[kNames], "N1000");
    EXPECT_EQ(renamed[kNames + 1], "n1001_ncl1_1");
}

// A renaming pass clears its maps between its two walks and fills them
// again with as many names: the second walk finds the table and the blocks
// of the first, and asks the allocator for nothing. A table sized for the
// names at once grows no more while they come.
TEST(NameValueMap, FilledAgainAfterAClearTakesNoNewMemory) {
    const auto fill = [](FbxNameValueMap& names) {
        for (uintptr_t i = 1; i <= 5000; ++i)
            if (!names.Add(("n" + std::to_string(i)).c_str(), i)) return false;
        return names.Find("n4321") == 4321u && names.GetCount() == 5000;
    };
    testing::CountingAllocator counter;
    FbxNameValueMap names(true);
    ASSERT_TRUE(names.Reserve(5000));
    std::vector<long> requests;  // of each round
    for (int round = 0; round < 3; ++round) {
        const long before = counter.Requests();
        ASSERT_TRUE(fill(names)) << round;
        requests.push_back(counter.Requests() - before);
        names.Clear();
        EXPECT_EQ(names.Find("n4321"), 0u);
    }
    // The first round takes blocks for its entries, the table being there
    // already; the rounds after it take nothing.
    EXPECT_GT(requests[0], 0);
    EXPECT_EQ(requests[1], 0);
    EXPECT_EQ(requests[2], 0);
    FbxNameValueMap unreserved(true);
    const long before = counter.Requests();
    ASSERT_TRUE(fill(unreserved));
    EXPECT_GT(counter.Requests() - before, requests[0]) << "without the reservation the table grows on the way";
}

TEST(NameValueMap, FindsWhatASortedTextMapFinds) {
    const char* const stems[] = {"a", "A", "ab", "aB", "AB", "b", "n1", "n10", "N1", "z_ncl1_1", "", "m"};
    for (const bool caseSensitive : {true, false}) {
        FbxStringMap sorted;
        sorted.SetCaseSensitive(caseSensitive);
        FbxNameValueMap names(caseSensitive);
        uint32_t state = 12345;
        for (uintptr_t value = 1; value <= 1500; ++value) {
            state = state * 1103515245u + 12345u;
            std::string key = stems[(state >> 16) % (sizeof stems / sizeof *stems)];
            // One name in four is new, the others repeat a few stems.
            if ((state >> 8) % 4 == 0) key += std::to_string(value);
            ASSERT_EQ(sorted.Add(key.c_str(), value), value);
            ASSERT_TRUE(names.Add(key.c_str(), value));
            for (const char* probe : stems)
                ASSERT_EQ(names.Find(probe), sorted.Find(probe)) << probe << " after " << value;
            ASSERT_EQ(names.Find(key.c_str()), sorted.Find(key.c_str())) << key;
        }
        EXPECT_EQ(names.GetCount(), 1500);
        EXPECT_EQ(names.Find("absent"), 0u);
        EXPECT_FALSE(names.Add(nullptr, 1));
        names.Clear();
        EXPECT_EQ(names.GetCount(), 0);
        EXPECT_EQ(names.Find("a"), 0u);
    }
}

// A skin's clusters often share one name: each repeat of it is counted, and
// asks the allocator for nothing.
TEST(NameValueMap, RepeatsOfANameTakeNoMemoryEach) {
    testing::CountingAllocator counter;
    FbxNameValueMap names(true);
    ASSERT_TRUE(names.Add("Cluster", 1));
    ASSERT_TRUE(names.Add("Other", 2));
    ASSERT_TRUE(names.Add("Cluster", 3));
    const long before = counter.Requests();
    for (uintptr_t value = 4; value <= 10000; ++value) ASSERT_TRUE(names.Add("Cluster", value));
    // The third equal name builds the sorted index of the two keys, once.
    EXPECT_LE(counter.Requests() - before, 1);
    EXPECT_EQ(names.GetCount(), 10000);
    // The value found is the one a sorted map of the same names finds.
    FbxStringMap sorted;
    sorted.SetCaseSensitive(true);
    sorted.Add("Cluster", 1);
    sorted.Add("Other", 2);
    for (uintptr_t value = 3; value <= 10000; ++value) sorted.Add("Cluster", value);
    EXPECT_EQ(names.Find("Cluster"), sorted.Find("Cluster"));
    EXPECT_EQ(names.Find("Other"), 2u);
}

// A renaming pass looks up and adds every name of the scene; neither may
// cost more comparisons of names as the map fills, or a scene of many
// siblings renames in more than linear time.
TEST(NameValueMap, ComparesAFewNamesPerLookupWhateverItHolds) {
    for (const bool caseSensitive : {true, false}) {
        for (const int size : {1000, 32000}) {
            SCOPED_TRACE(std::to_string(size) + (caseSensitive ? " names, with case" : " names, without case"));
            FbxNameValueMap names(caseSensitive);
            const uint64_t start = names.GetComparisonCount();
            for (int i = 0; i < size; ++i) ASSERT_TRUE(names.Add(("Node" + std::to_string(i)).c_str(), i + 1));
            const uint64_t added = names.GetComparisonCount();
            for (int i = 0; i < size; ++i) {
                ASSERT_EQ(names.Find(("node" + std::to_string(i)).c_str()), caseSensitive ? 0u : uintptr_t(i + 1));
                ASSERT_EQ(names.Find(("Node" + std::to_string(i)).c_str()), uintptr_t(i + 1));
            }
            const uint64_t found = names.GetComparisonCount();
            // A new name is compared with none (or a rare other name of the
            // same hash); a name found with the one it equals.
            EXPECT_LE(added - start, uint64_t(size) / 100);
            EXPECT_LE(found - added, uint64_t(caseSensitive ? 1 : 2) * size + size / 100);
        }
    }
}

// A name met a third time is placed among its equals by how many names sort
// before it; counting them may not walk every such name, or a scene of many
// names each met three times renames in quadratic time. The sorted index is
// visited a few times the depth of a balanced tree per addition, at any size.
TEST(NameValueMap, PlacesANameMetAgainInStepsOfTheIndexDepth) {
    for (const int size : {1000, 32000}) {
        SCOPED_TRACE(size);
        int depth = 0;
        while ((1 << depth) < size) ++depth;
        FbxNameValueMap names(true);
        // The sorted text map inserts in linear time: only the small size
        // is compared with it.
        FbxStringMap sorted;
        sorted.SetCaseSensitive(true);
        const bool compare = size <= 1000;
        uintptr_t value = 0;
        // Every name three times, in an order unlike the names' own, so the
        // index takes keys before and after those it holds.
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < size; ++i) {
                const std::string key = "n" + std::to_string((i * 7919) % size);
                ASSERT_TRUE(names.Add(key.c_str(), ++value));
                if (compare) {
                    ASSERT_EQ(sorted.Add(key.c_str(), value), value);
                }
            }
        }
        EXPECT_LE(names.GetIndexStepCount(), uint64_t(size) * 3 * 2 * depth);
        // Which of the equal names a lookup finds is the sorted map's.
        for (int i = 0; compare && i < size; ++i) {
            const std::string key = "n" + std::to_string(i);
            ASSERT_EQ(names.Find(key.c_str()), sorted.Find(key.c_str())) << key;
        }
    }
}

// Without memory an addition leaves the map as it was, whichever allocation
// it needed: a new name's record, the table's growth, the list of a name met
// twice, its growth, the sorted index of a name met a third time.
TEST(NameValueMap, AnAdditionWithoutMemoryChangesNothing) {
    const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (int i = 0; i < 70; ++i) k.push_back("k" + std::to_string(i));  // past the first table
        for (int i = 0; i < 6; ++i) k.push_back("K1");                      // without case: met again and again
        for (int i = 0; i < 12; ++i) k.push_back("k" + std::to_string(i % 3));
        return k;
    }();
    for (long refuse = 1;; ++refuse) {
        SCOPED_TRACE(refuse);
        int refused = -1;
        bool injected = false;
        // After each addition, what its key finds and the count.
        std::vector<std::vector<uintptr_t>> seen(keys.size());
        std::vector<uintptr_t> last;  // what each key finds at the end
        {
            testing::CountingAllocator counter;
            {
                FbxNameValueMap names(false);
                counter.FailAt(refuse);
                for (size_t i = 0; i < keys.size(); ++i) {
                    if (!names.Add(keys[i].c_str(), i + 1)) {
                        ASSERT_EQ(refused, -1) << "one refusal fails one addition";
                        refused = static_cast<int>(i);
                    }
                    seen[i] = {names.Find(keys[i].c_str()), static_cast<uintptr_t>(names.GetCount())};
                }
                for (const std::string& probe : keys) last.push_back(names.Find(probe.c_str()));
                injected = counter.Injected();
            }
            EXPECT_EQ(counter.Live(), 0);
        }
        // A refusal only ever fails the addition that met it (a table that
        // cannot grow goes on with the one it has).
        EXPECT_TRUE(refused < 0 || injected);
        // The sorted text map of the names that were added.
        FbxStringMap sorted;
        sorted.SetCaseSensitive(false);
        for (size_t i = 0; i < keys.size(); ++i) {
            if (static_cast<int>(i) != refused) (void)sorted.Add(keys[i].c_str(), i + 1);
            const std::vector<uintptr_t> expected = {sorted.Find(keys[i].c_str()),
                                                     static_cast<uintptr_t>(sorted.GetCount())};
            ASSERT_EQ(seen[i], expected) << "after " << keys[i];
        }
        std::vector<uintptr_t> expected;
        for (const std::string& probe : keys) expected.push_back(sorted.Find(probe.c_str()));
        EXPECT_EQ(last, expected);
        if (!injected) break;
    }
}

TEST(UniqueNameStrategy, AppendsTheRepeatCountAndForgetsNamesItMade) {
    FbxUniqueNameStrategy strategy;
    const char* in[] = {"Mat", "Mat", "Mat1", "Mat"};
    const char* out[] = {"Mat", "Mat1", "Mat1", "Mat2"};
    const bool renamed[] = {false, true, false, true};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        FbxObjectName record(in[i]);
        EXPECT_EQ(strategy.Rename(&record), renamed[i]);
        EXPECT_STREQ(record.GetName(), out[i]);
    }
    FbxNameStrategy* clone = strategy.Clone();
    ASSERT_NE(clone, nullptr);
    FbxObjectName fresh("Mat");
    EXPECT_FALSE(clone->Rename(&fresh));
    FbxDestroyAndFree(clone);
    strategy.Clear();
    FbxObjectName again("Mat");
    EXPECT_FALSE(strategy.Rename(&again));
}

}  // namespace
}  // namespace orvan
