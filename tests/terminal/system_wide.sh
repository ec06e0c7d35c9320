#!/usr/bin/env bash
# --system for real, in the system's own folders: /usr/lib and /usr/local/lib are overlaid in a
# private mount namespace by scratch layers, so the run writes where it would on a machine while
# the machine itself stays as it was. As root it installs for every account (with a strict
# umask, and ignoring the settings file); as an ordinary user it refuses at once and changes
# nothing; and an account with a copy of its own is told hosts may load the other one.
#   bash system_wide.sh <path-to-qm_installer>
set -euo pipefail
app=$(readlink -f "${1:?usage: system_wide.sh <path-to-qm_installer>}")

fail() { echo "system_wide: $*" >&2; exit 1; }

if [ -z "${QM_SYSTEM_WIDE_INSIDE:-}" ]; then
    if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null || ! id nobody >/dev/null 2>&1; then
        echo "system_wide: needs root, setpriv and the user nobody"
        exit 77
    fi
    # In a chroot whose root is no mount point (a release tried in a debootstrap root) no
    # private mount namespace can be made: the overlays could only reach the host's folders.
    if ! unshare -m --propagation private true 2>/dev/null; then
        echo "system_wide: skipped: no private mount namespace can be made here (a chroot?)"
        exit 77
    fi
    outside_before=$(ls -d /usr/lib/clap /usr/local/lib/vst3 /usr/local/lib/lv2 2>/dev/null || true)
    rc=0
    unshare -m --propagation private env QM_SYSTEM_WIDE_INSIDE=1 bash "$0" "$@" || rc=$?
    [ "$(ls -d /usr/lib/clap /usr/local/lib/vst3 /usr/local/lib/lv2 2>/dev/null || true)" = "$outside_before" ] \
        || fail "the machine's own system folders changed"
    exit "$rc"
fi

work=$(mktemp -d)
trap 'umount /usr/lib /usr/local/lib 2>/dev/null || true; rm -rf "$work"' EXIT
chmod 755 "$work"
for lower in /usr/lib /usr/local/lib; do
    layer=$work/layers/${lower//\//_}
    mkdir -p "$layer/upper" "$layer/work"
    mount -t overlay overlay -o "lowerdir=$lower,upperdir=$layer/upper,workdir=$layer/work" "$lower" 2>/dev/null \
        || { echo "system_wide: no overlay file system over $lower here"; exit 77; }
done
rm -rf /usr/lib/clap /usr/local/lib/vst3 /usr/local/lib/lv2

root_home=$work/root
user_home=$work/user
mkdir -p "$root_home" "$user_home"
chown nobody "$user_home"

# run HOME ARGS...: the terminal mode as root; output in $work/out and $work/err, exit code in $rc.
run() {
    local home=$1
    shift
    rc=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u CLAP_PATH -u LV2_PATH HOME="$home" "$app" "$@" >"$work/out" 2>"$work/err" || rc=$?
}
as_nobody() {
    rc=0
    setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups \
        env -u DISPLAY -u WAYLAND_DISPLAY -u CLAP_PATH -u LV2_PATH HOME="$user_home" ASAN_OPTIONS=detect_leaks=0 \
        "$app" "$@" >"$work/out" 2>"$work/err" || rc=$?
}
said() { grep -qF -- "$1" "$work/out" || fail "expected '$1' in: $(cat "$work/out") $(cat "$work/err")"; }

# An ordinary user: refused before anything is made, and told to use sudo.
as_nobody --install --system
[ "$rc" -eq 1 ] || fail "--install --system as nobody exited with $rc"
grep -qF "which only root may change; run it with sudo: sudo qm_installer --install --system" "$work/err" \
    || fail "the refusal does not say to use sudo: $(cat "$work/err")"
[ ! -e /usr/lib/clap ] && [ ! -e /usr/local/lib/vst3 ] && [ ! -e /usr/local/lib/lv2 ] \
    || fail "the refused run made a system folder"

# Root, under an administrator's strict umask and with a settings file naming other folders.
mkdir -p "$root_home/Music/Quenmoor"
settings=$root_home/Music/Quenmoor/PluginManagerSettings.txt
printf '<Plugin_Manager_Settings VST3_Path="%s/mine" CLAP_Path="%s/mine" LV2_Path="%s/mine"/>\n' \
    "$root_home" "$root_home" "$root_home" >"$settings"
settings_before=$(stat -c '%Y %s' "$settings")
umask 077
run "$root_home" --install --system
umask 022
[ "$rc" -eq 0 ] || fail "--install --system as root exited with $rc: $(cat "$work/err")"
said "VST3  installed      /usr/local/lib/vst3/QM-505.vst3"
said "CLAP  installed      /usr/lib/clap/QM-505.clap"
said "LV2   installed      /usr/local/lib/lv2/QM-505.lv2"
[ ! -e "$root_home/mine" ] || fail "the settings file's folders were used"
[ "$(stat -c '%Y %s' "$settings")" = "$settings_before" ] || fail "the settings file was written"
[ "$(stat -c '%a' /usr/lib/clap/QM-505.clap)" = 755 ] || fail "CLAP bundle mode $(stat -c '%a' /usr/lib/clap/QM-505.clap)"
[ -z "$(find /usr/local/lib/vst3 /usr/lib/clap /usr/local/lib/lv2 -mindepth 1 ! -perm -o=r)" ] \
    || fail "not readable by every account: $(find /usr/local/lib/vst3 /usr/lib/clap /usr/local/lib/lv2 -mindepth 1 ! -perm -o=r)"
[ -z "$(ls -A /usr/lib/clap | grep -v '^QM-505.clap$' || true)" ] || fail "left beside the bundle: $(ls -A /usr/lib/clap)"

# Once more: nothing to do, and the document says so for each format.
run "$root_home" --install --system --json
[ "$rc" -eq 0 ] || fail "second --install --system exited with $rc"
[ "$(grep -c '"changed": false' "$work/out")" -eq 3 ] || fail "second install changed something: $(cat "$work/out")"

# Every account sees it; one with a copy of its own is told hosts may load the other instead.
as_nobody --check --system
[ "$rc" -eq 0 ] || fail "--check --system as nobody exited with $rc: $(cat "$work/out")"
[ "$(grep -c ' LOADABLE ' "$work/out")" -eq 3 ] || fail "--check --system as nobody: $(cat "$work/out")"
as_nobody --install vst3
[ "$rc" -eq 0 ] || fail "nobody's own install exited with $rc: $(cat "$work/err")"
as_nobody --status
said "warning: VST3 hosts may load another copy instead: /usr/local/lib/vst3/QM-505.vst3 (v1.0.0)"
as_nobody --status --system
said "warning: VST3 hosts may load another copy instead: $user_home/.vst3/QM-505.vst3 (v1.0.0)"

run "$root_home" --verify --system
[ "$rc" -eq 0 ] || fail "--verify --system exited with $rc: $(cat "$work/out")"
run "$root_home" --uninstall --system
[ "$rc" -eq 0 ] || fail "--uninstall --system exited with $rc: $(cat "$work/err")"
said "CLAP  removed        /usr/lib/clap/QM-505.clap"
[ ! -e /usr/local/lib/vst3/QM-505.vst3 ] && [ ! -e /usr/lib/clap/QM-505.clap ] && [ ! -e /usr/local/lib/lv2/QM-505.lv2 ] \
    || fail "a bundle is left after --uninstall --system"

echo "system_wide: ok"
