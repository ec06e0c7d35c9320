#!/usr/bin/env bash
# Drives the real window: installs VST3 with a click on its row and on INSTALL, then, in a
# second start, removes it again with Shift held on INSTALL. Checks the disk and the screen.
#   bash install_uninstall.sh <path-to-qm_installer>
# Set QM_E2E_KEEP to a folder to keep the screenshots there.
set -euo pipefail
app=${1:?usage: install_uninstall.sh <path-to-qm_installer>}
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
[ -s "$work/display" ] || { echo "install_uninstall: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

fail() { echo "install_uninstall: $*" >&2; exit 1; }

start_app() {
    HOME=$home "$app" &
    app_pid=$!
    WID=""
    for _ in $(seq 100); do
        WID=$(xdotool search --onlyvisible --name '^qm_installer$' 2>/dev/null | head -n 1 || true)
        [ -n "$WID" ] && break
        sleep 0.1
    done
    [ -n "$WID" ] || fail "the window did not appear"
    sleep 0.5
}

stop_app() {
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}

# Window-relative click at x y (the window is 600 × 600, its content at the origin).
click_at() { xdotool mousemove --window "$WID" "$1" "$2"; sleep 0.2; xdotool click 1; sleep 0.5; }

# Width of what is drawn in the W×H+X+Y region (the dark background trimmed away).
drawn_width() { convert "$1" -crop "$2" +repage -fuzz 20% -trim -format '%w' info:; }

# Number of pixels in the W×H+X+Y region within a few percent of a colour.
count_near() {
    convert "$1" -crop "$2" +repage -fuzz 6% -fill black +opaque "$3" -fill white -opaque "$3" \
        -format '%[fx:round(mean*w*h)]' info:
}

shot() { import -window "$WID" "$shots/$1"; echo "$shots/$1"; }

success_word=552x56+24+340   # where "SUCCESS!" sits
word_strip=120x20+486+505    # the word under the INSTALL face
bundle=$home/.vst3/QM-505.vst3

# Run 1: install VST3.
start_app
click_at 159 210                            # VST3 row (24, 180, 270, 60)
s=$(shot 1-selected.png)
[ "$(count_near "$s" 270x3+24+179 '#D3C55F')" -gt 300 ] || fail "no yellow outline on the selected VST3 row"
click_at 546 471                            # INSTALL (516, 441, 60, 60)
[ -f "$bundle/Contents/Resources/moduleinfo.json" ] || fail "VST3 bundle or its moduleinfo.json is missing"
grep -q '"Version"' "$bundle/Contents/Resources/moduleinfo.json" || fail "moduleinfo.json has no Version"
xdotool mousemove --window "$WID" 300 100; sleep 0.3
s=$(shot 2-installed.png)
[ "$(count_near "$s" $success_word '#F5F5F5')" -gt 200 ] || fail "no SUCCESS! after installing"
[ "$(count_near "$s" 552x228+24+168 '#E08A2A')" -eq 0 ] || fail "failure colour after a good install"
install_word=$(drawn_width "$s" $word_strip)
stop_app

# Run 2: the bundle exists, so VST3 starts selected; Shift turns INSTALL into UNINSTALL.
start_app
s=$(shot 3-restarted.png)
# Blue at alpha 0.9 over the dark background, beside the row's text.
[ "$(count_near "$s" 50x40+240+190 '#0287C4')" -gt 1500 ] || fail "VST3 row is not shown as installed"
xdotool mousemove --window "$WID" 546 471; sleep 0.2
xdotool keydown shift; sleep 0.5
s=$(shot 4-shift-held.png)
uninstall_word=$(drawn_width "$s" $word_strip)
[ "$uninstall_word" -gt $((install_word + 10)) ] || fail "the word under INSTALL did not change with Shift ($install_word -> $uninstall_word)"
xdotool click 1; sleep 0.5
xdotool keyup shift; sleep 0.3
[ ! -e "$bundle" ] || fail "the VST3 bundle is still there after the Shift-click"
xdotool mousemove --window "$WID" 300 100; sleep 0.3
s=$(shot 5-uninstalled.png)
[ "$(count_near "$s" $success_word '#F5F5F5')" -gt 200 ] || fail "no SUCCESS! after uninstalling"
stop_app
echo "install_uninstall: ok"
