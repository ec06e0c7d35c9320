#!/usr/bin/env bash
# Runs a test script with a time limit of its own, shorter than the test runner's: a script that
# overruns it first shows where every process it started waits (the stacks of all their threads,
# from gdb), then is ended and fails. The runner's own timeout would end it without a word.
#   time_limit.sh <seconds> <script> <arguments...>
set -uo pipefail
limit=${1:?usage: time_limit.sh <seconds> <script> <arguments...>}
script=${2:?usage: time_limit.sh <seconds> <script> <arguments...>}
shift 2

bash "$script" "$@" &
child=$!
sleep "$limit" &
timer=$!

# Whichever ends first: the script, or the time.
wait -n -p ended "$child" "$timer"
status=$?
if [ "$ended" = "$child" ]; then
    kill "$timer" 2>/dev/null
    wait "$timer" 2>/dev/null
    exit "$status"
fi
if [ "$(ps -o stat= -p "$child" | cut -c1)" = Z ]; then
    wait "$child"   # it ended as the time ran out
    exit $?
fi

# Every process below the script, parents before children.
descendants() {
    ps -e -o pid=,ppid= | awk -v root="$1" '
        { parent[$1] = $2; order[NR] = $1 }
        END {
            keep[root] = 1
            for (changed = 1; changed; ) {
                changed = 0
                for (i = 1; i <= NR; i++) {
                    p = order[i]
                    if (! (p in keep) && (parent[p] in keep)) { keep[p] = 1; changed = 1; print p }
                }
            }
        }'
}

name=$(basename "$script" .sh)
{
    echo "$name: overran its $limit s; what it waits for:"
    ps -o pid,ppid,stat,wchan:24,etime,args -p "$child" 2>/dev/null
    mapfile -t waiting < <(descendants "$child")
    for pid in "${waiting[@]}"; do
        ps -o pid=,ppid=,stat=,wchan:24=,etime=,args= -p "$pid" 2>/dev/null || continue
    done
    for pid in "${waiting[@]}"; do
        case "$(ps -o comm= -p "$pid" 2>/dev/null)" in
            ''|bash|sh|sleep|env|timeout) continue ;;
        esac
        echo "--- stacks of $pid: $(tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null)"
        if command -v gdb >/dev/null; then
            timeout 60 gdb -batch -nx -iex 'set auto-load off' -p "$pid" -ex 'info threads' -ex 'thread apply all bt' 2>&1 \
                | grep -v '^\[New LWP\|^\[Thread debugging\|^Using host libthread_db'
        else
            echo "(gdb is not installed: the kernel's wait channel of each thread instead)"
            for task in /proc/"$pid"/task/*; do echo "${task##*/} $(cat "$task/wchan" 2>/dev/null)"; done
        fi
    done
} >&2

# The script first (its clean-up runs once what it waits for is gone), then all it started.
kill -TERM "$child" 2>/dev/null
for pid in "${waiting[@]}"; do kill -KILL "$pid" 2>/dev/null; done
wait "$child" 2>/dev/null
exit 124
