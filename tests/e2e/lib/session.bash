# Shared by the end-to-end scripts: a private Xvfb, the installer started with a temporary home,
# clicks on the screen's controls by name (lib/layout.bash), waits for what can be seen, and
# screenshot checks. Source it after setting `app` and `name`.
source "$(dirname "${BASH_SOURCE[0]}")/layout.bash"

fail() { echo "$name: $*" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/wait.bash"

work=$(mktemp -d)
home=$work/home
shots=${QM_E2E_KEEP:-$work}
mkdir -p "$home" "$shots"
app_pid=""

wm_pid=""
nested_pid=""

# The window manager runs in a process group of its own (xfwm4 under its D-Bus session, below),
# so that ending it ends all it started. A child that has ended stays a zombie until waited for.
running() { local state; state=$(ps -o stat= -p "$1" 2>/dev/null) && [ "${state:0:1}" != Z ]; }
stop_wm() {
    [ -n "$wm_pid" ] || return 0
    kill -- "-$wm_pid" 2>/dev/null || kill "$wm_pid" 2>/dev/null || true
    for _ in $(seq 50); do running "$wm_pid" || break; sleep 0.1; done
    kill -KILL -- "-$wm_pid" 2>/dev/null || true
    wait "$wm_pid" 2>/dev/null || true
    wm_pid=""
}

# Xvfb picks a free display number itself and reports it. A script may set `screen_size`.
Xvfb -displayfd 3 -screen 0 "${screen_size:-1024x768}x24" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
    stop_wm
    if [ -n "$nested_pid" ]; then kill "$nested_pid" 2>/dev/null || true; fi
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
wait_for "Xvfb to name its display" test -s "$work/display"
export DISPLAY=:$(head -n 1 "$work/display")
wait_for "the X server $DISPLAY to answer" eval 'xdpyinfo >/dev/null 2>&1'

# A script may set `monitors` to their sizes, left to right ("1280x1024 1280x1024"). Xvfb puts
# every screen of its own at the origin, so the monitors come from a nested Xephyr with
# Xinerama, which places its screens side by side, shown on the Xvfb (`screen_size` their sum).
if [ -n "${monitors:-}" ]; then
    nested_screens=()
    for m in $monitors; do nested_screens+=(-screen "$m"); done
    Xephyr -displayfd 3 +xinerama "${nested_screens[@]}" -nolisten tcp 3>"$work/nested" >/dev/null 2>&1 &
    nested_pid=$!
    wait_for "Xephyr to name its display" test -s "$work/nested"
    export DISPLAY=:$(head -n 1 "$work/nested")
    wait_for "the nested X server $DISPLAY to answer" eval 'xdpyinfo >/dev/null 2>&1'
fi

# A real window manager frames the window, as on a desktop: title bar, maximise, resizing.
# A script may set `wm` to one of those below, or to "none"; openbox unless it does. Each keeps
# its own files (and what it says) in the throw-away folder. A window that appears before the
# window manager manages windows is placed by its own rules instead of where the program asks,
# so the session waits for what every one of them sets on the root window as it starts: the
# supporting window check and (all but i3, which has none) the work area; xfwm4 publishes the
# work area first, the others both at once. Which window is active is no sign: some name none
# while the desktop is empty. On a busy machine a window manager may lose the race for the new
# server: it is ended, with whatever it started, before the next try.
wm=${wm:-openbox}
mkdir -p "$work/wm"
cat > "$work/wm/i3.conf" <<'I3'
# i3 config file (v4)
font pango:monospace 8
focus_follows_mouse no
I3
[ "$wm" = i3-floating ] && echo 'for_window [all] floating enable' >> "$work/wm/i3.conf"
wm_ready() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || return 1
    case "$wm" in
        i3|i3-floating) return 0 ;;
        *) xprop -root _NET_WORKAREA 2>/dev/null | grep -q CARDINAL ;;
    esac
}
# Sets `wm_command` to the command line that starts the window manager.
wm_command() {
    case "$wm" in
        openbox) wm_command=(openbox --sm-disable) ;;
        xfwm4) wm_command=(dbus-run-session -- xfwm4 --compositor=off --sm-client-disable) ;;
        fluxbox) wm_command=(fluxbox) ;;
        icewm) wm_command=(icewm) ;;
        i3|i3-floating) wm_command=(i3 -c "$work/wm/i3.conf") ;;
        *) fail "unknown window manager $wm" ;;
    esac
}
if [ "$wm" != none ]; then
    wm_command
    for _ in 1 2 3; do
        HOME=$work/wm XDG_CONFIG_HOME=$work/wm XDG_CACHE_HOME=$work/wm setsid "${wm_command[@]}" >>"$work/wm/log" 2>&1 &
        wm_pid=$!
        for _ in $(seq 200); do
            wm_ready && break
            kill -0 "$wm_pid" 2>/dev/null || break
            sleep 0.1
        done
        wm_ready && break
        stop_wm
    done
    wm_ready || fail "the window manager $wm did not start: $(tail -n 3 "$work/wm/log" 2>/dev/null)"
fi

find_window() { xdotool search --onlyvisible --name '^qm_installer$' 2>/dev/null | head -n 1 || true; }

# The window once JUCE has given it its size (600 × 600, larger on a scaled desktop): a slow
# (sanitized) build shows a small first window for a while before it is sized or replaced.
find_sized_window() {
    local id
    for id in $(xdotool search --onlyvisible --name '^qm_installer$' 2>/dev/null); do
        if xdotool getwindowgeometry "$id" 2>/dev/null \
               | grep -Eq 'Geometry: ([5-9][0-9]{2}|[0-9]{4})x([5-9][0-9]{2}|[0-9]{4})$'; then
            echo "$id"
            return
        fi
    done
}

# start_app [COMMAND...]: the installer, run through COMMAND when one is given (strace, say).
# Returns once its window has its size and shows the screen.
start_app() {
    HOME=$home "$@" "$app" &
    app_pid=$!
    WID=""
    wait_for "the window to appear with its size and its screen painted" window_ready
}

# Sets WID to the installer's window once it is the only one, has its size, is painted and, under
# a window manager, is the active window (a click that comes while the window manager still
# takes the window in hand may be lost): JUCE may replace the first window while it starts up,
# and on a busy machine (other tests syncing thousands of files) the first paint can come many
# seconds after the window is mapped.
window_ready() {
    kill -0 "$app_pid" 2>/dev/null || fail "the installer ended before its window appeared"
    WID=$(find_sized_window)
    [ -n "$WID" ] && [ "$(find_window)" = "$WID" ] && painted && active
}

# The window manager has made it the active window (there is none without one).
active() {
    [ "$wm" = none ] || xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | grep -Eq "# $(printf '0x%x' "$WID")(,|\$)"
}

# The screen's blue top band is drawn (at the top of the screen square, which a tiling window
# manager may centre in a window wider or taller than square).
painted() {
    local x y colour
    read -r x y < <(target top_band 2>/dev/null) || return 1
    colour=$(import -window "$WID" png:- 2>/dev/null | convert - -format "%[hex:p{$x,$y}]" info: 2>/dev/null) || return 1
    case "$colour" in 0094D8*) return 0 ;; *) return 1 ;; esac
}

# Moves the pointer over the screen's title, where nothing answers it.
away() {
    local x y
    read -r x y _ < <(pixels_in $(window_size) 50 12 0 0)
    xdotool mousemove --sync --window "$WID" "$x" "$y"
}

stop_app() {
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}

# Width of what is drawn in the W×H+X+Y region (the dark background trimmed away).
drawn_width() { convert "$1" -crop "$2" +repage -fuzz 20% -trim -format '%w' info:; }

# Number of pixels in the W×H+X+Y region within a few percent of a colour.
count_near() {
    convert "$1" -crop "$2" +repage -fuzz 6% -fill black +opaque "$3" -fill white -opaque "$3" \
        -format '%[fx:round(mean*w*h)]' info:
}

shot() { import -window "$WID" "$shots/$1"; echo "$shots/$1"; }

# shows PICTURE COLOUR SHARE REGION: a new picture of the window (kept as PICTURE) has pixels
# near COLOUR in the W×H+X+Y region: "all" of them, "none", or more than a SHARE such as 1/3.
shows() {
    local colour=$2 share=$3 region=$4 count rest total
    count=$(count_near "$(shot "$1")" "$region" "$colour") || return 1
    rest=${region#*x}
    total=$(( ${region%%x*} * ${rest%%+*} ))
    case "$share" in
        all)  [ "$count" -eq "$total" ] ;;
        none) [ "$count" -eq 0 ] ;;
        *)    [ $(( count * ${share#*/} )) -gt $(( total * ${share%/*} )) ] ;;
    esac
}

