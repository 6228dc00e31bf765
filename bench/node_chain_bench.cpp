// A scene of many nodes built through the C interface and saved in every
// format: the time of each step at two sizes and their ratio.
//
//   node_chain_bench [small large] [--shapes chain,flat,skinned] [--formats 0,5,...] [--repeats N]
//
// Three shapes: a chain (each node the child of the one before) and a flat
// list (every node under the scene's root), each of `small` and `large`
// nodes (default 25,000 and 100,000) named "n<index>", with a triangle mesh
// on the last one; and a skinned chain of a quarter as many skeleton joints,
// each the link of one cluster of a triangle's skin (a joint and its cluster
// weigh about four nodes; at a tenth as many, the small skinned scene fitted
// in the processor's last cache and the large one did not, and the ratio
// measured the cache, not the walk). The build (the nodes,
// and the clusters), each format's save and the Destroy that ends the
// context are timed in a process of its own for each scene and format: a
// fresh heap, as a host has when it builds its one scene, and a save that
// meets the scene as the host built it. A process's files are removed when
// it ends, in a file system in memory where there is one. The table gives
// the seconds at both sizes and large/small over the time: about large/small
// (4) when a step is linear in the nodes, about its square (16) when it is
// quadratic. A save the format refuses is timed all the same and marked
// "refused". The steps run on a thread with a stack of 256 MiB, so that the
// bench also times a writer that still recurses on the scene's depth (the
// tests check the saves on a small stack).
//
// --shapes measures only the shapes named, --formats saves only in the formats
// of those indexes (the table's first column); the rest print no figures.
// --repeats N measures N rounds. In a round, each format's save is made
// large/small times (4 by default) in the small scene and once in the large
// one, the large save in the middle of the small ones: equal work at both
// sizes, next to each other in time. Each step's ratio is the large time
// over the mean of the small ones of the same round, and the table prints
// each step's median over the rounds (times and ratio). A timing of a tenth
// of a second swings by half with what else the machine does; pairing each
// large run with the small runs around it cancels the machine's slower and
// faster minutes, and giving both sizes the same amount of work
// gives both the same chances of being disturbed (the fastest of a few runs
// favours the short ones, which more often run undisturbed).
#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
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
void ORVAN_CALL Keep(const char* text) {
    gText = text ? text : "";
}

using orvan_bench::QuietOutput;

void RemoveSaved(const std::string& folder) {
    // A save writes its file and, for OBJ, a material library beside it.
    const std::string command = "rm -f '" + folder + "'/scene*";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "node_chain_bench: could not clear %s\n", folder.c_str());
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
        OrvanFbxNode* node =
            skin ? OrvanFbxExporter_SkeletonCreateLimb(last, name)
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
    }
    const double end = orvan_bench::Now();
    OrvanFbxExporter_Destroy();
    job.run.destroy = orvan_bench::Now() - end;
    RemoveSaved(job.folder);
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

// Measure in a child process of its own, so that no run inherits the heap
// another one left behind: a scene of 100,000 nodes built where four scenes
// of 25,000 were built and destroyed lands in the holes they left, spread
// over the heap, and each walk of it then takes a third longer than the
// same walk of the same scene built in a fresh process, the host's case.
Run MeasureApart(int nodes, Shape shape, const std::string& folder, const std::vector<bool>& formats) {
    int channel[2];
    if (pipe(channel) != 0) {
        std::fprintf(stderr, "node_chain_bench: no pipe\n");
        std::exit(1);
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) {
        std::fprintf(stderr, "node_chain_bench: no child process\n");
        std::exit(1);
    }
    if (child == 0) {
        close(channel[0]);
        const Run run = Measure(nodes, shape, folder, formats);
        std::vector<double> values{run.build, run.destroy};
        for (size_t f = 0; f < run.saves.size(); ++f) {
            values.push_back(run.saves[f]);
            values.push_back(run.saved[f] ? 1 : 0);
        }
        const char* bytes = reinterpret_cast<const char*>(values.data());
        size_t left = values.size() * sizeof(double);
        while (left > 0) {
            const ssize_t written = write(channel[1], bytes, left);
            if (written <= 0) _exit(1);
            bytes += written;
            left -= static_cast<size_t>(written);
        }
        _exit(0);
    }
    close(channel[1]);
    std::vector<double> values(2 + 2 * formats.size());
    char* bytes = reinterpret_cast<char*>(values.data());
    size_t left = values.size() * sizeof(double);
    while (left > 0) {
        const ssize_t got = read(channel[0], bytes, left);
        if (got <= 0) break;
        bytes += got;
        left -= static_cast<size_t>(got);
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (left > 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "node_chain_bench: the run of %d nodes ended with status %d\n", nodes, status);
        std::exit(1);
    }
    Run run;
    run.build = values[0];
    run.destroy = values[1];
    for (size_t f = 0; f < formats.size(); ++f) {
        run.saves.push_back(values[2 + 2 * f]);
        run.saved.push_back(values[3 + 2 * f] != 0);
    }
    return run;
}

// The runs of one round of one shape. Each save runs in a process of its
// own after a build of its own: a save then meets the scene as a host's save
// does, not the heap and caches the saves before it left (a refused save,
// which only checks the scene and creates and removes its file, took twenty
// times longer after the other formats' saves of the large scene than
// alone). A format's small runs and its large run follow each other, the
// large one in their middle, so that the ratio compares saves made within
// seconds of each other, not minutes apart, and a machine that slows or
// speeds up steadily over them weighs on both sizes alike. The build and the
// Destroy are the means over the processes of a run.
struct Round {
    std::vector<Run> small;
    Run large;
};

Round MeasureRound(int smallNodes, int largeNodes, int perRound, Shape shape, const std::string& folder,
                   const std::vector<bool>& formats) {
    Run empty;
    empty.saves.assign(formats.size(), 0);
    empty.saved.assign(formats.size(), true);
    Round round{std::vector<Run>(static_cast<size_t>(perRound), empty), empty};
    int processes = 0;
    const auto add = [&](Run& into, int nodes, const std::vector<bool>& one, size_t f) {
        const Run run = MeasureApart(nodes, shape, folder, one);
        into.build += run.build;
        into.destroy += run.destroy;
        if (f < formats.size()) {
            into.saves[f] = run.saves[f];
            into.saved[f] = run.saved[f];
        }
    };
    for (size_t f = 0; f <= formats.size(); ++f) {
        // With no format selected, one process of each run still times the build.
        if (f == formats.size() ? processes > 0 : !formats[f]) continue;
        std::vector<bool> one(formats.size(), false);
        if (f < formats.size()) one[f] = true;
        for (int k = 0; k <= perRound; ++k) {
            if (k == perRound / 2) add(round.large, largeNodes, one, f);
            if (k < perRound) add(round.small[static_cast<size_t>(k)], smallNodes, one, f);
        }
        ++processes;
    }
    const auto mean = [processes](Run& run) {
        run.build /= processes;
        run.destroy /= processes;
    };
    mean(round.large);
    for (Run& run : round.small) mean(run);
    return round;
}

// The step values of a run, in the order of the table: the build, each
// save, the Destroy.
std::vector<double> StepsOf(const Run& run) {
    std::vector<double> steps{run.build};
    steps.insert(steps.end(), run.saves.begin(), run.saves.end());
    steps.push_back(run.destroy);
    return steps;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// What the table prints of one shape: per step, the median over the rounds
// of the small time (each round's mean), of the large time and of the
// round's ratio; a save counts as made only when every run made it.
struct Figures {
    std::vector<double> small, large, ratio;
    std::vector<bool> saved;
};

Figures Summarize(const std::vector<Round>& rounds) {
    Figures figures;
    figures.saved = rounds[0].large.saved;
    const size_t steps = StepsOf(rounds[0].large).size();
    for (size_t step = 0; step < steps; ++step) {
        std::vector<double> small, large, ratio;
        for (const Round& round : rounds) {
            double sum = 0;
            for (const Run& run : round.small) sum += StepsOf(run)[step];
            const double mean = sum / static_cast<double>(round.small.size());
            const double big = StepsOf(round.large)[step];
            small.push_back(mean);
            large.push_back(big);
            ratio.push_back(mean > 0 ? big / mean : 0.0);
        }
        figures.small.push_back(Median(small));
        figures.large.push_back(Median(large));
        figures.ratio.push_back(Median(ratio));
    }
    for (size_t f = 0; f < figures.saved.size(); ++f)
        for (const Round& round : rounds) {
            figures.saved[f] = figures.saved[f] && round.large.saved[f];
            for (const Run& run : round.small) figures.saved[f] = figures.saved[f] && run.saved[f];
        }
    return figures;
}

// One row: per shape, the seconds at both sizes and their ratio (the
// figures' `step`); a shape not measured, or a format not saved, prints
// dashes.
void PrintRow(const char* label, const Figures figures[3], size_t step, const char* note,
              const bool measured[3], bool formatSaved) {
    std::printf("%-32s", label);
    for (int shape = 0; shape < 3; ++shape) {
        if (!measured[shape] || !formatSaved) {
            std::printf(" %8s %8s %6s  ", "-", "-", "-");
            continue;
        }
        const Figures& f = figures[shape];
        std::printf(" %8.3f %8.3f %6.2f  ", f.small[step], f.large[step], f.ratio[step]);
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
    // The files go to a file system in memory where there is one: on a disk
    // a refused save, which only creates and removes its file, took ten
    // times longer after the large scene's saves than after the small one's,
    // waiting on the writing back of their bytes.
    char memory[] = "/dev/shm/orvan_node_chain_bench_XXXXXX";
    char disk[] = "/tmp/orvan_node_chain_bench_XXXXXX";
    const char* made = mkdtemp(memory);
    if (!made) made = mkdtemp(disk);
    if (!made) return 1;
    const std::string folder = made;
    const std::string load = orvan_bench::LoadAverage();

    const Shape shapes[3] = {Shape::eChain, Shape::eFlat, Shape::eSkin};
    const int divisor[3] = {1, 1, 4};
    Figures figures[3];
    const int perRound = std::max(1, (large + small / 2) / small);
    for (int shape = 0; shape < 3; ++shape) {
        if (!measured[shape]) continue;
        std::vector<Round> rounds;
        for (int r = 0; r < repeats; ++r)
            rounds.push_back(MeasureRound(small / divisor[shape], large / divisor[shape], perRound,
                                          shapes[shape], folder, formats));
        figures[shape] = Summarize(rounds);
    }
    rmdir(folder.c_str());

    std::printf(
        "node_chain_bench: seconds at %d and %d nodes (the skinned chain %d and %d joints), and their "
        "ratio, the medians of %d rounds of %d small runs and one large (load before: %s)\n",
        small, large, small / divisor[2], large / divisor[2], repeats, perRound, load.c_str());
    std::printf("%-32s %26s %26s %26s\n", "step", "chain: small large ratio", "flat: small large ratio",
                "skinned: small large ratio");
    PrintRow("build", figures, 0, "", measured, true);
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
            if (figures[shape].saved[format]) continue;
            note += (refusals++ ? ", " : "refused: ") + std::string(names[shape]);
        }
        char label[64];
        std::snprintf(label, sizeof label, "%2zu %s", format, gText.c_str());
        PrintRow(label, figures, format + 1, note.c_str(), measured, formats[format]);
    }
    PrintRow("Destroy", figures, formats.size() + 1, "", measured, true);
    {
        const QuietOutput quiet;
        OrvanFbxExporter_Destroy();
    }
    return 0;
}
