// A scene of many nodes built through the C interface and saved in every
// format: the time of each step at two sizes and their ratio.
//
//   node_chain_bench [small large]
//
// Two shapes: a chain (each node the child of the one before) and a flat
// list (every node under the scene's root), each of `small` and `large`
// nodes (default 25,000 and 100,000) named "n<index>", with a triangle mesh
// on the last one. The build (CreateNode for each node) and each format's
// save are timed once per shape and size; a save's files are removed after
// it. The table gives the seconds at both sizes and large/small over the
// time: about large/small (4) when a step is linear in the nodes, about its
// square (16) when it is quadratic. A save the format refuses is timed all
// the same and marked "refused". The steps run on a thread with a stack of
// 256 MiB, so that the bench also times a writer that still recurses on the
// scene's depth (the tests check the saves on a small stack).
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "OrvanFbxExporter.h"
#include "bench/bench_common.h"
#include "scene/kit_setup.h"
#include "writers/builtin_writers.h"

namespace {

struct Run {
    double build = 0;
    std::vector<double> saves;
    std::vector<bool> saved;
};

struct Job {
    int nodes;
    bool chain;
    std::string folder;
    Run run;
};

std::string gText;
void ORVAN_CALL Keep(const char* text) { gText = text ? text : ""; }

// The module prints its lines on standard output at every save; they would
// bury the table, so they go to /dev/null while the steps run.
class QuietOutput {
public:
    QuietOutput() {
        std::fflush(stdout);
        mSaved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            close(null);
        }
    }
    ~QuietOutput() {
        std::fflush(stdout);
        if (mSaved >= 0) {
            dup2(mSaved, 1);
            close(mSaved);
        }
    }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    int mSaved = -1;
};

void RemoveSaved(const std::string& folder) {
    // A save writes its file and, for OBJ, a material library beside it.
    const std::string command = "rm -f '" + folder + "'/scene*";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "node_chain_bench: could not clear %s\n", folder.c_str());
}

void* RunJob(void* argument) {
    Job& job = *static_cast<Job*>(argument);
    OrvanFbxExporter_Create();
    char name[32];
    const double start = orvan_bench::Now();
    OrvanFbxNode* last = nullptr;
    for (int i = 0; i < job.nodes; ++i) {
        std::snprintf(name, sizeof name, "n%d", i);
        OrvanFbxNode* node = OrvanFbxExporter_CreateNode(job.chain ? last : nullptr, name);
        if (!node) {
            std::fprintf(stderr, "node_chain_bench: node %d was not made\n", i);
            std::exit(1);
        }
        last = node;
    }
    job.run.build = orvan_bench::Now() - start;
    OrvanFbxMesh* mesh = OrvanFbxExporter_MeshCreate("Tri", last);
    const double points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int triangle[3] = {0, 1, 2};
    OrvanFbxExporter_MeshSetVertices(reinterpret_cast<OrvanFbxGeometry*>(mesh), points, 3);
    OrvanFbxExporter_MeshAddTriangles(mesh, 0, triangle, 1);
    for (int format = 0; format < OrvanFbxExporter_FormatsCount(); ++format) {
        const std::string path = job.folder + "/scene" + std::to_string(format);
        const double begin = orvan_bench::Now();
        const bool saved = OrvanFbxExporter_Save(path.c_str(), format);
        job.run.saves.push_back(orvan_bench::Now() - begin);
        job.run.saved.push_back(saved);
        RemoveSaved(job.folder);
    }
    OrvanFbxExporter_Destroy();
    return nullptr;
}

Run Measure(int nodes, bool chain, const std::string& folder) {
    Job job{nodes, chain, folder, Run()};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, size_t{256} << 20);
    pthread_t thread;
    const QuietOutput quiet;
    if (pthread_create(&thread, &attributes, &RunJob, &job) != 0) {
        std::fprintf(stderr, "node_chain_bench: no thread\n");
        std::exit(1);
    }
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    return job.run;
}

void PrintRow(const char* label, double chainSmall, double chainLarge, double flatSmall, double flatLarge,
              const char* note) {
    const auto ratio = [](double small, double large) { return small > 0 ? large / small : 0.0; };
    std::printf("%-32s %9.3f %9.3f %6.2f   %9.3f %9.3f %6.2f  %s\n", label, chainSmall, chainLarge,
                ratio(chainSmall, chainLarge), flatSmall, flatLarge, ratio(flatSmall, flatLarge), note);
}

}  // namespace

int main(int argc, char** argv) {
    const int small = argc > 2 ? std::atoi(argv[1]) : 25000;
    const int large = argc > 2 ? std::atoi(argv[2]) : 100000;
    if (small <= 0 || large <= 0) {
        std::fprintf(stderr, "usage: node_chain_bench [small large]\n");
        return 2;
    }
    orvan::FbxKitLoad();
    orvan::FbxBindBuiltInWriters();
    char pattern[] = "/tmp/orvan_node_chain_bench_XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string folder = pattern;
    const std::string load = orvan_bench::LoadAverage();

    const Run chainSmall = Measure(small, true, folder);
    const Run chainLarge = Measure(large, true, folder);
    const Run flatSmall = Measure(small, false, folder);
    const Run flatLarge = Measure(large, false, folder);
    rmdir(folder.c_str());

    std::printf("node_chain_bench: seconds at %d and %d nodes, and their ratio (load before: %s)\n", small, large,
                load.c_str());
    std::printf("%-32s %9s %9s %6s   %9s %9s %6s\n", "step", "chain", "chain", "ratio", "flat", "flat", "ratio");
    PrintRow("build (CreateNode)", chainSmall.build, chainLarge.build, flatSmall.build, flatLarge.build, "");
    {
        const QuietOutput quiet;
        OrvanFbxExporter_Create();
    }
    for (size_t format = 0; format < chainSmall.saves.size(); ++format) {
        OrvanFbxExporter_GetFormat(static_cast<int>(format), Keep);
        const bool chainRefused = !chainSmall.saved[format] || !chainLarge.saved[format];
        const bool flatRefused = !flatSmall.saved[format] || !flatLarge.saved[format];
        const char* note = chainRefused && flatRefused ? "refused"
                           : chainRefused              ? "chain refused"
                           : flatRefused               ? "flat refused"
                                                       : "";
        char label[64];
        std::snprintf(label, sizeof label, "%2zu %s", format, gText.c_str());
        PrintRow(label, chainSmall.saves[format], chainLarge.saves[format], flatSmall.saves[format],
                 flatLarge.saves[format], note);
    }
    {
        const QuietOutput quiet;
        OrvanFbxExporter_Destroy();
    }
    return 0;
}
