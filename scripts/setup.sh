#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Idempotent: when everything is present it prints nothing and touches nothing.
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
  lv2-dev lilv-utils sordi locales
  ardour qtractor
  hyperfine time strace
  debootstrap
  libpng-dev libjpeg-dev libbrotli-dev libbz2-dev
  clang libclang-rt-14-dev
  libisal-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
