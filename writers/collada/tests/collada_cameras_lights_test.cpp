/*
 * Builds small scenes of cameras and lights, saves them through the fixture and compares the
 * Collada text that comes back, along with the messages noted on the way. In both tests a lambda
 * makes an attribute, hangs it on its own node and sets its properties, so the scene has to be
 * complete before Save is called. One camera and the spot and ambient lights are compared whole;
 * the others are checked for the parts in which they differ. Values with no Collada counterpart
 * are included to pin down the fallback or the message they lead to.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "nodes/camera.h"
#include "nodes/global_settings.h"
#include "nodes/light.h"
#include "writers/collada/tests/collada_fixture.h"

namespace orvan {
namespace {

using testing::ColladaWriterTest;
using testing::D3;
using testing::Element;

// Each attribute on a node of its own, named after it.
class ColladaCamerasLightsTest : public ColladaWriterTest {
public:
    // The "Node" suffix keeps a node's name apart from its attribute's, so a search for volumeNode
    // finds the node and not the light called volume.
    void AddNodeFor(const char* name, FbxNodeAttribute* attribute) {
        AddNode((std::string(name) + "Node").c_str(), attribute);
    }
};

TEST_F(ColladaCamerasLightsTest, CamerasWriteTheFieldOfViewTheirApertureModeNames) {
    StartNotes();
    // The three field of view properties get different values, so the number in the output tells
    // which one was read: 40 is FieldOfView, 50 is FieldOfViewX and 30 is FieldOfViewY.
    const auto camera = [this](const char* name, int projection, int mode) {
        FbxCamera* made = FbxCamera::Create(mScene, name);
        // ASSERT_NE cannot stand here: it returns without a value, and this lambda returns the
        // camera.
        EXPECT_NE(made, nullptr);
        AddNodeFor(name, made);
        (void)made->CameraProjectionType.Set(projection);
        (void)made->SetApertureMode(mode);
        (void)made->FieldOfView.Set(40.0);
        (void)made->FieldOfViewX.Set(50.0);
        (void)made->FieldOfViewY.Set(30.0);
        (void)made->FilmWidth.Set(1.0);
        (void)made->FilmHeight.Set(0.816);
        made->SetNearPlane(1.0);
        made->SetFarPlane(500.0);
        (void)made->FilmSqueezeRatio.Set(1.5);
        (void)made->OrthoZoom.Set(2.0);
        return made;
    };
    camera("horizontal", FbxCamera::ePerspective, FbxCamera::eHorizontal);
    camera("vertical", FbxCamera::ePerspective, FbxCamera::eVertical);
    camera("both", FbxCamera::ePerspective, FbxCamera::eHorizAndVert);
    // This pointer is kept because the expected angle is computed from the camera itself further
    // down.
    FbxCamera* lens = camera("lens", FbxCamera::ePerspective, FbxCamera::eFocalLength);
    camera("ortho", FbxCamera::eOrthogonal, FbxCamera::eHorizontal);
    camera("odd", FbxCamera::ePerspective, 7);
    camera("otherProjection", 2, FbxCamera::eHorizontal);
    // Made with the shared film height of 0.816 like the rest, then changed to one inch so that
    // height and width are equal.
    FbxCamera* inch = camera("inch", FbxCamera::ePerspective, FbxCamera::eHorizontal);
    (void)inch->FilmHeight.Set(1.0);
    // In the horizontal camera the aspect ratio is film width over height, 1.0 / 0.816 = 1.225490.
    // The squeeze of 1.5 is not multiplied into it but written on its own as lens_squeeze.
    const std::string text = Save();

    // The whole element once; the film sizes go from inches to centimetres
    // through 2.54 as a float and are cut, not rounded, to five decimals.
    EXPECT_EQ(Element(text, "<camera id=\"horizontal\"", "camera"),
              "<camera id=\"horizontal\" name=\"horizontal\">\n"
              "      <optics>\n"
              "        <technique_common>\n"
              "          <perspective>\n"
              "            <xfov sid=\"xfov\">40.000000</xfov>\n"
              "            <aspect_ratio>1.225490</aspect_ratio>\n"
              "            <znear sid=\"znear\">1.000000</znear>\n"
              "            <zfar sid=\"zfar\">500.000000</zfar>\n"
              "          </perspective>\n"
              "        </technique_common>\n"
              "        <technique profile=\"FCOLLADA\">\n"
              "          <vertical_aperture>2.072630</vertical_aperture>\n"
              "          <horizontal_aperture>2.539990</horizontal_aperture>\n"
              "          <lens_squeeze>1.500000</lens_squeeze>\n"
              "        </technique>\n"
              "      </optics>\n"
              "    </camera>");
    // As a float 2.54 lies slightly below 2.54, so one inch becomes about 2.53999996, is cut to
    // 2.53999 and printed with six decimals as 2.539990. Rounding would give 2.540000 and fail
    // here.
    EXPECT_NE(Element(text, "<camera id=\"inch\"", "camera").find("<vertical_aperture>2.539990<"),
              std::string::npos);

    // In focal length mode the angle follows from the lens, not from the 40 degrees set above. The
    // lambda never sets FocalLength, so the expected text is computed from whatever the camera
    // holds, in the same six-decimal form as the other numbers.
    const std::string lensFov = "<xfov sid=\"xfov\">" + [&] {
        char number[64];
        std::snprintf(number, sizeof number, "%f", lens->ComputeFieldOfView(lens->FocalLength.Get()));
        return std::string(number);
    }() + "</xfov>";
    // The strings run on into the following tag where that matters: "both" must go straight from
    // yfov to znear, while "vertical" and "lens" must be followed by an aspect ratio.
    const struct {
        const char* camera;
        const char* projection;
        std::string fieldOfView;
    } kCases[] = {
        {"vertical", "<perspective>", "<yfov sid=\"yfov\">40.000000</yfov>\n            <aspect_ratio>"},
        // Both fields of view give the aspect ratio, which is then left out.
        {"both", "<perspective>",
         "<xfov sid=\"xfov\">50.000000</xfov>\n            <yfov sid=\"yfov\">30.000000</yfov>\n            "
         "<znear"},
        {"lens", "<perspective>", lensFov + "\n            <aspect_ratio>"},
        {"ortho", "<orthographic>", "<orthographic>\n            <xmag sid=\"xmag\">2.000000</xmag>\n"},
        // A perspective always has a field of view: the camera's own when
        // its aperture mode or projection is of no known kind.
        {"odd", "<perspective>",
         "<perspective>\n            <xfov sid=\"xfov\">40.000000</xfov>\n            <aspect_ratio>"},
        {"otherProjection", "<perspective>",
         "<perspective>\n            <xfov sid=\"xfov\">40.000000</xfov>\n            <aspect_ratio>"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.camera);
        const std::string element = Element(text, std::string("<camera id=\"") + c.camera + "\"", "camera");
        EXPECT_NE(element.find(c.projection), std::string::npos) << element;
        EXPECT_NE(element.find(c.fieldOfView), std::string::npos) << element;
        // Guards against a surplus field of view. One xfov or yfov element contains the letters
        // "fov" three times (tag, sid and closing tag), so most rows expect 3, "both" expects 6
        // and "ortho" expects 0.
        EXPECT_EQ(testing::Count(element, "fov"), testing::Count(c.fieldOfView, "fov")) << element;
        EXPECT_NE(text.find(std::string("<instance_camera url=\"#") + c.camera + "\"/>"), std::string::npos);
    }
    // The whole text is compared, so the unknown projection of "otherProjection" has to fall back
    // without a message, unlike the unknown aperture mode of "odd".
    EXPECT_EQ(Notes(), "Warning: unknown camera aperture mode for camera: odd\n");
}

TEST_F(ColladaCamerasLightsTest, LightsWriteTheirKindColourAndIntensity) {
    StartNotes();
    // The colour components all differ, so a swapped order would show. Callers may override a
    // property through the returned light, as "point" does with its intensity.
    const auto light = [this](const char* name, int type) {
        FbxLight* made = FbxLight::Create(mScene, name);
        EXPECT_NE(made, nullptr);
        AddNodeFor(name, made);
        (void)made->LightType.Set(type);
        (void)made->Color.Set(D3(1.0, 0.5, 0.25));
        (void)made->Intensity.Set(100.0);
        (void)made->OuterAngle.Set(30.0);
        return made;
    };
    light("spot", eFbxLightSpot);
    light("point", eFbxLightPoint)->Intensity.Set(250.0);
    light("sun", eFbxLightDirectional);
    light("area", eFbxLightArea);
    light("volume", eFbxLightVolume);
    // A colour other than black is what makes the writer add the ambient light; the end of the
    // test sets black and expects it gone.
    mScene->GetGlobalSettings()->SetAmbientColor(FbxColor(0.2, 0.2, 0.2));
    const std::string text = Save();

    // Intensity is held as a percentage and written as a factor: 100 becomes 1.000000 here, and
    // the point light's 250 becomes 2.500000. The outer angle of 30 is written unchanged as the
    // falloff angle.
    EXPECT_EQ(Element(text, "<light id=\"spot\"", "light"),
              "<light id=\"spot\" name=\"spot\">\n"
              "      <technique_common>\n"
              "        <spot>\n"
              "          <color sid=\"color\">1.000000 0.500000 0.250000</color>\n"
              "          <falloff_angle sid=\"angle\">30.000000</falloff_angle>\n"
              "        </spot>\n"
              "      </technique_common>\n"
              "      <technique profile=\"SORN\">\n"
              "        <intensity sid=\"intensity\">1.000000</intensity>\n"
              "      </technique>\n"
              "    </light>");
    const std::string point = Element(text, "<light id=\"point\"", "light");
    EXPECT_NE(point.find("<point>\n          <color sid=\"color\">1.000000 0.500000 0.250000</color>\n        </point>"),
              std::string::npos)
        << point;
    EXPECT_NE(point.find("<intensity sid=\"intensity\">2.500000</intensity>"), std::string::npos);
    EXPECT_NE(Element(text, "<light id=\"sun\"", "light").find("<directional>"), std::string::npos);

    // Area and volume lights have no Collada kind: neither element nor
    // instance, the rest saved.
    for (const char* name : {"area", "volume"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(text.find(std::string("<light id=\"") + name), std::string::npos);
        EXPECT_EQ(text.find(std::string("#") + name + "\""), std::string::npos);
    }
    // Types 3 and 4 are the area and volume lights, reported in the order they were added. The
    // notes are read before the second Save below, which meets the same two lights again.
    EXPECT_EQ(Notes(), "ERROR: Unknown light type: 3\nERROR: Unknown light type: 4\n");

    // The ambient colour is one more light, with its node among the nodes.
    EXPECT_EQ(Element(text, "<light id=\"SceneAmbient\"", "light"),
              "<light id=\"SceneAmbient\" name=\"SceneAmbient\">\n"
              "      <technique_common>\n"
              "        <ambient>\n"
              "          <color>0.200000 0.200000 0.200000</color>\n"
              "        </ambient>\n"
              "      </technique_common>\n"
              "    </light>");
    const std::string scene = Element(text, "<visual_scene", "visual_scene");
    const size_t ambient = scene.find("<node>\n        <instance_light url=\"#SceneAmbient\"/>\n      </node>");
    EXPECT_NE(ambient, std::string::npos) << scene;
    // volumeNode was added last, so the ambient node has to follow the scene's own nodes. It also
    // shows that a node is still written when its light is left out. If the name were missing,
    // find would return npos, the largest value, and the comparison would fail.
    EXPECT_LT(scene.find("<node name=\"volumeNode\""), ambient);
    EXPECT_LT(ambient, scene.rfind("<extra>"));

    mScene->GetGlobalSettings()->SetAmbientColor(FbxColor(0.0, 0.0, 0.0));
    EXPECT_EQ(Save().find("SceneAmbient"), std::string::npos);
}

}  // namespace
}  // namespace orvan
