#!/usr/bin/env bash
# Times one whole admission on an existing file of 1000 candidates (three
# options each, scores spread over 0 to 10, about half unsuccessful):
# wall time and peak memory from /usr/bin/time, instructions from callgrind
# and system calls from strace, where those tools are installed.
#   bench/run-admission.sh [path/to/admission]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(readlink -f "${1:-$here/../build/admission}")
work=$(mktemp -d "${TMPDIR:-/tmp}/admission-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

printf '8\n' >Places.txt
for code in in ph ma ch bi ar ec la; do printf '%s,Place %s,70\n' "$code" "$code" >>Places.txt; done
awk 'BEGIN { srand(1000); split("in ph ma ch bi ar ec la", c, " ")
    for (i = 0; i < 1000; i++)
        printf "Candidate %04d,%s %s %s,%.4f,%.4f\n", (i * 7919) % 10000,
            c[1 + int(rand() * 8)], c[1 + int(rand() * 8)], c[1 + int(rand() * 8)], rand() * 10, rand() * 10
    print "@" }' >candidates.txt
echo candidates.txt | "$bin" seed >/dev/null
fresh() { rm -f cands cands.ok cands.ko; cp seed cands; }

fresh
"$bin" cands >/dev/null
echo "candidates: $(($(stat -c %s cands) / 112)), successful: $(($(stat -c %s cands.ok) / 112)), unsuccessful: $(($(stat -c %s cands.ko) / 112))"

best=""
for _ in 1 2 3 4 5 6 7 8 9 10; do
    fresh
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o time.txt "$bin" cands >/dev/null
    end=$(date +%s%N)
    us=$(((end - start) / 1000))
    if [ -z "$best" ] || [ "$us" -lt "$best" ]; then best=$us; fi
    peak=$(cat time.txt)
done
echo "wall time: $((best / 1000)).$(printf '%03d' $((best % 1000))) ms (best of 10), peak memory: ${peak} KiB"

if command -v valgrind >/dev/null; then
    fresh
    valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$bin" cands >/dev/null 2>callgrind.txt
    echo "instructions: $(grep -Eo 'Collected : [0-9]+' callgrind.txt | grep -Eo '[0-9]+')"
fi
if command -v strace >/dev/null; then
    fresh
    strace -c -f -o strace.txt "$bin" cands >/dev/null
    echo "system calls: $(awk '$NF == "total" { print $(NF-2) }' strace.txt)"
fi
