#!/usr/bin/env bash
# An ordinary user's account at its process limit: the run's thread cannot be had. --install
# says so for each format and exits 1, and nothing is made in the home.
#   bash no_thread.sh <path-to-qm_installer>
set -euo pipefail
app=${1:?usage: no_thread.sh <path-to-qm_installer>}

fail() { echo "no_thread: $*" >&2; exit 1; }

# The limit binds only an account without the right to exceed it: root has that right, so the
# run goes as nobody, which root alone can switch to.
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null || ! id nobody >/dev/null 2>&1; then
    echo "no_thread: needs root, setpriv and the user nobody"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
home=$work/home
mkdir "$home"
chown nobody "$home"

# as_nobody LIMIT ARGS...: the terminal mode as nobody, with at most LIMIT processes (threads
# count) for the account. The leak check of a sanitized build would need a thread of its own.
as_nobody() {
    local limit=$1
    shift
    rc=0
    setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups \
        env -u DISPLAY -u WAYLAND_DISPLAY -u CLAP_PATH -u LV2_PATH HOME="$home" ASAN_OPTIONS=detect_leaks=0 \
        bash -c 'ulimit -u "$1" && shift && exec "$@"' - "$limit" "$app" "$@" >"$work/out" 2>"$work/err" || rc=$?
}

[ -x "$app" ] && setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups test -x "$app" \
    || { echo "no_thread: nobody cannot run $app here"; exit 77; }

as_nobody 1 --install
[ "$rc" -eq 1 ] || fail "--install at the process limit exited with $rc, not 1: $(cat "$work/err")"
[ "$(grep -c 'failed .*: the system would start no thread for the run (Resource temporarily unavailable); nothing was changed$' "$work/out")" -eq 3 ] \
    || fail "not every format says why: $(cat "$work/out") $(cat "$work/err")"
[ -z "$(find "$home" -mindepth 1)" ] || fail "the failed run made: $(find "$home" -mindepth 1)"

# The control: the same account with room for the run's threads installs.
as_nobody 64 --install
[ "$rc" -eq 0 ] || fail "--install with room for threads exited with $rc: $(cat "$work/out") $(cat "$work/err")"
[ "$(grep -c ' installed ' "$work/out")" -eq 3 ] || fail "install: $(cat "$work/out")"

echo "no_thread: ok"
