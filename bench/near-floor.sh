#!/usr/bin/env bash
# The run beside the machine's own limit: per size, `admission --quiet
# --max-records=0` against io_floor (the same file work with nothing
# computed), then admission-show --check and admission-add --csv --new
# against the run. Rounds are paired and taken in rotating order (A B, B A,
# ...), each from a fresh synced copy of the file; the figures are medians
# over the rounds: seconds of each, their ratio taken pair by pair, and the
# run's peak memory (GNU time) against file + 8 MiB, with the bounds they
# are held to.
#   bench/near-floor.sh [build directory of the bench preset]
# BENCH_SIZES sets the sizes (default "1000000 5000000"), BENCH_ROUNDS the
# rounds (default 5). A missing tool leaves its figure out, unless CI=true:
# then it fails the script.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(readlink -f "${1:-$here/../build-bench}")
floor=$build/bench/io_floor
for program in admission admission-show admission-add bench/io_floor; do
    if [ ! -x "$build/$program" ]; then
        echo "no program at $build/$program" >&2
        exit 1
    fi
done
sizes=${BENCH_SIZES:-1000000 5000000}
rounds=${BENCH_ROUNDS:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/admission-floor-XXXXXX")
trap 'rm -rf "$work"' EXIT

# shellcheck source=bench/common.sh
. "$here/common.sh"
haveTime=false
if have /usr/bin/time; then haveTime=true; fi

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# Seconds of one command in $dir, from a fresh synced copy of the seed (or
# with no candidate file, for the import); its peak KiB in $dir/peak.
measure() {
    local what=$1
    rm -f "$dir/cands" "$dir/cands.ok" "$dir/cands.ko"
    if [ "$what" != add ]; then
        cp "$dir/seed" "$dir/cands"
        sync "$dir/cands"
    fi
    local wrap=()
    if $haveTime; then wrap=(/usr/bin/time -f %M -o "$dir/peak"); fi
    local start end rc=0
    start=$(date +%s%N)
    case $what in
        run) (cd "$dir" && "${wrap[@]}" "$build/admission" --quiet --max-records=0 cands >/dev/null) || rc=$? ;;
        floor) (cd "$dir" && "${wrap[@]}" "$floor" cands) || rc=$? ;;
        # Findings (status 3) are what the generated file is made to have.
        check) (cd "$dir" && "${wrap[@]}" "$build/admission-show" --check --max-records=0 cands \
            >/dev/null 2>&1) || rc=$((rc = $?, rc == 3 ? 0 : rc)) ;;
        add) (cd "$dir" && "${wrap[@]}" "$build/admission-add" --csv --new --max-records=0 cands rows.csv \
            >/dev/null 2>&1) || rc=$? ;;
    esac
    end=$(date +%s%N)
    if [ "$rc" -ne 0 ]; then
        echo "$what on $n records ended with status $rc" >&2
        exit 1
    fi
    awk -v t=$((end - start)) 'BEGIN { printf "%.4f\n", t / 1e9 }'
}

# Paired rounds of $1 against $2 in rotating order: "A B ratio peakA" medians.
paired() {
    local a=$1 b=$2 r ta tb
    : >"$dir/pairs"
    for r in $(seq "$rounds"); do
        if [ $((r % 2)) -eq 1 ]; then
            ta=$(measure "$a")
            peak=$(tail -n 1 "$dir/peak" 2>/dev/null || echo 0)
            tb=$(measure "$b")
        else
            tb=$(measure "$b")
            ta=$(measure "$a")
            peak=$(tail -n 1 "$dir/peak" 2>/dev/null || echo 0)
        fi
        echo "$ta $tb $peak" >>"$dir/pairs"
    done
    echo "$(awk '{ print $1 }' "$dir/pairs" | median) $(awk '{ print $2 }' "$dir/pairs" | median)" \
        "$(awk '{ print $1 / $2 }' "$dir/pairs" | median) $(awk '{ print $3 }' "$dir/pairs" | median)"
}

verdict() { awk -v v="$1" -v b="$2" 'BEGIN { printf "%s", (v <= b ? "ok" : "BEYOND " b) }'; }

printf '%-9s %-22s %8s %8s %7s %10s %11s %s\n' records 'A against B' 'A s' 'B s' 'A/B' 'A peak KiB' \
    'peak/bound' verdict
for n in $sizes; do
    dir=$work/$n
    mkdir "$dir"
    (cd "$dir" && python3 "$here/make_candidates.py" "$n" seed)
    bytes=$(stat -c %s "$dir/seed")
    python3 - "$dir/seed" "$dir/rows.csv" <<'EOF'
import csv, struct, sys
record = struct.Struct("<61s21s6sddd")
data = open(sys.argv[1], "rb").read()
with open(sys.argv[2], "w", newline="") as f:
    out = csv.writer(f)
    out.writerow(["name", "options", "bac", "avg"])
    for name, opt, _, bac, avg, _ in record.iter_unpack(data):
        out.writerow([name.split(b"\0")[0].decode(), opt.split(b"\0")[0].decode(), "%.4f" % bac, "%.4f" % avg])
EOF
    # Written back before the first round, which would otherwise share the
    # disk with it: the floor, which waits on its syncs, loses most.
    sync "$dir/seed" "$dir/rows.csv" "$dir/Places.txt"
    for pair in "run floor 1.3" "check run 2" "add run 3"; do
        read -r a b bound <<<"$pair"
        read -r ta tb ratio peak <<<"$(paired "$a" "$b")"
        share=-
        line=$(verdict "$ratio" "$bound")
        if [ "$a" = run ] && $haveTime; then
            share=$(awk -v k="$peak" -v b="$bytes" 'BEGIN { printf "%.3f", k * 1024 / (b + 8 * 1048576) }')
            line+=", memory $(verdict "$share" 1.1)"
        fi
        printf '%-9s %-22s %8s %8s %7.3f %10s %11s %s\n' "$n" "$a against $b" "$ta" "$tb" "$ratio" \
            "$peak" "$share" "$line"
    done
    rm -rf "$dir"
done
