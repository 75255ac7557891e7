#!/usr/bin/env bash
# Sets up a fresh machine, builds Quillfrost and runs it. With a display it opens the window;
# without one it starts a private X server and makes a headless screenshot run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
if [ -n "${DISPLAY:-}" ]; then
  exec "$root/build/Quillfrost" "$@"
fi
"$root/scripts/with-xvfb.sh" "$root/build/Quillfrost" --run_headless "$@"
