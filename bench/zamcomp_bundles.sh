#!/usr/bin/env bash
# Lays out a real three-format plug-in from Debian, zam-plugins' ZamComp (VST3, CLAP and LV2
# builds of one code base), as a maker hands its bundles to the installer, under the product's
# name, for the payload-size benchmark:
#   bench/zamcomp_bundles.sh <cache folder> <output folder> <product>
# The package is fetched once, with apt-get download, into the cache folder. Prints the
# package's version.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: zamcomp_bundles.sh <cache folder> <output folder> <product>" >&2; exit 2; }
cache=$1 out=$2 product=$3
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

deb=$(find "$cache" -maxdepth 1 -name 'zam-plugins_*.deb' | sort | tail -n 1)
if [ -z "$deb" ]; then
    (cd "$cache" && apt-get download -qq zam-plugins >&2)
    deb=$(find "$cache" -maxdepth 1 -name 'zam-plugins_*.deb' | sort | tail -n 1)
    [ -n "$deb" ] || { echo "zamcomp_bundles: apt-get download zam-plugins gave no package" >&2; exit 1; }
fi

unpacked=$cache/unpacked
rm -rf "$unpacked" "$out"
dpkg-deb -x "$deb" "$unpacked"
lib=$unpacked/usr/lib
for bundle in vst3/ZamComp.vst3/Contents/x86_64-linux/ZamComp.so clap/ZamComp.clap lv2/ZamComp.lv2/manifest.ttl; do
    [ -e "$lib/$bundle" ] || { echo "zamcomp_bundles: the package holds no $bundle" >&2; exit 1; }
done

# The VST3 binary is named after its bundle; the LV2 bundle's files keep their names, which
# its manifest gives.
mkdir -p "$out/$product.vst3/Contents/x86_64-linux"
cp "$lib/vst3/ZamComp.vst3/Contents/x86_64-linux/ZamComp.so" "$out/$product.vst3/Contents/x86_64-linux/$product.so"
cp "$lib/clap/ZamComp.clap" "$out/$product.clap"
cp -r "$lib/lv2/ZamComp.lv2" "$out/$product.lv2"
dpkg-deb -f "$deb" Version
