#!/usr/bin/env bash
# Starts the real installer in a private X server with a throw-away home folder and checks the
# shell around the screen: the window's title and size, a second independent copy, a
# command-line argument that changes nothing, and closing the window ending the process.
#   bash tests/e2e/start_window.sh path/to/qm_installer
set -euo pipefail

app=$(readlink -f "${1:?usage: start_window.sh path/to/qm_installer}")
work=$(mktemp -d)
pids=()
xvfb=""

cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "start_window: $*" >&2; exit 1; }
source "$(dirname "$0")/lib/wait.bash"

# Without a window manager nobody turns a click on the close button into WM_DELETE_WINDOW, so
# send that message the way a window manager does. Run without a window id, the helper only
# creates the atoms: the framework looks them up at start and, on a bare server where no window
# manager has made them, would never announce that it takes the message.
cat > "$work/close_window.c" <<'C'
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

int main (int argc, char** argv)
{
    Display* display = XOpenDisplay (NULL);
    if (argc > 2 || display == NULL)
        return 2;

    const Atom protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
    XInternAtom (display, "WM_TAKE_FOCUS", False);

    if (argc == 1)
    {
        XCloseDisplay (display);
        return 0;
    }

    XEvent event = { 0 };
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) strtoul (argv[1], NULL, 0);
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) deleteWindow;
    event.xclient.data.l[1] = CurrentTime;

    const Status sent = XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    XCloseDisplay (display);
    return sent ? 0 : 1;
}
C
cc -o "$work/close_window" "$work/close_window.c" -lX11 || fail "cannot build the close helper (needs libx11-dev)"

# A display number nobody uses, chosen by the server itself. -noreset: the server must keep the
# atoms made below when their maker disconnects.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
wait_for "Xvfb to name its display" test -s "$work/display"
export DISPLAY=":$(head -n 1 "$work/display")"
"$work/close_window" || fail "cannot reach the X server"

mkdir -p "$work/home" "$work/tmp"
export HOME="$work/home" TMPDIR="$work/tmp"

# Prints the ids of the visible installer windows, one a line, once they have their size: a slow
# (sanitized) build shows a small first window for a while.
windows() {
    local w
    for w in $(xdotool search --onlyvisible --name '^qm_installer$' 2>/dev/null); do
        if xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 600x600'; then
            echo "$w"
        fi
    done
}

wait_for_exit() {
    wait_for "process $1 to end after its window was closed" ended "$1"
    wait "$1"
}

# window_of PID: sets `found` to the window of that process. JUCE replaces a window whose style
# changes while it starts up, so a copy's first window may vanish and its final one appear a
# moment later: the one that counts is the only one the process has.
window_of() {
    local w
    found=""
    for w in $(windows); do
        [ "$(xdotool getwindowpid "$w" 2>/dev/null)" = "$1" ] || continue
        [ -z "$found" ] || return 1
        found=$w
    done
    [ -n "$found" ]
}

# First copy, with arguments it must ignore: an option and a path it must not touch. (Only the
# terminal mode's own options, --uninstall among them, keep the window from opening.)
"$app" --remove "$work/argument-folder" &
first=$!
pids+=("$first")
wait_for "the first copy's window" window_of "$first"
w1=$found
kill -0 "$first" 2>/dev/null || fail "the first copy exited on its own"

[ "$(xdotool getwindowname "$w1")" = "qm_installer" ] || fail "title is '$(xdotool getwindowname "$w1")'"
eval "$(xdotool getwindowgeometry --shell "$w1")"
[ "$WIDTH" = 600 ] && [ "$HEIGHT" = 600 ] || fail "window is ${WIDTH}x${HEIGHT}, not 600x600"
[ "$X" = 212 ] && [ "$Y" = 84 ] || fail "window at $X,$Y is not centred on the 1024x768 screen"
[ ! -e "$work/argument-folder" ] || fail "the command-line argument was acted on"

# Second copy: its own window, and the first goes on as before.
"$app" &
second=$!
pids+=("$second")
wait_for "the second copy's window" window_of "$second"
w2=$found
[ "$w1" != "$w2" ] || fail "both copies report the same window"
kill -0 "$first" 2>/dev/null || fail "the first copy ended when the second started"

# A leftover script in the temporary folder goes when a copy shuts down in order.
printf '#!/bin/sh\n' > "$TMPDIR/script.sh"

# Closing one window ends that copy only, with a clean exit.
"$work/close_window" "$w1" || fail "could not send the close message"
wait_for_exit "$first" || fail "the first copy exited with status $?"
[ ! -e "$TMPDIR/script.sh" ] || fail "script.sh survived the shutdown"
kill -0 "$second" 2>/dev/null || fail "closing the first window ended the second copy"
[ "$(windows | wc -l)" -eq 1 ] || fail "$(windows | wc -l) windows left after closing one"

"$work/close_window" "$w2" || fail "could not send the close message"
wait_for_exit "$second" || fail "the second copy exited with status $?"

echo "start_window: passed"
