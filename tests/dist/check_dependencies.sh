#!/usr/bin/env bash
# Checks that an executable starts on every Linux distribution still in support:
#   tests/dist/check_dependencies.sh <executable>
# It may need no shared library beyond glibc's own (libc, libm, libpthread, libdl and the
# dynamic loader that starts it), no glibc symbol newer than GLIBC_2.28 (RHEL 8 and its
# rebuilds; every other distribution in support has a newer glibc) and no symbol of the C++
# runtime or of libgcc at all (GLIBCXX, CXXABI, GCC): those must be linked in. Prints each
# library and symbol beyond those and fails.
set -euo pipefail

exe=${1:?usage: check_dependencies.sh <executable>}
# The dynamic loader is glibc's own and starts every program, so it is on every system too;
# a static library may name it for thread-local storage (__tls_get_addr).
allowed_libraries=(libc.so.6 libm.so.6 libpthread.so.0 libdl.so.2 ld-linux-x86-64.so.2)
newest_glibc=2.28
# A symbol version of one of these means the program needs the shared C++ runtime or libgcc_s.
runtime_families=(GLIBCXX CXXABI GCC)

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
    if [[ " ${runtime_families[*]} " == *" $family "* ]]; then
        problems+=("needs $name@$version of the shared C++ runtime or libgcc")
    elif [ "$family" = GLIBC ] && newer "$number" "$newest_glibc"; then
        problems+=("needs $name@$version, newer than GLIBC_$newest_glibc")
    fi
done < <(awk '/\*UND\*/ && NF >= 6 { v = $(NF - 1); gsub(/[()]/, "", v); print v, $NF }' <<<"$symbols")

if [ ${#problems[@]} -gt 0 ]; then
    echo "$exe will not start on every Linux still in support:"
    printf '  %s\n' "${problems[@]}"
    exit 1
fi
echo "$exe: shared libraries and symbol versions are within every Linux still in support"
