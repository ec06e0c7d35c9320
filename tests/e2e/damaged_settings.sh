#!/usr/bin/env bash
# Starts the real window over damaged settings files, each in a fresh home: the window still
# paints, the settings panel still opens, and the file is byte for byte what it was.
# Set QM_E2E_KEEP to a folder to keep the screenshots there.
#   bash damaged_settings.sh <path-to-qm_installer>
set -euo pipefail
app=${1:?usage: damaged_settings.sh <path-to-qm_installer>}
name=damaged_settings
source "$(dirname "$0")/lib/session.bash"

top_band=600x6+0+0           # the screen's blue band, hidden under an open panel
settings_button="276 456"    # the SETTINGS extras button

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
    s=$(shot "$case-screen.png")
    [ "$(count_near "$s" $top_band '#0094D8')" -eq 3600 ] || fail "$case: the screen is not painted"

    click_at $settings_button
    xdotool mousemove --window "$WID" 300 580; sleep 0.3
    s=$(shot "$case-settings.png")
    [ "$(count_near "$s" $top_band '#0094D8')" -eq 0 ] || fail "$case: the settings panel did not open"
    stop_app

    cmp -s "$file" "$work/before" || fail "$case: the settings file changed"
    [ "$(ls -A "$home/Music/Quenmoor")" = PluginManagerSettings.txt ] || fail "$case: files appeared beside the settings file"
done

echo "damaged_settings: ok"
