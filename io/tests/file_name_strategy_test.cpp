/*
 * Checks how names are made fit for a file and kept unique. Escaping turns characters into FBXASC
 * or FBXCHR codes and unescaping reverses it, either on single names or on random ones. The
 * strategy tests run names through an FbxFbx6NameStrategy, which remembers the names it has given
 * out until it is cleared, so the order of calls decides which object keeps its plain name. A last
 * test repeats both kinds of work while one allocation after another fails.
 */
#include "io/file_name_strategy.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/text_conversion.h"
#include "geometry/shape.h"
#include "io/name_strategy.h"
#include "nodes/node.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "shading/surface_material.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

TEST(NameEscape, EscapesWhatAFileCannotCarryAndDecodesItBack) {
    struct Case {
        const char* name;
        bool firstMustBeLetter;
        const char* allowed;
        bool byteMode;
        const char* escaped;  // null: nothing to escape
    };
    // Byte mode writes FBXASC and three decimal digits, so '1' (49) becomes FBXASC049. UTF-16 mode
    // writes FBXCHR and five hex digits, so U+00E9 becomes FBXCHR000E9. In UTF-16 mode a non-ASCII
    // letter passes in a letter-only first place but is escaped later in the name, as the row with
    // two of them shows.
    const Case cases[] = {
        {"1a1", true, "", true, "FBXASC049a1"},
        {"1a1", false, "", true, nullptr},
        {"a b ", false, "", true, "aFBXASC032bFBXASC032"},
        {"\xE9x", false, "", true, "FBXASC233x"},
        // An allowed byte passes later in the name, never at a letter-only first place.
        {"\xE9x\xE9", true, "\xE9", true, "FBXASC233x\xE9"},
        {"a_b", true, "_", true, nullptr},
        {"\xC3\xA9x\xC3\xA9", true, "", false, "\xC3\xA9xFBXCHR000E9"},
        {"\xD0\x96", true, "", false, nullptr},
        {"1 x", true, "", false, "FBXCHR00031FBXCHR00020x"},
        {"a-b", false, "-", false, nullptr},
        {"", true, "", true, nullptr},
        {"", true, "", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.byteMode ? " bytes" : " utf-16"));
        FbxString name(c.name);
        // The result tells whether the name was changed, so false must go with an untouched
        // buffer.
        EXPECT_EQ(FbxNameEscape(name, c.firstMustBeLetter, c.allowed, c.byteMode), c.escaped != nullptr);
        EXPECT_STREQ(name.Buffer(), c.escaped ? c.escaped : c.name);
        if (!c.escaped) continue;
        EXPECT_TRUE(FbxNameUnescape(name));
        EXPECT_STREQ(name.Buffer(), c.name);
    }
}

TEST(NameEscape, UnescapeDecodesOnePrefixAndLeavesCodesThatGiveNoCharacter) {
    // FBXASC takes precedence wherever it stands, and FBXCHR codes are decoded when no FBXASC is
    // present. Code 000 would end the string and 300 does not fit a byte, so both stay as text.
    // 0D83D and 0DE00 join into one character, while a lone 0D800 stays. The result reports that a
    // prefix was found, not that anything was decoded: "endFBXASC" gives true and is unchanged.
    const struct {
        const char* name;
        bool found;
        const char* decoded;
    } cases[] = {
        {"FBXASC065FBXCHR00042", true, "AFBXCHR00042"},
        {"FBXCHR00042FBXASC065", true, "FBXCHR00042A"},
        {"Box", false, "Box"},
        {"aFBXASC000bFBXASC300cFBXASC066", true, "aFBXASC000bFBXASC300cB"},
        {"FBXCHR00000FBXCHR0D800x", true, "FBXCHR00000FBXCHR0D800x"},
        {"FBXCHR0D83DFBXCHR0DE00", true, "\xF0\x9F\x98\x80"},
        {"endFBXASC06", true, "end\x06"},
        {"endFBXASC", true, "endFBXASC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FbxString name(c.name);
        EXPECT_EQ(FbxNameUnescape(name), c.found);
        EXPECT_STREQ(name.Buffer(), c.decoded);
    }
}

TEST(NameEscape, InvalidUtf8InUtf16ModeStaysAsItIs) {
    // 0xC3 needs a continuation byte but meets "(", and 0xFF never occurs in UTF-8. The space
    // would be escaped in a valid name, so this shows that the whole name is left alone.
    FbxString name("a\xC3(b \xFF");
    EXPECT_FALSE(FbxNameEscape(name, true, "", false));
    EXPECT_STREQ(name.Buffer(), "a\xC3(b \xFF");
}

TEST(NameEscape, RandomNamesSurviveEscapeAndUnescape) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(44);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const bool byteMode = round % 2 == 0;
        std::string text;
        if (byteMode) {
            // Zero is left out because it would end the name early.
            std::uniform_int_distribution<int> bytes(1, 255);
            for (int i = random() % 24 + 1; i > 0; --i) text += static_cast<char>(bytes(random));
        } else {
            std::vector<char16_t> units;
            std::uniform_int_distribution<int> bmp(1, 0xFFFF);
            for (int i = random() % 12 + 1; i > 0; --i) {
                const int unit = bmp(random);
                // A lone surrogate has no UTF-8 form, so such a draw becomes a full pair: 0xD841
                // gives 0xD841 and 0xDF08.
                if (unit >= 0xD800 && unit <= 0xDFFF) {
                    units.push_back(static_cast<char16_t>(0xD800 + (unit & 0x3FF)));
                    units.push_back(static_cast<char16_t>(0xDC00 + ((unit >> 3) & 0x3FF)));
                } else {
                    units.push_back(static_cast<char16_t>(unit));
                }
            }
            // FbxWideToUTF8 gets no length, so the units need a terminating zero.
            units.push_back(0);
            char* utf8 = nullptr;
            FbxWideToUTF8(units.data(), utf8);
            ASSERT_NE(utf8, nullptr);
            text = utf8;
            FbxFree(utf8);
        }
        FbxString name(text.c_str());
        (void)FbxNameEscape(name, round % 3 == 0, "_.", byteMode);
        for (const char* c = name.Buffer(); *c; ++c) {
            const unsigned char byte = static_cast<unsigned char>(*c);
            // Runs on even rounds not divisible by three, such as 2, 4 and 8, where the first
            // character has no letter rule. The test for byte < 0x80 keeps high bytes from passing
            // as letters in some locale.
            if (byteMode && round % 3 != 0) {
                ASSERT_TRUE(byte == '_' || byte == '.' || (byte < 0x80 && isalnum(byte))) << int(byte);
            }
        }
        (void)FbxNameUnescape(name);
        EXPECT_EQ(std::string(name.Buffer()), text);
    }
}

TEST(NameStripDoubleColonPrefix, KeepsThePartAfterTheFirstDoubleColonInAtMost255Bytes) {
    EXPECT_STREQ(FbxNameStripDoubleColonPrefix("Model::Arm::Hand"), "Arm::Hand");
    EXPECT_STREQ(FbxNameStripDoubleColonPrefix(FbxString("Hand")), "Hand");
    EXPECT_STREQ(FbxNameStripDoubleColonPrefix(nullptr), "");
    // The limit counts the part after the prefix: 255 of the 300 remain, where cutting the full
    // 304 bytes first would leave 251.
    const std::string longName = "NS::" + std::string(300, 'x');
    EXPECT_EQ(std::string(FbxNameStripDoubleColonPrefix(longName.c_str())), std::string(255, 'x'));
}

class Fbx6Names : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mScene = FbxScene::Create(mManager, "");
        ASSERT_NE(mScene, nullptr);
    }
    // Runs even when an assertion in SetUp has failed, hence the null check. The scene was created
    // through the manager and is not destroyed separately.
    void TearDown() override {
        if (mManager) mManager->Destroy();
    }
    FbxNode* Node(const char* name) {
        FbxNode* node = FbxNode::Create(mScene, name);
        EXPECT_NE(node, nullptr);
        return node;
    }
    FbxManager* mManager = nullptr;
    FbxScene* mScene = nullptr;
};

TEST_F(Fbx6Names, NamesAreUniqueAcrossEveryGroupAndShapesKeepTheirs) {
    FbxNode* boxes[] = {Node("Box"), Node("Box"), Node("Box")};
    FbxNode* spaced = Node("ns:Arm");
    FbxSurfaceMaterial* material = FbxSurfaceMaterial::Create(mScene, "Box");
    FbxShape* shapes[] = {FbxShape::Create(mScene, "Box"), FbxShape::Create(mScene, "Box")};
    ASSERT_TRUE(material && shapes[0] && shapes[1]);

    FbxFbx6NameStrategy strategy;
    EXPECT_TRUE(strategy.EncodeScene(mScene));
    // The first holder keeps the plain name and later ones draw from one running number, nodes
    // before the material: 1, 2, then 3.
    EXPECT_STREQ(boxes[0]->GetName(), "Box");
    EXPECT_STREQ(boxes[1]->GetName(), "Box_ncl1_1");
    EXPECT_STREQ(boxes[2]->GetName(), "Box_ncl1_2");
    EXPECT_STREQ(material->GetName(), "Box_ncl1_3");
    EXPECT_STREQ(spaced->GetName(), "ns:Arm");
    EXPECT_STREQ(spaced->GetNameSpace().Buffer(), "ns");
    for (FbxShape* shape : shapes) EXPECT_STREQ(shape->GetName(), "Box");

    // The names span the strategy's life; once cleared, Box is free again.
    FbxObjectName again("Box");
    EXPECT_TRUE(strategy.EncodeName(&again, false));
    EXPECT_STREQ(again.GetName(), "Box_ncl1_4");
    strategy.ClearNames();
    FbxObjectName fresh("Box");
    EXPECT_FALSE(strategy.EncodeName(&fresh, false));
    EXPECT_STREQ(fresh.GetName(), "Box");

    EXPECT_FALSE(strategy.EncodeScene(nullptr));
    EXPECT_FALSE(strategy.EncodeName(nullptr, false));
}

// The scene name is matched without regard to case, and its spelling is kept in front of the
// suffix.
TEST_F(Fbx6Names, ASceneNameAlwaysGetsTheProcessCounterWhichGrowsAcrossSaves) {
    int first = -1;
    for (int save = 0; save < 2; ++save) {
        SCOPED_TRACE(save);
        FbxFbx6NameStrategy strategy;
        FbxObjectName scene("sCeNe");
        EXPECT_TRUE(strategy.EncodeName(&scene, false));
        const std::string name = scene.GetName();
        // "sCeNe_ncl1_" is 11 characters long, so the number starts at offset 11. Asserting the
        // prefix first keeps stoi from throwing on other text.
        ASSERT_EQ(name.compare(0, 11, "sCeNe_ncl1_"), 0) << name;
        const int counter = std::stoi(name.substr(11));
        if (save == 1) {
            // Each save has its own strategy, so the number must live outside it. Comparing with
            // the previous save avoids relying on the absolute value, which earlier tests may have
            // moved. The skipped "Scene" below must not use up a number either.
            EXPECT_EQ(counter, first + 1);
        }
        first = counter;

        FbxObjectName skipped("Scene");
        EXPECT_FALSE(strategy.EncodeName(&skipped, true));
        EXPECT_STREQ(skipped.GetName(), "Scene");
    }
}

TEST(NameClashSuffix, AppendsTheTagAndTheNumber) {
    FbxString name("Mat");
    EXPECT_TRUE(FbxNameAppendClashSuffix(name, 12));
    EXPECT_STREQ(name.Buffer(), "Mat_ncl1_12");
}

}  // namespace
}  // namespace orvan

namespace orvan {
namespace {

// Every allocation of a strategy's life and of the escaping may fail: the
// run ends without a leak, and once nothing fails the names are right.
TEST(NameStrategiesUnderFailingAllocation, EndCleanlyAndThenSucceed) {
    bool succeeded = false;
    // Moves the failing request one further per round until a run finishes without reaching it.
    // The bound of 400 stops the loop if that never happens.
    for (long n = 1; n < 400 && !succeeded; ++n) {
        SCOPED_TRACE(n);
        std::string names;
        testing::CountingAllocator counting;
        const long before = counting.Live();
        counting.FailAt(n);
        {
            FbxFbx6NameStrategy fbx6;
            FbxNameClashStrategy clash(false);
            clash.SetPass(2);
            for (const char* in : {"Box", "box", "Box", "a b"}) {
                FbxObjectName a(in);
                (void)fbx6.EncodeName(&a, false);
                FbxObjectName b(in);
                (void)clash.Rename(&b);
                FbxString escaped(in);
                (void)FbxNameEscape(escaped, true, "", false);
                (void)FbxNameUnescape(escaped);
                names += std::string(a.GetName()) + "," + b.GetName() + "," + escaped.Buffer() + ";";
            }
        }
        // Measured after the inner block, when both strategies and all names are gone but the
        // counting allocator is still in place.
        EXPECT_EQ(counting.Live(), before);
        succeeded = !counting.Injected();
        if (succeeded) {
            // Each group holds the FBX 6 name, the clash name and the text after escaping and
            // unescaping. The two strategies disagree on repeats: "box" after "Box" is new to the
            // first but clashes for the second, while a second "Box" is numbered by the first and
            // kept by the second.
            EXPECT_EQ(names, "Box,Box,Box;box,Box_ncl2_ul1,box;Box_ncl1_1,Box,Box;a b,a_b,a b;");
        }
    }
    EXPECT_TRUE(succeeded);
}

}  // namespace
}  // namespace orvan
