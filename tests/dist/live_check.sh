#!/usr/bin/env bash
# Runs the published file as a new user would, on fresh minimal Debian 11, 12 and 13 systems:
#   tests/dist/live_check.sh <dist file> <folder for the systems>
# Each system is made once with `debootstrap --variant=minbase` from Debian's archive and kept
# in the folder, untouched, for the next run; every run works in a throw-away layer over it.
# In each system: --version, --status, --install, --verify and --uninstall, as root and as an
# ordinary user; what the installer says when no window can open (no DISPLAY, no X library);
# then libx11-6 alone is added and the window starts on an Xvfb outside the system: it must
# paint, and a click on INSTALL must install. Needs root (debootstrap, chroot, mounts).
set -euo pipefail

dist=$(readlink -f "${1:?usage: live_check.sh <dist file> <folder for the systems>}")
# QM_ROOTS names a folder that outlives the build folder (CI keeps its systems there).
roots=${QM_ROOTS:+$QM_ROOTS/dist}
roots=${roots:-${2:?usage: live_check.sh <dist file> <folder for the systems>}}
mkdir -p "$roots"
roots=$(readlink -f "$roots")
read -r -a suites <<<"${QM_LIVE_SUITES:-bullseye bookworm trixie}"
mirror=${QM_DEBIAN_MIRROR:-http://deb.debian.org/debian}
user_id=1000
path=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin

fail() { echo "live_check: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "needs root: it builds systems with debootstrap and runs them with chroot"
[ -f "$dist" ] || fail "no file at $dist (make dist)"
for tool in debootstrap Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done

work=$(mktemp -d)
mounts=()
xvfb=""
app_pid=""

# Whatever happens, nothing stays mounted: the mounts go in reverse order, and the throw-away
# folder is removed only when nothing is mounted under it any more.
unmount_all() {
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" 2>/dev/null || true
    done
    mounts=()
}
cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
    unmount_all
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
    if grep -qF " $work/" /proc/mounts; then
        echo "live_check: still mounted under $work, left in place" >&2
    else
        rm -rf --one-file-system "$work"
    fi
}
trap cleanup EXIT

mount_tracked() { # mount_tracked <mount point> <mount arguments...>
    local point=$1
    shift
    mount "$@" "$point"
    mounts+=("$point")
}

# The kernel's and the devices' file systems inside a system.
mount_system_folders() {
    mount_tracked "$1/proc" -t proc proc
    mount_tracked "$1/dev" --bind /dev
}

#==============================================================================
# The systems, made once: minbase, an ordinary user, and libx11-6 with what it needs downloaded
# (not installed), so that a later run needs no network.
make_root() {
    local suite=$1 root=$roots/$1
    [ -e "$root/.qm-ready" ] && return 0

    local partial=$root.partial
    if [ ! -e "$partial/.qm-debootstrapped" ]; then
        rm -rf --one-file-system "$partial"
        echo "live_check: making a minimal Debian $suite in $root (once)"
        debootstrap --variant=minbase "$suite" "$partial" "$mirror" >"$roots/$suite.log" 2>&1 \
            || fail "debootstrap $suite failed: $(tail -n 5 "$roots/$suite.log")"
        touch "$partial/.qm-debootstrapped"
    fi

    mount_system_folders "$partial"
    chroot "$partial" /usr/sbin/useradd --create-home --uid "$user_id" --user-group tester 2>/dev/null \
        || chroot "$partial" id tester >/dev/null
    chroot "$partial" env PATH=$path apt-get -qq update >>"$roots/$suite.log" 2>&1 \
        || fail "apt-get update in $suite failed: $(tail -n 5 "$roots/$suite.log")"
    chroot "$partial" env PATH=$path DEBIAN_FRONTEND=noninteractive \
        apt-get -qq install -y --no-install-recommends --download-only libx11-6 >>"$roots/$suite.log" 2>&1 \
        || fail "downloading libx11-6 in $suite failed: $(tail -n 5 "$roots/$suite.log")"
    unmount_all
    touch "$partial/.qm-ready"
    mv "$partial" "$root"
}

#==============================================================================
# in_root <root> <root|user> <command...>: runs a command in the system with a clean
# environment, as root or as the ordinary user; output in $work/out and $work/err, exit code
# in $rc.
in_root() {
    local root=$1 who=$2
    shift 2
    local -a as=() home=/root
    if [ "$who" = user ]; then
        as=(--userspec="$user_id:$user_id" --groups="$user_id")
        home=/home/tester
    fi
    rc=0
    chroot "${as[@]}" "$root" /usr/bin/env -i HOME="$home" PATH="$path" LANG=C.UTF-8 "$@" \
        >"$work/out" 2>"$work/err" </dev/null || rc=$?
}

expect() { # expect <code> <what> <root> <who> <command...>
    local code=$1 what=$2
    shift 2
    in_root "$@"
    [ "$rc" -eq "$code" ] || fail "$what: exit code $rc, not $code: $(cat "$work/out" "$work/err")"
}

terminal_runs() { # terminal_runs <root> <who> <label>
    local root=$1 who=$2 label=$3 home=$1/root
    [ "$who" = user ] && home=$1/home/tester

    expect 0 "$label --version" "$root" "$who" qm_installer --version
    grep -q '^qm_installer ' "$work/out" || fail "$label --version: $(cat "$work/out")"
    expect 0 "$label --status" "$root" "$who" qm_installer --status
    [ "$(grep -c 'NOT INSTALLED' "$work/out")" -eq 3 ] || fail "$label --status: $(cat "$work/out")"
    expect 0 "$label --install" "$root" "$who" qm_installer --install
    [ -f "$home/.vst3/QM-505.vst3/Contents/Resources/moduleinfo.json" ] && [ -f "$home/.clap/QM-505.clap" ] \
        && [ -f "$home/.lv2/QM-505.lv2/manifest.ttl" ] || fail "$label --install left no bundles"
    [ -z "$(find "$home/.vst3" "$home/.clap" "$home/.lv2" ! -uid "$(stat -c %u "$home")")" ] \
        || fail "$label --install wrote files the user does not own"
    expect 0 "$label --verify" "$root" "$who" qm_installer --verify
    [ "$(grep -c ' INTACT ' "$work/out")" -eq 3 ] || fail "$label --verify: $(cat "$work/out")"
    expect 0 "$label --uninstall" "$root" "$who" qm_installer --uninstall
    [ -z "$(find "$home/.vst3" "$home/.clap" "$home/.lv2" -mindepth 1)" ] || fail "$label --uninstall left files"
}

# The window on the Xvfb outside: painted (the blue top band), then VST3 and INSTALL clicked.
window_run() { # window_run <root> <label>
    local root=$1 label=$2 wid="" colour=""
    local bundle=$root/home/tester/.vst3/QM-505.vst3

    chroot --userspec="$user_id:$user_id" --groups="$user_id" "$root" /usr/bin/env -i \
        HOME=/home/tester PATH="$path" LANG=C.UTF-8 DISPLAY="$DISPLAY" qm_installer \
        >"$work/window.out" 2>&1 </dev/null &
    app_pid=$!
    for _ in $(seq 300); do
        wid=$(xdotool search --onlyvisible --name '^qm_installer$' 2>/dev/null | head -n 1 || true)
        [ -n "$wid" ] && xdotool getwindowgeometry "$wid" 2>/dev/null | grep -q 'Geometry: 600x600' && break
        wid=""
        kill -0 "$app_pid" 2>/dev/null || fail "$label: the window did not start: $(cat "$work/window.out")"
        sleep 0.1
    done
    [ -n "$wid" ] || fail "$label: no window appeared"
    sleep 0.5
    wid=$(xdotool search --onlyvisible --name '^qm_installer$' | head -n 1)
    for _ in $(seq 200); do
        colour=$(import -window "$wid" png:- 2>/dev/null | convert - -format '%[hex:p{10,1}]' info: 2>/dev/null || true)
        case "$colour" in 0094D8*) break ;; esac
        sleep 0.1
    done
    case "$colour" in 0094D8*) ;; *) fail "$label: the window was not painted (top band reads '$colour')" ;; esac
    import -window "$wid" "$work/$label.png"
    # The screen's text is drawn in the embedded faces, with no font installed in the system.
    [ "$(convert "$work/$label.png" -crop 200x45+24+55 +repage -colorspace gray -threshold 50% \
         -format '%[fx:round(mean*w*h)]' info:)" -gt 500 ] || fail "$label: the window shows no product name"

    xdotool mousemove --window "$wid" 159 210 click 1    # the VST3 row
    sleep 0.5
    xdotool mousemove --window "$wid" 546 471 click 1    # INSTALL
    for _ in $(seq 300); do [ -f "$bundle/Contents/Resources/moduleinfo.json" ] && break; sleep 0.1; done
    [ -f "$bundle/Contents/Resources/moduleinfo.json" ] || fail "$label: a click on INSTALL did not install VST3"
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}

check_system() {
    local suite=$1 layer=$work/$1
    local root=$layer/root
    mkdir -p "$layer/upper" "$layer/work" "$root"
    mount_tracked "$root" -t overlay overlay -o "lowerdir=$roots/$suite,upperdir=$layer/upper,workdir=$layer/work"
    mount_system_folders "$root"
    install -m 755 "$dist" "$root/usr/local/bin/qm_installer"

    local glibc
    glibc=$(chroot "$root" /usr/bin/ldd --version | awk 'NR == 1 { print $NF }')

    terminal_runs "$root" root "$suite/root"
    terminal_runs "$root" user "$suite/user"

    # No window possible: the first words name the cause.
    expect 1 "$suite no DISPLAY" "$root" user qm_installer
    grep -q 'DISPLAY is not set' "$work/err" || fail "$suite no DISPLAY: $(cat "$work/err")"
    expect 1 "$suite no libX11" "$root" user DISPLAY="$DISPLAY" qm_installer
    grep -q 'libX11.so.6, which is not installed' "$work/err" || fail "$suite no libX11: $(cat "$work/err")"

    # libx11-6 alone, from the packages downloaded when the system was made.
    chroot "$root" env PATH=$path DEBIAN_FRONTEND=noninteractive \
        apt-get -qq install -y --no-install-recommends --no-download libx11-6 >"$work/apt.log" 2>&1 \
        || fail "$suite: installing libx11-6 failed: $(tail -n 5 "$work/apt.log")"
    local socket=/tmp/.X11-unix/X${DISPLAY#:}
    mkdir -p "$root/tmp/.X11-unix"
    touch "$root$socket"
    mount_tracked "$root$socket" --bind "$socket"
    window_run "$root" "$suite"

    unmount_all
    echo "live_check: Debian $suite (glibc $glibc): terminal as root and as a user, first words, window and install: ok"
}

#==============================================================================
# The systems still to make are made side by side: each is mostly waiting on the archive.
makers=()
for suite in "${suites[@]}"; do
    [ -e "$roots/$suite/.qm-ready" ] && continue
    (trap unmount_all EXIT; make_root "$suite") &
    makers+=("$!")
done
for maker in "${makers[@]}"; do
    wait "$maker" || fail "a system could not be made (see above)"
done

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X${DISPLAY#:}" ] && break; sleep 0.1; done

for suite in "${suites[@]}"; do
    check_system "$suite"
done
echo "live_check: passed on ${suites[*]}"
