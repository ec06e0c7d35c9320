# Shared by the end-to-end scripts: a private Xvfb, the installer started with a temporary home,
# window-relative clicks and screenshot checks. Source it after setting `app` and `name`.
work=$(mktemp -d)
home=$work/home
shots=${QM_E2E_KEEP:-$work}
mkdir -p "$home" "$shots"
app_pid=""

# Xvfb picks a free display number itself and reports it.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "$name: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

fail() { echo "$name: $*" >&2; exit 1; }

find_window() { xdotool search --onlyvisible --name '^qm_installer$' 2>/dev/null | head -n 1 || true; }

# The window once JUCE has given it its size: a slow (sanitized) build shows a small first
# window for a while before it is sized or replaced.
find_sized_window() {
    local id
    for id in $(xdotool search --onlyvisible --name '^qm_installer$' 2>/dev/null); do
        if xdotool getwindowgeometry "$id" 2>/dev/null | grep -q 'Geometry: 600x600'; then
            echo "$id"
            return
        fi
    done
}

start_app() {
    HOME=$home "$app" &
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

