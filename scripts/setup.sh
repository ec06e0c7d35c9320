#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Idempotent: when everything is present it prints nothing and touches nothing.
# Every name exists on Debian 12 and Debian 13 alike (the default clang's runtime package, not a
# numbered one); when the system's package sources lack one, it says which before apt is asked.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  juce-modules-source
  libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxcursor-dev libxinerama-dev libxrandr-dev libxrender-dev
  zlib1g-dev libexpat1-dev libdeflate-dev
  libgtest-dev googletest
  fonts-inter
  zip unzip
  python3
  xvfb xdotool imagemagick xauth x11-utils
  openbox wmctrl xfwm4 fluxbox icewm i3-wm dbus-x11 x11-xserver-utils
  xserver-xephyr
  lv2-dev lilv-utils sordi locales
  ardour qtractor
  hyperfine time strace
  debootstrap
  libpng-dev libjpeg-dev libbrotli-dev libbz2-dev
  clang libclang-rt-dev
  libisal-dev
  debootstrap
)

# One query for the whole list; unknown names count as missing.
installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null \
  | awk '$1 == "ii" { print $2 }' || true)
missing=()
for p in "${packages[@]}"; do
  grep -qxF "$p" <<<"$installed" || missing+=("$p")
done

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
