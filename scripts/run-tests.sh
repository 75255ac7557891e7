#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test under a private X server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cd "$root/build"
"$root/scripts/with-xvfb.sh" ctest --output-on-failure -j "$(nproc)" "$@"
# The same suite and a headless run under AddressSanitizer and UndefinedBehaviorSanitizer, then
# a short bounded run of each fuzz target.
"$root/scripts/run-sanitizers.sh" "$@"
"$root/scripts/run-fuzzers.sh"
