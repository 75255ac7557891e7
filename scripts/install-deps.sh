#!/usr/bin/env bash
# Installs the Debian packages that Quillfrost needs:
#   scripts/install-deps.sh game   building and running the game
#   scripts/install-deps.sh test   the above, plus the tests, the sanitizer and fuzz builds and
#                                  the benchmarks (test framework, validation layer, X tools,
#                                  clang with its sanitizer and fuzzer runtimes)
# Only missing packages are installed; safe to run repeatedly, as root, without a terminal.
set -euo pipefail

game_packages=(
  build-essential cmake pkg-config
  libvulkan-dev mesa-vulkan-drivers
  libglfw3-dev glslang-dev glslang-tools libspirv-cross-c-shared-dev libbullet-dev libglm-dev
  libtinyobjloader-dev libinih-dev
  xvfb
)
test_packages=(
  vulkan-validationlayers vulkan-tools
  googletest libgtest-dev libgmock-dev
  xdotool x11-utils x11-apps time
  clang libclang-rt-14-dev llvm
)

case "${1:-}" in
  game) packages=("${game_packages[@]}") ;;
  test) packages=("${game_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "Usage: $0 game|test" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq < /dev/null
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" < /dev/null
