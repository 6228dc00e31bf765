#include "writers/text/dxf_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "geometry/nurbs_surface.h"
#include "testing/golden_files.h"
#include "testing/run_command.h"
#include "writers/text/tests/text_test_scene.h"

namespace orvan {
namespace {

using testing::D3;

class DxfWriterTest : public testing::TextWriterTest {
protected:
    std::string SaveDxf(const std::string& relative = "scene.dxf") { return Save(relative, mDxfFormat); }

#if !defined(_WIN32)
    /// Whether Debian's ezdxf (python3-ezdxf) is there to read the files.
    static bool HasEzdxf() { return testing::CommandSucceeds(std::string(kPython) + " -c 'import ezdxf'"); }
    /// What `script` prints when run by python on the saved "scene.dxf",
    /// standard error included; its exit status in `status`.
    std::string RunOnScene(const std::string& script, int& status) {
        if (!mFolder.Write("read.py", script)) {
            status = -1;
            return "read.py not written";
        }
        return testing::RunCommand(std::string(kPython) + " '" + mFolder.At("read.py") + "' '" +
                                       mFolder.At("scene.dxf") + "' 2>&1",
                                   status);
    }
    static constexpr const char* kPython = "/usr/bin/python3";
#endif

    // A red triangle placed at (10, 0, 0); below it a hidden quad without
    // material; a node without attribute.
    void BuildMeshScene() {
        FbxNode* red = nullptr;
        ASSERT_NE(AddMesh("red", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, nullptr, &red), nullptr);
        red->LclTranslation.Set(D3(10.0, 0.0, 0.0));
        ASSERT_NE(AddPhong(red, "paint", D3(1.0, 0.0, 0.0)), nullptr);
        FbxNode* hidden = nullptr;
        ASSERT_NE(
            AddMesh("hidden", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}, red, &hidden),
            nullptr);
        hidden->SetVisibility(false);
        AddNode("empty");
    }
};

TEST_F(DxfWriterTest, EmptySceneMatchesItsGoldenFile) {
    const std::string dxf = SaveDxf();
    testing::MaybeRegenerateGolden("empty.dxf", testing::TextBytes(dxf));
    EXPECT_EQ(testing::HexDiff(testing::ReadGolden("empty.dxf"), testing::TextBytes(dxf)), "");
    EXPECT_NE(dxf.find("  2\nLAYER\n 70\n   0\n  0\nENDTAB\n"), std::string::npos);
    EXPECT_NE(dxf.find("  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n"), std::string::npos);
}

TEST_F(DxfWriterTest, MeshesMatchTheirGoldenFile) {
    ASSERT_NO_FATAL_FAILURE(BuildMeshScene());
    const std::string dxf = SaveDxf();
    testing::MaybeRegenerateGolden("meshes.dxf", testing::TextBytes(dxf));
    EXPECT_EQ(testing::HexDiff(testing::ReadGolden("meshes.dxf"), testing::TextBytes(dxf)), "");

    // In words: the layer count is every node; red is colour 1, the hidden
    // node without material -250; a triangle (a, b, c) lists c, b, a; the
    // hidden quad is two triangles.
    EXPECT_NE(dxf.find("  2\nLAYER\n 70\n   3\n"), std::string::npos);
    EXPECT_NE(dxf.find("  2\nred\n 70\n   0\n 62\n   1\n"), std::string::npos);
    EXPECT_NE(dxf.find("  2\nhidden\n 70\n   0\n 62\n   -250\n"), std::string::npos);
    EXPECT_NE(dxf.find("POLYLINE\n  8\nred\n 62\n   1\n 66\n"), std::string::npos);
    EXPECT_NE(dxf.find("POLYLINE\n  8\nhidden\n 66\n"), std::string::npos);
    EXPECT_NE(dxf.find(" 71\n   3\n 72\n   1\n  0\nVERTEX\n"), std::string::npos);
    EXPECT_NE(dxf.find(" 70\n   128\n 71\n   3\n 72\n   2\n 73\n   1\n"), std::string::npos);
    EXPECT_NE(dxf.find(" 10\n10.000000\n 20\n0.000000\n 30\n0.000000\n 70\n   192\n"), std::string::npos);
    EXPECT_NE(dxf.find(" 70\n   64\n 71\n   4\n 72\n   2\n"), std::string::npos);
    EXPECT_NE(dxf.find(" 71\n   1\n 72\n   4\n 73\n   3\n"), std::string::npos);
    EXPECT_NE(dxf.find(" 71\n   2\n 72\n   1\n 73\n   3\n  0\nSEQEND\n"), std::string::npos);
    EXPECT_EQ(SaveDxf(), dxf);
}

// The face writer alone: a face of more than four vertices becomes the
// triangles of three consecutive vertices, the later ones with " %d".
TEST_F(DxfWriterTest, LargeFacesBecomeTriangles) {
    FbxStatus status;
    testing::StreamWriter<FbxDxfWriter> writer(mManager, &status);
    const std::string path = FbxPathClean(mFolder.At("face.dxf").c_str()).Buffer();
    ASSERT_TRUE(writer.FileCreate(path.c_str()));
    const int pentagon[] = {1, 2, 3, 4, 5};
    writer.WriteFace("L", pentagon, 5, 6);
    const int quad[] = {7, 8, 9, 0};
    writer.WriteFace("L", quad, 4, 0);
    const std::string record = "  0\nVERTEX\n  8\nL\n";
    const std::string origin = " 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n   128\n";
    EXPECT_EQ(writer.Bytes(path),
              record + " 62\n   6\n" + origin + " 71\n   3\n 72\n   2\n 73\n   1\n" +    // (2, 1, 0)
                  record + " 62\n 6\n" + origin + " 71\n   4\n 72\n   3\n 73\n   2\n" +  // (3, 2, 1)
                  record + " 62\n 6\n" + origin + " 71\n   5\n 72\n   4\n 73\n   3\n" +  // (4, 3, 2)
                  record + origin + " 71\n   0\n 72\n   9\n 73\n   8\n 74\n   7\n");
    EXPECT_TRUE(writer.FileClose());
}

TEST_F(DxfWriterTest, ColorsMapToTheirIndex) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double r, g, b;
        int index;
    } kCases[] = {
        {1, 0, 0, 1},
        {1, 1, 0, 2},
        {0, 1, 1, 4},
        {1, 1, 1, 7},
        {0.502, 0.502, 0.502, 8},
        {0.753, 0.753, 0.753, 9},
        {0, 0, 0, 250},
        {0.9, 0.45, 0, 30},
        {0.3, 0.3, 0.3, 250},
        {0.45, 0.45, 0.45, 251},
        {0.6, 0.6, 0.6, 252},
        {0.7, 0.7, 0.7, 253},
        {0.85, 0.85, 0.85, 254},
        {0.95, 0.95, 0.95, 255},
        // max b, mid r on the tie with g; t = 0, max 0.5.
        {0, 0, 0.5, 174},
        // max g, mid b, s = 0.25, t = 0.9: above the step of k = 5 (0.71875),
        // not of k = 7 (0.90625); max 0.7, and s above 0.2.
        {0.175, 0.7, 0.63, 123},
        {nan, 0.5, 0.5, 250},
        {-1, -1, -2, 250},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b));
        EXPECT_EQ(FbxDxfWriter::ColorIndex(c.r, c.g, c.b), c.index);
    }
}

// Each triangle takes the colour of the polygon it comes from.
TEST_F(DxfWriterTest, TrianglesTakeTheirPolygonsColor) {
    FbxNode* node = nullptr;
    FbxMesh* mesh = AddMesh("shape", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}},
                            {{0, 1, 2, 3}, {1, 4, 2}}, nullptr, &node);
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(AddPhong(node, "red", D3(1, 0, 0)), nullptr);
    ASSERT_NE(AddPhong(node, "blue", D3(0, 0, 1)), nullptr);
    mesh->GetLayer(0)->GetElementType4()->GetIndexArray().SetAt(0, 1);
    const std::string dxf = SaveDxf();
    const std::string origin = " 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n   128\n";
    const std::string faces = dxf.substr(dxf.find(origin) - std::string(" 62\n   5\n").size());
    EXPECT_EQ(faces.substr(0, faces.find("SEQEND")),
              " 62\n   5\n" + origin + " 71\n   1\n 72\n   4\n 73\n   3\n  0\nVERTEX\n  8\nshape\n" +
                  " 62\n   5\n" + origin + " 71\n   2\n 72\n   1\n 73\n   3\n  0\nVERTEX\n  8\nshape\n" +
                  " 62\n   1\n" + origin + " 71\n   3\n 72\n   5\n 73\n   2\n  0\n");
    EXPECT_NE(dxf.find(" 71\n   5\n 72\n   3\n"), std::string::npos);
    EXPECT_EQ(mesh->GetPolygonCount(), 2);
}

// A skinned mesh is baked with its bones where the host put them, their
// pre-rotations and pivots in them: as bound it is the host's mesh, and a
// bone moved after binding moves its points by just that much. The points
// are read from the file's vertices, and by ezdxf where it is installed.
TEST_F(DxfWriterTest, SkinnedPointsLieWhereTheBonesPutThem) {
    FbxNode* head = nullptr;
    FbxMesh* cube = AddBoundCube(&head);
    ASSERT_NE(cube, nullptr);
    const std::vector<testing::Xyz> host = PointsOf(cube);
    const struct {
        const char* name;
        double lift;  // of the head along z, after binding
    } kCases[] = {{"as bound", 0.0}, {"the head moved by 2 along z", 2.0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        head->LclTranslation.Set(D3(0.0, 0.5, c.lift));
        const std::vector<testing::Xyz> expected = HeadLifted(host, c.lift);
        const std::string dxf = SaveDxf();
        // The polyface's point vertices (flag 192) in order, each "10", "20",
        // "30" with its coordinates.
        std::vector<testing::Xyz> read;
        for (size_t at = dxf.find("VERTEX\n"); at != std::string::npos; at = dxf.find("VERTEX\n", at + 1)) {
            const size_t end = dxf.find("  0\n", at);
            const std::string vertex = dxf.substr(at, end - at);
            if (vertex.find(" 70\n   192\n") == std::string::npos) continue;
            testing::Xyz p{};
            const char* codes[] = {" 10\n", " 20\n", " 30\n"};
            for (int i = 0; i < 3; ++i) {
                const size_t code = vertex.find(codes[i]);
                ASSERT_NE(code, std::string::npos) << vertex;
                p[i] = std::strtod(vertex.c_str() + code + 4, nullptr);
            }
            read.push_back(p);
        }
        ASSERT_EQ(read.size(), expected.size()) << dxf;
        for (size_t k = 0; k < read.size(); ++k)
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(read[k][i], expected[k][i], 1e-9) << "point " << k;
#if !defined(_WIN32)
        if (!HasEzdxf()) continue;
        const std::string script =
            "import sys, ezdxf\n"
            "doc = ezdxf.readfile(sys.argv[1])\n"
            "for e in doc.modelspace():\n"
            "    for v in e.vertices:\n"
            "        if not v.is_face_record:\n"
            "            print('%.9f %.9f %.9f' % tuple(v.dxf.location))\n";
        int status = 0;
        const std::string out = RunOnScene(script, status);
        ASSERT_EQ(status, 0) << out;
        std::vector<testing::Xyz> points;
        for (size_t at = 0; at < out.size();) {
            testing::Xyz p{};
            ASSERT_EQ(std::sscanf(out.c_str() + at, "%lf %lf %lf", &p[0], &p[1], &p[2]), 3) << out;
            points.push_back(p);
            const size_t line = out.find('\n', at);
            at = line == std::string::npos ? out.size() : line + 1;
        }
        ASSERT_EQ(points.size(), expected.size()) << out;
        for (size_t k = 0; k < points.size(); ++k)
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(points[k][i], expected[k][i], 1e-9) << "ezdxf point " << k;
#endif
    }
}

TEST_F(DxfWriterTest, NurbsSurfacesAreNotedByName) {
    ASSERT_NO_FATAL_FAILURE(StartNotes());
    FbxNurbsSurface* surface = FbxNurbsSurface::Create(mScene, "patchShape");
    ASSERT_NE(surface, nullptr);
    AddNode("patch", surface);
    const std::string dxf = SaveDxf();
    EXPECT_EQ(dxf.find("POLYLINE"), std::string::npos);
    EXPECT_EQ(Notes(9), "patch");
    FbxUserNotificationEntry* entry = mManager->GetUserNotification()->GetEntry(9);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->GetSummary().Buffer(), "Unsupported NURBS");
}

#if !defined(_WIN32)
// Debian's ezdxf reads the polyface meshes and the layer colours.
TEST_F(DxfWriterTest, EzdxfReadsTheDrawing) {
    if (!HasEzdxf()) GTEST_SKIP() << "ezdxf (Debian's python3-ezdxf) is not installed";
    ASSERT_NO_FATAL_FAILURE(BuildMeshScene());
    (void)SaveDxf();
    const std::string script =
        "import sys, ezdxf\n"
        "from ezdxf import recover\n"
        "try:\n"
        "    doc = ezdxf.readfile(sys.argv[1])\n"
        "except Exception:\n"
        "    doc, auditor = recover.readfile(sys.argv[1])\n"
        "for layer in doc.layers:\n"
        "    print('layer', layer.dxf.name, layer.dxf.color)\n"
        "for e in doc.modelspace():\n"
        "    faces = list(e.faces())\n"
        "    print(e.dxftype(), e.dxf.layer, len(e.vertices) - len(faces), len(faces), e.get_mode())\n";
    int status = 0;
    const std::string out = RunOnScene(script, status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("layer red 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("layer hidden -250\n"), std::string::npos) << out;
    EXPECT_NE(out.find("POLYLINE red 3 1 AcDbPolyFaceMesh\n"), std::string::npos) << out;
    EXPECT_NE(out.find("POLYLINE hidden 4 2 AcDbPolyFaceMesh\n"), std::string::npos) << out;
}
#endif

}  // namespace
}  // namespace orvan
