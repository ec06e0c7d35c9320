#!/usr/bin/env bash
# Which embedded files a program carries, read from the symbols that hold their bytes
# (qm_binary_data_<resource>, cmake/GenerateBinaryData.cmake): exactly those named, or it
# fails naming the others and their size. A program without a window carries the payload
# archives and no font, icon or logo.
#   bash holds_only.sh <program> <resource>...
set -euo pipefail
program=${1:?usage: holds_only.sh <program> <resource>...}
shift
expected=$(printf '%s\n' "$@" | sort)

# name and size of every embedded file the program defines
held=$(nm --defined-only --print-size --radix=d "$program" \
    | awk '$4 ~ /^qm_binary_data_/ { sub (/^qm_binary_data_/, "", $4); print $4, $2 + 0 }' \
    | sort)
names=$(cut -d' ' -f1 <<<"$held")

if [ "$names" != "$expected" ]; then
    echo "$(basename "$program") holds:"
    sed 's/^/  /; s/$/ bytes/' <<<"$held"
    echo "expected exactly: $(tr '\n' ' ' <<<"$expected")"
    exit 1
fi
echo "$(basename "$program") holds $(tr '\n' ' ' <<<"$names")and nothing else embedded"
