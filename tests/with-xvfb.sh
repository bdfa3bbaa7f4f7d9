#!/usr/bin/env bash
# Runs one test on an X server of its own, so tests that move the pointer or
# take the focus cannot disturb each other when ctest runs them in parallel.
# Xvfb picks a free display itself (-displayfd), which avoids the races of
# choosing a display number from outside.
set -euo pipefail
if [ -n "${QUENLARK_SHARED_DISPLAY:-}" ]; then
  exec "$@"
fi
work_dir="$(mktemp -d)"
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$work_dir"' EXIT
mkfifo "$work_dir/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work_dir/display" &
xvfb_pid=$!
read -r display <"$work_dir/display"
export DISPLAY=":$display"

# Runs the test once, keeping a copy of what it prints (to tell a checker
# crash from a failure); its exit status goes to $status.
run_test() {
  exec 5> >(tee "$work_dir/stderr" >&2)
  local copy_pid=$!
  status=0
  "$@" 2>&5 5>&- | tee "$work_dir/stdout" || status=${PIPESTATUS[0]}
  exec 5>&-
  wait "$copy_pid" 2>/dev/null || true
}

# LeakSanitizer's tracer thread itself can crash at exit, in its scan of a
# thread's TLS (inside libasan, at the same instruction each time; seen on
# loaded machines in up to a third of the runs of one test). That is the
# checker failing after a test that passed, not a fault of ours: run the test
# again then, a few times at most, and in no other case.
tracer_crashed_after_pass() {
  grep -q "Tracer caught signal" "$work_dir/stderr" \
    && ! grep -q "detected memory leaks" "$work_dir/stderr" \
    && grep -Eq "^Totals: [0-9]+ passed, 0 failed" "$work_dir/stdout"
}

run_test "$@"
for _ in 1 2 3; do
  if [ "$status" -eq 0 ] || ! tracer_crashed_after_pass; then
    break
  fi
  echo "with-xvfb.sh: LeakSanitizer's tracer crashed after a passing run; running the test once more" >&2
  run_test "$@"
done
exit "$status"
