#!/usr/bin/env bash
# Sets up a fresh machine, builds everything (a compiler warning fails the build) and runs every
# test under a private X server; a build without tests fails too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" test
"$root/scripts/build.sh" -DQUILLFROST_BUILD_TESTS=ON -DQUILLFROST_WERROR=ON
cd "$root/build"
"$root/scripts/with-xvfb.sh" ctest --no-tests=error --output-on-failure -j "$(nproc)" "$@"
# The same suite and a headless run under AddressSanitizer and UndefinedBehaviorSanitizer, then
# a short bounded run of each fuzz target.
"$root/scripts/run-sanitizers.sh" "$@"
"$root/scripts/run-fuzzers.sh"
