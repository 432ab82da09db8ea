# Shared by the set-up scripts: package installation and the build.
# Sourced, not run. Everything the project needs comes from Debian's packages.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"
JOBS="$(nproc 2>/dev/null || echo 2)"

# What building and running the program needs: the run command's build
# (RUN_BUILD, configured with RUN_CMAKE_OPTIONS) finds nothing else, which the
# fresh-machine test checks by hiding every package the test list adds.
RUN_PACKAGES=(build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  fonts-dejavu-core
  fonts-liberation fonts-play fonts-breip)  # default font, and the stand-ins for Architech and Treefrog
RUN_BUILD="$BUILD/run"
RUN_CMAKE_OPTIONS=(-DGF_TESTS=OFF -DGF_BENCH=OFF)
# What making the Debian package needs on top (scripts/package.sh).
PACKAGE_PACKAGES=(dpkg-dev file)
# What the tests need on top: the test and benchmark libraries, the
# independent readers, the fuzzing compiler, a display-less X server with a
# driver for its mouse and keyboard, the desktop-integration validators, and
# the package tools with the package checker.
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev
  mdbtools mdbtools-dev clang libclang-rt-14-dev clang-format
  xvfb xauth xdotool icoutils desktop-file-utils appstream python3
  "${PACKAGE_PACKAGES[@]}" lintian)
# Node.js with npm runs the second independent reader. Some machines carry a
# Node.js build that bundles npm (and conflicts with Debian's npm package), so
# ask for the packages only when the commands are missing.
install_node() {
  command -v node >/dev/null 2>&1 || install_packages nodejs
  command -v npm >/dev/null 2>&1 || install_packages npm
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build DIR [cmake args...]
configure_and_build() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}
