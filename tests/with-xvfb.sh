#!/usr/bin/env bash
# Runs one test on an X server of its own, so tests that move the pointer or
# take the focus cannot disturb each other when ctest runs them in parallel.
# Xvfb picks a free display itself (-displayfd), which avoids the races of
# choosing a display number from outside.
set -euo pipefail
if [ -n "${QUENLARK_SHARED_DISPLAY:-}" ]; then
  exec "$@"
fi
fifo_dir="$(mktemp -d)"
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$fifo_dir"' EXIT
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$fifo_dir/display" &
xvfb_pid=$!
read -r display <"$fifo_dir/display"
export DISPLAY=":$display"
"$@"
