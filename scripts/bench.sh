#!/usr/bin/env bash
# Runs every benchmark on realistic payloads, prints a table and writes bench/RESULTS.md.
#   scripts/bench.sh
# Environment: QM_BENCH_BUILD (build folder, default build-bench), QM_BENCH_RUNS (install runs,
# default 5), QM_BENCH_STARTUP_RUNS (default 41), QM_BENCH_SKIP_JUCE_EMBED=1 to leave out the
# juce_add_binary_data comparison, which takes minutes and gigabytes, QM_BENCH_ONLY_EMBED=1 to
# stop after the embedding figures (printed, RESULTS.md left alone), QM_BENCH_ZIP_BUILD=<program>
# to time alongside the install the benchmark of the build that carried per-format zip archives
# (qm_bench_install built from the commit before the payload pack: arguments <work-folder>
# <zip-folder> <runs>), which this tree can no longer build.
#
# The build folder is configured with QM_BUILD_BENCH=ON and a QM_PAYLOAD_DIR of stand-in
# bundles made from the machine's own shared libraries (bench/make_standins.sh), about 66 MB
# per shared object, so the installer embeds a payload of real-product size. Per-format zip
# archives of the same bundles (zip -1, as the installer once embedded them) are the reference
# for unzip and for the payload's size. The payload-size rows also build the installer with the
# demo's payload and with a real plug-in's, zam-plugins' ZamComp, whose Debian package is fetched
# once into the build folder (apt-get download: that step needs the package archive).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QM_BENCH_BUILD:-$root/build-bench}
runs=${QM_BENCH_RUNS:-5}
startup_runs=${QM_BENCH_STARTUP_RUNS:-41}
results=$root/bench/RESULTS.md
work=$(mktemp -d)
xvfb=""
app_pid=""

cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

say() { echo "bench: $*" >&2; }
die() { echo "bench: $*" >&2; exit 1; }

for tool in cmake zip unzip Xvfb xdotool /usr/bin/time; do
    command -v "$tool" >/dev/null || die "$tool is missing: run scripts/setup.sh"
done

launchers=()
if command -v ccache >/dev/null; then
    launchers=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1

configure() {
    cmake -S "$root" -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_BENCH=ON \
          -DBUILD_TESTING=OFF "${launchers[@]}" "$@" >/dev/null
}

load_start=$(cut -d' ' -f1-3 /proc/loadavg)

#==============================================================================
# 1. Realistic payloads: the demo bundles, with real-size shared objects.
say "making the stand-in bundles"
configure -DQM_PAYLOAD_DIR=
cmake --build "$build" --target qm_payload_archives >/dev/null
product=$(sed -n 's/.*productName *= "\(.*\)";/\1/p' "$build/generated/ProductInfo.h")
standins=$build/standins
bash "$root/bench/make_standins.sh" "$build/payload-bundles" "$standins" "$product"

#==============================================================================
# 1b. Payload bytes: the demo plug-in's and a real three-format plug-in's from Debian
#     (zam-plugins' ZamComp, fetched once with apt-get download), each against its three
#     per-format zip archives, and the installer built with each as its payload.
# installer_with <payload folder, empty for the demo> -> "installer-bytes payload-bytes"
installer_with() {
    configure -DQM_PAYLOAD_DIR="$1"
    cmake --build "$build" -j "$(nproc)" --target qm_installer >/dev/null
    echo "$(stat -c %s "$build/qm_installer") $(stat -c %s "$build/payload/payload.pack")"
}
say "building the installer with the demo's payload and with ZamComp's"
zam_bundles=$build/zamcomp
zam_version=$(bash "$root/bench/zamcomp_bundles.sh" "$build/zam-plugins" "$zam_bundles" "$product")
read -r demo_installer demo_pack < <(installer_with "")
read -r zam_installer zam_pack < <(installer_with "$zam_bundles")
read -r _ _ _ demo_zips < <(bash "$root/bench/zip_bundles.sh" "$build/payload-bundles" "$product" "$work/demo-zips")
read -r _ _ _ zam_zips < <(bash "$root/bench/zip_bundles.sh" "$zam_bundles" "$product" "$work/zam-zips")

say "building with the stand-ins embedded"
configure -DQM_PAYLOAD_DIR="$standins"
cmake --build "$build" -j "$(nproc)" >/dev/null
configure   # now that the archives exist, the juce_add_binary_data target can be made

archives=$work/zips
read -r archive_vst3 archive_clap archive_lv2 archive_total < <(bash "$root/bench/zip_bundles.sh" "$standins" "$product" "$archives")
archive_sizes="$archive_vst3 $archive_clap $archive_lv2"
payload_size=$(stat -c %s "$build/payload/payload.pack")

# The packer alone on the stand-ins, as a rebuild after a payload change runs it.
say "timing the packer on the stand-ins"
CCACHE_DISABLE=1 /usr/bin/time -f '%e %U %S %M' -o "$work/time" \
    "$build/qm_pack_bundles" "$work/standins.pack" "$standins" "$product.clap" "$product.vst3" "$product.lv2"
read -r pack_s pack_user pack_sys pack_kb < "$work/time"
pack_cpu=$(awk -v u="$pack_user" -v s="$pack_sys" 'BEGIN { printf "%.1f", u + s }')
rm -f "$work/standins.pack"
object_sizes=$(stat -c %s "$standins/$product.vst3/Contents/x86_64-linux/$product.so" \
                          "$standins/$product.clap" "$standins/$product.lv2/lib$product.so" | paste -sd' ')

#==============================================================================
# 2. Embedding: time and peak memory of building the resource library from scratch, against
#    juce_add_binary_data on the same three archives. One job each, no compiler cache.
# measure_build <makefile-folder> <targets> <object-folders> <generated file or folder>...
#   -> "seconds max-rss-kB". Builds the targets alone, in order (make's <target>/fast), so that
#   neither their other dependencies nor a re-run of CMake land in the figure. Targets and
#   object folders are each one word, separated by spaces.
measure_build() {
    local folder=$1 targets=$2 objects=$3 steps="" target object; shift 3
    rm -rf "$@"
    for object in $objects; do find "$object" -name '*.o' -delete; done
    for target in $targets; do steps+="make -C '$folder' -j 1 '$target/fast' >/dev/null && "; done
    CCACHE_DISABLE=1 /usr/bin/time -f '%e %M' -o "$work/time" sh -c "${steps}true"
    cat "$work/time"
}

say "timing the embedding step"
# The generating step, then the payload's library and the window's files' library.
read -r embed_s embed_kb < <(measure_build "$build" "qm_resources_sources qm_payload qm_resources" \
                                 "$build/CMakeFiles/qm_payload.dir $build/CMakeFiles/qm_resources.dir" \
                                 "$build/generated/binary_data"/BinaryData*.{h,cpp,S})
juce_s="" juce_kb=""
if [ -z "${QM_BENCH_SKIP_JUCE_EMBED:-}" ]; then
    say "timing juce_add_binary_data on the same archives (this takes minutes)"
    juce_dir=$build/bench/juce_binarydata_qm_bench_juce_binary_data/JuceLibraryCode
    read -r juce_s juce_kb < <(measure_build "$build/bench" qm_bench_juce_binary_data \
                                   "$build/bench/CMakeFiles/qm_bench_juce_binary_data.dir" \
                                   "$juce_dir"/BinaryData*.cpp "$juce_dir/BinaryData.h")
fi
cmake --build "$build" -j "$(nproc)" >/dev/null   # relink what the rebuilt library feeds

# A payload change: one file of one bundle touched, then the whole build folder brought up to
# date with two jobs, as the README builds. Only that bundle's archive is re-packed, the resource
# library re-assembled and the programs re-linked; nothing is compiled.
say "timing a rebuild after one bundle changed"
touch "$standins/$product.clap"
CCACHE_DISABLE=1 /usr/bin/time -f '%e %M %U %S' -o "$work/time" cmake --build "$build" -j 2 > "$work/reembed.log"
read -r reembed_s reembed_kb reembed_user reembed_sys < "$work/time"
reembed_cpu=$(awk -v u="$reembed_user" -v s="$reembed_sys" 'BEGIN { printf "%.1f", u + s }')
reembed_steps=$(grep -cE 'Packing|Building (C|CXX|ASM) object|Linking' "$work/reembed.log" || true)
reembed_compiled=$(grep -cE 'Building (C|CXX) object' "$work/reembed.log" || true)
reembed_packed=$(grep -c 'Packing' "$work/reembed.log" || true)
if [ -n "${QM_BENCH_ONLY_EMBED:-}" ]; then
    echo "embed_s $embed_s embed_kb $embed_kb"
    echo "reembed_s $reembed_s reembed_cpu_s $reembed_cpu reembed_kb $reembed_kb load $(cut -d' ' -f1-3 /proc/loadavg) packed $reembed_packed compiled $reembed_compiled steps $reembed_steps"
    grep -E 'Packing|Building|Linking' "$work/reembed.log" >&2 || true
    exit 0
fi

#==============================================================================
# 3. Install, uninstall and the engine's memory.
say "timing install and uninstall ($runs runs)"
"$build/bench/qm_bench_install" "$build/bench-work" "$standins" "$archives" "$runs" > "$work/install"
value() { sed -n "s/^$1 //p" "$2"; }

# The zip build's install on the same bundles, when its benchmark program is given: run after
# ours, with as many runs, and the load it ran at.
zip_build_install() {
    [ -n "${QM_BENCH_ZIP_BUILD:-}" ] || return 0
    say "timing the zip build's install ($runs runs)"
    echo "load_start $(cut -d' ' -f1 /proc/loadavg)" > "$work/zip-build"
    "$QM_BENCH_ZIP_BUILD" "$build/bench-work-zip" "$archives" "$runs" >> "$work/zip-build"
    echo "load_end $(cut -d' ' -f1 /proc/loadavg)" >> "$work/zip-build"
}
zip_build_install

# What checking the installed binaries adds to --status, on the stand-ins placed in a home.
say "timing the status work with and without the binary check"
check_home=$work/home-check
mkdir -p "$check_home/.vst3" "$check_home/.clap" "$check_home/.lv2"
ln -s "$standins/$product.vst3" "$check_home/.vst3/"
ln -s "$standins/$product.clap" "$check_home/.clap/"
ln -s "$standins/$product.lv2" "$check_home/.lv2/"
"$build/bench/qm_bench_binary_check" "$check_home" $((runs * 20)) > "$work/binary-check"

#==============================================================================
# 4. Start-up, and the installer's own memory during an install run, in a private X server.
display=:$((300 + RANDOM % 300))
Xvfb "$display" -br -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

say "timing start-up to a painted window ($startup_runs runs each)"
HOME=$work/home-startup "$build/bench/qm_window_watch" "$startup_runs" \
    installer="$build/qm_installer" bare="$build/bench/qm_bare_window" > "$work/startup"
say "timing start-up with 1500 system font files against none ($startup_runs runs each)"
bash "$root/bench/system_fonts.sh" "$build/bench/qm_window_watch" "$build/qm_installer" "$startup_runs" >> "$work/startup"

# app_rss <install: yes|no> -> peak resident set of the installer in kB, or "n/a".
app_rss() {
    local home=$work/home-$1-$RANDOM
    mkdir -p "$home"
    HOME=$home /usr/bin/time -f '%M' -o "$work/app-rss" "$build/qm_installer" &
    local time_pid=$!
    local wid=""
    for _ in $(seq 100); do
        wid=$(xdotool search --onlyvisible --name '^qm_installer$' 2>/dev/null | tail -n 1 || true)
        [ -n "$wid" ] && break
        sleep 0.1
    done
    sleep 1   # JUCE may replace its first window; take the one that stays
    wid=$(xdotool search --onlyvisible --name '^qm_installer$' 2>/dev/null | tail -n 1 || true)
    app_pid=$(pgrep -P "$time_pid" || true)
    local done=no
    if [ -n "$wid" ] && [ -n "$app_pid" ]; then
        if [ "$1" = yes ]; then
            xdotool mousemove --window "$wid" 519 147 click 1; sleep 0.3   # SELECT ALL
            xdotool mousemove --window "$wid" 546 471 click 1               # INSTALL
            for _ in $(seq 600); do
                if [ -e "$home/.vst3/$product.vst3" ] && [ -e "$home/.clap/$product.clap" ] \
                   && [ -e "$home/.lv2/$product.lv2" ]; then done=yes; break; fi
                sleep 0.1
            done
        else
            done=yes
        fi
        sleep 1
        kill "$app_pid" 2>/dev/null || true
    fi
    wait "$time_pid" 2>/dev/null || true
    app_pid=""
    if [ "$done" = yes ]; then tail -n 1 "$work/app-rss"; else echo "n/a"; fi
}

say "counting the idle windows' wake-ups and processor time, side by side (30 s)"
"$build/bench/qm_idle_bench" 30 installer="$build/qm_installer" bare="$build/bench/qm_bare_window" > "$work/idle"

say "measuring the installer's memory with and without an install run"
app_idle_kb=$(app_rss no)
app_install_kb=$(app_rss yes)

#==============================================================================
# 5. The table.
mb() { [ "$1" = "n/a" ] || [ -z "$1" ] && { echo "n/a"; return; }; awk -v k="$1" 'BEGIN { printf "%.0f MB", k / 1024 }'; }
ratio() { [ -z "$2" ] || [ "$2" = "n/a" ] && { echo "n/a"; return; }; awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f×", a / b }'; }
verdict() { [ "$1" = "n/a" ] && { echo "n/a"; return; }; awk -v v="$1" -v goal="$2" 'BEGIN { print (v + 0 <= goal ? "met" : "missed") }'; }

f=$work/install
install_ms=$(value install_ms "$f"); unzip_ms=$(value unzip_ms "$f"); unzip_sync_ms=$(value unzip_sync_ms "$f")
install_ratio=$(ratio "$install_ms" "$unzip_ms")
install_sync_ratio=$(ratio "$install_ms" "$unzip_sync_ms")
# median (least–most) of a key, rounded to whole milliseconds below 10 s.
spread() { awk -v m="$(value "$1_ms" "$f")" -v lo="$(value "$1_min_ms" "$f")" -v hi="$(value "$1_max_ms" "$f")" \
               'BEGIN { printf "%.0f ms (%.0f–%.0f)", m, lo, hi }'; }
startup() { awk -v who="$1" -v key="$2" '$1 == who { for (i = 2; i < NF; i += 2) if ($i == key) print $(i + 1) }' "$work/startup"; }
installer_paint=$(startup installer painted_ms)
installer_map=$(startup installer mapped_ms)
installer_first_map=$(startup installer first_mapped_ms)
bare_paint=$(startup bare painted_ms)
bare_map=$(startup bare mapped_ms)
startup_ratio=$(ratio "$installer_paint" "$bare_paint")
idle() { awk -v who="$1" -v key="$2" '$1 == who { for (i = 2; i < NF; i += 2) if ($i == key) print $(i + 1) }' "$work/idle"; }
wake_ratio=$(ratio "$(idle installer wakeups_per_s)" "$(idle bare wakeups_per_s)")
cpu_ratio=$(ratio "$(idle installer cpu_percent)" "$(idle bare cpu_percent)")
fonts_ratio=$(ratio "$(startup many_fonts painted_ms)" "$(startup no_fonts painted_ms)")
anon_extra_kb=$(( $(value peak_anon_kb "$f") - $(value base_anon_kb "$f") ))
embed_ratio=$( [ -n "$juce_s" ] && ratio "$juce_s" "$embed_s" || echo "n/a")
juce_time=$( [ -n "$juce_s" ] && echo "$juce_s s" || echo "skipped")
juce_mem=$( [ -n "$juce_kb" ] && mb "$juce_kb" || echo "skipped")

# What the figures themselves say about a missed start-up goal.
notes=""
if awk -v a="$installer_map" -v b="$installer_first_map" 'BEGIN { exit !(a > b + 1) }'; then
    notes="The installer maps a first window at $installer_first_map ms, then destroys it and maps a new one
at $installer_map ms; the bare window maps once. JUCE recreates a window whose style changes while
it is on the desktop: whatever changes the window's style after \`addToDesktop\` costs that round trip."
fi

# The rows against the zip build, or none when it was not timed.
zip_build_row() {
    [ -s "$work/zip-build" ] || return 0
    local z=$work/zip-build
    zip_spread() { awk -v m="$(value "$1_ms" "$z")" -v lo="$(value "$1_min_ms" "$z")" -v hi="$(value "$1_max_ms" "$z")" \
                       'BEGIN { printf "%.0f ms (%.0f–%.0f)", m, lo, hi }'; }
    echo "| CPU time (user + system) of the same install runs | $(spread install_cpu) | the zip build (per-format zip archives, libdeflate into mapped files), same bundles, run after at load $(value load_start "$z")–$(value load_end "$z"): $(zip_spread install_cpu) | $(ratio "$(value install_cpu_ms "$f")" "$(value install_cpu_ms "$z")") | ≤ 0.5× ($(verdict "$(ratio "$(value install_cpu_ms "$f")" "$(value install_cpu_ms "$z")" | tr -d ×)" 0.5)) |"
    echo "| Wall time of the same install runs | $(spread install) | the zip build: $(zip_spread install) | $(ratio "$install_ms" "$(value install_ms "$z")") | never slower ($(verdict "$(ratio "$install_ms" "$(value install_ms "$z")" | tr -d ×)" 1)) |"
    echo "| Engine: peak heap (anonymous) memory added by the run | $(mb "$anon_extra_kb") | the zip build: $(mb $(( $(value peak_anon_kb "$z") - $(value base_anon_kb "$z") ))) | | |"
}

# What the install figures say.
install_notes="The engine reserves each new file with fallocate (a full disk fails before writing, never
during), decodes each format's zstd frame into a ring of its own as large as the frame's window
(8 MB for a part on its own, faulted in with one call) and writes every block with write() while
it is still in the cache, so no page of a new file is mapped or zero-filled first; it starts
writeback of each large file's finished ranges while the rest is decoded, and syncs every file at
the end. A part compressed against another (a real plug-in's VST3 and LV2 against its CLAP
binary) has that base decoded once for both, into shared memory, and its own ring holds its
whole content. The heap added is those rings: three windows for the stand-ins, whatever their
size. Each timed install runs in a fresh process, as the installer runs one per start."
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
mem_total=$(awk '/^MemTotal/ { printf "%.1f GB", $2 / 1048576 }' /proc/meminfo)
os=$(. /etc/os-release && echo "$PRETTY_NAME")
compiler=$(c++ --version | head -n 1)
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

table=$(cat <<EOF
| Benchmark | Measured | Reference | Ratio | Goal |
|---|---|---|---|---|
| Payload bytes in the executable | $payload_size | three per-format zip archives: $archive_total | $(ratio "$payload_size" "$archive_total") | |
| Install all three formats from the embedded payload, synced (median of $runs, least–most) | $(spread install) | unzip of the per-format archives, not synced: $(spread unzip) | $install_ratio | ≤ 0.4× ($(verdict "${install_ratio%×}" 0.4)) |
| The same install | $(spread install) | durable copy: cp -r of the three bundles side by side, then sync(1) of every file and folder: $(spread copy_sync) | $(ratio "$install_ms" "$(value copy_sync_ms "$f")") | ≤ 1.25× ($(verdict "$(ratio "$install_ms" "$(value copy_sync_ms "$f")" | tr -d ×)" 1.25)) |
| The same install | $(spread install) | unzip, then sync(1) of every file and folder it wrote: $(spread unzip_sync) | $install_sync_ratio | |
| CPU time (user + system) of the same install runs | $(spread install_cpu) | of the same unzip runs: $(spread unzip_cpu); of the durable copies: $(spread copy_sync_cpu) | $(ratio "$(value install_cpu_ms "$f")" "$(value unzip_cpu_ms "$f")") of unzip, $(ratio "$(value install_cpu_ms "$f")" "$(value copy_sync_cpu_ms "$f")") of the copy | |
$(zip_build_row)
| Uninstall all three, synced (median of $runs, least–most) | $(spread uninstall) | rm -rf of the unzipped files: $(spread rm); then sync(1) of their folder: $(spread rm_sync) | | |
| Start to window painted (median of $startup_runs) | $installer_paint ms (first window mapped at $installer_first_map ms, the one painted at $installer_map ms) | bare JUCE window, one line of text: $bare_paint ms (mapped at $bare_map ms) | $startup_ratio | ≤ 1.05× ($(verdict "${startup_ratio%×}" 1.05)) |
| Start to window painted with 1,500 system font files (median of $startup_runs) | $(startup many_fonts painted_ms) ms | no system font: $(startup no_fonts painted_ms) ms | $fonts_ratio | ≤ 1.05× ($(verdict "${fonts_ratio%×}" 1.05)) |
| Idle window, 30 s side by side: wake-ups per second | $(idle installer wakeups_per_s) | bare JUCE window: $(idle bare wakeups_per_s) | $wake_ratio | ≤ 1.1× ($(verdict "${wake_ratio%×}" 1.1)) |
| Idle window, the same 30 s: processor time | $(idle installer cpu_percent) % | bare JUCE window: $(idle bare cpu_percent) % | $cpu_ratio | ≤ 1.1× ($(verdict "${cpu_ratio%×}" 1.1)) |
| Engine: peak resident set during an install run | $(mb "$(value peak_rss_kb "$f")") | before installing: $(mb "$(value base_rss_kb "$f")"); payload: $(mb "$(value payload_kb "$f")"), file-backed | | |
| Engine: peak heap (anonymous) memory added by the run | $(mb "$anon_extra_kb") | payload: $(mb "$(value payload_kb "$f")") | | bounded by the decoders' rings, three 8 MB windows and their blocks, whatever the payload's size ($( [ "$anon_extra_kb" -le $((3 * (8192 + 512))) ] && echo met || echo missed)) |
| Installer window: peak resident set, install of all three | $(mb "$app_install_kb") | same window, no install: $(mb "$app_idle_kb") | | |
| Embedding the payload (\`.incbin\`), one job | $embed_s s, $(mb "$embed_kb") peak | juce_add_binary_data: $juce_time, $juce_mem peak | $embed_ratio faster | < 3 s ($(verdict "$embed_s" 3)), < 300 MB ($(verdict "$((embed_kb / 1024))" 300)) |
| Rebuild after one file of the CLAP bundle changed, two jobs | $reembed_s s ($reembed_cpu s of processor time), $(mb "$reembed_kb") peak; $reembed_packed payload re-packed, $reembed_compiled C/C++ files compiled | | | < 10 s ($(verdict "$reembed_s" 10)), < 300 MB ($(verdict "$((reembed_kb / 1024))" 300)) |
| Packing the stand-ins alone (the packer of that rebuild) | $pack_s s ($pack_cpu s of processor time), $(mb "$pack_kb") peak | | | |
| Payload bytes, the demo plug-in (one binary with every format's entry points, in all three bundles) | $demo_pack | its three per-format zip archives: $demo_zips | $(ratio "$demo_pack" "$demo_zips") | ≤ 0.4× ($(verdict "$(ratio "$demo_pack" "$demo_zips" | tr -d ×)" 0.4)) |
| Payload bytes, zam-plugins $zam_version ZamComp as the three bundles | $zam_pack | its three per-format zip archives: $zam_zips | $(ratio "$zam_pack" "$zam_zips") | ≤ 0.4× ($(verdict "$(ratio "$zam_pack" "$zam_zips" | tr -d ×)" 0.4)) |
| Installer built with ZamComp's payload minus the one built with the demo's | $zam_installer − $demo_installer = $((zam_installer - demo_installer)) | ZamComp's zip archives minus the demo's: $zam_zips − $demo_zips = $((zam_zips - demo_zips)) | $(ratio "$((zam_installer - demo_installer))" "$((zam_zips - demo_zips))") | ≤ 0.4× ($(verdict "$(ratio "$((zam_installer - demo_installer))" "$((zam_zips - demo_zips))" | tr -d ×)" 0.4)) |
EOF
)

cat > "$results" <<EOF
# Benchmark results

Written by \`scripts/bench.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC').

Machine: $cpu, $(nproc) cores, $mem_total memory; $os, kernel $(uname -r); $compiler.
Load average (1, 5, 15 min) when the run started: $load_start; when it ended: $load_end.

Payload: stand-in bundles of the real product's size, each shared object cut from this
machine's own shared libraries with a tenth of already-compressed artwork
(\`bench/make_standins.sh\`): shared objects of $object_sizes bytes (VST3, CLAP, LV2),
per-format zip archives of $archive_sizes bytes; the embedded payload of $payload_size bytes
(the stand-ins share little between formats, unlike a real plug-in's three builds).

$table

$install_notes

The status work of \`--status\` (each format's state, the folders hosts search, other copies)
on the same stand-ins, without and with the check of the installed binaries
(\`bench/BinaryCheckBench.cpp\`, alternating, $((runs * 20)) runs each; goal: under 50 ms more):

$(cat "$work/binary-check")
${notes:+
$notes
}
How it is measured:

- Install: \`bench/InstallBench.cpp\` runs one \`InstallRun\` of VST3, CLAP and LV2 from the
  payload embedded in the benchmark executable into a fresh folder: the formats side by side
  on threads of their own, every file, folder and swap synced before it returns. \`unzip -q\`
  extracts the per-format zip archives of the same bundles into an empty folder, one process
  per archive, and syncs nothing; "unzip, then sync" adds \`sync\` of every file and folder it
  wrote (fsync each, as the engine does). The durable copy, the floor of any durable install,
  is \`cp -r\` of the three unpacked bundles side by side, then that \`sync\`. Uninstall is synced too: the reference is \`rm -rf\` and then
  \`sync\` of the folder. Runs alternate, the first of each is discarded, and the page cache
  is synced between runs. The machine is shared: medians, with the least and the most.
- Memory: one install run sampled every millisecond from \`/proc/self/status\`. The payload
  is file-backed pages of the executable, so a copy of it, or a decoder's window, shows as
  heap memory. The installer window's figures come from \`/usr/bin/time\` around the real program,
  with SELECT ALL and INSTALL clicked by xdotool.
- Start-up: \`bench/WindowWatch.cpp\` starts each program in a private Xvfb (-br) and polls its
  window until the first non-black pixel; both programs are Release builds against the same
  JUCE library; one warm-up run each is discarded.
- Idle: \`bench/IdleWindow.cpp\` starts both windows at once in the same Xvfb, leaves them 4 s to
  appear, then counts over 30 s the context switches (voluntary and not) of every thread of
  each from \`/proc/PID/task/*/status\`, and their user and system time from \`/proc/PID/stat\`.
- System fonts: \`bench/system_fonts.sh\` times the same start with a private fonts.conf,
  bind-mounted over /etc/fonts/fonts.conf in a mount namespace of its own, naming a folder of
  1,500 copies of the machine's installed fonts, and naming an empty folder.
- Embedding: the resource library alone (\`make <library>/fast -j 1\`) built from scratch with
  the compiler cache off, under \`/usr/bin/time\`: generating the sources, compiling and
  archiving. The memory is that of the largest single process.
- Rebuild after a payload change: \`touch\` on the CLAP stand-in, then \`cmake --build -j 2\` of the
  whole benchmark build folder under \`/usr/bin/time\`, compiler cache off; the memory is that of
  the largest single process (the packer, the assembler or the linker). The packer is also
  timed alone on the same stand-ins.
- Payload bytes: the pack the build embeds, against \`bench/zip_bundles.sh\` (each bundle
  zipped on its own with \`zip -1\`, as the installer once embedded them). ZamComp is
  zam-plugins' package from Debian (\`bench/zamcomp_bundles.sh\`: its VST3, CLAP and LV2
  bundles under the product's name); the installers are the \`qm_installer\` this build
  folder links with each payload, as built (not stripped).
EOF

echo
echo "$table"
echo
say "written to $results"
