// Drives the export module as a host would, with random call sequences:
// loads it with dlopen, resolves every function the interface header
// declares and calls them with live, null, stale, foreign and wrong-kind
// handles, bad counts, NaN and infinite numbers, odd names and saves in any
// format. A crash, a sanitizer report or a module that stops answering (its
// closing save fails) is a failure; the seed it prints replays the run.
//
//   fuzz_c_interface [--seed S] [--iterations N] [--module PATH] [--first K]
//                    [--seed-from-date] [--report-only] [--module-output PATH]
//                    [--reuse-addresses] [--keep-going]
//
// --iterations counts random calls (default 20000); every sequence ends with
// its closing check, so a run makes a few more calls than that. --first K
// starts at sequence K of the seed (without the node lists and status objects
// the earlier sequences made). --report-only runs in a child process and
// answers 77 (a skip to ctest) instead of failing, after printing the seed.
// --reuse-addresses turns the address sanitizer's quarantine off (the run
// starts itself again with that option), so that objects made after others
// were destroyed take their addresses, as they do without the sanitizer: a
// handle of a closed context then points where a live object sits.
// --keep-going goes on after a save that answered true with a file the
// strict checks refuse: each such save gets a line with its sequence, and
// the run fails at its end if there was one (a crash or a sanitizer report
// still ends it at once).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "testing/scratch_folder.h"
#include "tools/fuzz/call_sequences.h"

#if defined(__SANITIZE_ADDRESS__)
#define ORVAN_FUZZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVAN_FUZZ_SANITIZED 1
#endif
#endif
#if defined(ORVAN_FUZZ_SANITIZED)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

const char* const kHeaderNames[] = {
#include "interface_names.inc"
};

// The fuzzer's own messages.
FILE* const gOut = stderr;

void DeathReport() {
    std::fprintf(gOut, "fuzz: the last calls: %s\n", orvan::fuzz::RecentCalls().c_str());
    std::fflush(gOut);
}

// Sequence k of a seed has a generator of its own, so that --first can jump.
uint64_t SequenceSeed(uint64_t seed, long long k) {
    orvan::fuzz::RandomChooser mix(seed ^ (0x5851f42d4c957f2dull * static_cast<uint64_t>(k + 1)));
    return mix.Next();
}

int Usage() {
    std::fprintf(stderr,
                 "usage: fuzz_c_interface [--seed S] [--iterations N] [--module PATH] [--first K]\n"
                 "                        [--seed-from-date] [--report-only] [--module-output PATH]\n"
                 "                        [--reuse-addresses] [--keep-going]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t seed = 1;
    long long iterations = 20000;
    long long first = 0;
    bool fromDate = false, reportOnly = false, reuse = false, keepGoing = false;
    const char* env = std::getenv("ORVAN_MODULE");
    std::string module = env ? env : "";
    std::string moduleOutput = "/dev/null";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seed" && hasValue) seed = std::strtoull(argv[++i], nullptr, 0);
        else if (arg == "--iterations" && hasValue) iterations = std::atoll(argv[++i]);
        else if (arg == "--first" && hasValue) first = std::atoll(argv[++i]);
        else if (arg == "--module" && hasValue) module = argv[++i];
        else if (arg == "--module-output" && hasValue) moduleOutput = argv[++i];
        else if (arg == "--seed-from-date") fromDate = true;
        else if (arg == "--report-only") reportOnly = true;
        else if (arg == "--reuse-addresses") reuse = true;
        else if (arg == "--keep-going") keepGoing = true;
        else return Usage();
    }
#if defined(ORVAN_FUZZ_SANITIZED)
    // The sanitizer reads its options once, at start-up.
    if (reuse && !std::getenv("ORVAN_FUZZ_REUSING")) {
        const char* options = std::getenv("ASAN_OPTIONS");
        std::string wanted = options ? options : "";
        wanted += std::string(wanted.empty() ? "" : ":") + "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
        if (setenv("ASAN_OPTIONS", wanted.c_str(), 1) != 0 || setenv("ORVAN_FUZZ_REUSING", "1", 1) != 0) return 2;
        execv("/proc/self/exe", argv);
        std::fprintf(stderr, "fuzz: cannot start again: %s\n", std::strerror(errno));
        return 2;
    }
#else
    (void)reuse;  // the C library's allocator gives freed addresses out again by itself
#endif
    if (fromDate) {
        // One new seed a day: yyyymmdd of the UTC date.
        const std::time_t now = std::time(nullptr);
        std::tm utc {};
        gmtime_r(&now, &utc);
        seed = static_cast<uint64_t>((utc.tm_year + 1900) * 10000 + (utc.tm_mon + 1) * 100 + utc.tm_mday);
    }
    if (module.empty()) {
        std::fprintf(stderr, "fuzz: no module (--module or ORVAN_MODULE)\n");
        return 2;
    }
    std::printf("fuzz: seed %" PRIu64 ", %lld calls, module %s\n", seed, iterations, module.c_str());
    std::fflush(stdout);

    // The run goes on in a child whose standard error comes back through a
    // pipe: the module's refusal lines ("OrvanFbxExporter_...") are dropped
    // there (or kept in --module-output), everything else, sanitizer reports
    // of every runtime included, passes on. Its standard output (the module's
    // lines) goes to --module-output.
    // The child's scratch folder is the parent's, removed by the parent
    // however the child ends.
    orvan::testing::ScratchFolder scratch;
    if (!scratch.Ok()) {
        std::fprintf(stderr, "fuzz: no scratch folder\n");
        return 2;
    }
    int errPipe[2];
    if (pipe(errPipe) != 0) return 2;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid > 0) {
        close(errPipe[1]);
        FILE* in = fdopen(errPipe[0], "r");
        FILE* kept = moduleOutput == "/dev/null" ? nullptr : std::fopen(moduleOutput.c_str(), "a");
        char line[4096];
        bool lineStart = true, dropping = false;
        while (in && std::fgets(line, sizeof line, in)) {
            if (lineStart) dropping = std::strncmp(line, "OrvanFbxExporter_", 17) == 0;
            lineStart = std::strchr(line, '\n') != nullptr;
            if (!dropping) std::fputs(line, stderr);
            else if (kept) std::fputs(line, kept);
        }
        if (kept) std::fclose(kept);
        int status = 0;
        waitpid(pid, &status, 0);
        const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (clean) return 0;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 2) return 2;  // not run at all
        std::printf("fuzz: seed %" PRIu64 " FAILED (%s %d); replay with --seed %" PRIu64 " --iterations %lld\n", seed,
                    WIFEXITED(status) ? "exit" : "signal", WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status),
                    seed, iterations);
        return reportOnly ? 77 : 1;
    }
    close(errPipe[0]);
    const int sink = open(moduleOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (sink < 0 || dup2(sink, 1) < 0 || dup2(errPipe[1], 2) < 0) _exit(2);
    close(sink);
    close(errPipe[1]);
    // Line by line, so that the parent sees whole lines.
    std::setvbuf(stderr, nullptr, _IOLBF, 0);

    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "fuzz: cannot load %s: %s\n", module.c_str(), dlerror());
        return 2;
    }
    orvan::fuzz::Api api;
    std::vector<std::string> missing;
    orvan::fuzz::ResolveApi(handle, api, missing);
    for (const std::string& name : missing) std::fprintf(stderr, "fuzz: the module lacks OrvanFbxExporter_%s\n", name.c_str());
    // Every function the header declares must be driven here, and nothing else.
    std::set<std::string> declared, driven;
    for (const char* const* n = kHeaderNames; *n; ++n) declared.insert(std::string(*n).substr(17));
    for (const std::string& n : orvan::fuzz::DrivenNames()) driven.insert(n);
    bool tableOk = missing.empty();
    for (const std::string& n : declared)
        if (!driven.count(n)) {
            std::fprintf(stderr, "fuzz: OrvanFbxExporter_%s is declared but not driven\n", n.c_str());
            tableOk = false;
        }
    for (const std::string& n : driven)
        if (!declared.count(n)) {
            std::fprintf(stderr, "fuzz: OrvanFbxExporter_%s is driven but not declared\n", n.c_str());
            tableOk = false;
        }
    if (!tableOk) return 1;

    // A name that is a folder already, and a regular file where a folder
    // would be expected.
    mkdir(scratch.At("folder").c_str(), 0700);
    if (FILE* plain = std::fopen(scratch.At("plain").c_str(), "w")) {
        std::fputs("x", plain);
        std::fclose(plain);
    }

#if defined(ORVAN_FUZZ_SANITIZED)
    __sanitizer_set_death_callback(&DeathReport);
#endif

    orvan::fuzz::KeepGoingAfterFileFaults(keepGoing);
    const auto start = std::chrono::steady_clock::now();
    orvan::fuzz::Counters counters;
    int status = 0;
    for (long long k = first; counters.calls < iterations; ++k) {
        orvan::fuzz::RandomChooser chooser(SequenceSeed(seed, k));
        const int length = 1 + static_cast<int>(chooser.Below(chooser.Below(4) == 0 ? 600 : 120));
        std::string failure;
        counters.current = k;
        if (!orvan::fuzz::RunSequence(api, chooser, scratch.Path(), length, counters, failure)) {
            std::fprintf(gOut, "fuzz: seed %" PRIu64 ", sequence %lld: %s\nfuzz: the last calls: %s\n", seed, k,
                         failure.c_str(), orvan::fuzz::RecentCalls().c_str());
            std::fprintf(gOut, "fuzz: replay with --seed %" PRIu64 " --first %lld --iterations 1\n", seed, k);
            status = 1;
            break;
        }
        // A line now and then, so that a long run shows how far it got.
        if (counters.sequences % 1000 == 0)
            std::fprintf(gOut, "fuzz: seed %" PRIu64 ": %lld sequences, %lld calls so far\n", seed,
                         counters.sequences, counters.calls);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long long faults = orvan::fuzz::FileFaults();
    if (faults > 0) status = 1;
    std::fprintf(gOut,
                 "fuzz: seed %" PRIu64 ": %lld sequences, %lld calls, %lld saves (%lld true), %lld file faults in %.1f s: %s\n",
                 seed, counters.sequences, counters.calls, counters.saves, counters.savesTrue, faults, seconds,
                 status == 0 ? "clean" : "FAILED");
    std::fflush(gOut);
    // Unloading runs the module's own clean-up under the leak checker.
    if (dlclose(handle) != 0) {
        std::fprintf(gOut, "fuzz: dlclose failed\n");
        status = 1;
    }
    return status;
}
