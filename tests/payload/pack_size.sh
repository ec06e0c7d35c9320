#!/usr/bin/env bash
# The payload against the three per-format zip archives of the same bundles, which it replaces:
# formats built from one code base share most of their bytes, which the pack stores once, so
# it must stay within a limit of the archives' sum.
#   pack_size.sh <zip_bundles.sh> <bundle folder> <product> <payload.pack> <limit, e.g. 0.4>
set -euo pipefail
[ $# -eq 5 ] || { echo "usage: pack_size.sh <zip_bundles.sh> <bundle folder> <product> <pack> <limit>" >&2; exit 2; }
zipper=$1 folder=$2 product=$3 pack=$4 limit=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

read -r _ _ _ zips < <(bash "$zipper" "$folder" "$product" "$work")
packed=$(stat -c %s "$pack")
echo "payload: $packed bytes; per-format zip archives: $zips bytes"
awk -v p="$packed" -v z="$zips" -v limit="$limit" 'BEGIN {
    printf "ratio: %.2f (limit %s)\n", p / z, limit
    exit !(z > 0 && p <= limit * z)
}' || { echo "pack_size: the payload is more than $limit of the per-format archives" >&2; exit 1; }
