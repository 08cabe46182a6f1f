#!/usr/bin/env bash
# Runs every fuzz target of a fuzzing build for a bounded time over its seed corpus, and fails on any
# finding. New inputs that widen coverage go to a scratch corpus in the build folder; the seeds in
# tests/fuzz/corpus/<name>/ are only read. A finding is left in BUILD/fuzz-findings/: add it to the
# target's seed corpus as a regression input once the fault is mended.
#   run-fuzzers.sh BUILD_DIR SECONDS_PER_TARGET
set -euo pipefail
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
findings="$build/fuzz-findings"
mkdir -p "$findings"
failed=()
ran=0
for target in "$build"/tests/fuzz/fuzz_*; do
    [[ -f $target && -x $target ]] || continue # CMake's own folders share the prefix
    name=${target##*/fuzz_}
    scratch="$build/fuzz-corpus/$name"
    mkdir -p "$scratch"
    echo "fuzzing $name for ${seconds}s"
    ran=$((ran + 1))
    if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=512 \
        -print_final_stats=0 -artifact_prefix="$findings/$name-" "$scratch" "$here/corpus/$name" \
        >"$build/fuzz-$name.log" 2>&1; then
        tail -n 40 "$build/fuzz-$name.log"
        failed+=("$name")
    fi
done
if [ "$ran" -eq 0 ]; then
    echo "no fuzz programs in $build/tests/fuzz" >&2
    exit 1
fi
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found faults in: ${failed[*]}; the inputs are in $findings" >&2
    exit 1
fi
echo "fuzzing found nothing"
