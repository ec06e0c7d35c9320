#!/usr/bin/env bash
# Two monitors side by side under openbox: the window opens centred on the monitor that holds
# the pointer, wholly on it; maximised, its screen is the largest square that monitor holds, and a
# window moved across the seam maximises onto the monitor that holds the most of it. Set
# QM_E2E_KEEP to a folder to keep the screenshots.
#   bash two_monitors.sh <path-to-qm_installer>
set -euo pipefail
app=${1:?usage: two_monitors.sh <path-to-qm_installer>}
name=two_monitors
monitors="1280x1024 1280x1024"
screen_size=2560x1024
source "$(dirname "$0")/lib/session.bash"
source "$(dirname "$0")/lib/geometry.bash"

heads=$(xdpyinfo -ext XINERAMA | grep -c 'head #')
[ "$heads" = 2 ] || fail "the X server shows $heads monitors, not 2"

# The frame wholly on the monitor from x = $2 to $3 (both monitors span the screen's height).
check_on_monitor() {
    measure
    (( x - fl >= $2 && x + w + fr <= $3 )) \
        || fail "$1: the frame from x = $((x - fl)) to $((x + w + fr)) is not wholly on the monitor from $2 to $3"
}

# The window's centre within a few pixels of x = $2 (a frame's sides may differ).
check_centred_at() {
    measure
    local centre=$((x + w / 2))
    (( centre >= $2 - 4 && centre <= $2 + 4 )) || fail "$1: the window's centre is at x = $centre, not $2"
}

maximise() { wmctrl -i -r "$WID" -b add,maximized_vert,maximized_horz; }


#===============================================================================
# The pointer on the right monitor: the window opens there.
xdotool mousemove 1900 500
start_app
settle
check_on_monitor "pointer on the right" 1280 2560
check_centred_at "pointer on the right" 1920
check_whole first-right

resize_with maximise
check_maximised maximised-right
check_on_monitor "maximised on the right" 1280 2560
stop_app

# The pointer on the left monitor: there.
xdotool mousemove 300 500
start_app
settle
check_on_monitor "pointer on the left" 0 1280
check_centred_at "pointer on the left" 640

# Moved across the seam, mostly onto the right monitor, then maximised: on the right one.
resize_with xdotool windowmove "$WID" 900 200
measure
(( x < 1280 && x + w > 1280 )) || fail "the window did not move across the seam (x = $x)"
resize_with maximise
check_maximised maximised-across
check_on_monitor "maximised across the seam" 1280 2560
stop_app
echo "$name: ok"
