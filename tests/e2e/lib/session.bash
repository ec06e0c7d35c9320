# Shared by the end-to-end scripts: a private Xvfb, the installer started with a temporary home,
# window-relative clicks and screenshot checks. Source it after setting `app` and `name`.
work=$(mktemp -d)
home=$work/home
shots=${QM_E2E_KEEP:-$work}
mkdir -p "$home" "$shots"
app_pid=""

wm_pid=""
nested_pid=""

# Xvfb picks a free display number itself and reports it. A script may set `screen_size`.
Xvfb -displayfd 3 -screen 0 "${screen_size:-1024x768}x24" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
    if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; fi
    if [ -n "$nested_pid" ]; then kill "$nested_pid" 2>/dev/null || true; fi
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "$name: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "$name: cannot reach the X server $DISPLAY" >&2; exit 1; }

# A script may set `monitors` to their sizes, left to right ("1280x1024 1280x1024"). Xvfb puts
# every screen of its own at the origin, so the monitors come from a nested Xephyr with
# Xinerama, which places its screens side by side, shown on the Xvfb (`screen_size` their sum).
if [ -n "${monitors:-}" ]; then
    nested_screens=()
    for m in $monitors; do nested_screens+=(-screen "$m"); done
    Xephyr -displayfd 3 +xinerama "${nested_screens[@]}" -nolisten tcp 3>"$work/nested" >/dev/null 2>&1 &
    nested_pid=$!
    for _ in $(seq 50); do [ -s "$work/nested" ] && break; sleep 0.1; done
    [ -s "$work/nested" ] || { echo "$name: Xephyr did not start" >&2; exit 1; }
    export DISPLAY=:$(head -n 1 "$work/nested")
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    xdpyinfo >/dev/null 2>&1 || { echo "$name: cannot reach the nested X server $DISPLAY" >&2; exit 1; }
fi

fail() { echo "$name: $*" >&2; exit 1; }

# A real window manager frames the window, as on a desktop: title bar, maximise, resizing.
# A script may set `wm` to one of those below, or to "none"; openbox unless it does. Each keeps
# its own files (and what it says) in the throw-away folder. A window that appears before the
# window manager manages windows is placed by its own rules instead of where the program asks,
# so the session waits for the sign each one gives: openbox publishes the work area last, the
# others say who they are on the root window. On a busy machine a window manager may lose the
# race for the new server: start it again.
wm=${wm:-openbox}
mkdir -p "$work/wm"
cat > "$work/wm/i3.conf" <<'I3'
# i3 config file (v4)
font pango:monospace 8
focus_follows_mouse no
I3
[ "$wm" = i3-floating ] && echo 'for_window [all] floating enable' >> "$work/wm/i3.conf"
wm_ready() {
    case "$wm" in
        openbox) xprop -root _NET_WORKAREA 2>/dev/null | grep -q CARDINAL ;;
        *) xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ;;
    esac
}
wm_command() {
    case "$wm" in
        openbox) openbox --sm-disable ;;
        xfwm4) dbus-run-session -- xfwm4 --compositor=off --sm-client-disable ;;
        fluxbox) fluxbox ;;
        icewm) icewm ;;
        i3|i3-floating) i3 -c "$work/wm/i3.conf" ;;
        *) echo "unknown window manager $wm" >&2; return 2 ;;
    esac
}
if [ "$wm" != none ]; then
    for _ in 1 2 3; do
        HOME=$work/wm XDG_CONFIG_HOME=$work/wm XDG_CACHE_HOME=$work/wm wm_command >>"$work/wm/log" 2>&1 &
        wm_pid=$!
        for _ in $(seq 200); do
            wm_ready && break
            kill -0 "$wm_pid" 2>/dev/null || break
            sleep 0.1
        done
        wm_ready && break
    done
    wm_ready || fail "the window manager $wm did not start: $(tail -n 3 "$work/wm/log" 2>/dev/null)"
    # Past its sign a window manager may still be setting up (reading its menus, its panel).
    [ "$wm" = openbox ] || sleep 1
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
start_app() {
    HOME=$home "$@" "$app" &
    app_pid=$!
    WID=""
    for _ in $(seq 300); do
        WID=$(find_sized_window)
        [ -n "$WID" ] && break
        sleep 0.1
    done
    [ -n "$WID" ] || fail "the window did not appear"
    # JUCE may replace the first window while it starts up: take the one that stays.
    sleep 0.5
    WID=$(find_window)
    [ -n "$WID" ] || fail "the window disappeared"
    wait_painted
}

# Waits until the screen's blue top band is drawn: on a busy machine (other tests syncing
# thousands of files) the first paint can come many seconds after the window is mapped.
# The band is at the top of the screen, which is centred in a window that a tiling window manager
# keeps wider or taller than square.
wait_painted() {
    local colour="" deadline=$((SECONDS + 40)) ww wh
    while [ "$SECONDS" -lt "$deadline" ]; do
        read -r ww wh < <(xdotool getwindowgeometry "$WID" 2>/dev/null \
                              | awk '/Geometry/ { split ($2, g, "x"); print g[1], g[2] }' || true)
        colour=$(import -window "$WID" png:- 2>/dev/null \
                     | convert - -format "%[hex:p{$((${ww:-20} / 2)),$(( (${wh:-0} - (${ww:-0} < ${wh:-0} ? ${ww:-0} : ${wh:-0})) / 2 + 1 ))}]" info: 2>/dev/null || true)
        case "$colour" in 0094D8*) return 0 ;; esac
        sleep 0.1
    done
    fail "the window was not painted (top band reads '$colour')"
}

stop_app() {
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}

# Seconds a click is given to take effect; a sanitized Debug build needs longer (make test-asan).
settle=${QM_E2E_SETTLE:-0.5}

# Window-relative click at x y (the window is 600 × 600, its content at the origin).
click_at() { xdotool mousemove --window "$WID" "$1" "$2"; sleep 0.2; xdotool click 1; sleep "$settle"; }

# Width of what is drawn in the W×H+X+Y region (the dark background trimmed away).
drawn_width() { convert "$1" -crop "$2" +repage -fuzz 20% -trim -format '%w' info:; }

# Number of pixels in the W×H+X+Y region within a few percent of a colour.
count_near() {
    convert "$1" -crop "$2" +repage -fuzz 6% -fill black +opaque "$3" -fill white -opaque "$3" \
        -format '%[fx:round(mean*w*h)]' info:
}

shot() { import -window "$WID" "$shots/$1"; echo "$shots/$1"; }

