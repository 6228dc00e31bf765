/*
 * Checks that what the FBX 6 writer changes in the host's scene for a save is right while it
 * writes and gone afterwards. Tests of single changes build a Writer for one dialect, call
 * PreprocessScene, look at the scene, call PostprocessScene and look again. Whole saves go through
 * SaveText and compare scene dumps taken before and after. The version has to be set before the
 * preparation, because it decides which properties are hidden and what PostprocessScene answers.
 * Objects of sub-documents have a pair of calls of their own, CollectExternalObjects and
 * RestoreExternalObjects, which must be matched in the same way.
 */
#include "writers/fbx6/tests/fit_fixture.h"

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "caches/cache.h"
#include "geometry/blend_shape.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "geometry/mesh.h"
#include "geometry/skin.h"
#include "geometry/vertex_cache_deformer.h"
#include "nodes/cached_effect.h"
#include "nodes/light.h"
#include "nodes/node.h"
#include "object/data_type.h"
#include "scene/data_type_registry.h"
#include "scene/document.h"
#include "testing/counting_alloc.h"
#include "testing/save_check.h"
#include "testing/scene_dump.h"
#include "testing/time_warp_scene.h"
#include "writers/fbx7/writer_fbx7.h"

namespace orvan {
namespace {

class Fbx6Fitting : public testing::Fbx6SaveTest {
protected:
    /// A writer set up as Write sets it for `version`, for the fitting alone;
    /// `impl` its implementation.
    struct Writer {
        // The reference impl is taken from the finished writer, so writer has to stay declared
        // before it: members are initialised in the order of their declaration, not of this list.
        explicit Writer(Fbx6Fitting& test, const char* version)
            : writer(test.mManager, test.mExporter, 0, &test.Status()), impl(*writer.GetImpl()) {
            writer.SetFileExportVersion(FbxString(version));
            // Only the "v7" dialect turns both flags on. Tests that skip Write need them set here,
            // or that dialect would be prepared like plain FBX200900 and hide the properties it
            // should keep.
            impl.mPropertyTemplates = impl.mProperties70 = std::string(version) == "FBX200900v7";
        }
        FbxWriterFbx6 writer;
        FbxWriterFbx6Impl& impl;
    };

    // Hangs the light on a node of its own, "Spot" on "SpotNode", under the root. It returns a
    // value, so it can't use the ASSERT macros, which need a void function; after a failed EXPECT
    // the test runs on.
    FbxLight* AddSpot(const char* name) {
        FbxLight* light = FbxLight::Create(mScene, name);
        FbxNode* node = FbxNode::Create(mScene, (std::string(name) + "Node").c_str());
        EXPECT_TRUE(light && node && mScene->GetRootNode()->AddChild(node));
        node->SetNodeAttribute(light);
        return light;
    }
};

// The host's scene comes out of FBX 6 saves of every dialect (and of an FBX
// 7 save after them) as it went in: the fitting's changes, the user's own
// "HotSpot" and an unsavable blend shape included.
TEST_F(Fbx6Fitting, EverySaveGivesTheSceneBack) {
    // The loop compares two saves of the same scene as text, so the clock has to stand still
    // through all of them.
    testing::ScopedFixedClock clock;
    ASSERT_EQ(testing::BuildSaveCheckScene(*mScene), "");
    FbxLight* spot = AddSpot("Spot");
    // This takes the very name under which the fitting writes a light's inner angle. The values
    // differ, 12.5 here and 40 for InnerAngle, so it shows which of the two the property holds at
    // any moment.
    FbxProperty user = FbxProperty::CreateOnObject(spot, FbxDataTypeNumber, "HotSpot", "", true, nullptr);
    ASSERT_TRUE(user.IsValid());
    user.ModifyFlag(kFbxPropertyUserDefined, true);
    user.Set(12.5);
    spot->InnerAngle.Set(40.0);
    FbxBlendShape* hidden = FbxBlendShape::Create(mScene, "Hidden");
    ASSERT_NE(hidden, nullptr);
    hidden->SetObjectFlags(FbxObject::kSavable, false);
    (void)SaveText();  // the body's own lasting changes: materials joined, videos made
    // Taken after the first save on purpose: a dump from before it would report the lasting
    // changes as differences in every dialect.
    const std::vector<std::string> before = testing::DumpScene(*mScene);
    // Each dialect saves twice in a row. Equal texts show that the first save left nothing behind
    // that the second one picks up.
    for (const char* version : {"FBX201000", "FBX200611", "FBX200900v7", "FBX60_KL60", "FBX200900"}) {
        SCOPED_TRACE(version);
        const std::string first = SaveText(version);
        EXPECT_EQ(testing::DumpDifference(before, testing::DumpScene(*mScene)), std::vector<std::string>{});
        EXPECT_EQ(SaveText(version), first);
    }
    EXPECT_EQ(user.Get<double>(), 12.5);
    EXPECT_FALSE(hidden->GetObjectFlags(FbxObject::kSavable));

    // The FBX 7 preparation shares the same bookkeeping: the user's value
    // stays there too.
    FbxStatus status;
    FbxWriter7 writer7(mManager, mExporter, 0, &status);
    writer7.SetFileExportVersion(FbxString("FBX201200"));
    (void)writer7.PreprocessScene(*mScene);
    // Between the two calls the user's property carries the inner angle, 40. PostprocessScene has
    // to bring back 12.5 rather than remove the property, since it was there before.
    EXPECT_EQ(user.Get<double>(), 40.0);
    (void)writer7.PostprocessScene(*mScene);
    EXPECT_EQ(user.Get<double>(), 12.5);
    EXPECT_EQ(testing::DumpDifference(before, testing::DumpScene(*mScene)), std::vector<std::string>{});
}

TEST_F(Fbx6Fitting, AreaLightsAndSpotAnglesAreOlderForTheWriteOnly) {
    FbxLight* light = AddSpot("Area");
    testing::TimeWarpScene parts;
    ASSERT_EQ(testing::BuildTimeWarpScene(*mScene, parts), "");
    light->LightType.Set(eFbxLightArea);
    light->InnerAngle.Set(20.0);
    light->OuterAngle.Set(35.0);
    // The animation on InnerAngle is there to show that the older property is animated too, not
    // just given the value.
    FbxAnimCurveNode* node = parts.layer->CreateCurveNode(light->InnerAngle);
    FbxAnimCurve* curve = node ? node->CreateCurve(node->GetName(), 0) : nullptr;
    ASSERT_NE(curve, nullptr);
    Writer w(*this, "FBX201000");
    EXPECT_TRUE(w.writer.PreprocessScene(*mScene));
    // For the write the area light passes as a point light; the host's type comes back in
    // PostprocessScene.
    EXPECT_EQ(light->LightType.Get(), eFbxLightPoint);
    // The light had no such property before. The preparation makes "HotSpot" from InnerAngle, 20,
    // and "Cone angle" from OuterAngle, 35, and both must be gone again after the write.
    FbxProperty hotSpot = light->FindProperty("HotSpot");
    ASSERT_TRUE(hotSpot.IsValid());
    EXPECT_EQ(hotSpot.Get<double>(), 20.0);
    EXPECT_EQ(light->FindProperty("Cone angle").Get<double>(), 35.0);
    EXPECT_EQ(hotSpot.GetCurveByPropertyName(parts.layer, false), curve);  // shared, not copied
    // The newer property is hidden while its older twin stands in, so the angle isn't saved under
    // both names.
    EXPECT_TRUE(light->InnerAngle.GetFlag(kFbxPropertyNotSavable));
    EXPECT_FALSE(w.writer.PostprocessScene(*mScene));  // 201000 is not below 200900
    EXPECT_EQ(light->LightType.Get(), eFbxLightArea);
    EXPECT_FALSE(light->FindProperty("HotSpot").IsValid());
    EXPECT_FALSE(light->FindProperty("Cone angle").IsValid());
    // As the curve was shared with "HotSpot", removing that property must neither destroy the
    // curve nor detach it from InnerAngle.
    EXPECT_EQ(light->InnerAngle.GetCurveNode(parts.layer, false), node);
    EXPECT_EQ(node->GetCurve(0), curve);
    EXPECT_FALSE(light->InnerAngle.GetFlag(kFbxPropertyNotSavable));
}

TEST_F(Fbx6Fitting, NewerPropertiesAreHiddenByDialect) {
    FbxNode* node = AddNode("Holder");
    FbxLight* light = AddSpot("Lamp");
    // The order of the types matches names and the first four columns of hidden below; a new entry
    // has to go into all three at the same place.
    const FbxDataType* types[4] = {&FbxDataTypeLongLong, &FbxDataTypeVector2, &FbxDataTypeBlob,
                                   &FbxDataTypeCompound};
    const char* names[4] = {"Long", "Pair", "Bytes", "Group"};
    FbxProperty properties[5];
    for (int i = 0; i < 4; ++i) {
        properties[i] = FbxProperty::CreateOnObject(node, *types[i], names[i], "", true, nullptr);
        ASSERT_TRUE(properties[i].IsValid()) << names[i];
    }
    // The fifth slot is the light's built-in property, which no type rule covers; it is hidden
    // where the older angle properties replace it.
    properties[4] = light->InnerAngle;
    // Hidden (true) or kept, per type: LongLong, Vector2, Blob, Compound, "InnerAngle".
    const struct {
        const char* version;
        bool hidden[5];
    } kCases[] = {
        {"FBX201000", {false, false, false, false, true}},
        {"FBX200900", {true, false, false, false, true}},
        {"FBX60_KL60", {true, true, true, true, true}},
        {"FBX200900v7", {false, false, false, false, false}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.version);
        Writer w(*this, c.version);
        (void)w.writer.PreprocessScene(*mScene);
        // In the FBX200900 row, for example, slots 0 and 4 must be flagged, the LongLong and
        // InnerAngle, and the other three not.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(properties[i].GetFlag(kFbxPropertyNotSavable), c.hidden[i]) << i;
        (void)w.writer.PostprocessScene(*mScene);
        // Clean flags after each round also keep the rows independent: FBX60_KL60 hides all five,
        // and the next row expects none hidden.
        for (int i = 0; i < 5; ++i) EXPECT_FALSE(properties[i].GetFlag(kFbxPropertyNotSavable)) << i;
    }
    // A property the host hid stays hidden.
    properties[0].ModifyFlag(kFbxPropertyNotSavable, true);
    Writer w(*this, "FBX201000");
    (void)w.writer.PreprocessScene(*mScene);
    (void)w.writer.PostprocessScene(*mScene);
    // FBX201000 doesn't hide a LongLong by itself, so this flag is the host's alone and the
    // clean-up must not clear it.
    EXPECT_TRUE(properties[0].GetFlag(kFbxPropertyNotSavable));
}

TEST_F(Fbx6Fitting, TheFileNamesAreMadeForTheWriteAndTheHostKeepsItsOwn) {
    FbxMesh* mesh = FbxMesh::Create(mScene, "");
    FbxNode* arm = AddNode("Arm");
    ASSERT_NE(mesh, nullptr);
    arm->SetNodeAttribute(mesh);
    FbxSkin* skin = FbxSkin::Create(mScene, "");
    ASSERT_TRUE(skin && mesh->AddDeformer(skin) >= 0);
    // The name "Scene" is enough to get a clash suffix during the write, though the test adds no
    // second object called that.
    FbxNode* sceneNamed = AddNode("Scene");
    std::string during[2];
    for (int save = 0; save < 2; ++save) {
        Writer w(*this, "");
        w.writer.SetFileExportVersion(FbxString("FBX201000"));
        (void)w.writer.PreprocessScene(*mScene);
        // An unnamed skin is named after the node that holds its mesh, "Skin " and then "Arm".
        EXPECT_EQ(std::string(skin->GetName()), "Skin Arm");
        EXPECT_EQ(std::string(mesh->GetName()), "Arm_ncl1_1");  // the node took "Arm" first
        // Copied into a string at once, because PostprocessScene gives the node its old name back.
        during[save] = sceneNamed->GetName();
        (void)w.writer.PostprocessScene(*mScene);
        EXPECT_STREQ(mesh->GetName(), "");
        EXPECT_STREQ(skin->GetName(), "");
        EXPECT_STREQ(sceneNamed->GetName(), "Scene");
    }
    // The clash counter of "Scene" runs on over the process's saves.
    ASSERT_EQ(during[0].rfind("Scene_ncl1_", 0), 0u) << during[0];
    ASSERT_EQ(during[1].rfind("Scene_ncl1_", 0), 0u) << during[1];
    // "Scene_ncl1_" has 11 characters, so substr(11) leaves the counter: "Scene_ncl1_7" would have
    // to be followed by "Scene_ncl1_8". Only the step of one is checked, since earlier saves in
    // the same process move the start.
    EXPECT_EQ(std::stoi(during[1].substr(11)), std::stoi(during[0].substr(11)) + 1);
}

TEST_F(Fbx6Fitting, PostProcessingAnswersWhetherTheVersionIsBelow2009) {
    // The pairs cover the limit itself, as 200900 doesn't count as below, and a name that is no
    // version, which does.
    for (const auto& [version, below] : {std::pair<const char*, bool>{"FBX201000", false}, {"FBX200611", true},
                                         {"FBX200900", false}, {"NotAVersion", true}}) {
        SCOPED_TRACE(version);
        Writer w(*this, version);
        EXPECT_TRUE(w.writer.PreprocessScene(*mScene));
        EXPECT_EQ(w.writer.PostprocessScene(*mScene), below);
    }
}

// A cache that only cached effects use is left out for the write; one that
// a vertex-cache deformer also uses is written.
TEST_F(Fbx6Fitting, CachesOfEffectsAloneAreLeftOut) {
    FbxBindCacheClasses();  // the model cannot reach the cache folder by itself
    FbxCache* effectsOnly = FbxCache::Create(mScene, "EffectsOnly");
    FbxCache* deformed = FbxCache::Create(mScene, "Deformed");
    FbxCachedEffect* effect = FbxCachedEffect::Create(mScene, "Effect");
    FbxCachedEffect* other = FbxCachedEffect::Create(mScene, "Other");
    FbxVertexCacheDeformer* deformer = FbxVertexCacheDeformer::Create(mScene, "Deformer");
    ASSERT_TRUE(effectsOnly && deformed && effect && other && deformer);
    effect->SetCache(effectsOnly, 0);
    other->SetCache(deformed, 0);
    deformer->SetCache(deformed);
    Writer w(*this, "FBX201000");
    EXPECT_TRUE(w.writer.PreprocessScene(*mScene));
    // The cache is left out by clearing its savable flag, not by taking it out of the scene, so
    // setting the flag again is the whole undo.
    EXPECT_FALSE(effectsOnly->GetObjectFlags(FbxObject::kSavable));
    EXPECT_TRUE(deformed->GetObjectFlags(FbxObject::kSavable));
    (void)w.writer.PostprocessScene(*mScene);
    EXPECT_TRUE(effectsOnly->GetObjectFlags(FbxObject::kSavable));
}

TEST_F(Fbx6Fitting, SubDocumentObjectsAreLentUnderTheirPath) {
    FbxDocument* props = FbxDocument::Create(mScene, "Props");
    ASSERT_NE(props, nullptr);
    FbxDocument* inner = FbxDocument::Create(props, "Inner");
    // Two nodes called "Cube" live in different documents. Once both are lent to the scene, only
    // the path in front, "Props::" or "Props::Inner::", keeps them apart.
    FbxNode* cube = FbxNode::Create(props, "Cube");
    FbxNode* deep = FbxNode::Create(inner, "Cube");
    FbxNode* other = FbxNode::Create(props, "Other");
    ASSERT_TRUE(inner && cube && deep && other);
    const std::vector<std::string> before = testing::DumpScene(*mScene);
    Writer w(*this, "FBX201000");
    w.impl.CollectExternalObjects(mScene, true);
    EXPECT_STREQ(cube->GetName(), "Props::Cube");
    EXPECT_STREQ(deep->GetName(), "Props::Inner::Cube");
    EXPECT_STREQ(inner->GetName(), "Props::Inner");
    // While lent, an object names the scene as its document, whatever depth it came from.
    EXPECT_EQ(cube->GetDocument(), mScene);
    EXPECT_EQ(deep->GetDocument(), mScene);
    w.impl.RestoreExternalObjects(mScene);
    EXPECT_STREQ(cube->GetName(), "Cube");
    EXPECT_STREQ(deep->GetName(), "Cube");
    EXPECT_EQ(cube->GetDocument(), props);
    // Each object goes back to its direct owner: deep returns to inner, not to the outer props.
    EXPECT_EQ(deep->GetDocument(), inner);
    EXPECT_EQ(testing::DumpDifference(before, testing::DumpScene(*mScene)), std::vector<std::string>{});
    // A whole save lends and gives back the same way, and joins each object
    // lent to the document it came from.
    const std::string text = SaveText("FBX201000");
    EXPECT_EQ(testing::DumpDifference(before, testing::DumpScene(*mScene)), std::vector<std::string>{});
    std::vector<std::string> documentLinks;
    // Cuts out each link from its match to the end of the line, then searches on from one
    // character later so that the same match isn't found again.
    for (size_t at = text.find("Connect: \"OD\""); at != std::string::npos; at = text.find("Connect: \"OD\"", at + 1))
        documentLinks.push_back(text.substr(at, text.find('\n', at) - at));
    // The order is part of the check: the content of the inner document comes first, then that of
    // Props with Other before Cube, the reverse of their creation, and the inner document last.
    // Props itself gets no such line.
    EXPECT_EQ(documentLinks, (std::vector<std::string>{
                                 "Connect: \"OD\", \"Model::Props::Inner::Cube\", \"Document::Props::Inner\"",
                                 "Connect: \"OD\", \"Model::Props::Other\", \"Document::Props\"",
                                 "Connect: \"OD\", \"Model::Props::Cube\", \"Document::Props\"",
                                 "Connect: \"OD\", \"Document::Props::Inner\", \"Document::Props\"",
                             }));
}

}  // namespace
}  // namespace orvan
