// The demo host end to end: it is run as a host program is, and the FBX 7
// files it saves are read back, by the test-only binary reader and, where it
// is installed, by a real reader (assimp). The demo's scene is also built on
// the interface compiled into this program, with allocations failing.
#include <gtest/gtest.h>

#include <string>

#include "core/path.h"
#include "OrvanFbxExporter.h"
#include "demo_scene.h"
#include "nodes/camera.h"
#include "nodes/light.h"
#include "nodes/node.h"
#include "object/class_id.h"
#include "shading/file_texture.h"
#include "shading/surface_phong.h"
#include "testing/counting_alloc.h"

namespace {

orvan_demo::Api LinkedApi() {
    orvan_demo::Api api;
#define ORVAN_SLOT(name) api.name = &OrvanFbxExporter_##name;
    ORVAN_DEMO_FUNCTIONS(ORVAN_SLOT)
#undef ORVAN_SLOT
    return api;
}

// Objects of the demo's kinds alive anywhere in the process.
int Instances() {
    int count = 0;
    for (const orvan::FbxClassId* id : {&orvan::FbxSurfacePhong::ClassId, &orvan::FbxFileTexture::ClassId,
                                        &orvan::FbxCamera::ClassId, &orvan::FbxLight::ClassId,
                                        &orvan::FbxNode::ClassId})
        count += id->GetInstanceCount();
    return count;
}

// Any one allocation of the scene's building may fail: the step that saw it
// says so, or the scene is complete; closing the context frees every object
// either way (the leak checker sees anything else).
TEST(DemoScene, BuildsOrFailsCleanlyWhenMemoryRunsOut) {
    const orvan_demo::Api api = LinkedApi();
    const int before = Instances();
    long requests = 0;
    {
        ::testing::internal::CaptureStdout();
        api.Create();
        orvan::testing::CountingAllocator counter;
        EXPECT_EQ(orvan_demo::BuildScene(api), nullptr);
        requests = counter.Requests();
        api.Destroy();
        (void)::testing::internal::GetCapturedStdout();
    }
    ASSERT_GT(requests, 0);
    EXPECT_EQ(Instances(), before);
    // Every one of the first allocations, then points spread over the rest.
    for (long n = 1; n <= requests; n += n < 200 ? 1 : 1 + requests / 200) {
        SCOPED_TRACE(n);
        ::testing::internal::CaptureStdout();
        api.Create();
        bool injected = false;
        {
            orvan::testing::CountingAllocator counter;
            counter.FailAt(n);
            ::testing::internal::CaptureStderr();
            const char* failed = orvan_demo::BuildScene(api);
            const std::string err = ::testing::internal::GetCapturedStderr();
            injected = counter.Injected();
            // A step that failed says which one, on standard error.
            if (failed) {
                EXPECT_NE(err.find(std::string("demo: ") + failed + " failed"), std::string::npos) << err;
            }
        }
        EXPECT_TRUE(injected);
        api.Destroy();
        (void)::testing::internal::GetCapturedStdout();
        EXPECT_EQ(Instances(), before);
    }
}

}  // namespace

#if !defined(_WIN32)

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/fbx_ascii_checker.h"
#include "testing/fbx_binary_reader.h"
#include "testing/golden_files.h"
#include "testing/run_command.h"
#include "testing/scratch_folder.h"

namespace {

using orvan::testing::FbxBinaryFile;
using orvan::testing::FbxBinaryRecord;
using orvan::testing::FbxBinaryValue;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

using orvan::testing::RunCommand;

// The raw bytes of an array value, inflated when the writer compressed it.
std::vector<uint8_t> ArrayBytes(const FbxBinaryValue& value, size_t elementSize) {
    if (value.arrayEncoding == 0) return value.bytes;
    std::vector<uint8_t> out(static_cast<size_t>(value.arrayCount) * elementSize);
    uLongf size = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &size, value.bytes.data(), static_cast<uLong>(value.bytes.size())) != Z_OK ||
        size != out.size())
        out.clear();
    return out;
}
std::vector<double> Doubles(const FbxBinaryValue& value) {
    std::vector<double> out;
    if (value.type == 'd') {
        const std::vector<uint8_t> bytes = ArrayBytes(value, 8);
        out.resize(bytes.size() / 8);
        if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 8);
    } else if (value.type == 'f') {
        const std::vector<uint8_t> bytes = ArrayBytes(value, 4);
        std::vector<float> floats(bytes.size() / 4);
        if (!floats.empty()) std::memcpy(floats.data(), bytes.data(), floats.size() * 4);
        out.assign(floats.begin(), floats.end());
    }
    return out;
}
std::vector<int64_t> Integers(const FbxBinaryValue& value) {
    std::vector<int64_t> out;
    if (value.type == 'i') {
        const std::vector<uint8_t> bytes = ArrayBytes(value, 4);
        std::vector<int32_t> ints(bytes.size() / 4);
        if (!ints.empty()) std::memcpy(ints.data(), bytes.data(), ints.size() * 4);
        out.assign(ints.begin(), ints.end());
    } else if (value.type == 'l') {
        const std::vector<uint8_t> bytes = ArrayBytes(value, 8);
        out.resize(bytes.size() / 8);
        if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 8);
    }
    return out;
}

// The first value of the named child of `record`, as an array.
const FbxBinaryValue* ArrayOf(const FbxBinaryRecord* record, const char* name) {
    const FbxBinaryRecord* child = record ? record->Find(name) : nullptr;
    return child && !child->values.empty() ? &child->values[0] : nullptr;
}

// Every record below `records` (at any depth) with that name.
void Collect(const std::vector<FbxBinaryRecord>& records, const std::string& name,
             std::vector<const FbxBinaryRecord*>& out) {
    for (const FbxBinaryRecord& r : records) {
        if (r.name == name) out.push_back(&r);
        Collect(r.children, name, out);
    }
}

// The object records of one kind ("Geometry", "Deformer", ...) whose class
// (third value) matches, by their name text.
// By name; objects the host left unnamed (the clusters) share one.
std::multimap<std::string, const FbxBinaryRecord*> Objects(const FbxBinaryRecord& objects, const std::string& kind,
                                                           const std::string& subclass) {
    std::multimap<std::string, const FbxBinaryRecord*> out;
    for (const FbxBinaryRecord& r : objects.children)
        if (r.name == kind && r.values.size() >= 3 && r.values[2].Text() == subclass) out.emplace(r.values[1].Text(), &r);
    return out;
}

class Demo : public ::testing::Test {
protected:
    void SetUp() override {
        const char* module = std::getenv("ORVAN_MODULE");
        ASSERT_NE(module, nullptr);
        int status = 0;
        mOut = RunCommand(std::string("'") + ORVAN_DEMO_HOST + "' '" + module + "' '" + mFolder.Path() + "' 2>&1", status);
        ASSERT_EQ(status, 0) << mOut;
    }
    std::string File(int format) const {
        char name[32];
        std::snprintf(name, sizeof name, "/scene-%02d.fbx", format);
        return mFolder.Path() + name;
    }
    orvan::testing::ScratchFolder mFolder;
    std::string mOut;
};

// One line per listed format, in index order; the FBX 7 and FBX 6 files are
// saved.
TEST_F(Demo, SavesEveryFormatWithOneLineEach) {
    for (int i = 0; i < 17; ++i) {
        SCOPED_TRACE(i);
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "\n%2d ", i);
        EXPECT_NE(mOut.find(prefix), std::string::npos) << mOut;
    }
    for (int format : {0, 1, 3, 4}) {
        SCOPED_TRACE(format);
        EXPECT_NE(mOut.find(File(format) + ", "), std::string::npos) << mOut;
    }
    EXPECT_NE(mOut.find("resolved "), std::string::npos);
    EXPECT_NE(mOut.find("Program Success!\n"), std::string::npos);
    orvan::testing::FbxAsciiOutline outline;
    std::string error;
    EXPECT_TRUE(orvan::testing::CheckFbxAscii(ReadText(File(1)), outline, error)) << error;
}

// The scene as the binary FBX 7 file holds it.
TEST_F(Demo, BinaryFileHoldsTheScene) {
    FbxBinaryFile file;
    std::string error;
    ASSERT_TRUE(orvan::testing::ReadFbxBinary(orvan::testing::ReadFileBytes(File(0)), file, error)) << error;
    ASSERT_FALSE(file.sections.empty());
    const FbxBinaryRecord* objects = file.sections[0].Find("Objects");
    ASSERT_NE(objects, nullptr);
    const auto meshes = Objects(*objects, "Geometry", "Mesh");
    ASSERT_FALSE(meshes.empty());

    ASSERT_EQ(meshes.size(), 1u);
    const FbxBinaryRecord* mesh = meshes.begin()->second;
    const FbxBinaryValue* vertices = ArrayOf(mesh, "Vertices");
    ASSERT_NE(vertices, nullptr);
    const std::vector<double> points = Doubles(*vertices);
    ASSERT_EQ(points.size(), 24u);
    EXPECT_EQ(points[0], -1);
    EXPECT_EQ(points[13], 2);
    const FbxBinaryValue* polygons = ArrayOf(mesh, "PolygonVertexIndex");
    ASSERT_NE(polygons, nullptr);
    const std::vector<int64_t> corners = Integers(*polygons);
    ASSERT_EQ(corners.size(), 36u);
    EXPECT_EQ(corners[0], 0);
    EXPECT_EQ(corners[2], -1 - 2);  // the last corner of a polygon, as -1 - index
    const std::pair<const char*, const char*> layers[] = {
        {"LayerElementNormal", "Normals"}, {"LayerElementUV", "UV"}, {"LayerElementMaterial", "Materials"}};
    for (const auto& [element, array] : layers) {
        SCOPED_TRACE(element);
        const FbxBinaryValue* values = ArrayOf(mesh->Find(element), array);
        ASSERT_NE(values, nullptr);
        if (std::strcmp(array, "Materials") == 0)
            EXPECT_EQ(Integers(*values), (std::vector<int64_t>{0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}));
        else
            EXPECT_EQ(Doubles(*values).size(), std::strcmp(array, "UV") == 0 ? 16u : 24u);
    }

    // One cluster per joint, with its weights and both matrices.
    const auto clusters = Objects(*objects, "Deformer", "Cluster");
    EXPECT_EQ(clusters.size(), 3u);
    for (const auto& [name, cluster] : clusters) {
        SCOPED_TRACE(name);
        for (const char* field : {"Indexes", "Weights", "Transform", "TransformLink"})
            EXPECT_NE(cluster->Find(field), nullptr) << field;
        const FbxBinaryValue* weights = ArrayOf(cluster, "Weights");
        if (weights) {
            EXPECT_EQ(Doubles(*weights).size(), 4u);
        }
    }
    // The bind pose: the mesh node and the joints with their ancestors.
    std::vector<const FbxBinaryRecord*> poseNodes;
    Collect(objects->children, "PoseNode", poseNodes);
    EXPECT_GE(poseNodes.size(), 4u);
    for (const FbxBinaryRecord* node : poseNodes) {
        const FbxBinaryValue* matrix = ArrayOf(node, "Matrix");
        ASSERT_NE(matrix, nullptr);
        EXPECT_EQ(Doubles(*matrix).size(), 16u);
    }
    // The blend shape target.
    const auto shapes = Objects(*objects, "Geometry", "Shape");
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_NE(shapes.begin()->second->Find("Vertices"), nullptr);
    EXPECT_NE(shapes.begin()->second->Find("Indexes"), nullptr);

    // The texture reaches the wood material's diffuse channel.
    const FbxBinaryRecord* connections = file.sections[0].Find("Connections");
    ASSERT_NE(connections, nullptr);
    bool textureOnDiffuse = false;
    for (const FbxBinaryRecord& c : connections->children)
        if (c.values.size() >= 4 && c.values[0].Text() == "OP" && c.values[3].Text() == "DiffuseColor")
            textureOnDiffuse = true;
    EXPECT_TRUE(textureOnDiffuse);
}

// The FBX 6 binary file (format 3): values one by one, the clusters with
// their matrices relative to the link, the bind pose, the texture and the
// shape inside the cube's model.
std::vector<double> Reals(const FbxBinaryRecord* record) {
    std::vector<double> out;
    for (const FbxBinaryValue& value : record ? record->values : std::vector<FbxBinaryValue>{})
        out.push_back(value.type == 'D' || value.type == 'F' ? value.real : static_cast<double>(value.integer));
    return out;
}

TEST_F(Demo, Fbx6BinaryFileHoldsTheSkinPoseTextureAndShape) {
    FbxBinaryFile file;
    std::string error;
    ASSERT_TRUE(orvan::testing::ReadFbxBinary(orvan::testing::ReadFileBytes(File(3)), file, error)) << error;
    ASSERT_FALSE(file.sections.empty());
    const FbxBinaryRecord* objects = file.sections[0].Find("Objects");
    ASSERT_NE(objects, nullptr);

    // FBX 6 headers hold the name and the type.
    std::vector<const FbxBinaryRecord*> clusters;
    for (const FbxBinaryRecord& r : objects->children)
        if (r.name == "Deformer" && r.values.size() == 2 && r.values[1].Text() == "Cluster") clusters.push_back(&r);
    ASSERT_EQ(clusters.size(), 3u);
    for (const FbxBinaryRecord* cluster : clusters) {
        // The interface's clusters add up to one.
        const FbxBinaryRecord* mode = cluster->Find("Mode");
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->values.at(0).Text(), "Total1");
        const FbxBinaryRecord* indexes = cluster->Find("Indexes");
        const FbxBinaryRecord* weights = cluster->Find("Weights");
        ASSERT_TRUE(indexes && weights);
        EXPECT_EQ(indexes->values.size(), 4u);
        ASSERT_EQ(weights->values.size(), 4u);
        EXPECT_EQ(indexes->values[0].type, 'I');
        EXPECT_EQ(weights->values[0].type, 'D');
        // The cube sits at the origin, so "Transform" (TL^-1 x T) is the
        // inverse of "TransformLink".
        const std::vector<double> transform = Reals(cluster->Find("Transform"));
        const std::vector<double> link = Reals(cluster->Find("TransformLink"));
        ASSERT_EQ(transform.size(), 16u);
        ASSERT_EQ(link.size(), 16u);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column) {
                double sum = 0;
                for (int k = 0; k < 4; ++k) sum += link[4 * row + k] * transform[4 * k + column];
                EXPECT_NEAR(sum, row == column ? 1.0 : 0.0, 1e-12) << row << column;
            }
    }
    // A bind pose holds global matrices only: no "Local".
    std::vector<const FbxBinaryRecord*> poseNodes;
    Collect(objects->children, "PoseNode", poseNodes);
    EXPECT_GE(poseNodes.size(), 4u);
    for (const FbxBinaryRecord* node : poseNodes) {
        EXPECT_EQ(Reals(node->Find("Matrix")).size(), 16u);
        EXPECT_EQ(node->Find("Local"), nullptr);
    }
    std::vector<const FbxBinaryRecord*> textures;
    Collect(objects->children, "Texture", textures);
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(Reals(textures[0]->Find("Version")), std::vector<double>{202});
    // The blend shape target lies inside the cube's model: the top four
    // points moved out.
    std::vector<const FbxBinaryRecord*> shapes;
    Collect(objects->children, "Shape", shapes);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(Reals(shapes[0]->Find("Indexes")), (std::vector<double>{4, 5, 6, 7}));
    EXPECT_EQ(Reals(shapes[0]->Find("Vertices")).size(), 12u);
}

// The FBX 6 ASCII file (format 4) as its golden file, with the creation
// time and the folders of the run masked.
TEST_F(Demo, Fbx6AsciiFileMatchesItsGoldenFile) {
    std::string text = ReadText(File(4));
    ASSERT_FALSE(text.empty());
    std::istringstream in(text);
    std::string line, masked;
    bool stamp = false;
    while (std::getline(in, line)) {
        if (line.find("CreationTimeStamp:") != std::string::npos) stamp = true;
        const size_t colon = line.find(':');
        const std::string key = colon == std::string::npos ? "" : line.substr(0, colon);
        const bool timeField = key.find("CreationTime") != std::string::npos ||
                               (stamp && key.find("Version") == std::string::npos && colon != std::string::npos &&
                                line.find('{') == std::string::npos);
        if (stamp && line.find('}') != std::string::npos) stamp = false;
        masked += timeField ? key + ": (masked)\n" : line + "\n";
    }
    char cwd[4096];
    const std::string here = getcwd(cwd, sizeof cwd) ? cwd : "";
    // A name relative to the scratch folder that leads to the run folder, in
    // whatever form the two folders' places give it.
    if (!here.empty()) {
        const std::string climb =
            orvan::FbxPathGetRelativePath((mFolder.Path() + "/").c_str(), (here + "/").c_str()).Buffer();
        for (size_t at; !climb.empty() && (at = masked.find(climb)) != std::string::npos;)
            masked.replace(at, climb.size(), "<folder>/");
    }
    for (const std::string& folder : {mFolder.Path(), here})
        for (size_t at; !folder.empty() && (at = masked.find(folder)) != std::string::npos;)
            masked.replace(at, folder.size(), "<folder>");
    // Names relative to the scratch folder climb out of it first.
    for (size_t at; (at = masked.find("..<folder>")) != std::string::npos;) {
        size_t start = at;
        while (start >= 3 && masked.compare(start - 3, 3, "../") == 0) start -= 3;
        masked.replace(start, masked.find("<folder>", at) - start, "");
    }
    const std::vector<uint8_t> bytes(masked.begin(), masked.end());
    orvan::testing::MaybeRegenerateGolden("demo_fbx6_ascii.fbx", bytes);
    const std::vector<uint8_t> golden = orvan::testing::ReadGolden("demo_fbx6_ascii.fbx");
    EXPECT_EQ(std::string(golden.begin(), golden.end()), masked);
    orvan::testing::FbxAsciiOutline outline;
    std::string error;
    EXPECT_TRUE(orvan::testing::CheckFbxAscii(text, outline, error)) << error;
}

// The summary lines of "assimp info" ("Meshes:   1") by their key.
std::map<std::string, std::string> Summary(const std::string& info) {
    std::map<std::string, std::string> out;
    std::istringstream in(info);
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0 || line[0] == ' ') continue;
        const size_t value = line.find_first_not_of(' ', colon + 1);
        // The summary comes first; later sections reuse some of its titles.
        out.emplace(line.substr(0, colon), value == std::string::npos ? "" : line.substr(value));
    }
    return out;
}

// A real reader finds the scene in the ASCII file. (The binary file's header
// text is the file layer's own, which this reader does not take for an FBX
// file; the test-only reader above reads that one.)
TEST_F(Demo, AssimpReadsTheAsciiFile) {
    int status = 0;
    (void)RunCommand("command -v assimp >/dev/null 2>&1", status);
    if (status != 0) GTEST_SKIP() << "assimp (Debian's assimp-utils) is not installed";
    const std::string info = RunCommand("assimp info '" + File(1) + "' 2>&1", status);
    ASSERT_EQ(status, 0) << info;
    std::map<std::string, std::string> summary = Summary(info);
    // The reader splits a mesh per material; the faces and materials stay.
    EXPECT_GE(std::atoi(summary["Meshes"].c_str()), 1) << info;
    EXPECT_EQ(summary["Faces"], "12") << info;
    EXPECT_EQ(summary["Materials"], "2") << info;
    EXPECT_GE(std::atoi(summary["Bones"].c_str()), 3) << info;
    EXPECT_GE(std::atoi(summary["Vertices"].c_str()), 8) << info;
    for (const char* node : {"Rig", "Hips", "Spine", "Head", "Cube", "CameraRig", "Sun"})
        EXPECT_NE(info.find(node), std::string::npos) << node << "\n" << info;
    EXPECT_NE(info.find("wood.png"), std::string::npos) << info;
}

}  // namespace

#else

TEST(Demo, SavesEveryFormatWithOneLineEach) {
    GTEST_SKIP() << "the demo is run through popen, which the Windows test build does not use";
}

#endif  // !_WIN32
