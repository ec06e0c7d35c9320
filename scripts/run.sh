#!/usr/bin/env bash
# Starts the installer, or says plainly why it cannot: scripts/run.sh [path/to/qm_installer]
set -eu
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
app=${1:-$root/build/qm_installer}

if [ ! -x "$app" ]; then
    echo "No installer at $app: build it first with" >&2
    echo "  cmake -S $root -B $root/build && cmake --build $root/build" >&2
    exit 1
fi

# The window is an X11 window; a Wayland desktop runs it through XWayland, which sets DISPLAY.
if [ -z "${DISPLAY:-}" ]; then
    echo "qm_installer needs an X11 display and no DISPLAY is set." >&2
    echo "On a machine without one, try: xvfb-run -a $app" >&2
    exit 1
fi

exec "$app"
