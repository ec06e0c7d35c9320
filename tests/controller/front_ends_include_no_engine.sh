#!/bin/bash
# Front ends include the controller's headers, never the engine's (src/install): whatever they
# would work out from the disk, the controller works out for them, and the engine's types they
# name come through controller/EngineTypes.h. Names every front-end file that includes an
# engine header.
#
#   front_ends_include_no_engine.sh SRC_DIR   check the tree
#   front_ends_include_no_engine.sh --control a planted include in a front end must be named,
#                                             and one in the controller must not
set -u

front_ends=(app screen terminal panels window ui)

check() {
    local src=$1 found
    found=$(cd "$src" && {
        for folder in "${front_ends[@]}"; do
            [ -d "$folder" ] && find "$folder" -type f \( -name '*.h' -o -name '*.cpp' \)
        done
    } | sort | xargs -r grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]install/')

    if [ -n "$found" ]; then
        echo "front ends that include the engine's headers (use the controller's):"
        echo "$found"
        return 1
    fi

    echo "no front end includes an engine header"
}

if [ "${1:-}" = --control ]; then
    planted=$(mktemp -d)
    trap 'rm -rf "$planted"' EXIT
    mkdir -p "$planted/screen" "$planted/controller" "$planted/settings" "$planted/panels"
    printf '#include "controller/EngineTypes.h"\n' > "$planted/screen/Clean.cpp"
    printf '#include "install/HomeFolder.h"\n' > "$planted/controller/Allowed.cpp"
    printf '#include "install/Formats.h"\n' > "$planted/settings/SettingsAllowed.h"
    printf '  #  include "install/HomeFolder.h"\n' > "$planted/panels/panel_planted.cpp"

    output=$(check "$planted")
    status=$?
    echo "$output"

    if [ $status -eq 0 ] || ! grep -q '^panels/panel_planted.cpp:1:' <<< "$output" \
       || grep -qE 'Allowed|Clean' <<< "$output"; then
        echo "the check missed the planted include, or named an allowed one"
        exit 1
    fi

    echo "the planted include was named"
    exit 0
fi

check "${1:?usage: $0 SRC_DIR | --control}"
