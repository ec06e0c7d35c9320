#!/usr/bin/env bash
# The window paints without System V shared memory: such segments are readable and writable by
# every user, and a killed installer would leave them behind until the next reboot.
#   bash tests/e2e/shared_memory.sh path/to/qm_installer
set -euo pipefail
app=$(readlink -f "${1:?usage: shared_memory.sh path/to/qm_installer}")
name=shared_memory
source "$(dirname "$0")/lib/session.bash"

# Segments whose creator is the given process.
segments_of() { ipcs -m -p | awk -v pid="$1" '$3 == pid { print $1 }'; }

# The band's right end, beyond the first window's 600 pixels, is painted at the larger size.
band_end_painted() {
    local width colour
    read -r width _ < <(window_size) || return 1
    (( width > 600 )) || return 1
    colour=$(convert "$(shot larger.png)" -format "%[hex:p{$((width - 2)),1}]" info:) || return 1
    case "$colour" in 0094D8*) ;; *) return 1 ;; esac
}

start_app
xdotool windowsize "$WID" 900 900
wait_for "the window to be painted larger" band_end_painted
[ -z "$(segments_of "$app_pid")" ] || fail "the window paints through shared memory: $(ipcs -m -p | awk -v pid="$app_pid" '$3 == pid')"

pid=$app_pid
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
app_pid=""
left=$(segments_of "$pid")
[ -z "$left" ] || fail "a killed installer left shared memory behind: $left"
echo "$name: ok"
