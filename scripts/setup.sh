#!/usr/bin/env bash
# Installs the Debian packages of the sets named, all sets when none is:
#   scripts/setup.sh [run] [test] [sanitize] [bench]
# The Makefile names what each target needs. Idempotent: one dpkg query, and when everything is
# present it prints nothing and touches nothing.
# Every name exists on Debian 12 and Debian 13 alike (the default clang's runtime package, not a
# numbered one); when the system's package sources lack one, it says which before apt is asked.
set -euo pipefail

# Building and starting the installer (make run, make dist): JUCE and the X11 and font headers
# it compiles against; the static archives the executable links (PortableLinking.cmake); the
# typeface; the demo plug-in's LV2 headers, and libzstd, whose static archive the engine links and with
# which the build packs the payload. GoogleTest too:
# configuring the tree reads the tests' folder.
run=(
  build-essential cmake pkg-config
  juce-modules-source
  libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxcursor-dev libxinerama-dev libxrandr-dev libxrender-dev
  zlib1g-dev libexpat1-dev libdeflate-dev
  libpng-dev libjpeg-dev libbrotli-dev libbz2-dev
  fonts-inter
  lv2-dev libzstd-dev
  libgtest-dev googletest
)
# make test and make dist-check: the X server and the tools the scripts drive and read the
# window with, the window managers, the plug-in hosts and validators the demo plug-in is tried
# in, what the terminal, font and distribution checks run, zip for the archives the payload's
# size is held against, and gdb for the stacks of a run that overruns its time; flatpak, whose
# own installations the sandboxed hosts' check is read against.
test=(
  xvfb xauth xdotool imagemagick x11-utils x11-xserver-utils
  openbox wmctrl xfwm4 fluxbox icewm i3-wm dbus-x11 xserver-xephyr
  lilv-utils sordi ardour qtractor locales
  strace gdb python3 zip unzip
  debootstrap flatpak
)
# make test-asan, make test-tsan and make fuzz: clang with its sanitizer and libFuzzer runtimes.
sanitize=(clang libclang-rt-dev)
# make bench: zip and unzip (the per-format archives the payload is compared with), GNU time,
# and an X server for the window's start-up.
bench=(zip unzip time xvfb xdotool x11-utils)

sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(run test sanitize bench)
packages=()
for set in "${sets[@]}"; do
  case $set in
    run)      packages+=("${run[@]}") ;;
    test)     packages+=("${test[@]}") ;;
    sanitize) packages+=("${sanitize[@]}") ;;
    bench)    packages+=("${bench[@]}") ;;
    *) echo "setup: no package set '$set' (run, test, sanitize, bench)" >&2; exit 2 ;;
  esac
done

# One query for the whole list; unknown names count as missing, and each is named once.
mapfile -t missing < <( { dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null || true; } \
  | awk -v wanted="${packages[*]}" '
      $1 == "ii" { present[$2] = 1 }
      END {
        n = split (wanted, names, " ")
        for (i = 1; i <= n; i++)
          if (! (names[i] in present) && ! (names[i] in named)) { named[names[i]] = 1; print names[i] }
      }')

[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt="$sudo apt-get -o DPkg::Lock::Timeout=600"
$apt update -qq
unoffered=()
for p in "${missing[@]}"; do
  policy=$(apt-cache policy "$p" 2>/dev/null)
  grep -q 'Candidate: [^(]' <<<"$policy" || unoffered+=("$p")
done
if [ ${#unoffered[@]} -gt 0 ]; then
  release=$( (. /etc/os-release && echo "$PRETTY_NAME") 2>/dev/null || echo "this system")
  echo "setup: the package sources of $release offer no ${unoffered[*]}; install them by hand" >&2
  exit 1
fi
$apt install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
