#!/usr/bin/env bash
# Builds the kit for Windows with MinGW-w64, into build/windows/:
#   bash scripts/build-windows.sh          the shipped 32-bit module,
#                                          build/windows/i686/interface/OrvanFbxExporter_x86_v00.dll,
#                                          with warnings as errors, then checks its
#                                          machine type, name, exports and imports
#   bash scripts/build-windows.sh x86_64   the same sources for x86-64 with the tests
#                                          (scripts/test-windows.sh runs them under wine64)
# zlib comes from Debian's MinGW package; libxml2 and libdeflate (which have
# none), and for the tests GoogleTest and nettle, are cross-built from
# Debian's sources and kept outside the clone, in a folder per architecture
# keyed by the sources' versions, the compiler and the recipe below, which
# any clone on the machine reuses:
#   ${ORVAN_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-~/.cache}/orvan/windows-deps}
# Sourced by scripts/test-windows.sh for its functions.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/setup.sh

orvan_win_root="$PWD/build/windows"
orvan_win_deps_cache=${ORVAN_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvan/windows-deps}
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
  orvan_win_source_index "$package"
  rm -rf "$src/unpack" && mkdir -p "$src/unpack"
  (cd "$src/unpack" && apt-get source -q "$package" >/dev/null 2>&1)
  mv "$src/unpack/$package"-*/ "$src/$package"
  rm -rf "$src/unpack"
}

# orvan_win_source_index PACKAGE: makes sure apt knows Debian's sources, adding
# an index for the release this machine runs when it has none.
orvan_win_source_index() {
  if apt-get source --print-uris "$1" >/dev/null 2>&1; then return 0; fi
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$codename" | orvan_as_root tee /etc/apt/sources.list.d/orvan-deb-src.sources >/dev/null
  orvan_as_root apt-get update -q
}

# orvan_win_source_version PACKAGE: the version of Debian's source of PACKAGE
# that orvan_win_source would fetch, read from the index without fetching it.
orvan_win_source_version() {
  orvan_win_source_index "$1"
  apt-get source --print-uris "$1" 2>/dev/null | sed -n "s/.* $1_\(.*\)\.dsc .*/\1/p" | head -n 1
}

# orvan_win_deps_prefix ARCH [with-tests]: prints the cache folder of ARCH's
# dependencies. Its name holds a hash of what goes into them: the sources'
# versions, the cross compiler's and run-time's packages, the toolchain files
# and this recipe, so that a change to any of them builds them anew.
orvan_win_deps_prefix() {
  local arch=$1 gtest=${2:-}
  local debarch=${arch//_/-}
  local packages=(libxml2 libdeflate)
  [ -n "$gtest" ] && packages+=(nettle)
  mkdir -p "$orvan_win_root"
  {
    for p in "${packages[@]}"; do echo "source $p $(orvan_win_source_version "$p")"; done
    [ -n "$gtest" ] && echo "googletest $(dpkg-query -W -f='${Version}' googletest)"
    dpkg-query -W -f='${Package} ${Version}\n' "gcc-mingw-w64-$debarch-posix" "g++-mingw-w64-$debarch-posix" \
      "mingw-w64-$debarch-dev"
    cat cmake/mingw-common.cmake "cmake/mingw-$arch.cmake"
    declare -f orvan_win_deps_build
  } > "$orvan_win_root/deps-key-$arch.txt"
  echo "$orvan_win_deps_cache/$arch-${gtest:+tests-}$(sha256sum < "$orvan_win_root/deps-key-$arch.txt" | cut -c1-16)"
}

# orvan_win_deps ARCH [with-tests]: static libxml2 and libdeflate for ARCH, and for the
# tests GoogleTest and nettle (the independent cipher the tests compare with),
# built into the cache unless a run before built them; sets orvan_win_deps_dir.
# A lock keeps two runs from building one folder at once, and a folder
# counts only once its build has finished.
orvan_win_deps() {
  local arch=$1 gtest=${2:-}
  mkdir -p "$orvan_win_deps_cache"
  local prefix
  prefix=$(orvan_win_deps_prefix "$arch" "$gtest")
  orvan_win_deps_dir=$prefix
  if [ -f "$prefix/.complete" ]; then return 0; fi
  (
    flock 9
    if [ ! -f "$prefix/.complete" ]; then
      rm -rf "$prefix"
      orvan_win_deps_build "$arch" "$prefix" "$gtest"
      cp "$orvan_win_root/deps-key-$arch.txt" "$prefix/key.txt"
      touch "$prefix/.complete"
    fi
  ) 9> "$prefix.lock"
}

# orvan_win_deps_build ARCH PREFIX [with-tests]: builds the dependencies into
# PREFIX, from sources and in build folders inside the clone.
orvan_win_deps_build() {
  local arch=$1 prefix=$2 gtest=${3:-}
  local toolchain="$PWD/cmake/mingw-$arch.cmake"
  local common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
                -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF
                -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  local b="$orvan_win_root/deps/build/libxml2-$arch"
  orvan_win_source libxml2
  rm -rf "$b"
  # LIBXML_STATIC keeps the library's functions from being marked for
  # export: the module would otherwise re-export all of them.
  cmake -S "$orvan_win_root/deps/src/libxml2" -B "$b" "${common[@]}" -DCMAKE_C_FLAGS="-DLIBXML_STATIC" \
    -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF \
    -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_PROGRAMS=OFF \
    -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_MODULES=OFF >/dev/null
  cmake --build "$b" -j "$(orvan_jobs)" >/dev/null
  cmake --install "$b" >/dev/null

  b="$orvan_win_root/deps/build/libdeflate-$arch"
  orvan_win_source libdeflate
  rm -rf "$b" && cp -a "$orvan_win_root/deps/src/libdeflate" "$b"
  # Only the static library, with its own Makefile and the cross compiler
  # (which names it libdeflatestatic.lib for Windows targets); no DLL.
  make -C "$b" -j "$(orvan_jobs)" CC="${arch}-w64-mingw32-gcc-posix" AR="${arch}-w64-mingw32-ar" \
    CFLAGS="-O2" libdeflatestatic.lib >/dev/null
  mkdir -p "$prefix/include" "$prefix/lib"
  cp "$b/libdeflate.h" "$prefix/include/"
  cp "$b/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"

  [ -n "$gtest" ] || return 0
  b="$orvan_win_root/deps/build/gtest-$arch"
  rm -rf "$b"
  cmake -S /usr/src/googletest -B "$b" "${common[@]}" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >/dev/null
  cmake --build "$b" -j "$(orvan_jobs)" >/dev/null
  cmake --install "$b" >/dev/null

  b="$orvan_win_root/deps/build/nettle-$arch"
  orvan_win_source nettle
  rm -rf "$b" && cp -a "$orvan_win_root/deps/src/nettle" "$b"
  (cd "$b" && CC="ccache ${arch}-w64-mingw32-gcc-posix" CC_FOR_BUILD=gcc ./configure --host="${arch}-w64-mingw32" --prefix="$prefix" \
     --disable-public-key --disable-documentation --disable-shared --enable-static --disable-openssl \
     --disable-assembler >/dev/null &&
   make -j "$(orvan_jobs)" libnettle.a >/dev/null)
  # Installed by hand: the install rules would regenerate autoconf files.
  mkdir -p "$prefix/include/nettle" "$prefix/lib"
  cp "$b"/*.h "$prefix/include/nettle/"
  cp "$b/libnettle.a" "$prefix/lib/"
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
    targets+=(test_core test_io test_io_fbx test_components_qv test_components_iff_FLIB test_components_iff_FLIB8
              test_interface test_writers_motion test_writers_collada test_writers_text test_writers_fbx6
              orvan_leaky_fixture)
    orvan_win_deps "$arch" with-tests
  else
    orvan_win_deps "$arch"
  fi
  # Array pieces are deflated with libdeflate here: ISA-L builds for i686
  # only as its C code, no faster than libdeflate (README, Performance).
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-$arch.cmake" \
    -DORVAN_WINDOWS_DEPS="$orvan_win_deps_dir" \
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
