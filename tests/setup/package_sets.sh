#!/usr/bin/env bash
# scripts/setup.sh against a stand-in dpkg and apt: which packages each set asks for, one dpkg
# query, silence when nothing is missing, each missing name once, a name the sources lack
# refused before anything is installed.
#   bash package_sets.sh <scripts/setup.sh>
set -uo pipefail
setup=${1:?usage: package_sets.sh <path to scripts/setup.sh>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Everything counts as installed but $MISSING; $UNOFFERED have no candidate. Each call is logged.
mkdir "$work/bin"
cat > "$work/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
echo "dpkg-query" >> "$LOG"
shift 2   # -W -f=...
for p in "$@"; do [[ " $MISSING " == *" $p "* ]] || printf 'ii  %s\n' "$p"; done
FAKE
cat > "$work/bin/apt-cache" <<'FAKE'
#!/usr/bin/env bash
[[ " $UNOFFERED " == *" $2 "* ]] && echo "  Candidate: (none)" || echo "  Candidate: 1.0"
FAKE
cat > "$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "apt-get $*" >> "$LOG"
FAKE
printf '#!/bin/sh\necho 0\n' > "$work/bin/id"
chmod +x "$work/bin/"*

# case: sets | missing | unoffered | exit code | what it prints (both streams) | what apt installs
check() {
    local sets=$1 missing=$2 unoffered=$3 code=$4 said=$5 installed=$6
    : > "$work/log"
    local out rc
    out=$(PATH="$work/bin:$PATH" LOG="$work/log" MISSING="$missing" UNOFFERED="$unoffered" \
          bash "$setup" $sets 2>&1)
    rc=$?
    local queries apt
    queries=$(grep -c '^dpkg-query' "$work/log")
    apt=$(sed -n 's/^apt-get .* install -y -qq --no-install-recommends //p' "$work/log")
    if [ "$rc" != "$code" ] || [ "$out" != "$said" ] || [ "$apt" != "$installed" ] \
       || { [ "$code" != 2 ] && [ "$queries" != 1 ]; }; then
        echo "FAIL setup.sh $sets (missing: $missing; unoffered: $unoffered)"
        echo "  exit $rc, expected $code; $queries dpkg queries"
        echo "  said:      '$out'"
        echo "  expected:  '$said'"
        echo "  installed: '$apt', expected '$installed'"
        failures=$((failures + 1))
    fi
}

check "run"             ""                  ""      0 ""                                     ""
check ""                ""                  ""      0 ""                                     ""
check "run"             "clang xvfb"        ""      0 ""                                     ""
check "run test"        "clang xvfb"        ""      0 "setup: installing xvfb"               "xvfb"
check "test bench"      "xvfb"              ""      0 "setup: installing xvfb"               "xvfb"
check "run sanitize"    "clang xvfb"        ""      0 "setup: installing clang"              "clang"
check "bench"           "unzip cmake"       ""      0 "setup: installing unzip"              "unzip"
check "run"             "fonts-inter cmake" ""      0 "setup: installing cmake fonts-inter"  "cmake fonts-inter"
check ""                "clang xvfb ardour" ""      0 "setup: installing xvfb ardour clang"  "xvfb ardour clang"
check "sanitize"        "clang"             "clang" 1 "setup: installing clang
setup: the package sources of $( (. /etc/os-release && echo "$PRETTY_NAME") 2>/dev/null || echo "this system") offer no clang; install them by hand" ""
check "tests"           ""                  ""      2 "setup: no package set 'tests' (run, test, sanitize, bench)" ""

[ "$failures" -eq 0 ] && echo "package_sets: ok"
exit $((failures > 0))
