#!/usr/bin/env bash
# Drives the real window: installs VST3 with a click on its row and on INSTALL, then, in a
# second start, removes it again with Shift held on INSTALL. Checks the disk and the screen.
#   bash install_uninstall.sh <path-to-qm_installer>
# Set QM_E2E_KEEP to a folder to keep the screenshots there.
set -euo pipefail
app=${1:?usage: install_uninstall.sh <path-to-qm_installer>}
name=install_uninstall
source "$(dirname "$0")/lib/session.bash"

success_word=552x56+24+340   # where "SUCCESS!" sits
word_strip=120x20+486+505    # the word under the INSTALL face
bundle=$home/.vst3/QM-505.vst3

# Run 1: install VST3.
start_app
click_at 159 210                            # VST3 row (24, 180, 270, 60)
s=$(shot 1-selected.png)
[ "$(count_near "$s" 270x3+24+179 '#D3C55F')" -gt 300 ] || fail "no yellow outline on the selected VST3 row"
click_at 546 471                            # INSTALL (516, 441, 60, 60)
# A real-size payload takes seconds to install.
for _ in $(seq 300); do [ -f "$bundle/Contents/Resources/moduleinfo.json" ] && break; sleep 0.1; done
[ -f "$bundle/Contents/Resources/moduleinfo.json" ] || fail "VST3 bundle or its moduleinfo.json is missing"
grep -q '"Version"' "$bundle/Contents/Resources/moduleinfo.json" || fail "moduleinfo.json has no Version"
xdotool mousemove --window "$WID" 300 100; sleep 0.3
s=$(shot 2-installed.png)
[ "$(count_near "$s" $success_word '#F5F5F5')" -gt 200 ] || fail "no SUCCESS! after installing"
[ "$(count_near "$s" 552x228+24+168 '#E08A2A')" -eq 0 ] || fail "failure colour after a good install"
install_word=$(drawn_width "$s" $word_strip)
stop_app

# Run 2: the bundle exists, so VST3 starts selected; Shift turns INSTALL into UNINSTALL.
start_app
s=$(shot 3-restarted.png)
# Blue at alpha 0.9 over the dark background, beside the row's text.
[ "$(count_near "$s" 50x40+240+190 '#0287C4')" -gt 1500 ] || fail "VST3 row is not shown as installed"
xdotool mousemove --window "$WID" 546 471; sleep 0.2
xdotool keydown shift; sleep 0.5
s=$(shot 4-shift-held.png)
uninstall_word=$(drawn_width "$s" $word_strip)
[ "$uninstall_word" -gt $((install_word + 10)) ] || fail "the word under INSTALL did not change with Shift ($install_word -> $uninstall_word)"
xdotool click 1; sleep 0.5
xdotool keyup shift; sleep 0.3
for _ in $(seq 100); do [ -e "$bundle" ] || break; sleep 0.1; done
[ ! -e "$bundle" ] || fail "the VST3 bundle is still there after the Shift-click"
xdotool mousemove --window "$WID" 300 100; sleep 0.3
s=$(shot 5-uninstalled.png)
[ "$(count_near "$s" $success_word '#F5F5F5')" -gt 200 ] || fail "no SUCCESS! after uninstalling"
stop_app
echo "install_uninstall: ok"
