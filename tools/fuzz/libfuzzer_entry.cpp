// libFuzzer's entry: the input bytes choose the calls of one sequence, the
// same sequences the random driver makes. The module is the one ORVAN_MODULE
// names; its output goes to /dev/null.
//
// A clang build with the sanitizers' shared run-time (the module needs it),
// coverage in every library, and this entry:
//
//   rt=/usr/lib/llvm-14/lib/clang/14.0.6/lib/linux
//   cmake -S . -B build/clang -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang-14 \
//     -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DORVAN_SANITIZE=ON \
//     -DORVAN_LIBFUZZER=ON -DCMAKE_EXE_LINKER_FLAGS="-shared-libasan -Wl,-rpath,$rt" \
//     -DCMAKE_MODULE_LINKER_FLAGS="-shared-libasan -Wl,-rpath,$rt"
//   cmake --build build/clang --target fuzz_c_interface_libfuzzer OrvanFbxExporter_x86_v00
//   cp -r tools/fuzz/corpus /tmp/corpus
//   LD_PRELOAD=$rt/libclang_rt.asan-x86_64.so \
//     ORVAN_MODULE=build/clang/interface/OrvanFbxExporter_x86_v00.so \
//     build/clang/tools/fuzz_c_interface_libfuzzer /tmp/corpus -max_total_time=60 -close_fd_mask=2
//
// (-close_fd_mask=2 drops the module's refusal lines on standard error.)
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/scratch_folder.h"
#include "tools/fuzz/call_sequences.h"

namespace {

orvan::fuzz::Api gApi;
orvan::testing::ScratchFolder* gScratch = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* module = std::getenv("ORVAN_MODULE");
    void* handle = module ? dlopen(module, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!handle) {
        std::fprintf(stderr, "fuzz: set ORVAN_MODULE to the module to load\n");
        std::exit(2);
    }
    std::vector<std::string> missing;
    orvan::fuzz::ResolveApi(handle, gApi, missing);
    if (!missing.empty()) {
        std::fprintf(stderr, "fuzz: the module lacks OrvanFbxExporter_%s\n", missing[0].c_str());
        std::exit(2);
    }
    gScratch = new orvan::testing::ScratchFolder();
    mkdir(gScratch->At("folder").c_str(), 0700);
    if (FILE* plain = std::fopen(gScratch->At("plain").c_str(), "w")) std::fclose(plain);
    // The module's lines would drown libFuzzer's; its reports stay on stderr.
    const int sink = open("/dev/null", O_WRONLY);
    if (sink >= 0) dup2(sink, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvan::fuzz::ByteChooser chooser(data, size);
    orvan::fuzz::Counters counters;
    std::string failure;
    if (!orvan::fuzz::RunSequence(gApi, chooser, gScratch->Path(), 400, counters, failure)) {
        std::fprintf(stderr, "fuzz: %s\nfuzz: the last calls: %s\n", failure.c_str(),
                     orvan::fuzz::RecentCalls().c_str());
        std::abort();
    }
    return 0;
}
