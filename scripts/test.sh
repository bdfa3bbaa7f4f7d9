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

# The release build leaves out the header check, which runs later beside the
# sanitizer suite (below).
timed "build" "$root/scripts/setup.sh" "$root/build" -DQUENLARK_CHECK_HEADERS_IN_ALL=OFF

# A step run in the background, beside a suite: the suites wait much of their
# time on real-time playback, timers and child processes, which leaves a
# small machine's cores partly idle. The step takes only what the tests leave
# (lowest priority); its output follows the suite's, and its failure fails
# the run.
background_log="$(mktemp)"
background_pid=
stop_background() {
  if [ -n "$background_pid" ]; then
    kill -TERM -- "-$background_pid" 2>/dev/null || true
    wait "$background_pid" 2>/dev/null || true
  fi
  rm -f "$background_log"
}
trap stop_background EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# Under scripts/overload.sh the busy loops stand for other tenants' work at
# normal priority; beside them a lowest-priority step gets about a hundredth
# of a core and would never end, so there it runs at the loops' priority.
background_nice=19
if [ -n "${QUENLARK_OVERLOAD_RUNNER:-}" ]; then
  background_nice=0
fi
start_background() {
  set -m
  timed "$@" >"$background_log" 2>&1 &
  background_pid=$!
  set +m
}
finish_background() {
  local status=0
  wait "$background_pid" || status=$?
  background_pid=
  cat "$background_log"
  return "$status"
}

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

start_background "sanitizer build" nice -n "$background_nice" "$root/scripts/setup.sh" "$root/build-asan" \
  -DQUENLARK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
timed "suite" run_suite "$root/build"
finish_background

start_background "header check" env QUENLARK_TARGET=quenlark_header_checks \
  nice -n "$background_nice" "$root/scripts/setup.sh" "$root/build"
timed "sanitizer suite" run_suite "$root/build-asan"
finish_background
echo "[test] total: $SECONDS s (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
