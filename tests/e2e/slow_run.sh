#!/usr/bin/env bash
# An install made slow on purpose (every fsync held up for 1 s): the window must not freeze.
# While the run goes, INSTALL shows a changing percentage whose face fills as the work (writing
# and syncing) gets done, never standing still for long, and the window keeps painting after
# the window manager moves it; at the end it shows SUCCESS! as after a quick run. A second
# slow run is closed half-way: the window says it closes after the install, and the program
# ends only once the run has, with every bundle whole. A third has its window destroyed from
# outside, which ends the program the same way; so does an idle window destroyed.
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

# How far the face has filled: green pixels in a thin column at its left edge, clear of the
# icon and of the rounded corners.
face_column() { box 86.6 74.5 0.6 8; }
now() { date +%s.%N; }

# Only fsync stops the program (--seccomp-bpf), so that strace slows nothing else.
slow=(strace -f -qq --seccomp-bpf -o /dev/null -e trace=fsync -e inject=fsync:delay_enter=1000000)
start_app "${slow[@]}"
click select_all
click install
wait_for "the progress to show on INSTALL" progress_shows run-0.png

# Pictures of the progress until it is gone, moving the window once it has changed; each
# picture's time is kept. As little as possible is done per picture, so that a busy machine
# still takes many of them: the areas are measured once (a move keeps the window's size).
area=$(progress_area)
column=$(face_column)
picture_of() { convert "$1" -crop "$area" +repage -format '%#' info:; }
first=$(picture_of "$shots/run-0.png")
moved=""
times=()
for i in $(seq 400); do
    t=$(now)
    s=$(shot "run-$i.png")
    [ "$(count_near "$s" "$area" '#86CF7A')" -gt 0 ] || break
    times+=("$t")
    if [ -z "$moved" ] && [ "$(picture_of "$s")" != "$first" ]; then
        xdotool windowmove "$WID" 150 90
        moved=$i
    fi
done

declare -A seen=()
levels=()
for j in $(seq "$((i - 1))"); do
    seen[$(picture_of "$shots/run-$j.png")]=1
    levels+=("$(count_near "$shots/run-$j.png" "$column" '#86CF7A')")
done

[ "${#seen[@]}" -ge 2 ] || fail "INSTALL showed ${#seen[@]} different progress pictures during the run; expected it to change"
[ -n "$moved" ] || fail "the run ended before the window could be moved"
[ $((i - 1)) -gt "$moved" ] || fail "no picture of the run after the move"

# After the move the progress still changed: the window kept painting where it went.
at_move=$(convert "$shots/run-$moved.png" -crop "$(progress_area)" +repage -format '%#' info:)
last=$(convert "$shots/run-$((i - 1)).png" -crop "$(progress_area)" +repage -format '%#' info:)
[ "$at_move" != "$last" ] || fail "the progress did not change after the window was moved"

wait_for "SUCCESS! after the slow run" shows end.png '#F5F5F5' 1/150 "$(success_word)"

# The fill means work done: it never goes back, and no level lasts beyond a quarter of the run
# (counted by bytes alone it was full after a fraction of the run and stood there while the
# syncs went on).
echo "slow_run: fill levels over the run: ${levels[*]}"
longest=$(paste -d' ' <(printf '%s\n' "${times[@]}") <(printf '%s\n' "${levels[@]}") | awk '
    NR == 1 { start = $1; since = $1; level = $2; longest = 0; back = 0 }
    NR > 1 && $2 != level { if ($1 - since > longest) longest = $1 - since; if ($2 < level) back = 1; since = $1; level = $2 }
    { last = $1 }
    END { if (last - since > longest) longest = last - since; printf "%.2f %.2f %d\n", longest, last - start, back }')
read -r stood run went_back <<< "$longest"
[ "$went_back" -eq 0 ] || fail "the fill went back during the run: ${levels[*]}"
awk -v s="$stood" -v r="$run" 'BEGIN { exit !(s <= r / 4) }' \
    || fail "the fill stood at one level for $stood s of a $run s run: ${levels[*]}"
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
text_width() { drawn_width "$1" "$(box 56 84 42 3)"; }
progress_width=$(text_width "$shots/closing.png")
wmctrl -i -c "$WID"
# The text under INSTALL grows into "CLOSING AFTER INSTALL" and the percentage.
closing_said() { [ "$(text_width "$(shot closing-said.png)")" -gt $((progress_width + 20)) ]; }
wait_for "the window to say it closes after the install" closing_said
kill -0 "$app_pid" 2>/dev/null || fail "the program ended at once when closed during the run"
wait_for "the program to end after the run it was closed in" ended "$app_pid"
wait "$app_pid" || true
app_pid=""
verified=$(HOME=$home "$app" --verify 2>/dev/null) || fail "the bundles are not intact after closing during the run: $verified"
ls -a "$home/.vst3" "$home/.clap" "$home/.lv2" | grep -q staging && fail "a staging folder is left after closing during the run"

# Run 3: the same, with the window destroyed from outside instead of closed.
HOME=$home "$app" --uninstall >/dev/null 2>&1 || fail "the terminal could not remove the bundles"
start_app "${slow[@]}"
click select_all
click install
wait_for "the progress to show on INSTALL" progress_shows destroying.png
xdotool windowclose "$WID"
# As after the close: the destroyed window is given a moment to be noticed, and the run, with
# seconds of slowed fsyncs ahead, must still be going.
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || fail "the program ended at once when its window was destroyed during the run"
wait_for "the program to end after the run whose window was destroyed" ended "$app_pid"
wait "$app_pid" || true
app_pid=""
verified=$(HOME=$home "$app" --verify 2>/dev/null) || fail "the bundles are not intact after the window was destroyed: $verified"

# An idle window destroyed ends the program at once.
start_app
xdotool windowclose "$WID"
wait_for "the program to end when its idle window was destroyed" ended "$app_pid"
wait "$app_pid" || true
app_pid=""
echo "slow_run: ok (${#seen[@]} progress pictures, fill stood at most $stood s of $run s, moved at picture $moved of $((i - 1)); closed and destroyed mid-run, bundles intact)"
