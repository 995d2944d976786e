#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each (default 60) on a copy of its seed
# corpus; fails on the first crash. Build first: cmake --preset fuzz &&
# cmake --build --preset fuzz
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
# A failed allocation must come back as null, as it does outside ASan.
export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1}
for target in places entry records lines csv html csvread workbook; do
    work=$(mktemp -d)
    echo "== fuzz_$target for ${seconds}s"
    # New inputs go to the scratch corpus, never into the repo's seeds.
    # -close_fd_mask=2 hides the program's own messages, not the reports.
    if ! build-fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -close_fd_mask=2 \
        -artifact_prefix="$work/" "$work" "fuzz/corpus/$target" 2>"$work/log"; then
        tail -n 60 "$work/log"
        echo "fuzz_$target found a crash; the input is in $work" >&2
        exit 1
    fi
    grep -E '^Done' "$work/log" || true
    rm -rf "$work"
done
