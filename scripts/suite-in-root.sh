#!/usr/bin/env bash
# Builds and tests this tree on another Debian release, in a root made with debootstrap:
#   scripts/suite-in-root.sh [release] [make target]          (default: trixie test)
# The root is made once, as <build>/roots/<release>-build (or $QM_ROOTS/<release>-build), and
# reused by later runs, with its own build folder inside it. scripts/setup.sh installs the packages there, so that the script
# itself is what is tried on that release. The tree tried is HEAD plus the uncommitted edits
# of tracked files, checked out in a repository inside the root so that a second run rebuilds
# only what changed.
#
# Needs root (debootstrap, chroot, mount), through sudo when not root. The mounts live in a mount namespace of their own:
# they end with this script, however it ends, and the host never sees them (a `make clean`
# that deletes the root cannot reach through them into the host's /dev).
set -euo pipefail
cd "$(dirname "$0")/.."

release=${1:-trixie}
target=${2:-test}
# QM_ROOTS names a folder that outlives the build folder (CI keeps its roots there).
roots=$(realpath -m "${QM_ROOTS:-${BUILD:-build}/roots}")
root="$roots/$release-build"
mirror=${QM_DEBIAN_MIRROR:-http://deb.debian.org/debian}

if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "suite-in-root: needs root or sudo (debootstrap, chroot, mount)" >&2; exit 1; }
    exec sudo "BUILD=${BUILD:-build}" "QM_ROOTS=${QM_ROOTS:-}" "QM_DEBIAN_MIRROR=$mirror" "$0" "$release" "$target"
fi

if [ ! -d "$root" ]; then
    command -v debootstrap >/dev/null || { echo "suite-in-root: needs debootstrap" >&2; exit 1; }
    mkdir -p "$roots"
    rm -rf "$root.partial"
    echo "suite-in-root: making a Debian $release root in $root"
    log="$roots/$release-debootstrap.log"
    # A root is used only once debootstrap has finished it: an interrupted one is made anew.
    debootstrap --variant=minbase "$release" "$root.partial" "$mirror" >"$log" 2>&1 \
        || { tail -n 20 "$log" >&2; exit 1; }
    mv "$root.partial" "$root"
fi

# The tree to try, pushed into the root's own repository.
commit=$(git stash create)
commit=${commit:-$(git rev-parse HEAD)}
[ -d "$root/src/.git" ] || git init -q "$root/src"
git push -q -f "$root/src" "$commit:refs/heads/tried"
git -C "$root/src" checkout -q -f --detach tried
git -C "$root/src" clean -q -fdx -e /build -e /build-sanitize
cp /etc/resolv.conf "$root/etc/resolv.conf"

echo "suite-in-root: make $target on Debian $release ($(git -C "$root/src" rev-parse --short HEAD))"
exec unshare --mount --propagation private bash -euo pipefail -c '
    root=$1 target=$2
    mounted=()
    unmount() { for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount --lazy "${mounted[i]}" || true; done; }
    trap unmount EXIT
    in_root() { mount "$@"; mounted+=("${@: -1}"); }

    in_root -t proc proc "$root/proc"
    in_root --bind /dev "$root/dev"
    in_root --bind /dev/pts "$root/dev/pts"
    in_root -t tmpfs tmpfs "$root/dev/shm"
    in_root -t tmpfs tmpfs "$root/tmp"

    env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
           LANG=C.UTF-8 TERM=dumb \
        chroot "$root" bash -c "cd /src && scripts/setup.sh run && make $target"
' suite-in-root "$root" "$target"
