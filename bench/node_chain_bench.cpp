// A scene of many nodes built through the C interface and saved in every
// format: the time of each step at two sizes and their ratio.
//
//   node_chain_bench [small large] [--shapes chain,flat,skinned] [--formats 0,5,...] [--repeats N]
//
// Three shapes: a chain (each node the child of the one before) and a flat
// list (every node under the scene's root), each of `small` and `large`
// nodes (default 25,000 and 100,000) named "n<index>", with a triangle mesh
// on the last one; and a skinned chain of a tenth as many skeleton joints,
// each the link of one cluster of a triangle's skin. The build (the nodes,
// and the clusters), each format's save and the Destroy that ends the
// context are timed once per shape and size; a save's files are removed after
// it. The table gives the seconds at both sizes and large/small over the
// time: about large/small (4) when a step is linear in the nodes, about its
// square (16) when it is quadratic. A save the format refuses is timed all
// the same and marked "refused". The steps run on a thread with a stack of
// 256 MiB, so that the bench also times a writer that still recurses on the
// scene's depth (the tests check the saves on a small stack).
//
// --shapes measures only the shapes named, --formats saves only in the formats
// of those indexes (the table's first column); the rest print no figures.
// --repeats builds, saves and destroys each scene N times (the sizes taking
// turns) and prints each step's fastest time: a single timing of a tenth of
// a second swings by half with what else the machine does, and the other
// work only ever adds to a step's time, so the fastest of a few runs is the
// one nearest the step's own cost (a median still moves with the machine
// and turns a ratio of 4.5 into anything from 4 to 6 from run to run).
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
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
    double destroy = 0;
    std::vector<double> saves;
    std::vector<bool> saved;
};

enum class Shape { eChain, eFlat, eSkin };

struct Job {
    int nodes;
    Shape shape;
    std::string folder;
    const std::vector<bool>* formats;  // which formats to save in
    Run run;
};

std::string gText;
void ORVAN_CALL Keep(const char* text) { gText = text ? text : ""; }

using orvan_bench::QuietOutput;

void RemoveSaved(const std::string& folder) {
    // A save writes its file and, for OBJ, a material library beside it.
    const std::string command = "rm -f '" + folder + "'/scene*";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "node_chain_bench: could not clear %s\n", folder.c_str());
}

void* RunJob(void* argument) {
    Job& job = *static_cast<Job*>(argument);
    OrvanFbxExporter_Create();
    char name[32];
    const bool skin = job.shape == Shape::eSkin;
    const double start = orvan_bench::Now();
    OrvanFbxNode* last = skin ? OrvanFbxExporter_SkeletonCreateRoot("root") : nullptr;
    std::vector<OrvanFbxNode*> joints;
    for (int i = 0; i < job.nodes; ++i) {
        std::snprintf(name, sizeof name, "n%d", i);
        OrvanFbxNode* node = skin ? OrvanFbxExporter_SkeletonCreateLimb(last, name)
                                  : OrvanFbxExporter_CreateNode(job.shape == Shape::eChain ? last : nullptr, name);
        if (!node) {
            std::fprintf(stderr, "node_chain_bench: node %d was not made\n", i);
            std::exit(1);
        }
        if (skin) joints.push_back(node);
        last = node;
    }
    OrvanFbxMesh* mesh = OrvanFbxExporter_MeshCreate("Tri", skin ? nullptr : last);
    const double points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int triangle[3] = {0, 1, 2};
    OrvanFbxExporter_MeshSetVertices(reinterpret_cast<OrvanFbxGeometry*>(mesh), points, 3);
    OrvanFbxExporter_MeshAddTriangles(mesh, 0, triangle, 1);
    if (skin) {
        OrvanFbxNode* meshNode = OrvanFbxExporter_MeshGetNode(mesh);
        OrvanFbxSkin* deformer = OrvanFbxExporter_MeshCreateSkin(mesh);
        for (size_t i = 0; i < joints.size(); ++i) {
            OrvanFbxCluster* cluster = OrvanFbxExporter_ClusterCreate(joints[i]);
            OrvanFbxExporter_ClusterAddWeight(cluster, static_cast<int>(i % 3), 1.0 / job.nodes);
            if (!OrvanFbxExporter_SkinAddCluster(deformer, cluster, meshNode)) {
                std::fprintf(stderr, "node_chain_bench: cluster %zu was not added\n", i);
                std::exit(1);
            }
        }
    }
    job.run.build = orvan_bench::Now() - start;
    for (int format = 0; format < OrvanFbxExporter_FormatsCount(); ++format) {
        if (!(*job.formats)[static_cast<size_t>(format)]) {
            job.run.saves.push_back(0);
            job.run.saved.push_back(true);
            continue;
        }
        const std::string path = job.folder + "/scene" + std::to_string(format);
        const double begin = orvan_bench::Now();
        const bool saved = OrvanFbxExporter_Save(path.c_str(), format);
        job.run.saves.push_back(orvan_bench::Now() - begin);
        job.run.saved.push_back(saved);
        RemoveSaved(job.folder);
    }
    const double end = orvan_bench::Now();
    OrvanFbxExporter_Destroy();
    job.run.destroy = orvan_bench::Now() - end;
    return nullptr;
}

Run Measure(int nodes, Shape shape, const std::string& folder, const std::vector<bool>& formats) {
    Job job{nodes, shape, folder, &formats, Run()};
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

// One row: per shape, the seconds at both sizes and their ratio; a shape not
// measured, or a format not saved, prints dashes.
void PrintRow(const char* label, const Run* const runs[3][2], double Run::*step, int format, const char* note,
              const bool measured[3], bool formatSaved) {
    const auto ratio = [](double small, double large) { return small > 0 ? large / small : 0.0; };
    std::printf("%-32s", label);
    for (int shape = 0; shape < 3; ++shape) {
        if (!measured[shape] || !formatSaved) {
            std::printf(" %8s %8s %6s  ", "-", "-", "-");
            continue;
        }
        const double small = format < 0 ? runs[shape][0]->*step : runs[shape][0]->saves[format];
        const double large = format < 0 ? runs[shape][1]->*step : runs[shape][1]->saves[format];
        std::printf(" %8.3f %8.3f %6.2f  ", small, large, ratio(small, large));
    }
    std::printf("%s\n", note);
}

// The comma-separated items of a list.
std::vector<std::string> Split(const char* list) {
    std::vector<std::string> items;
    std::string item;
    for (const char* c = list;; ++c) {
        if (*c == ',' || *c == '\0') {
            if (!item.empty()) items.push_back(item);
            item.clear();
            if (*c == '\0') break;
        } else {
            item += *c;
        }
    }
    return items;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: node_chain_bench [small large] [--shapes chain,flat,skinned] [--formats 0,5,...] "
                 "[--repeats N]\n");
    return 2;
}

// The fastest time of each step over runs of one scene; a save counts as
// made only when every run made it.
Run FastestRun(const std::vector<Run>& runs) {
    Run fastest = runs[0];
    const auto of = [&](auto pick) {
        double best = pick(runs[0]);
        for (const Run& run : runs) best = std::min(best, pick(run));
        return best;
    };
    fastest.build = of([](const Run& r) { return r.build; });
    fastest.destroy = of([](const Run& r) { return r.destroy; });
    for (size_t f = 0; f < fastest.saves.size(); ++f) {
        fastest.saves[f] = of([f](const Run& r) { return r.saves[f]; });
        for (const Run& run : runs) fastest.saved[f] = fastest.saved[f] && run.saved[f];
    }
    return fastest;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<const char*> sizes;
    const char* shapeList = nullptr;
    const char* formatList = nullptr;
    int repeats = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--shapes") == 0 && i + 1 < argc)
            shapeList = argv[++i];
        else if (std::strcmp(argv[i], "--formats") == 0 && i + 1 < argc)
            formatList = argv[++i];
        else if (std::strcmp(argv[i], "--repeats") == 0 && i + 1 < argc)
            repeats = std::atoi(argv[++i]);
        else if (argv[i][0] != '-')
            sizes.push_back(argv[i]);
        else
            return Usage();
    }
    if ((sizes.size() != 0 && sizes.size() != 2) || repeats < 1) return Usage();
    const int small = sizes.empty() ? 25000 : std::atoi(sizes[0]);
    const int large = sizes.empty() ? 100000 : std::atoi(sizes[1]);
    if (small <= 0 || large <= 0) return Usage();
    const char* const shapeNames[3] = {"chain", "flat", "skinned"};
    bool measured[3] = {!shapeList, !shapeList, !shapeList};
    if (shapeList) {
        for (const std::string& name : Split(shapeList)) {
            int shape = 0;
            while (shape < 3 && name != shapeNames[shape]) ++shape;
            if (shape == 3) return Usage();
            measured[shape] = true;
        }
    }
    orvan::FbxKitLoad();
    orvan::FbxBindBuiltInWriters();
    int formatCount = 0;
    {
        const QuietOutput quiet;
        OrvanFbxExporter_Create();
        formatCount = OrvanFbxExporter_FormatsCount();
        OrvanFbxExporter_Destroy();
    }
    std::vector<bool> formats(static_cast<size_t>(formatCount), !formatList);
    if (formatList) {
        for (const std::string& item : Split(formatList)) {
            char* end = nullptr;
            const long format = std::strtol(item.c_str(), &end, 10);
            if (*end != '\0' || format < 0 || format >= formatCount) return Usage();
            formats[static_cast<size_t>(format)] = true;
        }
    }
    char pattern[] = "/tmp/orvan_node_chain_bench_XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string folder = pattern;
    const std::string load = orvan_bench::LoadAverage();

    const Shape shapes[3] = {Shape::eChain, Shape::eFlat, Shape::eSkin};
    const int divisor[3] = {1, 1, 10};
    Run measuredRuns[3][2];
    for (int shape = 0; shape < 3; ++shape) {
        if (!measured[shape]) continue;
        std::vector<Run> smallRuns, largeRuns;
        for (int r = 0; r < repeats; ++r) {
            smallRuns.push_back(Measure(small / divisor[shape], shapes[shape], folder, formats));
            largeRuns.push_back(Measure(large / divisor[shape], shapes[shape], folder, formats));
        }
        measuredRuns[shape][0] = FastestRun(smallRuns);
        measuredRuns[shape][1] = FastestRun(largeRuns);
    }
    rmdir(folder.c_str());
    const Run* const runs[3][2] = {{&measuredRuns[0][0], &measuredRuns[0][1]},
                                   {&measuredRuns[1][0], &measuredRuns[1][1]},
                                   {&measuredRuns[2][0], &measuredRuns[2][1]}};

    std::printf("node_chain_bench: seconds at %d and %d nodes (the skinned chain %d and %d joints), and their "
                "ratio, the fastest of %d runs (load before: %s)\n",
                small, large, small / 10, large / 10, repeats, load.c_str());
    std::printf("%-32s %26s %26s %26s\n", "step", "chain: small large ratio", "flat: small large ratio",
                "skinned: small large ratio");
    PrintRow("build", runs, &Run::build, -1, "", measured, true);
    {
        const QuietOutput quiet;
        OrvanFbxExporter_Create();
    }
    for (size_t format = 0; format < formats.size(); ++format) {
        OrvanFbxExporter_GetFormat(static_cast<int>(format), Keep);
        std::string note;
        const char* names[3] = {"chain", "flat", "skinned chain"};
        int refusals = 0;
        for (int shape = 0; shape < 3; ++shape) {
            if (!measured[shape] || !formats[format]) continue;
            if (runs[shape][0]->saved[format] && runs[shape][1]->saved[format]) continue;
            note += (refusals++ ? ", " : "refused: ") + std::string(names[shape]);
        }
        char label[64];
        std::snprintf(label, sizeof label, "%2zu %s", format, gText.c_str());
        PrintRow(label, runs, nullptr, static_cast<int>(format), note.c_str(), measured, formats[format]);
    }
    PrintRow("Destroy", runs, &Run::destroy, -1, "", measured, true);
    {
        const QuietOutput quiet;
        OrvanFbxExporter_Destroy();
    }
    return 0;
}
