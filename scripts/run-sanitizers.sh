#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/
# (a Debug build, so that asserts run too), then runs the whole test suite and one headless run
# of the game, each under a private X server. Any sanitizer report (memory error, undefined
# behaviour, leak) fails the run.
# Extra arguments go to ctest (for instance -R Settings).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-sanitize"

# Leaks are checked at every process exit. Allocations that the driver, the validation layer and
# libxcb keep for the life of the process are suppressed by library name only; the two test
# processes that end with a window surface alive switch leak checking off themselves.
#
# The Vulkan loader unloads the driver when the instance goes; memory that only the driver's
# globals still point to would then look leaked, in frames that no longer name any library.
# Preloading the driver keeps it mapped until exit, so leak checking sees what it still holds.
# The preload stands before the sanitizer runtime in the library list, which is harmless (the
# driver defines no allocation functions) but has to be allowed.
# The lavapipe manifest names the driver; the one of this machine's architecture comes first.
icd_files=(/usr/share/vulkan/icd.d/lvp_icd."$(uname -m)".json /usr/share/vulkan/icd.d/lvp_icd.*.json)
icd_file=""
for candidate in "${icd_files[@]}"; do
  if [ -e "$candidate" ]; then
    icd_file="$candidate"
    break
  fi
done
if [ -z "$icd_file" ]; then
  echo "No lavapipe driver manifest in /usr/share/vulkan/icd.d: run scripts/install-deps.sh test" >&2
  exit 1
fi
driver=$(sed -n 's/.*"library_path": *"\([^"]*\)".*/\1/p' "$icd_file")
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:verify_asan_link_order=0"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_with_driver() {
  "$root/scripts/with-xvfb.sh" env LD_PRELOAD="$driver" "$@"
}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DQUILLFROST_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

echo "== Test suite with AddressSanitizer and UndefinedBehaviorSanitizer"
(cd "$build" && run_with_driver ctest --no-tests=error --output-on-failure -j "$(nproc)" "$@")

echo "== Headless run with AddressSanitizer and UndefinedBehaviorSanitizer"
run_dir=$(mktemp -d /tmp/quillfrost-sanitize.XXXXXX)
trap 'rm -rf "$run_dir"' EXIT
(cd "$run_dir" && run_with_driver "$build/Quillfrost" --run_headless --filename sanitized)
if [ ! -s "$run_dir/sanitized.ppm" ]; then
  echo "The headless run wrote no screenshot" >&2
  exit 1
fi
echo "Sanitizer run clean."
