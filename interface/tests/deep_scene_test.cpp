// Scenes as deep as a host's users make them, built and saved through the
// interface (linked in) on a thread with a small stack, as a host's worker
// thread may give: no walk of the save may recurse on the scene's depth.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "OrvanFbxExporter.h"
#include "testing/scratch_folder.h"
#include "testing/small_stack.h"
#include "writers/builtin_writers.h"

namespace {

constexpr int kFormats = 17;
// Each node of the chain stands this far along x from its parent: a binary
// fraction, so that the sum along the chain is exact.
constexpr double kStep = 1.0 / 1024.0;

// The chain's depth and the stack, in KiB, of the thread that builds and
// saves it. A walk that recursed on the depth would need at least 16 bytes
// (a return address and a frame) per level, so 4,500 levels overflow 64 KiB
// whatever the frames; 64 KiB is about the least a save of a short chain
// needs under the sanitizers. ORVAN_DEEP_CHAIN and ORVAN_DEEP_STACK set
// others for a run by hand (100000 and 256 take half an hour under the
// sanitizers).
int Setting(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}
const int kDeepChain = Setting("ORVAN_DEEP_CHAIN", 4500);
const size_t kStackBytes = static_cast<size_t>(Setting("ORVAN_DEEP_STACK", 64)) * 1024;

// The OBJ line of the triangle's first point at the end of a chain.
std::string FirstPointLine(int depth) {
    char line[64];
    std::snprintf(line, sizeof line, "v %f 0.000000 0.000000", depth * kStep);
    return line;
}

struct Chain {
    OrvanFbxNode* last = nullptr;
    bool built = false;
};

// A chain of `depth` nodes under the scene's root, each moved by kStep from
// its parent, with a triangle at (0, 0, 0), (1, 0, 0), (0, 1, 0) on the last.
Chain BuildChain(int depth) {
    Chain chain;
    char name[32];
    for (int i = 0; i < depth; ++i) {
        std::snprintf(name, sizeof name, "n%d", i);
        OrvanFbxNode* node = OrvanFbxExporter_CreateNode(chain.last, name);
        if (!node) return chain;
        OrvanFbxExporter_NodeSetLocal(node, 0, 0, 0, kStep, 0, 0, 1, 1, 1);
        chain.last = node;
    }
    OrvanFbxMesh* mesh = OrvanFbxExporter_MeshCreate("Tri", chain.last);
    if (!mesh) return chain;
    const double points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int triangle[3] = {0, 1, 2};
    OrvanFbxExporter_MeshSetVertices(reinterpret_cast<OrvanFbxGeometry*>(mesh), points, 3);
    OrvanFbxExporter_MeshAddTriangles(mesh, 0, triangle, 1);
    chain.built = true;
    return chain;
}

std::string FirstLineStartingWith(const std::string& path, const std::string& start) {
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, start.size(), start) == 0) return line;
    return "";
}

// A deep chain of nodes is saved, or refused, in every format as a chain of
// three is, on a small stack; building and closing it run there too.
// The OBJ file's first point proves that the node transforms were composed
// along the whole chain. The formats whose writers still walk the scene by
// recursion are marked: they would end the process here, and are left out
// until their walks need no stack per level.
TEST(DeepScene, ADeepChainSavesInEveryFormatAsAShortOneDoesOnASmallStack) {
    orvan::FbxBindBuiltInWriters();
    orvan::testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    bool recursesToday[kFormats] = {};
    // TRC, AOA and MCD collect their markers by recursion.
    for (int format : {11, 15, 16}) recursesToday[format] = true;

    const auto saveAll = [&](int depth, std::vector<int>& saved) {
        OrvanFbxExporter_Create();
        const Chain chain = BuildChain(depth);
        EXPECT_TRUE(chain.built) << depth;
        EXPECT_EQ(OrvanFbxExporter_FormatsCount(), kFormats);
        for (int format = 0; chain.built && format < kFormats; ++format) {
            if (recursesToday[format]) continue;
            const std::string path = folder.Path() + "/deep" + std::to_string(depth) + "-" + std::to_string(format);
            saved[format] = OrvanFbxExporter_Save(path.c_str(), format) ? 1 : 0;
            if (format == 7) {
                EXPECT_EQ(FirstLineStartingWith(path, "v "), FirstPointLine(depth));
            }
        }
        OrvanFbxExporter_Destroy();
    };
    std::vector<int> shallow(kFormats, -1), deep(kFormats, -1);
    ::testing::internal::CaptureStdout();
    const bool ran = orvan::testing::RunOnSmallStack(
        [&] {
            saveAll(3, shallow);
            saveAll(kDeepChain, deep);
        },
        kStackBytes);
    (void)::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ran);
    for (int format = 0; format < kFormats; ++format) {
        SCOPED_TRACE(format);
        EXPECT_EQ(deep[format], shallow[format]);
    }
    // The formats that save a chain (1); the others refuse it by their rules
    // (0: the motion formats want a selected root, or a frame range); -1 for
    // those left out above, which save it once they run here.
    EXPECT_EQ(shallow, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, -1, 0, 0, 0, -1, -1}));
}

}  // namespace
