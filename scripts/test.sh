#!/usr/bin/env bash
# Builds the sanitizer configuration (GCC, address + undefined, warnings as
# errors) into build/asan and runs every test, with one line per stage and
# its time. .ci/run sources it for its stages.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/setup.sh

orvan_linux_build_dir=build/asan

# The layering check, the stand-alone compile of every batched source, the
# build and the static-constructor check.
orvan_linux_build() {
  local build=$orvan_linux_build_dir
  # The folders' layering first: a forbidden include fails before the build.
  python3 tools/check_layering.py .
  # Line tables (-g1) are all the sanitizers' reports need for file and line;
  # full debug information would add about a fifth to every compile.
  cmake -S . -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
    -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" \
    -DORVAN_SANITIZE=ON -DORVAN_WERROR=ON
  # Each source alone, as the unity batches never compile it: an include it
  # lacks fails here rather than when the batches next fall otherwise. The
  # batches are written at configure time, so this runs before the build.
  python3 tools/check_standalone.py "$build" --jobs "$(orvan_jobs)"
  cmake --build "$build" -j "$(orvan_jobs)"
  # No static constructors in the kit's libraries, and no exit handlers
  # there or in the module.
  python3 tools/check_layering.py --static-init "$build/liborvan_core.a" "$build/liborvan_kit.a" \
    "$build/interface/OrvanFbxExporter_x86_v00.so"
}

orvan_linux_tests() {
  local build=$orvan_linux_build_dir
  # The kit is compiled position-independent (the module links it), so each
  # of its thread-local reads (one per allocation) calls __tls_get_addr, and
  # the sanitizer's hook on that call took about a twentieth of the allocation
  # sweeps' time; without the hook the leak check only stops looking for
  # pointers in modules' thread-local blocks, so it may report more, never less.
  local env=(ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0
             UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
  # A locale with a decimal comma, for the tests that prove number texts ignore
  # the host's locale; compiled once here rather than in every test process.
  mkdir -p "$build/locales"
  if localedef -i de_DE -f UTF-8 "$build/locales/de_DE.UTF-8" >/dev/null 2>&1 ||
     [ -d "$build/locales/de_DE.UTF-8" ]; then
    env+=(LOCPATH="$PWD/$build/locales")
  fi
  # A new build folder has no record of the tests' times, and ctest would
  # start the suites of allocation sweeps wherever they stand in the list,
  # the last of them ending the run alone; the recorded times of the slow
  # suites make it start them first.
  local costs="$build/Testing/Temporary/CTestCostData.txt"
  if [ ! -f "$costs" ]; then
    mkdir -p "$(dirname "$costs")"
    cp scripts/test-costs.txt "$costs"
  fi
  env "${env[@]}" ctest --test-dir "$build" --output-on-failure -j "$(orvan_test_jobs)" --timeout 600
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  orvan_stage packages orvan_install_packages
  orvan_stage "Linux build" orvan_linux_build
  orvan_stage "Linux tests" orvan_linux_tests
fi
