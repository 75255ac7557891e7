#!/usr/bin/env bash
# Soak run: plays Quillfrost in its window under a private X server for at least SOAK_FRAMES
# frames (default 10000), walking with the arrow keys and jumping with Space all the time, and
# samples its resident memory every second. Fails when the memory after the warm-up grows by more
# than SOAK_TOLERANCE_KB (default 1024), when the game ends early or fails, or when too few
# frames were presented.
#
#   bench/soak.sh                     (after scripts/build.sh; builds first if the game is missing)
#
# SOAK_WARMUP_SECONDS (default 10) is left out of the comparison; SOAK_MAX_SECONDS (default 900)
# bounds the run; SOAK_VALIDATION=off switches the validation layer off (it is on by default, as
# the game runs when the layer is installed); QUILLFROST_EXECUTABLE names another build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
game=${QUILLFROST_EXECUTABLE:-$root/build/Quillfrost}

if [ -z "${QUILLFROST_SOAK_INSIDE_X:-}" ]; then
  [ -x "$game" ] || "$root/scripts/build.sh"
  QUILLFROST_SOAK_INSIDE_X=1 exec "$root/scripts/with-xvfb.sh" "$0" "$@"
fi

# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
frames_wanted=${SOAK_FRAMES:-10000}
warmup=${SOAK_WARMUP_SECONDS:-10}
max_seconds=${SOAK_MAX_SECONDS:-900}
tolerance_kb=${SOAK_TOLERANCE_KB:-1024}
layers=()
[ "${SOAK_VALIDATION:-on}" = off ] && layers=("${BENCH_VALIDATION_OFF[@]}")

work=$(mktemp -d /tmp/quillfrost-soak.XXXXXX)
game_pid=
driver_pid=
cleanup() {
  [ -n "$driver_pid" ] && kill "$driver_pid" 2>/dev/null
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

overlay_env "$work/fps.csv" 1000
env "${OVERLAY[@]}" "${layers[@]}" "$game" >game.log 2>&1 &
game_pid=$!
window=$(wait_for_window Quillfrost) || { echo "the game's window did not appear:" >&2; cat game.log >&2; exit 1; }

# Walks a square (each arrow key held for 0.7 s) and jumps after every side, for as long as it runs.
drive_keys() {
  while true; do
    for key in Up Left Down Right; do
      xdotool windowfocus "$window" keydown "$key" 2>/dev/null || true
      sleep 0.7
      xdotool keyup "$key" key space 2>/dev/null || true
      sleep 0.3
    done
  done
}
drive_keys &
driver_pid=$!

# One line a second: seconds since start, frames presented so far, resident memory in KiB.
start=$SECONDS
frames=0
while kill -0 "$game_pid" 2>/dev/null; do
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$game_pid/status" 2>/dev/null || true)
  [ -s fps.csv ] && frames=$(overlay_totals fps.csv 0 | cut -d' ' -f1)
  [ -n "$rss" ] && echo "$((SECONDS - start)) $frames $rss" >>samples
  if [ "$frames" -ge "$frames_wanted" ] || [ $((SECONDS - start)) -ge "$max_seconds" ]; then
    break
  fi
  sleep 1
done

kill "$driver_pid" 2>/dev/null || true
wait "$driver_pid" 2>/dev/null || true
driver_pid=
xdotool keyup Up Down Left Right space 2>/dev/null || true
status=0
ended_early=0
if kill -0 "$game_pid" 2>/dev/null; then
  send_key "$window" Escape
  wait "$game_pid" || status=$?
else
  wait "$game_pid" || status=$?
  ended_early=1
  echo "the game ended before the soak was over (status $status); its last lines:" >&2
  tail -n 20 game.log >&2
fi
game_pid=

# The samples after the warm-up, split in quarters: the last quarter's median is compared with
# the first quarter's, so that one noisy sample neither hides nor fakes a growth.
read -r samples_used first_kb last_kb min_kb max_kb <<<"$(awk -v warmup="$warmup" '
  $1 >= warmup { n++; rss[n] = $3 }
  function median(from, to,   i, j, k, v, t) {
    k = 0; for (i = from; i <= to; i++) v[++k] = rss[i]
    for (i = 2; i <= k; i++) { t = v[i]; for (j = i - 1; j >= 1 && v[j] > t; j--) v[j + 1] = v[j]; v[j + 1] = t }
    return (k % 2) ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2
  }
  END {
    if (n < 8) { print n, 0, 0, 0, 0; exit }
    q = int(n / 4); lo = rss[1]; hi = rss[1]
    for (i = 1; i <= n; i++) { if (rss[i] < lo) lo = rss[i]; if (rss[i] > hi) hi = rss[i] }
    print n, median(1, q), median(n - q + 1, n), lo, hi
  }' samples)"
total_frames=$(overlay_totals fps.csv 0 | cut -d' ' -f1)
seconds=$(tail -n 1 samples | cut -d' ' -f1)
growth_kb=$((last_kb - first_kb))

echo "Soak: $total_frames frames in $seconds s ($(awk -v f="$total_frames" -v s="$seconds" 'BEGIN { printf "%.0f", f / s }') fps), validation layer ${SOAK_VALIDATION:-on}, game exit status $status"
echo "Resident memory after ${warmup} s of warm-up, $samples_used samples: first quarter ${first_kb} KiB," \
  "last quarter ${last_kb} KiB, growth ${growth_kb} KiB (tolerance ${tolerance_kb}); range ${min_kb}-${max_kb} KiB"

failed=0
if [ "$status" -ne 0 ] || [ "$ended_early" -ne 0 ]; then failed=1; fi
if [ "$total_frames" -lt "$frames_wanted" ]; then
  echo "FAILED: only $total_frames of $frames_wanted frames" >&2
  failed=1
fi
if [ "$samples_used" -lt 8 ]; then
  echo "FAILED: too few samples after the warm-up" >&2
  failed=1
elif [ "$growth_kb" -gt "$tolerance_kb" ]; then
  echo "FAILED: resident memory grew by $growth_kb KiB after the warm-up" >&2
  failed=1
fi
[ "$failed" -eq 0 ] && echo "Soak passed: resident memory does not grow after the warm-up."
exit "$failed"
