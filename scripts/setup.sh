#!/usr/bin/env bash
# Shared set-up for run.sh and test.sh: installs the Debian packages that are
# missing (and nothing when all are present), then configures and builds.
# Usage: scripts/setup.sh [BUILD_DIR] [extra cmake args...]
# (extra cmake args apply when BUILD_DIR is first configured; QUENLARK_TARGET
# names one target to build instead of the default one)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake ninja-build ccache pkg-config lld
  qt6-base-dev libqt6opengl6-dev libqt6sql6-sqlite libqt6svg6
  libmpv-dev ffmpeg libxcb1-dev
  # Finds the code page of subtitles and lyrics that are not Unicode.
  libuchardet-dev
  # libmpv's web-video hook runs it; the web-video test plays through it.
  yt-dlp
  # The screen recorder test records a private sound server's null output.
  pulseaudio
  xvfb xauth dbus-daemon libgl1-mesa-dri playerctl
  fonts-noto-cjk fonts-noto-color-emoji fonts-dejavu-core
  # The subtitle font list asks fontconfig which fonts draw letters; its
  # test checks that the symbol fonts desktops get with Ghostscript
  # (D050000L, Standard Symbols PS) are left out.
  libfontconfig-dev fonts-urw-base35
  qt6-translations-l10n
  # The advanced audio page's tests run real LV2 and LADSPA plug-ins.
  swh-lv2 swh-plugins
  # Secrets: QtKeychain loads libsecret at run time; gnome-keyring is the
  # Secret Service the tests start on their private bus.
  qtkeychain-qt6-dev libsecret-1-0 gnome-keyring
  # The streaming page's embedded browser (optional at build time).
  qt6-webengine-dev
  # Speech-to-text without faster-whisper; the speech tests speak with espeak-ng.
  python3-pocketsphinx pocketsphinx-en-us espeak-ng
  # SMB shares are read through libsmbclient; the network page's tests start
  # a private Samba server and a WebDAV server.
  libsmbclient-dev samba rclone
)

"$root/scripts/ensure-packages.sh" setup "${packages[@]}"

build="${1:-$root/build}"
shift || true

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# A fresh clone's headers are all brand new, which ccache would otherwise
# refuse to cache; base_dir keeps hits across clone paths. Sources compiled
# with a precompiled header are cached only when ccache may trust the
# header's macros and time stamps (the header holds only Qt's own headers).
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-include_file_mtime,include_file_ctime,pch_defines,time_macros}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
# Builds carry debug information, for which ccache also hashes the build
# folder's absolute path: every fresh clone then missed the whole cache. The
# folder only names where a debugger looks for sources.
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
jobs="${QUENLARK_JOBS:-$(nproc)}"
cmake --build "$build" -j "$jobs" ${QUENLARK_TARGET:+--target "$QUENLARK_TARGET"}
