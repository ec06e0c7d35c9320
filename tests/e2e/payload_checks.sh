#!/usr/bin/env bash
# The checks a plug-in maker's payload folder (QM_PAYLOAD_DIR) goes through, and the archives
# packed from a good one. Runs cmake/MakePayloadArchives.cmake on small fixture folders; one
# case configures the whole project to show that the option is refused at configure time.
#   bash payload_checks.sh [path-to-qm_installer (unused)]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
packer=$root/cmake/MakePayloadArchives.cmake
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
    # Shared-object stand-ins: the ELF magic, and enough bytes that zip deflates rather than stores.
    local elf; elf=$(printf '\177ELF'; printf 'stand-in %.0s' $(seq 40))
    printf '%s' "$elf" > "$dir/QM-505.vst3/Contents/x86_64-linux/QM-505.so"
    printf '%s' "$elf" > "$dir/QM-505.clap"
    printf '%s' "$elf" > "$dir/QM-505.lv2/libQM-505.so"
    printf '<urn:x> a <http://lv2plug.in/ns/lv2core#Plugin> .\n' > "$dir/QM-505.lv2/manifest.ttl"
    chmod 0600 "$dir/QM-505.vst3/Contents/Resources/moduleinfo.json" "$dir/QM-505.lv2/libQM-505.so"
    chmod 0775 "$dir/QM-505.lv2/manifest.ttl"
    chmod 0700 "$dir/QM-505.vst3/Contents"
}

# As the build does it: all three checked first (the configure step), then each archive packed
# by its own step.
pack() { # folder out-dir -> stderr in $work/err, status returned
    cmake -DPRODUCT_NAME=QM-505 -DPRODUCT_VERSION=1.0.0 -DBUNDLE_DIR="$1" -DCHECK_ONLY=ON \
          -P "$packer" >/dev/null 2>"$work/err" || return 1
    local format
    for format in vst3 clap lv2; do
        cmake -DPRODUCT_NAME=QM-505 -DPRODUCT_VERSION=1.0.0 -DZIP="$(command -v zip)" -DFORMAT=$format \
              -DOUT_DIR="$2" -DBUNDLE_DIR="$1" -P "$packer" >/dev/null 2>>"$work/err" || return 1
    done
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
        fail "$name: archives written although the folder was refused"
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
elif [ ! -s "$work/nomodule-out/vst3.zip" ]; then
    fail "no vst3.zip for a bundle without moduleinfo.json"
fi

#------------------------------------------------------------------------------
# A good folder: three archives, one bundle each, folders before their contents, modes normalised,
# files deflated at the fast level (defF).
good=$work/good
make_good "$good"
echo "stray file" > "$good/README.txt"
if ! pack "$good" "$work/archives"; then
    fail "good folder refused:"; cat "$work/err" >&2
else
    listing() { zipinfo "$work/archives/$1" | awk 'NR > 2 && $1 ~ /^[-d]/ { print $1, $6, $9 }'; }
    expect_listing() {
        local actual; actual=$(listing "$1")
        [ "$actual" = "$2" ] || fail "$1 holds:"$'\n'"$actual"$'\n'"expected:"$'\n'"$2"
    }
    expect_listing vst3.zip "drwxr-xr-x stor QM-505.vst3/
drwxr-xr-x stor QM-505.vst3/Contents/
drwxr-xr-x stor QM-505.vst3/Contents/Resources/
-rw-r--r-- defF QM-505.vst3/Contents/Resources/moduleinfo.json
drwxr-xr-x stor QM-505.vst3/Contents/x86_64-linux/
-rwxr-xr-x defF QM-505.vst3/Contents/x86_64-linux/QM-505.so"
    expect_listing clap.zip "-rwxr-xr-x defF QM-505.clap"
    expect_listing lv2.zip "drwxr-xr-x stor QM-505.lv2/
-rwxr-xr-x defF QM-505.lv2/libQM-505.so
-rw-r--r-- defF QM-505.lv2/manifest.ttl"
    # The maker's own files keep their modes: packing works on a copy.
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
