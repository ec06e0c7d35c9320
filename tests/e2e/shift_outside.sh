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

word_strip=120x20+486+505   # the word under the INSTALL face
bundle=$home/.vst3/QM-505.vst3
word_width() { drawn_width "$(shot "$1")" $word_strip; }
# Out of the window (root coordinates: left of and above it), and the keyboard to the desktop, as
# when the user clicks elsewhere: the window no longer hears the keys.
leave_window() {
    xdotool mousemove 1 1
    xdotool windowfocus --sync "$(xwininfo -root | awk '/Window id:/ { print $4 }')"
    sleep 0.3
}

# Released outside.
start_app
xdotool mousemove --window "$WID" 300 100; sleep 0.3
install_word=$(word_width 1-start.png)
click_at 159 210                                  # select VST3 (24, 180, 270, 60)
xdotool mousemove --window "$WID" 300 100; sleep 0.2
xdotool keydown shift; sleep 0.5
uninstall_word=$(word_width 2-shift-held.png)
[ "$uninstall_word" -gt $((install_word + 10)) ] || fail "Shift in the window did not turn the word into UNINSTALL ($install_word -> $uninstall_word)"
leave_window
xdotool keyup shift; sleep 0.3
xdotool mousemove --window "$WID" 300 100; sleep 0.5
back_in=$(word_width 3-back-without-shift.png)
[ "$back_in" -eq "$install_word" ] || fail "back in without Shift, the word is not INSTALL ($back_in, INSTALL is $install_word)"
click_at 546 471                                  # INSTALL (516, 441, 60, 60)
[ -f "$bundle/Contents/Resources/moduleinfo.json" ] || fail "a click without Shift did not install VST3"
stop_app

# Pressed outside. VST3 is installed now, so it starts selected.
start_app
leave_window
xdotool keydown shift; sleep 0.3
xdotool mousemove --window "$WID" 546 471; sleep 0.5
came_in=$(word_width 4-came-in-holding-shift.png)
[ "$came_in" -eq "$uninstall_word" ] || fail "coming in with Shift held, the word is not UNINSTALL ($came_in, UNINSTALL is $uninstall_word)"
xdotool click 1; sleep 0.5
xdotool keyup shift; sleep 0.3
[ ! -e "$bundle" ] || fail "the Shift-click did not remove VST3"
stop_app
echo "shift_outside: ok"
