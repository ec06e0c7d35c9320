#!/usr/bin/env bash
# Makes realistic stand-ins of the product's bundles for the benchmarks:
#   bench/make_standins.sh <demo-bundle-folder> <output-folder> <product-name>
# Copies the demo plug-in's bundles (their metadata carries the product constants) and
# replaces each shared object with one of the real product's size, cut from the machine's own
# shared libraries, so that it compresses and inflates like real machine code (random bytes
# or repeated text do neither). Like a real plug-in binary, a small share is embedded artwork
# that is compressed already: cut from the machine's own PNG, JPEG and gzip files. Each
# stand-in starts at a different library.
set -euo pipefail
demo=${1:?demo bundle folder}
out=${2:?output folder}
product=${3:?product name}

# Sizes of the real product's shared objects.
vst3_size=68042880
clap_size=66575832
lv2_size=66409344

# Share of each stand-in, in percent, that is compressed artwork. With it the archives come out
# at about 44 % of the shared objects' size, as the real product's do (30151339 of 68042880).
artwork_percent=10

mapfile -t libraries < <(find /usr/lib/x86_64-linux-gnu /usr/lib -maxdepth 1 -type f -name '*.so*' -size +256k \
                             ! -name '*icudata*' 2>/dev/null | sort -u)
mapfile -t artwork < <(find /usr/share -type f \( -name '*.png' -o -name '*.jpg' -o -name '*.gz' \) -size +16k \
                           2>/dev/null | sort)
[ ${#libraries[@]} -gt 0 ] || { echo "make_standins: no shared libraries found to cut from" >&2; exit 1; }
[ ${#artwork[@]} -gt 0 ] || { echo "make_standins: no compressed files found under /usr/share" >&2; exit 1; }

# append <bytes> <first-index> <file> <pool...>: the pool's files in order from the given one,
# round again when they run out, until the file has grown by that many bytes.
append() {
    local bytes=$1 first=$2 file=$3; shift 3
    local pool=("$@") n=$# start; start=$(stat -c %s "$file")
    local i=0
    while [ "$(stat -c %s "$file")" -lt $((start + bytes)) ]; do
        cat "${pool[$(( (first + i) % n ))]}" >> "$file"
        i=$((i + 1))
    done
    truncate -s $((start + bytes)) "$file"
}

# standin <size> <part> <file>: part 0, 1 or 2 starts a third of the way further into each pool.
standin() {
    local size=$1 part=$2 file=$3
    local art=$((size * artwork_percent / 100))
    : > "$file"
    append $((size - art)) $((part * ${#libraries[@]} / 3)) "$file" "${libraries[@]}"
    append "$art" $((part * ${#artwork[@]} / 3)) "$file" "${artwork[@]}"
    [ "$(stat -c %s "$file")" -eq "$size" ] || { echo "make_standins: could not fill $file" >&2; exit 1; }
}

rm -rf "$out"
mkdir -p "$out"
cp -r "$demo/$product.vst3" "$demo/$product.clap" "$demo/$product.lv2" "$out/"

standin $vst3_size 0 "$out/$product.vst3/Contents/x86_64-linux/$product.so"
standin $clap_size 1 "$out/$product.clap"
standin $lv2_size 2 "$out/$product.lv2/lib$product.so"
