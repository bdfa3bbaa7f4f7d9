#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Xvfb (Mesa's
# software OpenGL) on a private D-Bus session bus. A second build with
# AddressSanitizer and UndefinedBehaviorSanitizer runs the suite again.
# To try it as a small busy CI machine would run it, name the cores and how
# many busy loops compete on them (scripts/overload.sh), e.g.
#   QUENLARK_TEST_CPUS=0,1 QUENLARK_TEST_OVERLOAD=6 scripts/test.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [ -z "${QUENLARK_OVERLOAD_RUNNER:-}" ] \
   && { [ "${QUENLARK_TEST_OVERLOAD:-0}" != 0 ] || [ -n "${QUENLARK_TEST_CPUS:-}" ]; }; then
  exec "$root/scripts/overload.sh" "$0" "$@"
fi

# Each step's wall time, failed or not, for comparing machines and loads.
timed() {
  local label="$1" start=$SECONDS status=0
  shift
  "$@" || status=$?
  echo "[test] $label: $((SECONDS - start)) s, exit status $status (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
  return "$status"
}

timed "build" "$root/scripts/setup.sh" "$root/build"

# The sanitizer build compiles while the release suite runs: the suite waits
# much of its time on real-time playback, timers and child processes, which
# leaves a small machine's cores partly idle. The build takes only what the
# tests leave (lowest priority); its output follows the suite's.
sanitizer_log="$(mktemp)"
sanitizer_pid=
stop_sanitizer_build() {
  if [ -n "$sanitizer_pid" ]; then
    kill -TERM -- "-$sanitizer_pid" 2>/dev/null || true
    wait "$sanitizer_pid" 2>/dev/null || true
  fi
  rm -f "$sanitizer_log"
}
trap stop_sanitizer_build EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
set -m
timed "sanitizer build" nice -n 19 "$root/scripts/setup.sh" "$root/build-asan" \
  -DQUENLARK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >"$sanitizer_log" 2>&1 &
sanitizer_pid=$!
set +m

export LIBGL_ALWAYS_SOFTWARE=1
export QT_QPA_PLATFORM=xcb
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_odr_violation=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

jobs="$(nproc)"
run_suite() {
  local build="$1"
  echo "[test] running the suite in $build"
  # Each test gets an X server of its own (tests/with-xvfb.sh); the private
  # session bus is shared.
  dbus-run-session -- \
    ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900
}

timed "suite" run_suite "$root/build"
sanitizer_status=0
wait "$sanitizer_pid" || sanitizer_status=$?
sanitizer_pid=
cat "$sanitizer_log"
if [ "$sanitizer_status" -ne 0 ]; then
  exit "$sanitizer_status"
fi
timed "sanitizer suite" run_suite "$root/build-asan"
echo "[test] total: $SECONDS s (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
