#!/usr/bin/env bash
# Starts the installer in a private X server with a throw-away home folder and saves a
# screenshot of its window: scripts/screenshot.sh [output.png] [app]
# Set QM_HOME to use a prepared home folder, QM_ACTIONS to a shell snippet run (with xdotool)
# before the picture is taken; $WID is the window id.
set -euo pipefail
out=${1:-screenshot.png}
app=${2:-build/qm_installer}
home=${QM_HOME:-$(mktemp -d)}
display=:$((90 + RANDOM % 100))

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $app_pid $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

HOME=$home "$app" &
app_pid=$!

WID=""
for _ in $(seq 100); do
    WID=$(xdotool search --onlyvisible --name '^qm_installer$' 2>/dev/null | head -n 1 || true)
    [ -n "$WID" ] && break
    sleep 0.1
done
[ -n "$WID" ] || { echo "screenshot: the window did not appear" >&2; exit 1; }
sleep 0.5
if [ -n "${QM_ACTIONS:-}" ]; then eval "$QM_ACTIONS"; sleep 0.3; fi
import -window "$WID" "$out"
echo "$out"
