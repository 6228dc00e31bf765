#!/usr/bin/env bash
# The Windows part of CI, run after the Linux suite: builds the shipped
# 32-bit DLL and checks its PE tables (machine type, name, exports,
# imports), then builds the x86-64 form and runs the tests of core/, io/,
# io/fbx/ and interface/ under wine64, and the demo host loading the DLL.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-windows.sh

orvan_install_packages "${orvan_packages[@]}" "${orvan_windows_packages[@]}"
started=$SECONDS

orvan_win_build i686
orvan_win_check_module "$orvan_win_root/i686/interface/OrvanFbxExporter_x86_v00.dll" pei-i386

orvan_wine_start
trap orvan_wine_stop EXIT
orvan_win_build x86_64
build="$orvan_win_root/x86_64"
# A test that fails is run once more: now and then wine fails to start a
# test process at all (no output, well under its start-up time), while a
# fault that shows on every run fails both times.
ctest --test-dir "$build" --output-on-failure -j "$(orvan_jobs)" --timeout 600 \
  --repeat until-pass:2 -R '^(core|io|components\.qv|interface|writers\.(motion|collada))\.'
"$orvan_wine64" "$build/examples/orvan_demo_host.exe" "$build/interface/OrvanFbxExporter_x86_v00.dll"
echo "Windows builds and tests: $((SECONDS - started)) s"
