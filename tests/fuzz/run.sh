#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang in a build folder of their own and
# runs one of them (or each in turn) for a while. Not part of .ci/run.
# Usage: tests/fuzz/run.sh NAME|all [SECONDS] [more libFuzzer flags...]
#   NAME     coverart, handoff, remoterequest, commandline, m3u, savedplaylist,
#            statsexport, geometry, redaction, optionredaction, lrc, subtitles, lut,
#            textfile, speechline, voicecommand, lastfm, oauthtoken, advert, translation,
#            probetags, cataloguecover, scenes, sampledepth or openedaddress
#   SECONDS  how long each harness runs (default 60)
# With "all", every harness runs even when an earlier one finds something; the
# findings of all of them are listed at the end and the script then fails.
# QUENLARK_FUZZ_BUILD sets the build folder (default build-fuzz), QUENLARK_JOBS
# the build's parallel jobs.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
name="${1:?usage: tests/fuzz/run.sh NAME|all [SECONDS] [libFuzzer flags...]}"
seconds="${2:-60}"
shift $(($# >= 2 ? 2 : 1))

"$root/scripts/ensure-packages.sh" fuzz clang libclang-rt-dev
build="${QUENLARK_FUZZ_BUILD:-$root/build-fuzz}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DQUENLARK_FUZZ=ON -DBUILD_TESTING=OFF
fi
cmake --build "$build" --target fuzzers -j "${QUENLARK_JOBS:-$(nproc)}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp}"
export QT_QPA_PLATFORM=offscreen

findings=() # "harness: what it left", one per finding of this run

run_one() {
  local harness="$1"; shift
  local corpus="$build/fuzz/corpus/$harness" crashes="$build/fuzz/crashes/$harness"
  mkdir -p "$corpus" "$crashes"
  echo "== fuzz_$harness for ${seconds}s (corpus $corpus, findings in $crashes)"
  local before status=0 left
  before="$(ls -A "$crashes")"
  # An empty corpus folder is filled with the harness's generated seeds first.
  "$build/tests/fuzz/fuzz_$harness" -max_total_time="$seconds" -artifact_prefix="$crashes/" \
    -print_final_stats=1 "$@" "$corpus" || status=$?
  [ "$status" -eq 0 ] && return 0
  left="$(comm -13 <(printf '%s\n' "$before") <(ls -A "$crashes") | sed '/^$/d')"
  if [ -n "$left" ]; then
    while IFS= read -r file; do findings+=("$harness: $crashes/$file"); done <<<"$left"
  else
    findings+=("$harness: exit status $status, no input left")
  fi
  return "$status"
}

if [ "$name" = all ]; then
  # Every harness the build made: the list in CMakeLists.txt is the only one.
  all=()
  for program in "$build"/tests/fuzz/fuzz_*; do
    [ -f "$program" ] && [ -x "$program" ] && all+=("${program##*/fuzz_}")
  done
  # Each harness runs whatever the ones before it found.
  for harness in "${all[@]}"; do run_one "$harness" "$@" || true; done
else
  run_one "$name" "$@" || true
fi

if [ "${#findings[@]}" -gt 0 ]; then
  echo "== ${#findings[@]} finding(s):"
  printf '   %s\n' "${findings[@]}"
  exit 1
fi
echo "== no findings"
