#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Xvfb (Mesa's
# software OpenGL) on a private D-Bus session bus. A second build with
# AddressSanitizer and UndefinedBehaviorSanitizer runs the suite again.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$root/scripts/setup.sh" "$root/build"
"$root/scripts/setup.sh" "$root/build-asan" -DQUENLARK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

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

run_suite "$root/build"
run_suite "$root/build-asan"
