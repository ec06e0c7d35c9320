#!/usr/bin/env bash
# Opens each overlay panel in the real window, checks that it covers the screen, and closes it
# again with its "X". Set QM_E2E_KEEP to a folder to keep the screenshots there.
#   bash panels.sh <path-to-qm_installer>
set -euo pipefail
app=${1:?usage: panels.sh <path-to-qm_installer>}
name=panels
source "$(dirname "$0")/lib/session.bash"

top_band=600x6+0+0           # the screen's blue band, hidden under every panel
close_ring=48x48+528+9       # the panels' close control

start_app
s=$(shot 0-screen.png)
[ "$(count_near "$s" $top_band '#0094D8')" -eq 3600 ] || fail "the screen's top band is not drawn"

# Extras button centres: EULA (24,444), SUPPORT (126,474), SETTINGS (228,444), CHANGES (228,474).
for panel in "EULA 72 456" "SUPPORT 174 486" "SETTINGS 276 456" "CHANGES 276 486"; do
    set -- $panel
    click_at "$2" "$3"
    xdotool mousemove --window "$WID" 300 580; sleep 0.3
    s=$(shot "$1-open.png")
    [ "$(count_near "$s" $top_band '#0094D8')" -eq 0 ] || fail "$1: the panel does not cover the screen"
    [ "$(count_near "$s" $close_ring '#AAA6A6')" -gt 0 ] || [ "$(count_near "$s" $close_ring '#5E5C5C')" -gt 20 ] \
        || fail "$1: no close control drawn"
    click_at 552 33
    s=$(shot "$1-closed.png")
    [ "$(count_near "$s" $top_band '#0094D8')" -eq 3600 ] || fail "$1: closing did not bring the screen back"
done

stop_app
echo "panels: ok"
