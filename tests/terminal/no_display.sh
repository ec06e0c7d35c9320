#!/usr/bin/env bash
# Runs the installer's terminal mode as a user would over SSH: no DISPLAY, a temporary home.
# Checks exit codes, output, the files on disk, and that the X11 libraries are never loaded
# (the dynamic loader's own log says what each run loaded).
#   bash no_display.sh <path-to-qm_installer>
set -euo pipefail
app=${1:?usage: no_display.sh <path-to-qm_installer>}
work=$(mktemp -d)
# A window start runs the framework's desktop-theme query (gsettings), which it stops waiting
# for after 200 ms: under load that child may still be writing its loader log here at exit.
cleanup() {
    local try
    for try in 1 2 3 4 5 6 7 8 9 10; do
        rm -rf "$work" 2>/dev/null && return
        sleep 1
    done
    rm -rf "$work"
}
trap cleanup EXIT
home=$work/home
mkdir -p "$home"

fail() { echo "no_display: $*" >&2; exit 1; }

# run ARGS...: output in $work/out and $work/err, exit code in $rc, loader log in $work/ld.*
run() {
    rm -f "$work"/ld.*
    rc=0
    $isolate env -u DISPLAY -u WAYLAND_DISPLAY -u CLAP_PATH -u LV2_PATH HOME="$home" \
        LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/ld" "$app" "$@" >"$work/out" 2>"$work/err" || rc=$?
}
isolate=

# without_x COMMAND...: runs it where no X server can be reached. With DISPLAY unset the
# framework still tries display :0, which another program on this machine may be serving (a
# test's own server): its sockets, named and abstract, are hidden in namespaces of its own.
# Where no namespace can be made (a chroot), it runs as it is.
without_x() {
    if unshare -rmn true 2>/dev/null; then
        unshare -rmn sh -c '[ ! -d /tmp/.X11-unix ] || mount -t tmpfs none /tmp/.X11-unix; exec "$@"' sh "$@"
    else
        "$@"
    fi
}
loaded_x11() { grep -qs 'libX11' "$work"/ld.*; }
expect() { # expect CODE ARGS...
    local code=$1; shift
    run "$@"
    [ "$rc" -eq "$code" ] || fail "'$*' exited with $rc, not $code: $(cat "$work/err")"
    ! loaded_x11 || fail "'$*' loaded libX11"
}
out_has() { grep -Eq "$1" "$work/out" || fail "no line matching '$1' in: $(cat "$work/out")"; }

# Nothing installed; a status creates nothing, not even the settings file or a folder.
expect 0 --status
[ "$(grep -c 'NOT INSTALLED' "$work/out")" -eq 3 ] || fail "status of a fresh home: $(cat "$work/out")"
[ -z "$(find "$home" -mindepth 1)" ] || fail "--status created: $(find "$home" -mindepth 1)"

expect 0 --help
out_has '^Usage: qm_installer'
expect 0 --version
out_has '^qm_installer [0-9.]+$'
expect 2 --install aax
grep -q "unknown format 'aax'" "$work/err" || fail "no reason for the usage error"
expect 2 --status --bogus
# What the user typed comes back byte for byte, in UTF-8 or not.
expect 2 --install "v$(printf '\303\274')st3"
grep -q "unknown format 'v$(printf '\303\274')st3'" "$work/err" || fail "not echoed as typed: $(cat "$work/err")"
expect 2 --install "v$(printf '\374')st3"
grep -qF "unknown format 'v\xFCst3'" "$work/err" || fail "a byte beyond UTF-8 not shown: $(cat "$work/err")"

# A HOME set but empty, or relative, is refused: nothing is read or made beside it.
(cd "$work" && HOME= "$app" --status >"$work/out" 2>"$work/err") && fail "--status ran with an empty HOME"
grep -q '^qm_installer: HOME is set but empty' "$work/err" || fail "empty HOME: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "--status with an empty HOME printed: $(cat "$work/out")"
mkdir "$work/cwd"
(cd "$work/cwd" && HOME=relative "$app" --install lv2 >"$work/out" 2>"$work/err") && fail "--install ran with a relative HOME"
grep -q "^qm_installer: HOME is 'relative', which is not an absolute path" "$work/err" || fail "relative HOME: $(cat "$work/err")"
[ -z "$(find "$work/cwd" -mindepth 1)" ] || fail "a relative HOME made: $(find "$work/cwd" -mindepth 1)"
HOME= "$app" --version >/dev/null || fail "--version needs no home"

expect 0 --install
[ "$(grep -c ' installed ' "$work/out")" -eq 3 ] || fail "install: $(cat "$work/out")"
grep -q '^installing VST3' "$work/err" || fail "install did not say what it does"
[ -f "$home/.vst3/QM-505.vst3/Contents/Resources/moduleinfo.json" ] || fail "no VST3 bundle"
[ -f "$home/.clap/QM-505.clap" ] || fail "no CLAP bundle"
[ -f "$home/.lv2/QM-505.lv2/manifest.ttl" ] || fail "no LV2 bundle"

expect 0 --status --json
grep -q '"state": "INSTALLED"' "$work/out" || fail "status --json: $(cat "$work/out")"
expect 0 --verify
[ "$(grep -c ' INTACT ' "$work/out")" -eq 3 ] || fail "verify after install: $(cat "$work/out")"

# One flipped byte in the VST3 library and one missing LV2 file.
library=$home/.vst3/QM-505.vst3/Contents/x86_64-linux/QM-505.so
byte=$(od -An -tu1 -j100 -N1 "$library" | tr -d ' ')
printf "\\$(printf %03o $((byte ^ 1)))" | dd of="$library" bs=1 seek=100 conv=notrunc status=none
rm "$home/.lv2/QM-505.lv2/manifest.ttl"
expect 1 --verify
out_has "^VST3 +changed +$library \(different content\)$"
out_has "^LV2 +missing +$home/.lv2/QM-505.lv2/manifest.ttl$"
out_has '^CLAP +INTACT '
expect 0 --verify clap

# A failed format: exit 1 with its reason, the others done.
expect 0 --uninstall
[ -z "$(find "$home/.vst3" "$home/.clap" "$home/.lv2" -mindepth 1)" ] || fail "bundles left after --uninstall"
rmdir "$home/.clap" && touch "$home/.clap"
expect 1 --install
out_has '^CLAP +failed .*: the install folder path is a file$'
out_has '^LV2 +installed '

# Results that cannot be written are no success.
rc=0
env -u DISPLAY HOME="$home" "$app" --status >/dev/full 2>"$work/err" || rc=$?
[ "$rc" -eq 1 ] || fail "--status to a full disk exited with $rc, not 1"
grep -q 'the results could not be written' "$work/err" || fail "no reason for the failed output: $(cat "$work/err")"

# Any other first argument still starts the window, which is what loads X11.
isolate=without_x
run --bogus --status
isolate=
loaded_x11 || fail "'--bogus --status' did not go to the window"
[ ! -s "$work/out" ] || fail "'--bogus --status' ran the terminal mode: $(cat "$work/out")"

echo "no_display: ok"
