#!/usr/bin/env bash
# Starts the real window over damaged settings files, each in a fresh home: the window still
# paints, the settings panel still opens, and the file is byte for byte what it was.
# Set QM_E2E_KEEP to a folder to keep the screenshots there.
#   bash damaged_settings.sh <path-to-qm_installer>
set -euo pipefail
app=${1:?usage: damaged_settings.sh <path-to-qm_installer>}
name=damaged_settings
source "$(dirname "$0")/lib/session.bash"

# Each case writes its damaged file to the path given.
doctype()          { printf '<!DOCTYPE a [<!ELEMENT a ANY>]><a VST3_Path="/opt/vst3"/>' > "$1"; }
entity_expansion() {
    printf '<!DOCTYPE a [<!ENTITY b "bbbbbbbbbb"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">' > "$1"
    printf '<!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;"><!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">]>' >> "$1"
    printf '<a VST3_Path="/&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;"/>' >> "$1"
}
invalid_utf8_then_truncated() { printf '<a VST3_Path="/opt/\xff\xfe\xc0\xaf' > "$1"; }
many_attributes()  { { printf '<a'; seq 200000 | awk '{ printf " a%d=\"\"", $1 }'; printf '/>'; } > "$1"; }

for case in doctype entity_expansion invalid_utf8_then_truncated many_attributes; do
    rm -rf "$home"
    mkdir -p "$home/Music/Quenmoor"
    file=$home/Music/Quenmoor/PluginManagerSettings.txt
    "$case" "$file"
    cp "$file" "$work/before"

    start_app
    shows "$case-screen.png" '#0094D8' all "$(region top_band)" || fail "$case: the screen is not painted"

    # The screen's blue band goes under the open panel.
    click extra settings
    wait_for "the settings panel to open ($case)" shows "$case-settings.png" '#0094D8' none "$(region top_band)"
    stop_app

    cmp -s "$file" "$work/before" || fail "$case: the settings file changed"
    [ "$(ls -A "$home/Music/Quenmoor")" = PluginManagerSettings.txt ] || fail "$case: files appeared beside the settings file"
done

echo "damaged_settings: ok"
