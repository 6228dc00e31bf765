# Sourced by the scripts: installs the Debian packages the build needs when
# any is missing. Runs apt-get as root, or through sudo otherwise. assimp-utils,
# libxml2-utils and python3-collada are outside readers the tests open our FBX
# and Collada files with.
orvan_packages=(cmake ninja-build g++ make zlib1g-dev libdeflate-dev libxml2-dev libgtest-dev libgmock-dev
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
  # On a machine still installing its own updates the package manager's locks
  # are held: wait for them (up to ten minutes) rather than fail at once. The
  # timeout covers dpkg's lock; for the package lists' lock, which the update
  # takes, apt has no wait of its own, so a refused update is tried again.
  local wait=(-o DPkg::Lock::Timeout=600) tries=0 out
  until out=$($sudo apt-get "${wait[@]}" update -q 2>&1); do
    echo "$out"
    case "$out" in *"Could not get lock"*) ;; *) return 1 ;; esac
    tries=$((tries + 1))
    [ $tries -ge 60 ] && return 1
    echo "Waiting for the package lists' lock..."
    sleep 10
  done
  echo "$out"
  $sudo apt-get "${wait[@]}" install -y -q --no-install-recommends "${missing[@]}"
}

orvan_jobs() {
  nproc 2>/dev/null || echo 2
}
