#!/usr/bin/env bash
# Builds the libFuzzer targets (DDS reader, OBJ loader, settings reader) with clang into
# build-fuzz/ and fuzzes each of them for the given number of seconds (default 20), all three at
# once. Inputs that found new paths stay in build-fuzz/fuzz/corpus/ for the next run; a crash,
# hang or sanitizer report fails the run and leaves the input in build-fuzz/fuzz/artifacts/.
#   scripts/run-fuzzers.sh          short run, as in the test command
#   scripts/run-fuzzers.sh 600      ten minutes each
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
seconds="${1:-20}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLFROST_FUZZ=ON -DQUILLFROST_BUILD_TESTS=OFF -DQUILLFROST_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build "$build" -j "$(nproc)"

export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
ctest --output-on-failure -j 3 -R '^Fuzz\.'
