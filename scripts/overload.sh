#!/usr/bin/env bash
# Runs a command on a machine made busy on purpose, the way CI's small shared
# machines are: the command and everything it starts are held to a few cores,
# and busy loops on those same cores compete with it for the whole run.
# Usage: QUENLARK_TEST_OVERLOAD=N QUENLARK_TEST_CPUS=LIST scripts/overload.sh COMMAND [ARGS...]
#   QUENLARK_TEST_OVERLOAD  number of busy loops (0 or unset: none)
#   QUENLARK_TEST_CPUS      cores in taskset's list form, e.g. "0,1" (unset:
#                           the cores this shell may already use)
# With neither set the command simply runs. Six loops on two cores, beside a
# suite that runs two tests at a time, keep the cores some four times
# overcommitted. The command's exit status is returned; the loops end with it,
# on failure and on Ctrl-C too.
set -euo pipefail

if [ "$#" -eq 0 ]; then
  echo "usage: QUENLARK_TEST_OVERLOAD=N QUENLARK_TEST_CPUS=LIST $0 COMMAND [ARGS...]" >&2
  exit 2
fi
loops="${QUENLARK_TEST_OVERLOAD:-0}"
cpus="${QUENLARK_TEST_CPUS:-}"
if ! [[ "$loops" =~ ^[0-9]+$ ]]; then
  echo "[overload] QUENLARK_TEST_OVERLOAD must be a number, not \"$loops\"" >&2
  exit 2
fi
# Nested runs (test.sh started from this script) add no second set of loops.
if { [ "$loops" -eq 0 ] && [ -z "$cpus" ]; } || [ -n "${QUENLARK_OVERLOAD_RUNNER:-}" ]; then
  exec "$@"
fi
export QUENLARK_OVERLOAD_RUNNER=$$

# Held by this shell, so every process started from here on inherits it
# (nproc, and with it the build's and ctest's job counts, follow).
if [ -n "$cpus" ]; then
  taskset -pc "$cpus" $$ >/dev/null
fi
cpus="$(taskset -pc $$ | sed 's/.*: //')"

loop_pids=()
command_pid=
stop_all() {
  if [ -n "$command_pid" ]; then
    kill -TERM -- "-$command_pid" 2>/dev/null || true
    wait "$command_pid" 2>/dev/null || true
  fi
  if ((${#loop_pids[@]})); then
    kill "${loop_pids[@]}" 2>/dev/null || true
    wait "${loop_pids[@]}" 2>/dev/null || true
  fi
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Each loop counts in the shell (pure CPU work) and now and then checks that
# this runner still lives: even a runner killed outright leaves no loop behind.
runner=$$
for ((i = 0; i < loops; i++)); do
  (
    trap - EXIT INT TERM
    while kill -0 "$runner" 2>/dev/null; do
      n=0
      while ((n < 200000)); do n=$((n + 1)); done
    done
  ) &
  loop_pids+=("$!")
done

echo "[overload] $loops busy loop(s) on cores $cpus; $(uptime)"
# Waited for in the background, so a signal to this runner is handled at
# once; in a process group of its own, so the command is stopped whole, with
# everything it started, before the loops.
set -m
"$@" &
command_pid=$!
set +m
status=0
wait "$command_pid" || status=$?
command_pid=
echo "[overload] done (exit status $status); $(uptime)"
exit "$status"
