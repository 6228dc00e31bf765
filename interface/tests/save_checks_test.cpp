// What a save does with a mesh whose indices name what the scene does not
// have, in every format that writes meshes: a polygon naming a point past the
// mesh's points fails the save, which says so and writes nothing; a material
// index past the node's materials is written as no material.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "OrvanFbxExporter.h"
#include "testing/scratch_folder.h"
#if !defined(_WIN32)
#include "testing/collada_schema.h"
#endif
#include "writers/builtin_writers.h"

namespace {

using orvan::testing::FolderNames;
using orvan::testing::ReadWholeFile;

class SaveChecks : public ::testing::Test {
protected:
    static void SetUpTestSuite() { orvan::FbxBindBuiltInWriters(); }
    void SetUp() override { Quiet([] { OrvanFbxExporter_Create(); }); }
    void TearDown() override { Quiet([] { OrvanFbxExporter_Destroy(); }); }

    // Runs `body` with the module's lines on standard output kept from the
    // test's own.
    template <typename F>
    static void Quiet(F body) {
        ::testing::internal::CaptureStdout();
        body();
        (void)::testing::internal::GetCapturedStdout();
    }
    // A save with standard error captured: its answer and what it printed there.
    static bool Save(const std::string& path, int format, std::string& err) {
        bool saved = false;
        ::testing::internal::CaptureStderr();
        Quiet([&] { saved = OrvanFbxExporter_Save(path.c_str(), format); });
        err = ::testing::internal::GetCapturedStderr();
        return saved;
    }
    // A node "Tri" with a mesh of that name over three points.
    static OrvanFbxMesh* Triangle() {
        static const double kPoints[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        OrvanFbxMesh* mesh = OrvanFbxExporter_MeshCreate("Tri", OrvanFbxExporter_CreateNode(nullptr, "Tri"));
        OrvanFbxExporter_MeshSetVertices(mesh, kPoints, 3);
        return mesh;
    }

    orvan::testing::ScratchFolder mFolder;
};

// The formats that write meshes, with a file name each.
const struct {
    int format;
    const char* name;
} kMeshFormats[] = {{0, "scene.fbx"}, {1, "scene.fbx"}, {2, "scene.fbx"}, {3, "scene.fbx"}, {4, "scene.fbx"},
                    {5, "scene.fbx"}, {6, "scene.dxf"}, {7, "scene.obj"}, {8, "scene.dae"}};

TEST_F(SaveChecks, APolygonNamingAPointTheMeshLacksFailsEverySaveAndWritesNothing) {
    OrvanFbxMesh* mesh = Triangle();
    ASSERT_NE(mesh, nullptr);
    const int good[3] = {0, 1, 2};
    OrvanFbxExporter_MeshAddTriangles(mesh, 0, good, 1);
    // The mesh as it stands saves in every format: only the bad polygon fails.
    for (const auto& f : kMeshFormats) {
        std::string err;
        const std::string path = mFolder.At(std::string("good") + std::to_string(f.format) + "_" + f.name);
        EXPECT_TRUE(Save(path, f.format, err)) << f.format << ": " << err;
    }
    const std::vector<std::string> before = FolderNames(mFolder.Path());

    for (const int bad : {3, 7, 1000000, INT_MAX}) {
        const int triangle[3] = {0, 2, bad};
        OrvanFbxExporter_MeshAddTriangles(mesh, 0, triangle, 1);
        const std::string expected =
            "OrvanFbxExporter_Save: Mesh \"Tri\": polygon 1 names point " + std::to_string(bad) + " of 3\n";
        for (const auto& f : kMeshFormats) {
            SCOPED_TRACE("format " + std::to_string(f.format) + ", point " + std::to_string(bad));
            std::string err;
            EXPECT_FALSE(Save(mFolder.At(f.name), f.format, err));
            EXPECT_EQ(err, expected);
            EXPECT_EQ(FolderNames(mFolder.Path()), before);
        }
        // The next case's triangle takes this one's place.
        Quiet([] { OrvanFbxExporter_Destroy(); });
        Quiet([] { OrvanFbxExporter_Create(); });
        mesh = Triangle();
        OrvanFbxExporter_MeshAddTriangles(mesh, 0, good, 1);
    }
}

// A mesh of two materials whose second triangle names material 5: the FBX 7
// file gives it -1, OBJ and Collada draw it without a material.
TEST_F(SaveChecks, AMaterialIndexPastTheNodesMaterialsIsWrittenAsNoMaterial) {
    OrvanFbxMesh* mesh = Triangle();
    ASSERT_NE(mesh, nullptr);
    static const double kFourth[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    OrvanFbxExporter_MeshSetVertices(mesh, kFourth, 4);
    ASSERT_EQ(OrvanFbxExporter_MeshAddMaterial(mesh, OrvanFbxExporter_CreatePhongMaterial("Red", 1, 0, 0)), 0);
    ASSERT_EQ(OrvanFbxExporter_MeshAddMaterial(mesh, OrvanFbxExporter_CreatePhongMaterial("Blue", 0, 0, 1)), 1);
    const int first[3] = {0, 1, 2}, second[3] = {1, 3, 2}, third[3] = {0, 3, 1};
    OrvanFbxExporter_MeshAddTriangles(mesh, 1, first, 1);
    OrvanFbxExporter_MeshAddTriangles(mesh, 5, second, 1);
    OrvanFbxExporter_MeshAddTriangles(mesh, 0, third, 1);

    std::string err;
    ASSERT_TRUE(Save(mFolder.At("scene.fbx"), 1, err)) << err;
    const std::string fbx = ReadWholeFile(mFolder.At("scene.fbx"));
    EXPECT_NE(fbx.find("\t\tLayerElementMaterial: 0 {\n"), std::string::npos) << fbx;
    EXPECT_NE(fbx.find("\t\t\tMaterials: *3 {\n\t\t\t\ta: 1,-1,0\n\t\t\t} \n"), std::string::npos) << fbx;

    // OBJ switches to its default material, as for a mesh without materials.
    ASSERT_TRUE(Save(mFolder.At("scene.obj"), 7, err)) << err;
    const std::string obj = ReadWholeFile(mFolder.At("scene.obj"));
    const size_t faces = obj.find("usemtl");
    ASSERT_NE(faces, std::string::npos) << obj;
    EXPECT_EQ(obj.substr(faces), "usemtl Blue\nf 1 2 3\nusemtl default1\nf 2 4 3\nusemtl Red\nf 1 4 2\n");
    EXPECT_NE(ReadWholeFile(mFolder.At("scene.mtl")).find("newmtl default1\n"), std::string::npos);

    // Collada gives the triangle a primitive without a material.
    ASSERT_TRUE(Save(mFolder.At("scene.dae"), 8, err)) << err;
    const std::string dae = ReadWholeFile(mFolder.At("scene.dae"));
    const size_t from = dae.find("        <triangles"), to = dae.find("      </mesh>");
    ASSERT_LT(from, to) << dae;
    const char* const input = "          <input semantic=\"VERTEX\" offset=\"0\" source=\"#Tri-VERTEX\"/>\n";
    EXPECT_EQ(dae.substr(from, to - from),
              std::string("        <triangles count=\"1\" material=\"Red\">\n") + input +
                  "          <p> 0 3 1</p>\n        </triangles>\n"
                  "        <triangles count=\"1\" material=\"Blue\">\n" + input +
                  "          <p> 0 1 2</p>\n        </triangles>\n"
                  "        <triangles count=\"1\">\n" + input +
                  "          <p> 1 3 2</p>\n        </triangles>\n");
#if !defined(_WIN32)
    if (orvan::testing::ColladaSchemaUnavailable().empty()) {
        EXPECT_EQ(orvan::testing::ColladaSchemaErrors({mFolder.At("scene.dae")}), "");
    }
#endif
}

}  // namespace
