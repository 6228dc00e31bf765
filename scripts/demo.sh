#!/usr/bin/env bash
# Builds the release module into build/release and runs the demo host, which
# loads the module as a host program does.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
orvan_install_packages

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVAN_BUILD_TESTS=OFF
cmake --build "$build" -j "$(orvan_jobs)" --target OrvanFbxExporter_x86_v00 orvan_demo_host
"$build/examples/orvan_demo_host" "$build/interface/OrvanFbxExporter_x86_v00.so" "$@"
