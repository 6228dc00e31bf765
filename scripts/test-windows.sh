#!/usr/bin/env bash
# The Windows part of CI, run after the Linux suite: builds the shipped
# 32-bit DLL and checks its PE tables (machine type, name, exports,
# imports), then builds the x86-64 form and runs the tests of core/, io/,
# io/fbx/, components/qv/, components/iff/, interface/, writers/motion/,
# writers/collada/, writers/text/ and writers/fbx6/ under wine64, and the demo host
# loading the DLL; one line per stage with its time. .ci/run sources it for its stages.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/build-windows.sh

# The cross-built libraries both builds link (from the cache when a run
# before built them).
orvan_win_deps_all() {
  orvan_win_deps i686
  orvan_win_deps x86_64 with-tests
}

# The wine server stays up from the x86-64 build, which runs the test
# programs to list their tests, to the end of the run (see orvan_wine_start).
orvan_win_builds() {
  orvan_win_build i686
  orvan_win_check_module "$orvan_win_root/i686/interface/OrvanFbxExporter_x86_v00.dll" pei-i386
  orvan_wine_start
  orvan_win_build x86_64
}

orvan_win_tests() {
  local build="$orvan_win_root/x86_64"
  # A test that fails is run once more: now and then wine fails to start a
  # test process at all (no output, well under its start-up time), while a
  # fault that shows on every run fails both times.
  ctest --test-dir "$build" --output-on-failure -j "$(orvan_test_jobs)" --timeout 600 \
    --repeat until-pass:2 -R '^(core|io|components\.(qv|iff)|interface|writers\.(motion|collada|text|fbx6))\.'
  "$orvan_wine64" "$build/examples/orvan_demo_host.exe" "$build/interface/OrvanFbxExporter_x86_v00.dll"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  trap orvan_wine_stop EXIT
  orvan_stage packages orvan_install_packages "${orvan_packages[@]}" "${orvan_windows_packages[@]}"
  orvan_stage "Windows dependencies" orvan_win_deps_all
  orvan_stage "Windows builds" orvan_win_builds
  orvan_stage "Windows tests" orvan_win_tests
fi
