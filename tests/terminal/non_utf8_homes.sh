#!/usr/bin/env bash
# Home folders whose names hold bytes that are not UTF-8, in every way a name can fail to be:
# each command and a window start must end as it does in a plain home, with the bundles under
# that exact folder, and the output must name that folder byte for byte. Run it on a sanitized
# build too: a wrong read or write of such a name shows there first.
#   bash non_utf8_homes.sh <path-to-qm_installer>
# The window start needs DISPLAY (an X server); without one only the commands run.
set -euo pipefail
app=${1:?usage: non_utf8_homes.sh <path-to-qm_installer>}
work=$(mktemp -d)
window=""
cleanup() {
    [ -z "$window" ] || kill "$window" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "non_utf8_homes: $*" >&2; exit 1; }

# The last part of each home, as printf takes it. "plain" is the control whose exit codes the
# others must match.
cases=(
    'plain'
    '\200'                                      # a lone continuation byte, and nothing else
    '\277\277'
    'a\200b'
    '\300\257 \340\200\257'                     # overlong forms of '/'
    'a\370\210\200\200\200b'                    # a 5-byte form
    '\374\204\200\200\200\200'                  # a 6-byte form
    'ab\370'                                    # a 5-byte lead with nothing after it
    '\355\240\200\355\277\277'                  # surrogates
    '\376\377'
    'caf\351 na\357ve'                          # Latin-1
    '\200\300\257\355\240\200\364\220\200\200\376\377'
)

bundles=(.vst3/QM-505.vst3 .clap/QM-505.clap .lv2/QM-505.lv2)
commands=("--install" "--status" "--status --json" "--verify --json" "--check" "--uninstall")

# run HOME ARGS...: exit code in $rc, output in $work/out and $work/err.
run() {
    local home=$1; shift
    rc=0
    env -u DISPLAY -u CLAP_PATH -u LV2_PATH HOME="$home" "$app" "$@" >"$work/out" 2>"$work/err" || rc=$?
    if grep -Eq 'Sanitizer|runtime error|free\(\)|double free|corrupted' "$work/err"; then
        fail "'$*' in $(printf '%q' "$home"): $(head -c 3000 "$work/err")"
    fi
}

# Every path a --json document names must lie in the home, byte for byte.
check_json() {
    python3 - "$1" "$work/out" <<'PY' || fail "'$2' in $(printf '%q' "$1"): $(head -c 2000 "$work/out")"
import json, sys
home = sys.argv[1].encode("utf-8", "surrogateescape")
doc = json.loads(open(sys.argv[2], "rb").read().decode("utf-8"))
bundles = [b"/.vst3/QM-505.vst3", b"/.clap/QM-505.clap", b"/.lv2/QM-505.lv2"]

def exact(obj, key):
    if key + "Bytes" in obj:
        return bytes.fromhex(obj[key + "Bytes"])
    return obj[key].encode("utf-8")

for entry in doc["formats"]:
    bundle = exact(entry, "bundle")
    if bundle not in [home + b for b in bundles]:
        sys.exit("bundle %r is not in the home %r" % (bundle, home))
    if "installFolder" in entry and exact(entry, "installFolder") + b"/" != bundle[: bundle.rindex(b"/") + 1]:
        sys.exit("installFolder %r does not hold %r" % (exact(entry, "installFolder"), bundle))
PY
}

declare -A expected
i=0
for name in "${cases[@]}"; do
    i=$((i + 1))
    home=$work/$i/$(printf "$name")
    mkdir -p "$home"

    for command in "${commands[@]}"; do
        # shellcheck disable=SC2086
        run "$home" $command
        if [ "$name" = plain ]; then
            expected[$command]=$rc
        elif [ "$rc" != "${expected[$command]}" ]; then
            fail "'$command' in $(printf '%q' "$home") exited with $rc, not ${expected[$command]}: $(head -c 2000 "$work/err")"
        fi

        case $command in
            --install)
                for b in "${bundles[@]}"; do
                    [ -e "$home/$b" ] || fail "no $b in $(printf '%q' "$home") after --install: $(ls -A "$work/$i")"
                done
                [ "$(ls -A "$work/$i")" = "$(basename "$home")" ] || fail "--install wrote beside the home: $(ls -A "$work/$i")"
                # Each result line names its bundle's exact bytes, escaped.
                python3 - "$home" "$work/out" <<'PY' || fail "--install lines in $(printf '%q' "$home"): $(cat "$work/out")"
import re, sys
home = sys.argv[1].encode("utf-8", "surrogateescape")
lines = open(sys.argv[2], "rb").read().splitlines()
unescaped = [re.sub(rb"\\x([0-9a-f]{2})", lambda m: bytes.fromhex(m.group(1).decode()), l) for l in lines]
for bundle in [b"/.vst3/QM-505.vst3", b"/.clap/QM-505.clap", b"/.lv2/QM-505.lv2"]:
    if not any(l.endswith(home + bundle) for l in unescaped):
        sys.exit("no line names %r" % (home + bundle))
PY
                ;;
            *--json) check_json "$home" "$command" ;;
            --uninstall)
                for b in "${bundles[@]}"; do
                    [ ! -e "$home/$b" ] || fail "$b still in $(printf '%q' "$home") after --uninstall"
                done
                ;;
        esac
    done

    # The window: its start writes the settings file where the maker's folder is, and reads
    # and paints each format's state.
    if [ -n "${DISPLAY:-}" ]; then
        mkdir -p "$home/Music/Quenmoor"
        settings=$home/Music/Quenmoor/PluginManagerSettings.txt
        env -u CLAP_PATH -u LV2_PATH HOME="$home" "$app" >"$work/out" 2>"$work/err" &
        window=$!
        for _ in $(seq 1 600); do
            [ -s "$settings" ] && break
            kill -0 "$window" 2>/dev/null || break
            sleep 0.1
        done
        sleep 0.5
        kill -0 "$window" 2>/dev/null || { wait "$window" || fail "the window in $(printf '%q' "$home") ended with $?: $(head -c 3000 "$work/err")"; }
        [ -s "$settings" ] || fail "the window wrote no settings file in $(printf '%q' "$home"): $(ls -A "$work/$i")"
        [ "$(ls -A "$work/$i")" = "$(basename "$home")" ] || fail "the window wrote beside the home: $(ls -A "$work/$i")"
        kill "$window"
        wait "$window" || true
        window=""
        ! grep -Eq 'Sanitizer|runtime error|free\(\)' "$work/err" || fail "the window in $(printf '%q' "$home"): $(head -c 3000 "$work/err")"
    fi
done

echo "non_utf8_homes: ok"
