#!/usr/bin/env bash
# Shift changed while the pointer is outside the window. Released outside: back in, the word
# under INSTALL reads INSTALL again and a plain click installs. Pressed outside and held while
# coming in: the word reads UNINSTALL and the click removes.
#   bash shift_outside.sh <path-to-qm_installer>
# Set QM_E2E_KEEP to a folder to keep the screenshots there.
set -euo pipefail
app=${1:?usage: shift_outside.sh <path-to-qm_installer>}
name=shift_outside
source "$(dirname "$0")/lib/session.bash"

bundle=$home/.vst3/QM-505.vst3
word_width() { drawn_width "$(shot "$1")" "$(region install_word)"; }
# word_is PICTURE WIDTH: the word under INSTALL is drawn WIDTH pixels wide.
word_is() { [ "$(word_width "$1")" -eq "$2" ]; }
# Out of the window (root coordinates: left of and above it), and the keyboard to the desktop, as
# when the user clicks elsewhere: the window no longer hears the keys.
leave_window() {
    xdotool mousemove --sync 1 1
    xdotool windowfocus --sync "$(xwininfo -root | awk '/Window id:/ { print $4 }')"
}

# Released outside.
start_app
away
install_word=$(word_width 1-start.png)
click format vst3
wait_for "VST3 to be selected" shows 1-selected.png '#D3C55F' 1/3 "$(box 4 29.85 45 0.5)"
away
xdotool keydown shift
wider() { [ "$(word_width 2-shift-held.png)" -gt $((install_word + 10)) ]; }
wait_for "Shift in the window to turn the word into UNINSTALL (INSTALL is $install_word wide)" wider
uninstall_word=$(word_width 2-shift-held.png)
leave_window
xdotool keyup shift
away
wait_for "the word to read INSTALL again, back in without Shift ($install_word wide)" word_is 3-back-without-shift.png "$install_word"
click install
wait_for "a click without Shift to install VST3" test -f "$bundle/Contents/Resources/moduleinfo.json"
stop_app

# Pressed outside. VST3 is installed now, so it starts selected.
start_app
leave_window
xdotool keydown shift
point_at install
wait_for "the word to read UNINSTALL, coming in with Shift held ($uninstall_word wide)" word_is 4-came-in-holding-shift.png "$uninstall_word"
# Shift stays down until the click has done its work.
xdotool click 1
wait_for "the Shift-click to remove VST3" test ! -e "$bundle"
xdotool keyup shift
stop_app
echo "shift_outside: ok"
