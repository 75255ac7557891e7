#!/usr/bin/env bash
# Runs a command under a private X server (24-bit screen) with a private XDG_RUNTIME_DIR,
# then stops the server. The command's exit status is this script's.
set -euo pipefail

runtime_dir=$(mktemp -d /tmp/quillfrost-xdg.XXXXXX)
chmod 700 "$runtime_dir"
display_file="$runtime_dir/display"

# -noreset: without it the server resets whenever its last client leaves and drops any client
# that connects during the reset, which parallel tests and short-lived tools hit at random.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$display_file" >"$runtime_dir/xvfb.log" 2>&1 &
xvfb_pid=$!

cleanup() {
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$runtime_dir"
}
trap cleanup EXIT

for _ in $(seq 1 100); do
  [ -s "$display_file" ] && break
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "Xvfb failed to start:" >&2
    cat "$runtime_dir/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$display_file" ]; then
  echo "Xvfb did not report a display number" >&2
  exit 1
fi

export DISPLAY=":$(head -n 1 "$display_file")"
export XDG_RUNTIME_DIR="$runtime_dir"
status=0
"$@" || status=$?
exit "$status"
