#!/usr/bin/env bash
# Measures whole admission runs on existing files of 100 and 1000 candidates
# (three options each, scores spread over 0 to 10, about half unsuccessful)
# and the start-up alone (places read and echoed, usage shown): wall time
# (best of 10) and peak memory from GNU time, instructions from callgrind,
# system calls from strace -c -f.
#   bench/run-admission.sh [path/to/admission]
# BENCH_KEEP=DIR keeps the callgrind and strace outputs in DIR, for
# callgrind_annotate. A missing tool leaves its figure out, unless CI=true:
# then it fails the script.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(readlink -f "${1:-$here/../build/admission}")
if [ ! -x "$bin" ]; then
    echo "no program at $bin" >&2
    exit 1
fi
keep=${BENCH_KEEP:+$(mkdir -p "$BENCH_KEEP" && cd "$BENCH_KEEP" && pwd)}
work=$(mktemp -d "${TMPDIR:-/tmp}/admission-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# shellcheck source=bench/common.sh
. "$here/common.sh"
haveTime=false haveValgrind=false haveStrace=false
if have /usr/bin/time; then haveTime=true; fi
if have valgrind; then haveValgrind=true; fi
if have strace; then haveStrace=true; fi

# A directory holding Places.txt (seats for about half of n) and the
# candidate file "seed" of n candidates, made by the program itself.
setup() {
    local n=$1 dir=$work/$1
    mkdir "$dir"
    printf '8\n' >"$dir/Places.txt"
    for code in in ph ma ch bi ar ec la; do
        printf '%s,Place %s,%d\n' "$code" "$code" $((n * 7 / 100)) >>"$dir/Places.txt"
    done
    awk -v n="$n" 'BEGIN { srand(1000); split("in ph ma ch bi ar ec la", c, " ")
        for (i = 0; i < n; i++)
            printf "Candidate %04d,%s %s %s,%.4f,%.4f\n", (i * 7919) % 10000,
                c[1 + int(rand() * 8)], c[1 + int(rand() * 8)], c[1 + int(rand() * 8)], rand() * 10, rand() * 10
        print "@" }' >"$dir/candidates.txt"
    (cd "$dir" && echo candidates.txt | "$bin" seed >/dev/null)
}

# One run in directory $1 on a fresh copy of its seed file, or with no
# candidate file when $2 is "-" (it then ends with status 1 by design); the
# remaining arguments wrap the program. Fails when the program does.
run() {
    local dir=$1 what=$2 rc=0
    shift 2
    rm -f "$dir/cands" "$dir/cands.ok" "$dir/cands.ko"
    cp "$dir/seed" "$dir/cands"
    if [ "$what" = - ]; then
        (cd "$dir" && "$@" "$bin" >/dev/null 2>"$dir/usage.txt") || rc=$?
        if [ "$rc" -ne 1 ]; then
            echo "start-up run ended with status $rc" >&2
            exit 1
        fi
    else
        (cd "$dir" && "$@" "$bin" cands >/dev/null) || rc=$?
        if [ "$rc" -ne 0 ]; then
            echo "run on $what candidates ended with status $rc" >&2
            exit 1
        fi
    fi
}

setup 100
setup 1000
printf '%-10s %10s %10s %12s %10s %14s %12s\n' run successful unsuccessful 'wall ms' 'peak KiB' instructions 'system calls'
declare -A instr
perCall=()
for what in - 100 1000; do
    dir=$work/${what/-/1000}
    label=${what/-/start-up}
    ok=- ko=- wall=- peak=- count=- calls=-
    if [ "$what" != - ]; then
        run "$dir" "$what"
        ok=$(($(stat -c %s "$dir/cands.ok") / 112))
        ko=$(($(stat -c %s "$dir/cands.ko") / 112))
    fi
    if $haveTime; then
        best="" peak=0
        for _ in 1 2 3 4 5 6 7 8 9 10; do
            start=$(date +%s%N)
            run "$dir" "$what" /usr/bin/time -f '%M' -o "$work/time.txt"
            end=$(date +%s%N)
            us=$(((end - start) / 1000))
            if [ -z "$best" ] || [ "$us" -lt "$best" ]; then best=$us; fi
            kib=$(tail -n 1 "$work/time.txt")
            if [ "$kib" -gt "$peak" ]; then peak=$kib; fi
        done
        wall=$((best / 1000)).$(printf '%03d' $((best % 1000)))
    fi
    if $haveValgrind; then
        out=$work/callgrind.$label
        run "$dir" "$what" valgrind --tool=callgrind --log-file="$out.log" --callgrind-out-file="$out"
        count=$(awk '$1 == "summary:" { print $2 }' "$out")
        instr[$label]=$count
    fi
    if $haveStrace; then
        out=$work/strace.$label
        run "$dir" "$what" strace -c -f -o "$out"
        calls=$(awk '$NF == "total" { print $4 }' "$out")
        # Count and name of every call made, most frequent first.
        perCall+=("$label: $(awk '$1 ~ /^[0-9.]+$/ && $NF != "total" { print $4, $NF }' "$out" |
            sort -k1,1nr -k2 | awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $2, $1 }')")
    fi
    printf '%-10s %10s %10s %12s %10s %14s %12s\n' "$label" "$ok" "$ko" "$wall" "$peak" "$count" "$calls"
done
if $haveValgrind; then
    awk -v a="${instr[1000]}" -v b="${instr[100]}" -v s="${instr[start-up]}" 'BEGIN {
        printf "instructions, 1000 over 100 candidates: %.2f times (%.2f without the start-up)\n", a / b, (a - s) / (b - s) }'
fi
if $haveStrace; then
    echo "system calls by name:"
    printf '  %s\n' "${perCall[@]}"
fi
if [ -n "$keep" ]; then
    find "$work" -maxdepth 1 \( -name 'callgrind.*' -o -name 'strace.*' \) -exec cp {} "$keep"/ \;
    echo "callgrind and strace outputs kept in $keep"
fi
