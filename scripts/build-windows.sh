#!/usr/bin/env bash
# Builds the kit for Windows with MinGW-w64, into build/windows/:
#   bash scripts/build-windows.sh          the shipped 32-bit module,
#                                          build/windows/i686/interface/OrvanFbxExporter_x86_v00.dll,
#                                          with warnings as errors, then checks its
#                                          machine type, name, exports and imports
#   bash scripts/build-windows.sh x86_64   the same sources for x86-64 with the tests
#                                          (scripts/test-windows.sh runs them under wine64)
# zlib comes from Debian's MinGW package (libz-mingw-w64-dev); libxml2 and
# libdeflate (which have none), and for the tests GoogleTest and nettle, are
# cross-built from Debian's sources and kept outside the clone, in a folder
# per architecture keyed by the sources' versions, the compiler and the
# recipe below, which any clone on the machine reuses:
#   ${ORVAN_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-~/.cache}/orvan/windows-deps}
# scripts/test-windows.sh also runs the 32-bit build's tests under 32-bit
# wine, unpacked from Debian's packages into a cache folder beside it (see
# orvan_wine32_setup):
#   ${ORVAN_WINE32_CACHE:-${XDG_CACHE_HOME:-~/.cache}/orvan/wine32}
# Sourced by scripts/test-windows.sh for its functions.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/setup.sh

orvan_win_root="$PWD/build/windows"
orvan_win_deps_cache=${ORVAN_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvan/windows-deps}
orvan_wine32_cache=${ORVAN_WINE32_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvan/wine32}
orvan_wine64=/usr/lib/wine/wine64
orvan_wineserver=/usr/lib/wine/wineserver64
# Set by orvan_wine32_setup: the unpacked 32-bit loader.
orvan_wine32=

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
# an index for the release this machine runs when it has none. It prints
# nothing on standard output (apt's lines go to standard error): the cache
# key is made of what its callers print.
orvan_win_source_index() {
  if apt-get source --print-uris "$1" >/dev/null 2>&1; then return 0; fi
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$codename" | orvan_as_root tee /etc/apt/sources.list.d/orvan-deb-src.sources >/dev/null
  orvan_as_root apt-get update -q >&2
}

# orvan_win_source_versions PACKAGE ...: the versions of Debian's sources of
# the packages that orvan_win_source would fetch, read from the index (in
# one apt call, once per run: both architectures build the same sources)
# without fetching them, into orvan_win_source_version[PACKAGE]. An index
# is added first when apt has none.
declare -A orvan_win_source_version=()
orvan_win_source_versions() {
  [ -n "${orvan_win_source_version[$1]+set}" ] && return 0
  local uris p
  if ! uris=$(apt-get source --print-uris "$@" 2>/dev/null); then
    orvan_win_source_index "$1"
    uris=$(apt-get source --print-uris "$@" 2>/dev/null)
  fi
  for p in "$@"; do
    orvan_win_source_version[$p]=$(sed -n "s/.* ${p}_\(.*\)\.dsc .*/\1/p" <<< "$uris" | head -n 1)
  done
}

# orvan_win_deps_prefix ARCH: sets orvan_win_deps_dir to the cache folder of
# ARCH's dependencies. Its name holds a hash of what goes into them: the
# sources' versions, the cross compiler's and run-time's packages, the
# toolchain files and this recipe, so that a change to any of them builds
# them anew. The sources' versions are read before the key is written: on a
# machine without a source index, apt's update (which adds it) must not
# print into the key.
orvan_win_deps_prefix() {
  local arch=$1
  local debarch=${arch//_/-}
  local packages=(libxml2 libdeflate nettle) p
  orvan_win_source_versions "${packages[@]}"
  mkdir -p "$orvan_win_root"
  {
    for p in "${packages[@]}"; do echo "source $p ${orvan_win_source_version[$p]}"; done
    echo "googletest $(dpkg-query -W -f='${Version}' googletest)"
    dpkg-query -W -f='${Package} ${Version}\n' "gcc-mingw-w64-$debarch-posix" "g++-mingw-w64-$debarch-posix" \
      "mingw-w64-$debarch-dev"
    cat cmake/mingw-common.cmake "cmake/mingw-$arch.cmake"
    declare -f orvan_win_deps_build
  } > "$orvan_win_root/deps-key-$arch.txt"
  orvan_win_deps_dir="$orvan_win_deps_cache/$arch-tests-$(sha256sum < "$orvan_win_root/deps-key-$arch.txt" | cut -c1-16)"
}

# orvan_win_deps ARCH: static libxml2 and libdeflate for ARCH, and for the
# tests GoogleTest and nettle (the independent cipher the tests compare with),
# built into the cache unless a run before built them; sets orvan_win_deps_dir.
# Both architectures build their tests, so one folder serves the module and
# the tests alike. A lock keeps two runs from building one folder at once,
# and a folder counts only once its build has finished.
orvan_win_deps() {
  local arch=$1
  mkdir -p "$orvan_win_deps_cache"
  orvan_win_deps_prefix "$arch"
  local prefix=$orvan_win_deps_dir
  if [ -f "$prefix/.complete" ]; then return 0; fi
  (
    flock 9
    if [ ! -f "$prefix/.complete" ]; then
      rm -rf "$prefix"
      orvan_win_deps_build "$arch" "$prefix"
      cp "$orvan_win_root/deps-key-$arch.txt" "$prefix/key.txt"
      touch "$prefix/.complete"
    fi
  ) 9> "$prefix.lock"
}

# orvan_win_deps_build ARCH PREFIX: builds the dependencies into PREFIX, from
# sources and in build folders inside the clone.
orvan_win_deps_build() {
  local arch=$1 prefix=$2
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

# orvan_win_test_targets: sets orvan_win_test_programs to the test programs
# the Windows runs cover.
orvan_win_test_targets() {
  orvan_win_test_programs=(test_core test_io test_io_fbx test_components_qv test_components_qv_qvCache
                           test_components_iff_FLIB test_components_iff_FLIB8 test_interface)
  # Every folder of writers/ that has tests, so that a new writer's tests
  # run on Windows without an edit here.
  local folder
  for folder in writers writers/*/; do
    folder=${folder%/}
    if compgen -G "$folder/tests/*_test.cpp" >/dev/null; then orvan_win_test_programs+=("test_${folder//\//_}"); fi
  done
}

# orvan_win_build ARCH [with-tests]: configures and builds the kit for ARCH,
# the module and the demo host, and when asked the tests the Windows runs
# cover (i686's then run under 32-bit wine, which orvan_wine32_setup must
# have brought up). The i686 tests are built in the
# module's own folder and configuration, so that they test the very objects
# the shipped DLL is linked from.
orvan_win_build() {
  local arch=$1 tests=${2:-}
  local build="$orvan_win_root/$arch"
  local targets=(OrvanFbxExporter_x86_v00 orvan_demo_host)
  # The shipped module is optimised; the x86-64 test build is compiled as
  # the Linux test build is, less the debug information.
  local config=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG")
  if [ "$arch" = x86_64 ]; then
    config=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1" -DCMAKE_C_FLAGS_DEBUG="-O1")
  elif [ -n "$tests" ]; then
    config+=(-DORVAN_WINE32="$orvan_wine32")
  fi
  if [ -n "$tests" ]; then
    orvan_win_test_targets
    targets+=("${orvan_win_test_programs[@]}" orvan_leaky_fixture)
  fi
  orvan_win_deps "$arch"
  # What CMake found in a dependency folder stays in its cache: a build
  # folder that names another one (the key has changed since) starts afresh,
  # so that it neither links the old libraries nor compiles against their
  # path.
  if [ -f "$build/CMakeCache.txt" ] &&
     grep -F "$orvan_win_deps_cache/" "$build/CMakeCache.txt" | grep -qvF "$orvan_win_deps_dir"; then
    rm -f "$build/CMakeCache.txt"
  fi
  # Array pieces are deflated with libdeflate here: ISA-L builds for i686
  # only as its C code, no faster than libdeflate (README, Performance).
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-$arch.cmake" \
    -DORVAN_WINDOWS_DEPS="$orvan_win_deps_dir" \
    "${config[@]}" \
    -DCMAKE_FIND_PACKAGE_PREFER_CONFIG=ON -DZLIB_USE_STATIC_LIBS=ON \
    -DORVAN_WERROR=ON -DORVAN_BUILD_TESTS=ON -DORVAN_USE_ISAL=OFF >/dev/null
  cmake --build "$build" -j "$(orvan_jobs)" --target "${targets[@]}"
}

# orvan_win_check_module DLL MACHINE: the PE checks of cmake/check_pe_module.cmake.
orvan_win_check_module() {
  cmake -DOBJDUMP=objdump -DMODULE="$1" -DMACHINE="$2" -P cmake/check_pe_module.cmake
}

# 32-bit wine, for the i686 tests. Debian's wine32 is an i386 package, and
# installing it means adding i386 to dpkg's architectures, after which apt
# holds every Multi-Arch library at one version across both: on a machine
# whose packages are not the newest, `apt-get install wine32:i386` upgrades
# much of the base system (libc6 and systemd among some 90 packages on this
# image). So nothing is installed: apt, with a private list folder and i386
# as its only architecture, fetches the wine32 and libwine packages of the
# installed wine64's version from the machine's own sources, and dpkg-deb
# unpacks them into a cache folder, keyed by that version, the zlib package
# and this recipe. Their programs need only the 32-bit C library of
# libc6-i386 (on this image already; installed at libc6's own version when
# missing, never by upgrading anything). The installed 64-bit wine server
# serves the 32-bit processes. Sets orvan_wine32 to the unpacked loader.
orvan_wine32_setup() {
  local version
  version=$(dpkg-query -W -f='${Version}' wine64)
  local key
  key=$({ echo "wine64 $version"; dpkg-query -W -f='libz-mingw-w64 ${Version}\n' libz-mingw-w64
          declare -f orvan_wine32_unpack; } | sha256sum | cut -c1-16)
  local dir="$orvan_wine32_cache/${version//[^A-Za-z0-9.+-]/_}-$key"
  orvan_wine32="$dir/root/usr/lib/wine/wine"
  orvan_wine32_libc
  [ -f "$dir/.complete" ] && return 0
  mkdir -p "$orvan_wine32_cache"
  (
    flock 9
    if [ ! -f "$dir/.complete" ]; then
      rm -rf "$dir"
      orvan_wine32_unpack "$version" "$dir"
      touch "$dir/.complete"
    fi
  ) 9> "$dir.lock"
}

# orvan_wine32_unpack VERSION DIR: wine32 and libwine of VERSION for i386,
# unpacked into DIR/root.
orvan_wine32_unpack() {
  local version=$1 dir=$2
  local work="$dir/apt"
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/debs" "$dir/root"
  # The machine's own sources and keys; only the lists, apt's cache and the
  # downloads are private, and no installed package is looked at. Only the
  # packages' lists are fetched: no source lists, no translations.
  local apt=(-o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o Dir::State::Status=/dev/null
             -o APT::Architecture=i386 -o APT::Architectures=i386
             -o Acquire::IndexTargets::deb-src::Sources::DefaultEnabled=false -o Acquire::Languages=none)
  # apt fetches as its own user unless told otherwise; as root that user
  # could not write into this folder.
  [ "$(id -u)" -eq 0 ] && apt+=(-o APT::Sandbox::User=root)
  apt-get "${apt[@]}" update -q >/dev/null
  (cd "$work/debs" && apt-get "${apt[@]}" download -q "wine32:i386=$version" "libwine:i386=$version" >/dev/null)
  local deb
  for deb in "$work"/debs/*.deb; do dpkg-deb -x "$deb" "$dir/root"; done
  # What libwine's install step does: Debian's MinGW zlib, marked as one of
  # wine's own builtin DLLs (wine refuses to start a prefix without it).
  local in=/usr/i686-w64-mingw32/lib/zlib1.dll out="$dir/root/usr/lib/i386-linux-gnu/wine/i386-windows/zlib1.dll"
  { head -c 64 "$in"; printf 'Wine builtin DLL'; head -c 16 /dev/zero; tail -c +97 "$in"; } > "$out"
  rm -rf "$work"
  [ -x "$dir/root/usr/lib/wine/wine" ]
}

# orvan_wine32_libc: the 32-bit C library (libc6-i386) the unpacked wine
# runs on, installed only when missing, at the installed libc6's version, and
# only when apt's simulation shows that nothing else would be installed,
# upgraded or removed.
orvan_wine32_libc() {
  [ -e /lib/ld-linux.so.2 ] && return 0
  local version plan
  version=$(dpkg-query -W -f='${Version}' libc6)
  plan=$(apt-get -s install --no-install-recommends "libc6-i386=$version" 2>&1) || {
    echo "$plan" >&2
    echo "libc6-i386 $version (the installed libc6's version) cannot be installed" >&2
    return 1
  }
  if echo "$plan" | grep -E '^(Remv|Inst .*\[)' >&2 ||
     [ "$(echo "$plan" | grep -c '^Inst ')" -ne 1 ]; then
    echo "installing libc6-i386 $version would change other packages (above): not done" >&2
    return 1
  fi
  orvan_as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q \
    --no-install-recommends "libc6-i386=$version" >/dev/null
}

# One wine server per architecture, in a prefix inside its build folder,
# kept up from the first test program (which the build already runs to list
# its tests) to the end of the run.
orvan_wine_env() {
  export WINEPREFIX="$orvan_win_root/x86_64/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
}
orvan_wine32_env=(WINEARCH=win32 "WINEPREFIX=$orvan_win_root/i686/wine-prefix" "WINESERVER=$orvan_wineserver"
                  WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")
# A server already up for the prefix (from a run before) is used as it is.
# Neither the server nor wineboot's services keep this script's output open:
# whoever reads it would wait for them.
orvan_wine_start() {
  orvan_wine_env
  mkdir -p "$WINEPREFIX"
  "$orvan_wineserver" -p >/dev/null 2>&1 || true
  "$orvan_wine64" wineboot --init >/dev/null 2>&1 || true
}
orvan_wine32_start() {
  mkdir -p "$orvan_win_root/i686/wine-prefix"
  env "${orvan_wine32_env[@]}" "$orvan_wineserver" -p >/dev/null 2>&1 || true
  env "${orvan_wine32_env[@]}" "$orvan_wine32" wineboot --init >/dev/null 2>&1 || true
}
orvan_wine_stop() {
  orvan_wine_env
  "$orvan_wineserver" -k 2>/dev/null || true
  env "${orvan_wine32_env[@]}" "$orvan_wineserver" -k 2>/dev/null || true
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
      orvan_win_build x86_64 with-tests
      ;;
    *) echo "usage: $0 [i686|x86_64]" >&2; exit 2 ;;
  esac
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  orvan_win_main "$@"
fi
