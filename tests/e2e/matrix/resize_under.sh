#!/usr/bin/env bash
# One desktop of the window-manager table (tests/CMakeLists.txt): the same requests from another
# program under each window manager, and with none. Fast series of huge, tiny and odd sizes end
# in a square that is whole on the screen; maximised and full screen keep the screen a centred
# square on its own background, and un-maximised the window is back at its size. A window moved
# onto a monitor too small for it re-fits that monitor. A tiling window manager gets a centred square in the tile, however small, and
# INSTALL in it installs. Set QM_E2E_KEEP to a folder to keep the screenshots.
#   bash resize_under.sh <path-to-qm_installer> <openbox|xfwm4|fluxbox|icewm|i3|i3-floating|none>
set -euo pipefail
app=${1:?usage: resize_under.sh <path-to-qm_installer> <window manager>}
wm=${2:?usage: resize_under.sh <path-to-qm_installer> <window manager>}
name="wm.$wm"
screen_size=1280x1024
e2e=$(dirname "$0")/..
source "$e2e/lib/session.bash"
source "$e2e/lib/geometry.bash"

# answered_within SECONDS "W H": asks for that size, and fails unless the window is a readable
# square other than before, within the work area, within the time.
answered_within() {
    local limit_ms=$(( $1 * 1000 )) before start elapsed
    measure
    before=$(client_geometry)
    start=$(date +%s%3N)
    # shellcheck disable=SC2086
    xdotool windowsize "$WID" $2
    while :; do
        elapsed=$(( $(date +%s%3N) - start ))
        read -r x y w h < <(client_geometry)
        [ "$x $y $w $h" != "$before" ] && [ "$w" = "$h" ] && (( w >= 500 && w <= aw && h <= ah )) && break
        (( elapsed < limit_ms )) || fail "asked for ${2/ /x}, the window was ${w}x$h after $elapsed ms"
        sleep 0.05
    done
    echo "$name: ${2/ /x} answered with ${w}x$h in $elapsed ms"
}

fullscreen() { xprop -id "$WID" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN; }

series() {
    local step
    for step in "$@"; do
        # shellcheck disable=SC2086
        xdotool windowsize "$WID" $step
        sleep 0.3
    done
}

#===============================================================================
start_app
settle

case "$wm" in
    i3)
        # Four windows stacked in one column: a wide, low tile.
        i3-msg -q layout splitv >/dev/null 2>&1 || true
        for n in 1 2 3; do xmessage -name "filler$n" "filler $n" & done
        wait_for "i3 to stack four windows in the column" eval 'measure; (( h < 400 ))'
        settle
        measure
        (( h < 400 )) || fail "four stacked windows left the tile ${w}x$h"
        check_background tile
        check_install_drawn tile

        # The screen scaled into the tile: a click on VST3, then on INSTALL, installs.
        click format vst3
        click install
        wait_for "a click on INSTALL in a ${w}x$h tile to install" test -d "$home/.vst3/QM-505.vst3"
        [ -d "$home/.vst3/QM-505.vst3" ] || fail "a click on INSTALL in a ${w}x$h tile did not install"
        ;;
    *)
        check_whole first

        # Each request is answered with a square within moments, whatever came before it (a
        # huge size once held the next answers up for many seconds).
        for size in "10000 10000" "1 1" "800 600" "601 599"; do
            answered_within 2 "$size"
            sleep 1
        done

        # Another program's requests, one after another before the window manager is done.
        resize_with series "10000 10000" "1 1"
        check_whole huge-then-tiny
        resize_with series "800 600"
        check_whole 800x600
        resize_with series "777 333" "333 777" "1000 10" "10 1000"
        check_whole odd-series

        # Moved (partly) off the screen, then asked for a size that fits: that size, back on it.
        resize_with xdotool windowmove "$WID" 1500 700
        resize_with xdotool windowsize "$WID" 700 700
        check_whole off-screen-700
        [ "$w" = 700 ] || fail "off-screen-700: a request for 700x700 from off the screen gave ${w}x$h"

        if [ "$wm" != none ] && [ "$wm" != i3-floating ]; then
            # Maximised and back: the window manager gives back the size and place it had.
            resize_with xdotool windowsize "$WID" 600 600
            check_whole before-maximise
            before=$(client_geometry)
            resize_with wmctrl -i -r "$WID" -b add,maximized_vert,maximized_horz
            check_maximised maximised
            resize_with wmctrl -i -r "$WID" -b remove,maximized_vert,maximized_horz
            [ "$(client_geometry)" = "$before" ] \
                || fail "un-maximised, the window is at $(client_geometry), not back at $before"
            check_whole unmaximised

            wmctrl -i -r "$WID" -b add,fullscreen
            wait_for "the window manager to make the window full screen" fullscreen; settle; measure
            (( w != h )) || fail "full screen gave a square ${w}x$h"
            check_background fullscreen
            check_install_drawn fullscreen
            wmctrl -i -r "$WID" -b remove,fullscreen
            wait_for "the window manager to end full screen" eval '! fullscreen'
            check_whole after-fullscreen
        fi

        # The screen declared as two monitors, a tall one on the left and a short one beside
        # it: a window almost as wide as the tall one, moved onto the short one, re-fits that
        # monitor once the move ends (it hung off its bottom edge).
        xrandr --setmonitor tall 600/159x1024/271+0+0 screen >/dev/null
        xrandr --setmonitor short 680/180x560/148+600+0 none >/dev/null
        wait_for "the X server to list two monitors" eval '[ "$(xdpyinfo -ext XINERAMA | grep -c "head #")" = 2 ]'
        resize_with xdotool windowmove "$WID" 0 0
        resize_with xdotool windowsize "$WID" 590 590
        check_whole tall-monitor
        (( x + w + fr <= 600 )) || fail "tall-monitor: the frame reaches x = $((x + w + fr)), past the tall monitor"
        tall_side=$w
        resize_with xdotool windowmove "$WID" 610 0
        check_whole short-monitor
        (( x - fl >= 600 && y + h + fb <= 560 && w < tall_side )) \
            || fail "short-monitor: moved there, the frame at $((x - fl)),$((y - ft)) size $((w + fl + fr))x$((h + ft + fb)) is not within the monitor at 600,0 680x560"
        echo "$name: ${tall_side}x$tall_side on the tall monitor, moved onto the short one: ${w}x$h"
        ;;
esac
stop_app
echo "$name: ok"
