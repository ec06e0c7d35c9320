#!/usr/bin/env bash
# The keyboard alone, under a window manager: Tab shows a light ring on the first format, Space
# selects it, Tab on to INSTALL and Return installs; after a new start Shift+Tab reaches INSTALL
# and Shift+Return uninstalls. Set QM_E2E_KEEP to a folder to keep the screenshots.
#   bash keyboard.sh <path-to-qm_installer>
set -euo pipefail
app=${1:?usage: keyboard.sh <path-to-qm_installer>}
name=keyboard
source "$(dirname "$0")/lib/session.bash"

bundle=$home/.vst3/QM-505.vst3

type_keys() {
    local key
    xdotool windowactivate --sync "$WID" >/dev/null 2>&1 || xdotool windowfocus --sync "$WID"
    for key in "$@"; do xdotool key --clearmodifiers "$key"; sleep 0.15; done
    sleep "$settle"
}

wait_for() {
    local what=$1; shift
    for _ in $(seq 50); do "$@" && return 0; sleep 0.2; done
    fail "$what"
}

#===============================================================================
start_app
xdotool mousemove 0 0

# Nothing is ringed before the keyboard is used; after Tab the VST3 row (24, 180, 270, 60) is.
ring_above_vst3() { count_near "$1" 270x3+24+174 '#F5F5F5'; }
[ "$(ring_above_vst3 "$(shot before-tab.png)")" -lt 20 ] || fail "a ring shows before any key was pressed"
type_keys Tab
[ "$(ring_above_vst3 "$(shot after-tab.png)")" -gt 200 ] || fail "Tab shows no ring around VST3"

# The selection outline is yellow; INSTALL is the eleventh stop.
type_keys space
[ "$(count_near "$(shot selected.png)" 270x2+24+180 '#D3C55F')" -gt 200 ] || fail "Space did not select VST3"
type_keys Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Return
wait_for "Return on INSTALL did not install VST3" test -d "$bundle"
stop_app

# Installed, VST3 starts selected; from the screen itself Shift+Tab goes to the last stop.
start_app
xdotool mousemove 0 0
type_keys shift+Tab
shot install-focused.png >/dev/null
type_keys shift+Return
wait_for "Shift+Return on INSTALL did not uninstall VST3" test ! -e "$bundle"
stop_app
echo "keyboard: ok"
