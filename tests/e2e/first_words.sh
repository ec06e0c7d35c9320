#!/usr/bin/env bash
# What the installer says when it cannot open its window, each cause made for real: DISPLAY
# unset, a display with no server, the X library missing (hidden in a private mount namespace),
# and a HOME that is set but empty, which the window refuses in a message box.
#   bash first_words.sh <path-to-qm_installer>
set -euo pipefail
app=$(readlink -f "${1:?usage: first_words.sh <path-to-qm_installer>}")
name=first_words
source "$(dirname "$0")/lib/session.bash"

# isolated HIDE ENV...: runs the installer with the environment changes in namespaces of its own,
# output in $work/err, exit code in $rc. HIDE is what it cannot see: "servers" (no X server at
# all, not even the :0 the framework tries when DISPLAY is unset), or "library" (libX11.so.6
# replaced by an empty file).
# A user namespace lends an ordinary user the mounts; root has them already. Inside a chroot the
# kernel refuses a user namespace, and a mount namespace cannot make the chroot's root private:
# there the causes cannot be made without reaching the mounts outside, and the test is skipped.
namespaces=-rmn
if ! unshare -rmn true 2>/dev/null; then
    if [ "$(id -u)" -eq 0 ] && unshare -mn true 2>/dev/null; then
        namespaces=-mn
    else
        echo "$name: skipped: unshare can make neither a user nor a private mount namespace here (a chroot?)"
        exit 77
    fi
fi
isolated() {
    local hide=$1
    shift
    rc=0
    unshare "$namespaces" sh -c '
        if [ "$1" = servers ]; then mount -t tmpfs none /tmp/.X11-unix; else mount --bind /dev/null "$2"; fi
        shift 2
        exec env "$@"' sh "$hide" "$library" "$@" HOME="$home" "$app" >/dev/null 2>"$work/err" </dev/null || rc=$?
}
said() { grep -qF -- "$1" "$work/err" || fail "expected '$1' in: $(cat "$work/err")"; }

library=$(ldconfig -p | awk '$1 == "libX11.so.6" && /x86-64/ && found == "" { found = $NF } END { print found }')
[ -n "$library" ] || fail "libX11.so.6 is not installed here"

# cause | hidden | environment | the words that name it
while IFS='|' read -r cause hidden environment words; do
    isolated "$hidden" $environment
    [ "$rc" -eq 1 ] || fail "$cause: exit code $rc, not 1: $(cat "$work/err")"
    said "$words"
    said "To use qm_installer without a window, see 'qm_installer --help'."
    [ "$(grep -c 'qm_installer:' "$work/err")" -eq 1 ] || fail "$cause: more than one message: $(cat "$work/err")"
done <<TABLE
unset|servers|-u DISPLAY|qm_installer: DISPLAY is not set, so there is no desktop to open the window on.
unreachable|servers|DISPLAY=:55|qm_installer: cannot reach the display ':55' that DISPLAY names
library|library|DISPLAY=$DISPLAY|X11 client library libX11.so.6, which is not installed.
TABLE
said "libx11-6 (Debian, Ubuntu), libX11 (Fedora, RHEL), libx11 (Arch)"
said "libX11-6 (openSUSE)"

# An empty HOME: the window says so in a message box, and on stderr, and quits with 1 once
# the box is closed; no settings file is made under "/".
settings=/Music/Quenmoor/PluginManagerSettings.txt
had_settings=$([ -e "$settings" ] && echo yes || echo no)
# (From the throw-away folder: the framework's own query of the desktop's scale, gsettings,
# keeps its cache under $HOME/.cache, which for an empty HOME is the working folder.)
(cd "$work" && exec env HOME= "$app" >/dev/null 2>"$work/err" </dev/null) &
app_pid=$!
WID=""
message_box() { WID=$(find_window); [ -n "$WID" ]; }
wait_for "a message box for an empty HOME" message_box
wait_for "the message on standard error" test -s "$work/err"
said "qm_installer: HOME is set but empty, so there is no home folder to install into."
box_text() {
    [ "$(count_near "$(shot home-box.png)" "$(window_size | awk '{ print $1 "x" $2 "+0+0" }')" '#FFFFFF')" -gt 50 ]
}
wait_for "the message box to show its text" box_text
xdotool windowactivate --sync "$WID" key Return
rc=0
wait_for "the installer to end once the box is closed" ended "$app_pid"
wait "$app_pid" || rc=$?
app_pid=""
[ "$rc" -eq 1 ] || fail "closing the box for an empty HOME exited with $rc, not 1"
[ "$had_settings" = yes ] || [ ! -e "$settings" ] || fail "an empty HOME made $settings"

echo "first_words: ok"
