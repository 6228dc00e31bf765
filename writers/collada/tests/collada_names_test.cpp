#include "writers/collada/collada_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "writers/collada/collada_elements.h"

namespace orvan {
namespace {

TEST(ColladaNames, HostNamesBecomeNamesWithoutColons) {
    const struct {
        const char* name;
        const char* written;
    } kCases[] = {
        {"My Scene", "My_Scene"},
        {"ns:plain", "ns_plain"},
        {"a b\tc", "a_b_c"},
        {"", "_"},
        {"1st", "_1st"},
        {"-x", "_-x"},
        {".x", "_.x"},
        {"?", "_"},
        {"box-lib.2_x", "box-lib.2_x"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},                            // a letter outside ASCII
        {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac"},  // ideographs
        {"a\xe2\x82\xac", "a_"},                                   // a currency sign, one character
        {"\xff\xfe", "__"},                                        // bytes outside UTF-8
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(ColladaNcName(c.name).Buffer(), c.written);
    }
}

// Claims in order, each with the name the table answers: a name clashes with
// a claimed one when either is the other or an id made from it.
TEST(ColladaNames, ClaimedNamesClashWithNoIdOfAnother) {
    constexpr ColladaNameKind kNode = ColladaNameKind::eNode, kElement = ColladaNameKind::eElement;
    constexpr ColladaNameKind kShape = ColladaNameKind::eShape, kTexture = ColladaNameKind::eTexture;
    const struct {
        const char* name;
        ColladaNameKind kind;
        const char* claimed;
    } kClaims[] = {
        {"box", kNode, "box"},
        {"box", kNode, "box_1"},     // equal
        {"box", kElement, "box_2"},  // a camera's id would be the node's
        {"box", kShape, "box_2"},    // its geometry would be the node's "box-lib",
                                     // but "box_2-lib" is no camera's
        {"box", kTexture, "box"},    // its image is "box-image": no clash
        {"box", kTexture, "box_1"},
        {"box-lib", kNode, "box-lib_1"},                 // the geometry of node "box"
        {"boxController", kElement, "boxController_1"},  // its skin controller
        {"box-POSITION-array", kNode, "box-POSITION-array_1"},
        {"box-UV12", kNode, "box-UV12_1"},  // a layer's source, any layer
        {"box-UV", kNode, "box-UV"},        // no layer: no id of "box"
        {"box-translate.X-intan-array", kNode, "box-translate.X-intan-array_1"},
        {"wood-fx", kNode, "wood-fx"},
        {"wood", kElement, "wood_1"},  // a material's effect would be "wood-fx"
        {"grain", kTexture, "grain"},
        {"grain-diffuse-Material", kElement, "grain-diffuse-Material_1"},  // the material made for it
        {"arm-left", kNode, "arm-left"},                                   // "-left" makes no id
        {"arm", kNode, "arm"},
        // A name that ends like a numbered id of a claimed name rules out
        // every number: a bare one serves.
        {"x", kNode, "x"},
        {"x-lib-morph-weights-animation-inputWeight_0", kNode, "x-lib-morph-weights-animation-inputWeight_0"},
        {"x-lib-morph-weights-animation-inputWeight_0", kNode, "_1"},
    };
    ColladaNameTable table;
    for (const auto& c : kClaims) {
        SCOPED_TRACE(c.name);
        FbxString claimed;
        ASSERT_TRUE(table.Claim(c.name, c.kind, claimed));
        EXPECT_STREQ(claimed.Buffer(), c.claimed);
        EXPECT_TRUE(table.Clashes(c.claimed, c.kind));
    }
}

// Checking a name against the claimed names and their stems finds every
// clash only when no suffix is another one behind a part that is not itself
// a suffix: were "-arm-fx" a suffix, "x" and "x-arm" would make the one id
// "x-arm-fx" while neither name is an id of the other.
TEST(ColladaNames, EverySuffixEndingInAnotherIsThatOneBehindASuffix) {
    std::vector<std::string> suffixes;
    ColladaNameTable::ForEachSuffix([&](const char* suffix) { suffixes.emplace_back(suffix); });
    ASSERT_GT(suffixes.size(), 200u);
    const auto listed = [&](const std::string& text) {
        for (const std::string& suffix : suffixes)
            if (suffix == text) return true;
        return false;
    };
    for (const std::string& x : suffixes)
        for (const std::string& y : suffixes) {
            if (x.size() <= y.size() || x.compare(x.size() - y.size(), y.size(), y) != 0) continue;
            EXPECT_TRUE(listed(x.substr(0, x.size() - y.size()))) << x << " ends with " << y;
        }
    EXPECT_EQ(ColladaNameTable::StemLength("n-UV12-array", "-UV#-array"), 1);
    EXPECT_EQ(ColladaNameTable::StemLength("n-UV-array", "-UV#-array"), -1);
    EXPECT_EQ(ColladaNameTable::StemLength("-lib", "-lib"), 0);
}

}  // namespace
}  // namespace orvan
