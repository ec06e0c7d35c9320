#!/usr/bin/env bash
# Starts the installer in a private X server, framed by a window manager, with a throw-away
# home folder and saves a screenshot of its window:
#   scripts/screenshot.sh [output.png] [path-to-qm_installer]
# QM_ACTIONS may hold shell commands run before the picture is taken, with the helpers of
# tests/e2e/lib/session.bash (e.g. QM_ACTIONS='click_at 159 210'); QM_HOME a prepared home.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-screenshot.png}")
app=${2:-$root/build/qm_installer}
name=screenshot
source "$root/tests/e2e/lib/session.bash"
[ -n "${QM_HOME:-}" ] && home=$QM_HOME

start_app
if [ -n "${QM_ACTIONS:-}" ]; then eval "$QM_ACTIONS"; sleep 0.3; fi
import -window "$WID" "$out"
stop_app
echo "$out"
