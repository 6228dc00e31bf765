/*
 * Creates lights through a manager and compares the text of their property tables with one golden
 * file. The first test dumps two lights in a row, since the second is served from class values
 * that already exist. The second test runs one fixed creation sequence for five light types and
 * asks which properties moved off the golden values. Each test gets a fresh manager, so class
 * values built in one test cannot reach another.
 */
#include "nodes/light.h"

#include <gtest/gtest.h>

#include "core/string_list.h"
#include "nodes/tests/property_dump.h"
#include "scene/manager.h"

namespace orvan {
namespace {

class LightTest : public ::testing::Test {
protected:
    void SetUp() override { mManager = FbxManager::Create(); }
    void TearDown() override { mManager->Destroy(); }
    FbxManager* mManager = nullptr;
};

TEST_F(LightTest, PropertyTableMatchesGoldenForClassDefaultsAndLaterLights) {
    const std::string golden = testing::ReadGolden("light_properties.txt");
    // An empty golden text ends the test here, before any table is compared with it.
    ASSERT_FALSE(golden.empty());
    FbxLight* first = FbxLight::Create(mManager, "first");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(testing::DumpProperties(*first), golden);
    // A later light reads the class defaults built by the first one.
    FbxLight* second = FbxLight::Create(mManager, "second");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(testing::DumpProperties(*second), golden);
    EXPECT_EQ(second->GetAttributeType(), eFbxAttributeLight);
    FbxStringList flags;
    second->GetTypeFlags(flags);
    ASSERT_EQ(flags.GetCount(), 1);
    EXPECT_STREQ(flags.GetStringAt(0), "Light");
    EXPECT_STREQ(second->GetTypeName(), "Light");
}

// The light creation of the C interface: type, colour, intensity, the decay
// rule, shadows and lighting, in that order.
FbxLight* CreateLightAsTheInterfaceDoes(FbxManager* manager, int type) {
    FbxLight* light = FbxLight::Create(manager, "light");
    if (!light) return nullptr;
    light->LightType.Set(type);
    FbxDouble3 rgb;
    rgb.Set(0.25, 0.5, 0.75);
    light->Color.Set(rgb);
    light->Intensity.Set(42.0);
    // A directional light skips this step and so stays at the default decay of 0, which is why its
    // case expects 0 and lists no DecayType.
    if (type != eFbxLightDirectional) light->DecayType.Set(eFbxLightDecayQuadratic);
    light->CastShadows.Set(true);
    light->CastLightOnObject.Set(false);
    return light;
}

TEST_F(LightTest, InterfaceCreationKeepsTheDecayOfEachLightType) {
    const std::string golden = testing::ReadGolden("light_properties.txt");
    const struct {
        // The point case sets LightType as well, but to the value it already has by default, so
        // LightType is missing from its list of changed names.
        int type;
        int decay;
        const char* changed;  // every property the sequence moved off its default
    } kCases[] = {{eFbxLightPoint, 2, "Color,CastLightOnObject,Intensity,DecayType,CastShadows"},
                  {eFbxLightDirectional, 0, "Color,LightType,CastLightOnObject,Intensity,CastShadows"},
                  {eFbxLightSpot, 2, "Color,LightType,CastLightOnObject,Intensity,DecayType,CastShadows"},
                  {eFbxLightArea, 2, "Color,LightType,CastLightOnObject,Intensity,DecayType,CastShadows"},
                  {eFbxLightVolume, 2, "Color,LightType,CastLightOnObject,Intensity,DecayType,CastShadows"}};
    // Each case builds its own light, so values set for one type cannot show up as changes of the
    // next.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        FbxLight* light = CreateLightAsTheInterfaceDoes(mManager, c.type);
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(testing::ChangedProperties(testing::DumpProperties(*light), golden), c.changed);
        EXPECT_EQ(light->LightType.Get(), c.type);
        EXPECT_EQ(light->DecayType.Get(), c.decay);
        const FbxDouble3 rgb = light->Color.Get();
        // These values have exact binary forms, so plain equality is enough.
        EXPECT_EQ(rgb[0], 0.25);
        EXPECT_EQ(rgb[2], 0.75);
        EXPECT_EQ(light->Intensity.Get(), 42.0);
        EXPECT_TRUE(light->CastShadows.Get());
        EXPECT_FALSE(light->CastLightOnObject.Get());
        EXPECT_EQ(light->DecayStart.Get(), 0.0);
    }
}

TEST_F(LightTest, ShadowTextureIsOnlyATextureSource) {
    FbxLight* light = FbxLight::Create(mManager, "light");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetShadowTexture(), nullptr);
    FbxObject* plain = FbxObject::Create(mManager, "not a texture");
    ASSERT_NE(plain, nullptr);
    // A connected source that is no texture must not come back as the shadow texture.
    ASSERT_TRUE(light->GetRootProperty().ConnectSrcObject(plain));
    EXPECT_EQ(light->GetShadowTexture(), nullptr);
    EXPECT_FALSE(light->SetShadowTexture(nullptr));
}

}  // namespace
}  // namespace orvan
