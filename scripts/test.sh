#!/usr/bin/env bash
# Builds the sanitizer configuration (GCC, address + undefined, warnings as
# errors) into build/asan and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
orvan_install_packages

# The folders' layering first: a forbidden include fails before the build.
python3 tools/check_layering.py .

build=build/asan
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
  -DORVAN_SANITIZE=ON -DORVAN_WERROR=ON
cmake --build "$build" -j "$(orvan_jobs)"
# No static constructors in the kit's libraries.
python3 tools/check_layering.py --static-init "$build/liborvan_core.a" "$build/liborvan_kit.a"
# A locale with a decimal comma, for the tests that prove number texts ignore
# the host's locale; compiled once here rather than in every test process.
mkdir -p "$build/locales"
if localedef -i de_DE -f UTF-8 "$build/locales/de_DE.UTF-8" >/dev/null 2>&1 ||
   [ -d "$build/locales/de_DE.UTF-8" ]; then
  export LOCPATH="$PWD/$build/locales"
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$(orvan_jobs)" --timeout 600
