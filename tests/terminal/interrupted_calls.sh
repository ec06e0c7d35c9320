#!/usr/bin/env bash
# A signal may interrupt any system call the installer makes on its bundles; an interrupted call
# did nothing, so each must be made again and the command end exactly as it does undisturbed.
# For each command, the calls it makes on the install folders' paths are read from one traced
# run; then, call by call, strace makes every other one of that kind fail with EINTR (the 1st,
# 3rd, 5th...: a call that is retried fails once, and the next call is the next one hit). The
# exit code, the output and the files left must be those of the undisturbed run.
#   bash interrupted_calls.sh <path-to-qm_installer> [COMMAND:CALL...]
# Given rows (install:openat, uninstall:unlink ...) run alone.
set -euo pipefail
app=${1:?usage: interrupted_calls.sh <path-to-qm_installer> [COMMAND:CALL...]}
shift
only=("$@")
work=$(mktemp -d)
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT

fail() { echo "interrupted_calls: $*" >&2; exit 1; }

command -v strace >/dev/null || fail "no strace (scripts/setup.sh's test set installs it)"
# Tracing may be forbidden here (a container without ptrace): then nothing can be shown.
strace -qq -o /dev/null true 2>/dev/null || { echo "interrupted_calls: strace cannot trace here"; exit 77; }

# run HOME OUT ARGS...: the terminal mode as a user runs it; exit code in $rc.
run() {
    local home=$1 out=$2
    shift 2
    rc=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u CLAP_PATH -u LV2_PATH HOME="$home" "$@" >"$out" 2>"$out.err" || rc=$?
}

# What a home holds: every name, its kind, mode, size, link target and content.
snapshot() {
    (cd "$1" && find . -mindepth 1 -printf '%P %y %m %s %l\n' | LC_ALL=C sort \
        && find . -type f -print0 | LC_ALL=C sort -z | xargs -0r md5sum)
}

# The commands, each with what is done before it undisturbed ("-" for nothing).
commands=(
    "install:-:--install"
    "update:--install:--install"
    "verify:--install:--verify"
    "status:--install:--status"
    "uninstall:--install:--uninstall"
)

# fresh NAME SETUP: a new home for a row, with the set-up run done in it.
fresh() {
    home=$work/$1/home
    rm -rf "$work/$1"
    mkdir -p "$home"
    if [ "$2" != - ]; then
        run "$home" "$work/$1/setup" "$app" "$2"
        [ "$rc" -eq 0 ] || fail "$1: set-up '$2' exited with $rc: $(cat "$work/$1/setup.err")"
    fi
}

failures=()
rows=0

for entry in "${commands[@]}"; do
    IFS=: read -r name setup command <<<"$entry"

    # The undisturbed run, traced: its outcome, and the paths and calls to interrupt.
    fresh "$name" "$setup"
    base=$work/$name.base
    run "$home" "$base.out" strace -f -qq -y -s 4096 -o "$base.trace" "$app" "$command"
    base_rc=$rc
    snapshot "$home" >"$base.files"
    sed "s|$home|HOME|g" "$base.out" >"$base.expected"

    # Every path below the home the run named, and every call that named one of them.
    # (A path given as "folder/." names the folder, which strace matches by its plain name.)
    grep -o "\"$home[^\"]*\"\|<$home[^>]*>" "$base.trace" | sed 's/^[<"]//; s/[>"]$//; s/ (deleted)$//' \
        | grep -v '/\.\.\?$' | LC_ALL=C sort -u >"$base.paths"
    [ -s "$base.paths" ] || fail "$name: the traced run named no path in its home"
    mapfile -t paths <"$base.paths"
    path_options=()
    for path in "${paths[@]}"; do
        path_options+=(-P "${path/#$home/HOME}")
    done
    # A call names a path as an argument ("/...") or through a descriptor (3</...>); text that
    # merely holds a path, as the progress written to the terminal does, is neither.
    mapfile -t calls < <(sed -E 's/^([0-9]+ +write\([0-9]+(<[^>]*>)?), ".*/\1/' "$base.trace" | grep -E "[\"<]$home[/\">]" \
                             | sed -nE 's/^[0-9]+ +([a-z0-9_]+)\(.*/\1/p' | LC_ALL=C sort -u)

    for call in "${calls[@]}"; do
        if [ "${#only[@]}" -gt 0 ] && [[ ! " ${only[*]} " == *" $name:$call "* ]]; then
            continue
        fi

        rows=$((rows + 1))
        fresh "$name.$call" "$setup"
        row=$work/$name.$call
        run "$home" "$row.out" strace -f -qq -o "$row.trace" -e trace="$call" \
            -e inject="$call":error=EINTR:when=1+2 "${path_options[@]//HOME/$home}" "$app" "$command"
        injected=$(grep -c 'EINTR (Interrupted system call) (INJECTED)' "$row.trace" || true)
        why=
        if [ "$injected" -eq 0 ]; then
            why="no call was interrupted"
        elif [ "$rc" -ne "$base_rc" ]; then
            why="exit code $rc, not $base_rc"
        elif ! diff -u "$base.expected" <(sed "s|$home|HOME|g" "$row.out") >"$row.diff"; then
            why="other output: $(cat "$row.diff")"
        elif ! diff -u <(sed "s|$work/$name/home|HOME|g" "$base.files") \
                       <(snapshot "$home" | sed "s|$home|HOME|g") >"$row.diff"; then
            why="other files: $(cat "$row.diff")"
        fi

        if [ -n "$why" ]; then
            failures+=("$command with $call interrupted ($injected times): $why; stderr: $(cat "$row.out.err")")
        else
            echo "ok: $command, $call interrupted $injected times"
        fi
    done
done

[ "$rows" -gt 0 ] || fail "no row ran (${only[*]:-all})"
if [ "${#failures[@]}" -gt 0 ]; then
    printf 'interrupted_calls: %s\n' "${failures[@]}" >&2
    exit 1
fi
echo "interrupted_calls: ok ($rows rows)"
