#!/usr/bin/env bash
# An install made slow on purpose (every fsync held up for 0.5 s): the window must not freeze.
# While the run goes, INSTALL shows a changing percentage, and the window keeps painting after
# the window manager moves it; at the end it shows SUCCESS! as after a quick run. A second
# slow run is closed half-way: the program ends only once the run has, with every bundle whole.
#   bash slow_run.sh <path-to-qm_installer>
# Set QM_E2E_KEEP to a folder to keep the screenshots there.
set -euo pipefail
app=${1:?usage: slow_run.sh <path-to-qm_installer>}
name=slow_run
source "$(dirname "$0")/lib/session.bash"

# strace ends with the program it started, which a signal to strace itself does not end: the
# program goes first, on every way out.
stop_traced() {
    if [ -n "$app_pid" ]; then pkill -P "$app_pid" 2>/dev/null || true; fi
}
trap 'stop_traced; cleanup' EXIT

progress_area() { box 56 77 42 10; }       # INSTALL's face and the progress text that ends under it
success_word() { box 4 56.5 92 9.5; }      # where "SUCCESS!" sits, low in the outcome area

# The green of the filling face and of the progress text.
green_in() { count_near "$1" "$(progress_area)" '#86CF7A'; }
progress_shows() { [ "$(green_in "$(shot "$1")")" -gt 0 ]; }

# Only fsync stops the program (--seccomp-bpf), so that strace slows nothing else.
slow=(strace -f -qq --seccomp-bpf -o /dev/null -e trace=fsync -e inject=fsync:delay_enter=500000)
start_app "${slow[@]}"
click select_all
click install
wait_for "the progress to show on INSTALL" progress_shows run-0.png

# Pictures of the progress until it is gone, moving the window once half-way.
declare -A seen=()
moved=""
for i in $(seq 200); do
    s=$(shot "run-$i.png")
    [ "$(green_in "$s")" -gt 0 ] || break
    seen[$(convert "$s" -crop "$(progress_area)" +repage -format '%#' info:)]=1
    if [ -z "$moved" ] && [ "${#seen[@]}" -ge 2 ]; then
        xdotool windowmove "$WID" 150 90
        moved=$i
    fi
done

[ "${#seen[@]}" -ge 2 ] || fail "INSTALL showed ${#seen[@]} different progress pictures during the run; expected it to change"
[ -n "$moved" ] || fail "the run ended before the window could be moved"
[ $((i - 1)) -gt "$moved" ] || fail "no picture of the run after the move"

# After the move the progress still changed: the window kept painting where it went.
at_move=$(convert "$shots/run-$moved.png" -crop "$(progress_area)" +repage -format '%#' info:)
last=$(convert "$shots/run-$((i - 1)).png" -crop "$(progress_area)" +repage -format '%#' info:)
[ "$at_move" != "$last" ] || fail "the progress did not change after the window was moved"

wait_for "SUCCESS! after the slow run" shows end.png '#F5F5F5' 1/150 "$(success_word)"
for bundle in .vst3/QM-505.vst3 .clap/QM-505.clap .lv2/QM-505.lv2; do
    [ -e "$home/$bundle" ] || fail "$bundle is missing after the run"
done
ls -a "$home/.vst3" | grep -q staging && fail "a staging folder is left in ~/.vst3"
stop_traced
stop_app

# Run 2: removed from the terminal, installed again slowly, and the window closed as soon as
# the progress shows.
HOME=$home "$app" --uninstall >/dev/null 2>&1 || fail "the terminal could not remove the bundles"
start_app "${slow[@]}"
click select_all
click install
wait_for "the progress to show on INSTALL" progress_shows closing.png
wmctrl -i -c "$WID"
# Something that must not happen has no sign to wait for: the close is given a moment to reach
# the program, whose run still has seconds of slowed fsyncs ahead, and the program must be there.
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || fail "the program ended at once when closed during the run"
wait_for "the program to end after the run it was closed in" ended "$app_pid"
wait "$app_pid" || true
app_pid=""
verified=$(HOME=$home "$app" --verify 2>/dev/null) || fail "the bundles are not intact after closing during the run: $verified"
ls -a "$home/.vst3" "$home/.clap" "$home/.lv2" | grep -q staging && fail "a staging folder is left after closing during the run"
echo "slow_run: ok (${#seen[@]} progress pictures, moved at picture $moved of $((i - 1)); closed mid-run, bundles intact)"
