# Sourced by the scripts: installs the Debian packages the build needs when
# any is missing. Runs apt-get as root, or through sudo otherwise. assimp-utils,
# libxml2-utils (xmllint), python3-collada and python3-ezdxf are outside readers
# the tests open our FBX, OBJ, Collada and DXF files with, opencollada-tools the
# COLLADA 1.4.1 schema xmllint checks every Collada file against, and
# python3-numpy our PC2 point caches; gzip's zcat is the filter the IFF tests
# read compressed input through.
orvan_packages=(cmake ninja-build g++ make zlib1g-dev libdeflate-dev libisal-dev libxml2-dev libgtest-dev libgmock-dev
                libbenchmark-dev nettle-dev pkg-config binutils locales ccache python3
                assimp-utils libxml2-utils python3-collada opencollada-tools python3-ezdxf python3-numpy gzip)

# What the Windows builds add (scripts/build-windows.sh): the -posix MinGW-w64
# compilers, zlib for them, wine64 to run the x86-64 tests (its server also
# serves the 32-bit wine the i686 tests run under, which is unpacked from
# Debian's packages rather than installed), and dpkg-dev to unpack the
# libxml2, libdeflate and nettle sources that are cross-built here.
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

# The compiler cache every build uses (CMakeLists.txt finds ccache) hits in a
# clone in any folder: paths under the clone's root are made relative, and
# the working folder is left out of the hash. The cache stays where ccache
# keeps it, outside the clone (~/.cache/ccache unless CCACHE_DIR says
# otherwise), and may grow to hold what CI builds, the sanitizer build and
# both Windows builds; a larger size the machine configured is kept.
orvan_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
export CCACHE_BASEDIR="$orvan_root" CCACHE_NOHASHDIR=1
# The stand-alone check (tools/check_standalone.py) reads GoogleTest through a
# precompiled header, and ccache caches that header and the compiles that read
# it only when told that the header's macros and time stamps may be taken from
# the files it hashes.
case ",${CCACHE_SLOPPINESS:-}," in
  *,pch_defines,*) ;;
  *) export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros" ;;
esac
orvan_ccache_min_size=8G
if command -v ccache >/dev/null 2>&1; then
  orvan_ccache_size=$(numfmt --from=auto "$(ccache -k max_size)" 2>/dev/null || echo 0)
  # 0 is no limit.
  if [ "$orvan_ccache_size" -gt 0 ] && [ "$orvan_ccache_size" -lt "$(numfmt --from=auto "$orvan_ccache_min_size")" ]; then
    export CCACHE_MAXSIZE=$orvan_ccache_min_size
  fi
fi

# orvan_stage NAME COMMAND [ARG ...]: runs one stage of a run and prints a line
# with its wall time and the processor time its processes took.
[ -n "${orvan_stage_lines+set}" ] || orvan_stage_lines=()
orvan_stage() {
  local name=$1; shift
  local started=$SECONDS before line
  orvan_stage_running=$name orvan_stage_started=$started
  orvan_child_cpu
  before=$orvan_cpu_seconds
  "$@"
  orvan_child_cpu
  orvan_stage_running=
  local wall=$((SECONDS - started))
  line=$(printf 'stage %-22s %3d:%02d  (%d s of processor time)' "$name" $((wall / 60)) $((wall % 60)) \
         $((orvan_cpu_seconds - before)))
  orvan_stage_lines+=("$line")
  echo "$line"
}

# Sets orvan_cpu_seconds to the user and system time of the shell's finished
# child processes, in whole seconds (`times` runs in this shell: in a
# subshell it would count only the subshell's own children).
orvan_child_cpu() {
  local file
  file=$(mktemp)
  times > "$file"
  orvan_cpu_seconds=$(awk 'END {
    s = 0
    for (i = 1; i <= NF; i++) { m = $i; sub(/s$/, "", m); split(m, p, "m"); s += p[1] * 60 + p[2] }
    printf "%d", s }' "$file")
  rm -f "$file"
}

# The stages' lines so far, and the stage that stopped the run if one did.
orvan_stage_summary() {
  printf '%s\n' "${orvan_stage_lines[@]}"
  if [ -n "${orvan_stage_running:-}" ]; then
    local wall=$((SECONDS - orvan_stage_started))
    printf 'stage %-22s %3d:%02d  failed\n' "$orvan_stage_running" $((wall / 60)) $((wall % 60))
  fi
}

# Parallel jobs: ORVAN_JOBS when set (a shared machine), else one per processor.
orvan_jobs() {
  if [ -n "${ORVAN_JOBS:-}" ]; then echo "$ORVAN_JOBS"; else nproc 2>/dev/null || echo 2; fi
}

# Tests wait for files and for process start-up part of their time, so one
# test more than there are processors keeps the processors busy.
orvan_test_jobs() {
  echo $(($(orvan_jobs) + 1))
}
