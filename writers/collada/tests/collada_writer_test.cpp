#include "writers/collada/collada_writer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "animation/curves/anim_curve.h"
#include "core/affine_matrix.h"
#include "core/fbx_time.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/layer.h"
#include "geometry/mesh.h"
#include "geometry/nurbs.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "io/exporter.h"
#include "io/io_plugin_registry.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "nodes/camera.h"
#include "nodes/global_settings.h"
#include "nodes/light.h"
#include "nodes/node.h"
#include "nodes/null.h"
#include "nodes/skeleton.h"
#include "object/criteria.h"
#include "object/value_types.h"
#include "scene/display_layer.h"
#include "scene/document.h"
#include "scene/document_info.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "scene/user_notification.h"
#include "shading/file_texture.h"
#include "shading/surface_phong.h"
#include "testing/anim_scene.h"
#include "testing/collada_schema.h"
#include "testing/comma_locale.h"
#include "testing/counting_alloc.h"
#include "testing/fbx_binary_reader.h"
#include "testing/file_limit.h"
#include "testing/golden_files.h"
#include "testing/hand_transform.h"
#include "testing/run_command.h"
#include "testing/scene_dump.h"
#include "testing/scratch_files.h"
#include "testing/surface_scene.h"
#include "writers/collada/collada_names.h"
#include "writers/collada/tests/collada_fixture.h"

namespace orvan {
namespace {

using testing::AnimateChannel;

using testing::ColladaWriterTest;
using testing::Count;
using testing::D3;
using testing::Element;
using testing::ScopedFixedDate;

// The scene of the golden document: nulls and joints with every kind of
// transform element, a display layer, a COLLADA_ID, a namespaced name, a
// camera, a light, a mesh and the scene's ambient light, some of it animated.
class ColladaNodeSceneTest : public ColladaWriterTest {
protected:
    void BuildNodeScene();
};

void ColladaNodeSceneTest::BuildNodeScene() {
    FbxScene* scene = mScene;
    FbxAnimLayer* layer = mLayer;
    const auto add = [this](const char* name, FbxNodeAttribute* attribute, FbxNode* parent) {
        return AddNode(name, attribute, parent);
    };
    FbxDocumentInfo* info = scene->GetDocumentInfo();
    ASSERT_NE(info, nullptr);
    info->mAuthor = "A & B";
    info->mComment = "<first> take";
    info->mTitle = "walk";
    scene->GetGlobalSettings()->SetAmbientColor(FbxColor(0.25, 0.25, 0.25));

    FbxNode* n = add("n", FbxNull::Create(scene, "nAttribute"), nullptr);
    n->LclTranslation.Set(D3(1.0, 2.0, 3.0));
    n->LclRotation.Set(D3(0.0, 45.0, 0.0));
    ASSERT_NE(AnimateChannel(layer, n->LclTranslation, 0, {{0.0, 1.0}, {1.0, 11.0}}), nullptr);
    // One key is no animation Collada can carry.
    ASSERT_NE(AnimateChannel(layer, n->LclTranslation, 1, {{0.5, 2.0}}), nullptr);
    FbxAnimCurve* step = AnimateChannel(layer, n->LclScaling, 2, {{0.0, 1.0}, {0.5, 2.0}});
    ASSERT_NE(step, nullptr);
    step->KeySetInterpolation(0, kKFCurveInterpolationConstant);
    FbxDisplayLayer* display = FbxDisplayLayer::Create(scene, "front");
    ASSERT_TRUE(display && display->AddMember(n));
    FbxProperty id = FbxProperty::CreateOnObject(n, FbxDataTypeKString, "COLLADA_ID", "", false, nullptr);
    ASSERT_TRUE(id.IsValid() && id.Set(FbxString("n-id")));

    FbxNode* joint = add("joint", FbxSkeleton::Create(scene, "jointAttribute"), n);
    joint->LclRotation.Set(D3(10.0, 20.0, 30.0));
    joint->LclScaling.Set(D3(2.0, 2.0, 2.0));
    joint->SetRotationOrder(eFbxSourcePivot, eEulerZYX);
    joint->SetPreRotation(eFbxSourcePivot, FbxVector4(0.0, 0.0, 90.0, 0.0));
    joint->SetRotationPivot(eFbxSourcePivot, FbxVector4(0.0, 1.0, 0.0, 0.0));
    joint->SetGeometricTranslation(eFbxSourcePivot, FbxVector4(0.0, 0.0, 1.0, 0.0));

    add("ns:plain", nullptr, nullptr);
    FbxCamera* camera = FbxCamera::Create(scene, "camShape");
    ASSERT_NE(camera, nullptr);
    add("cam", camera, nullptr);
    FbxLight* light = FbxLight::Create(scene, "lampShape");
    ASSERT_NE(light, nullptr);
    add("lamp", light, nullptr);
    FbxMesh* mesh = FbxMesh::Create(scene, "boxMesh");
    ASSERT_NE(mesh, nullptr);
    add("box", mesh, nullptr);
}

TEST_F(ColladaNodeSceneTest, MatchesItsGoldenDocument) {
    ScopedFixedDate date;
    SetSingleMatrix(false);
    ASSERT_NO_FATAL_FAILURE(BuildNodeScene());
    const std::string text = Save();
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    testing::MaybeRegenerateGolden("node_scene.dae", bytes);
    EXPECT_EQ(testing::HexDiff(testing::ReadGolden("node_scene.dae"), bytes), "");
    // The same scene gives the same bytes, whatever addresses it lives at.
    EXPECT_EQ(Save(), text);

    // What the golden file shows, said once more in words.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.find("<author>A &amp; B</author>"), std::string::npos);
    EXPECT_NE(text.find("<comments>&lt;first&gt; take</comments>"), std::string::npos);
    EXPECT_NE(text.find("<unit meter=\"0.010000\" name=\"centimeter\"/>"), std::string::npos);
    EXPECT_NE(text.find("<created>2015-03-09T14:05:07Z</created>"), std::string::npos);
    EXPECT_NE(text.find("<node name=\"n\" id=\"n-id\" layer=\"front\" sid=\"n\">"), std::string::npos);
    // Euler XYZ drops the zero angles; any other order keeps all three.
    EXPECT_NE(text.find("<rotate sid=\"rotateY\">0 1 0 45.000000</rotate>"), std::string::npos);
    EXPECT_EQ(text.find("<rotate sid=\"rotateX\">1 0 0 0.000000</rotate>"), std::string::npos);
    EXPECT_NE(text.find("<rotate sid=\"rotateX\">1 0 0 10.000000</rotate>"), std::string::npos);
    EXPECT_NE(text.find("<node id=\"joint-Pivot\" name=\"joint-Pivot\" type=\"JOINT\">"), std::string::npos);
    EXPECT_NE(text.find("<node name=\"ns_plain\" id=\"ns_plain\" sid=\"ns_plain\">"), std::string::npos);
    // Only the two-key channels are animations, aimed at the node by its id;
    // the node's own animation would hold nothing and is left out.
    EXPECT_EQ(text.find("n-anim"), std::string::npos);
    EXPECT_NE(text.find("<channel source=\"#n-translate.X\" target=\"n-id/translate.X\"/>"),
              std::string::npos);
    EXPECT_EQ(text.find("translate.Y"), std::string::npos);
    EXPECT_NE(text.find("STEP LINEAR"), std::string::npos);
    // A node's extra follows its children.
    const std::string node = Element(text, "<node name=\"n\"", "node");
    EXPECT_LT(node.find("<node name=\"joint\""), node.rfind("<extra>"));
    EXPECT_NE(text.find("<instance_light url=\"#SceneAmbient\"/>"), std::string::npos);

    // The scene got its names back.
    EXPECT_NE(mScene->FindNodeByName("ns:plain"), nullptr);
}

// A scene of every content the writer writes, triangulated as by default: a
// cube with normals, a UV set
// and a textured Phong material, skinned to two joints; a second cube
// skinned to one joint and, with `morph`, morphed by one shape; a camera
// and a spot light.
class ColladaContentTest : public ColladaWriterTest {
protected:
    void SetUp() override {
        ColladaWriterTest::SetUp();
        SetSingleMatrix(false);
    }
    void BuildContentScene(bool morph = true);
    // A cluster of `skin` linked to `joint`, bound at `bind`, with the
    // weights by point.
    void AddCluster(FbxSkin* skin, FbxNode* joint, const FbxVector4& bind, const std::vector<double>& weights) {
        FbxCluster* cluster = FbxCluster::Create(mScene, "");
        ASSERT_TRUE(cluster && skin->AddCluster(cluster));
        cluster->SetLinkMode(FbxCluster::eTotalOne);
        cluster->SetLink(joint);
        FbxAffineMatrix link;
        link.SetT(bind);
        cluster->SetTransformLinkMatrix(link);
        for (size_t point = 0; point < weights.size(); ++point)
            if (weights[point] > 0.0) cluster->AddControlPointIndex(static_cast<int>(point), weights[point]);
    }
};

void ColladaContentTest::BuildContentScene(bool morph) {
    FbxMesh* box = AddCube("box", true);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(AddFaceUVs(box, 0, "map"), nullptr);
    FbxSurfacePhong* wood = FbxSurfacePhong::Create(mScene, "wood");
    FbxFileTexture* grain = FbxFileTexture::Create(mScene, "grain");
    ASSERT_TRUE(wood && grain && box->GetNode(0)->AddMaterial(wood) >= 0 && grain->SetFileName("/maps/grain.png"));
    ASSERT_TRUE(wood->Diffuse.ConnectSrcObject(grain));
    ASSERT_NE(SetMaterialIndices(box, FbxLayerElement::eAllSame, {0}), nullptr);

    // The lower points follow the hip, the upper ones share it with the knee.
    FbxNode* hip = AddNode("hip", FbxSkeleton::Create(mScene, "hipJoint"));
    FbxNode* knee = AddNode("knee", FbxSkeleton::Create(mScene, "kneeJoint"), hip);
    ASSERT_TRUE(hip && knee);
    knee->LclTranslation.Set(D3(0.0, 1.0, 0.0));
    FbxSkin* skin = FbxSkin::Create(mScene, "skin");
    ASSERT_TRUE(skin && box->AddDeformer(skin) >= 0);
    std::vector<double> hipWeights, kneeWeights;
    for (int point = 0; point < 8; ++point) {
        const bool upper = box->GetControlPointAt(point)[1] > 0.0;
        hipWeights.push_back(upper ? 0.5 : 1.0);
        kneeWeights.push_back(upper ? 0.5 : 0.0);
    }
    ASSERT_NO_FATAL_FAILURE(AddCluster(skin, hip, FbxVector4(), hipWeights));
    ASSERT_NO_FATAL_FAILURE(AddCluster(skin, knee, FbxVector4(0.0, 1.0, 0.0, 0.0), kneeWeights));

    // The morphed cube's target is the base grown twice.
    FbxMesh* face = AddCube("face");
    ASSERT_NE(face, nullptr);
    if (morph) {
        FbxBlendShapeChannel* smile = AddMorph(face);
        ASSERT_NE(smile, nullptr);
        (void)smile->DeformPercent.Set(25.0);
        FbxShape* shape = smile->GetTargetShape(0);
        ASSERT_TRUE(shape->InitControlPoints(8));
        for (int point = 0; point < 8; ++point) {
            const FbxVector4 base = face->GetControlPointAt(point);
            (void)shape->SetControlPointAt(FbxVector4(base[0] * 2.0, base[1] * 2.0, base[2] * 2.0, 1.0), point);
        }
    }
    FbxSkin* faceSkin = FbxSkin::Create(mScene, "faceSkin");
    ASSERT_TRUE(faceSkin && face->AddDeformer(faceSkin) >= 0);
    ASSERT_NO_FATAL_FAILURE(AddCluster(faceSkin, knee, FbxVector4(0.0, 1.0, 0.0, 0.0), std::vector<double>(8, 1.0)));

    FbxCamera* camera = FbxCamera::Create(mScene, "camShape");
    FbxLight* lamp = FbxLight::Create(mScene, "lampShape");
    ASSERT_TRUE(camera && lamp);
    lamp->LightType.Set(eFbxLightSpot);
    AddNode("cam", camera)->LclTranslation.Set(D3(0.0, 0.0, 10.0));
    AddNode("lamp", lamp);
}

#if !defined(_WIN32)
// A command's standard output and error, and its exit status.
std::string RunCommand(const std::string& command, int& status) {
    return testing::RunCommand(command + " 2>&1", status);
}

bool Installed(const std::string& check) {
    int status = 0;
    (void)RunCommand(check, status);
    return status == 0;
}

// Runs `script` on `file` with the first interpreter that has Debian's
// Collada module (it is not on the path of every interpreter); false when
// none has it. The script itself finds out: an interpreter that is missing
// or lacks the module is passed over (an interpreter starts in about half a
// second, a sizeable part of these tests).
bool RunColladaModule(const std::string& script, const std::string& file, std::string& out, int& status) {
    testing::ScratchTree tree;
    if (!tree.Ok() || !tree.Write("read.py", script)) {
        out = "the script could not be written";
        status = -1;
        return true;
    }
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        out = RunCommand(std::string(python) + " '" + tree.At("read.py") + "' '" + file + "'", status);
        if (status == 127 || (status != 0 && out.find("No module named 'collada'") != std::string::npos))
            continue;
        return true;
    }
    return false;
}

// The schema check every suite runs over its documents: the golden files
// pass it, and it refuses a document with an element the schema does not
// have, a blank in an id or an id given twice.
TEST(ColladaSchemaCheck, PassesTheGoldenFilesAndRefusesBrokenDocuments) {
    if (const std::string missing = testing::ColladaSchemaUnavailable(); !missing.empty())
        GTEST_SKIP() << missing;
    const std::string golden = ORVAN_TEST_GOLDEN_DIR;
    const std::string good = testing::ScratchTree::ReadAbsolute(golden + "/node_scene.dae");
    // The golden text with every `from` made `to`.
    const auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        EXPECT_NE(text.find(from), std::string::npos) << from;
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    const struct {
        const char* name;
        std::string text;
        const char* complaint;
    } kCases[] = {
        {"bare.dae",
         "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\"><foo/></COLLADA>",
         "element foo: Schemas validity error"},
        {"element.dae", replaced("up_axis>", "upaxis>"), "element upaxis: Schemas validity error"},
        {"blank.dae", replaced("id=\"joint\"", "id=\"a joint\""),
         "'a joint' is not a valid value of the atomic type 'xs:ID'"},
        {"twice.dae", replaced("id=\"joint\"", "id=\"n-id\""),
         "'n-id' is not a valid value of the atomic type 'xs:ID'"},
    };
    // One run over all, as the suites do: each file is judged on its own.
    testing::ScratchTree tree;
    ASSERT_TRUE(tree.Ok());
    std::vector<std::string> files = {golden + "/node_scene.dae", golden + "/cube_scene.dae"};
    for (const auto& c : kCases) {
        ASSERT_TRUE(tree.Write(c.name, c.text));
        files.push_back(tree.At(c.name));
    }
    const std::string errors = testing::ColladaSchemaErrors(files);
    EXPECT_EQ(errors.find(golden), std::string::npos) << errors;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A line of the file's own ("<file>:<line>: ...") holds the complaint.
        bool complained = false;
        std::istringstream lines(errors);
        for (std::string line; std::getline(lines, line);)
            complained = complained || (line.rfind(tree.At(c.name) + ":", 0) == 0 &&
                                        line.find(c.complaint) != std::string::npos);
        EXPECT_TRUE(complained) << errors;
        EXPECT_NE(errors.find(tree.At(c.name) + " fails to validate"), std::string::npos) << errors;
    }
}

// pycollada opens the golden document of the node hierarchy: the asset, the
// nodes by their ids, a transform and the animations.
TEST_F(ColladaWriterTest, PyColladaReadsTheNodeDocument) {
    const std::string golden = std::string(ORVAN_TEST_GOLDEN_DIR) + "/node_scene.dae";
    const std::string script =
        "import collada,sys\n"
        "d=collada.Collada(sys.argv[1])\n"
        "print(d.assetInfo.upaxis, d.assetInfo.unitmeter, d.assetInfo.contributors[0].author)\n"
        "print([str(n.id) for n in d.scene.nodes])\n"
        "print('translation', [round(float(x), 4) for x in d.scene.nodes[0].matrix[:3, 3]])\n"
        "print('animations', len(d.animations), 'errors', len(d.errors))\n";
    std::string out;
    int status = 0;
    if (!RunColladaModule(script, golden, out, status)) GTEST_SKIP() << "python3-collada is not installed";
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out,
              "Y_UP 0.01 A & B\n"
              "['n-id', 'ns_plain', 'cam', 'lamp', 'box', 'None']\n"
              "translation [1.0, 2.0, 3.0]\n"
              "animations 2 errors 0\n");
    if (Installed("command -v assimp >/dev/null")) {
        out = RunCommand("assimp info '" + golden + "'", status);
        EXPECT_EQ(status, 0) << out;
        // The joint and its pivot child under the node of the COLLADA_ID.
        EXPECT_NE(out.find("n-id\n"), std::string::npos) << out;
        EXPECT_NE(out.find("joint-Pivot\n"), std::string::npos) << out;
    }
}

// pycollada reads a document of every content with the counts the scene
// has: the meshes' triangles and points, each material's effect with its
// texture's image, the skin's joints and weights, the morph's target with
// its weight and points, the camera and the light.
TEST_F(ColladaContentTest, PyColladaReadsEveryContent) {
    ASSERT_NO_FATAL_FAILURE(BuildContentScene());
    (void)Save();
    // The module reads a skin only over a geometry: the face's skin, over
    // its morph, is the one thing it leaves out, with these two errors.
    const std::string script =
        "import collada,sys\n"
        "e=collada.common\n"
        "d=collada.Collada(sys.argv[1],ignore=[e.DaeBrokenRefError])\n"
        "print('errors', sorted(str(x) for x in d.errors))\n"
        "print('geometries', [(g.id, [len(p) for p in g.primitives], len(g.primitives[0].vertex)) "
        "for g in d.geometries])\n"
        "print('materials', sorted((m.id, m.effect.id, m.effect.diffuse.sampler.surface.image.path "
        "if isinstance(m.effect.diffuse, collada.material.Map) else None) for m in d.materials))\n"
        "skin=[c for c in d.controllers if isinstance(c, collada.controller.Skin)][0]\n"
        "sums=set(round(float(sum(skin.weights[w] for w in skin.weight_index[v])), 4) "
        "for v in range(len(skin.weight_index)))\n"
        "print('skin', skin.id, [str(j[0]) for j in skin.weight_joints.data], len(skin.weight_index), "
        "sorted(sums))\n"
        "morph=[c for c in d.controllers if isinstance(c, collada.controller.Morph)][0]\n"
        "print('morph', morph.id, morph.source_geometry.id, [(t.id, round(float(w), 4), "
        "len(t.primitives[0].vertex), "
        "[round(float(x), 4) for x in t.primitives[0].vertex[0]]) for t, w in morph.target_list])\n"
        "print('cameras', [c.id for c in d.cameras], 'lights', [(l.id, type(l).__name__) for l in "
        "d.lights])\n";
    std::string out;
    int status = 0;
    if (!RunColladaModule(script, mPath, out, status)) GTEST_SKIP() << "python3-collada is not installed";
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out,
              "errors ['DaeBrokenRefError: Controller #faceController not found in library', "
              "'DaeBrokenRefError: Source geometry for skin node not found']\n"
              "geometries [('box-lib', [12, 12], 8), ('face-lib', [12], 8), ('smileShape-lib', [12], 8)]\n"
              "materials [('grain-diffuse-Material', 'grain-diffuse-Material-fx', 'file:///maps/grain.png'), "
              "('wood', 'wood-fx', None)]\n"
              "skin boxController ['hip', 'knee'] 8 [1.0]\n"
              "morph face-lib-morph face-lib [('smileShape-lib', 0.25, 8, [-2.0, -2.0, 2.0])]\n"
              "cameras ['camShape'] lights [('lampShape', 'SpotLight')]\n");
}

// assimp reads the scene without its morph, which it refuses ("Unable to
// resolve library reference" for any document holding a morph controller).
TEST_F(ColladaContentTest, AssimpReadsTheSceneWithoutItsMorph) {
    if (!Installed("command -v assimp >/dev/null")) GTEST_SKIP() << "assimp (assimp-utils) is not installed";
    ASSERT_NO_FATAL_FAILURE(BuildContentScene(false));
    (void)Save();
    int status = 0;
    const std::string out = RunCommand("assimp info '" + mPath + "'", status);
    EXPECT_EQ(status, 0) << out;
    // The box's two primitives, the face; two joints each for the box's
    // meshes, one for the face; the box's twelve triangles twice over (the
    // texture's primitive lists every polygon too) and the face's twelve.
    for (const char* line :
         {"Meshes:             3\n", "Materials:          2\n", "Cameras:            1\n",
          "Lights:             1\n", "Bones:              5\n", "Faces:              36\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
}
#endif

// Host names no id can hold, and names whose ids would meet: every id is an
// XML name without a colon and unique (the first name met keeps its name,
// nodes before the scene, the ids a host gave, cameras and lights, materials,
// textures and shapes), every reference finds its element, and the scene
// keeps its names.
TEST_F(ColladaWriterTest, NamesBecomeUniqueIdsAndReferencesFollow) {
    SetSingleMatrix(false);
    mScene->SetName("My Scene");
    AddNode("Cam", FbxCamera::Create(mScene, "Cam"));
    FbxLight* sun = FbxLight::Create(mScene, "Sun");
    ASSERT_NE(sun, nullptr);
    sun->LightType.Set(eFbxLightDirectional);
    AddNode("Sun", sun);
    FbxMesh* arm = AddCube("left arm");
    AddCube("twin");
    AddCube("twin");
    AddNode("box-lib");
    AddCube("box");
    ASSERT_TRUE(arm);
    // A material named as nodes are, and a texture named as the material.
    FbxSurfacePhong* material = FbxSurfacePhong::Create(mScene, "twin");
    FbxFileTexture* texture = FbxFileTexture::Create(mScene, "twin");
    ASSERT_TRUE(material && texture && texture->SetFileName("/maps/twin.png"));
    ASSERT_TRUE(material->Diffuse.ConnectSrcObject(texture));
    ASSERT_GE(arm->GetNode(0)->AddMaterial(material), 0);
    ASSERT_NE(AddFaceUVs(arm, 0, "map"), nullptr);
    ASSERT_NE(SetMaterialIndices(arm, FbxLayerElement::eAllSame, {0}), nullptr);
    // A shape named as its node, and a display layer with a blank.
    FbxBlendShapeChannel* channel = AddMorph(arm);
    ASSERT_NE(channel, nullptr);
    FbxShape* shape = channel->GetTargetShape(0);
    shape->SetName("left arm");
    ASSERT_TRUE(shape->InitControlPoints(8));
    FbxDisplayLayer* layer = FbxDisplayLayer::Create(mScene, "front layer");
    ASSERT_TRUE(layer && layer->AddMember(arm->GetNode(0)));
    // An animated node whose id, given by the host, is taken by a node.
    FbxNode* first = AddNode("1st");
    FbxProperty id = FbxProperty::CreateOnObject(first, FbxDataTypeKString, "COLLADA_ID", "", false, nullptr);
    ASSERT_TRUE(id.IsValid() && id.Set(FbxString("Sun")));
    ASSERT_NE(AnimateChannel(mLayer, first->LclTranslation, 0, {{0.0, 1.0}, {1.0, 2.0}}), nullptr);
    const std::vector<std::string> before = testing::DumpScene(*mScene);
    const std::string text = Save();

    for (const char* part :
         {"<visual_scene id=\"My_Scene\" name=\"My_Scene\">", "<instance_visual_scene url=\"#My_Scene\"/>",
          "<node name=\"Cam\" id=\"Cam\" sid=\"Cam\">", "<instance_camera url=\"#Cam_1\"/>",
          "<camera id=\"Cam_1\" name=\"Cam_1\">", "<instance_light url=\"#Sun_2\"/>",
          "<light id=\"Sun_2\" name=\"Sun_2\">",
          "<node name=\"left_arm\" id=\"left_arm\" layer=\"front_layer\" sid=\"left_arm\">",
          // Two nodes of one name: the scene's renaming of clashes tells them apart.
          "<node name=\"twin\" id=\"twin\" sid=\"twin\">", "<node name=\"twin_ncl1_1\" id=\"twin_ncl1_1\"",
          "<node name=\"box-lib\" id=\"box-lib\" sid=\"box-lib\">",
          "<node name=\"box_1\" id=\"box_1\" sid=\"box_1\">", "<instance_geometry url=\"#box_1-lib\"/>",
          "<instance_controller url=\"#left_arm-lib-morph\">",
          "<instance_material symbol=\"twin_1\" target=\"#twin_1\"/>",
          "<material id=\"twin_1\" name=\"twin_1\">", "<instance_effect url=\"#twin_1-fx\"/>",
          "<image id=\"twin-image\" name=\"twin\">",
          "<texture texture=\"twin-image-sampler\" texcoord=\"CHANNEL0\">",
          "<IDREF_array id=\"left_arm-lib-morph-targets-array\" count=\"1\">\n left_arm_1-lib</IDREF_array>",
          "<geometry id=\"left_arm_1-lib\" name=\"left_arm_1Mesh\">",
          "<node name=\"_1st\" id=\"Sun_1\" sid=\"_1st\">", "target=\"Sun_1/translate.X\"/>"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
    // Only the record of the document's path stays.
    for (const std::string& line : testing::DumpDifference(before, testing::DumpScene(*mScene)))
        EXPECT_NE(line.find("DocumentUrl "), std::string::npos) << line;
    EXPECT_STREQ(mScene->GetName(), "My Scene");

#if !defined(_WIN32)
    if (testing::ColladaSchemaUnavailable().empty()) {
        EXPECT_EQ(testing::ColladaSchemaErrors({mPath}), "");
    }
    // Every reference resolves as pycollada reads them.
    const std::string script =
        "import collada,sys\n"
        "d=collada.Collada(sys.argv[1])\n"
        "print('errors', [str(x) for x in d.errors])\n"
        "print(d.scene.id, [(n.id, [type(c).__name__ for c in n.children if type(c).__name__ != "
        "'ExtraNode']) "
        "for n in d.scene.nodes])\n"
        "print([c.id for c in d.cameras], [l.id for l in d.lights], [m.id for m in d.materials], "
        "[(t.id, round(float(w), 2)) for c in d.controllers for t, w in c.target_list])\n";
    std::string out;
    int status = 0;
    if (RunColladaModule(script, mPath, out, status)) {
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(
            out,
            "errors []\n"
            "My_Scene [('Cam', ['CameraNode']), ('Sun', ['LightNode']), ('left_arm', ['ControllerNode']), "
            "('twin', ['GeometryNode']), ('twin_ncl1_1', ['GeometryNode']), ('box-lib', []), ('box_1', "
            "['GeometryNode']), ('Sun_1', [])]\n"
            "['Cam_1'] ['Sun_2'] ['twin_1', 'twin-diffuse-Material'] [('left_arm_1-lib', 0.0)]\n");
    }
#endif
}

// The writer's ids are names of the scene's objects followed by the suffixes
// the name table judges clashes by: a new kind of id the table did not know
// would let two ids meet.
TEST_F(ColladaContentTest, EveryIdIsANameAndASuffixTheNameTableKnows) {
    ASSERT_NO_FATAL_FAILURE(BuildContentScene());
    FbxNode* lamp = mScene->FindNodeByName("lamp");
    FbxNode* cam = mScene->FindNodeByName("cam");
    FbxNode* face = mScene->FindNodeByName("face");
    ASSERT_TRUE(lamp && cam && face);
    FbxLight* light = lamp->GetLight();
    for (FbxProperty* property :
         {static_cast<FbxProperty*>(&light->Intensity), static_cast<FbxProperty*>(&light->OuterAngle)})
        ASSERT_NE(AnimateChannel(mLayer, *property, 0, {{0.0, 40.0}, {1.0, 50.0}}), nullptr);
    for (int c = 0; c < 3; ++c)
        ASSERT_NE(AnimateChannel(mLayer, light->Color, c, {{0.0, 1.0}, {1.0, 0.5}}), nullptr);
    FbxCamera* camera = cam->GetCamera();
    for (FbxProperty* property :
         {static_cast<FbxProperty*>(&camera->FieldOfView), static_cast<FbxProperty*>(&camera->FieldOfViewX),
          static_cast<FbxProperty*>(&camera->FieldOfViewY)})
        ASSERT_NE(AnimateChannel(mLayer, *property, 0, {{0.0, 40.0}, {1.0, 50.0}}), nullptr);
    ASSERT_NE(AnimateChannel(mLayer, cam->Visibility, 0, {{0.0, 1.0}, {1.0, 0.0}}), nullptr);
    FbxMesh* mesh = face->GetMesh();
    FbxBlendShape* morph = static_cast<FbxBlendShape*>(mesh->GetDeformer(0, FbxDeformer::eBlendShape));
    ASSERT_NE(AnimateChannel(mLayer, morph->GetChannel(0)->DeformPercent, 0, {{0.0, 0.0}, {1.0, 100.0}}),
              nullptr);
    for (FbxNode* node : {lamp, cam, face})
        for (FbxProperty* property :
             {static_cast<FbxProperty*>(&node->LclTranslation), static_cast<FbxProperty*>(&node->LclRotation),
              static_cast<FbxProperty*>(&node->LclScaling)})
            for (int c = 0; c < 3; ++c)
                ASSERT_NE(AnimateChannel(mLayer, *property, c, {{0.0, 1.0}, {1.0, 2.0}}), nullptr);
    FbxNode* pivoted = mScene->FindNodeByName("hip");
    pivoted->SetGeometricTranslation(eFbxSourcePivot, FbxVector4(0.0, 1.0, 0.0, 0.0));

    std::vector<std::string> names = {"SceneAmbient", mScene->GetName()};
    for (int i = 0; i < mScene->GetMemberCount(); ++i) names.emplace_back(mScene->GetMember(i)->GetName());
    std::vector<std::string> suffixes;
    ColladaNameTable::ForEachSuffix([&](const char* suffix) { suffixes.emplace_back(suffix); });
    const auto named = [&](const std::string& text) {
        for (const std::string& name : names)
            if (name == text) return true;
        return false;
    };
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single);
        SetSingleMatrix(single);
        const std::string text = Save();
        size_t ids = 0;
        for (size_t at = text.find(" id=\""); at != std::string::npos; at = text.find(" id=\"", at + 1)) {
            const size_t start = at + 5;
            const std::string found = text.substr(start, text.find('"', start) - start);
            ++ids;
            bool known = named(found);
            for (size_t k = 0; !known && k < suffixes.size(); ++k) {
                const int stem = ColladaNameTable::StemLength(found.c_str(), suffixes[k].c_str());
                known = stem > 0 && named(found.substr(0, static_cast<size_t>(stem)));
            }
            EXPECT_TRUE(known) << found;
        }
        EXPECT_GT(ids, single ? 100u : 200u);
    }
}

TEST_F(ColladaWriterTest, SingleMatrixSamplesOncePerFrame) {
    SetSingleMatrix(true);
    FbxNode* node = AddNode("n");
    node->LclTranslation.Set(D3(1.0, 2.0, 3.0));
    ASSERT_NE(AnimateChannel(mLayer, node->LclTranslation, 0, {{0.0, 1.0}, {1.0, 11.0}}), nullptr);
    const struct {
        double frameRate;
        int samples;
    } kCases[] = {{30.0, 31}, {10.0, 11},         {0.0, 31},
                  {-5.0, 31}, {std::nan(""), 31}, {std::numeric_limits<double>::infinity(), 31}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.frameRate);
        ASSERT_TRUE(mSettings->GetProperty(collada_option::kFrameRate).Set(c.frameRate));
        const std::string text = Save();
        const std::string input =
            "<float_array id=\"n-Matrix-animation-input-array\" count=\"" + std::to_string(c.samples) + "\">";
        EXPECT_NE(text.find(input), std::string::npos);
        EXPECT_NE(text.find("count=\"" + std::to_string(16 * c.samples) + "\""), std::string::npos);
        EXPECT_EQ(Count(text, "LINEAR"), static_cast<size_t>(c.samples));
        // The translation is in the fourth column, the last sample at x = 11.
        EXPECT_NE(
            text.find("<matrix sid=\"matrix\">1.000000 0.000000 0.000000 1.000000 0.000000 1.000000 "
                      "0.000000 2.000000 0.000000 0.000000 1.000000 3.000000 0.000000 0.000000 0.000000 "
                      "1.000000</matrix>"),
            std::string::npos);
        EXPECT_NE(text.find("1.000000 0.000000 0.000000 11.000000"), std::string::npos);
        EXPECT_NE(text.find("<channel source=\"#n-Matrix-animation-transform\" target=\"n/matrix\"/>"),
                  std::string::npos);
    }
    // A rate that makes more samples than a document can count fails the save.
    ASSERT_TRUE(mSettings->GetProperty(collada_option::kFrameRate).Set(1e12));
    EXPECT_FALSE(Export(mScene, mPath));
    EXPECT_EQ(mError, "File not written");
}

// The product of a node's transform elements, or its matrix, in the kit's
// form; `found` counts the elements read.
FbxAffineMatrix NodeTransform(const std::string& node, int& found) {
    FbxAffineMatrix product;
    found = 0;
    for (size_t at = node.find('<'); at != std::string::npos; at = node.find('<', at + 1)) {
        const size_t nameEnd = node.find_first_of(" />", at + 1);
        const std::string kind = node.substr(at + 1, nameEnd - at - 1);
        if (kind != "translate" && kind != "rotate" && kind != "scale" && kind != "matrix") continue;
        const size_t textStart = node.find('>', at) + 1;
        std::istringstream in(node.substr(textStart, node.find('<', textStart) - textStart));
        std::vector<double> v;
        for (double x; in >> x;) v.push_back(x);
        ++found;
        FbxAffineMatrix m;
        if (kind == "translate" && v.size() == 3) {
            m = testing::HandTranslate(FbxVector4(v[0], v[1], v[2], 0.0));
        } else if (kind == "scale" && v.size() == 3) {
            m = testing::HandScale(FbxVector4(v[0], v[1], v[2], 0.0));
        } else if (kind == "rotate" && v.size() == 4) {
            m = testing::HandAboutAxis(v[0] != 0.0 ? 0 : v[1] != 0.0 ? 1 : 2, v[3]);
        } else if (kind == "matrix" && v.size() == 16) {
            for (int k = 0; k < 16; ++k) m[k % 4][k / 4] = v[k];
        } else {
            ADD_FAILURE() << "unexpected " << kind << " of " << v.size() << " values";
        }
        product = product.Multiply(m);
    }
    return product;
}

// A reader that multiplies out the transform elements gets what the single
// matrix says, which is what the kit evaluates: pivots, offsets, pre- and
// post-rotations and the turn of cameras and lights included.
TEST_F(ColladaWriterTest, TheTransformChainAndTheSingleMatrixAgree) {
    FbxNode* n = AddNode("n");
    n->LclTranslation.Set(D3(1.0, 2.0, 3.0));
    n->LclRotation.Set(D3(10.0, 20.0, 30.0));
    n->LclScaling.Set(D3(2.0, 3.0, 4.0));
    n->SetRotationOrder(eFbxSourcePivot, eEulerYZX);
    n->SetRotationOffset(eFbxSourcePivot, FbxVector4(0.5, 0.0, 0.0, 0.0));
    n->SetRotationPivot(eFbxSourcePivot, FbxVector4(0.0, 1.0, 0.0, 0.0));
    n->SetPreRotation(eFbxSourcePivot, FbxVector4(15.0, 0.0, 5.0, 0.0));
    n->SetPostRotation(eFbxSourcePivot, FbxVector4(0.0, 30.0, 10.0, 0.0));
    n->SetScalingOffset(eFbxSourcePivot, FbxVector4(0.0, 0.0, 0.25, 0.0));
    n->SetScalingPivot(eFbxSourcePivot, FbxVector4(1.0, 0.0, 0.0, 0.0));
    n->SetRotationActive(true);
    FbxNode* camera = AddNode("cam", FbxCamera::Create(mScene, "camShape"));
    camera->LclTranslation.Set(D3(0.0, 0.0, 5.0));
    FbxLight* sun = FbxLight::Create(mScene, "sunShape");
    ASSERT_NE(sun, nullptr);
    sun->LightType.Set(eFbxLightDirectional);
    AddNode("sun", sun)->LclRotation.Set(D3(0.0, 0.0, 45.0));

    SetSingleMatrix(false);
    const std::string chain = Save();
    SetSingleMatrix(true);
    const std::string matrix = Save();
    for (const char* name : {"n", "cam", "sun"}) {
        SCOPED_TRACE(name);
        const std::string start = std::string("<node name=\"") + name + "\"";
        int chainElements = 0, matrixElements = 0;
        const FbxAffineMatrix a = NodeTransform(Element(chain, start, "node"), chainElements);
        const FbxAffineMatrix b = NodeTransform(Element(matrix, start, "node"), matrixElements);
        EXPECT_GE(chainElements, 1);
        EXPECT_EQ(matrixElements, 1);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(a[r][c], b[r][c], 1e-5) << r << "," << c;
    }
    // The camera looks down -Z in the document, down X in the scene.
    int found = 0;
    const FbxVector4 look = NodeTransform(Element(chain, "<node name=\"cam\"", "node"), found)
                                .MultT(FbxVector4(0.0, 0.0, -1.0, 1.0));
    EXPECT_NEAR(look[0], 1.0, 1e-6);
    EXPECT_NEAR(look[2], 5.0, 1e-6);
    EXPECT_TRUE(camera->GetPostRotation(eFbxSourcePivot).Equals(FbxVector4()));
    EXPECT_FALSE(camera->GetRotationActive());
}

TEST_F(ColladaWriterTest, AttributeChannelsAimAtTheLibraryElements) {
    SetSingleMatrix(false);
    StartNotes();
    FbxLight* light = FbxLight::Create(mScene, "lampShape");
    ASSERT_NE(light, nullptr);
    AddNode("L", light);
    ASSERT_NE(AnimateChannel(mLayer, light->Intensity, 0, {{0.0, 150.0}, {1.0, 50.0}}), nullptr);
    ASSERT_NE(AnimateChannel(mLayer, light->Color, 0, {{0.0, 1.0}, {1.0, 0.5}}), nullptr);

    FbxCamera* camera = FbxCamera::Create(mScene, "camShape");
    ASSERT_NE(camera, nullptr);
    AddNode("C", camera);
    ASSERT_TRUE(camera->SetApertureMode(FbxCamera::eFocalLength));
    ASSERT_NE(AnimateChannel(mLayer, camera->FocalLength, 0, {{0.0, 35.0}, {1.0, 50.0}}), nullptr);

    // A static mesh whose blend-shape weight alone is animated.
    FbxMesh* mesh = FbxMesh::Create(mScene, "MMesh");
    ASSERT_NE(mesh, nullptr);
    AddNode("M", mesh);
    FbxBlendShapeChannel* channel = AddMorph(mesh);
    ASSERT_NE(channel, nullptr);
    ASSERT_NE(AnimateChannel(mLayer, channel->DeformPercent, 0, {{0.0, 0.0}, {1.0, 100.0}}), nullptr);

    const std::string text = Save();
    // Intensity is a percentage in the scene and a factor in Collada.
    EXPECT_NE(text.find("<channel source=\"#L-lib-intensity-animation\" target=\"L-lib/intensity\"/>"),
              std::string::npos);
    EXPECT_NE(text.find("\n\n1.500000 0.500000</float_array>"), std::string::npos);
    EXPECT_NE(text.find("target=\"L-lib/color.R\""), std::string::npos);
    EXPECT_NE(text.find("\n\n1.000000 0.500000</float_array>"), std::string::npos);
    EXPECT_NE(text.find("target=\"C-lib/yfov\""), std::string::npos);
    EXPECT_NE(text.find("<channel source=\"#M-lib-morph-weights-animationWeight_0_0\" "
                        "target=\"M-lib-morph-weights(Weight_0_0)\"/>"),
              std::string::npos);
    EXPECT_NE(text.find("\n\n0.000000 1.000000</float_array>"), std::string::npos);
    EXPECT_NE(Notes().find("Warning: Camera Focal Length converted to Field Of View\n"), std::string::npos);
    // The field of view follows the lens: wider at 35 mm than at 50 mm.
    const std::string fov =
        Element(text, "<float_array id=\"C-lib-yfov-animation-output-array\"", "float_array");
    double first = 0.0, last = 0.0;
    ASSERT_EQ(std::sscanf(fov.c_str() + fov.find(">\n\n") + 3, "%lf %lf", &first, &last), 2) << fov;
    EXPECT_NEAR(first, camera->ComputeFieldOfView(35.0), 1e-4);
    EXPECT_NEAR(last, camera->ComputeFieldOfView(50.0), 1e-4);
    EXPECT_GT(first, last);
}

// A skinned mesh is placed by its controller; a morphed one keeps its
// transform and instances its morph controller.
TEST_F(ColladaWriterTest, DeformedMeshesInstanceTheirControllers) {
    FbxMesh* skinned = FbxMesh::Create(mScene, "skinMesh");
    FbxSkin* skin = FbxSkin::Create(mScene, "skin");
    FbxCluster* cluster = FbxCluster::Create(mScene, "cluster");
    ASSERT_TRUE(skinned && skin && cluster && skin->AddCluster(cluster));
    ASSERT_GE(skinned->AddDeformer(skin), 0);
    AddNode("S", skinned)->LclTranslation.Set(D3(1.0, 2.0, 3.0));
    FbxMesh* morphed = FbxMesh::Create(mScene, "morphMesh");
    ASSERT_NE(AddMorph(morphed), nullptr);
    AddNode("M", morphed)->LclTranslation.Set(D3(1.0, 2.0, 3.0));
    for (bool single : {false, true}) {
        SCOPED_TRACE(single);
        SetSingleMatrix(single);
        const std::string text = Save();
        const std::string s = Element(text, "<node name=\"S\"", "node");
        EXPECT_EQ(s.find("<translate"), std::string::npos) << s;
        EXPECT_EQ(s.find("<matrix"), std::string::npos) << s;
        EXPECT_NE(s.find("<instance_controller url=\"#SController\"/>"), std::string::npos) << s;
        const std::string m = Element(text, "<node name=\"M\"", "node");
        EXPECT_NE(m.find(single ? "<matrix" : "<translate"), std::string::npos) << m;
        EXPECT_NE(m.find("<instance_controller url=\"#M-lib-morph\"/>"), std::string::npos) << m;
    }
}

// A patch is written as its sampled triangles (13 x 13 points: 4 steps a
// span), skinned and morphed through the copies the sampling made, and placed
// by its skin controller; the NURBS surface, a kind Collada has no element
// for, keeps its node only. (The save check sees the scene come out as it
// went in.)
TEST_F(ColladaWriterTest, APatchIsWrittenAsItsTriangles) {
    StartNotes();
    testing::SurfaceScene surfaces;
    ASSERT_TRUE(testing::MakeSurfaceScene(mManager, surfaces));
    surfaces.patchNode->LclTranslation.Set(D3(0.0, 0.0, 5.0));
    ASSERT_TRUE(Export(surfaces.scene, mPath)) << mError;
    const std::string text = testing::ScratchTree::ReadAbsolute(mPath);
    EXPECT_EQ(Notes(),
              "Warning: Nurbs and Patches not supported by COLLADA. Node Patch will be triangulated.\n"
              "Warning: Unknown geometry. Node Nurbs will lose its geometric information. The node transforms will "
              "be saved.\n");
    const std::string node = Element(text, "<node name=\"Patch\"", "node");
    EXPECT_NE(node.find("<instance_controller url=\"#PatchController\"/>"), std::string::npos) << node;
    EXPECT_EQ(node.find("<translate"), std::string::npos) << node;
    const std::string geometry = Element(text, "<geometry id=\"Patch-lib\"", "geometry");
    EXPECT_NE(geometry.find("<float_array id=\"Patch-POSITION-array\" count=\"507\">"), std::string::npos);
    EXPECT_NE(geometry.find("<triangles count=\"288\""), std::string::npos) << geometry.substr(0, 2000);
    const std::string skin = Element(text, "<skin source=\"#Patch-lib-morph\"", "skin");
    EXPECT_NE(skin.find("<vertex_weights count=\"169\">"), std::string::npos) << skin.substr(0, 2000);
    EXPECT_NE(Element(text, "<controller id=\"Patch-lib-morph\"", "controller").find("PatchBulgeShape-lib"),
              std::string::npos);
    EXPECT_NE(text.find("<geometry id=\"PatchBulgeShape-lib\""), std::string::npos);
    EXPECT_EQ(text.find("Nurbs-lib"), std::string::npos);

#if !defined(_WIN32)
    int status = 0;
    if (Installed("command -v xmllint >/dev/null")) {
        const std::string out = RunCommand("xmllint --noout '" + mPath + "'", status);
        EXPECT_EQ(status, 0) << out;
    }
    // The module does not read a skin over a morph: the patch's geometry
    // and its target are read, with their triangles and points.
    const std::string script =
        "import collada,sys\n"
        "e=collada.common\n"
        "d=collada.Collada(sys.argv[1],ignore=[e.DaeBrokenRefError,e.DaeIncompleteError])\n"
        "for g in d.geometries:\n"
        "    print(g.id, [len(p) for p in g.primitives], len(g.primitives[0].vertex))\n";
    std::string out;
    if (RunColladaModule(script, mPath, out, status)) {
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out, "Patch-lib [288] 169\nPatchBulgeShape-lib [288] 169\n");
    }
#endif
}

// A NURBS surface with points is written as its sampled triangles, drawn
// with its node's material: a flat sheet, cubic Bezier in U over x = 0..3 and
// linear in V over z = 0..2, two steps a span, gives 3 x 5 points and 16
// triangles on the plane y = 0, its corners at its corner points; the
// material and the texture on its colour are written and bound.
TEST_F(ColladaWriterTest, ANurbsSurfaceIsWrittenAsItsTrianglesWithItsMaterial) {
    FbxNurbs* nurbs = FbxNurbs::Create(mScene, "sheetSurface");
    ASSERT_NE(nurbs, nullptr);
    nurbs->SetOrder(4, 2);
    ASSERT_TRUE(nurbs->InitControlPoints(4, FbxNurbs::eOpen, 3, FbxNurbs::eOpen));
    nurbs->SetStep(2, 2);
    const double uKnots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    const double vKnots[5] = {0, 0, 1, 2, 2};
    ASSERT_EQ(nurbs->GetUKnotCount(), 8);
    ASSERT_EQ(nurbs->GetVKnotCount(), 5);
    for (int i = 0; i < 8; ++i) nurbs->GetUKnotVector()[i] = uKnots[i];
    for (int i = 0; i < 5; ++i) nurbs->GetVKnotVector()[i] = vKnots[i];
    for (int v = 0; v < 3; ++v)
        for (int u = 0; u < 4; ++u)
            ASSERT_TRUE(nurbs->SetControlPointAt(FbxVector4(u, 0.0, v, 1.0), v * 4 + u));
    FbxNode* node = AddNode("sheet", nurbs);
    FbxSurfacePhong* paint = FbxSurfacePhong::Create(mScene, "paint");
    FbxFileTexture* stripes = FbxFileTexture::Create(mScene, "stripes");
    ASSERT_TRUE(paint && stripes && node->AddMaterial(paint) >= 0 &&
                stripes->SetFileName("/maps/stripes.png"));
    stripes->SetMaterialUse(eFbxFileTextureModelMaterial);
    ASSERT_TRUE(paint->Diffuse.ConnectSrcObject(stripes));
    const std::string text = Save();
    const std::string geometry = Element(text, "<geometry id=\"sheet-lib\"", "geometry");
    EXPECT_NE(geometry.find("<float_array id=\"sheet-POSITION-array\" count=\"45\">"), std::string::npos)
        << geometry;
    EXPECT_NE(geometry.find("<triangles count=\"16\" material=\"paint\">"), std::string::npos) << geometry;
    EXPECT_NE(
        Element(text, "<node name=\"sheet\"", "node")
            .find(
                "<instance_geometry url=\"#sheet-lib\">\n          <bind_material>\n            "
                "<technique_common>\n              <instance_material symbol=\"paint\" target=\"#paint\"/>"),
        std::string::npos)
        << text;
    EXPECT_NE(
        Element(text, "<effect id=\"paint-fx\"", "effect").find("<texture texture=\"stripes-image-sampler\""),
        std::string::npos);
    // The surface itself gets no material element.
    EXPECT_EQ(nurbs->GetElementMaterial(), nullptr);
#if !defined(_WIN32)
    const std::string script =
        "import collada,sys\n"
        "d=collada.Collada(sys.argv[1])\n"
        "g=d.geometries[0]\n"
        "t=g.primitives[0]\n"
        "p=t.vertex\n"
        "print(g.id, len(t), len(p), t.material, 'errors', len(d.errors))\n"
        "print('min', [round(float(x), 6) for x in p.min(axis=0)], 'max', [round(float(x), 6) for x in "
        "p.max(axis=0)])\n"
        "print('xs', sorted(set(round(float(x), 6) for x in p[:, 0])), 'zs', sorted(set(round(float(z), 6) "
        "for z in p[:, 2])))\n"
        "m=d.materials[0]\n"
        "print(m.id, m.effect.diffuse.sampler.surface.image.path)\n"
        "print('nodes', [(n.id, [type(c).__name__ for c in n.children]) for n in d.scene.nodes])\n";
    std::string out;
    int status = 0;
    if (!RunColladaModule(script, mPath, out, status)) GTEST_SKIP() << "python3-collada is not installed";
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out,
              "sheet-lib 16 15 paint errors 0\n"
              "min [0.0, 0.0, 0.0] max [3.0, 0.0, 2.0]\n"
              "xs [0.0, 1.5, 3.0] zs [0.0, 0.5, 1.0, 1.5, 2.0]\n"
              "paint file:///maps/stripes.png\n"
              "nodes [('sheet', ['GeometryNode', 'ExtraNode'])]\n");
#endif
}

TEST_F(ColladaWriterTest, CubicTransformKeysCarryTangentPoints) {
    SetSingleMatrix(false);
    FbxNode* node = AddNode("n");
    FbxAnimCurve* curve = AnimateChannel(mLayer, node->LclRotation, 2, {{0.0, 0.0}, {1.0, 90.0}});
    ASSERT_NE(curve, nullptr);
    curve->KeySetInterpolation(0, kKFCurveInterpolationCubic);
    const std::string text = Save();
    const std::string animation =
        Element(text, "<animation>\n      <source id=\"n-rotateZ.ANGLE-input\"", "animation");
    ASSERT_FALSE(animation.empty()) << text;
    EXPECT_NE(animation.find("BEZIER LINEAR"), std::string::npos) << animation;
    EXPECT_NE(animation.find("<input semantic=\"IN_TANGENT\" source=\"#n-rotateZ.ANGLE-intan\"/>"),
              std::string::npos);
    EXPECT_NE(animation.find("<float_array id=\"n-rotateZ.ANGLE-outtan-array\" count=\"4\">"),
              std::string::npos);
    EXPECT_NE(animation.find("<channel source=\"#n-rotateZ.ANGLE\" target=\"n/rotateZ.ANGLE\"/>"),
              std::string::npos);
    // The zero angle stays as an element, since it is animated.
    EXPECT_NE(text.find("<rotate sid=\"rotateZ\">0 0 1 0.000000</rotate>"), std::string::npos);
}

TEST_F(ColladaWriterTest, AnAttributeThatCannotBeWrittenCostsOnlyItsInstance) {
    SetSingleMatrix(false);
    StartNotes();
    AddNode("n", FbxNull::Create(mScene, "nAttribute"));
    FbxLight* area = FbxLight::Create(mScene, "areaShape");
    ASSERT_NE(area, nullptr);
    area->LightType.Set(3);
    AddNode("area", area);
    const std::string text = Save();
    EXPECT_EQ(mCode, 0);
    const std::string node = Element(text, "<node name=\"area\"", "node");
    EXPECT_EQ(node.find("instance_light"), std::string::npos) << text;
    EXPECT_EQ(node.find("<extra>"), std::string::npos) << text;
    EXPECT_NE(Element(text, "<node name=\"n\"", "node").find("<extra>"), std::string::npos);
    EXPECT_EQ(Notes(),
              "Warning: Null not supported by COLLADA. Node n will lose its geometric information. The node "
              "transforms will be saved.\n"
              "ERROR: Unknown light type: 3\n");
}

TEST_F(ColladaWriterTest, UnusualAxesAreWrittenAsTheyAreWithWarnings) {
    StartNotes();
    mScene->GetGlobalSettings()->SetAxisSystem(FbxAxisSystem(3, 1, 1));
    const std::string text = Save();
    EXPECT_NE(text.find("<up_axis>Z_UP</up_axis>"), std::string::npos);
    EXPECT_EQ(Notes(), "Warning: Axis system is Left Handed: exporter should convert scene.\n");
    mScene->GetGlobalSettings()->SetAxisSystem(FbxAxisSystem(-2, 1, 0));
    EXPECT_NE(Save().find("<up_axis>Y_UP</up_axis>"), std::string::npos);
    EXPECT_NE(Notes().find("Warning: Invalid direction for up-axis: exporter should convert scene.\n"),
              std::string::npos);
}

TEST_F(ColladaWriterTest, TheSceneIsLeftAsItWasFound) {
    mLayer->Destroy();
    mStack->Destroy();
    mStack = nullptr;
    mLayer = nullptr;
    mScene->SetName("");
    FbxNode* camera = AddNode("a:cam", FbxCamera::Create(mScene, "camShape"));
    FbxLight* spot = FbxLight::Create(mScene, "spot:Shape");
    spot->LightType.Set(eFbxLightSpot);
    FbxNode* light = AddNode("spot", spot);
    camera->SetPostRotation(eFbxSourcePivot, FbxVector4(1.0, 2.0, 3.0, 0.0));
    const struct {
        const char* originalFile;
        const char* id;
    } kCases[] = {{"C:\\data\\walk.fbx", "walk"}, {"/data/run", "run"}, {"", "dummy"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.originalFile);
        mScene->GetDocumentInfo()->mOriginalFileName.Set(FbxString(c.originalFile));
        const std::string text = Save();
        EXPECT_NE(text.find(std::string("<visual_scene id=\"") + c.id + "\" name=\"" + c.id + "\">"),
                  std::string::npos);
        EXPECT_NE(text.find(std::string("<instance_visual_scene url=\"#") + c.id + "\"/>"),
                  std::string::npos);
        EXPECT_NE(text.find("<node name=\"a_cam\""), std::string::npos);
        EXPECT_NE(text.find("id=\"spot_Shape\""), std::string::npos);
        EXPECT_STREQ(mScene->GetName(), "");
        EXPECT_STREQ(camera->GetName(), "a:cam");
        EXPECT_STREQ(spot->GetName(), "spot:Shape");
        EXPECT_TRUE(camera->GetPostRotation(eFbxSourcePivot).Equals(FbxVector4(1.0, 2.0, 3.0, 0.0)));
        EXPECT_TRUE(light->GetPostRotation(eFbxSourcePivot).Equals(FbxVector4()));
        // The empty stack the write needed is gone, and the scene knows it.
        EXPECT_EQ(mScene->GetAnimStackCount(), 0);
        EXPECT_EQ(mScene->GetCurrentAnimStack(), nullptr);
        EXPECT_EQ(mScene->GetMemberCount(FbxCriteria::ObjectType(FbxAnimLayer::ClassId)), 0);
    }
}

// A visual scene holds a node at least: a scene without nodes is written
// without one (and without the `scene` that would show it), unless the
// scene's ambient light makes a node.
TEST_F(ColladaWriterTest, ASceneWithoutNodesHasNoVisualScene) {
    const std::string empty = Save();
    EXPECT_NE(empty.find("</asset>\n</COLLADA>\n"), std::string::npos) << empty;
    EXPECT_EQ(empty.find("library_"), std::string::npos) << empty;
    EXPECT_EQ(empty.find("scene"), std::string::npos) << empty;
    mScene->GetGlobalSettings()->SetAmbientColor(FbxColor(0.25, 0.25, 0.25));
    const std::string ambient = Save();
    EXPECT_NE(ambient.find("<visual_scene id=\"scene\" name=\"scene\">\n      <node>\n        "
                           "<instance_light url=\"#SceneAmbient\"/>\n      </node>\n      <extra>"),
              std::string::npos)
        << ambient;
    EXPECT_NE(ambient.find("<instance_visual_scene url=\"#scene\"/>"), std::string::npos);
}

TEST_F(ColladaWriterTest, RefusedInputAndUnwritablePaths) {
    FbxStatus status;
    FbxColladaWriter writer(mManager, mFormat, &status);
    EXPECT_FALSE(writer.Write(nullptr));
    EXPECT_STREQ(status.GetErrorString(), "Invalid document handle");
    FbxDocument* document = FbxDocument::Create(mManager, "doc");
    ASSERT_NE(document, nullptr);
    status.Clear();
    EXPECT_FALSE(writer.Write(document));
    EXPECT_STREQ(status.GetErrorString(), "Document not supported");
    status.Clear();
    EXPECT_FALSE(writer.Write(mScene));
    EXPECT_STREQ(status.GetErrorString(), "File not opened");

    // A regular file where a folder should be.
    testing::ScratchTree tree;
    ASSERT_TRUE(tree.Ok() && tree.Write("file", "x"));
    status.Clear();
    EXPECT_FALSE(writer.FileCreate(tree.At("file/scene.dae").c_str()));
    EXPECT_EQ(status.GetCode(), FbxStatus::UnknownError);
    EXPECT_STREQ(status.GetErrorString(), "File not opened");
    EXPECT_FALSE(writer.IsFileOpen());
    EXPECT_TRUE(writer.FileClose());
    EXPECT_FALSE(Export(mScene, tree.At("file/scene.dae")));
    EXPECT_EQ(mError, "File not created");
    EXPECT_EQ(tree.Read("file"), "x");

    // Missing folders are made.
    EXPECT_TRUE(Export(mScene, tree.At("new/folder/scene.dae"))) << mError;
    EXPECT_NE(tree.Read("new/folder/scene.dae").find("</COLLADA>\n"), std::string::npos);
}

TEST_F(ColladaWriterTest, NumbersIgnoreTheHostLocale) {
    SetSingleMatrix(false);
    FbxNode* node = AddNode("n");
    node->LclTranslation.Set(D3(1.5, -2.25, 0.125));
    ASSERT_NE(AnimateChannel(mLayer, node->LclTranslation, 0, {{0.0, 1.5}, {0.5, 2.5}}), nullptr);
    ScopedFixedDate date;
    const std::string plain = Save();
    testing::ScopedCommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma could be had";
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    EXPECT_EQ(Save(), plain);
    EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before);
    EXPECT_NE(plain.find("<translate sid=\"translate\">1.500000 -2.250000 0.125000</translate>"),
              std::string::npos);
}

// The scene of the failure sweeps: every kind of change the writer makes and
// takes back, and an animation.
void BuildSweepScene(FbxScene* scene, FbxAnimLayer* layer, FbxNode* root) {
    FbxNode* camera = FbxNode::Create(scene, "ns:cam");
    ASSERT_NE(camera, nullptr);
    camera->SetNodeAttribute(FbxCamera::Create(scene, "camShape"));
    ASSERT_TRUE(root->AddChild(camera));
    ASSERT_NE(AnimateChannel(layer, camera->LclTranslation, 0, {{0.0, 0.0}, {1.0, 4.0}}), nullptr);
}

TEST_F(ColladaWriterTest, FailedAllocationsFailTheSaveAndRestoreTheScene) {
    ScopedFixedDate date;
    SetSingleMatrix(false);
    ASSERT_NO_FATAL_FAILURE(BuildSweepScene(mScene, mLayer, mScene->GetRootNode()));
    FbxNode* camera = mScene->GetRootNode()->GetChild(0);
    mScene->SetName("");
    const std::string good = Save();
    int failures = 0;
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        bool saved = false;
        bool injected = false;
        {
            testing::CountingAllocator counting;
            counting.FailAt(n);
            saved = Export(mScene, mPath);
            injected = counting.Injected();
        }
        if (!injected) {
            EXPECT_TRUE(saved);
            break;
        }
        if (saved) {
            EXPECT_EQ(testing::ScratchTree::ReadAbsolute(mPath), good);
        } else {
            ++failures;
            EXPECT_NE(mCode, 0);
        }
        EXPECT_STREQ(camera->GetName(), "ns:cam");
        EXPECT_STREQ(mScene->GetName(), "");
        EXPECT_TRUE(camera->GetPostRotation(eFbxSourcePivot).Equals(FbxVector4()));
        EXPECT_EQ(mScene->GetAnimStackCount(), 1);
        ASSERT_LT(n, 100000);
    }
    EXPECT_GT(failures, 0);

    // Without a stack of its own the scene gets the empty one and loses it.
    mLayer->Destroy();
    mStack->Destroy();
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        bool injected = false;
        {
            testing::CountingAllocator counting;
            counting.FailAt(n);
            (void)Export(mScene, mPath);
            injected = counting.Injected();
        }
        EXPECT_EQ(mScene->GetAnimStackCount(), 0);
        EXPECT_EQ(mScene->GetMemberCount(FbxCriteria::ObjectType(FbxAnimLayer::ClassId)), 0);
        if (!injected) break;
        ASSERT_LT(n, 100000);
    }
}

// Failed allocations in the content writers: each save fails with an error
// or writes the whole document, and the scene keeps its objects, its mesh
// and the texture on its material (the mesh copies and the texture's own
// material go with the save). One allocation in thirteen fails, in one
// save each (every one passes, but takes over a minute).
TEST_F(ColladaContentTest, FailedAllocationsInTheContentLeaveTheScene) {
    ScopedFixedDate date;
    ASSERT_NO_FATAL_FAILURE(BuildContentScene());
    FbxNode* box = mScene->FindNodeByName("box");
    FbxMesh* mesh = box->GetMesh();
    FbxSurfaceMaterial* wood = box->GetMaterial(0);
    FbxProperty diffuse = wood->FindProperty(FbxSurfaceMaterial::kDiffuse);
    FbxObject* grain = diffuse.GetSrcObject(0);
    ASSERT_NE(grain, nullptr);
    const int meshes = FbxMesh::ClassId.GetInstanceCount();
    const int materials = FbxSurfaceMaterial::ClassId.GetInstanceCount();
    const int members = mScene->GetMemberCount();
    const std::string good = Save();
    long requests = 0;
    {
        testing::CountingAllocator counting;
        (void)Export(mScene, mPath);
        requests = counting.Requests();
    }
    int failures = 0;
    for (long n = 1; n <= requests + 1; n += 13) {
        SCOPED_TRACE(n);
        bool saved = false;
        {
            testing::CountingAllocator counting;
            counting.FailAt(n);
            saved = Export(mScene, mPath);
        }
        if (saved) {
            EXPECT_EQ(testing::ScratchTree::ReadAbsolute(mPath), good);
        } else {
            ++failures;
            EXPECT_NE(mCode, 0);
        }
        EXPECT_EQ(FbxMesh::ClassId.GetInstanceCount(), meshes);
        EXPECT_EQ(FbxSurfaceMaterial::ClassId.GetInstanceCount(), materials);
        EXPECT_EQ(mScene->GetMemberCount(), members);
        EXPECT_EQ(box->GetMesh(), mesh);
        EXPECT_EQ(diffuse.GetSrcObjectCount(), 1);
        EXPECT_EQ(diffuse.GetSrcObject(0), grain);
        EXPECT_EQ(mesh->GetLayer(0)->GetTextures(eFbxLayerElementTextureDiffuse), nullptr);
        if (HasFailure()) break;
    }
    EXPECT_GT(failures, 0);
}

#if !defined(_WIN32)
TEST_F(ColladaWriterTest, FailedWritesAndClosesFailTheSave) {
    SetSingleMatrix(false);
    for (int i = 0; i < 400; ++i) AddNode(("node" + std::to_string(i)).c_str());
    const auto save = [this](bool& written, bool& closed, std::string& error) {
        FbxStatus status;
        FbxColladaWriter writer(mManager, mFormat, &status);
        writer.SetIOSettings(mSettings);
        if (!writer.FileCreate(mPath.c_str())) return;
        written = writer.Write(mScene);
        closed = writer.FileClose();
        error = status.GetErrorString();
    };
    // 1: written, 2: closed, 4: "File not written" in the status.
    const auto code = [&](bool written, bool closed, const std::string& error) {
        return (written ? 1 : 0) | (closed ? 2 : 0) | (error == "File not written" ? 4 : 0);
    };
    {
        SCOPED_TRACE("the document does not fit");
        int status = 0;
        const std::string result = testing::InChildWithFileLimit(1024, [&] {
            bool written = false, closed = false;
            std::string error;
            save(written, closed, error);
            return std::to_string(code(written, closed, error));
        }, status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(std::atoi(result.c_str()) & 5, 4);
    }
    while (mScene->GetRootNode()->GetChildCount() > 0)
        mScene->GetRootNode()->RemoveChild(mScene->GetRootNode()->GetChild(0));
    {
        SCOPED_TRACE("the last bytes fail when the file is closed");
        const std::string whole = Save();
        ASSERT_GT(whole.size(), 16u);
        int status = 0;
        const std::string result = testing::InChildWithFileLimit(static_cast<long>(whole.size()) - 16, [&] {
            bool written = false, closed = false;
            std::string error;
            save(written, closed, error);
            return std::to_string(code(written, closed, error));
        }, status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(std::atoi(result.c_str()), 1 | 4);
    }
}
#endif

TEST_F(ColladaWriterTest, CopyMeshCopiesPointsPolygonsAndLayers) {
    FbxMesh* source = FbxMesh::Create(mScene, "source");
    FbxMesh* target = FbxMesh::Create(mScene, "target");
    ASSERT_TRUE(source && target);
    ASSERT_TRUE(source->InitControlPoints(4));
    source->InitNormals(4);
    for (int i = 0; i < 4; ++i)
        source->SetControlPointAt(FbxVector4(i, i * 2.0, 0.0, 1.0), FbxVector4(0.0, 0.0, 1.0, 0.0), i);
    for (int p = 0; p < 2; ++p) {
        source->BeginPolygon();
        for (int v = 0; v < 3; ++v) source->AddPolygon((p + v) % 4);
        source->EndPolygon();
    }
    ASSERT_GE(source->CreateLayer(), 0);
    FbxStatus status;
    FbxColladaWriter writer(mManager, mFormat, &status);
    writer.CopyMesh(target, source);
    ASSERT_EQ(target->GetControlPointsCount(), 4);
    EXPECT_TRUE(target->GetControlPointAt(3).Equals(FbxVector4(3.0, 6.0, 0.0, 1.0)));
    ASSERT_EQ(target->GetPolygonCount(), 2);
    EXPECT_EQ(target->GetPolygonVertex(1, 2), 3);
    EXPECT_EQ(target->GetLayerCount(), source->GetLayerCount());
    FbxLayerElementArrayTemplate<FbxVector4>* normals = nullptr;
    ASSERT_TRUE(target->GetNormals(&normals) && normals);
    EXPECT_TRUE(normals->GetAt(2).Equals(FbxVector4(0.0, 0.0, 1.0, 0.0)));
}

}  // namespace
}  // namespace orvan
