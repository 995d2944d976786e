#!/usr/bin/env bash
# Fails each system call of a whole run in turn, with strace's fault
# injection, and checks what the run makes of it: no crash; every candidate
# record kept; status 0 only when the listings and every file equal those of
# a fault-free run; otherwise a message and no result file that looks
# complete but is not.
#   tests/faults.sh ADMISSION_BINARY PLACES_FILE [MAX_PER_CLASS]
# Exits 77 (skipped) where strace is missing.
set -uo pipefail

bin=$(readlink -f "$1")
places=$(readlink -f "$2")
per_class=${3:-50}
calls=(openat read pread64 write lseek newfstatat fsync rename unlink close)

if ! command -v strace >/dev/null; then
    echo "SKIP: strace is not installed, so no faults can be injected"
    exit 77
fi
if ! strace -qq -o /dev/null -e trace=getpid -e inject=getpid:error=EIO:when=1 true 2>/dev/null; then
    echo "SKIP: strace cannot trace here (ptrace is not allowed)"
    exit 77
fi

base=$(mktemp -d "${TMPDIR:-/tmp}/admission-faults-XXXXXX")
trap 'rm -rf "$base"' EXIT
passed=0
failed=0

records() {  # one line per whole record, sorted
    [ -f "$1" ] && od -An -v -tx1 -w112 "$1" | awk 'length($0) == 336' | sort
}

# --- the two runs: an existing file of 150 candidates, and an entry of 40
awk 'BEGIN { srand(5); for (i = 1; i <= 150; i++)
    printf "Candidate %03d,%s,%.2f,%.2f\n", i, (i % 3 ? "in ph ma" : "IN ec bi"), rand() * 10, 3 + rand() * 7 }' \
    >"$base/150.txt"
printf '@\n' >>"$base/150.txt"
awk 'BEGIN { srand(9); for (i = 1; i <= 40; i++)
    printf "Typed %02d,%s,%.2f,%.2f\n", i, (i % 2 ? "ma in" : "bi zz ec"), rand() * 10, 3 + rand() * 7 }' \
    >"$base/40.txt"
printf 'bad line\n@\n' >>"$base/40.txt"

mkdir "$base/seed-existing" "$base/seed-entry"
cp "$places" "$base/seed-existing/Places.txt"
cp "$places" "$base/seed-entry/Places.txt"
(cd "$base/seed-existing" && cp ../150.txt . && echo 150.txt | "$bin" cands >/dev/null 2>&1 && rm 150.txt)
[ "$(stat -c %s "$base/seed-existing/cands")" = 16800 ] || { echo "could not make the candidate file"; exit 1; }
echo "left over" >"$base/seed-existing/tmp"  # a stale scratch file gets removed
{ echo; cat "$base/40.txt"; } >"$base/input-entry"
echo -n >"$base/input-existing"

# run SCENARIO DIR [strace options...]: the run's status
run() {
    local scenario=$1 dir=$2
    shift 2
    rm -rf "$dir"
    cp -r "$base/seed-$scenario" "$dir"
    (cd "$dir" && strace -f -qq -o /dev/null "$@" "$bin" cands <"$base/input-$scenario" >"$dir.out" 2>"$dir.err")
}

same_file() { cmp -s "$1" "$2" || { [ ! -e "$1" ] && [ ! -e "$2" ]; }; }

fail() {
    echo "FAIL [$1]: $2"
    sed 's/^/    stderr: /' "$3.err" | head -5
    failed=$((failed + 1))
}

for scenario in existing entry; do
    ref=$base/ref-$scenario
    run "$scenario" "$ref" -e trace=none
    [ $? -eq 0 ] || { echo "fault-free $scenario run failed"; cat "$ref.err"; exit 1; }
    run "$scenario" "$base/count" -e trace="$(IFS=,; echo "${calls[*]}")" -o "$base/trace"
    if [ "$scenario" = existing ]; then
        want=$(records "$base/seed-existing/cands")
    else
        want=$(records "$ref/cands")
    fi

    for call in "${calls[@]}"; do
        total=$(sed -E 's/^[0-9]+ +//' "$base/trace" | grep -c "^$call(")
        picks=$(awk -v n="$total" -v k="$per_class" 'BEGIN {
            if (n <= k) { for (i = 1; i <= n; i++) print i }
            else { for (i = 0; i < k; i++) print 1 + int(i * n / k) } }' | sort -un)
        count=0
        for when in $picks; do
            case_name="$scenario $call#$when of $total"
            dir=$base/case
            run "$scenario" "$dir" -e trace="$call" -e inject="$call:error=EIO:when=$when"
            status=$?
            count=$((count + 1))
            if [ "$status" -ge 128 ]; then
                fail "$case_name" "ended by signal $((status - 128))" "$dir"
                continue
            fi
            have=$(records "$dir/cands")
            if [ "$scenario" = existing ] && [ "$have" != "$want" ]; then
                fail "$case_name" "the candidate file lost records (status $status)" "$dir"
                continue
            fi
            if [ "$scenario" = entry ] && [ -n "$(comm -23 <(echo "$have") <(echo "$want"))" ]; then
                fail "$case_name" "the candidate file holds records never entered" "$dir"
                continue
            fi
            if [ "$status" -eq 0 ]; then
                ok=1
                cmp -s "$dir.out" "$ref.out" || ok=0
                cmp -s "$dir.err" "$ref.err" || ok=0
                for f in cands cands.ok cands.ko tmp; do
                    same_file "$dir/$f" "$ref/$f" || ok=0
                done
                if [ $ok -eq 0 ]; then
                    fail "$case_name" "status 0, but the output or the files differ from a fault-free run" "$dir"
                    continue
                fi
            else
                if [ ! -s "$dir.err" ]; then
                    fail "$case_name" "status $status without a message" "$dir"
                    continue
                fi
                bad=""
                for f in cands.ok cands.ko; do
                    [ ! -e "$dir/$f" ] || cmp -s "$dir/$f" "$ref/$f" || bad="$bad $f"
                done
                if [ -n "$bad" ]; then
                    fail "$case_name" "status $status leaves an incomplete$bad" "$dir"
                    continue
                fi
            fi
            passed=$((passed + 1))
        done
        echo "$scenario: $call: $count of $total calls failed in turn"
    done
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
