#!/usr/bin/env bash
# Start-up of the installer on a system with many fonts installed against one with none:
#   bench/system_fonts.sh <qm_window_watch> <installer> <runs> [<font files>]
# Makes a folder of <font files> (default 1500) copies of the machine's installed fonts and an
# empty one, and times the start to a painted window with a private fonts.conf naming each,
# bind-mounted over /etc/fonts/fonts.conf in a mount namespace of the benchmark's own (needs
# root, or unprivileged user namespaces). Runs on the current X display. Prints one line per
# case in qm_window_watch's format, labelled many_fonts and no_fonts.
set -euo pipefail
watch=${1:?usage: system_fonts.sh <qm_window_watch> <installer> <runs> [<font files>]}
installer=${2:?}
runs=${3:?}
count=${4:-1500}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -f /etc/fonts/fonts.conf ] || { echo "system_fonts: no /etc/fonts/fonts.conf to stand in for" >&2; exit 1; }
mapfile -t installed < <(find /usr/share/fonts -type f \( -name '*.ttf' -o -name '*.otf' \) | sort)
[ "${#installed[@]}" -gt 0 ] || { echo "system_fonts: no fonts installed to copy" >&2; exit 1; }

mkdir -p "$work/many_fonts" "$work/no_fonts" "$work/home"
for ((i = 0; i < count; ++i)); do
    source=${installed[i % ${#installed[@]}]}
    # Hard links where the file system allows: every one is still a file of its own to open.
    copy=$work/many_fonts/font-$i.${source##*.}
    ln "$source" "$copy" 2>/dev/null || cp "$source" "$copy"
done

for case in many_fonts no_fonts; do
    printf '<?xml version="1.0"?>\n<fontconfig><dir>%s</dir></fontconfig>\n' "$work/$case" > "$work/$case.conf"
done

for case in many_fonts no_fonts; do
    HOME=$work/home unshare -rm sh -c 'mount --bind "$1" /etc/fonts/fonts.conf && shift && exec "$@"' \
        sh "$work/$case.conf" "$watch" "$runs" "$case=$installer"
done
