#!/usr/bin/env bash
# Starts the window under strace and checks that the start opens no system font: every text is
# drawn in the embedded faces, so neither fonts.conf nor any folder of fonts is read.
#   bash no_font_scan.sh <path-to-qm_installer>
set -euo pipefail
app=$(readlink -f "${1:?usage: no_font_scan.sh <path-to-qm_installer>}")
name=no_font_scan
source "$(dirname "$0")/lib/session.bash"
command -v strace >/dev/null || fail "strace is missing (scripts/setup.sh installs it)"

start_app strace -f -qq -e trace=open,openat -o "$work/trace"

# The program itself, not strace, is ended: strace would let it run on.
kill "$(xdotool getwindowpid "$WID")"
wait "$app_pid" 2>/dev/null || true
app_pid=""

grep -q 'openat' "$work/trace" || fail "strace recorded nothing"
fonts=$(grep -E '"[^"]*(fonts\.conf|/fonts/[^"]*|\.(ttf|otf|pfb|pcf))"' "$work/trace" || true)
[ -z "$fonts" ] || fail "the start read system fonts: $(head -n 5 <<<"$fonts")"
echo "no_font_scan: ok"
