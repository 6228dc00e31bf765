# Sourced by the scripts: installs the Debian packages the build needs when
# any is missing. Runs apt-get as root, or through sudo otherwise. assimp-utils,
# libxml2-utils and python3-collada are outside readers the tests open our FBX
# and Collada files with.
orvan_packages=(cmake ninja-build g++ make zlib1g-dev libdeflate-dev libisal-dev libxml2-dev libgtest-dev libgmock-dev
                libbenchmark-dev nettle-dev pkg-config binutils locales ccache python3
                assimp-utils libxml2-utils python3-collada)

# What the Windows builds add (scripts/build-windows.sh): the -posix MinGW-w64
# compilers, zlib for them, wine64 to run the x86-64 tests, and dpkg-dev to
# unpack the libxml2 and libdeflate sources that are cross-built here.
orvan_windows_packages=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64
                        dpkg-dev xz-utils)

# orvan_install_packages [package ...]: the build's packages when none is named.
orvan_install_packages() {
  local wanted=("$@")
  [ ${#wanted[@]} -eq 0 ] && wanted=("${orvan_packages[@]}")
  local missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

orvan_jobs() {
  nproc 2>/dev/null || echo 2
}
