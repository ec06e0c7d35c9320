#!/usr/bin/env bash
# Starts the window under strace and checks that the start scans no system font: every text is
# drawn in the embedded faces, so no font file is opened and no folder of fonts is listed.
# (JUCE 8 sets up fontconfig for its fallback fonts: that reads fontconfig's configuration and
# its caches, which say what each folder holds without opening a font; JUCE 7 reads neither.)
#   bash no_font_scan.sh <path-to-qm_installer>
set -euo pipefail
app=$(readlink -f "${1:?usage: no_font_scan.sh <path-to-qm_installer>}")
name=no_font_scan
source "$(dirname "$0")/lib/session.bash"
command -v strace >/dev/null || fail "strace is missing (scripts/setup.sh installs it)"

# -y names the folder each listing reads.
start_app strace -f -qq -y -e trace=open,openat,getdents64 -o "$work/trace"

# The program itself, not strace, is ended: strace would let it run on.
kill "$(xdotool getwindowpid "$WID")"
wait "$app_pid" 2>/dev/null || true
app_pid=""

grep -q 'openat' "$work/trace" || fail "strace recorded nothing"
fonts=$(grep -E '"[^"]*\.(ttf|ttc|otf|pfb|pcf|woff2?)(\.gz)?"' "$work/trace" || true)
[ -z "$fonts" ] || fail "the start opened system fonts: $(head -n 5 <<<"$fonts")"
folders=$(grep -E 'getdents64\([0-9]+<[^>]*(share/fonts|/\.fonts)[^>]*>' "$work/trace" || true)
[ -z "$folders" ] || fail "the start listed folders of fonts: $(head -n 5 <<<"$folders")"
echo "no_font_scan: ok"
