#!/usr/bin/env bash
# Homes whose paths hold control characters, quotes and bytes that are not UTF-8: every
# --json document must parse with a strict parser and give back each path's exact bytes, and
# every plain result must stay one line whose escapes give back the same bytes.
#   bash hostile_paths.sh <path-to-qm_installer>
set -euo pipefail
app=${1:?usage: hostile_paths.sh <path-to-qm_installer>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each case is a name's bytes, written as printf takes them: every kind of trouble that is still
# UTF-8 text (control characters C0, DEL and C1, a quote, a backslash, a non-ASCII letter), then
# the same with bytes that are not UTF-8 (a stray ff fe, a surrogate's encoding).
text='bel\a new\nline tab\t cr\r esc\033[31m del\177 c1\302\205 quote" backslash\\ caf\303\251'
cases=("$text" "$text ff\377\376 surrogate\355\240\200")

i=0
for name in "${cases[@]}"; do
    i=$((i + 1))
    home=$work/$i/$(printf "$name")
    mkdir -p "$home"
    printf '%s' "$home" >"$work/home"
    run() { env -u DISPLAY -u CLAP_PATH -u LV2_PATH HOME="$home" "$app" "$@"; }

    run --install vst3 >"$work/out" 2>"$work/err" || { echo "hostile_paths: install for '$name' failed: $(cat "$work/out")" >&2; exit 1; }
    touch "$home/.vst3/QM-505.vst3/$(printf "$name")"
    run --status --json >"$work/status.json" 2>/dev/null
    run --verify --json vst3 >"$work/verify.json" 2>/dev/null || true
    run --status >"$work/status.txt" 2>/dev/null
    run --verify vst3 >"$work/verify.txt" 2>/dev/null || true

    python3 - "$work" "$name" <<'PY'
import json, re, sys
work, name = sys.argv[1], sys.argv[2]
home = open(work + "/home", "rb").read()
bundle = home + b"/.vst3/QM-505.vst3"
extra = bundle + b"/" + home[home.rindex(b"/") + 1:]

def fail(what):
    sys.exit("hostile_paths: %r: %s" % (name, what))

def exact(obj, key):
    """The field's bytes: its hex twin where there is one, else its text (which must be UTF-8)."""
    if key + "Bytes" in obj:
        if "\ufffd" not in obj[key]:
            fail("%s has a Bytes twin but no U+FFFD" % key)
        return bytes.fromhex(obj[key + "Bytes"])
    return obj[key].encode("utf-8")     # a lone surrogate fails here

def document(file):
    raw = open(work + "/" + file, "rb").read()
    if b"\r" in raw or not raw.endswith(b"}\n"):
        fail(file + " does not end its lines with LF alone")
    try:
        return json.loads(raw.decode("utf-8"))   # strict: no raw control characters
    except ValueError as e:
        fail("%s is not JSON: %s" % (file, e))

status = document("status.json")
if exact(status["formats"][0], "bundle") != bundle:
    fail("status bundle is %r" % exact(status["formats"][0], "bundle"))
if exact(status["formats"][0], "installFolder") != home + b"/.vst3":
    fail("status installFolder")

verify = document("verify.json")["formats"][0]
if exact(verify, "bundle") != bundle or [exact(d, "path") for d in verify["differences"]] != [extra]:
    fail("verify paths: %r" % verify)

def unescape(text):
    escapes = {b"\\\\": b"\\", b"\\n": b"\n", b"\\r": b"\r", b"\\t": b"\t"}
    return re.sub(rb"\\(x[0-9a-f]{2}|[\\nrt])",
                  lambda m: bytes.fromhex(m.group(0)[2:].decode()) if m.group(0)[1:2] == b"x" else escapes[m.group(0)],
                  text)

def lines(file, count):
    found = open(work + "/" + file, "rb").read().split(b"\n")
    if len(found) != count + 1 or found[-1] != b"":
        fail("%s has %d lines, not %d: %r" % (file, len(found) - 1, count, found))
    for line in found[:-1]:
        if re.search("[\x00-\x1f\x7f-\x9f]", line.decode("utf-8")):
            fail("a control character in a line of " + file)
    return found[:-1]

if not unescape(lines("status.txt", 3)[0]).endswith(bundle):
    fail("status line: %r" % lines("status.txt", 3)[0])
verified = lines("verify.txt", 2)
if not unescape(verified[0]).endswith(extra) or b"DIFFERS" not in verified[1] or not unescape(verified[1]).split(b" (")[0].endswith(bundle):
    fail("verify lines: %r" % verified)
PY
done

echo "hostile_paths: ok"
