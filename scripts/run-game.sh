#!/usr/bin/env bash
# Sets up a fresh machine, builds Quillfrost and runs it. With a display it opens the window;
# without one it starts a private X server and makes a headless screenshot run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" game
"$root/scripts/build.sh" -DQUILLFROST_BUILD_TESTS=OFF
if [ -n "${DISPLAY:-}" ]; then
  exec "$root/build/Quillfrost" "$@"
fi
"$root/scripts/with-xvfb.sh" "$root/build/Quillfrost" --run_headless "$@"
