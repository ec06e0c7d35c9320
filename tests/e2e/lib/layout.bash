# Where the screen's controls are in the window, computed as the program lays them out: the
# screen is the largest square the window holds, centred in it, and every rectangle is given in
# units of one hundredth of the square's side, each of x, y, width and height rounded to the
# nearest pixel (a half to the even neighbour). ScreenLayoutTest holds this table to the
# screen's own layout. Sourced by lib/session.bash; the pure functions need no X server.

# units_of TARGET [WHICH]: the target's rectangle in units (x y width height).
#   install, select_all, help_line, top_band (the blue band), outcome (where SUCCESS! and a
#   failure are drawn), install_word (the line of the word under INSTALL), close (an open
#   panel's "X"),
#   format vst3|clap|lv2, extra eula|manual|website|support|settings|changes
units_of() {
    local i
    case "$1" in
        install)      echo 86 73.5 10 10 ;;
        install_word) echo 84 84 14 3 ;;    # its line: INSTALL moved down 3.5, 2 wider each side
        select_all)   echo 77 22 19 5 ;;
        help_line)    echo 4 90 92 3 ;;
        top_band)     echo 0 0 100 1 ;;
        outcome)      echo 4 28 92 38 ;;
        close)        echo 88 1.5 8 8 ;;
        format)
            case "$2" in
                vst3) echo 4 30 45 10 ;;
                clap) echo 51 30 45 10 ;;
                lv2)  echo 4 42 45 10 ;;
                *) echo "units_of: no format '$2'" >&2; return 2 ;;
            esac ;;
        extra)
            # Three columns of two, filled column by column.
            i=$(index_of "$2" eula manual website support settings changes) \
                || { echo "units_of: no extras button '$2'" >&2; return 2; }
            echo $((4 + i / 2 * 17)) $((74 + i % 2 * 5)) 16 4 ;;
        *) echo "units_of: no target '$1'" >&2; return 2 ;;
    esac
}

index_of() {
    local wanted=$1 i=0 name
    shift
    for name in "$@"; do
        [ "$name" = "$wanted" ] && { echo "$i"; return 0; }
        i=$((i + 1))
    done
    return 1
}

# screen_square_in WIDTH HEIGHT: the screen inside a window of that size (x y side).
screen_square_in() {
    local side=$(( $1 < $2 ? $1 : $2 ))
    echo $(( ($1 - side) / 2 )) $(( ($2 - side) / 2 )) "$side"
}

# pixels_in WIDTH HEIGHT X Y W H: a rectangle in units as window pixels (x y width height).
pixels_in() {
    local sx sy side
    read -r sx sy side < <(screen_square_in "$1" "$2")
    awk -v sx="$sx" -v sy="$sy" -v u="$(awk -v s="$side" 'BEGIN { print 0.01 * s }')" \
        -v x="$3" -v y="$4" -v w="$5" -v h="$6" \
        'BEGIN { printf "%.0f %.0f %.0f %.0f\n", sx + x * u, sy + y * u, w * u, h * u }'
}

# rect_in WIDTH HEIGHT TARGET [WHICH]: the target in a window of that size, in pixels.
rect_in() {
    local width=$1 height=$2 units
    shift 2
    units=$(units_of "$@") || return
    # shellcheck disable=SC2086
    pixels_in "$width" "$height" $units
}

# The window's size now (width height).
window_size() {
    xdotool getwindowgeometry "$WID" | awk '/Geometry:/ { split ($2, g, "x"); print g[1], g[2] }'
}

# rect TARGET [WHICH]: the target in the window as it is now (x y width height).
rect() { rect_in $(window_size) "$@"; }

# target TARGET [WHICH]: the target's centre, window-relative (x y).
target() {
    local x y w h
    read -r x y w h < <(rect "$@")
    echo $((x + w / 2)) $((y + h / 2))
}

# box X Y W H: a rectangle in units as ImageMagick's WxH+X+Y, for pictures of the window.
box() {
    local x y w h
    read -r x y w h < <(pixels_in $(window_size) "$@")
    echo "${w}x$h+$x+$y"
}

# region TARGET [WHICH]: the target's rectangle as WxH+X+Y.
region() {
    local units
    units=$(units_of "$@") || return
    # shellcheck disable=SC2086
    box $units
}

# point_at TARGET [WHICH]: moves the pointer over the target, and waits until it is there.
point_at() {
    local x y
    read -r x y < <(target "$@")
    xdotool mousemove --sync --window "$WID" "$x" "$y"
}

# click TARGET [WHICH]: a click on the target. The caller waits for what the click does.
# A press right after the pointer's arrival was lost six times in ten on a busy machine without a
# window manager, and none in eight with this pause; no sign of the window's that the arrival
# has been taken in could be waited for in every window manager (none showed in an i3 tile).
click() { point_at "$@"; sleep 0.2; xdotool click 1; }
