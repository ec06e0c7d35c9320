#!/usr/bin/env bash
# Starts the installer in a private X server, framed by a window manager, with a throw-away
# home folder and saves a screenshot of its window:
#   scripts/screenshot.sh [output.png] [path-to-qm_installer]
# QM_ACTIONS may hold shell commands run before the picture is taken, with the helpers of
# tests/e2e/lib/session.bash (e.g. QM_ACTIONS='click format vst3'); the picture is taken once
# the window keeps still after them. QM_HOME a prepared home.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-screenshot.png}")
app=${2:-$root/build/qm_installer}
name=screenshot
source "$root/tests/e2e/lib/session.bash"
[ -n "${QM_HOME:-}" ] && home=$QM_HOME

# Two pictures in a row show the same pixels.
still() {
    local now
    now=$(import -window "$WID" -depth 8 rgb:- | md5sum)
    [ "$now" = "${last_picture:-}" ] && return 0
    last_picture=$now
    return 1
}

start_app
if [ -n "${QM_ACTIONS:-}" ]; then eval "$QM_ACTIONS"; wait_for "the window to keep still" still; fi
import -window "$WID" "$out"
stop_app
echo "$out"
