#!/usr/bin/env bash
# Runs every fuzz target of a QM_FUZZ build for a fixed time each (`make fuzz`):
#   tests/fuzz/run_fuzzers.sh <fuzz build folder> <seconds per target>
# Each starts from its seeds in tests/fuzz/seeds/<Name>/; what it learns goes to
# <build>/fuzz/corpus/<Name>/ (kept between runs, never into the tree). A crash leaves its
# input in <build>/fuzz/crashes/<Name>/: once the fault is fixed, add that file to the seeds,
# where the normal build replays it as a regression case.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: run_fuzzers.sh <fuzz build folder> <seconds>}" && pwd)
seconds=${2:?usage: run_fuzzers.sh <fuzz build folder> <seconds>}

failed=()
while read -r name; do
    [ -n "$name" ] || continue
    corpus=$build/fuzz/corpus/$name
    crashes=$build/fuzz/crashes/$name
    mkdir -p "$corpus" "$crashes"
    echo "== fuzz_$name for ${seconds}s"
    # -timeout: one input taking this long counts as a hang; the run as a whole is bounded
    # by -max_total_time.
    if ! "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
            -artifact_prefix="$crashes/" "$corpus" "$root/tests/fuzz/seeds/$name" \
            >"$build/fuzz/$name.log" 2>&1; then
        tail -n 60 "$build/fuzz/$name.log"
        failed+=("$name")
        echo "fuzz_$name failed; the input is in $crashes/"
    else
        grep -E "^stat::number_of_executed_units|^#[0-9]+ +DONE" "$build/fuzz/$name.log" | tail -n 2
    fi
done <"$build/fuzz/targets.txt"

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found faults in: ${failed[*]}"
    exit 1
fi
