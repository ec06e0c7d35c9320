#!/usr/bin/env bash
# The checks a plug-in maker's payload folder (QM_PAYLOAD_DIR) goes through, and the payload
# packed from a good one. Runs cmake/MakePayloadArchives.cmake on small fixture folders, with the
# build's qm_pack_bundles; one case configures the whole project to show that the option is
# refused at configure time.
#   bash payload_checks.sh path-to-qm_installer (the build folder holding it holds the packer)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
packer=$root/cmake/MakePayloadArchives.cmake
build=$(dirname "$(realpath -m "${1:?path to qm_installer}")")
while [ "$build" != / ] && [ ! -e "$build/CMakeCache.txt" ]; do build=$(dirname "$build"); done
pack_tool=$build/qm_pack_bundles
[ -x "$pack_tool" ] || { echo "payload_checks: no qm_pack_bundles in $build" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "payload_checks: $*" >&2; failures=$((failures + 1)); }

# A minimal good folder; the modes are deliberately not the ones the archives must carry.
make_good() {
    local dir=$1
    mkdir -p "$dir/QM-505.vst3/Contents/Resources" "$dir/QM-505.vst3/Contents/x86_64-linux" "$dir/QM-505.lv2"
    printf '{\n  "Name": "QM-505",\n  "Version": "1.0.0",\n  "URL": "https://quenmoor.example/a,]b",\n  "Classes": [\n    { "Name": "QM-505\\\\", },\n  ],\n}\n' \
        > "$dir/QM-505.vst3/Contents/Resources/moduleinfo.json"
    # Shared-object stand-ins: the ELF magic and some bytes.
    local elf; elf=$(printf '\177ELF'; printf 'stand-in %.0s' $(seq 40))
    printf '%s' "$elf" > "$dir/QM-505.vst3/Contents/x86_64-linux/QM-505.so"
    printf '%s' "$elf" > "$dir/QM-505.clap"
    printf '%s' "$elf" > "$dir/QM-505.lv2/libQM-505.so"
    printf '<urn:x> a <http://lv2plug.in/ns/lv2core#Plugin> .\n' > "$dir/QM-505.lv2/manifest.ttl"
    chmod 0600 "$dir/QM-505.vst3/Contents/Resources/moduleinfo.json" "$dir/QM-505.lv2/libQM-505.so"
    chmod 0775 "$dir/QM-505.lv2/manifest.ttl"
    chmod 0700 "$dir/QM-505.vst3/Contents"
}

# As the build does it: all three checked first (the configure step), then packed by the build's
# step, which checks again.
pack() { # folder out-dir -> stderr in $work/err, status returned
    cmake -DPRODUCT_NAME=QM-505 -DPRODUCT_VERSION=1.0.0 -DBUNDLE_DIR="$1" -DCHECK_ONLY=ON \
          -P "$packer" >/dev/null 2>"$work/err" || return 1
    cmake -DPRODUCT_NAME=QM-505 -DPRODUCT_VERSION=1.0.0 -DPACKER="$pack_tool" -DOUT_FILE="$2/payload.pack" \
          -DBUNDLE_DIR="$1" -P "$packer" >/dev/null 2>>"$work/err" || return 1
}

# The table of a pack, one entry a line: part number, kind, mode, name.
listing() {
    python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'QMPACK\x01\x00'
offset = 16 + 4
parts, = struct.unpack_from('<I', data, offset); offset += 4
for part in range(parts):
    _, _, _, base, entries = struct.unpack_from('<QQQII', data, offset); offset += 32
    for _ in range(entries):
        kind, mode, _, _, _, name_length, link_length = struct.unpack_from('<BHIQqHH', data, offset); offset += 27
        name = data[offset:offset + name_length].decode(); offset += name_length + link_length
        print(part, 'against %d' % base if base != 0xffffffff else 'alone', ['folder', 'file', 'link'][kind], '%o' % mode, name)
PY
}

#------------------------------------------------------------------------------
# Refusals: name | change made to a good folder | text the message must contain
cases=(
  "no VST3 bundle|rm -r QM-505.vst3|the VST3 bundle folder QM-505.vst3/ is missing"
  "misnamed CLAP file|mv QM-505.clap QM505.clap|found \"QM505.clap\" instead: the bundle must be named exactly QM-505.clap"
  "misnamed LV2 bundle|mv QM-505.lv2 qm-505.LV2|found \"qm-505.LV2\" instead"
  "CLAP as a folder|rm QM-505.clap && mkdir QM-505.clap|the CLAP plug-in must be a single file"
  "VST3 as a file|rm -r QM-505.vst3 && touch QM-505.vst3|the VST3 bundle must be a folder"
  "no VST3 binary|rm QM-505.vst3/Contents/x86_64-linux/QM-505.so|QM-505.vst3/Contents/x86_64-linux/QM-505.so is missing"
  "no LV2 manifest|rm QM-505.lv2/manifest.ttl|QM-505.lv2/manifest.ttl is missing"
  "module information not JSON|echo 'Version: 1.0.0' > QM-505.vst3/Contents/Resources/moduleinfo.json|moduleinfo.json is not a JSON object"
  "no Version|echo '{ \"Name\": \"QM-505\", }' > QM-505.vst3/Contents/Resources/moduleinfo.json|has no top-level \"Version\", which must be \"1.0.0\""
  "older Version|sed -i 's/\"1.0.0\"/\"0.9.0\"/' QM-505.vst3/Contents/Resources/moduleinfo.json|has \"Version\" \"0.9.0\", but the product version is \"1.0.0\": after an install its row reads \"v0.9.0 NEEDS UPDATE\", and installing again does not change that. Set QM_PRODUCT_VERSION in cmake/ProductInfo.cmake to \"0.9.0\""
  "newer Version|sed -i 's/\"1.0.0\"/\"1.0.1\"/' QM-505.vst3/Contents/Resources/moduleinfo.json|but the product version is \"1.0.0\": after an install its row reads \"v1.0.1 INSTALLED\", showing the bundle's version instead of the product's. Set QM_PRODUCT_VERSION in cmake/ProductInfo.cmake to \"1.0.1\""
  "empty Version|sed -i 's/\"1.0.0\"/\"\"/' QM-505.vst3/Contents/Resources/moduleinfo.json|has \"Version\" \"\", but the product version is \"1.0.0\": after an install its row reads \"INSTALLED\" with no version, and never NEEDS UPDATE."
  "line comment|sed -i 's#^{#{ // made by hand#' QM-505.vst3/Contents/Resources/moduleinfo.json|holds a comment (a \"/\" outside a string), which JSON does not allow: the installer cannot read the file and its row would show no version"
  "block comment|sed -i 's#^}#/* end */ }#' QM-505.vst3/Contents/Resources/moduleinfo.json|holds a comment"
  "empty member name|sed -i 's#^{#{ \"\": 1,#' QM-505.vst3/Contents/Resources/moduleinfo.json|has a member with an empty name"
  "Version only in a class|echo '{ \"Classes\": [ { \"Version\": \"1.0.0\", }, ], }' > QM-505.vst3/Contents/Resources/moduleinfo.json|has no top-level \"Version\""
)

for case in "${cases[@]}"; do
    IFS='|' read -r name change expected <<<"$case"
    dir=$work/case; rm -rf "$dir" "$work/out"; mkdir -p "$dir"
    make_good "$dir"
    (cd "$dir" && eval "$change")
    if pack "$dir" "$work/out"; then
        fail "$name: accepted"
    elif ! tr -s ' \n' ' ' <"$work/err" | grep -qF "$expected"; then
        fail "$name: message lacks [$expected]:"; cat "$work/err" >&2
    elif [ -e "$work/out" ]; then
        fail "$name: a payload written although the folder was refused"
    fi
done

if pack "$work/no-such-folder" "$work/out" || ! grep -qF "does not exist" "$work/err"; then
    fail "a missing folder is not refused as missing"
fi

#------------------------------------------------------------------------------
# No moduleinfo.json (JUCE's plug-in build writes none): packed, with a warning that says why it
# matters.
nomodule=$work/no-module
make_good "$nomodule"
rm "$nomodule/QM-505.vst3/Contents/Resources/moduleinfo.json"
if ! pack "$nomodule" "$work/nomodule-out"; then
    fail "a VST3 bundle without moduleinfo.json was refused:"; cat "$work/err" >&2
elif ! tr -s ' \n' ' ' <"$work/err" | grep -qF "QM-505.vst3/Contents/Resources/moduleinfo.json is missing. The installer reads the installed version from this file only: without it the VST3 row shows no version and never reads NEEDS UPDATE."; then
    fail "no warning for the missing moduleinfo.json:"; cat "$work/err" >&2
elif [ ! -s "$work/nomodule-out/payload.pack" ]; then
    fail "no payload for a bundle without moduleinfo.json"
fi

#------------------------------------------------------------------------------
# A good folder: one pack, one part per bundle (CLAP first, the others compressed against it),
# folders before their contents, modes normalised, nothing beside the bundles.
good=$work/good
make_good "$good"
echo "stray file" > "$good/README.txt"
if ! pack "$good" "$work/packed"; then
    fail "good folder refused:"; cat "$work/err" >&2
else
    actual=$(listing "$work/packed/payload.pack")
    expected="0 alone file 755 QM-505.clap
1 against 0 folder 755 QM-505.vst3
1 against 0 folder 755 QM-505.vst3/Contents
1 against 0 folder 755 QM-505.vst3/Contents/Resources
1 against 0 file 644 QM-505.vst3/Contents/Resources/moduleinfo.json
1 against 0 folder 755 QM-505.vst3/Contents/x86_64-linux
1 against 0 file 755 QM-505.vst3/Contents/x86_64-linux/QM-505.so
2 against 0 folder 755 QM-505.lv2
2 against 0 file 755 QM-505.lv2/libQM-505.so
2 against 0 file 644 QM-505.lv2/manifest.ttl"
    [ "$actual" = "$expected" ] || fail "the pack holds:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected"
    # The maker's own files keep their modes: the packer only reads them.
    [ "$(stat -c %a "$good/QM-505.lv2/libQM-505.so")" = 600 ] || fail "the maker's folder was changed"
fi

#------------------------------------------------------------------------------
# Configuring the project with a wrong folder stops at once, naming the problem.
bad=$work/bad
make_good "$bad"
mv "$bad/QM-505.clap" "$bad/QM-505-1.clap"
if cmake -S "$root" -B "$work/build" -DQM_PAYLOAD_DIR="$bad" >/dev/null 2>"$work/err"; then
    fail "configure accepted a folder without QM-505.clap"
elif ! tr -s ' \n' ' ' <"$work/err" | grep -qF 'QM_PAYLOAD_DIR cannot be used: Payload folder '"$bad"': the CLAP plug-in file QM-505.clap is missing, found "QM-505-1.clap" instead'; then
    fail "configure message:"; cat "$work/err" >&2
fi

[ "$failures" -eq 0 ] || { echo "payload_checks: $failures failure(s)" >&2; exit 1; }
echo "payload_checks: all passed"
