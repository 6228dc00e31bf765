#!/usr/bin/env bash
# Builds the release module into build/release and runs the demo host, which
# loads the module as a host program does, builds a small scene through it and
# saves the scene in every listed format into build/demo-out, or into the
# folder given as the first argument:
#   bash scripts/demo.sh [output folder]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
orvan_install_packages

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVAN_BUILD_TESTS=OFF
cmake --build "$build" -j "$(orvan_jobs)" --target OrvanFbxExporter_x86_v00 orvan_demo_host
"$build/examples/orvan_demo_host" "$build/interface/OrvanFbxExporter_x86_v00.so" "$@"
