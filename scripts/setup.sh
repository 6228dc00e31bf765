# Sourced by the scripts: installs the Debian packages the build needs when
# any is missing. Runs apt-get as root, or through sudo otherwise.
orvan_packages=(cmake ninja-build g++ make zlib1g-dev libxml2-dev libgtest-dev libgmock-dev
                libbenchmark-dev nettle-dev pkg-config binutils locales ccache python3)

orvan_install_packages() {
  local missing=()
  for p in "${orvan_packages[@]}"; do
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
