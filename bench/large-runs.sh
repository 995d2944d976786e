#!/usr/bin/env bash
# Whole runs of large admissions (--max-records=0), listings to /dev/null
# and the files synced, beside the plain script plain_admission.py on the
# same file, side by side. Per size: instructions per record (callgrind,
# start-up included), peak memory (GNU time) against 1.5 x (file + 8 MiB),
# wall time of the run and of the script (best of BENCH_ROUNDS, default 3,
# taken in turns) and their ratio, with the bounds the figures are held to.
#   bench/large-runs.sh [path/to/admission]
# BENCH_SIZES sets the sizes (default "100000 1000000"); BENCH_CALLGRIND=0
# leaves out the instructions, which take a minute at 1,000,000. A missing
# tool leaves its figure out, unless CI=true: then it fails the script.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(readlink -f "${1:-$here/../build/admission}")
if [ ! -x "$bin" ]; then
    echo "no program at $bin" >&2
    exit 1
fi
sizes=${BENCH_SIZES:-100000 1000000}
rounds=${BENCH_ROUNDS:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/admission-large-XXXXXX")
trap 'rm -rf "$work"' EXIT

# shellcheck source=bench/common.sh
. "$here/common.sh"
haveTime=false haveValgrind=false
if have /usr/bin/time; then haveTime=true; fi
if [ "${BENCH_CALLGRIND:-1}" != 0 ] && have valgrind; then haveValgrind=true; fi

nowUs() { echo $(($(date +%s%N) / 1000)); }

# One run in $dir on a fresh copy of the seed; the arguments wrap the program.
runProgram() {
    cp "$dir/seed" "$dir/cands"
    (cd "$dir" && "$@" "$bin" --max-records=0 cands >/dev/null)
}
runScript() {
    cp "$dir/seed" "$dir/cands"
    (cd "$dir" && python3 "$here/plain_admission.py" cands)
}

printf '%-9s %12s %10s %12s %8s %10s %10s %7s\n' records instr/record 'peak KiB' 'peak/bound' 'run s' 'script s' ratio bounds
for n in $sizes; do
    dir=$work/$n
    mkdir "$dir"
    (cd "$dir" && python3 "$here/make_candidates.py" "$n" seed)
    bytes=$(stat -c %s "$dir/seed")
    perRecord=- peak=- share=- verdict=""
    if $haveValgrind; then
        runProgram valgrind --tool=callgrind --log-file="$dir/callgrind.log" --callgrind-out-file="$dir/callgrind.out"
        count=$(awk '$1 == "summary:" { print $2 }' "$dir/callgrind.out")
        perRecord=$((count / n))
        verdict+=$([ "$perRecord" -le 2000 ] && echo " instr ok" || echo " instr BEYOND 2000")
    fi
    if $haveTime; then
        runProgram /usr/bin/time -f '%M' -o "$dir/time.txt"
        peak=$(tail -n 1 "$dir/time.txt")
        share=$(awk -v k="$peak" -v b="$bytes" 'BEGIN { printf "%.2f", k * 1024 / (1.5 * (b + 8 * 1048576)) }')
        verdict+=$(awk -v s="$share" 'BEGIN { print (s <= 1 ? " memory ok" : " memory BEYOND") }')
    fi
    best="" bestScript=""
    for _ in $(seq "$rounds"); do
        start=$(nowUs)
        runProgram
        us=$(($(nowUs) - start))
        if [ -z "$best" ] || [ "$us" -lt "$best" ]; then best=$us; fi
        start=$(nowUs)
        runScript
        us=$(($(nowUs) - start))
        if [ -z "$bestScript" ] || [ "$us" -lt "$bestScript" ]; then bestScript=$us; fi
    done
    ratio=$(awk -v a="$best" -v b="$bestScript" 'BEGIN { printf "%.3f", a / b }')
    verdict+=$(awk -v r="$ratio" 'BEGIN { print (r <= 0.2 ? " time ok" : " time BEYOND 0.2") }')
    printf '%-9s %12s %10s %12s %8s %10s %10s %s\n' "$n" "$perRecord" "$peak" "$share" \
        "$(awk -v u="$best" 'BEGIN { printf "%.3f", u / 1e6 }')" \
        "$(awk -v u="$bestScript" 'BEGIN { printf "%.3f", u / 1e6 }')" "$ratio" "$verdict"
    rm -rf "$dir"
done
