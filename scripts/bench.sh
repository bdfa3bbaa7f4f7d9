#!/usr/bin/env bash
# Benchmark, not a test: prints figures and never fails on them.
#
# Under one Xvfb (1920x1080x24, Mesa's software OpenGL) it plays a generated
# 20 s 1920x1080 30 fps H.264/AAC clip with this player and with libmpv's own
# command-line player (`mpv`), alternately, several times each, and prints the
# medians and the ratios player/mpv of
#   - first frame: process start to the clip's pixels on the X screen (the
#     screen is watched from outside; neither player is instrumented);
#   - playback CPU: CPU seconds over 5 s of steady playback, 1 s after the
#     first frame;
#   - peak resident memory (VmHWM);
# plus the pictures shown per second, the GUI thread's longest stall
# during steady playback (bench/StallProbe.cpp, a harness around the real
# main window; not part of the player) with the compositions and video paints
# per second, libmpv's dropped and late frames, the audio/video offset and the
# widgets that repaint most. The compositions are also split into those where
# only the video changed and those where another widget repainted too (Qt then
# repaints the video's whole area into the window's buffer and uploads it
# again).
# First frame, CPU, memory and GUI stalls of the floor player (bench/FloorPlayer.cpp): the least
# player built as this one is (a QOpenGLWidget that libmpv draws into, which
# Qt composes with a small control bar, and the player's two fixed start-up
# delays), so what Qt Widgets and libmpv themselves cost on this machine shows apart from
# what the player adds to it.
# The same CPU and stall figures for a 2-minute clip, whose seek slider moves
# a pixel only every few frames, show the controls' per-frame cost apart from
# the short clip's fast-moving slider.
# The first-frame timeline (bench/TimelineProbe.cpp: the player's start-up
# path with a time stamp at each step, under the screen probe) shows where
# the first frame's milliseconds go.
# Also the GUI thread's longest stall while secrets
# are written, read and removed through gnome-keyring and through the
# user-only file (bench/SecretStall.cpp);
# how soon a shown video surface is
# ready (bench/SurfaceReadyProbe.cpp; expected within a second), and the
# longest stall while the desktop's media controls are fed playback and
# covers and a client reads and presses them over D-Bus (bench/MprisProbe.cpp).
#
# It also times the music catalogue page with a 5,000-song catalogue
# (bench/CataloguePerf.cpp, the real page fed a reply body): parsing and
# listing it, one search keystroke, and each frame of scrolling the list.
# And the music view's equaliser (bench/EqualizerPerf.cpp): the ten-band
# chain's share of one core, and chain updates and GUI stalls while a band
# slider is dragged; and the media library page with 10,000 files
# (bench/LibraryPerf.cpp): the scan, a search, cover thumbnails and an ffprobe
# tagging run. And the chapters page (bench/ChapterPerf.cpp): scene detection
# over a 60 s 720p clip against real time, the GUI thread's longest stall
# meanwhile and a cancel, and one paint of the timeline and of the strip.
# And the cloud page (bench/CloudPerf.cpp): a 200-file listing shown after its
# reply, and the GUI thread's stalls meanwhile.
# And the lyrics page (bench/LyricsPerf.cpp): parsing a 1 MiB LRC
# file, painting 500 lines and the scroll easing's timer stopping.
# And the settings dialog (bench/SettingsPerf.cpp, the real dialog over a
# playing engine): request to first painted frame, device list included, and
# the audio output reconfigurations an Apply causes.
# And the online subtitles (bench/SubtitlePerf.cpp): the movie hash of a
# sparse 4 GiB file, how full the Papago pieces are, and the GUI thread's
# longest stall while the search dialog searches, downloads and translates.
# And the screen recorder (bench/RecorderPerf.cpp, the real
# page): the frames a 10 s recording of the 1920x1080 screen at 30 fps holds,
# the time its stop takes, and the GUI thread's longest stall meanwhile.
# And the network page (bench/NetworkPerf.cpp): a 1,000-entry WebDAV folder
# parsed and listed, and a Chromecast search of a whole /24, with the GUI
# thread's longest stall in each.
# And closing the window while the SMB share it plays from hangs
# (bench/ClosePerf.cpp, against a private smbd whose connection processes are
# stopped): the close request to the window gone. The tool panel's first
# opening (bench/ToolPanelPerf.cpp, a playing window with a 10,000-file
# library): the GUI thread's longest stall, beside the playback's own
# (medians of the runs). AI
# tagging of 1,000 music files on the real library page
# (bench/TaggingPerf.cpp) against ffprobe run over the same files with one
# process per core. Opening a queue of 5,000 songs, as files and as an M3U,
# and a list of 100,000 as an M3U and a PLS (bench/QueueOpenPerf.cpp, the
# real main window): the first song shown, libmpv's playlist whole and the
# GUI thread's longest stall.
# And the tuning pages (bench/TuningPerf.cpp): room correction convolving
# with a 3 s stereo 48 kHz impulse response against real time, an impulse
# response change beside the equaliser's segment, and a graph repaint.
# And web pages on the streaming page (bench/WebPagePerf.cpp, the real main
# window): the GUI thread's longest stall and CPU in the first navigation, in
# a later one and while a page fails to load (one process per run).
# And the speech tools (bench/SpeechPerf.cpp, the real pages): a server line
# to the caption signal, one waveform paint and its timer while hidden, and
# the GUI thread's longest stall while the voice-command loop runs.
# And the music view (bench/MusicPerf.cpp, the real main window): the GUI
# thread's longest stall while a song with a 20 MB lyrics file beside it
# starts and plays 10 s, and the process's CPU over 10 s of a song playing
# in music mode at 1280x800 with the lyrics page open, paused, and played by
# mpv alone.
# Budgets (ratio to mpv, or milliseconds) are printed beside the figures, each
# row with its one verdict (within, OVER or UNDER, or n/a when no run gave the
# figure), and each stall of the GUI thread with the GUI thread's own CPU in it.
#
# Fairness: both players draw the clip into an area of the same size and
# place (mpv gets --geometry of the player's video surface), both use OpenGL
# (mpv --vo=gpu --gpu-api=opengl --gpu-context=x11egl, named because mpv's
# automatic probe refuses software renderers; the player the libmpv render API in a
# QOpenGLWidget), both fall back to the null audio output when the machine
# has no sound device, each run has its own empty XDG folders (the player's
# settings start from defaults; mpv runs with --no-config), no QUENLARK_DEBUG.
#
# Environment:
#   QUENLARK_BENCH_RUNS     measured runs of each player (default 5)
#   QUENLARK_BENCH_BUILD    build folder (default <repo>/build-bench)
#   QUENLARK_BENCH_PLAYER   player executable to measure (default the build's
#                           quenlark; e.g. a copy of an older build to compare)
#   QUENLARK_BENCH_STALL    stall harness to use (default the build's; built from
#                           the same sources as the player it measures)
#   QUENLARK_BENCH_TIMELINE timeline harness to use (default the build's)
#   QUENLARK_BENCH_MUSIC, QUENLARK_BENCH_TOOLPANEL, QUENLARK_BENCH_WEB
#                           the music view's, the tool panel's and the web pages'
#                           harnesses (default the build's; a copy of an older
#                           build's, with its folder, measures that build)
#   QUENLARK_BENCH_QUEUE    queue-opening harness to use (default the build's)
#   QUENLARK_BENCH_PROFILE  "perf": also record one player run with perf and
#                           print the hottest symbols of steady playback
#   QUENLARK_JOBS           parallel compile jobs (default: all processors)
#   QUENLARK_BENCH_ONLY     "catalogue", "equalizer", "library", "online", "subtitles",
#                           "chapters", "lyrics", "settings", "recorder", "tuning", "cloud", "speech",
#                           "network", "webdav-large", "music", "close", "toolpanel", "upscale", "tagging",
#                           "songstart", "queue", "longname", "subevent" or "webpages":
#                           only that
#                           part's figures
#   QUENLARK_BENCH_SUBEVENT_ROWS  the "subevent" rows to run, by their names
#                           (default "0 1 50 crowd mkv:1 mkv:19.5 mkv:crowd edl:1 edl:19.5";
#                           a number is one event of that many MB, "0.0005" some 500 characters)
#
# Packages the bench needs beyond the build (mpv, X tools, perf, valgrind) are
# installed here when missing; setup.sh and test.sh never install them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUENLARK_BENCH_BUILD:-$root/build-bench}"
runs="${QUENLARK_BENCH_RUNS:-5}"

if [ "${1:-}" != "--inner" ]; then
  packages=(mpv ffmpeg xvfb xauth x11-utils libx11-dev libxext-dev libgl1-mesa-dri dbus-daemon
            linux-perf valgrind python3 samba mesa-utils)
  "$root/scripts/ensure-packages.sh" bench "${packages[@]}"

  # Release code with symbols (for perf), the bench tools, no tests.
  "$root/scripts/setup.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENLARK_BENCH=ON -DBUILD_TESTING=OFF
  if ! grep -q '^QUENLARK_BENCH:BOOL=ON' "$build/CMakeCache.txt"; then
    cmake -S "$root" -B "$build" -DQUENLARK_BENCH=ON >/dev/null
    cmake --build "$build" -j "${QUENLARK_JOBS:-$(nproc)}"
  fi

  export QUENLARK_BENCH_BUILD="$build"
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
    dbus-run-session -- "$0" --inner
fi

# ---- inside Xvfb and a private session bus ----
unset QUENLARK_DEBUG
export LIBGL_ALWAYS_SOFTWARE=1
export QT_QPA_PLATFORM=xcb
probe="$build/bench/quenlark_bench_probe"
stall="${QUENLARK_BENCH_STALL:-$build/bench/quenlark_bench_stall}"
secrets="$build/bench/quenlark_bench_secrets"
surface="$build/bench/quenlark_bench_surface"
catalogue="$build/bench/quenlark_bench_catalogue"
equalizer="$build/bench/quenlark_bench_eq"
library="$build/bench/quenlark_bench_library"
online="$build/bench/quenlark_bench_online"
subtitles="$build/bench/quenlark_bench_subtitles"
recorder="$build/bench/quenlark_bench_recorder"
speech="$build/bench/quenlark_bench_speech"
timeline="${QUENLARK_BENCH_TIMELINE:-$build/bench/quenlark_bench_timeline}"
chapters="$build/bench/quenlark_bench_chapters"
lyrics="$build/bench/quenlark_bench_lyrics"
cloud="$build/bench/quenlark_bench_cloud"
tuning="$build/bench/quenlark_bench_tuning"
settings="$build/bench/quenlark_bench_settings"
network="$build/bench/quenlark_bench_network"
music="${QUENLARK_BENCH_MUSIC:-$build/bench/quenlark_bench_music}"
close_tool="$build/bench/quenlark_bench_close"
toolpanel="${QUENLARK_BENCH_TOOLPANEL:-$build/bench/quenlark_bench_toolpanel}"
upscale="$build/bench/quenlark_bench_upscale"
tagging="$build/bench/quenlark_bench_tagging"
queue="${QUENLARK_BENCH_QUEUE:-$build/bench/quenlark_bench_queue}"
player="${QUENLARK_BENCH_PLAYER:-$build/quenlark}"
floor="$build/bench/quenlark_bench_floor"
work="$build/bench-data"
mkdir -p "$work"

# What the figures were taken on: the renderer, the cores this bench may use
# (taskset) and the machine's load, at the start and at the end (other work
# on the same cores lengthens every stall).
echo "[bench] GL renderer: $(glxinfo -B 2>/dev/null | sed -n 's/.*OpenGL renderer string: //p')"
echo "[bench] cores: $(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
trap 'echo "[bench] load average at the end: $(cut -d" " -f1-3 /proc/loadavg)"' EXIT

# The clips: a moving test picture with a magenta box (the marker the screen
# probe looks for) in the upper left, away from the player's overlays.
# make_clip FILE SECONDS PRESET
make_clip() {
  [ -s "$1" ] && return 0
  echo "[bench] generating $1"
  ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=1920x1080:rate=30,drawbox=x=iw/8:y=ih/8:w=iw/4:h=ih/4:color=0xFF00FF:t=fill" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" \
    -t "$2" -c:v libx264 -preset "$3" -profile:v high -pix_fmt yuv420p -g 60 \
    -c:a aac -b:a 192k -ac 2 -movflags +faststart "$1.tmp.mp4"
  mv "$1.tmp.mp4" "$1"
}
clip="$work/clip-1080p30-h264-aac-20s.mp4"
make_clip "$clip" 20 medium
# A 2-minute clip of the same kind: its seek slider moves a pixel every few
# frames instead of every frame, so the controls' own per-frame cost shows
# apart from the short clip's fast-moving slider.
long_clip="$work/clip-1080p30-h264-aac-120s.mp4"
make_clip "$long_clip" 120 veryfast

# Every run starts from empty per-user folders.
fresh_env() {
  local dir
  dir="$(mktemp -d "$work/run.XXXXXX")"
  mkdir -p "$dir/config" "$dir/data" "$dir/cache" "$dir/runtime" "$dir/tmp"
  chmod 700 "$dir/runtime"
  echo "$dir"
}
# isolation DIR: the run folder's variables, in the array $isolation. Mesa's
# compiled shaders are kept apart from the player's cache, across the runs,
# as a user's machine keeps them after the first start: a run's first frame
# of a view would otherwise include compiling every shader it draws with
# (the first run of a section still does).
isolation() {
  isolation=(XDG_CONFIG_HOME="$1/config" XDG_DATA_HOME="$1/data" XDG_CACHE_HOME="$1/cache"
             XDG_RUNTIME_DIR="$1/runtime" TMPDIR="$1/tmp" MESA_SHADER_CACHE_DIR="$work/mesa-shader-cache")
}
isolated() {
  local dir="$1"
  shift
  isolation "$dir"
  env "${isolation[@]}" "$@"
}

# serve LOG COMMAND...: a server in the background, in a process group of its
# own whose id (the server's pid) is left in $served; it reads serve's own
# input. A server may signal its whole group as it stops (smbd does), which
# must not reach this bench.
serve() {
  local log="$1"
  shift
  setsid "$@" <&0 >"$log" 2>&1 &
  served=$!
}
# serve_folder DIR FOLDER: a static HTTP server of FOLDER on 127.0.0.1 (its
# log in DIR), its id in $served and its port in $port once it listens.
serve_folder() {
  serve "$1/server.log" python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$2"
  port=""
  for _ in $(seq 100); do
    port="$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$1/server.log" | head -n 1)"
    [ -n "$port" ] && break
    sleep 0.1
  done
}
# unserve PID: stops a server started by serve, with whatever it started.
unserve() {
  kill -TERM -- "-$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

results="$work/results.txt"
: >"$results"

# Shared by every table of figures: a figure that no run produced (missing,
# empty, "nan" or "inf") is "n/a", never judged "within" a budget.
#   known(x)                     x is a finite number
#   figure(x, format)            x in the format, or "n/a"
#   verdict(ok, x [, bad])       "within" when ok, else bad (default "OVER"); "n/a" unless x is known
#   plus(a, b), per(a, b)        a + b and a / b, or "" unless both are known (and b is not 0)
#   middle(list)                 the median of the known figures in a space-separated list, or ""
#   paired(xs, ys)               of two lists of the same runs, the y of the run whose x is the
#                                median (the lower middle of an even count): a stall's own CPU
# The one verdict of a row, for every table: the budget is written once, as
# printed, and judged as written ("<=150", "<50", ">=2000", "<=+50" for a
# difference, "<=1.5x"; what follows the number is its unit; "" is no budget).
#   judge(x, budget)             "within", "OVER" ("UNDER" for a floor) or "n/a"; "" without a budget
#   judged(label, x, budget [, format])
#                                a row: the label, x in format (default "%.1f") or "n/a", the
#                                budget and its verdict
#   judged_stall(label, x, budget, cpu [, format])
#                                a row for a stall of the GUI thread, with the GUI thread's own
#                                CPU time in that stall beside it (the rest is the machine's load)
judge_awk='
function known(x) { return (x "") ~ /^[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][-+]?[0-9]+)?$/ }
function figure(x, format) { return known(x) ? sprintf(format, x) : "n/a" }
function verdict(ok, x, bad) { return !known(x) ? "n/a" : (ok ? "within" : (bad == "" ? "OVER" : bad)) }
function plus(a, b) { return known(a) && known(b) ? a + b : "" }
function per(a, b) { return known(a) && known(b) && b + 0 != 0 ? a / b : "" }
function middle(list,   all, a, n, i, j, t) {
  n = 0; split(list, all, " ")
  for (i in all) if (known(all[i])) a[++n] = all[i] + 0
  for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
  return n == 0 ? "" : (n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2) }
function paired(xs, ys,   a, b, k, n, m, i, j, t) {
  n = split(xs, a, " "); split(ys, b, " "); m = 0
  for (i = 1; i <= n; i++) if (known(a[i])) k[++m] = i
  for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[k[j]] + 0 < a[k[i]] + 0) { t = k[i]; k[i] = k[j]; k[j] = t }
  return m == 0 ? "" : b[k[int((m + 1) / 2)]] }
function judge(x, budget,   op, rest, limit) {
  if (budget == "") return ""
  op = substr(budget, 1, 2)
  if (op != "<=" && op != ">=") op = substr(budget, 1, 1)
  rest = substr(budget, length(op) + 1)
  sub(/^[+]/, "", rest)
  if (op !~ /^[<>]=?$/ || !match(rest, /^[0-9]+([.][0-9]+)?/)) return "n/a"
  limit = substr(rest, 1, RLENGTH) + 0
  return verdict(op == "<=" ? x + 0 <= limit : op == "<" ? x + 0 < limit : op == ">=" ? x + 0 >= limit : x + 0 > limit,
                 x, op ~ />/ ? "UNDER" : "") }
function judged(label, x, budget, format) {
  printf "%-34s %9s %8s %7s\n", label, figure(x, format == "" ? "%.1f" : format), budget, judge(x, budget) }
function judged_stall(label, x, budget, cpu, format) {
  printf "%-34s %9s %8s %7s  GUI thread CPU %s\n", label, figure(x, format == "" ? "%.1f" : format), budget,
         judge(x, budget), known(cpu) ? sprintf("%.1f ms", cpu) : "n/a" }
'

# run_stall LABEL CLIP [OPTION...]: the stall harness on a clip; rows "LABEL key=value...".
run_stall() {
  local dir out label="$1" clip_file="$2"
  shift 2
  dir="$(fresh_env)"
  if out="$(isolated "$dir" "$stall" "$@" "$clip_file" 2>"$dir/stall.log")"; then
    echo "$label $out" >>"$results"
    echo "$out"
  else
    echo "[bench] stall probe failed (see $dir/stall.log)" >&2
  fi
}

# run_floor_stall LABEL CLIP: the same stall figures for the floor player.
run_floor_stall() {
  local dir out
  dir="$(fresh_env)"
  if out="$(isolated "$dir" "$floor" --delays --video "${vw}x${vh}" --stall-ms 5000 "$2" 2>"$dir/floor-stall.log")"; then
    echo "$1 $out" >>"$results"
  else
    echo "[bench] floor stall run failed (see $dir/floor-stall.log)" >&2
  fi
}

# run_probed LABEL WARMUP COMMAND...: one measured run under the screen probe;
# a row "LABEL key=value..." unless WARMUP is "warmup".
run_probed() {
  local label="$1" warmup="$2" dir out
  shift 2
  dir="$(fresh_env)"
  if out="$(isolated "$dir" "$probe" -- "$@" 2>"$dir/probe.log")"; then
    [ "$warmup" = warmup ] || echo "$label $out" >>"$results"
    echo "  $label $out"
  else
    echo "[bench] $label run failed (see $dir/probe.log)" >&2
  fi
}

# run_player, run_mpv and run_floor LABEL CLIP [warmup].
run_player() { run_probed "$1" "${3:-}" "$player" "$2"; }
mpv_args=()
run_mpv() { run_probed "$1" "${3:-}" mpv "${mpv_args[@]}" "$2"; }
# The floor player keeps the player's two fixed start-up delays and gets
# the player's video area, as mpv does.
run_floor() { run_probed "$1" "${3:-}" "$floor" --delays --video "${vw}x${vh}" "$2"; }

# Secrets stored, read and removed while the GUI thread's stall is measured:
# with gnome-keyring (unlocked, on this bench's private bus, in the run's own
# folders) and with the user-only file.
run_secrets() {
  local dir out keyring
  dir="$(fresh_env)"
  isolation "$dir"
  serve "$dir/keyring.log" env "${isolation[@]}" gnome-keyring-daemon --foreground --unlock --components=secrets \
    < <(printf 'bench')
  keyring=$served
  for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; then
      break
    fi
    sleep 0.1
  done
  if out="$(isolated "$dir" "$secrets" 2>"$dir/secrets.log")"; then
    echo "secrets $out" >>"$results"
  else
    echo "[bench] secret store probe failed (see $dir/secrets.log)" >&2
  fi
  unserve "$keyring"
}

run_mpris() {
  local dir out
  dir="$(fresh_env)"
  if out="$(isolated "$dir" "$build/bench/quenlark_bench_mpris" 2>"$dir/mpris.log")"; then
    echo "mpris $out" >>"$results"
  else
    echo "[bench] media-controls probe failed (see $dir/mpris.log)" >&2
  fi
}

# The catalogue page: medians over the runs, and the worst scroll frame.
run_catalogue() {
  local dir out
  dir="$(fresh_env)"
  if out="$(isolated "$dir" "$catalogue" --songs 5000 --runs "$runs" 2>"$dir/catalogue.log")"; then
    awk "$judge_awk"'{ for (k = 1; k <= NF; k++) { split($k, kv, "="); v[kv[1]] = kv[2] } }
      function row(label, value, budget) {
        printf "%-34s %9s %8s %7s\n", label, figure(value, "%.1f"), "<" budget "ms", verdict(value < budget, value) }
      END {
        printf "\n%-34s %9s %8s\n", "catalogue page (" v["songs"] " songs)", "ms", "budget"
        row("parse and list, first load", plus(v["parse_first_ms"], v["list_first_ms"]), 100)
        printf "%-34s %9.1f\n", "  parsing (pool thread)", v["parse_first_ms"]
        printf "%-34s %9.1f\n", "  parsing, pool thread CPU", v["parse_first_cpu_ms"]
        printf "%-34s %9d\n", "  parsing, page faults", v["parse_first_faults"]
        printf "%-34s %9.1f\n", "  listing (GUI thread)", v["list_first_ms"]
        printf "%-34s %9.1f\n", "  listing, GUI thread CPU", v["list_first_cpu_ms"]
        printf "%-34s %9d\n", "  listing, page faults", v["list_first_faults"]
        row("parse and list, reload (median)", plus(v["parse_ms"], v["list_ms"]), 100)
        printf "%-34s %9.1f\n", "  parsing, pool thread CPU", v["parse_cpu_ms"]
        printf "%-34s %9.1f\n", "  listing, GUI thread CPU", v["list_cpu_ms"]
        row("search keystroke (worst)", v["keystroke_max_ms"], 50)
        printf "%-34s %9.1f\n", "  median", v["keystroke_ms"]
        printf "%-34s %9.1f\n", "  GUI thread CPU (worst)", v["keystroke_max_cpu_ms"]
        row("scroll frame (worst of " v["scroll_frames"] ")", v["scroll_frame_max_ms"], 16)
        printf "%-34s %9.2f\n", "  p99", v["scroll_frame_p99_ms"]
        printf "%-34s %9.2f\n", "  GUI thread CPU (worst)", v["scroll_frame_max_cpu_ms"]
      }' <<<"$out"
  else
    echo "[bench] catalogue bench failed (see $dir/catalogue.log)" >&2
  fi
}

# The music view's equaliser: its share of one core (60 s of 48 kHz stereo
# decoded through the ten-band chain and without it), and chain updates and
# the GUI thread's longest stall while a band slider is dragged.
run_equalizer() {
  local dir out tone="$work/tone-48k-stereo-60s.wav"
  if [ ! -s "$tone" ]; then
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=60" \
      -ac 2 -c:a pcm_s16le "$tone.tmp.wav" && mv "$tone.tmp.wav" "$tone"
  fi
  dir="$(fresh_env)"
  if out="$(isolated "$dir" "$equalizer" "$tone" --seconds 60 --drag-ms 2000 2>"$dir/equalizer.log")"; then
    awk "$judge_awk"'{ for (k = 1; k <= NF; k++) { split($k, kv, "="); v[kv[1]] = kv[2] } }
      END {
        printf "\n%-34s %9s %8s\n", "equaliser (ten bands)", "figure", "budget"
        printf "%-34s %9s %8s %7s\n", "share of one core (%)", figure(v["eq_core_percent"], "%.2f"), "<=10%", verdict(v["eq_core_percent"] <= 10, v["eq_core_percent"])
        printf "%-34s %9s\n", "  decode CPU without / with (s)", v["decode_cpu_s"] " / " v["decode_eq_cpu_s"]
        printf "%-34s %9s %8s %7s\n", "chain updates per 50 ms of drag", figure(v["updates_per_50ms"], "%.2f"), "<=1", verdict(v["updates_per_50ms"] <= 1, v["updates_per_50ms"])
        printf "%-34s %9s\n", "  slider moves / chain updates", v["slider_moves"] " / " v["chain_updates"]
        printf "%-34s %9s %8s %7s\n", "GUI stall while dragging (ms)", figure(v["stall_max_ms"], "%.2f"), "<=16ms", verdict(v["stall_max_ms"] <= 16, v["stall_max_ms"])
        printf "%-34s %9.2f\n", "  GUI thread work, longest (ms)", v["stall_gui_cpu_max_ms"]
      }' <<<"$out"
  else
    echo "[bench] equaliser bench failed (see $dir/equalizer.log)" >&2
  fi
}

# The tuning pages: room correction with a 3 s stereo 48 kHz impulse response
# (a decaying noise burst) over 60 s of 48 kHz stereo, decoded as fast as
# libmpv can, against real time; an impulse-response change while the tone
# plays beside the equaliser's segment; one repaint of a performance graph.
run_tuning() {
  local dir out tone="$work/tone-48k-stereo-60s.wav" ir="$work/ir-48k-stereo-3s.wav" ir2="$work/ir-48k-stereo-2s.wav"
  if [ ! -s "$tone" ]; then
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=60" \
      -ac 2 -c:a pcm_s16le "$tone.tmp.wav" && mv "$tone.tmp.wav" "$tone"
  fi
  for spec in "$ir:3" "$ir2:2"; do
    local file="${spec%:*}" length="${spec##*:}"
    if [ ! -s "$file" ]; then
      ffmpeg -hide_banner -loglevel error -y -f lavfi \
        -i "anoisesrc=sample_rate=48000:duration=$length:amplitude=0.5,afade=t=out:d=$length" \
        -ac 2 -c:a pcm_s16le "$file.tmp.wav" && mv "$file.tmp.wav" "$file"
    fi
  done
  dir="$(fresh_env)"
  if out="$(isolated "$dir" "$tuning" "$tone" "$ir" "$ir2" --seconds 60 2>"$dir/tuning.log")"; then
    awk "$judge_awk"'{ for (k = 1; k <= NF; k++) { split($k, kv, "="); v[kv[1]] = kv[2] } }
      END {
        printf "\n%-34s %9s %8s\n", "room correction and graphs", "figure", "budget"
        printf "%-34s %9s %8s %7s\n", "convolution speed (x real time)", figure(v["room_speed_x"], "%.1f"), ">=20x", verdict(v["room_speed_x"] >= 20, v["room_speed_x"])
        printf "%-34s %9s\n", "  60 s decoded with / without (s)", v["room_decode_s"] " / " v["plain_decode_s"]
        printf "%-34s %9.2f\n", "IR change while playing (ms)", v["ir_change_ms"]
        printf "%-34s %9s %8s %7s\n", "  other segments kept", (v["others_kept"] == 1 ? "yes" : "no"), "yes", verdict(v["others_kept"] == 1, v["others_kept"])
        printf "%-34s %9s %8s %7s\n", "graph repaint, longest (ms)", figure(v["graph_paint_max_ms"], "%.3f"), "<2ms", verdict(v["graph_paint_max_ms"] < 2, v["graph_paint_max_ms"])
        printf "%-34s %9.3f\n", "  graph repaint, median (ms)", v["graph_paint_median_ms"]
        printf "%-34s %9.3f\n", "  repaint, own CPU, longest (ms)", v["graph_paint_max_cpu_ms"]
        printf "%-34s %9.3f\n", "  first paint, with the font (ms)", v["graph_first_paint_ms"]
      }' <<<"$out"
  else
    echo "[bench] tuning bench failed (see $dir/tuning.log)" >&2
  fi
}

# The media library page with 10,000 files: scan, search, thumbnails, tagging.
run_library() {
  local dir out
  dir="$(fresh_env)"
  if out="$(isolated "$dir" "$library" --files 10000 --tagged 20 2>"$dir/library.log")"; then
    awk "$judge_awk"'{ for (k = 1; k <= NF; k++) { split($k, kv, "="); v[kv[1]] = kv[2] } }
      function row(label, value, budget, unit) {
        printf "%-34s %9s %8s %7s\n", label, figure(value, "%.1f"), "<" budget unit, verdict(value < budget, value) }
      END {
        printf "\n%-34s %9s %8s\n", "media library (" v["files"] " files)", "", "budget"
        printf "%-34s %9s %8s %7s\n", "scan (files per second)", figure(v["scan_files_per_s"], "%.0f"), ">=2000",
          verdict(v["scan_files_per_s"] >= 2000, v["scan_files_per_s"], "UNDER")
        printf "%-34s %9.1f\n", "  scan (ms)", v["scan_ms"]
        printf "%-34s %9.1f\n", "  GUI stall during scan (ms)", v["scan_stall_max_ms"]
        row("  GUI thread work, longest (ms)", v["scan_gui_cpu_max_ms"], 16, "ms")
        row("search, worst (ms)", v["search_max_ms"], 50, "ms")
        printf "%-34s %9.1f\n", "  median (ms)", v["search_median_ms"]
        row("50 cover thumbnails (ms)", v["thumbs_covered_ms"], 2000, "ms")
        printf "%-34s %9s\n", "tagging: click to the run (ms)", figure(v["tag_start_ms"], "%.1f")
        printf "%-34s %9s\n", "  per file, " figure(v["tag_files"], "%d") " files (ms)", figure(v["tag_per_file_ms"], "%.1f")
        printf "%-34s %9.1f\n", "  GUI stall during tagging (ms)", v["tag_stall_max_ms"]
        row("  GUI thread work, longest (ms)", v["tag_gui_cpu_max_ms"], 16, "ms")
      }' <<<"$out"
  else
    echo "[bench] library bench failed (see $dir/library.log)" >&2
  fi
}
# The online pages (bench/OnlinePerf.cpp) against a static server of this
# bench on 127.0.0.1: the first streaming page after the first card click, the
# memory a 100 MB installer part adds while it downloads (parts checked against
# their SHA-256), and the GUI thread's longest stall during that download and
# while the advertisement toast fetches, decodes and counts down a 4K picture.
run_online() {
  local dir www out server port d0 d1
  dir="$(fresh_env)"
  www="$dir/www"
  mkdir -p "$www/dl" "$www/api"
  printf '<html><head><title>bench page</title></head><body>bench</body></html>' >"$www/page.html"
  head -c 104857600 /dev/urandom >"$www/dl/Setup-0.bin"
  head -c 1048576 /dev/urandom >"$www/dl/Setup-1.bin"
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=3840x2160" -frames:v 1 "$www/ad.png"
  serve_folder "$dir" "$www"
  server=$served
  printf '{"ad":{"id":1,"slot":"splash","type":"image","media_url":"http://127.0.0.1:%s/ad.png","duration_sec":2}}' \
    "$port" >"$www/api/ad-api.php"
  d0="$(sha256sum "$www/dl/Setup-0.bin" | cut -d' ' -f1)"
  d1="$(sha256sum "$www/dl/Setup-1.bin" | cut -d' ' -f1)"
  if out="$(isolated "$dir" "$online" "http://127.0.0.1:$port" "$d0" "$d1" 2>"$dir/online.log")"; then
    awk -F= "$judge_awk"'{ v[$1] = $2 }
      END {
        printf "\n%-34s %9s %8s\n", "online pages", "figure", "budget"
        judged("first streaming page (ms)", v["ott_first_page_ms"], "<=3000", "%.0f")
        judged("download: RSS growth (KiB)", v["download_rss_growth_kb"], "<20480", "%.0f")
        judged_stall("download: GUI stall max (ms)", v["download_stall_max_ms"], "<=16", v["download_stall_cpu_ms"])
        judged("  GUI thread work, longest (ms)", v["download_gui_cpu_max_ms"], "")
        printf "%-34s %9s\n", "  download ok / time (ms)", v["download_ok"] " / " v["download_ms"]
        judged_stall("toast: GUI stall max (ms)", v["toast_stall_max_ms"], "<=16", v["toast_stall_cpu_ms"])
        judged("  GUI thread work, longest (ms)", v["toast_gui_cpu_max_ms"], "")
      }' <<<"$out"
  else
    echo "[bench] online bench failed (see $dir/online.log)" >&2
  fi
  unserve "$server"
  rm -rf "$www"
}

# Web pages on the streaming page of the real main window (bench/WebPagePerf.cpp)
# from a static server of this bench on 127.0.0.1: the GUI thread's longest
# stall, with its own CPU in it, and its CPU over the step, in the first
# navigation (the browser engine loads and starts), in a later one, and while
# a page fails to load (a closed port: Chromium's error page). One process per
# run (the first navigation is once per process); medians of the runs.
run_webpages() {
  local dir www out server port closed rows="" i
  dir="$(fresh_env)"
  www="$dir/www"
  mkdir -p "$www"
  printf '<html><head><title>bench page</title></head><body><h1>bench</h1></body></html>' >"$www/page.html"
  serve_folder "$dir" "$www"
  server=$served
  closed="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  for ((i = 1; i <= runs; i++)); do
    dir="$(fresh_env)"
    if out="$(isolated "$dir" "${QUENLARK_BENCH_WEB:-$build/bench/quenlark_bench_web}" "http://127.0.0.1:$port/page.html" \
        "http://127.0.0.1:$closed/missing.html" --runs 1 2>"$dir/web.log")"; then
      rows+="$out"$'\n'
    else
      echo "[bench] web page bench failed (see $dir/web.log)" >&2
    fi
  done
  printf '%s' "$rows" | sed 's/^/webpages /' >>"$results"
  awk "$judge_awk"'NF { n++; for (k = 1; k <= NF; k++) { split($k, kv, "="); v[kv[1]] = v[kv[1]] " " kv[2] } }
    function rows(kind, label) {
      judged_stall(label ", GUI stall max (ms)", middle(v[kind "_stall_max_ms"]), "",
                   paired(v[kind "_stall_max_ms"], v[kind "_stall_cpu_ms"]))
      judged("  GUI thread work, longest (ms)", middle(v[kind "_gui_work_max_ms"]), "")
      judged("  GUI thread CPU in the step (ms)", middle(v[kind "_gui_cpu_median_ms"]), "")
      judged("  request to title (ms)", middle(v[kind "_load_median_ms"]), "", "%.0f") }
    END {
      printf "\n%-34s %9s\n", "web pages (median of " n " runs)", "figure"
      rows("first", "first page")
      rows("later", "later page")
      rows("failed", "failing page")
    }' <<<"$rows"
  unserve "$server"
  rm -rf "$www"
}

if [ "${QUENLARK_BENCH_ONLY:-}" = webpages ]; then
  run_webpages
  exit 0
fi

# Online subtitles (bench/SubtitlePerf.cpp, the real downloader and search
# dialog against a loopback service of the bench's own): the movie hash of a
# sparse 4 GiB file (it reads 128 KiB whatever the size), how full the Papago
# pieces of a 3,000-block subtitle are (close to the 4,800-character limit,
# not one request per block), the GUI thread's longest stall while the
# dialog searches, downloads and translates, and while the subtitle editor
# opens and applies a 20 MB .srt (refused: over its size limit) and one at
# its limit.
run_subtitles() {
  local dir out
  dir="$(fresh_env)"
  if out="$(isolated "$dir" "$subtitles" "$dir/work" 2>"$dir/subtitles.log")"; then
    awk -F= "$judge_awk"'{ v[$1] = $2 }
      END {
        printf "\n%-34s %9s %8s\n", "online subtitles", "figure", "budget"
        judged("movie hash, sparse 4 GiB (ms)", v["hash_4gib_sparse_median_ms"], "<50", "%.2f")
        judged("  slowest of 7 (ms)", v["hash_4gib_sparse_max_ms"], "", "%.2f")
        printf "%-34s %9s\n", "Papago: blocks / requests", v["papago_blocks"] " / " v["papago_requests"]
        judged("  mean piece fill (%)", v["papago_mean_fill_percent"], ">=95")
        judged("dialog: search (ms)", v["dialog_search_ms"], "", "%.0f")
        judged("  search+download+translate (ms)", v["dialog_search_download_translate_ms"], "", "%.0f")
        judged_stall("  GUI stall max (ms)", v["gui_longest_stall_ms"], "<=16", v["gui_longest_stall_cpu_ms"])
        printf "%-34s %9s\n", "  flow ok (search / translate)", v["dialog_search_ok"] " / " v["dialog_translate_ok"]
        # A subtitle over the editor'"'"'s size limit is refused (its text is
        # not opened), so it has nothing to apply: that row says so and is
        # judged as the refusal it should be.
        printf "%-34s %9s %8s %7s\n", "editor, 20 MB .srt: refused", v["editor_20mb_opened"] == "0" ? "yes" : (v["editor_20mb_opened"] == "" ? "n/a" : "no"),
               "yes", v["editor_20mb_opened"] == "0" ? "within" : (v["editor_20mb_opened"] == "" ? "n/a" : "OVER")
        judged_stall("  GUI stall on open (ms)", v["editor_20mb_open_stall_ms"], "<=100", v["editor_20mb_open_stall_cpu_ms"])
        if (v["editor_20mb_opened"] == "0")
          printf "%-34s %9s\n", "  apply (nothing to apply)", "none"
        else
          judged_stall("  GUI stall on apply (ms)", v["editor_20mb_apply_stall_ms"], "<=100", v["editor_20mb_apply_stall_cpu_ms"])
        printf "%-34s %9s\n", "editor, 1 MB .srt (limit): opened", v["editor_1mb_opened"]
        judged_stall("  GUI stall on open (ms)", v["editor_1mb_open_stall_ms"], "<=100", v["editor_1mb_open_stall_cpu_ms"])
        judged_stall("  GUI stall on apply (ms)", v["editor_1mb_apply_stall_ms"], "<=100", v["editor_1mb_apply_stall_cpu_ms"])
      }' <<<"$out"
  else
    echo "[bench] subtitle bench failed (see $dir/subtitles.log)" >&2
  fi
}

# The music view: a 30 s song with a 20 MB lyrics file (400,000 timed lines)
# beside it, which the lyrics view reads while the song starts; and a
# 3-minute song (a line of lyrics every 3 s) played in music mode, paused,
# and by mpv alone. Medians of the runs.
run_music() {
  local dir out songs="$work/music" i
  mkdir -p "$songs/big" "$songs/small"
  if [ ! -s "$songs/small/song.flac" ]; then
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=180" \
      -ac 2 -metadata title="벤치 노래" -metadata artist="벤치" -c:a flac "$songs/small/song.tmp.flac" \
      && mv "$songs/small/song.tmp.flac" "$songs/small/song.flac"
  fi
  if [ ! -s "$songs/big/song.flac" ]; then
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=30" \
      -ac 2 -metadata title="벤치 노래" -metadata artist="벤치" -c:a flac "$songs/big/song.tmp.flac" \
      && mv "$songs/big/song.tmp.flac" "$songs/big/song.flac"
  fi
  if [ ! -s "$songs/big/song.lrc" ]; then
    awk "$judge_awk"'BEGIN { for (i = 0; i < 400000; i++) printf "[%02d:%02d.%02d]벤치마크 가사 줄 %d 번째 문장입니다\n", int(i / 6000) % 100, int(i / 100) % 60, i % 100, i }' \
      >"$songs/big/song.lrc.tmp" && mv "$songs/big/song.lrc.tmp" "$songs/big/song.lrc"
  fi
  if [ ! -s "$songs/small/song.lrc" ]; then
    awk "$judge_awk"'BEGIN { for (i = 0; i < 60; i++) printf "[%02d:%02d.00]가사 %d 번째 줄\n", int(i * 3 / 60), (i * 3) % 60, i }' >"$songs/small/song.lrc"
  fi
  : >"$work/music.rows"
  for i in $(seq "$runs"); do
    dir="$(fresh_env)"
    out="$(isolated "$dir" "$music" --stall "$songs/big/song.flac" --play-ms 10000 2>"$dir/music-stall.log")" \
      || echo "[bench] music stall run failed (see $dir/music-stall.log)" >&2
    echo "stall $out" >>"$work/music.rows"
    dir="$(fresh_env)"
    out="$(isolated "$dir" "$music" --cpu "$songs/small/song.flac" --play-ms 10000 2>"$dir/music-cpu.log")" \
      || echo "[bench] music CPU run failed (see $dir/music-cpu.log)" >&2
    echo "cpu $out" >>"$work/music.rows"
    dir="$(fresh_env)"
    out="$(isolated "$dir" "$music" --mpv "$songs/small/song.flac" --play-ms 10000 2>"$dir/music-mpv.log")" \
      || echo "[bench] mpv run failed (see $dir/music-mpv.log)" >&2
    echo "mpv $out" >>"$work/music.rows"
  done
  cat "$work/music.rows" >>"$results"
  awk "$judge_awk"'
    function median(list, n,   i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (list[j] < list[i]) { t = list[i]; list[i] = list[j]; list[j] = t }
      return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2 }
    { for (k = 2; k <= NF; k++) { split($k, kv, "="); if (kv[1] == "paints_per_s") paints = kv[2]; else { n[kv[1]]++; v[kv[1], n[kv[1]]] = kv[2] } } }
    function med(key,   i, list) { for (i = 1; i <= n[key]; i++) list[i] = v[key, i]; return n[key] ? median(list, n[key]) : "" }
    END {
      for (i = 1; i <= n["stall_max_ms"]; i++) { stalls = stalls " " v["stall_max_ms", i]; cpus = cpus " " v["stall_gui_cpu_ms", i] }
      play = med("play_cpu_percent"); paused = med("paused_cpu_percent"); mpv = med("mpv_cpu_percent")
      ratio = per(play, mpv)
      printf "\n%-34s %9s %8s\n", "music view (median of " n["stall_max_ms"] ")", "figure", "budget"
      judged_stall("GUI stall, 20 MB .lrc song (ms)", middle(stalls), "<=50", paired(stalls, cpus))
      judged("  GUI thread work, longest (ms)", med("gui_cpu_max_between_ticks_ms"), "")
      judged("CPU playing, lyrics open (%)", play, "")
      judged("  GUI thread alone (%)", med("play_gui_cpu_percent"), "", "%.2f")
      judged("CPU paused (%)", paused, "")
      judged("mpv playing it (%)", mpv, "")
      judged("playing / mpv", ratio, "<=1.5x", "%.2f")
      printf "%-34s %s\n", "  repaints per second (last run)", paints
    }' "$work/music.rows"
}
if [ "${QUENLARK_BENCH_ONLY:-}" = music ]; then
  run_music
  exit 0
fi

# How soon a song starts (bench/SongStartPerf.cpp, the real main window):
# the open request to its position first moving, for the same 30 s FLAC with
# a 22 MB ".lrc" beside it and without one, alternately, median of 3 each
# (QUENLARK_BENCH_ONLY=songstart: only this).
run_songstart() {
  local dir out songs="$work/songstart" tool="$build/bench/quenlark_bench_songstart" i kind
  mkdir -p "$songs/lyrics" "$songs/plain"
  if [ ! -s "$songs/plain/song.flac" ]; then
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=30" \
      -ac 2 -metadata title="벤치 노래" -metadata artist="벤치" -c:a flac "$songs/plain/song.tmp.flac" \
      && mv "$songs/plain/song.tmp.flac" "$songs/plain/song.flac"
  fi
  cp -f "$songs/plain/song.flac" "$songs/lyrics/song.flac"
  if [ ! -s "$songs/lyrics/song.lrc" ]; then
    awk "$judge_awk"'BEGIN { for (i = 0; i < 350000; i++) printf "[%02d:%02d.%02d]벤치마크 가사 줄 %d 번째 문장입니다\n", int(i / 6000) % 100, int(i / 100) % 60, i % 100, i }' \
      >"$songs/lyrics/song.lrc.tmp" && mv "$songs/lyrics/song.lrc.tmp" "$songs/lyrics/song.lrc"
  fi
  : >"$work/songstart.rows"
  for i in 1 2 3; do
    for kind in lyrics plain; do
      dir="$(fresh_env)"
      if out="$(isolated "$dir" "$tool" "$songs/$kind/song.flac" 2>"$dir/songstart.log")"; then
        echo "songstart_$kind $out" >>"$work/songstart.rows"
      else
        echo "[bench] song start run failed (see $dir/songstart.log)" >&2
      fi
    done
  done
  cat "$work/songstart.rows" >>"$results"
  awk -v lrc_bytes="$(stat -c %s "$songs/lyrics/song.lrc")" "$judge_awk"'
    function median(list, n,   i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (list[j] < list[i]) { t = list[i]; list[i] = list[j]; list[j] = t }
      return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2 }
    { split($2, kv, "="); n[$1]++; v[$1, n[$1]] = kv[2] }
    function med(key,   i, list) { for (i = 1; i <= n[key]; i++) list[i] = v[key, i]; return n[key] ? median(list, n[key]) : "" }
    END {
      with = med("songstart_lyrics"); without = med("songstart_plain"); late = plus(with, known(without) ? -without : "")
      printf "\n%-34s %9s %8s\n", "song start (median of " n["songstart_lyrics"] ")", "figure", "budget"
      printf "%-34s %9s\n", "with a " int(lrc_bytes / 1000000) " MB .lrc beside it (ms)", figure(with, "%.0f")
      printf "%-34s %9s\n", "without it (ms)", figure(without, "%.0f")
      printf "%-34s %9s %8s %7s\n", "  later by (ms)", figure(late, "%.0f"), "<=300ms", verdict(late <= 300, late)
    }' "$work/songstart.rows"
}
if [ "${QUENLARK_BENCH_ONLY:-}" = songstart ]; then
  run_songstart
  exit 0
fi

# The chapters page: scene detection with ffmpeg over a 60 s 720p clip with a
# hard cut every 10 s, the tiles' pictures of the scenes found, and the paint
# cost of the timeline and the strip.
run_chapters() {
  local dir out scenes="$work/scenes-720p-60s.mp4"
  if [ ! -s "$scenes" ]; then
    ffmpeg -hide_banner -loglevel error -y -f lavfi \
      -i "testsrc2=size=1280x720:rate=30:duration=60,negate=enable='gte(mod(t,20),10)'" \
      -c:v libx264 -preset veryfast -pix_fmt yuv420p "$scenes.tmp.mp4" && mv "$scenes.tmp.mp4" "$scenes"
  fi
  dir="$(fresh_env)"
  if out="$(isolated "$dir" "$chapters" "$scenes" 60 2>"$dir/chapters.log")"; then
    awk "$judge_awk"'{ for (k = 1; k <= NF; k++) { split($k, kv, "="); v[kv[1]] = kv[2] } }
      END {
        printf "\n%-34s %9s %8s\n", "chapters page", "figure", "budget"
        printf "%-34s %9.0f\n", "scene detection, 60 s 720p (ms)", v["detect_ms"]
        printf "%-34s %9.1f\n", "  times real time", v["realtime_factor"]
        printf "%-34s %9s\n", "  entries found", v["scenes"]
        printf "%-34s %9s %8s %7s\n", "  GUI stall while detecting (ms)", figure(v["detect_stall_max_ms"], "%.1f"), "<=16ms", verdict(v["detect_stall_max_ms"] <= 16, v["detect_stall_max_ms"])
        printf "%-34s %9s %8s %7s\n", "  GUI thread work, longest (ms)", figure(v["detect_gui_cpu_max_ms"], "%.1f"), "<=16ms", verdict(v["detect_gui_cpu_max_ms"] <= 16, v["detect_gui_cpu_max_ms"])
        printf "%-34s %9.1f\n", "  cancel to button back (ms)", v["cancel_ms"]
        printf "%-34s %9.0f\n", "tile pictures of the scenes (ms)", v["thumbs_ms"]
        printf "%-34s %9s %8s %7s\n", "  GUI stall while made (ms)", figure(v["thumbs_stall_max_ms"], "%.1f"), "<=16ms", verdict(v["thumbs_stall_max_ms"] <= 16, v["thumbs_stall_max_ms"])
        printf "%-34s %9s %8s %7s\n", "  GUI thread work, longest (ms)", figure(v["thumbs_gui_cpu_max_ms"], "%.1f"), "<=16ms", verdict(v["thumbs_gui_cpu_max_ms"] <= 16, v["thumbs_gui_cpu_max_ms"])
        printf "%-34s %9s %8s %7s\n", "timeline paint, 1440 entries (ms)", figure(v["timeline_paint_ms"], "%.3f"), "<2ms", verdict(v["timeline_paint_ms"] < 2, v["timeline_paint_ms"])
        printf "%-34s %9.3f\n", "  worst (ms)", v["timeline_paint_max_ms"]
        printf "%-34s %9s %8s %7s\n", "strip paint, 1440 entries (ms)", figure(v["strip_paint_ms"], "%.3f"), "<2ms", verdict(v["strip_paint_ms"] < 2, v["strip_paint_ms"])
        printf "%-34s %9.3f\n", "  worst (ms)", v["strip_paint_max_ms"]
        printf "%-34s %9s %8s %7s\n", "timeline paint, 12 entries (ms)", figure(v["timeline12_paint_ms"], "%.3f"), "<2ms", verdict(v["timeline12_paint_ms"] < 2, v["timeline12_paint_ms"])
        printf "%-34s %9s %8s %7s\n", "strip paint, 12 entries (ms)", figure(v["strip12_paint_ms"], "%.3f"), "<2ms", verdict(v["strip12_paint_ms"] < 2, v["strip12_paint_ms"])
      }' <<<"$out"
  else
    echo "[bench] chapters bench failed (see $dir/chapters.log)" >&2
  fi
}

if [ "${QUENLARK_BENCH_ONLY:-}" = chapters ]; then
  run_chapters
  exit 0
fi

# The music view's lyrics page: parsing a 1 MiB LRC file, painting a frame
# with 500 lines, and the 16 ms easing timer stopping once the list settles.
run_lyrics() {
  local dir out
  dir="$(fresh_env)"
  if out="$(isolated "$dir" "$lyrics" --runs 50 2>"$dir/lyrics.log")"; then
    awk "$judge_awk"'{ for (k = 1; k <= NF; k++) { split($k, kv, "="); v[kv[1]] = kv[2] } }
      END {
        printf "\n%-34s %9s %8s\n", "lyrics page", "figure", "budget"
        printf "%-34s %9s %8s %7s\n", "parse 1 MiB LRC, median (ms)", figure(v["parse_warm_median_ms"], "%.2f"), "<20ms", verdict(v["parse_warm_median_ms"] < 20, v["parse_warm_median_ms"])
        printf "%-34s %9.2f\n", "  CPU median (ms)", v["parse_warm_cpu_median_ms"]
        printf "%-34s %9.2f\n", "  cold memory, median (ms)", v["parse_median_ms"]
        printf "%-34s %9.2f\n", "  cold memory, CPU median (ms)", v["parse_cpu_median_ms"]
        printf "%-34s %9.2f\n", "  cold memory, worst (ms)", v["parse_max_ms"]
        printf "%-34s %9s\n", "  bytes / lines", v["lrc_bytes"] " / " v["lrc_lines"]
        printf "%-34s %9s %8s %7s\n", "paint 500 lines, median (ms)", figure(v["paint_median_ms"], "%.3f"), "<2ms", verdict(v["paint_median_ms"] < 2, v["paint_median_ms"])
        printf "%-34s %9.3f\n", "  CPU median (ms)", v["paint_cpu_median_ms"]
        printf "%-34s %9.3f\n", "  worst (ms)", v["paint_max_ms"]
        printf "%-34s %9s %8s %7s\n", "easing timer stops when settled", (v["easing_timer_stopped"] ? "yes" : "no"), "yes", verdict(v["easing_timer_stopped"] == 1, v["easing_timer_stopped"])
        printf "%-34s %9s\n", "  steps / time (ms)", v["easing_steps"] " / " v["easing_ms"]
      }' <<<"$out"
  else
    echo "[bench] lyrics bench failed (see $dir/lyrics.log)" >&2
  fi
}

if [ "${QUENLARK_BENCH_ONLY:-}" = lyrics ]; then
  run_lyrics
  exit 0
fi

# The cloud page: a 200-file Google Drive listing from a loopback server,
# from the reply's last byte to the list filled and painted, and the GUI
# thread's longest stall over each refresh.
run_cloud() {
  local dir out
  dir="$(fresh_env)"
  if out="$(isolated "$dir" "$cloud" --runs 30 2>"$dir/cloud.log")"; then
    awk "$judge_awk"'{ for (k = 1; k <= NF; k++) { split($k, kv, "="); v[kv[1]] = kv[2] } }
      END {
        printf "\n%-34s %9s %8s\n", "cloud page", "figure", "budget"
        printf "%-34s %9s %8s %7s\n", "200 files shown, median (ms)", figure(v["shown_median_ms"], "%.2f"), "<100ms", verdict(v["shown_median_ms"] < 100, v["shown_median_ms"])
        printf "%-34s %9s %8s %7s\n", "  worst (ms)", figure(v["shown_max_ms"], "%.2f"), "<100ms", verdict(v["shown_max_ms"] < 100, v["shown_max_ms"])
        printf "%-34s %9.2f\n", "GUI stall, median run (ms)", v["stall_median_ms"]
        printf "%-34s %9.2f\n", "GUI stall, worst (ms)", v["stall_max_ms"]
        printf "%-34s %9s %8s %7s\n", "  GUI CPU in worst stall (ms)", figure(v["stall_cpu_max_ms"], "%.2f"), "<16ms", verdict(v["stall_cpu_max_ms"] < 16, v["stall_cpu_max_ms"])
      }' <<<"$out"
  else
    echo "[bench] cloud bench failed (see $dir/cloud.log)" >&2
  fi
}

if [ "${QUENLARK_BENCH_ONLY:-}" = cloud ]; then
  run_cloud
  exit 0
fi

# The settings dialog: shown within 300 ms of the request, device list
# included; Apply restarts the audio output only for a changed device,
# exclusive mode or pass-through.
run_settings() {
  local dir out
  dir="$(fresh_env)"
  if out="$(isolated "$dir" "$settings" --runs 20 2>"$dir/settings.log")"; then
    awk "$judge_awk"'{ for (k = 1; k <= NF; k++) { split($k, kv, "="); v[kv[1]] = kv[2] } }
      END {
        printf "\n%-34s %9s %8s\n", "settings dialog", "figure", "budget"
        printf "%-34s %9s %8s %7s\n", "first request of the process (ms)", figure(v["show_first_ms"], "%.1f"), "<300ms", verdict(v["show_first_ms"] < 300, v["show_first_ms"])
        printf "%-34s %9s %8s %7s\n", "request to painted, median (ms)", figure(v["show_median_ms"], "%.1f"), "<300ms", verdict(v["show_median_ms"] < 300, v["show_median_ms"])
        printf "%-34s %9s %8s %7s\n", "  worst (ms)", figure(v["show_max_ms"], "%.1f"), "<300ms", verdict(v["show_max_ms"] < 300, v["show_max_ms"])
        printf "%-34s %9.1f\n", "  construction, median (ms)", v["build_median_ms"]
        printf "%-34s %9.2f\n", "Apply, nothing changed (ms)", v["apply_ms"]
        printf "%-34s %9d %8s %7s\n", "  audio output restarts", v["reloads_unchanged"], "0", verdict(v["reloads_unchanged"] == 0, v["reloads_unchanged"])
        printf "%-34s %9d\n", "Apply, exclusive toggled: restarts", v["reloads_exclusive"]
      }' <<<"$out"
  else
    echo "[bench] settings bench failed (see $dir/settings.log)" >&2
  fi
}

if [ "${QUENLARK_BENCH_ONLY:-}" = settings ]; then
  run_settings
  exit 0
fi

# The screen recorder (bench/RecorderPerf.cpp): 10 s of the whole 1920x1080
# screen at 30 fps with libx264 ultrafast, then a stop.
run_recorder() {
  local dir out
  dir="$(fresh_env)"
  mkdir -p "$dir/videos"
  if out="$(isolated "$dir" "$recorder" "$dir/videos" 2>"$dir/recorder.log")"; then
    awk -F= "$judge_awk"'{ v[$1] = $2 }
      END {
        printf "\n%-34s %9s %8s\n", "screen recorder", "figure", "budget"
        judged("frames in 10 s at 30 fps", v["recorder_frames_10s"] >= 0 ? v["recorder_frames_10s"] : "", ">=290", "%.0f")
        judged("stop to finished file (ms)", v["recorder_stop_ms"], "<=5000", "%.0f")
        judged_stall("GUI stall max (ms)", v["recorder_stall_max_ms"], "<=16", v["recorder_stall_cpu_ms"])
        judged("  GUI thread work, longest (ms)", v["recorder_gui_cpu_max_ms"], "")
      }' <<<"$out"
  else
    echo "[bench] recorder bench failed (see $dir/recorder.log)" >&2
  fi
  rm -rf "$dir/videos"
}

# The network page (bench/NetworkPerf.cpp): a 1,000-entry WebDAV folder parsed
# and listed (budget 100 ms), and the Chromecast search of a whole /24 on
# 127.0.0.x (budget: within its 5 s), each with the GUI thread's longest stall
# (budget 16 ms).
run_network() {
  local dir out
  dir="$(fresh_env)"
  if out="$(isolated "$dir" "$network" 2>"$dir/network.log")"; then
    echo "$out" | sed 's/^/network /' >>"$results"
    awk "$judge_awk"'{ for (k = 1; k <= NF; k++) { split($k, kv, "="); v[kv[1]] = kv[2] }
           if ($0 ~ /webdav_run=/) { n++; if (v["webdav_request_to_list_ms"] > worst) worst = v["webdav_request_to_list_ms"];
                                     if (v["webdav_stall_max_ms"] > stall) { stall = v["webdav_stall_max_ms"]; stall_cpu = v["webdav_stall_cpu_ms"] } } }
      END {
        printf "\n%-34s %9s %8s\n", "network page", "ms", "budget"
        judged("WebDAV parse, " v["webdav_entries"] " entries", v["webdav_parse_ms"], "<100")
        judged("  request to listed (worst of " n ")", n ? worst : "", "<100")
        judged_stall("  GUI stall max", n ? stall : "", "<=16", n ? stall_cpu : "")
        judged("Chromecast sweep, all 254 probes", v["sweep_all_probes_done_ms"], "<5000")
        judged_stall("  GUI stall max", v["sweep_stall_max_ms"], "<=16", v["sweep_stall_cpu_ms"])
      }' <<<"$out"
  else
    echo "[bench] network bench failed (see $dir/network.log)" >&2
  fi
}

if [ "${QUENLARK_BENCH_ONLY:-}" = network ]; then
  run_network
  exit 0
fi

# A WebDAV folder of 26,000 media files on the network page (the network
# tool's --webdav-files mode), three runs: the GUI thread's longest stall from
# the click to the filled list painted and scrolled (budget 100 ms, median of
# the runs), and the resident memory a 520,000-name listing of about 60 MB
# adds (--compact).
run_webdav_large() {
  local dir out big
  dir="$(fresh_env)"
  if out="$(isolated "$dir" "$network" --webdav-files 26000 2>"$dir/webdav-large.log")" &&
    big="$(isolated "$dir" "$network" --webdav-files 520000 --compact 2>>"$dir/webdav-large.log")"; then
    echo "$out" | sed 's/^/webdav-large /' >>"$results"
    echo "$big" | sed 's/^/webdav-huge /' >>"$results"
    { echo "$out"; echo "$big" | sed 's/^/huge_/; s/ / huge_/g'; } | awk "$judge_awk"'
      function median(a, n,   i, j, t) {
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
        return a[int((n + 1) / 2)] }
      { for (k = 1; k <= NF; k++) { split($k, kv, "="); v[kv[1]] = kv[2] }
        if ($0 ~ /^webdav_large_run=/) { n++; stall[n] = v["stall_max_ms"]; list[n] = v["request_to_list_ms"]
                                         work[n] = v["gui_work_max_ms"] }
        if ($0 ~ /^huge_webdav_large_run=/) { m++; grown[m] = v["huge_rss_peak_mib"] - v["huge_rss_before_mib"];
                                             hstall[m] = v["huge_stall_max_ms"] } }
      END {
        printf "\n%-34s %9s %8s\n", "WebDAV folder, " v["webdav_files"] " files", "median", "budget"
        s = median(stall, n)
        printf "%-34s %9s %8s %7s\n", "  GUI stall max (ms)", figure(s, "%.1f"), "<=100", verdict(s <= 100, s)
        printf "%-34s %9.1f\n", "  GUI thread work, longest (ms)", median(work, n)
        printf "%-34s %9.1f\n", "  request to listed (ms)", median(list, n)
        printf "%-34s %9s\n", "listing of " v["huge_webdav_files"] " names", v["huge_webdav_body_mib"] " MiB"
        printf "%-34s %9.1f\n", "  GUI stall max (ms)", median(hstall, m)
        printf "%-34s %9.1f\n", "  peak memory added (MiB)", median(grown, m)
      }'
  else
    echo "[bench] large WebDAV bench failed (see $dir/webdav-large.log)" >&2
  fi
}

if [ "${QUENLARK_BENCH_ONLY:-}" = webdav-large ]; then
  run_webdav_large
  exit 0
fi

# Closing the window while the share it plays from hangs: a private smbd (its
# own configuration, port and folders) serves a 2-minute clip; the tool stops
# the smbd processes serving connections once the clip plays and times the
# close request until the window is gone (budget 1 s).
run_close() {
  local dir out port smbd pid
  dir="$(fresh_env)"
  smbd="$(command -v smbd || echo /usr/sbin/smbd)"
  mkdir -p "$dir/smb/share" "$dir/smb/state" "$dir/smb/lock" "$dir/smb/pid" "$dir/smb/cache" \
    "$dir/smb/private" "$dir/smb/log"
  cp "$long_clip" "$dir/smb/share/long.mp4"
  port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  cat >"$dir/smb/smb.conf" <<CONF
[global]
interfaces = lo
bind interfaces only = yes
smb ports = $port
disable netbios = yes
server role = standalone server
map to guest = Bad User
guest account = $(id -un)
state directory = $dir/smb/state
lock directory = $dir/smb/lock
pid directory = $dir/smb/pid
cache directory = $dir/smb/cache
private dir = $dir/smb/private
log file = $dir/smb/log/smbd.log
load printers = no
printing = bsd
printcap name = /dev/null
disable spoolss = yes
[share]
path = $dir/smb/share
guest ok = yes
read only = yes
CONF
  serve "$dir/smbd.log" "$smbd" --foreground --no-process-group --configfile="$dir/smb/smb.conf"
  pid=$served
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
  done
  if out="$(isolated "$dir" "$close_tool" --address "smb://127.0.0.1:$port/share/long.mp4" --smbd-pid "$pid" \
      2>"$dir/close.log")"; then
    echo "close $out" >>"$results"
    awk "$judge_awk"'{ for (k = 1; k <= NF; k++) { split($k, kv, "="); v[kv[1]] = kv[2] } }
      END {
        printf "\n%-34s %9s %8s\n", "close while a share hangs", "ms", "budget"
        printf "%-34s %9s %8s %7s\n", "close request to window gone", figure(v["close_ms"], "%.1f"), "<=1000",
          verdict(v["close_ms"] <= 1000, v["close_ms"])
        printf "%-34s %9d\n", "  smbd processes stopped", v["stopped"]
      }' <<<"$out"
  else
    echo "[bench] close bench failed (see $dir/close.log)" >&2
  fi
  unserve "$pid"
}

# The tool panel's first opening in a playing window with a 10,000-file
# library, medians of the runs: the GUI thread's longest stall from the
# request on (budget 150 ms) with the GUI thread's own CPU in it, beside the
# longest stall of the same playback before it, the GUI thread's own CPU
# from the request to the panel's first paint (budget 150 ms), and the
# slowest first showing of a page.
run_toolpanel() {
  local dir out rows="" i
  for ((i = 1; i <= runs; i++)); do
    dir="$(fresh_env)"
    if out="$(isolated "$dir" "$toolpanel" --files 10000 "$clip" 2>"$dir/toolpanel.log")"; then
      rows+="$out"$'\n'
    else
      echo "[bench] tool panel bench failed (see $dir/toolpanel.log)" >&2
    fi
  done
  printf '%s' "$rows" | sed 's/^/toolpanel /' >>"$results"
  awk "$judge_awk"'NF { for (k = 1; k <= NF; k++) { split($k, kv, "="); v[kv[1]] = v[kv[1]] " " kv[2] }; n++; page = $0 }
    END {
      split(page, last, " "); for (k in last) { split(last[k], kv, "="); if (kv[1] == "page_show_max_page") slowest = kv[2] }
      printf "\n%-34s %9s %8s\n", "tool panel, first opening (median of " n ")", "ms", "budget"
      judged_stall("longest GUI stall", middle(v["open_stall_ms"]), "<=150", paired(v["open_stall_ms"], v["open_stall_cpu_ms"]))
      judged("  the toggle itself", middle(v["toggle_ms"]), "")
      judged_stall("  playback alone, longest stall", middle(v["baseline_stall_ms"]), "",
                   paired(v["baseline_stall_ms"], v["baseline_stall_cpu_ms"]))
      judged("  GUI thread work, longest", middle(v["open_gui_cpu_ms"]), "")
      judged("GUI thread CPU, to first paint", middle(v["open_gui_cpu_total_ms"]), "<=150")
      judged("a page shown first, slowest", middle(v["page_show_max_ms"]), "")
      printf "%-34s %9s\n", "  (last run)", slowest
    }' <<<"$rows"
}

# The upscaling page's modes switched while a clip plays: each mode's
# changes keep libmpv's core busy, never the window.
run_upscale() {
  local dir out
  dir="$(fresh_env)"
  if out="$(isolated "$dir" "$upscale" "$clip" 2>"$dir/upscale.log")"; then
    echo "upscale $out" >>"$results"
    awk "$judge_awk"'{ for (k = 1; k <= NF; k++) { split($k, kv, "="); v[kv[1]] = kv[2] } }
      END {
        printf "\n%-34s %9s %8s\n", "upscaling mode switches", "ms", "budget"
        printf "%-34s %9s %8s %7s\n", "longest GUI stall", figure(v["switch_stall_max_ms"], "%.1f"), "<=50",
          verdict(v["switch_stall_max_ms"] <= 50, v["switch_stall_max_ms"])
        printf "%-34s %9s\n", "  in the switch to mode", v["switch_stall_max_mode"]
        printf "%-34s %9.1f\n", "  playback alone, longest stall", v["baseline_stall_ms"]
        printf "%-34s %9.1f\n", "  GUI thread work, longest", v["switch_gui_cpu_max_ms"]
        printf "%-34s %9.1f\n", "slowest switch until libmpv answered", v["applied_max_ms"]
        printf "%-34s %9s\n", "  switches / unanswered", v["switches"] " / " v["unanswered"]
      }' <<<"$out"
  else
    echo "[bench] upscaling bench failed (see $dir/upscale.log)" >&2
  fi
}

# AI tagging of 1,000 music files (copies of one short tagged MP3 in nested
# folders) on the real library page, against ffprobe over the same files with
# one process per core (xargs -P).
run_tagging() {
  local dir out song files=1000 start end probe_ms
  dir="$(fresh_env)"
  song="$work/tagged-0.3s.mp3"
  if [ ! -s "$song" ]; then
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:duration=0.3" -c:a libmp3lame \
      -metadata genre=Rock -metadata TBPM=128 "$song.tmp.mp3" && mv "$song.tmp.mp3" "$song"
  fi
  for ((i = 0; i < files; i++)); do
    mkdir -p "$dir/music/d$((i / 50))"
    cp "$song" "$dir/music/d$((i / 50))/song $i.mp3"
  done
  start=$(date +%s%N)
  find "$dir/music" -name '*.mp3' -print0 \
    | xargs -0 -P "$(nproc)" -n 1 ffprobe -v quiet -print_format json -show_format >/dev/null
  end=$(date +%s%N)
  probe_ms=$(( (end - start) / 1000000 ))
  if out="$(isolated "$dir" "$tagging" "$dir/music" 2>"$dir/tagging.log")"; then
    echo "tagging $out ffprobe_parallel_ms=$probe_ms" >>"$results"
    awk -v probe_ms="$probe_ms" -v cores="$(nproc)" "$judge_awk"'{ for (k = 1; k <= NF; k++) { split($k, kv, "="); v[kv[1]] = kv[2] } }
      END {
        ffprobe_rate = v["files"] / (probe_ms / 1000.0)
        printf "\n%-34s %9s\n", "AI tagging, " v["files"] " files", "files/s"
        printf "%-34s %9.1f\n", "the library page", v["files_per_s"]
        printf "%-34s %9.1f\n", "  ffprobe alone, " cores " at once", ffprobe_rate
        printf "%-34s %9.2f\n", "  page / ffprobe alone", v["files_per_s"] / ffprobe_rate
        printf "%-34s %9.1f\n", "  GUI stall max (ms)", v["tag_stall_max_ms"]
        printf "%-34s %9.1f\n", "  GUI thread work, longest (ms)", v["tag_gui_cpu_max_ms"]
        printf "%-34s %9d\n", "  progress updates shown", v["progress_updates"]
      }' <<<"$out"
  else
    echo "[bench] tagging bench failed (see $dir/tagging.log)" >&2
  fi
}

# Opening a queue of 5,000 songs (hard links of one 60 s MP3, named by their
# files) in the real main window, given as files and as one M3U: the request
# to the first song's name in the title, to its format on the music view's
# badges and to libmpv's playlist holding all of them (medians of the runs),
# the GUI thread's longest stall, and libmpv's event queue overflows (events
# lost; budget none). Then a list of 100,000 songs, as an M3U and as a PLS:
# the same figures, and the GUI thread's longest stall (budget 100 ms).
# QUENLARK_BENCH_QUEUE names another harness (an older build's) to compare.
run_queue() {
  local dir out songs="$work/queue-5000" big="$work/queue-100000" list way i name
  list="$songs/songs.m3u"
  if [ ! -s "$list" ]; then
    mkdir -p "$songs"
    [ -s "$work/song-60s.mp3" ] || ffmpeg -hide_banner -loglevel error -y -f lavfi \
      -i "sine=frequency=550:sample_rate=22050:duration=60" -ac 1 -c:a libmp3lame -b:a 16k "$work/song-60s.tmp.mp3" \
      && mv "$work/song-60s.tmp.mp3" "$work/song-60s.mp3"
    for ((i = 0; i < 5000; i++)); do
      printf -v name 'song %04d.mp3' "$i"
      ln -f "$work/song-60s.mp3" "$songs/$name" 2>/dev/null || cp "$work/song-60s.mp3" "$songs/$name"
      echo "$songs/$name"
    done >"$list.tmp" && mv "$list.tmp" "$list"
  fi
  # 100,000 links, of four copies of the song (a file takes 65,000 links at
  # most), made in one process; the same names as an M3U and as a PLS.
  if [ ! -s "$big/songs.pls" ]; then
    mkdir -p "$big"
    python3 - "$work/song-60s.mp3" "$big" <<'PY'
import os, shutil, sys
song, folder = sys.argv[1], sys.argv[2]
copies = []
for k in range(4):
    copy = os.path.join(folder, ".song%d.mp3" % k)
    if not os.path.exists(copy):
        shutil.copyfile(song, copy)
    copies.append(copy)
names = []
for i in range(100000):
    name = os.path.join(folder, "song %06d.mp3" % i)
    if not os.path.exists(name):
        try:
            os.link(copies[i % 4], name)
        except OSError:
            shutil.copyfile(song, name)
    names.append(name)
with open(os.path.join(folder, "songs.m3u.tmp"), "w") as m3u:
    m3u.write("\n".join(names) + "\n")
with open(os.path.join(folder, "songs.pls.tmp"), "w") as pls:
    pls.write("[playlist]\n")
    for i, name in enumerate(names, 1):
        pls.write("File%d=%s\n" % (i, name))
    pls.write("NumberOfEntries=%d\nVersion=2\n" % len(names))
os.replace(os.path.join(folder, "songs.m3u.tmp"), os.path.join(folder, "songs.m3u"))
os.replace(os.path.join(folder, "songs.pls.tmp"), os.path.join(folder, "songs.pls"))
PY
  fi
  : >"$work/queue.rows"
  for ((i = 1; i <= runs; i++)); do
    for way in files m3u big-m3u big-pls; do
      dir="$(fresh_env)"
      # "--m3u" (the list itself is opened, whatever its kind), as older
      # harnesses name it too.
      case "$way" in
        files) set -- "$list" ;;
        m3u) set -- --m3u "$list" ;;
        big-m3u) set -- --m3u --limit-ms 300000 "$big/songs.m3u" ;;
        big-pls) set -- --m3u --limit-ms 300000 "$big/songs.pls" ;;
      esac
      if out="$(isolated "$dir" "$queue" "$@" 2>"$dir/queue.log")"; then
        echo "queue $(sed "s/way=[^ ]*/way=$way/" <<<"$out")" >>"$work/queue.rows"
      else
        echo "[bench] queue run failed (see $dir/queue.log)" >&2
      fi
    done
  done
  cat "$work/queue.rows" >>"$results"
  awk "$judge_awk"'
    function median(key, way,   n, i, j, t, a) {
      n = split(v[way, key], a, " ")
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n == 0 ? -1 : (n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2) }
    { way = ""; for (k = 2; k <= NF; k++) { split($k, kv, "="); if (kv[1] == "way") way = kv[2]; f[kv[1]] = kv[2] }
      for (key in f) v[way, key] = v[way, key] " " f[key]; if (!(way in worst) || f["overflows"] + 0 > worst[way] + 0) worst[way] = f["overflows"] + 0
      if (!(way in longest) || f["stall_max_ms"] + 0 > longest[way] + 0) longest[way] = f["stall_max_ms"] + 0; delete f }
    function rows(way, label, budget) {
      if (!((way, "entries") in v)) return
      printf "\n%-34s %9s %8s\n", "opening " label " (median of " split(v[way, "entries"], x, " ") ")", "ms", "budget"
      printf "%-34s %9.0f\n", "first song named in the title", median("title_ms", way)
      printf "%-34s %9.0f\n", "  its format on the badges", median("badges_ms", way)
      printf "%-34s %9.0f\n", "  libmpv playlist whole", median("playlist_ms", way)
      if (budget == "") printf "%-34s %9.1f\n", "  GUI stall max", median("stall_max_ms", way)
      else { printf "%-34s %9.1f %8s %7s\n", "  GUI stall max", median("stall_max_ms", way), budget,
               verdict(median("stall_max_ms", way) <= budget, median("stall_max_ms", way))
             printf "%-34s %9.1f\n", "  GUI stall max, worst run", longest[way] }
      printf "%-34s %9.1f\n", "  GUI thread work in it", median("stall_gui_cpu_ms", way)
      printf "%-34s %9d %8s %7s\n", "  event queue overflows, worst run", worst[way], "0", verdict(worst[way] == 0, worst[way]) }
    END { rows("files", "5,000 files"); rows("m3u", "an M3U of 5,000")
          rows("big-m3u", "an M3U of 100,000", 100); rows("big-pls", "a PLS of 100,000", 100) }' "$work/queue.rows"
}

if [ "${QUENLARK_BENCH_ONLY:-}" = queue ]; then
  run_queue
  exit 0
fi
if [ "${QUENLARK_BENCH_ONLY:-}" = close ]; then
  run_close
  exit 0
fi
if [ "${QUENLARK_BENCH_ONLY:-}" = toolpanel ]; then
  run_toolpanel
  exit 0
fi
if [ "${QUENLARK_BENCH_ONLY:-}" = upscale ]; then
  run_upscale
  exit 0
fi
if [ "${QUENLARK_BENCH_ONLY:-}" = tagging ]; then
  run_tagging
  exit 0
fi
if [ "${QUENLARK_BENCH_ONLY:-}" = recorder ]; then
  run_recorder
  exit 0
fi

# The speech tools (bench/SpeechPerf.cpp).
run_speech() {
  local dir out
  dir="$(fresh_env)"
  if out="$(isolated "$dir" "$speech" "$dir/tmp" 2>"$dir/speech.log")"; then
    awk -F= "$judge_awk"'{ v[$1] = $2 }
      END {
        printf "\n%-34s %9s %8s\n", "speech tools", "figure", "budget"
        judged("server line to caption, max (ms)", v["speech_caption_max_ms"], "<=100", "%.2f")
        judged("  median (ms)", v["speech_caption_median_ms"], "", "%.2f")
        judged("waveform paint, max (ms)", v["waveform_paint_max_ms"], "<2", "%.3f")
        judged("  median (ms)", v["waveform_paint_median_ms"], "", "%.3f")
        printf "%-34s %9s %8s %7s\n", "waveform timer while hidden", v["waveform_timer_hidden"], "stopped",
          v["waveform_timer_hidden"] == "" ? "n/a" : (v["waveform_timer_hidden"] == "stopped" ? "within" : "OVER")
        judged_stall("voice loop GUI stall max (ms)", v["voice_stall_max_ms"], "<=16", v["voice_stall_cpu_ms"])
        judged("  GUI thread work, longest (ms)", v["voice_gui_cpu_max_ms"], "")
      }' <<<"$out"
  else
    echo "[bench] speech bench failed (see $dir/speech.log)" >&2
  fi
}

if [ "${QUENLARK_BENCH_ONLY:-}" = speech ]; then
  run_speech
  exit 0
fi
if [ "${QUENLARK_BENCH_ONLY:-}" = catalogue ]; then
  run_catalogue
  exit 0
fi
if [ "${QUENLARK_BENCH_ONLY:-}" = equalizer ]; then
  run_equalizer
  exit 0
fi
if [ "${QUENLARK_BENCH_ONLY:-}" = tuning ]; then
  run_tuning
  exit 0
fi
if [ "${QUENLARK_BENCH_ONLY:-}" = library ]; then
  run_library
  exit 0
fi
if [ "${QUENLARK_BENCH_ONLY:-}" = online ]; then
  run_online
  exit 0
fi
# A file whose name is 17 MB long, an edit list of the clip (a network
# address that long is refused) (bench/LongNamePerf.cpp, the real main
# window): the GUI thread's longest stall while it starts and plays, and the
# memory given back once the next file plays. Medians over three runs.
run_longname() {
  local dir out rows=""
  for _ in 1 2 3; do
    dir="$(fresh_env)"
    if out="$(isolated "$dir" "$build/bench/quenlark_bench_longname" "$clip" 2>"$dir/longname.log")"; then
      rows+="$out"$'\n'
    else
      echo "[bench] long-name bench failed (see $dir/longname.log)" >&2
    fi
  done
  [ -n "$rows" ] || return 0
  echo "longname $rows" >>"$results"
  awk "$judge_awk"'NF { for (k = 1; k <= NF; k++) { split($k, kv, "="); f[kv[1]] = kv[2] }
      stalls = stalls " " f["stall_max_ms"]; cpus = cpus " " f["stall_cpu_ms"]; before = before " " f["rss_before_mb"]
      during = during " " plus(f["rss_during_mb"], known(f["rss_before_mb"]) ? -f["rss_before_mb"] : "")
      after = after " " plus(f["rss_after_mb"], known(f["rss_before_mb"]) ? -f["rss_before_mb"] : ""); delete f }
    END {
      printf "\n%-34s %9s %8s\n", "17 MB file name", "median", "budget"
      judged_stall("GUI stall max (ms)", middle(stalls), "<=50", paired(stalls, cpus))
      judged("  memory before (MB)", middle(before), "", "%.0f")
      judged("  memory added while playing (MB)", middle(during), "", "%+.0f")
      judged("  memory kept, next file (MB)", middle(after), "<=+50", "%+.0f")
    }' <<<"$rows"
}

# A video with one subtitle event of 1 MB and of 50 MB beside it, and with a
# crowd of 2,000 events of 1,000 characters shown at once; one event of 1 MB
# and of 19.5 MB, and the crowd, in a Matroska file's own track, and one event
# of 1 MB and of 19.5 MB in a file an edit list
# (.edl) plays beside the video (bench/SubEventPerf.cpp, the real main
# window): the GUI thread's longest stall while the file starts and the event
# is on screen, the GUI thread's own CPU time in that stall (the rest is the
# machine's load), and the memory added; the same video without a subtitle
# first, as the floor. Medians over three runs; a run that does not answer
# within 5 minutes counts as such, and one that grows by 1.5 GB or stalls a
# minute at once is stopped there ("stopped" beside its row).
run_subevent() {
  local dir out mb rows label
  printf "\n%-34s %9s %8s\n" "one subtitle event" "median" "budget"
  for mb in ${QUENLARK_BENCH_SUBEVENT_ROWS:-0 1 50 crowd mkv:1 mkv:19.5 mkv:crowd edl:1 edl:19.5}; do
    rows=""
    for _ in 1 2 3; do
      dir="$(fresh_env)"
      if out="$(isolated "$dir" timeout 300 "$build/bench/quenlark_bench_subevent" "$clip" "$dir/tmp" "$mb" \
          2>"$dir/subevent.log")"; then
        rows+="$out"$'\n'
      else
        echo "[bench] ${mb} MB event: no answer within 300 s or failed (see $dir/subevent.log)" >&2
      fi
    done
    echo "subevent mb=$mb $rows" >>"$results"
    [ -n "$rows" ] || { printf "%-34s %9s %8s %7s\n" "${mb} MB: GUI stall max (ms)" "none" "<=100" "OVER"; continue; }
    case "$mb" in
      0) label="no subtitle" ;;
      crowd) label="2,000 events at once" ;;
      mkv:crowd) label="2,000 at once, MKV's track" ;;
      mkv:*) label="${mb#mkv:} MB in an MKV's track" ;;
      edl:*) label="${mb#edl:} MB in an .edl" ;;
      *) label="$mb MB" ;;
    esac
    awk -v label="$label" "$judge_awk"'
      NF { rows = NR; for (k = 1; k <= NF; k++) { split($k, kv, "="); v[kv[1], NR] = kv[2] } }
      # the median of a row figure, or of its difference from the clip alone ("-" before the key);
      # "" when no run gave it
      function median(key,   n, i, j, t, a, base) {
        base = sub(/^-/, "", key)
        n = 0; for (i = 1; i <= rows; i++) if ((key, i) in v && known(v[key, i]) && (!base || known(v["rss_before_mb", i])))
          a[++n] = v[key, i] - (base ? v["rss_before_mb", i] : 0)
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
        return n ? a[int((n + 1) / 2)] : "" }
      END {
        stopped = 0; for (i = 1; i <= rows; i++) if (v["capped", i] == 1) stopped++
        for (i = 1; i <= rows; i++) { stalls = stalls " " v["stall_max_ms", i]; cpus = cpus " " v["stall_cpu_ms", i] }
        judged_stall(label ": GUI stall max (ms)", middle(stalls), "<=100", paired(stalls, cpus))
        judged("  memory added (MB)", median("-rss_during_mb"), "<=+50", "%+.0f")
        judged("  peak over the clip alone (MB)", median("-peak_mb"), "", "%+.0f")
        judged("  libmpv sub-text shown (chars)", median("shown_chars"), "", "%.0f")
        if (stopped) printf "%-34s %9s\n", "  runs stopped at the memory cap", stopped " of " rows
        # A track the player leaves off, saying why, needs no other budget.
        off = 0; for (i = 1; i <= rows; i++) if (v["left_off", i] == 1) off++
        if (off) printf "%-34s %9s\n", "  track left off, reason shown", off " of " rows
      }' <<<"$rows"
  done
}

if [ "${QUENLARK_BENCH_ONLY:-}" = subevent ]; then
  run_subevent
  exit 0
fi
if [ "${QUENLARK_BENCH_ONLY:-}" = longname ]; then
  run_longname
  exit 0
fi
if [ "${QUENLARK_BENCH_ONLY:-}" = subtitles ]; then
  run_subtitles
  exit 0
fi

# The first-frame timeline: the timeline harness (the player's start-up path
# with time stamps) under the screen probe, which adds the moment the clip's
# pixels are on the X screen. Only the start-up is watched.
run_timeline() {
  local dir out
  dir="$(fresh_env)"
  if out="$(isolated "$dir" env QUENLARK_BENCH_TIMELINE_OUT="$dir/timeline.txt" \
      "$probe" --settle-ms 0 --window-ms 300 --fps-ms 0 -- "$timeline" "$clip" 2>"$dir/timeline.log")" \
      && [ -s "$dir/timeline.txt" ]; then
    echo "timeline $(cat "$dir/timeline.txt") on_screen=$(sed -n 's/.*first_frame_ms=\([0-9.]*\).*/\1/p' <<<"$out")" \
      >>"$results"
  else
    echo "[bench] timeline run failed (see $dir/timeline.log)" >&2
  fi
}

echo "[bench] warm-up (not counted), and the player's video area for mpv"
first="$(run_stall warmup "$clip")"
rect="$(sed -n 's/.*video_rect=\([0-9,-]*\).*/\1/p' <<<"$first")"
IFS=, read -r vx vy vw vh <<<"${rect:-0,0,1382,737}"
mpv_args=(--no-config --vo=gpu --gpu-api=opengl --gpu-context=x11egl --audio-fallback-to-null=yes
          "--geometry=${vw}x${vh}+${vx}+${vy}" --really-quiet)
echo "[bench] video area ${vw}x${vh}+${vx}+${vy}"
: >"$results"
run_player quenlark "$clip" warmup
run_mpv mpv "$clip" warmup

for ((i = 1; i <= runs; i++)); do
  echo "[bench] round $i/$runs"
  # The order alternates so neither player always runs on a warmer machine.
  if ((i % 2)); then
    run_player quenlark "$clip"; run_mpv mpv "$clip"; run_floor floor "$clip"
    run_player quenlark_long "$long_clip"; run_mpv mpv_long "$long_clip"
  else
    run_floor floor "$clip"; run_mpv mpv "$clip"; run_player quenlark "$clip"
    run_mpv mpv_long "$long_clip"; run_player quenlark_long "$long_clip"
  fi
  run_stall stall "$clip" >/dev/null
  run_stall stall_long "$long_clip" >/dev/null
  # The same video after a visit to music mode: the music view built and hidden.
  run_stall stall_music "$clip" --music-first >/dev/null
  run_floor_stall floor_stall "$clip"
  run_floor_stall floor_stall_long "$long_clip"
  run_timeline
  run_secrets
  run_mpris
done

echo "[bench] video surface readiness"
dir="$(fresh_env)"
if out="$(isolated "$dir" "$surface" --runs "$runs" 2>"$dir/surface.log")"; then
  echo "surface $out" >>"$results"
  echo "  $out"
else
  echo "[bench] surface probe failed (see $dir/surface.log)" >&2
fi

if [ "${QUENLARK_BENCH_PROFILE:-}" = perf ]; then
  echo "[bench] perf profile of one player run (startup and 7 s of playback)"
  dir="$(fresh_env)"
  isolated "$dir" perf record -q -F 499 -g -o "$dir/perf.data" -- "$probe" -- "$player" "$clip" \
    >/dev/null 2>"$dir/perf.log" || true
  perf report -i "$dir/perf.data" --comms quenlark --no-children --sort dso,sym --stdio 2>/dev/null \
    | grep -v '^#' | grep -v '^$' | grep '%' | head -40 || true
  echo "[bench] full report: perf report -i $dir/perf.data"
fi

# ---- figures ----
awk "$judge_awk"'
function median(list, n,    i, j, t, a) {
  split(list, a, " "); n = 0
  for (i in a) if (a[i] != "") n++
  for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
  if (n == 0) return ""
  return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
{
  who = $1
  for (k = 2; k <= NF; k++) {
    split($k, kv, "="); v[who, kv[1]] = v[who, kv[1]] " " kv[2]
    if (who == "timeline") tkeys[kv[1]] = 1
  }
}
function ratio_row(label, who, ref, key, scale, budget,    q, m, r) {
  q = median(v[who, key]); m = median(v[ref, key])
  if (known(q)) q *= scale
  if (known(m)) m *= scale
  r = (known(m) && m > 0) ? per(q, m) : ""
  printf "%-26s %12s %12s %9s %8s %7s\n", label, figure(q, "%.1f"), figure(m, "%.1f"), figure(r, "%.2fx"),
         (budget == "" ? "-" : "<=" budget "x"), (budget == "" ? "" : verdict(r <= budget, r))
}
function row(label, key, scale, budget) { ratio_row(label, "quenlark", "mpv", key, scale, budget) }
function stall_row(label, who, key, budget,    s) {
  if (v[who, key] == "") {  # no run gave this figure
    printf "%-26s %12s %12s %9s %8s\n", label, "-", "-", "-", (budget == "" ? "" : "<=" budget "ms")
    return
  }
  s = median(v[who, key])
  printf "%-26s %12s %12s %9s %8s %7s\n", label, figure(s, "%.1f"), "-", "-", (budget == "" ? "" : "<=" budget "ms"),
         (budget == "" ? "" : verdict(s <= budget, s))
}
# Compositions where another widget repainted with the video, and what each kind costs.
function update_kind_rows(who) {
  stall_row("  with other widgets (1/s)", who, "mixed_updates_per_s", "")
  stall_row("  with other widgets (ms)", who, "mixed_update_avg_ms", "")
  stall_row("  video only (ms)", who, "video_only_update_avg_ms", "")
}
function last(who, key,    n, a) { n = split(v[who, key], a, " "); return n ? a[n] : "" }
END {
  printf "\n%-26s %12s %12s %9s %8s\n", "median", "quenlark", "mpv", "ratio", "budget"
  row("first frame (ms)", "first_frame_ms", 1, "1.35")
  row("playback CPU (s/5s)", "cpu_s", 1, "1.8")
  row("peak memory (MiB)", "peak_rss_kb", 1 / 1024, "1.2")
  row("shown frames (1/s)", "shown_fps", 1, "")
  ratio_row("2-min clip CPU (s/5s)", "quenlark_long", "mpv_long", "cpu_s", 1, "1.8")
  ratio_row("2-min clip memory (MiB)", "quenlark_long", "mpv_long", "peak_rss_kb", 1 / 1024, "1.2")
  ratio_row("2-min shown frames (1/s)", "quenlark_long", "mpv_long", "shown_fps", 1, "")
  printf "\nthe floor player (bench/FloorPlayer.cpp: one QOpenGLWidget that libmpv draws into, a\ncontrol bar and the two fixed start-up delays; nothing else):\n"
  ratio_row("floor first frame (ms)", "floor", "mpv", "first_frame_ms", 1, "1.35")
  ratio_row("floor playback CPU (s/5s)", "floor", "mpv", "cpu_s", 1, "1.8")
  ratio_row("floor peak memory (MiB)", "floor", "mpv", "peak_rss_kb", 1 / 1024, "1.2")
  ratio_row("player/floor first frame", "quenlark", "floor", "first_frame_ms", 1, "")
  ratio_row("player/floor CPU", "quenlark", "floor", "cpu_s", 1, "")
  ratio_row("player/floor memory (MiB)", "quenlark", "floor", "peak_rss_kb", 1 / 1024, "")
  printf "\n"
  stall_row("GUI stall max (ms)", "stall", "stall_max_ms", 25)
  stall_row("GUI stall p99 (ms)", "stall", "stall_p99_ms", 16)
  stall_row("video paints (1/s)", "stall", "video_paints_per_s", "")
  stall_row("GUI thread CPU (ms/s)", "stall", "gui_cpu_ms_per_s", "")
  stall_row("compositions (1/s)", "stall", "compositions_per_s", "")
  stall_row("video paint avg (ms)", "stall", "video_paint_avg_ms", "")
  stall_row("composition avg (ms)", "stall", "window_update_avg_ms", "")
  update_kind_rows("stall")
  stall_row("libmpv drops (5 s)", "stall", "vo_drops", "")
  stall_row("libmpv late frames (5 s)", "stall", "vo_delayed", "")
  stall_row("|A/V offset| mean (ms)", "stall", "avsync_mean_ms", "")
  stall_row("2-min GUI stall max (ms)", "stall_long", "stall_max_ms", 25)
  stall_row("2-min GUI stall p99 (ms)", "stall_long", "stall_p99_ms", 16)
  stall_row("2-min compositions (1/s)", "stall_long", "compositions_per_s", "")
  stall_row("2-min GUI thread CPU (ms/s)", "stall_long", "gui_cpu_ms_per_s", "")
  stall_row("after music, GUI CPU (ms/s)", "stall_music", "gui_cpu_ms_per_s", "")
  update_kind_rows("stall_long")
  stall_row("floor GUI stall max (ms)", "floor_stall", "stall_max_ms", 25)
  stall_row("floor GUI stall p99 (ms)", "floor_stall", "stall_p99_ms", 16)
  stall_row("floor composition avg (ms)", "floor_stall", "window_update_avg_ms", "")
  stall_row("floor 2-min stall max (ms)", "floor_stall_long", "stall_max_ms", 25)
  stall_row("floor 2-min stall p99 (ms)", "floor_stall_long", "stall_p99_ms", 16)
  stall_row("keyring stall max (ms)", "secrets", "keyring_stall_max_ms", 16)
  stall_row("secret file stall (ms)", "secrets", "file_stall_max_ms", 16)
  stall_row("keyring busy max (ms)", "secrets", "keyring_busy_max_ms", "")
  stall_row("keyring ops (1/s)", "secrets", "keyring_ops_per_s", "")
  stall_row("surface ready (ms)", "surface", "surface_ready_ms", 1000)
  stall_row("surface ready max (ms)", "surface", "surface_ready_max_ms", "")
  stall_row("D-Bus work max (ms)", "mpris", "event_cpu_max_ms", 16)
  stall_row("D-Bus stall max (ms)", "mpris", "stall_max_ms", "")
  stall_row("D-Bus attach (ms)", "mpris", "initialize_ms", "")
  stall_row("D-Bus calls answered", "mpris", "calls_answered", "")
  printf "\nrepaints per second in steady playback (last run):\n"
  printf "  20 s clip:  %s\n", last("stall", "paints_per_s")
  printf "  2-min clip: %s\n", last("stall_long", "paints_per_s")

  # Steps in the order of their median times.
  n = 0
  for (key in tkeys) { n++; steps[n] = key; at[n] = median(v["timeline", key]) + 0 }
  for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++)
    if (at[j] < at[i]) { t = at[i]; at[i] = at[j]; at[j] = t; t = steps[i]; steps[i] = steps[j]; steps[j] = t }
  printf "\nfirst-frame timeline, %d runs (median ms since the process was spawned; step to step):\n", \
         split(v["timeline", "main"], runs_seen, " ")
  prev = 0
  for (k = 1; k <= n; k++) {
    printf "  %-26s %8.1f %+8.1f\n", steps[k], at[k], at[k] - prev
    prev = at[k]
  }
}' "$results"
run_catalogue
run_equalizer
run_tuning
run_library
run_online
run_webpages
run_subtitles
run_chapters
run_lyrics
run_music
run_songstart
run_cloud
run_settings
run_recorder
run_speech
run_network
run_webdav_large
run_close
run_toolpanel
run_upscale
run_tagging
run_queue
run_subevent
run_longname
echo
echo "[bench] raw figures: $results"
exit 0
