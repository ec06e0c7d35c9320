#!/usr/bin/env bash
# Opens each overlay panel in the real window, checks that it covers the screen, and closes it
# again with its "X". Set QM_E2E_KEEP to a folder to keep the screenshots there.
#   bash panels.sh <path-to-qm_installer>
set -euo pipefail
app=${1:?usage: panels.sh <path-to-qm_installer>}
name=panels
source "$(dirname "$0")/lib/session.bash"

start_app
shows 0-screen.png '#0094D8' all "$(region top_band)" || fail "the screen's top band is not drawn"

# Each panel hides the screen's blue band and draws its close control (in either of its faces).
close_drawn() { shows "$1" '#AAA6A6' 0/1 "$(region close)" || shows "$1" '#5E5C5C' 1/100 "$(region close)"; }
for panel in eula support settings changes; do
    click extra "$panel"
    wait_for "the $panel panel to cover the screen" shows "$panel-open.png" '#0094D8' none "$(region top_band)"
    wait_for "the $panel panel's close control" close_drawn "$panel-open.png"
    click close
    wait_for "closing the $panel panel to bring the screen back" shows "$panel-closed.png" '#0094D8' all "$(region top_band)"
done

stop_app
echo "panels: ok"
