#!/usr/bin/env bash
# The Windows part of CI, run after the Linux suite: brings up 32-bit wine,
# builds the shipped 32-bit DLL with its tests and checks its PE tables
# (machine type, name, exports, imports), builds the x86-64 form, and runs
# the tests of core/, io/, io/fbx/, components/qv/, components/iff/,
# interface/ and every folder of writers/ under 32-bit wine (and under
# wine64 when ORVAN_WIN64_TESTS is set), each build's demo host loading its
# DLL; the 32-bit demo's files are compared with the Linux module's. One
# line per stage with its time.
# .ci/run sources it for its stages.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/build-windows.sh
# For the Linux build, whose demo the 32-bit one is compared with.
source scripts/test.sh

# The cross-built libraries both builds link (from the cache when a run
# before built them).
# The two architectures build side by side: most of a build is one
# configure script or one compile at a time. Their sources are fetched
# first, once, since both unpack the same ones.
orvan_win_deps_all() {
  local arch missing=0
  for arch in i686 x86_64; do
    orvan_win_deps_prefix "$arch"
    [ -f "$orvan_win_deps_dir/.complete" ] || missing=1
  done
  [ "$missing" = 1 ] || return 0
  orvan_win_source libxml2
  orvan_win_source libdeflate
  orvan_win_source nettle
  # Each in a process of its own that stops at its first failure; both are
  # waited for, so that none is left running when the stage fails.
  orvan_win_deps i686 &
  local first=$!
  orvan_win_deps x86_64 &
  local second=$! status=0
  wait "$first" || status=$?
  wait "$second" || status=$?
  return "$status"
}

# 32-bit wine unpacked from Debian's packages (from the cache when a run
# before unpacked it), and its prefix.
orvan_win_wine32() {
  orvan_wine32_setup
  orvan_wine32_start
}

# The wine servers stay up from the builds, which run the test programs to
# list their tests, to the end of the run (see orvan_wine_start).
# The x86-64 form ships nowhere: it is built (the sources must build for
# 64-bit Windows too) and its demo host run, and its tests are built and run
# only when ORVAN_WIN64_TESTS is set, which doubles the Windows stages' time.
orvan_win_builds() {
  [ -n "$orvan_wine32" ] || orvan_wine32_setup
  orvan_win_build i686 with-tests
  orvan_win_check_module "$orvan_win_root/i686/interface/OrvanFbxExporter_x86_v00.dll" pei-i386
  orvan_wine_start
  orvan_win_build x86_64 "${ORVAN_WIN64_TESTS:+with-tests}"
}

# orvan_win_ctest BUILD: the Windows tests of BUILD. A test that fails is run
# once more: now and then wine fails to start a test process at all (no
# output, well under its start-up time), while a fault that shows on every
# run fails both times. A program that printed its results and did not exit
# was ended and run again by cmake/wine_run.py; its lines are shown here,
# since ctest shows only the output of failed tests.
orvan_win_ctest() {
  local build=$1 log="$1/wine-run.log" status=0
  rm -f "$log"
  ORVAN_WINE_RUN_LOG=$log ctest --test-dir "$build" --output-on-failure -j "$(orvan_test_jobs)" --timeout 600 \
    --repeat until-pass:2 -R '^(core|io|components\.(qv|iff)|interface|writers)\.' || status=$?
  if [ -s "$log" ]; then cat "$log"; fi
  return $status
}

orvan_win_tests() {
  local build="$orvan_win_root/x86_64"
  if [ -n "${ORVAN_WIN64_TESTS:-}" ]; then orvan_win_ctest "$build"; fi
  "$orvan_wine64" "$build/examples/orvan_demo_host.exe" "$build/interface/OrvanFbxExporter_x86_v00.dll"
}

# The i686 tests under 32-bit wine, retried as the x86-64 ones are, then the
# i686 demo host with the shipped DLL, whose files are compared with the
# Linux module's files of the same scene.
orvan_win32_tests() {
  local build="$orvan_win_root/i686"
  orvan_win_ctest "$build"
  orvan_win32_demo_compare
}

# The demo host's files from the shipped DLL under 32-bit wine and from the
# Linux module of the sanitizer build (the Linux stages' build; built here
# when this script runs alone), each run in a folder of its own saving into
# "demo" there, compared by scripts/demo-compare.py with the masks it lists.
orvan_win32_demo_compare() {
  local build="$orvan_win_root/i686" runs="$orvan_win_root/demo-compare"
  local linux="$PWD/$orvan_linux_build_dir"
  if [ -f "$linux/CMakeCache.txt" ]; then
    cmake --build "$linux" -j "$(orvan_jobs)" --target OrvanFbxExporter_x86_v00 orvan_demo_host >/dev/null
  else
    orvan_linux_build
  fi
  rm -rf "$runs" && mkdir -p "$runs/linux" "$runs/win32"
  (cd "$runs/linux" && ASAN_OPTIONS=detect_leaks=1 "$linux/examples/orvan_demo_host" \
     "$linux/interface/OrvanFbxExporter_x86_v00.so" demo > demo.txt)
  (cd "$runs/win32" && env "${orvan_wine32_env[@]}" "$orvan_wine32" "$build/examples/orvan_demo_host.exe" \
     "$build/interface/OrvanFbxExporter_x86_v00.dll" demo > demo.txt)
  # Both print the same lines, but for the module's name and the path separator.
  cat "$runs/win32/demo.txt"
  python3 scripts/demo-compare.py "$runs/linux/demo" "$runs/win32/demo"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  trap orvan_wine_stop EXIT
  orvan_stage packages orvan_install_packages "${orvan_packages[@]}" "${orvan_windows_packages[@]}"
  orvan_stage "Windows dependencies" orvan_win_deps_all
  orvan_stage "32-bit wine" orvan_win_wine32
  orvan_stage "Windows builds" orvan_win_builds
  orvan_stage "Windows tests" orvan_win_tests
  orvan_stage "Windows 32-bit tests" orvan_win32_tests
fi
