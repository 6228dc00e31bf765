// One scene saved as each FBX 7 version: the older layouts leave out the
// kinds their files do not know, rename the spot angles, turn constraint
// links, and the scene comes back as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/character.h"
#include "geometry/constraint_aim.h"
#include "geometry/mesh.h"
#include "geometry/shape.h"
#include "io/exporter.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "nodes/light.h"
#include "nodes/line.h"
#include "nodes/node.h"
#include "shading/procedural_texture.h"
#include "testing/anim_scene.h"
#include "testing/failing_stream.h"
#include "testing/fbx_binary_reader.h"
#include "testing/golden_files.h"
#include "testing/run_command.h"
#include "testing/scratch_folder.h"
#include "writers/builtin_writers.h"
#include "writers/fbx7/writer_fbx7_impl.h"

namespace orvan {
namespace {

using testing::FbxBinaryRecord;

class OlderVersionSaves : public testing::AnimSceneTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(AnimSceneTest::SetUp());
        FbxBindBuiltInWriters();
        mSettings = FbxIOSettings::Create(mManager, "IOSRoot");
        mExporter = FbxExporter::Create(mManager, "");
        ASSERT_TRUE(mSettings && mExporter);
        FbxMesh* plain = Mesh("plain");
        FbxMesh* blended = Mesh("blended");
        FbxBlendShape* blendShape = FbxBlendShape::Create(mScene, "blend");
        FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(mScene, "channel");
        FbxShape* shape = FbxShape::Create(mScene, "smile");
        ASSERT_TRUE(blendShape && channel && shape);
        ASSERT_GE(blended->AddDeformer(blendShape), 0);
        ASSERT_TRUE(blendShape->AddChannel(channel));
        ASSERT_TRUE(shape->InitControlPoints(3));
        for (int i = 0; i < 3; ++i) shape->SetControlPointAt(FbxVector4(i, i == 1 ? 2 : 0, 0, 1), i);
        ASSERT_TRUE(channel->AddTargetShape(shape));
        FbxProperty percent = channel->FindProperty("DeformPercent");
        ASSERT_NE(testing::AnimateChannel(mLayer, percent, 0, {{0.0, 0.0}, {1.0, 100.0}}), nullptr);
        mLine = FbxLine::Create(mScene, "line");
        ASSERT_TRUE(mLine && mLine->InitControlPoints(2));
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(mLine->AddPointIndex(i, i == 1));
        mArea = FbxLight::Create(mScene, "area");
        FbxLight* spot = FbxLight::Create(mScene, "spot");
        ASSERT_TRUE(mArea && spot);
        mArea->LightType.Set(eFbxLightArea);
        spot->LightType.Set(eFbxLightSpot);
        FbxProperty inner = spot->FindProperty("InnerAngle");
        ASSERT_NE(testing::AnimateChannel(mLayer, inner, 0, {{0.0, 10.0}, {1.0, 20.0}}), nullptr);
        ASSERT_NE(FbxProceduralTexture::Create(mScene, "noise"), nullptr);
        ASSERT_NE(FbxCharacter::Create(mScene, "character"), nullptr);
        FbxNode* root = mScene->GetRootNode();
        std::vector<FbxNode*> nodes;
        for (FbxNodeAttribute* a : std::vector<FbxNodeAttribute*>{plain, blended, mLine, mArea, spot}) {
            FbxNode* node = FbxNode::Create(mScene, a->GetName());
            ASSERT_TRUE(node && root->AddChild(node));
            node->SetNodeAttribute(a);
            nodes.push_back(node);
        }
        FbxConstraintAim* aim = FbxConstraintAim::Create(mScene, "aim");
        ASSERT_NE(aim, nullptr);
        ASSERT_TRUE(aim->SetConstrainedObject(nodes[0]));
        aim->AddConstraintSource(nodes[1]);
    }

    FbxMesh* Mesh(const char* name) {
        FbxMesh* mesh = FbxMesh::Create(mScene, name);
        EXPECT_TRUE(mesh && mesh->InitControlPoints(3));
        for (int i = 0; i < 3; ++i) mesh->SetControlPointAt(FbxVector4(i, i == 2 ? 1 : 0, 0, 1), i);
        mesh->BeginPolygon();
        for (int i = 0; i < 3; ++i) mesh->AddPolygon(i);
        mesh->EndPolygon();
        return mesh;
    }

    std::vector<uint8_t> Save(const char* version, int format) {
        EXPECT_TRUE(mExporter->SetFileExportVersion(FbxString(version)));
        testing::FailingStream stream;
        EXPECT_TRUE(mExporter->InitializeStream(&stream, nullptr, format, mSettings));
        EXPECT_TRUE(mExporter->Export(mScene)) << mExporter->GetStatus().GetErrorString();
        return stream.Bytes();
    }

    FbxIOSettings* mSettings = nullptr;
    FbxExporter* mExporter = nullptr;
    FbxLine* mLine = nullptr;
    FbxLight* mArea = nullptr;
};

// (field, sub-type) of every object, and every "C" entry as text.
struct VersionOutline {
    std::vector<std::string> objects, definitions, connections;
    std::vector<std::string> areaLight, spotLight;  // names of their "P" entries
    int areaLightType = -1;
};

VersionOutline Read(const std::vector<uint8_t>& bytes) {
    VersionOutline out;
    const testing::FbxBinaryFile file = testing::ReadBinary(bytes);
    if (file.sections.empty()) return out;
    if (const FbxBinaryRecord* definitions = file.sections[0].Find("Definitions"))
        for (const FbxBinaryRecord& r : definitions->children)
            if (r.name == "ObjectType" && !r.values.empty()) out.definitions.push_back(r.values[0].Text());
    if (const FbxBinaryRecord* objects = file.sections[0].Find("Objects"))
        for (const FbxBinaryRecord& r : objects->children) {
            const std::string sub = r.values.size() > 2 ? r.values[2].Text() : "";
            out.objects.push_back(r.name + " " + sub);
            if (sub != "Light" || r.values.size() < 2) continue;
            const bool area = r.values[1].Text().find("area") != std::string::npos;
            const FbxBinaryRecord* properties = r.Find("Properties70");
            for (size_t k = 0; properties && k < properties->children.size(); ++k) {
                const FbxBinaryRecord& p = properties->children[k];
                const std::string name = p.values.empty() ? "" : p.values[0].Text();
                (area ? out.areaLight : out.spotLight).push_back(name);
                if (area && name == "LightType" && p.values.size() > 4)
                    out.areaLightType = static_cast<int>(p.values[4].integer);
            }
        }
    if (const FbxBinaryRecord* connections = file.sections[0].Find("Connections"))
        for (const FbxBinaryRecord& r : connections->children) {
            std::string text;
            for (const auto& v : r.values) text += (v.Text().empty() ? std::to_string(v.integer) : v.Text()) + ",";
            out.connections.push_back(text);
        }
    return out;
}

bool Has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST_F(OlderVersionSaves, EachVersionMatchesItsGoldenFilesAndTheSceneComesBack) {
    testing::ScopedFixedClock clock;
    const char* const kVersions[] = {"FBX201100", "FBX201200", "FBX201300", "FBX201400"};
    for (const char* version : kVersions) {
        SCOPED_TRACE(version);
        const std::vector<uint8_t> binary = Save(version, 0);
        const std::vector<uint8_t> ascii = Save(version, 1);
        const std::string stem = std::string("older_versions_") + (version + 3);
        testing::MaybeRegenerateGolden(stem + "_binary.fbx", binary);
        testing::MaybeRegenerateGolden(stem + "_ascii.fbx", ascii);
        EXPECT_EQ(testing::HexDiff(testing::ReadGolden(stem + "_binary.fbx"), binary), "");
        EXPECT_EQ(testing::HexDiff(testing::ReadGolden(stem + "_ascii.fbx"), ascii), "");

        const VersionOutline outline = Read(binary);
        const bool v2011 = std::string(version) == "FBX201100";
        const bool angleNames = v2011 || std::string(version) == "FBX201200";
        for (const char* kind : {"Deformer BlendShape", "Deformer BlendShapeChannel", "Geometry Shape",
                                 "Geometry Line", "ProceduralTexture "}) {
            SCOPED_TRACE(kind);
            EXPECT_EQ(Has(outline.objects, kind), !v2011);
        }
        EXPECT_EQ(Has(outline.definitions, "ProceduralTexture"), !v2011);
        // An area light is written as a point light where the file has none:
        // the class's own type, which the template carries.
        EXPECT_EQ(outline.areaLightType, v2011 ? -1 : 3);
        EXPECT_EQ(Has(outline.spotLight, "HotSpot"), angleNames);
        EXPECT_EQ(Has(outline.spotLight, "Cone angle"), angleNames);
        // (Untouched angles of later versions are left to the template.)
        if (angleNames) {
            EXPECT_FALSE(Has(outline.spotLight, "InnerAngle"));
            EXPECT_FALSE(Has(outline.spotLight, "OuterAngle"));
        }
        // The constraint's links are the same, turned, in every version: the
        // constrained node is the source of the constraint's property.
        std::vector<std::string> links;
        for (const std::string& c : outline.connections)
            if (c.find("Constrained Object") != std::string::npos || c.find("Aim At Object") != std::string::npos) {
                std::string kinds;  // the entry without its ids
                for (char ch : c)
                    if (ch < '0' || ch > '9') kinds += ch;
                links.push_back(kinds);
            }
        EXPECT_EQ(links, (std::vector<std::string>{"PO,,,Constrained Object,", "OP,,,Aim At Object,"}));
        // Nothing a preparation made outlives its save: the spot's copied
        // angle animation is there only in the files that use it.
        EXPECT_EQ(std::count(outline.objects.begin(), outline.objects.end(), "AnimationCurveNode "),
                  angleNames ? 3 : 2);

        // The scene is back as it was.
        EXPECT_EQ(mArea->LightType.Get(), eFbxLightArea);
        EXPECT_TRUE(mLine->GetObjectFlags(FbxObject::kSavable));
    }
}

// Every object finds the values it leaves out in the template of its own
// class under its type, as a reader resolves them, in every version: a
// class sharing its type with another has a template of its own, and the
// character, written as a constraint but counted as a "Character", writes
// its values itself.
#if !defined(_WIN32)
// Debian's assimp opens the ASCII file of every version: its connections,
// the constraint's property links among them, name their two ids first, as
// readers take every connection's second and third values.
TEST_F(OlderVersionSaves, AssimpOpensEveryVersion) {
    if (!testing::CommandSucceeds("command -v assimp"))
        GTEST_SKIP() << "assimp (assimp-utils) is not installed";
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    for (const char* version : {"FBX201100", "FBX201200", "FBX201300", "FBX201400"}) {
        SCOPED_TRACE(version);
        const std::vector<uint8_t> ascii = Save(version, 1);
        const std::string path = folder.At(std::string(version) + ".fbx");
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(ascii.data()), static_cast<std::streamsize>(ascii.size()));
        }
        int status = 0;
        const std::string log = testing::RunCommand("assimp info '" + path + "' 2>&1", status);
        EXPECT_EQ(status, 0) << log;
    }
}
#endif

TEST_F(OlderVersionSaves, EachObjectFindsItsDefaultsInItsOwnClassTemplate) {
    const struct {
        const char* field;
        const char* subclass;
        const char* className;  // empty: no template, every value on the object
        const char* property;   // a value the object leaves at its default
        const char* value;
    } kCases[] = {
        {"Geometry", "Mesh", "FbxMesh", "Casts Shadows", "I1"},
        {"Geometry", "Shape", "FbxShape", "Casts Shadows", "I1"},
        {"Geometry", "Line", "FbxLine", "Renderable", "I0"},
        {"Deformer", "BlendShapeChannel", "FbxBlendShapeChannel", "DeformPercent", "D0"},
        {"NodeAttribute", "Light", "FbxLight", "DecayType", "I0"},
        {"Constraint", "Aim", "FbxConstraintAim", "Weight", "D100"},
        {"Constraint", "Character", "", "PullIterationCount", "I10"},
    };
    for (const char* version : {"FBX201100", "FBX201200", "FBX201300", "FBX201400"}) {
        SCOPED_TRACE(version);
        const testing::FbxBinaryFile file = testing::ReadBinary(Save(version, 0));
        ASSERT_FALSE(file.sections.empty());
        const FbxBinaryRecord* definitions = file.sections[0].Find("Definitions");
        const FbxBinaryRecord* objects = file.sections[0].Find("Objects");
        ASSERT_TRUE(definitions && objects);
        int checked = 0;
        for (const FbxBinaryRecord& object : objects->children)
            for (const auto& c : kCases) {
                if (object.name != c.field || object.values.size() < 3 ||
                    object.values[2].Text() != c.subclass)
                    continue;
                SCOPED_TRACE(object.values[1].Text());
                ++checked;
                std::string error;
                const auto resolved = testing::ResolveFbxTemplates(*definitions, object, c.className, error);
                if (*c.className) {
                    EXPECT_EQ(error, "");
                }
                const auto found = resolved.find(c.property);
                ASSERT_NE(found, resolved.end()) << c.property;
                const std::string line = testing::DumpRecords({*found->second});
                EXPECT_NE(line.find(" " + std::string(c.value) + "\n"), std::string::npos) << line;
            }
        // Two meshes, a light of each kind, the aim and the character; the
        // shape, line and channel only where the layout knows them.
        EXPECT_EQ(checked, std::string(version) == "FBX201100" ? 6 : 9);
    }
}

}  // namespace
}  // namespace orvan
