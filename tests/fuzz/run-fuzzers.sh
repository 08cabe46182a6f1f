#!/usr/bin/env bash
# Runs every fuzz target of a fuzzing build for a bounded time over its seed corpus, and fails on any
# finding. New inputs that widen coverage go to a scratch corpus in the build folder; the seeds in
# tests/fuzz/corpus/<name>/ are only read. A finding is left in BUILD/fuzz-findings/: add it to the
# target's seed corpus as a regression input once the fault is mended. Prints, for each target, how
# many inputs it ran and how many findings it wrote, then the totals.
#   run-fuzzers.sh BUILD_DIR SECONDS_PER_TARGET
set -euo pipefail
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
findings="$build/fuzz-findings"
mkdir -p "$findings"
failed=()
targets=0
total_runs=0
total_findings=0
for target in "$build"/tests/fuzz/fuzz_*; do
    [[ -f $target && -x $target ]] || continue # CMake's own folders share the prefix
    name=${target##*/fuzz_}
    scratch="$build/fuzz-corpus/$name"
    log="$build/fuzz-$name.log"
    mkdir -p "$scratch"
    echo "fuzzing $name for ${seconds}s"
    targets=$((targets + 1))
    status=0
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=512 \
        -print_final_stats=1 -artifact_prefix="$findings/$name-" "$scratch" "$here/corpus/$name" \
        >"$log" 2>&1 || status=$?
    # libFuzzer prints its final statistics on a finding too; it names every file it writes, and slow
    # inputs it writes are no finding.
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    found=$(grep -c "Test unit written to $findings/$name-\(crash\|leak\|timeout\|oom\)-" "$log" || true)
    echo "  $name: ${runs:-an unknown number of} runs, $found findings"
    total_runs=$((total_runs + ${runs:-0}))
    total_findings=$((total_findings + found))
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$log"
        failed+=("$name")
    fi
done
if [ "$targets" -eq 0 ]; then
    echo "no fuzz programs in $build/tests/fuzz" >&2
    exit 1
fi
echo "fuzzing: $targets targets, $total_runs runs, $total_findings findings"
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found faults in: ${failed[*]}; the inputs are in $findings" >&2
    exit 1
fi
echo "fuzzing found nothing"
