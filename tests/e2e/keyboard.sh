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

# The keys go to the window in order (activated first when it is not the active window); each
# check below waits for what they did.
type_keys() {
    active || xdotool windowactivate --sync "$WID" >/dev/null 2>&1 || xdotool windowfocus --sync "$WID"
    xdotool key --clearmodifiers "$@"
}

#===============================================================================
start_app
xdotool mousemove --sync 0 0

# Nothing is ringed before the keyboard is used; after Tab the VST3 row is: light, just above it.
ring_above_vst3() { box 4 29 45 0.5; }
! shows before-tab.png '#F5F5F5' 1/40 "$(ring_above_vst3)" || fail "a ring shows before any key was pressed"
type_keys Tab
wait_for "Tab to show a ring around VST3" shows after-tab.png '#F5F5F5' 1/4 "$(ring_above_vst3)"

# The selection outline is yellow; INSTALL is the eleventh stop.
type_keys space
wait_for "Space to select VST3" shows selected.png '#D3C55F' 3/8 "$(box 4 30 45 0.34)"
type_keys Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Return
wait_for "SUCCESS! after Return on INSTALL" shows installed.png '#F5F5F5' 1/150 "$(box 4 56.5 92 9.5)"
[ -d "$bundle" ] || fail "Return on INSTALL did not install VST3"
stop_app

# Installed, VST3 starts selected; from the screen itself Shift+Tab goes to the last stop.
start_app
xdotool mousemove --sync 0 0
install_word=$(drawn_width "$(shot restarted.png)" "$(region install_word)")
type_keys shift+Tab
shot install-focused.png >/dev/null
# Shift held, then Return once the word under INSTALL says the window heard it; Shift stays down
# until the run has done its work.
xdotool keydown shift
word_wider() { [ "$(drawn_width "$(shot shift-held.png)" "$(region install_word)")" -gt "$1" ]; }
wait_for "the word under INSTALL to turn into UNINSTALL with Shift" word_wider "$install_word"
xdotool key Return
wait_for "Shift+Return on INSTALL to uninstall VST3" test ! -e "$bundle"
xdotool keyup shift
stop_app
echo "keyboard: ok"
