#!/usr/bin/env bash
# Checks that an executable starts on every current Linux desktop:
#   tests/dist/check_dependencies.sh <executable>
# It may need no shared library beyond libc, libm, libstdc++ and libgcc_s (and the dynamic
# loader that starts it), no glibc symbol newer than GLIBC_2.34 and no libstdc++ symbol newer
# than GLIBCXX_3.4.30 (Ubuntu 22.04, Debian 12, RHEL 9 and anything newer). Prints each
# library and symbol beyond those and fails.
set -euo pipefail

exe=${1:?usage: check_dependencies.sh <executable>}
# The dynamic loader is glibc's own and starts every program, so it is on every system too;
# a static library may name it for thread-local storage (__tls_get_addr).
allowed_libraries=(libc.so.6 libm.so.6 libstdc++.so.6 libgcc_s.so.1 ld-linux-x86-64.so.2)
# The C++ ABI and libgcc_s versions are those of the GCC 12 runtime that GLIBCXX_3.4.30 comes with.
declare -A newest=([GLIBC]=2.34 [GLIBCXX]=3.4.30 [CXXABI]=1.3.13 [GCC]=12.0.0)

[ -f "$exe" ] || { echo "no executable at $exe" >&2; exit 2; }
headers=$(objdump -p "$exe") || { echo "objdump cannot read $exe" >&2; exit 2; }
symbols=$(objdump -T "$exe")

# a newer than b, in version order
newer() { [ "$1" != "$2" ] && [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -n 1)" = "$1" ]; }

problems=()

while read -r library; do
    [[ " ${allowed_libraries[*]} " == *" $library "* ]] || problems+=("needs the shared library $library")
done < <(awk '$1 == "NEEDED" { print $2 }' <<<"$headers")

# objdump -T: "<address> <flags> *UND* <size> <version> <name>" for each symbol the executable
# takes from a library (the flags may be one word or two); the version shows as "(GLIBC_2.2.5)"
# or "GLIBC_2.35".
while read -r version name; do
    family=${version%%_*}
    number=${version#*_}
    [ -n "${newest[$family]:-}" ] || continue
    if newer "$number" "${newest[$family]}"; then
        problems+=("needs $name@$version, newer than ${family}_${newest[$family]}")
    fi
done < <(awk '/\*UND\*/ && NF >= 6 { v = $(NF - 1); gsub(/[()]/, "", v); print v, $NF }' <<<"$symbols")

if [ ${#problems[@]} -gt 0 ]; then
    echo "$exe will not start on every current Linux desktop:"
    printf '  %s\n' "${problems[@]}"
    exit 1
fi
echo "$exe: shared libraries and symbol versions are within the supported systems"
