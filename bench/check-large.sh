#!/usr/bin/env bash
# Large admissions give what the rule gives: for each size, a generated
# candidate file is run with --max-records=0, once with its listings and
# once --quiet, and the ranked file, CANDFILE.ok and CANDFILE.ko must be
# byte for byte those of plain_admission.py, an independent replay of the
# rule in Python. Then admission-show --why --csv --max-records=0 must give
# one row per candidate, and no picture of the --html page more than 950
# rects. Fails at the first difference.
#   bench/check-large.sh [build directory]
# BENCH_SIZES sets the sizes (default "200000 1000000").
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(readlink -f "${1:-$here/../build}")
for program in admission admission-show; do
    if [ ! -x "$build/$program" ]; then
        echo "no program at $build/$program" >&2
        exit 1
    fi
done
work=$(mktemp -d "${TMPDIR:-/tmp}/admission-check-XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "$*" >&2
    exit 1
}

for n in ${BENCH_SIZES:-200000 1000000}; do
    dir=$work/$n
    mkdir -p "$dir/replay"
    (cd "$dir" && python3 "$here/make_candidates.py" "$n" seed)
    cp "$dir/Places.txt" "$dir/seed" "$dir/replay/"
    (cd "$dir/replay" && mv seed cands && python3 "$here/plain_admission.py" cands)
    for quiet in "" --quiet; do
        what="$n records${quiet:+, $quiet}"
        rm -f "$dir/cands" "$dir/cands.ok" "$dir/cands.ko"
        cp "$dir/seed" "$dir/cands"
        (cd "$dir" && "$build/admission" --max-records=0 $quiet cands >"$dir/out.txt") || fail "$what: the run failed"
        for file in cands cands.ok cands.ko; do
            cmp -s "$dir/$file" "$dir/replay/$file" || fail "$what: $file differs from the replay"
        done
        # Four listings, of the file, ranked, successful and unsuccessful; none when quiet.
        lines=$(grep -c '^[0-9][0-9]*\.' "$dir/out.txt" || true)
        [ "$lines" -eq $((${quiet:+0 *} 3 * n)) ] || fail "$what: $lines listing lines"
    done
    ok=$(($(stat -c %s "$dir/cands.ok") / 112))
    rows=$(cd "$dir" && "$build/admission-show" --why --csv --max-records=0 seed | wc -l)
    [ "$rows" -eq $((n + 1)) ] || fail "$n records: --why --csv gave $((rows - 1)) rows"
    (cd "$dir" && "$build/admission-show" --html --max-records=0 seed >"$dir/page.html")
    pictures=$(grep -c '<svg' "$dir/page.html" || true)
    most=$(awk 'BEGIN { RS = "<svg" } NR > 1 { n = gsub(/<rect/, "&"); if (n > most) most = n } END { print most + 0 }' \
        "$dir/page.html")
    [ "$pictures" -gt 0 ] || fail "$n records: no picture on the results page"
    [ "$most" -le 950 ] || fail "$n records: a picture with $most rects"
    echo "$n records: ranked, .ok ($ok) and .ko as the replay, with and without --quiet;" \
        "--why --csv $((rows - 1)) rows; $pictures pictures, at most $most rects"
    rm -rf "$dir"
done
