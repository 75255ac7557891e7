#!/usr/bin/env bash
# Measures Quillfrost beside vkcube, beside a minimal one-frame Vulkan program and, when given,
# beside an earlier build of the game, all under one private X server in one run, the programs
# alternating round by round; prints a table of medians with min-max and of per-round ratios:
#   - headless run from start to exit (validation off and on), the minimal program as the floor;
#   - steady frame rate, as a share of vkcube's in the same round, and steady resident memory;
#   - hot reload of the pipelines: from the "About to hot-reload" log line to the last pipeline
#     rebuilt, and the frame around it (present to present), timed inside the game.
#
#   bench/run-benchmark.sh            (after scripts/build.sh; builds first if the game is missing)
#   BENCH_BASELINE=$(bench/build-baseline.sh COMMIT) bench/run-benchmark.sh
#
# BENCH_BASELINE names an earlier build of the game to measure side by side (bench/build-baseline.sh
# builds one from any commit). BENCH_RUNS (headless rounds, default 10), BENCH_ROUNDS (frame-rate
# rounds, default 5), BENCH_SECONDS (length of each frame-rate run, default 8) and
# BENCH_RELOAD_ROUNDS (runs with three reloads each, default 3) change the amounts;
# QUILLFROST_EXECUTABLE names another build of the game.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
game=${QUILLFROST_EXECUTABLE:-$root/build/Quillfrost}
baseline=${BENCH_BASELINE:-}

if [ -z "${QUILLFROST_BENCH_INSIDE_X:-}" ]; then
  [ -x "$game" ] || "$root/scripts/build.sh"
  command -v vkcube >/dev/null || { echo "vkcube is missing: run scripts/install-deps.sh test" >&2; exit 1; }
  if [ -n "$baseline" ] && [ ! -x "$baseline" ]; then
    echo "BENCH_BASELINE=$baseline is no executable: build one with bench/build-baseline.sh COMMIT" >&2
    exit 1
  fi
  QUILLFROST_BENCH_INSIDE_X=1 exec "$root/scripts/with-xvfb.sh" "$0" "$@"
fi

# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
runs=${BENCH_RUNS:-10}
rounds=${BENCH_ROUNDS:-5}
seconds=${BENCH_SECONDS:-8}
reload_rounds=${BENCH_RELOAD_ROUNDS:-3}

# A directory of its own: the screenshot lands in the working directory, and the validation
# layer would read a stray vk_layer_settings.txt from it.
work=$(mktemp -d /tmp/quillfrost-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The floor program and the in-game clock are built here, from bench/, for this run.
c++ -O2 -Wall -Wextra -o minimal_frame "$root/bench/minimal_frame.cpp" -lglfw -lvulkan
cc -O2 -Wall -Wextra -shared -fPIC -o reload_clock.so "$root/bench/reload_clock.c" -ldl

# The programs measured: "new" always, "old" when a baseline is given.
programs=(new)
declare -A executable=([new]=$game)
if [ -n "$baseline" ]; then
  programs+=(old)
  executable[old]=$baseline
fi

# Runs a command to its end; prints its wall time in ms, or fails when it fails. A game run must
# also leave its screenshot.
timed_run() {
  local start end
  rm -f screenshot.ppm
  start=$EPOCHREALTIME
  "$@" >run.log 2>&1 || return 1
  end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }'
}

# One round: the floor, then every program with validation off and on; appends to headless-*.
headless_round() {
  local time program
  time=$(timed_run ./minimal_frame) || { echo "the minimal frame program failed:" >&2; cat run.log >&2; exit 1; }
  echo "$time" >>headless-floor
  for program in "${programs[@]}"; do
    time=$(timed_run env "${BENCH_VALIDATION_OFF[@]}" "${executable[$program]}" --run_headless) \
      || { echo "a headless run of $program failed:" >&2; cat run.log >&2; exit 1; }
    echo "$time" >>"headless-$program-off"
    time=$(timed_run "${executable[$program]}" --run_headless) \
      || { echo "a headless run of $program failed:" >&2; cat run.log >&2; exit 1; }
    echo "$time" >>"headless-$program-on"
  done
}

# Resident memory of a running process in MiB.
resident_mib() {
  awk '/^VmRSS:/ { printf "%.1f\n", $2 / 1024 }' "/proc/$1/status"
}

# vkcube at 800 x 800 for SECONDS under the overlay layer; writes its frame rate and memory.
vkcube_run() {
  local tag=$1 pid
  overlay_env "$work/fps-$tag.csv" 500
  env "${OVERLAY[@]}" vkcube --width 800 --height 800 >"$tag.log" 2>&1 &
  pid=$!
  sleep "$seconds"
  resident_mib "$pid" >"rss-$tag"
  kill -TERM "$pid"
  wait "$pid" || true
  overlay_fps "fps-$tag.csv" >"fps-$tag"
}

# A game for SECONDS under the overlay layer, ended with Escape as a player would; writes its
# frame rate and memory.
game_run() {
  local tag=$1 program=$2 pid window; shift 2
  overlay_env "$work/fps-$tag.csv" 500
  env "${OVERLAY[@]}" "$@" "${executable[$program]}" >"$tag.log" 2>&1 &
  pid=$!
  window=$(wait_for_window Quillfrost) || { kill "$pid"; wait "$pid" || true; return 1; }
  sleep "$seconds"
  resident_mib "$pid" >"rss-$tag"
  send_key "$window" Escape
  wait "$pid" || echo "warning: $tag exited with status $?" >&2
  overlay_fps "fps-$tag.csv" >"fps-$tag"
}

# Frames per second in an overlay file, the first second left out.
overlay_fps() {
  awk -F', *' '
    /^device/ { skip = 2; next }
    $3 + 0 > 0 { if (skip > 0) { skip--; next } s += $4 / 1e6; f += $3 * $4 / 1e6 }
    END { if (s > 0) printf "%.1f\n", f / s; else print "nan" }' "$1"
}

# A game with F5 sent three times, timed inside the game by reload_clock.so; writes per reload
# the time from the log line to the last pipeline rebuilt and the frame around it (present before
# the log line to the first present after the rebuild) to reload-TAG and frame-TAG, and every
# frame outside the reloads to normal-TAG.
reload_run() {
  local tag=$1 program=$2 pid window; shift 2
  rm -f clock.txt
  env LD_PRELOAD="$work/reload_clock.so" QUILLFROST_RELOAD_CLOCK="$work/clock.txt" "$@" \
    "${executable[$program]}" >"$tag.log" 2>&1 &
  pid=$!
  window=$(wait_for_window Quillfrost) || { kill "$pid"; wait "$pid" || true; return 1; }
  sleep 2
  for _ in 1 2 3; do
    send_key "$window" F5
    sleep 1
  done
  send_key "$window" Escape
  wait "$pid" || true
  awk -v reloads="reload-$tag" -v frames="frame-$tag" -v normal="normal-$tag" '
    $1 == "reload" { reloadAt = $2; rebuiltAt = 0; before = lastPresent; next }
    $1 == "pipeline" && reloadAt > 0 { rebuiltAt = $2; next }
    $1 == "present" {
      if (reloadAt > 0) {
        printf "%.2f\n", (rebuiltAt - reloadAt) * 1000 >> reloads
        printf "%.2f\n", ($2 - before) * 1000 >> frames
        reloadAt = 0
      } else if (lastPresent > 0) {
        printf "%.3f\n", ($2 - lastPresent) * 1000 >> normal
      }
      lastPresent = $2
    }' clock.txt
}

# "median (min-max)" of the numbers in the files, or "-" when there are none.
summary() {
  local numbers
  numbers=$(cat "$@" 2>/dev/null || true)
  [ -n "$numbers" ] || { echo "-"; return; }
  echo "$numbers" | median_min_max | awk '{ printf "%s (%s-%s)\n", $1, $2, $3 }'
}

# "median (min-max)" of the per-line ratios of two files of equal length (one line per round).
ratio_summary() {
  if [ ! -s "$1" ] || [ ! -s "$2" ]; then
    echo "-"
    return
  fi
  paste "$1" "$2" | awk '$2 + 0 > 0 { printf "%.3f\n", $1 / $2 }' | median_min_max \
    | awk '{ printf "x%.2f (%.2f-%.2f)\n", $1, $2, $3 }'
}

echo "Measuring under X display $DISPLAY ($(nproc) CPUs) in $work: ${programs[*]}..."
echo "  new: $game"
[ -z "$baseline" ] || echo "  old: $baseline"

for _ in $(seq 1 "$runs"); do
  headless_round
done

for round in $(seq 1 "$rounds"); do
  vkcube_run "vkcube-$round"
  for program in "${programs[@]}"; do
    game_run "$program-off-$round" "$program" "${BENCH_VALIDATION_OFF[@]}"
    game_run "$program-on-$round" "$program"
  done
done

for round in $(seq 1 "$reload_rounds"); do
  for program in "${programs[@]}"; do
    reload_run "$program-off-$round" "$program" "${BENCH_VALIDATION_OFF[@]}"
    reload_run "$program-on-$round" "$program"
  done
done

# One line per round in each file: rounds side by side line by line.
for round in $(seq 1 "$rounds"); do
  for variant in vkcube "${programs[@]/%/-off}" "${programs[@]/%/-on}"; do
    cat "fps-$variant-$round" >>"fps-$variant"
    cat "rss-$variant-$round" >>"rss-$variant"
  done
done
for round in $(seq 1 "$reload_rounds"); do
  for variant in "${programs[@]/%/-off}" "${programs[@]/%/-on}"; do
    for measure in reload frame normal; do
      median_min_max <"$measure-$variant-$round" | cut -d' ' -f1 >>"$measure-round-$variant"
      cat "$measure-$variant-$round" >>"$measure-all-$variant"
    done
  done
done

row() { printf '%-50s %-26s %s\n' "$@"; }
echo
echo "Validation off = ${BENCH_VALIDATION_OFF[*]}; medians with (min-max)."
row "measure" "new" "${baseline:+old, and new/old per round}"
for validation in off on; do
  row "headless run, validation $validation (ms, $runs rounds)" "$(summary "headless-new-$validation")" \
    "${baseline:+$(summary "headless-old-$validation")  $(ratio_summary "headless-new-$validation" "headless-old-$validation")}"
done
row "  minimal one-frame program, the floor (ms)" "$(summary headless-floor)" ""
row "  headless run, validation off / floor" "$(ratio_summary headless-new-off headless-floor)" \
  "${baseline:+$(ratio_summary headless-old-off headless-floor)}"
row "frame rate vkcube (fps, $rounds x $seconds s)" "$(summary fps-vkcube)" ""
for validation in off on; do
  row "frame rate, validation $validation, share of vkcube's" "$(ratio_summary "fps-new-$validation" fps-vkcube)" \
    "${baseline:+$(ratio_summary "fps-old-$validation" fps-vkcube)  $(ratio_summary "fps-new-$validation" "fps-old-$validation")}"
done
row "steady memory vkcube (MiB)" "$(summary rss-vkcube)" ""
for validation in off on; do
  row "steady memory, validation $validation (MiB)" "$(summary "rss-new-$validation")" \
    "${baseline:+$(summary "rss-old-$validation")  $(ratio_summary "rss-new-$validation" "rss-old-$validation")}"
done
for validation in off on; do
  row "hot reload, validation $validation (ms, $((3 * reload_rounds)) reloads)" "$(summary "reload-all-new-$validation")" \
    "${baseline:+$(summary "reload-all-old-$validation")  $(ratio_summary "reload-round-new-$validation" "reload-round-old-$validation")}"
  row "  frame around F5, validation $validation (ms)" "$(summary "frame-all-new-$validation")" \
    "${baseline:+$(summary "frame-all-old-$validation")  $(ratio_summary "frame-round-new-$validation" "frame-round-old-$validation")}"
  row "  an ordinary frame, validation $validation (ms)" "$(summary "normal-round-new-$validation")" \
    "${baseline:+$(summary "normal-round-old-$validation")}"
done
