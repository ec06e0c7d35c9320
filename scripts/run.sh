#!/usr/bin/env bash
# Starts the installer, or says plainly why it cannot.
set -eu
app=${1:-build/qm_installer}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "qm_installer needs a graphical desktop: no DISPLAY is set." >&2
    echo "On a machine without one, try: xvfb-run -a $app" >&2
    exit 1
fi
exec "$app"
