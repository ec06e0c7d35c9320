#!/usr/bin/env bash
# Under a real window manager: the first window sits inside the work area with its title bar on
# screen, and frame resizes and drags of the corner grip keep the window square and whole
# (INSTALL and the help line in view); maximised it holds the largest square, and un-maximised it
# is back at its size. A desktop that asks for 150 % through Xft.dpi gets
# the window drawn 1.5 times as large, one that sets GDK_SCALE=2 twice as large as fits. Set QM_E2E_KEEP to a folder to keep the screenshots.
#   bash window_manager.sh <path-to-qm_installer>
set -euo pipefail
app=${1:?usage: window_manager.sh <path-to-qm_installer>}
name=window_manager
screen_size=1280x1024
source "$(dirname "$0")/lib/session.bash"

readable_side=500

source "$(dirname "$0")/lib/geometry.bash"

# Drags the grip (the window's last 4 hundredths in each direction) by dx dy.
drag_grip() {
    local gx gy
    measure
    gx=$((w - w * 2 / 100)); gy=$((h - h * 2 / 100))
    xdotool mousemove --window "$WID" "$gx" "$gy"; sleep 0.3
    xdotool mousedown 1; sleep 0.2
    xdotool mousemove --window "$WID" -- $((gx + $1 / 2)) $((gy + $2 / 2)); sleep 0.2
    xdotool mousemove --window "$WID" -- $((gx + $1)) $((gy + $2)); sleep 0.2
    xdotool mouseup 1
}

# Waits for the window to become a square of the given side.
expect_side() {
    for _ in $(seq 40); do
        measure
        [ "$w" = "$2" ] && [ "$h" = "$2" ] && { settle; return 0; }
        sleep 0.25
    done
    fail "$1: the window is ${w}x$h, expected $2x$2"
}

#===============================================================================
start_app
settle
measure
[ "$w" = 600 ] && [ "$h" = 600 ] || fail "the first window is ${w}x$h, not 600x600"
(( ft > 0 )) || fail "no title bar: the window manager did not frame the window"
(( y - ft >= ay )) || fail "the first window's title bar is off the screen (its top at $((y - ft)))"
check_whole first

# The frame's own bottom-right corner, dragged far past the screen's corner.
frame_drag() {
    local cx=$((x + w + fr / 2)) cy=$((y + h + fb / 2))
    xdotool mousemove "$cx" "$cy"; sleep 0.3
    xdotool mousedown 1; sleep 0.2
    xdotool mousemove $((cx + 150)) $((cy + 150)); sleep 0.2
    xdotool mousemove $((cx + 2000)) $((cy + 2000)); sleep 0.2
    xdotool mouseup 1
}
measure
resize_with frame_drag
measure
(( w > 600 )) || fail "dragging the frame's corner did not resize the window"
check_whole frame-drag

resize_with xdotool windowsize "$WID" 900 600
check_whole 900x600

resize_with xdotool windowsize "$WID" 600 900
check_whole 600x900

# Maximised, the screen is the largest square the work area holds; un-maximised, the window
# has the size and place it had before.
before=$(client_geometry)
resize_with wmctrl -i -r "$WID" -b add,maximized_vert,maximized_horz
check_maximised maximised
resize_with wmctrl -i -r "$WID" -b remove,maximized_vert,maximized_horz
[ "$(client_geometry)" = "$before" ] || fail "un-maximised, the window is at $(client_geometry), not at $before"
check_whole unmaximised

measure; before=$w
drag_grip -80 -50
expect_side "grip drag inwards" $((before - 50))
check_whole grip-smaller

measure; before=$w
drag_grip 60 20
expect_side "grip drag outwards" $((before + 60))
check_whole grip-larger

drag_grip -2000 -2000
expect_side "grip drag below the readable size" "$readable_side"

drag_grip 3000 3000
measure
room=$(( ax + aw - fr - x < ay + ah - fb - y ? ax + aw - fr - x : ay + ah - fb - y ))
expect_side "grip drag past the screen's edge" "$room"
check_whole grip-to-the-edge
stop_app

# 144 dots per inch asks for 150 %.
xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.antialias:\t1\nXft.dpi:\t144\n')"
start_app
settle
measure
[ "$w" = 900 ] && [ "$h" = 900 ] || fail "at Xft.dpi 144 the first window is ${w}x$h, not 900x900"
(( y - ft >= ay )) || fail "at Xft.dpi 144 the title bar is off the screen"
check_whole xft-dpi-144
stop_app
xprop -root -remove RESOURCE_MANAGER

# GDK_SCALE=2 asks for 200 %: larger than 600, as large as the work area holds with a title bar.
export GDK_SCALE=2
start_app
settle
measure
(( w > 600 )) || fail "with GDK_SCALE=2 the first window is ${w}x$h"
check_whole gdk-scale-2
stop_app
unset GDK_SCALE

echo "window_manager: ok"
