#!/usr/bin/env bash
# Measures Quillfrost beside vkcube under one private X server, in one run, and prints a table:
# the headless run's time, the steady frame rates, the time of a hot reload of the pipelines and
# the peak resident memory, each with its target. Missing a target is reported, never an error.
#
#   bench/run-benchmark.sh            (after scripts/build.sh; builds first if the game is missing)
#
# BENCH_RUNS (headless runs, default 7), BENCH_SECONDS (length of each frame-rate run, default 10)
# and BENCH_ROUNDS (alternating vkcube/Quillfrost rounds, default 2) change the amounts;
# QUILLFROST_EXECUTABLE names another build of the game.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
game=${QUILLFROST_EXECUTABLE:-$root/build/Quillfrost}

if [ -z "${QUILLFROST_BENCH_INSIDE_X:-}" ]; then
  [ -x "$game" ] || "$root/scripts/build.sh"
  command -v vkcube >/dev/null || { echo "vkcube is missing: run scripts/install-deps.sh test" >&2; exit 1; }
  QUILLFROST_BENCH_INSIDE_X=1 exec "$root/scripts/with-xvfb.sh" "$0" "$@"
fi

# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
runs=${BENCH_RUNS:-7}
seconds=${BENCH_SECONDS:-10}
rounds=${BENCH_ROUNDS:-2}

# A directory of its own: the screenshot lands in the working directory, and the validation
# layer would read a stray vk_layer_settings.txt from it.
work=$(mktemp -d /tmp/quillfrost-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# One headless run from start to exit; prints its wall time in seconds, or fails when the run
# fails or writes no screenshot. Its peak memory goes to headless.rss.
headless_once() {
  local start end
  rm -f screenshot.ppm
  start=$EPOCHREALTIME
  env "$@" /usr/bin/time -f %M -o headless.rss "$game" --run_headless >headless.log 2>&1 || return 1
  end=$EPOCHREALTIME
  [ -s screenshot.ppm ] || return 1
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

# RUNS headless runs; prints "median min max" of their times.
headless_series() {
  local times=() time
  for _ in $(seq 1 "$runs"); do
    if ! time=$(headless_once "$@"); then
      echo "a headless run failed; its output:" >&2
      cat headless.log >&2
      echo "nan nan nan"
      return
    fi
    times+=("$time")
  done
  printf '%s\n' "${times[@]}" | median_min_max
}

# vkcube at 800 x 800 for SECONDS under the overlay layer; appends its overlay file and peak memory.
vkcube_run() {
  local tag=$1
  overlay_env "$work/fps-vkcube-$tag.csv" 500
  env "${OVERLAY[@]}" /usr/bin/time -f %M -o "rss-vkcube-$tag" \
    timeout -s TERM "$seconds" vkcube --width 800 --height 800 >"vkcube-$tag.log" 2>&1 || true
}

# Quillfrost for SECONDS under the overlay layer, ended with Escape as a player would.
game_run() {
  local tag=$1; shift
  overlay_env "$work/fps-$tag.csv" 500
  env "${OVERLAY[@]}" "$@" /usr/bin/time -f %M -o "rss-$tag" \
    "$game" >"$tag.log" 2>&1 &
  local pid=$! window
  window=$(wait_for_window Quillfrost) || { kill "$pid"; wait "$pid" || true; return 1; }
  sleep "$seconds"
  send_key "$window" Escape
  wait "$pid" || echo "warning: $tag exited with status $?" >&2
}

# Frames per second over all rounds of one program, the first second of each run left out.
steady_fps() {
  local prefix=$1
  cat "$prefix"-*.csv | awk -F', *' '
    /^device/ { skip = 2; next }
    $3 + 0 > 0 { if (skip > 0) { skip--; next } s += $4 / 1e6; f += $3 * $4 / 1e6 }
    END { if (s > 0) printf "%.1f\n", f / s; else print "nan" }'
}

peak_rss_mb() {
  cat "$@" | grep -E '^[0-9]+$' | sort -n | tail -n 1 | awk '{ printf "%.1f\n", $1 / 1024 }'
}

# A run with F5 sent three times, the overlay writing one line per frame; the three longest
# frame intervals after start-up are the reloads: from the frame before the key to the first
# frame presented after the rebuild, an upper bound on "log line to next presented frame".
reload_run() {
  local tag=$1; shift
  overlay_env "$work/frames-$tag.csv" 1
  env "${OVERLAY[@]}" "$@" "$game" >"$tag.log" 2>&1 &
  local pid=$! window
  window=$(wait_for_window Quillfrost) || { kill "$pid"; wait "$pid" || true; return 1; }
  sleep 3
  for _ in 1 2 3; do
    send_key "$window" F5
    sleep 2
  done
  send_key "$window" Escape
  wait "$pid" || true
  local reloads
  reloads=$(grep -c "About to hot-reload 8 known graphics pipelines" "$tag.log" || true)
  if [ "$reloads" != 3 ]; then
    echo "nan nan nan"
    return
  fi
  awk -F', *' 'NR > 31 && $3 + 0 > 0 { printf "%.1f\n", $4 / 1000 }' "frames-$tag.csv" \
    | sort -g -r | head -n 3 | median_min_max
}

normal_frame_ms() {
  awk -F', *' 'NR > 31 && $3 + 0 > 0 { printf "%.2f\n", $4 / 1000 }' "$1" | median_min_max | cut -d' ' -f1
}

echo "Measuring under X display $DISPLAY ($(nproc) CPUs) in $work..."

read -r head_off_med head_off_min head_off_max <<<"$(headless_series "${BENCH_VALIDATION_OFF[@]}")"
head_off_rss=$(peak_rss_mb headless.rss)
read -r head_on_med head_on_min head_on_max <<<"$(headless_series)"
head_on_rss=$(peak_rss_mb headless.rss)

for round in $(seq 1 "$rounds"); do
  vkcube_run "$round"
  game_run "game-off-$round" "${BENCH_VALIDATION_OFF[@]}"
  game_run "game-on-$round"
done
cube_fps=$(steady_fps fps-vkcube)
game_off_fps=$(steady_fps fps-game-off)
game_on_fps=$(steady_fps fps-game-on)
cube_rss=$(peak_rss_mb rss-vkcube-*)
game_off_rss=$(peak_rss_mb rss-game-off-*)
game_on_rss=$(peak_rss_mb rss-game-on-*)

read -r reload_off_med reload_off_min reload_off_max <<<"$(reload_run reload-off "${BENCH_VALIDATION_OFF[@]}")"
frame_off_ms=$(normal_frame_ms frames-reload-off.csv)
read -r reload_on_med reload_on_min reload_on_max <<<"$(reload_run reload-on)"
frame_on_ms=$(normal_frame_ms frames-reload-on.csv)

verdict() { awk -v v="$1" -v op="$2" -v t="$3" 'BEGIN {
  if (v == "nan") { print "n/a"; exit }
  ok = (op == "<=") ? (v + 0 <= t + 0) : (v + 0 >= t + 0); print ok ? "met" : "MISSED" }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 > 0 && a != "nan") printf "%.2f\n", a / b; else print "nan" }'; }

fps_ratio_off=$(ratio "$game_off_fps" "$cube_fps")
fps_ratio_on=$(ratio "$game_on_fps" "$cube_fps")
rss_ratio_off=$(ratio "$game_off_rss" "$cube_rss")
rss_ratio_on=$(ratio "$game_on_rss" "$cube_rss")

row() { printf '%-46s %-24s %-10s %s\n' "$@"; }
echo
echo "Quillfrost beside vkcube; validation layer off = VK_LOADER_LAYERS_DISABLE=VK_LAYER_KHRONOS_validation"
row "measure" "figure" "target" "verdict"
row "headless run, validation off (s, $runs runs)" "$head_off_med ($head_off_min-$head_off_max)" "<= 0.5" "$(verdict "$head_off_med" "<=" 0.5)"
row "headless run, validation on (s, $runs runs)" "$head_on_med ($head_on_min-$head_on_max)" "<= 0.5" "$(verdict "$head_on_med" "<=" 0.5)"
row "frame rate vkcube (fps, ${rounds}x${seconds} s)" "$cube_fps" "" ""
row "frame rate Quillfrost, validation off (fps)" "$game_off_fps (x$fps_ratio_off)" ">= x1.00" "$(verdict "$fps_ratio_off" ">=" 1)"
row "frame rate Quillfrost, validation on (fps)" "$game_on_fps (x$fps_ratio_on)" ">= x1.00" "$(verdict "$fps_ratio_on" ">=" 1)"
row "hot reload, validation off (ms, 3 reloads)" "$reload_off_med ($reload_off_min-$reload_off_max)" "<= 200" "$(verdict "$reload_off_med" "<=" 200)"
row "hot reload, validation on (ms, 3 reloads)" "$reload_on_med ($reload_on_min-$reload_on_max)" "<= 200" "$(verdict "$reload_on_med" "<=" 200)"
row "  (an ordinary frame: off / on, ms)" "$frame_off_ms / $frame_on_ms" "" ""
row "peak memory vkcube (MiB)" "$cube_rss" "" ""
row "peak memory Quillfrost, validation off (MiB)" "$game_off_rss (x$rss_ratio_off)" "<= x1.20" "$(verdict "$rss_ratio_off" "<=" 1.2)"
row "peak memory Quillfrost, validation on (MiB)" "$game_on_rss (x$rss_ratio_on)" "<= x1.20" "$(verdict "$rss_ratio_on" "<=" 1.2)"
row "  (headless peak memory: off / on, MiB)" "$head_off_rss / $head_on_rss" "" ""
