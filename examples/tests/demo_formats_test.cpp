// Every format the demo saves, opened by a reader apart from its writer:
// Debian's where it has one (assimp, xmllint with the COLLADA 1.4.1 schema,
// pycollada, ezdxf), the test-only readers of testing/ otherwise. The refusals the demo
// can only call "not saved" are read from the exporter's status, on the
// demo's scene built in this process through the same interface.
#if !defined(_WIN32)

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "OrvanFbxExporter.h"
#include "demo_scene.h"
#include "interface/context_state.h"
#include "io/exporter.h"
#include "io/status.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/collada_schema.h"
#include "testing/fbx_ascii_checker.h"
#include "testing/fbx_binary_reader.h"
#include "testing/fbx_decipher.h"
#include "testing/run_command.h"
#include "testing/scratch_files.h"
#include "testing/scratch_folder.h"
#include "writers/builtin_writers.h"

namespace {

using orvan::testing::FbxBinaryFile;
using orvan::testing::FbxBinaryRecord;
using orvan::testing::RunCommand;

constexpr int kFormatCount = 17;

// What each format gives for the demo's scene: a file, or the refusal its
// writer's own rules make (the C interface selects no node and sets no
// frame range).
struct FormatOutcome {
    const char* extension;
    const char* refusal;  // null: saved
};
const FormatOutcome kOutcomes[kFormatCount] = {
    {"fbx", nullptr},
    {"fbx", nullptr},
    {"fbx", nullptr},
    {"fbx", nullptr},
    {"fbx", nullptr},
    {"fbx", nullptr},
    {"dxf", nullptr},
    {"obj", nullptr},
    {"dae", nullptr},
    {"bvh", "Can not find root node"},
    {"htr", "Can not find root node"},
    {"trc", nullptr},
    {"asf", "Scene must have a single root node"},
    {"amc", "Scene must have a single root node"},
    {"c3d", "Vicon C3D only support frame range [0, 65536]"},
    {"aoa", nullptr},
    {"mcd", nullptr},
};

bool Installed(const std::string& check) { return orvan::testing::CommandSucceeds(check); }

// The demo is run once for all the tests below, into one folder.
class DemoFormats : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sFolder = new orvan::testing::ScratchFolder();
        const char* module = std::getenv("ORVAN_MODULE");
        if (!module || !sFolder->Ok()) return;
        int status = 0;
        sOut = new std::string(RunCommand(std::string("'") + ORVAN_DEMO_HOST + "' '" + module + "' '" +
                                              sFolder->Path() + "' 2>&1",
                                          status));
        sStatus = status;
    }
    static void TearDownTestSuite() {
        delete sFolder;
        delete sOut;
        sFolder = nullptr;
        sOut = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(sOut, nullptr) << "ORVAN_MODULE is not set or no scratch folder";
        ASSERT_EQ(sStatus, 0) << *sOut;
    }
    static std::string File(int format) {
        char name[32];
        std::snprintf(name, sizeof name, "/scene-%02d.%s", format, kOutcomes[format].extension);
        return sFolder->Path() + name;
    }
    static std::string Text(int format) { return orvan::testing::ScratchTree::ReadAbsolute(File(format)); }

    static orvan::testing::ScratchFolder* sFolder;
    static std::string* sOut;
    static int sStatus;
};
orvan::testing::ScratchFolder* DemoFormats::sFolder = nullptr;
std::string* DemoFormats::sOut = nullptr;
int DemoFormats::sStatus = -1;

// One line a format, in index order: the file and its size, or "not saved"
// with no second text (the module gives no reason for a refused export).
TEST_F(DemoFormats, EveryFormatHasOneLine) {
    std::istringstream lines(*sOut);
    std::vector<std::string> formatLines;
    for (std::string line; std::getline(lines, line);)
        if (std::regex_match(line, std::regex("^[ 1][0-9] .*"))) formatLines.push_back(line);
    ASSERT_EQ(formatLines.size(), static_cast<size_t>(kFormatCount)) << *sOut;
    for (int i = 0; i < kFormatCount; ++i) {
        SCOPED_TRACE(i);
        const std::string& line = formatLines[i];
        EXPECT_EQ(std::atoi(line.c_str()), i) << line;
        if (kOutcomes[i].refusal)
            EXPECT_NE(line.find(": not saved"), std::string::npos) << line;
        else
            EXPECT_TRUE(std::regex_search(line, std::regex(": " + File(i) + ", [0-9]+ bytes$"))) << line;
    }
    EXPECT_EQ(sOut->find("Error returned"), std::string::npos) << *sOut;
}

// The refusals are the writers' own texts, read from the status the
// exporter keeps (the interface's save discards it).
TEST_F(DemoFormats, RefusalsCarryTheirWritersTexts) {
    orvan_demo::Api api;
#define ORVAN_SLOT(name) api.name = &OrvanFbxExporter_##name;
    ORVAN_DEMO_FUNCTIONS(ORVAN_SLOT)
#undef ORVAN_SLOT
    // The module's load hook binds the writers; this program has none.
    orvan::FbxBindBuiltInWriters();
    // The module's banner is no part of the check.
    ::testing::internal::CaptureStdout();
    api.Create();
    const char* failed = orvan_demo::BuildScene(api);
    (void)::testing::internal::GetCapturedStdout();
    ASSERT_EQ(failed, nullptr);
    orvan::FbxManager* manager = orvan::ExportContextManager();
    orvan::testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    for (int i = 0; i < kFormatCount; ++i) {
        SCOPED_TRACE(i);
        orvan::FbxExporter* exporter = orvan::FbxExporter::Create(manager, "");
        ASSERT_NE(exporter, nullptr);
        const std::string path = folder.Path() + "/scene." + kOutcomes[i].extension;
        const bool saved = exporter->Initialize(path.c_str(), i, manager->GetIOSettings()) &&
                           exporter->Export(orvan::ExportContextScene());
        EXPECT_EQ(saved, kOutcomes[i].refusal == nullptr);
        if (kOutcomes[i].refusal) {
            EXPECT_STREQ(exporter->GetStatus().GetErrorString(), kOutcomes[i].refusal);
        }
        exporter->Destroy();
    }
    ::testing::internal::CaptureStdout();
    api.Destroy();
    (void)::testing::internal::GetCapturedStdout();
}

// ---- FBX: every record walked, the demo's objects counted

// The demo's objects as an FBX file lists them: models by name, and the
// count of each other kind.
struct FbxCounts {
    std::vector<std::string> models;
    std::map<std::string, int> kinds;  // "Material", "Texture", "Cluster", "Pose", "Shape"
};

const char* const kDemoModels[] = {"CameraRig", "Cube", "Head", "Hips", "Rig", "Spine", "Sun"};

void ExpectDemoCounts(FbxCounts counts) {
    std::sort(counts.models.begin(), counts.models.end());
    EXPECT_EQ(counts.models, std::vector<std::string>(std::begin(kDemoModels), std::end(kDemoModels)));
    EXPECT_EQ(counts.kinds["Material"], 2);
    EXPECT_EQ(counts.kinds["Texture"], 1);
    EXPECT_EQ(counts.kinds["Cluster"], 3);
    EXPECT_EQ(counts.kinds["Pose"], 1);
    EXPECT_EQ(counts.kinds["PoseNode"], 6);
    EXPECT_EQ(counts.kinds["Shape"], 1);
}

// The name and class of an object record: its first text holding "::" and
// its last text (FBX 7 puts an id in front, FBX 6 does not).
void CountBinaryObjects(const std::vector<FbxBinaryRecord>& records, FbxCounts& counts) {
    for (const FbxBinaryRecord& r : records) {
        std::string name, kind;
        for (const auto& value : r.values) {
            if (value.type != 'S') continue;
            const std::string text = value.Text();
            if (name.empty() && text.find("::") != std::string::npos) name = text;
            kind = text;
        }
        if (r.name == "Model" && name.rfind("Model::", 0) == 0) counts.models.push_back(name.substr(7));
        if (r.name == "Material" || r.name == "Texture" || r.name == "Pose" || r.name == "PoseNode")
            ++counts.kinds[r.name];
        if (r.name == "Deformer" && kind == "Cluster") ++counts.kinds["Cluster"];
        if ((r.name == "Geometry" && kind == "Shape") || r.name == "Shape") ++counts.kinds["Shape"];
        CountBinaryObjects(r.children, counts);
    }
}

FbxCounts CountAsciiObjects(const std::string& text) {
    FbxCounts counts;
    static const std::regex kObject(
        "^\\t*(Model|Material|Texture|Pose|Deformer|Geometry|Shape): (?:[0-9]+, )?\"([A-Za-z]+)::([^\"]*)\"(?:, "
        "\"([^\"]*)\")?");
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, std::regex("^\\t*PoseNode: "))) ++counts.kinds["PoseNode"];
        // An FBX 6 shape is a block inside its geometry named without a class.
        if (std::regex_search(line, std::regex("^\\t*Shape: \"[^\":]*\" \\{"))) ++counts.kinds["Shape"];
        std::smatch m;
        if (!std::regex_search(line, m, kObject)) continue;
        const std::string record = m[1], name = m[3], kind = m[4];
        if (record == "Model" && m[2] == "Model") counts.models.push_back(name);
        if (record == "Material" || record == "Texture" || record == "Pose") ++counts.kinds[record];
        if (record == "Deformer" && kind == "Cluster") ++counts.kinds["Cluster"];
        if ((record == "Geometry" && kind == "Shape") || record == "Shape") ++counts.kinds["Shape"];
    }
    return counts;
}

TEST_F(DemoFormats, FbxFilesHoldTheDemosObjects) {
    for (int format : {0, 3}) {
        SCOPED_TRACE(format);
        FbxBinaryFile file;
        std::string error;
        ASSERT_TRUE(orvan::testing::ReadFbxBinary(orvan::testing::ReadFileBytes(File(format)), file, error)) << error;
        FbxCounts counts;
        for (const auto& section : file.sections) CountBinaryObjects(section.records, counts);
        ExpectDemoCounts(counts);
    }
    for (int format : {1, 4}) {
        SCOPED_TRACE(format);
        const std::string text = Text(format);
        orvan::testing::FbxAsciiOutline outline;
        std::string error;
        ASSERT_TRUE(orvan::testing::CheckFbxAscii(text, outline, error)) << error;
        ExpectDemoCounts(CountAsciiObjects(text));
    }
}

// A record tree as text, values and children, without the offsets.
std::string TreeText(const std::vector<FbxBinaryRecord>& records, int depth = 0) {
    std::string out;
    for (const FbxBinaryRecord& r : records) {
        out += std::string(depth, ' ') + r.name;
        for (const auto& v : r.values) {
            out += ' ';
            out += v.type;
            if (v.type == 'S' || v.type == 'R' || v.arrayCount > 0)
                out += std::string(v.bytes.begin(), v.bytes.end());
            else
                out += std::to_string(v.integer) + "/" + std::to_string(v.real);
        }
        out += "\n" + TreeText(r.children, depth + 1);
    }
    return out;
}

// The records of a file below its header, which records when and how the
// file was written.
std::string BodyOf(const FbxBinaryFile& file) {
    std::vector<FbxBinaryRecord> body;
    for (const auto& section : file.sections)
        for (const FbxBinaryRecord& r : section.records)
            if (r.name != "FBXHeaderExtension" && r.name != "FileId" && r.name != "CreationTime" &&
                r.name != "Creator" && r.name != orvan::testing::DecipheredKeyBlockName())
                body.push_back(r);
    return TreeText(body);
}

// An encrypted save deciphers, with the file layer's cipher written apart,
// to the tree of the plain save of the same scene.
TEST_F(DemoFormats, EncryptedFilesDecipherToThePlainTree) {
    for (const auto& [plain, encrypted] : {std::pair<int, int>{0, 2}, std::pair<int, int>{3, 5}}) {
        SCOPED_TRACE(encrypted);
        std::vector<uint8_t> logical;
        std::string error;
        ASSERT_TRUE(orvan::testing::DecipherFbxBinary(orvan::testing::ReadFileBytes(File(encrypted)), logical, error))
            << error;
        FbxBinaryFile plainFile, cipherFile;
        ASSERT_TRUE(orvan::testing::ReadFbxBinary(orvan::testing::ReadFileBytes(File(plain)), plainFile, error))
            << error;
        ASSERT_TRUE(orvan::testing::ReadFbxBinary(logical, cipherFile, error)) << error;
        const std::string body = BodyOf(plainFile);
        EXPECT_GT(body.size(), 1000u);
        // The scene information in an FBX 6 body names the file itself.
        std::string cipherBody = BodyOf(cipherFile);
        const std::string own = File(encrypted), other = File(plain);
        for (size_t at = cipherBody.find(own); at != std::string::npos; at = cipherBody.find(own, at + other.size()))
            cipherBody.replace(at, own.size(), other);
        EXPECT_EQ(cipherBody, body);
    }
}

// The summary lines of "assimp info" ("Meshes:   1") by their key.
std::map<std::string, std::string> AssimpSummary(const std::string& info) {
    std::map<std::string, std::string> out;
    std::istringstream in(info);
    for (std::string line; std::getline(in, line);) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0 || line[0] == ' ') continue;
        const size_t value = line.find_first_not_of(' ', colon + 1);
        out.emplace(line.substr(0, colon), value == std::string::npos ? "" : line.substr(value));
    }
    return out;
}

// ---- Collada, OBJ, DXF: Debian's readers

// The python interpreter that has `module`, or "".
std::string PythonWith(const char* module) {
    for (const char* python : {"/usr/bin/python3", "python3"})
        if (Installed(std::string(python) + " -c 'import " + module + "'")) return python;
    return "";
}

std::string RunScript(const std::string& python, const std::string& script, const std::string& file,
                      int& status) {
    orvan::testing::ScratchTree tree;
    if (!tree.Ok() || !tree.Write("read.py", script)) {
        status = -1;
        return "the script could not be written";
    }
    return RunCommand(python + " '" + tree.At("read.py") + "' '" + file + "' 2>&1", status);
}

TEST_F(DemoFormats, ColladaReadersFindTheScene) {
    bool ran = false;
    if (const std::string missing = orvan::testing::ColladaSchemaUnavailable(); missing.empty()) {
        EXPECT_EQ(orvan::testing::ColladaSchemaErrors({File(8)}), "");
        ran = true;
    }
    const std::string python = PythonWith("collada");
    if (!python.empty()) {
        // The module reads a skin only over a geometry: the cube's skin, over
        // its morph, is the one thing it leaves out, with these two errors.
        // The rest with the demo's counts: the cube's two materials, Wood
        // with its texture's image, the morph's target, the camera, the light.
        const std::string script =
            "import collada,sys\n"
            "e=collada.common\n"
            "d=collada.Collada(sys.argv[1],ignore=[e.DaeBrokenRefError])\n"
            "print('errors',sorted(str(x) for x in d.errors))\n"
            "print('geometries',[(g.id,[len(p) for p in g.primitives],len(g.primitives[0].vertex)) for g in "
            "d.geometries])\n"
            "g=d.geometries[0]\n"
            "print('primitives',[p.material for p in g.primitives])\n"
            "print('materials',sorted((m.id,m.effect.diffuse.sampler.surface.image.path "
            "if isinstance(m.effect.diffuse,collada.material.Map) else [round(float(x),4) for x in "
            "m.effect.diffuse]) "
            "for m in d.materials))\n"
            "m=d.controllers[0]\n"
            "print('morph',m.id,m.source_geometry.id,[(t.id,round(float(w),4)) for t,w in m.target_list])\n"
            "c=d.cameras[0]\n"
            "print('camera',type(c).__name__,c.znear,c.zfar,c.yfov)\n"
            "l=d.lights[0]\n"
            "print('light',type(l).__name__,l.id,tuple(round(float(x),4) for x in l.color))\n"
            "print('nodes',[n.id for n in d.scene.nodes])\n";
        int status = 0;
        const std::string out = RunScript(python, script, File(8), status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out,
                  "errors ['DaeBrokenRefError: Controller #CubeController not found in library', "
                  "'DaeBrokenRefError: Source geometry for skin node not found']\n"
                  "geometries [('Cube-lib', [4, 8], 8), ('Bulged-lib', [12], 8)]\n"
                  "primitives ['Painted', 'Wood']\n"
                  "materials [('Painted', [0.8, 0.2, 0.2, 1.0]), ('Wood', 'wood.png')]\n"
                  "morph Cube-lib-morph Cube-lib [('Bulged-lib', 0.0)]\n"
                  "camera PerspectiveCamera 0.3 1000.0 40.0\n"
                  "light DirectionalLight Sun_1 (1.0, 0.95, 0.9)\n"
                  "nodes ['Rig', 'Cube', 'CameraRig', 'Sun']\n");
        ran = true;
    }
    if (!ran)
        GTEST_SKIP()
            << "neither xmllint with the COLLADA 1.4.1 schema (libxml2-utils, opencollada-tools) nor "
               "python3-collada is installed";
}

TEST_F(DemoFormats, AssimpReadsTheObjAndItsMaterials) {
    int status = 0;
    if (!Installed("command -v assimp")) GTEST_SKIP() << "assimp (Debian's assimp-utils) is not installed";
    const std::string info = RunCommand("assimp info '" + File(7) + "' 2>&1", status);
    ASSERT_EQ(status, 0) << info;
    std::map<std::string, std::string> summary = AssimpSummary(info);
    // One mesh a material: the caps and the sides.
    EXPECT_EQ(summary["Meshes"], "2") << info;
    EXPECT_EQ(summary["Faces"], "12") << info;
    EXPECT_EQ(summary["Materials"], "2") << info;
    EXPECT_NE(info.find("'Painted'"), std::string::npos) << info;
    EXPECT_NE(info.find("'Wood'"), std::string::npos) << info;
    EXPECT_NE(info.find("Texture Refs:\n    'wood.png'"), std::string::npos) << info;
}

TEST_F(DemoFormats, EzdxfReadsThePolyfaceMesh) {
    const std::string python = PythonWith("ezdxf");
    if (python.empty()) GTEST_SKIP() << "ezdxf (Debian's python3-ezdxf) is not installed";
    const std::string script =
        "import ezdxf,sys\n"
        "d=ezdxf.readfile(sys.argv[1])\n"
        "print('layers',sorted((l.dxf.name,l.dxf.color) for l in d.layers))\n"
        "for e in d.modelspace():\n"
        "    print(e.dxftype(),e.dxf.layer,e.get_mode(),'vertices',"
        "len([v for v in e.vertices if not v.is_face_record]),'faces',len(list(e.faces())))\n";
    int status = 0;
    const std::string out = RunScript(python, script, File(6), status);
    EXPECT_EQ(status, 0) << out;
    // The layer takes the colour index of the cube's last material.
    EXPECT_EQ(out,
              "layers [('0', 7), ('Cube', 35), ('Defpoints', 7)]\n"
              "POLYLINE Cube AcDbPolyFaceMesh vertices 8 faces 12\n");
}

// The marker formats write their headers: the demo has no markers, and the
// interface sets no frame range, so no frames.
TEST_F(DemoFormats, MarkerFormatsWriteAnEmptyHeader) {
    const std::string trc = Text(11);
    std::istringstream lines(trc);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
        rows.push_back(fields);
    }
    ASSERT_GE(rows.size(), 4u) << trc;
    EXPECT_EQ(rows[0][0], "PathFileType");
    ASSERT_GE(rows[2].size(), 5u) << trc;
    EXPECT_EQ(rows[1][2], "NumFrames");
    EXPECT_EQ(rows[2][2], "0");
    EXPECT_EQ(rows[1][3], "NumMarkers");
    EXPECT_EQ(rows[2][3], "0");
    EXPECT_EQ(rows[2][4], "mm");
    for (int format : {15, 16}) {
        SCOPED_TRACE(format);
        int frames = -1, markers = -1;
        double rate = 0;
        EXPECT_EQ(std::sscanf(Text(format).c_str(), "frames = %d nummarkers = %d hz = %lf", &frames, &markers, &rate),
                  3);
        EXPECT_EQ(frames, 0);
        EXPECT_EQ(markers, 0);
        EXPECT_EQ(rate, 30.0);
    }
}

}  // namespace

#endif  // !_WIN32
