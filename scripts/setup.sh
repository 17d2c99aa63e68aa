# Shared by the README's commands: install what is missing, configure, build.
# Source it; it defines functions only.

BRONTAFLEX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BRONTAFLEX_BUILD=${BRONTAFLEX_BUILD:-$BRONTAFLEX_ROOT/build}

# Paths in the compiler's commands are taken relative to the checkout, so a
# second clone or worktree (CI's fresh clone among them) reuses what ccache
# already built for the first.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$BRONTAFLEX_ROOT}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}

# Debian packages the build needs (its configure step looks for every one,
# the tests' and benchmarks' libraries included), and what the tests, the
# package and the full run add: clang builds the fuzzers; locales has what the
# run log's test makes a comma-decimal locale from; Debian's jsonschema checks
# the JSON the command line prints.
BRONTAFLEX_BUILD_PACKAGES=(cmake ninja-build g++ ccache pkg-config qt6-base-dev qt6-base-private-dev
  libgl-dev help2man libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libcli11-dev
  fonts-nanum python3 git)
BRONTAFLEX_TEST_PACKAGES=(dpkg-dev file man-db clang libclang-rt-dev clang-format zsh fish
  python3-jsonschema locales)
BRONTAFLEX_PACKAGES=("${BRONTAFLEX_BUILD_PACKAGES[@]}" "${BRONTAFLEX_TEST_PACKAGES[@]}")
# How the build folder is configured, by scripts/test and scripts/demo alike,
# so that either reuses what the other built.
BRONTAFLEX_BUILD_OPTIONS=(-DBRONTAFLEX_BENCH=ON)

# The Windows cross build, tested under Wine on a virtual X display (Xvfb);
# GoogleTest comes from the sources that libgtest-dev installs.
BRONTAFLEX_WINDOWS_BUILD=${BRONTAFLEX_WINDOWS_BUILD:-$BRONTAFLEX_ROOT/build-windows}
BRONTAFLEX_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 wine wine64 googletest zip unzip xvfb xauth)

# The USB bench (scripts/test-usb): QEMU, the kernel whose ftdi_sio the guest
# loads (installing it changes no boot loader: none is installed with it), and
# a static busybox for the guest's userland.
BRONTAFLEX_USB_PACKAGES=(qemu-system-x86 linux-image-amd64 busybox-static)

# install_missing PACKAGE...: installs those not installed yet, and nothing
# else: no recommended packages, no upgrade of installed ones. The package
# lists are fetched only when the ones at hand cannot serve, as fresh lists
# could bring newer versions of what is installed along. apt's output goes to
# a log, shown only when the install fails.
install_missing() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  local log
  log=$(mktemp -t brontaflex-apt.XXXXXX.log)
  echo "Installing ${missing[*]} (apt's output in $log)"
  local install=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq
    --no-install-recommends --no-upgrade "${missing[@]}")
  if ! "${install[@]}" >"$log" 2>&1; then
    if ! { "${sudo[@]}" apt-get update -qq && "${install[@]}"; } >>"$log" 2>&1; then
      tail -n 30 "$log" >&2
      echo "Installing failed: see $log" >&2
      return 1
    fi
  fi
}

# ensure_packages [PACKAGE...]: what the build and the tests need, and these.
ensure_packages() {
  install_missing "${BRONTAFLEX_PACKAGES[@]}" "$@"
}

# configure DIR [CMAKE_ARGS...]: the first time only; later runs reuse DIR.
configure() {
  local dir=$1
  shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$BRONTAFLEX_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  fi
}

# The benchmarks build with everything else, so that none falls behind the
# code it measures; running them stays a step of its own (bench/).
configure_and_build() {
  configure "$BRONTAFLEX_BUILD" "${BRONTAFLEX_BUILD_OPTIONS[@]}" "$@"
  cmake --build "$BRONTAFLEX_BUILD" --parallel "$(nproc)"
}

# configure_quietly DIR [CMAKE_ARGS...]: configure with its output in
# DIR/configure.log, shown only when it fails.
configure_quietly() {
  local dir=$1
  mkdir -p "$dir"
  if ! configure "$@" >"$dir/configure.log" 2>&1; then
    tail -n 30 "$dir/configure.log" >&2
    echo "Configuring failed: see $dir/configure.log" >&2
    return 1
  fi
}

# build_quietly DIR TARGET...: builds the targets with one line of progress on
# a terminal in place of the compiler's output, which goes to DIR/build.log
# and is shown only when the build fails.
build_quietly() {
  local dir=$1
  shift
  echo "Building ${*} (output in $dir/build.log)"
  if ! cmake --build "$dir" --parallel "$(nproc)" --target "$@" 2>&1 | tee "$dir/build.log" |
    show_build_progress; then
    tail -n 30 "$dir/build.log" >&2
    echo "The build failed: see $dir/build.log" >&2
    return 1
  fi
}

# Ninja's "[DONE/ALL] ..." lines as one line redrawn in place, on a terminal.
show_build_progress() {
  local line shown=false
  while IFS= read -r line; do
    if [ -t 1 ] && [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
      printf '\r  step %s of %s' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
      shown=true
    fi
  done
  if $shown; then
    printf '\n'
  fi
}

configure_and_build_windows() {
  configure "$BRONTAFLEX_WINDOWS_BUILD" --toolchain "$BRONTAFLEX_ROOT/cmake/mingw-w64.cmake" "$@"
  cmake --build "$BRONTAFLEX_WINDOWS_BUILD" --parallel "$(nproc)"
}

# The version written in project() of the top CMakeLists.txt.
project_version() {
  sed -n 's/^project(Brontaflex VERSION \([0-9.]*\).*/\1/p' "$BRONTAFLEX_ROOT/CMakeLists.txt"
}
