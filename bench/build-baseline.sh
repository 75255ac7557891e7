#!/usr/bin/env bash
# Builds the game of an earlier commit for measuring side by side with bench/run-benchmark.sh and
# prints the executable's path:
#
#   BENCH_BASELINE=$(bench/build-baseline.sh COMMIT) bench/run-benchmark.sh
#
# The commit is checked out as a detached git worktree under BASELINE_DIR (default
# /tmp/quillfrost-baseline-SHORTSHA) with its own build directory inside it, so the old game finds
# its own assets; an existing build there is reused. Remove it with
# `git worktree remove --force DIR`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: $0 COMMIT" >&2; exit 2; }
commit=$(git -C "$root" rev-parse --short "$1^{commit}")
dir=${BASELINE_DIR:-/tmp/quillfrost-baseline-$commit}

if [ ! -e "$dir/CMakeLists.txt" ]; then
  git -C "$root" worktree add --detach "$dir" "$commit" >&2
fi
cmake -S "$dir" -B "$dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLFROST_BUILD_TESTS=OFF >&2
cmake --build "$dir/build" -j6 --target Quillfrost >&2
echo "$dir/build/Quillfrost"
