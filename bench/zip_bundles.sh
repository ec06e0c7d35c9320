#!/usr/bin/env bash
# Zips each of a product's three bundles on its own, as the installer once embedded them
# (zip -1, no extra attributes), and prints the archives' sizes, VST3, CLAP, LV2, then their sum:
#   zip_bundles.sh <bundle folder> <product> <archive folder>
# The archives are left in <archive folder> as vst3.zip, clap.zip and lv2.zip.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: zip_bundles.sh <bundle folder> <product> <archive folder>" >&2; exit 2; }
folder=$1 product=$2 archives=$3
mkdir -p "$archives"
sizes=()
for format in vst3 clap lv2; do
    rm -f "$archives/$format.zip"
    (cd "$folder" && zip -q -X -1 -r "$archives/$format.zip" "$product.$format")
    sizes+=("$(stat -c %s "$archives/$format.zip")")
done
echo "${sizes[*]} $((sizes[0] + sizes[1] + sizes[2]))"
