#!/usr/bin/env bash
# The keyboard alone, under a window manager: Tab shows a light ring on the first format, Space
# selects it, Tab on to INSTALL and Return installs; after a new start Shift+Tab reaches INSTALL
# and Shift+Return uninstalls. Then the extras in reading order (EULA, WEBSITE, SETTINGS), and in
# SETTINGS a path field ringed like a button, a folder typed there taken with Return, BROWSE
# handing the field to the keyboard where the desktop has no folder chooser, and Escape closing
# the panel. Set QM_E2E_KEEP to a folder to keep the screenshots.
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

#===============================================================================
# Tab goes through the extras row by row: after EULA comes WEBSITE, to its right, then SETTINGS.
start_app
xdotool mousemove --sync 0 0
ring_above() { box "$1" "$2" "$3" 0.5; }    # X Y WIDTH of the control, in units: its ring's top
type_keys Tab Tab Tab Tab Tab Tab
wait_for "the sixth Tab to ring WEBSITE" shows on-website.png '#F5F5F5' 1/4 "$(ring_above 21 73 16)"
type_keys Tab
wait_for "the seventh Tab to ring SETTINGS" shows on-settings.png '#F5F5F5' 1/4 "$(ring_above 38 73 16)"

# SETTINGS opens on its X; the next Tab rings the VST3 path field, whose folder is then typed over.
settings_file=$home/Music/Quenmoor/PluginManagerSettings.txt
typed="$home/typed folder/vst3"
mkdir -p "$typed"
type_keys Return
panel_open() { ! painted; }
wait_for "SETTINGS to open" panel_open
type_keys Tab
wait_for "Tab to ring the VST3 path field" shows on-field.png '#F5F5F5' 1/4 "$(ring_above 22 15 56)"
xdotool type --delay 20 "$typed"
type_keys Return
takes() { grep -q "VST3_Path=\"$1\"" "$settings_file" 2>/dev/null; }
wait_for "Return to take the typed folder" takes "$typed"

# Where the desktop has no folder chooser, BROWSE hands the row's field to the keyboard.
if ! command -v zenity >/dev/null && ! command -v kdialog >/dev/null; then
    second=$home/second/vst3
    mkdir -p "$second"
    # A pressed button answers after the events already queued, so the typing waits until the
    # field has the keyboard (its ring back) rather than going to BROWSE.
    field_ringed() { shows "$1" '#F5F5F5' 1/4 "$(ring_above 22 15 56)"; }
    field_left() { ! field_ringed left-field.png; }
    type_keys Tab
    wait_for "Tab to move the ring from the field to BROWSE" field_left
    type_keys Return
    wait_for "BROWSE to hand the field to the keyboard" field_ringed browse-field.png
    xdotool type --delay 20 "$second"
    type_keys Return
    wait_for "BROWSE and Return to take the folder typed in its field" takes "$second"
fi

# Nothing left to undo in the field: Escape closes the panel as its X does.
type_keys Escape
wait_for "Escape to close SETTINGS" painted
shot closed.png >/dev/null
stop_app
echo "keyboard: ok"
