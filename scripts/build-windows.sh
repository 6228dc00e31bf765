#!/usr/bin/env bash
# Builds the kit for Windows with MinGW-w64, into build/windows/:
#   bash scripts/build-windows.sh          the shipped 32-bit module,
#                                          build/windows/i686/interface/OrvanFbxExporter_x86_v00.dll,
#                                          with warnings as errors, then checks its
#                                          machine type, name, exports and imports
#   bash scripts/build-windows.sh x86_64   the same sources for x86-64 with the tests
#                                          (scripts/test-windows.sh runs them under wine64)
# zlib comes from Debian's MinGW package; libxml2 and libdeflate (which have
# none) and GoogleTest are cross-built from Debian's sources once and kept in
# build/windows/deps. Sourced by scripts/test-windows.sh for its functions.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/setup.sh

orvan_win_root="$PWD/build/windows"
orvan_wine64=/usr/lib/wine/wine64
orvan_wineserver=/usr/lib/wine/wineserver64

orvan_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# orvan_win_source PACKAGE: Debian's source of PACKAGE, unpacked with its
# patches into deps/src/PACKAGE.
orvan_win_source() {
  local package=$1 src="$orvan_win_root/deps/src"
  if [ -d "$src/$package" ]; then return 0; fi
  mkdir -p "$src"
  if ! apt-get source --print-uris "$package" >/dev/null 2>&1; then
    # No source index yet: add one for the release this machine runs.
    local codename
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$codename" | orvan_as_root tee /etc/apt/sources.list.d/orvan-deb-src.sources >/dev/null
    orvan_as_root apt-get update -q
  fi
  rm -rf "$src/unpack" && mkdir -p "$src/unpack"
  (cd "$src/unpack" && apt-get source -q "$package" >/dev/null 2>&1)
  mv "$src/unpack/$package"-*/ "$src/$package"
  rm -rf "$src/unpack"
}

# orvan_win_deps ARCH [with-tests]: static libxml2 and libdeflate for ARCH, and for the
# tests GoogleTest and nettle (the independent cipher the tests compare with).
orvan_win_deps() {
  local arch=$1 gtest=${2:-}
  local prefix="$orvan_win_root/deps/$arch"
  local toolchain="$PWD/cmake/mingw-$arch.cmake"
  local common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
                -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF
                -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  if [ ! -f "$prefix/.libxml2-done" ]; then
    orvan_win_source libxml2
    local b="$orvan_win_root/deps/build/libxml2-$arch"
    # LIBXML_STATIC keeps the library's functions from being marked for
    # export: the module would otherwise re-export all of them.
    cmake -S "$orvan_win_root/deps/src/libxml2" -B "$b" "${common[@]}" -DCMAKE_C_FLAGS="-DLIBXML_STATIC" \
      -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF \
      -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_PROGRAMS=OFF \
      -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_MODULES=OFF >/dev/null
    cmake --build "$b" -j "$(orvan_jobs)" >/dev/null
    cmake --install "$b" >/dev/null
    touch "$prefix/.libxml2-done"
  fi
  if [ ! -f "$prefix/.libdeflate-done" ]; then
    orvan_win_source libdeflate
    local b="$orvan_win_root/deps/build/libdeflate-$arch"
    rm -rf "$b" && cp -a "$orvan_win_root/deps/src/libdeflate" "$b"
    # Only the static library, with its own Makefile and the cross compiler
    # (which names it libdeflatestatic.lib for Windows targets); no DLL.
    make -C "$b" -j "$(orvan_jobs)" CC="${arch}-w64-mingw32-gcc-posix" AR="${arch}-w64-mingw32-ar" \
      CFLAGS="-O2" libdeflatestatic.lib >/dev/null
    mkdir -p "$prefix/include" "$prefix/lib"
    cp "$b/libdeflate.h" "$prefix/include/"
    cp "$b/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
    touch "$prefix/.libdeflate-done"
  fi
  if [ -n "$gtest" ] && [ ! -f "$prefix/.gtest-done" ]; then
    local b="$orvan_win_root/deps/build/gtest-$arch"
    cmake -S /usr/src/googletest -B "$b" "${common[@]}" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >/dev/null
    cmake --build "$b" -j "$(orvan_jobs)" >/dev/null
    cmake --install "$b" >/dev/null
    touch "$prefix/.gtest-done"
  fi
  if [ -n "$gtest" ] && [ ! -f "$prefix/.nettle-done" ]; then
    orvan_win_source nettle
    local b="$orvan_win_root/deps/build/nettle-$arch"
    rm -rf "$b" && cp -a "$orvan_win_root/deps/src/nettle" "$b"
    (cd "$b" && CC="ccache ${arch}-w64-mingw32-gcc-posix" CC_FOR_BUILD=gcc ./configure --host="${arch}-w64-mingw32" --prefix="$prefix" \
       --disable-public-key --disable-documentation --disable-shared --enable-static --disable-openssl \
       --disable-assembler >/dev/null &&
     make -j "$(orvan_jobs)" libnettle.a >/dev/null)
    # Installed by hand: the install rules would regenerate autoconf files.
    mkdir -p "$prefix/include/nettle" "$prefix/lib"
    cp "$b"/*.h "$prefix/include/nettle/"
    cp "$b/libnettle.a" "$prefix/lib/"
    touch "$prefix/.nettle-done"
  fi
}

# orvan_win_build ARCH: configures and builds the kit for ARCH; i686 builds
# the module and the demo host, x86_64 also the tests the Windows run covers.
orvan_win_build() {
  local arch=$1
  local build="$orvan_win_root/$arch"
  local tests=OFF targets=(OrvanFbxExporter_x86_v00 orvan_demo_host)
  # The shipped module is optimised; the test build is compiled as the
  # Linux test build is, less the debug information.
  local config=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG")
  if [ "$arch" = x86_64 ]; then
    tests=ON
    config=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1" -DCMAKE_C_FLAGS_DEBUG="-O1")
    targets+=(test_core test_io test_io_fbx test_components_qv test_interface test_writers_motion test_writers_collada orvan_leaky_fixture)
    orvan_win_deps "$arch" with-tests
  else
    orvan_win_deps "$arch"
  fi
  # Array pieces are deflated with libdeflate here: ISA-L builds for i686
  # only as its C code, no faster than libdeflate (README, Performance).
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-$arch.cmake" \
    -DORVAN_WINDOWS_DEPS="$orvan_win_root/deps/$arch" \
    "${config[@]}" \
    -DCMAKE_FIND_PACKAGE_PREFER_CONFIG=ON -DZLIB_USE_STATIC_LIBS=ON \
    -DORVAN_WERROR=ON -DORVAN_BUILD_TESTS=$tests -DORVAN_USE_ISAL=OFF >/dev/null
  cmake --build "$build" -j "$(orvan_jobs)" --target "${targets[@]}"
}

# orvan_win_check_module DLL MACHINE: the PE checks of cmake/check_pe_module.cmake.
orvan_win_check_module() {
  cmake -DOBJDUMP=objdump -DMODULE="$1" -DMACHINE="$2" -P cmake/check_pe_module.cmake
}

# One wine server, in a prefix inside the build folder, kept up from the
# first test program (which the build already runs to list its tests) to the
# end of the run.
orvan_wine_env() {
  export WINEPREFIX="$orvan_win_root/x86_64/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
}
orvan_wine_start() {
  orvan_wine_env
  mkdir -p "$WINEPREFIX"
  "$orvan_wineserver" -p
  "$orvan_wine64" wineboot --init >/dev/null 2>&1 || true
}
orvan_wine_stop() {
  orvan_wine_env
  "$orvan_wineserver" -k 2>/dev/null || true
}

orvan_win_main() {
  orvan_install_packages "${orvan_packages[@]}" "${orvan_windows_packages[@]}"
  local arch=${1:-i686}
  case "$arch" in
    i686)
      orvan_win_build i686
      orvan_win_check_module "$orvan_win_root/i686/interface/OrvanFbxExporter_x86_v00.dll" pei-i386
      ;;
    x86_64)
      orvan_wine_start
      trap orvan_wine_stop EXIT
      orvan_win_build x86_64
      ;;
    *) echo "usage: $0 [i686|x86_64]" >&2; exit 2 ;;
  esac
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  orvan_win_main "$@"
fi
