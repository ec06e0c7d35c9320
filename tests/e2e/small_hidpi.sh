#!/usr/bin/env bash
# A small screen that asks for 150 % (1024 x 600 at Xft.dpi 144): the first window, its minimum
# and whatever size another program asks for fit the work area, square and whole, with INSTALL
# and the help line in view. Set QM_E2E_KEEP to a folder to keep the screenshots.
#   bash small_hidpi.sh <path-to-qm_installer>
set -euo pipefail
app=${1:?usage: small_hidpi.sh <path-to-qm_installer>}
name=small_hidpi
screen_size=1024x600
source "$(dirname "$0")/lib/session.bash"
source "$(dirname "$0")/lib/geometry.bash"

xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t144\n')"
start_app
settle
check_whole first

# The minimum the window manager hears leaves the frame room in the work area.
measure
min_side=$(xprop -id "$WID" WM_NORMAL_HINTS | awk '/minimum size/ { print $5 }')
[ -n "$min_side" ] || fail "the window names no minimum size"
(( min_side + ft + fb <= ah )) || fail "the minimum side $min_side does not fit the work area's height $ah"

resize_with xdotool windowsize "$WID" 10 10
check_whole tiny
resize_with xdotool windowsize "$WID" 3000 3000
check_whole huge
stop_app
echo "small_hidpi: ok"
