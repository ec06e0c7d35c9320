# Where the window is and what surrounds it, for the scripts that check its geometry. Source it
# after lib/session.bash.

# The content area on the screen: x y width height.
client_geometry() {
    xwininfo -id "$WID" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
                              /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}
# What the frame adds: left right top bottom (nothing without a frame).
frame_extents() {
    xprop -id "$WID" _NET_FRAME_EXTENTS 2>/dev/null | grep -q CARDINAL \
        && xprop -id "$WID" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g' || echo 0 0 0 0
}
# What the window manager leaves to windows: x y width height (the whole screen where it says
# nothing).
work_area() {
    xprop -root _NET_WORKAREA 2>/dev/null | grep -q CARDINAL \
        && xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | cut -d ' ' -f 1-4 \
        || xdpyinfo | awk '/dimensions:/ { split ($2, d, "x"); print 0, 0, d[1], d[2] }'
}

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
hover_eula() { local px py; read -r px py < <(target extra eula); xdotool mousemove --sync --window "$WID" $((px + RANDOM % 5)) "$py"; }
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
    box=$(box 87 74.5 8 8)
    shows_enough "$what.png" $(( (w * w * 64 / 10000) / 5 )) true count_install_face \
        || fail "$what: INSTALL is not drawn in $box"

    # The help line (4, 90, 92, 3) explains the button under the pointer (EULA); the pointer
    # moves a little at each look so that the window hears of it again.
    box=$(region help_line)
    shows_enough "$what-help.png" $((w / 4)) hover_eula help_line_width || fail "$what: no help line in $box"
    xdotool mousemove 0 0
}

# The screen inside the window: the largest square it holds, centred (x y side, window-relative).
screen_square() {
    local side=$(( w < h ? w : h ))
    echo $(( (w - side) / 2 )) $(( (h - side) / 2 )) "$side"
}

# The band left and right of (or above and below) the square shows the screen's background,
# once the window has painted its new size (a slow build takes a while over a whole screen).
check_background() {
    local what=$1 s colour
    read -r sx sy side < <(screen_square)
    (( sx > 4 || sy > 4 )) || return 0
    for _ in $(seq 20); do
        s=$(shot "$what-background.png")
        if (( sx > 4 )); then colour=$(convert "$s" -format '%[hex:p{2,'$((h / 2))'}]' info:)
        else colour=$(convert "$s" -format '%[hex:p{'$((w / 2))',2}]' info:); fi
        case "$colour" in 111111*) return 0 ;; esac
        sleep 0.25
    done
    fail "$what: beside the screen the window shows #$colour, not the background"
}

# INSTALL (86, 73.5, 10, 10 in hundredths of the screen square) is drawn.
check_install_drawn() {
    local what=$1 box
    read -r sx sy side < <(screen_square)
    box=$(box 87 74.5 8 8)
    xdotool mousemove 0 0
    shows_enough "$what-install.png" $(( (side * side * 64 / 10000) / 5 )) true count_install_face \
        || fail "$what: INSTALL is not drawn in $box"
}

# Maximised: the window fills the work area (or as much of it as the window manager gives), and
# the screen inside is the largest square the work area holds, centred on its own background,
# with INSTALL drawn. (A window manager may put a maximised window's borders off the screen.)
check_maximised() {
    local what=$1 side room
    settle
    measure
    side=$(( w < h ? w : h ))
    room=$(( aw - fl - fr < ah - ft - fb ? aw - fl - fr : ah - ft - fb ))
    (( x >= ax && y >= ay && x + w <= ax + aw && y + h <= ay + ah )) \
        || fail "$what: the window at $x,$y size ${w}x$h leaves the work area $ax,$ay ${aw}x$ah"
    (( side >= room - 2 )) || fail "$what: maximised, the screen is ${side}x$side, not the largest square ($room)"
    check_background "$what"
    check_install_drawn "$what"
}
