#!/usr/bin/env bash
# Installs what is missing, builds, and starts the player with the given files.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh" "$root/build"
exec "$root/build/quenlark" "$@"
