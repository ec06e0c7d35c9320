#!/usr/bin/env bash
# Sandboxed hosts in installations Flatpak itself makes, offline: a tiny runtime and two apps
# (a plug-in host that grants only the music folder and sets LV2_PATH, and an app that is no
# host) exported to a file:// repository and installed for the user, then changed with
# `flatpak override`. What --status says of them is checked against what Flatpak wrote, and
# the commands it gives as fixes are run as given: afterwards it must have nothing to say.
# The plug-ins' libraries are looked for in the runtime: missing from the empty one, found
# once an update brings them, not checked once it is removed.
#   bash flatpak_hosts.sh <path-to-qm_installer>
set -euo pipefail
app=$(readlink -f "${1:?usage: flatpak_hosts.sh <path-to-qm_installer>}")

fail() { echo "flatpak_hosts: $*" >&2; exit 1; }

command -v flatpak >/dev/null || { echo "flatpak_hosts: flatpak is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
unset FLATPAK_USER_DIR CLAP_PATH LV2_PATH DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"
cd "$work"

quietly() { "$@" >"$work/flatpak.log" 2>&1 || fail "$* failed: $(cat "$work/flatpak.log")"; }

# The runtime: metadata and an empty usr/.
mkdir -p runtime/usr runtime/files
printf '[Runtime]\nname=org.test.Platform\nruntime=org.test.Platform/x86_64/1\nsdk=org.test.Platform/x86_64/1\n' >runtime/metadata
quietly flatpak build-export --runtime repo runtime 1
quietly flatpak --user remote-add --no-gpg-verify test "file://$work/repo"
quietly flatpak --user install -y --noninteractive test org.test.Platform

# build ID FINISH-OPTIONS...: an app made, exported and installed as a packager would.
build() {
    local id=$1
    shift
    quietly flatpak build-init "$id" "$id" org.test.Platform org.test.Platform 1
    quietly flatpak build-finish "$id" --command=true "$@"
    quietly flatpak build-export repo "$id" stable
    quietly flatpak --user install -y --noninteractive test "$id"
}
build org.test.Daw --filesystem=xdg-music --env=LV2_PATH=/app/extensions/Plugins/lv2 \
    --extension=org.freedesktop.LinuxAudio.Plugins=directory=extensions/Plugins
build org.test.Editor --filesystem=xdg-music

# status: the warnings about sandboxed hosts, as "kind app fix" lines.
status() {
    "$app" --status --json >"$work/status.json" 2>"$work/err" || fail "--status exited with $?: $(cat "$work/err")"
    python3 - "$work/status.json" <<'PY'
import json, sys
for w in json.load(open(sys.argv[1]))["warnings"]:
    if w["kind"].startswith("sandbox-"):
        print(w["format"], w["kind"], w["app"], w["fix"] or "-")
PY
}

# visibility: status without what the runtime decides.
visibility() { status | grep -v -e ' sandbox-cannot-load ' -e ' sandbox-not-checked ' || true; }

"$app" --install >/dev/null 2>&1 || fail "--install failed"

# The empty runtime has not even the C library the plug-ins need.
lines=$(status)
for format in VST3 CLAP LV2; do
    grep -q "^$format sandbox-cannot-load org.test.Daw -$" <<<"$lines" || fail "$format: no library missing from the runtime: $lines"
done
"$app" --status >"$work/status.txt" 2>&1 || fail "--status failed"
grep -q "^warning: CLAP sandboxed host org.test.Daw will not load $HOME/.clap/QM-505.clap: it needs libc.so.6, which its runtime org.test.Platform/x86_64/1 does not have$" "$work/status.txt" \
    || fail "no line for the missing C library: $(cat "$work/status.txt")"

lines=$(visibility)
expected="VST3 sandbox-cannot-see org.test.Daw flatpak override --user --filesystem=~/.vst3:ro org.test.Daw
CLAP sandbox-cannot-see org.test.Daw flatpak override --user --filesystem=~/.clap:ro org.test.Daw
LV2 sandbox-cannot-see org.test.Daw flatpak override --user --filesystem=~/.lv2:ro org.test.Daw
LV2 sandbox-does-not-search org.test.Daw flatpak override --user --env=LV2_PATH=/app/extensions/Plugins/lv2:$HOME/.lv2 org.test.Daw"
[ "$lines" = "$expected" ] || fail "before any override:
$lines
expected:
$expected"
grep -qF "warning: LV2 sandboxed host org.test.Daw does not search $HOME/.lv2 (its LV2_PATH is /app/extensions/Plugins/lv2); fix: flatpak override" \
    "$work/status.txt" || fail "no line for the path variable: $(cat "$work/status.txt")"

# The fixes, run as given; Flatpak's own view of the app then holds each of them.
while read -r format kind id fix; do
    quietly bash -c "$fix"
done <<<"$lines"
lines=$(visibility)
[ -z "$lines" ] || fail "after the fixes:
$lines"
permissions=$(flatpak info --show-permissions org.test.Daw)
for grant in '~/.clap:ro' '~/.vst3:ro' '~/.lv2:ro'; do
    grep -q "^filesystems=.*$grant" <<<"$permissions" || fail "flatpak does not show $grant: $permissions"
done
grep -qxF "LV2_PATH=/app/extensions/Plugins/lv2:$HOME/.lv2" <<<"$permissions" || fail "flatpak's LV2_PATH: $permissions"

# A negation in the user's override takes a grant back, and a global one counts as well.
quietly flatpak --user override --nofilesystem='~/.clap' org.test.Daw
[ "$(visibility)" = "CLAP sandbox-cannot-see org.test.Daw flatpak override --user --filesystem=~/.clap:ro org.test.Daw" ] \
    || fail "after --nofilesystem=~/.clap: $(visibility)"
quietly flatpak --user override --filesystem=home
[ -z "$(visibility)" ] || fail "after a global grant of home: $(visibility)"
[ -f "$HOME/.local/share/flatpak/overrides/global" ] || fail "flatpak wrote no global override"

# An update of the runtime brings the libraries the plug-ins' binaries need (as this system's
# loader finds them), in the runtime's folder for this machine: nothing is missing any more.
for binary in "$HOME/.clap/QM-505.clap" "$HOME"/.vst3/QM-505.vst3/Contents/*/*.so "$HOME"/.lv2/QM-505.lv2/*.so; do
    ldd "$binary" | awk '/=> \// { print $3 } /^\t\/[^ ]*ld-linux/ { print $1 }'
done | sort -u >"$work/libraries"
multiarch=$(dirname "$(grep '/libc\.so\.6$' "$work/libraries")")
mkdir -p "runtime/usr/lib/${multiarch##*/}"
xargs -a "$work/libraries" cp -L -t "runtime/usr/lib/${multiarch##*/}"
quietly flatpak build-export --runtime repo runtime 1
quietly flatpak --user update -y --noninteractive org.test.Platform
[ -z "$(status)" ] || fail "after the runtime's update: $(status)"

# Without its runtime the app cannot run at all; the check says it did not look.
quietly flatpak --user uninstall -y --noninteractive --force-remove org.test.Platform
lines=$(status)
[ "$(grep -c '^[A-Z0-9]* sandbox-not-checked org.test.Daw -$' <<<"$lines")" -eq 3 ] || fail "without the runtime: $lines"
"$app" --status >"$work/status.txt" 2>&1 || fail "--status failed"
grep -qF "warning: LV2 sandboxed host org.test.Daw: its runtime org.test.Platform/x86_64/1 is not installed here, so whether it loads the plug-in was not checked" \
    "$work/status.txt" || fail "no line for the missing runtime: $(cat "$work/status.txt")"

echo "flatpak_hosts: ok"
