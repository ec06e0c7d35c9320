#!/usr/bin/env bash
# Under a real window manager: the first window sits inside the work area with its title bar on
# screen, and frame resizes, maximising and drags of the corner grip keep the window square and
# whole (INSTALL and the help line in view). A desktop that asks for 150 % through Xft.dpi gets
# the window drawn 1.5 times as large. Set QM_E2E_KEEP to a folder to keep the screenshots.
#   bash window_manager.sh <path-to-qm_installer>
set -euo pipefail
app=${1:?usage: window_manager.sh <path-to-qm_installer>}
name=window_manager
screen_size=1280x1024
source "$(dirname "$0")/lib/session.bash"

readable_side=500

# The content area on the screen: x y width height.
client_geometry() {
    xwininfo -id "$WID" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
                              /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}
# What the frame adds: left right top bottom.
frame_extents() { xprop -id "$WID" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g'; }
# What the window manager leaves to windows: x y width height.
work_area() { xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | cut -d ' ' -f 1-4; }

# Waits until the window has kept one geometry for a moment.
settle() {
    local last="" now steady=0
    for _ in $(seq 60); do
        sleep 0.25
        now=$(client_geometry)
        if [ "$now" = "$last" ]; then steady=$((steady + 1)); else steady=0; fi
        [ "$steady" -ge 2 ] && return 0
        last=$now
    done
    fail "the window keeps changing its geometry ($now)"
}

# Runs a command that resizes the window and waits for the outcome: a change, then calm. (A
# window that snaps back to the size it had shows no change; the wait then ends by itself.)
resize_with() {
    local before
    before=$(client_geometry)
    "$@"
    for _ in $(seq 20); do
        [ "$(client_geometry)" != "$before" ] && break
        sleep 0.2
    done
    settle
}

measure() {
    read -r x y w h < <(client_geometry)
    read -r fl fr ft fb < <(frame_extents)
    read -r ax ay aw ah < <(work_area)
}

# Takes pictures of the window until the count a command prints from one exceeds a threshold,
# running a step before each (the window may repaint a moment after it took its new size).
#   shows_enough NAME MIN STEP COUNT-COMMAND
shows_enough() {
    local picture=$1 least=$2 step=$3 s
    shift 3
    for _ in $(seq 20); do
        $step
        s=$(shot "$picture")
        (( $("$@" "$s") > least )) && return 0
        sleep 0.25
    done
    return 1
}
hover_eula() { xdotool mousemove --window "$WID" $((w * 12 / 100 + RANDOM % 5)) $((w * 76 / 100)); sleep 0.1; }
count_install_face() { count_near "$1" "$box" '#5E5C5C'; }
help_line_width() { drawn_width "$1" "$box"; }

# Square, frame within the work area, and INSTALL and the help line drawn inside the window.
check_whole() {
    local what=$1 box
    settle   # a busy machine may deliver the last configure late: measure the size that stays
    measure
    [ "$w" = "$h" ] || fail "$what: the window is ${w}x$h, not square"
    (( x - fl >= ax && y - ft >= ay && x + w + fr <= ax + aw && y + h + fb <= ay + ah )) \
        || fail "$what: the frame at $((x - fl)),$((y - ft)) size $((w + fl + fr))x$((h + ft + fb)) leaves the work area $ax,$ay ${aw}x$ah"

    # INSTALL: 86, 73.5, 10, 10 in hundredths of the width, its face grey on the dark ground.
    xdotool mousemove 0 0
    box=$(awk -v w="$w" 'BEGIN { printf "%dx%d+%d+%d", w * 0.08, w * 0.08, w * 0.87, w * 0.745 }')
    shows_enough "$what.png" $(( (w * w * 64 / 10000) / 5 )) true count_install_face \
        || fail "$what: INSTALL is not drawn in $box"

    # The help line (4, 90, 92, 3) explains the button under the pointer (EULA); the pointer
    # moves a little at each look so that the window hears of it again.
    box=$(awk -v w="$w" 'BEGIN { printf "%dx%d+%d+%d", w * 0.92, w * 0.03, w * 0.04, w * 0.90 }')
    shows_enough "$what-help.png" $((w / 4)) hover_eula help_line_width || fail "$what: no help line in $box"
    xdotool mousemove 0 0
}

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

# Maximised, the window becomes a larger square (the largest the work area holds, unless the
# window manager's own restore of the earlier size comes last).
measure; before=$w
resize_with wmctrl -i -r "$WID" -b add,maximized_vert,maximized_horz
measure
(( w > before )) || fail "maximising left the window at ${w}x$h"
check_whole maximised

measure; before=$w
drag_grip -200 -150
expect_side "grip drag inwards" $((before - 150))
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

echo "window_manager: ok"
