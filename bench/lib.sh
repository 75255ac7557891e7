# Helpers shared by the benchmark and the soak run. Sourced, not run; expects DISPLAY to name
# a private X server (both scripts re-run themselves under scripts/with-xvfb.sh).

# The validation layer stays loadable but is switched off for a run (loader 1.3.234 and later).
readonly BENCH_VALIDATION_OFF=(VK_LOADER_LAYERS_DISABLE=VK_LAYER_KHRONOS_validation)

# Sets OVERLAY to the environment that makes Mesa's overlay layer write the frame rate to FILE
# every PERIOD ms (a period shorter than a frame gives one line per frame).
overlay_env() {
  local file=$1 period=$2
  OVERLAY=(VK_INSTANCE_LAYERS=VK_LAYER_MESA_overlay
           "VK_LAYER_MESA_OVERLAY_CONFIG=output_file=$file,fps_sampling_period=$period,no_display=1")
}

# Waits up to 20 s for a window titled exactly TITLE and prints its id.
wait_for_window() {
  local title=$1 id
  for _ in $(seq 1 200); do
    id=$(xdotool search --name "^${title}\$" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Sends one key (press and release) to the window; without a window manager the window
# must be focused first to receive it.
send_key() {
  local window=$1 key=$2
  xdotool windowfocus "$window" key "$key" 2>/dev/null || true
}

# Frames and seconds recorded in an overlay file after its first SKIP samples, as "frames seconds".
overlay_totals() {
  local file=$1 skip=$2
  awk -F', *' -v skip="$skip" '
    NR > 1 && $3 + 0 > 0 { n++; if (n > skip) { s += $4 / 1e6; f += $3 * $4 / 1e6 } }
    END { printf "%.0f %.3f\n", f, s }' "$file"
}

# Median, minimum and maximum of numbers given one per line, as "median min max".
median_min_max() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "nan nan nan"; exit }
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%g %g %g\n", m, v[1], v[NR] }'
}
