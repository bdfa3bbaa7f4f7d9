#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang in a build folder of their own and
# runs one of them (or each in turn) for a while. Not part of .ci/run.
# Usage: tests/fuzz/run.sh NAME|all [SECONDS] [more libFuzzer flags...]
#   NAME     coverart, handoff, remoterequest, commandline, m3u, savedplaylist,
#            statsexport, geometry, redaction, optionredaction, lrc, subtitles, lut,
#            textfile, lastfm, oauthtoken, advert, translation, probetags,
#            cataloguecover or scenes
#   SECONDS  how long each harness runs (default 60)
# QUENLARK_FUZZ_BUILD sets the build folder (default build-fuzz), QUENLARK_JOBS
# the build's parallel jobs.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
name="${1:?usage: tests/fuzz/run.sh NAME|all [SECONDS] [libFuzzer flags...]}"
seconds="${2:-60}"
shift $(($# >= 2 ? 2 : 1))
all=(coverart handoff remoterequest commandline m3u savedplaylist statsexport geometry redaction optionredaction lrc subtitles lut textfile
     lastfm oauthtoken advert translation probetags cataloguecover scenes)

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

run_one() {
  local harness="$1"; shift
  local corpus="$build/fuzz/corpus/$harness" crashes="$build/fuzz/crashes/$harness"
  mkdir -p "$corpus" "$crashes"
  echo "== fuzz_$harness for ${seconds}s (corpus $corpus, findings in $crashes)"
  # An empty corpus folder is filled with the harness's generated seeds first.
  "$build/tests/fuzz/fuzz_$harness" -max_total_time="$seconds" -artifact_prefix="$crashes/" \
    -print_final_stats=1 "$@" "$corpus"
}

if [ "$name" = all ]; then
  for harness in "${all[@]}"; do run_one "$harness" "$@"; done
else
  run_one "$name" "$@"
fi
