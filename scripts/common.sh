# Shared by scripts/run and scripts/test: installs what the project needs on
# Debian 12 and builds one configuration of the tree.

PLEXA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

PLEXA_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev fonts-dejavu-core
  libembree-dev libtbb-dev libpng-dev libjpeg-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth xdotool imagemagick poppler-utils clang clang-format
)

# Installs only what is missing, so a second run asks nothing of apt.
plexa_install_packages() {
  local missing=()
  local p
  for p in "${PLEXA_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; return 1; }
    sudo=(sudo)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# plexa_build NAME [cmake options...]: configures build/NAME once, then builds.
plexa_build() {
  local name=$1
  shift
  local dir="$PLEXA_ROOT/build/$name"
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$PLEXA_ROOT" -B "$dir" -G Ninja "$@" || return 1
  fi
  cmake --build "$dir" --parallel "$(nproc)"
}
