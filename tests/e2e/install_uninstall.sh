#!/usr/bin/env bash
# Drives the real window: installs VST3 with a click on its row and on INSTALL, then, in a
# second start, removes it again with Shift held on INSTALL. Checks the disk and the screen.
#   bash install_uninstall.sh <path-to-qm_installer>
# Set QM_E2E_KEEP to a folder to keep the screenshots there.
set -euo pipefail
app=${1:?usage: install_uninstall.sh <path-to-qm_installer>}
name=install_uninstall
source "$(dirname "$0")/lib/session.bash"

bundle=$home/.vst3/QM-505.vst3
moduleinfo=$bundle/Contents/Resources/moduleinfo.json
success_word() { box 4 56.5 92 9.5; }                 # where "SUCCESS!" sits, low in the outcome area
outline_of_vst3() { box 4 29.85 45 0.5; }           # the selection outline along the row's top
word_width() { drawn_width "$shots/$1" "$(region install_word)"; }

# Run 1: install VST3.
start_app
click format vst3
wait_for "a yellow outline on the selected VST3 row" shows 1-selected.png '#D3C55F' 1/3 "$(outline_of_vst3)"
click install
away
# A real-size payload takes seconds to install; the screen says when the run is over.
wait_for "SUCCESS! after installing" shows 2-installed.png '#F5F5F5' 1/150 "$(success_word)"
[ -f "$moduleinfo" ] || fail "VST3 bundle or its moduleinfo.json is missing"
grep -q '"Version"' "$moduleinfo" || fail "moduleinfo.json has no Version"
[ "$(count_near "$shots/2-installed.png" "$(region outcome)" '#E08A2A')" -eq 0 ] || fail "failure colour after a good install"
install_word=$(word_width 2-installed.png)
stop_app

# Run 2: the bundle exists, so VST3 starts selected; Shift turns INSTALL into UNINSTALL.
start_app
# Blue at alpha 0.9 over the dark background, beside the row's text.
wait_for "the VST3 row to show as installed" shows 3-restarted.png '#0287C4' 3/4 "$(box 40 31.7 8.3 6.7)"
point_at install
xdotool keydown shift
uninstall_shown() { shot 4-shift-held.png >/dev/null; [ "$(word_width 4-shift-held.png)" -gt $((install_word + 10)) ]; }
wait_for "the word under INSTALL to change with Shift (INSTALL is $install_word wide)" uninstall_shown
# Shift stays down until the click has done its work.
xdotool click 1
wait_for "the Shift-click to remove the VST3 bundle" test ! -e "$bundle"
xdotool keyup shift
away
wait_for "SUCCESS! after uninstalling" shows 5-uninstalled.png '#F5F5F5' 1/150 "$(success_word)"
stop_app
echo "install_uninstall: ok"
