#!/usr/bin/env bash
# Configures and builds Quillfrost into build/. Extra arguments go to the configure step
# (for instance -DQUILLFROST_BUILD_TESTS=OFF); options keep their value between runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$root/build" -j "$(nproc)"
