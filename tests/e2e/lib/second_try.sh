#!/usr/bin/env bash
# Runs one end-to-end script, and once more if it fails: these drive a real X server and window
# manager, whose timing a loaded machine can upset. The first failure is printed either way, so
# a script that fails now and then still shows in the log; one that fails twice fails the test.
#   second_try.sh <script> <arguments...>
set -uo pipefail
script=${1:?usage: second_try.sh <script> <arguments...>}
shift

# A file rather than a pipe: a process the script leaves behind cannot hold the test open.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
bash "$script" "$@" >"$log" 2>&1
status=$?
cat "$log"
[ "$status" -eq 0 ] && exit 0
echo "second_try: $(basename "$script") failed once (above); trying again"
bash "$script" "$@"
