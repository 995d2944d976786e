#!/usr/bin/env bash
# Fails each system call of a whole run in turn, with strace's fault
# injection, and ends runs with SIGTERM and SIGKILL at chosen calls, then
# checks what is left: no crash; every candidate record kept; status 0 only
# when the listings and every file equal those of a fault-free run;
# otherwise a message; the candidate file and the result files of the
# earlier run each either as they were or complete from this run; and no
# scratch file left behind (after SIGKILL at most the one being renamed in
# that instant). The fault-free run is also traced to check that every new
# file is synced before it is renamed in, and the directory after.
# Then the same for a batch of admission-add, an edit of admission-edit
# (with an editor script, itself never failed) and a withdrawal of
# admission-withdraw: the candidate file old or new, status 0 only with the
# new one, and nothing left beside it or in $TMPDIR that the error stream
# does not name; for the withdrawal also CANDFILE.withdrawn old or new, and
# never the candidate file new with it old (a record in neither).
#   tests/faults.sh ADMISSION ADMISSION_ADD ADMISSION_EDIT ADMISSION_WITHDRAW PLACES_FILE [MAX_PER_CLASS]
# Exits 77 (skipped) where strace is missing or cannot trace, unless CI is
# set: there a check that cannot run is a failure.
set -uo pipefail

bin=$(readlink -f "$1")
add_bin=$(readlink -f "$2")
edit_bin=$(readlink -f "$3")
withdraw_bin=$(readlink -f "$4")
places=$(readlink -f "$5")
per_class=${6:-50}
calls=(openat read pread64 write newfstatat fcntl flock fchmod fsync linkat rename unlink close)
signal_calls=(read write fsync linkat rename)
# The calls of a commit, where every ending signal is tried.
commit_calls=(fsync linkat rename)

. "$(dirname "$0")/skip.sh"
command -v strace >/dev/null || skip "strace is not installed, so no faults can be injected"
strace -qq -o /dev/null -e trace=getpid -e inject=getpid:error=EIO:when=1 true 2>/dev/null ||
    skip "strace cannot trace here (ptrace is not allowed)"

base=$(mktemp -d "${TMPDIR:-/tmp}/admission-faults-XXXXXX")
trap 'rm -rf "$base"' EXIT
passed=0
failed=0

records() {  # one line per whole record, sorted
    [ -f "$1" ] && od -An -v -tx1 -w112 "$1" | awk 'length($0) == 336' | sort
}

# --- the two runs: an existing file of 150 candidates, and an entry of 40,
# both where an earlier run on other candidates left its results
awk 'BEGIN { srand(5); for (i = 1; i <= 150; i++)
    printf "Candidate %03d,%s,%.2f,%.2f\n", i, (i % 3 ? "in ph ma" : "IN ec bi"), rand() * 10, 3 + rand() * 7 }' \
    >"$base/150.txt"
printf '@\n' >>"$base/150.txt"
awk 'BEGIN { srand(9); for (i = 1; i <= 40; i++)
    printf "Typed %02d,%s,%.2f,%.2f\n", i, (i % 2 ? "ma in" : "bi zz ec"), rand() * 10, 3 + rand() * 7 }' \
    >"$base/40.txt"
printf 'bad line\n@\n' >>"$base/40.txt"
printf 'Earlier One,in,9,9\nEarlier Two,zz,4,4\n@\n' >"$base/earlier.txt"

for scenario in existing entry; do
    seed=$base/seed-$scenario
    mkdir "$seed"
    cp "$places" "$seed/Places.txt"
    (cd "$seed" && cp ../earlier.txt . && echo earlier.txt | "$bin" cands >/dev/null 2>&1 && rm earlier.txt cands)
    [ -s "$seed/cands.ok" ] || { echo "could not make the earlier results"; exit 1; }
done
(cd "$base/seed-existing" && cp ../150.txt . && echo 150.txt | "$bin" cands >/dev/null 2>&1 && rm 150.txt)
[ "$(stat -c %s "$base/seed-existing/cands")" = 16800 ] || { echo "could not make the candidate file"; exit 1; }
# Put the earlier results back: the run above replaced them.
(cd "$base/seed-entry" && cp cands.ok cands.ko ../seed-existing/)
echo "my own notes" >"$base/seed-existing/tmp"  # nothing of that name is touched
{ echo; cat "$base/40.txt"; } >"$base/input-entry"
echo -n >"$base/input-existing"

# run SCENARIO DIR [strace options...]: the run's status
run() {
    local scenario=$1 dir=$2
    shift 2
    rm -rf "$dir"
    cp -a "$base/seed-$scenario" "$dir"
    # The shell's own word on a killed job is no output of the run.
    { (cd "$dir" && strace -f -qq -o /dev/null "$@" "$bin" cands <"$base/input-$scenario" >"$dir.out" 2>"$dir.err"); } 2>/dev/null
}

same_file() { cmp -s "$1" "$2" || { [ ! -e "$1" ] && [ ! -e "$2" ]; }; }

# told_complete DIR: the run's last message says the job was complete.
told_complete() {
    tail -n 1 "$1.err" | grep -q '^the job was complete when the signal came: '
}

# told_truly CASE DIR NEW OLD: a run ended by a signal it catches says it
# was complete exactly when its files are all new; otherwise they are old.
told_truly() {
    local case_name=$1 dir=$2 new=$3 old=$4
    if told_complete "$dir"; then
        [ "$new" = yes ] && return 0
        fail "$case_name" "says the job was complete, but the files are not all new" "$dir"
    elif [ "$new" = yes ]; then
        fail "$case_name" "the files are new, but no last message says the job was complete" "$dir"
    elif [ "$old" != yes ]; then
        fail "$case_name" "ended by the signal with the files neither all old nor all new" "$dir"
    else
        return 0
    fi
    return 1
}

fail() {
    echo "FAIL [$1]: $2"
    sed 's/^/    stderr: /' "$3.err" | head -5
    failed=$((failed + 1))
}

# The files a run may leave: the seed's and the results.
leftovers() {
    (cd "$1" && ls -A) | grep -vxE 'Places.txt|tmp|cands|cands\.ok|cands\.ko'
}

# check CASE SCENARIO DIR STATUS KILLED: one run against the reference
check() {
    local case_name=$1 scenario=$2 dir=$3 status=$4 killed=$5
    local ref=$base/ref-$scenario seed=$base/seed-$scenario have f extra
    if [ "$status" -ge 128 ] && [ "$killed" = no ]; then
        fail "$case_name" "ended by signal $((status - 128))" "$dir"
        return
    fi
    have=$(records "$dir/cands")
    if [ "$scenario" = existing ] && [ "$have" != "$(records "$seed/cands")" ]; then
        fail "$case_name" "the candidate file lost records (status $status)" "$dir"
        return
    fi
    if [ "$scenario" = entry ] && [ -n "$(comm -23 <(echo "$have") <(echo "$want"))" ]; then
        fail "$case_name" "the candidate file holds records never entered" "$dir"
        return
    fi
    extra=$(leftovers "$dir")
    if [ -n "$extra" ]; then
        # SIGKILL may catch the one file linked under a fresh name to be
        # renamed in; it must be complete all the same.
        local n target
        n=$(echo "$extra" | wc -l)
        target=$(echo "$extra" | sed -E 's/^\.(.*)\.[A-Za-z0-9]{12}$/\1/')
        if [ "$killed" != SIGKILL ] || [ "$n" -ne 1 ] || ! cmp -s "$dir/$extra" "$ref/$target"; then
            fail "$case_name" "left behind: $(echo "$extra" | tr '\n' ' ')" "$dir"
            return
        fi
    fi
    if [ "$status" -eq 0 ]; then
        local ok=1
        cmp -s "$dir.out" "$ref.out" || ok=0
        cmp -s "$dir.err" "$ref.err" || ok=0
        for f in cands cands.ok cands.ko tmp; do
            same_file "$dir/$f" "$ref/$f" || ok=0
        done
        if [ $ok -eq 0 ]; then
            fail "$case_name" "status 0, but the output or the files differ from a fault-free run" "$dir"
            return
        fi
    else
        if [ "$killed" = no ] && [ ! -s "$dir.err" ]; then
            fail "$case_name" "status $status without a message" "$dir"
            return
        fi
        local bad=""
        for f in cands.ok cands.ko; do
            cmp -s "$dir/$f" "$seed/$f" || cmp -s "$dir/$f" "$ref/$f" || bad="$bad $f"
        done
        cmp -s "$dir/tmp" "$seed/tmp" || { [ ! -e "$seed/tmp" ] && [ ! -e "$dir/tmp" ]; } || bad="$bad tmp"
        if [ -n "$bad" ]; then
            fail "$case_name" "status $status leaves$bad neither as before nor complete" "$dir"
            return
        fi
        if [ "$killed" != no ] && [ "$killed" != SIGKILL ]; then
            local new=yes old=yes
            for f in cands cands.ok cands.ko; do
                cmp -s "$dir/$f" "$ref/$f" || new=no
            done
            for f in cands.ok cands.ko; do
                cmp -s "$dir/$f" "$seed/$f" || old=no
            done
            told_truly "$case_name" "$dir" "$new" "$old" || return
        fi
    fi
    passed=$((passed + 1))
}

# picks N K: the call numbers to hit, all of them up to K, else K spread out
picks() {
    awk -v n="$1" -v k="$2" 'BEGIN {
        if (n <= k) { for (i = 1; i <= n; i++) print i }
        else { for (i = 0; i < k; i++) print 1 + int(i * n / k) } }' | sort -un
}

# For one job: every call named in the array CALLS failed in turn, then
# each signal given at the calls of signal_calls, and SIGINT and SIGHUP at
# the calls of a commit; RUN and CHECK are the job's runner and checker,
# and $base/trace its trace without faults.
fail_each() {
    local job=$1 runner=$2 checker=$3
    local -n each=$4
    shift 4
    local call total count when
    for call in "${each[@]}"; do
        total=$(sed -E 's/^[0-9]+ +//' "$base/trace" | grep -c "^$call(")
        count=0
        for when in $(picks "$total" "$per_class"); do
            "$runner" "$job" "$base/case" -e trace="$call" -e inject="$call:error=EIO:when=$when"
            "$checker" "$job $call#$when of $total" "$job" "$base/case" $? no
            count=$((count + 1))
        done
        echo "$job: $call: $count of $total calls failed in turn"
    done
    signal_at "$job" "$runner" "$checker" signal_calls "$@"
    signal_at "$job" "$runner" "$checker" commit_calls SIGINT SIGHUP
}

# signal_at JOB RUN CHECK CALLS SIGNAL...: each signal at each call named
# in the array CALLS.
signal_at() {
    local job=$1 runner=$2 checker=$3 call total count when sig
    local -n at=$4
    shift 4
    for sig in "$@"; do
        for call in "${at[@]}"; do
            total=$(sed -E 's/^[0-9]+ +//' "$base/trace" | grep -c "^$call(")
            count=0
            for when in $(picks "$total" "$per_class"); do
                "$runner" "$job" "$base/case" -e trace="$call" -e inject="$call:signal=$sig:when=$when"
                "$checker" "$job $sig at $call#$when of $total" "$job" "$base/case" $? "$sig"
                count=$((count + 1))
            done
            echo "$job: $sig at $count of $total $call calls"
        done
    done
}

for scenario in existing entry; do
    ref=$base/ref-$scenario
    run "$scenario" "$ref" -e trace=none
    [ $? -eq 0 ] || { echo "fault-free $scenario run failed"; cat "$ref.err"; exit 1; }
    all=("${calls[@]}")
    run "$scenario" "$base/count" -e trace="$(IFS=,; echo "${all[*]}")" -o "$base/trace"
    if [ "$scenario" = existing ]; then
        want=$(records "$base/seed-existing/cands")
    else
        want=$(records "$ref/cands")
    fi

    # Every new file is synced before its name is given to it, and the
    # directory is synced after the last rename.
    run "$scenario" "$base/order" -e trace=openat,fsync,linkat,rename -o "$base/order.trace"
    if ! sed -E 's/^[0-9]+ +//' "$base/order.trace" | awk '
        /^openat\(.*O_DIRECTORY/ { match($0, /= [0-9]+/); dirfd = substr($0, RSTART + 2, RLENGTH - 2) }
        /^fsync\(/ { fd = $0; sub(/^fsync\(/, "", fd); sub(/\).*/, "", fd); synced[fd] = 1
                     if (fd == dirfd && renames > 0) dirsynced = renames }
        /^linkat\(/ { fd = $0; sub(/^linkat\(AT_FDCWD, "\/proc\/self\/fd\//, "", fd); sub(/".*/, "", fd)
                      if (!(fd in synced)) { print "linked before its fsync: " $0; bad = 1 } }
        /^rename\(/ { renames++ }
        END { if (renames != 3) { print "renames: " renames; bad = 1 }
              if (dirsynced != renames) { print "no directory fsync after the last rename"; bad = 1 }
              exit bad }'; then
        echo "FAIL [$scenario order]: the files are not synced before and after their renames"
        failed=$((failed + 1))
    else
        passed=$((passed + 1))
    fi

    fail_each "$scenario" run check calls SIGTERM SIGKILL
done

# --- admission-add, admission-edit and admission-withdraw on the file of
# 150 candidates, where earlier withdrawals left two
add_calls=(openat read pread64 write newfstatat fcntl flock fchmod fsync linkat rename unlink close)
# The private directory of the text goes by unlinkat and rmdir.
edit_calls=(openat read pread64 write newfstatat fcntl flock fchmod fsync linkat rename unlink unlinkat rmdir close mkdir
    clone wait4)
seed=$base/seed-keep
mkdir "$seed"
cp "$places" "$seed/Places.txt"
cp "$base/seed-existing/cands" "$seed/cands"
echo "my own notes" >"$seed/tmp"
cat "$base/seed-entry/cands.ok" "$base/seed-entry/cands.ko" >"$seed/cands.withdrawn"
# The last record's name, for a number that must hold it.
last_name=$(dd if="$seed/cands" bs=112 skip=149 count=1 2>/dev/null | head -c 61 | tr -d '\000')
grep -v -e '^@' -e '^bad line' "$base/40.txt" >"$seed/late.txt"
# The editor moves every candidate who named ma first to ph, and adds one.
cat >"$base/editor.sh" <<'EOF'
#!/bin/sh
sed -i 's/,ma in,/,ph in,/' "$1" && echo 'Edited In,ec,6.5,7.5' >>"$1"
EOF
chmod +x "$base/editor.sh"

# run_keep PROGRAM DIR [strace options...]: the program's status; its
# $TMPDIR is DIR.tmp
run_keep() {
    local program=$1 dir=$2 prog
    shift 2
    rm -rf "$dir" "$dir.tmp"
    cp -a "$seed" "$dir"
    mkdir "$dir.tmp"
    case $program in
        add) prog=("$add_bin" cands late.txt) ;;
        edit) prog=("$edit_bin" cands) ;;
        withdraw) prog=("$withdraw_bin" cands 1 50 "150=$last_name") ;;
    esac
    # Not followed into the editor: only the program's own calls fail.
    { (cd "$dir" && TMPDIR="$dir.tmp" VISUAL= EDITOR="$base/editor.sh" strace -qq -o /dev/null "$@" \
        "${prog[@]}" </dev/null >"$dir.out" 2>"$dir.err"); } 2>/dev/null
}

# check_keep CASE PROGRAM DIR STATUS KILLED
check_keep() {
    local case_name=$1 program=$2 dir=$3 status=$4 killed=$5
    local ref=$base/ref-$program extra unnamed="" f
    if [ "$status" -ge 128 ] && [ "$killed" = no ]; then
        fail "$case_name" "ended by signal $((status - 128))" "$dir"
        return
    fi
    if ! cmp -s "$dir/cands" "$seed/cands" && ! cmp -s "$dir/cands" "$ref/cands"; then
        fail "$case_name" "the candidate file is neither the old nor the new one (status $status)" "$dir"
        return
    fi
    # Withdrawn records in both files or in one of them, never in neither.
    if ! cmp -s "$dir/cands.withdrawn" "$seed/cands.withdrawn" && ! cmp -s "$dir/cands.withdrawn" "$ref/cands.withdrawn"; then
        fail "$case_name" "CANDFILE.withdrawn is neither the old nor the new one (status $status)" "$dir"
        return
    fi
    if ! cmp -s "$dir/cands" "$seed/cands" && ! cmp -s "$dir/cands.withdrawn" "$ref/cands.withdrawn"; then
        fail "$case_name" "records withdrawn from the candidate file are in neither file (status $status)" "$dir"
        return
    fi
    cmp -s "$dir/tmp" "$seed/tmp" && cmp -s "$dir/late.txt" "$seed/late.txt" ||
        { fail "$case_name" "a file of the person's changed" "$dir"; return; }
    # Whatever is left must be named on the error stream; after SIGKILL at
    # most the one file being renamed in.
    # A private directory left in $TMPDIR is named as one not removed.
    extra=$( (cd "$dir" && ls -A) | grep -vxE 'Places.txt|tmp|cands|cands\.withdrawn|late\.txt' | sed "s|^|$dir/|")
    for f in $extra; do
        grep -qF "$f" "$dir.err" || unnamed="$unnamed ${f#"$base"/}"
    done
    for f in $( (cd "$dir.tmp" && ls -A) | sed "s|^|$dir.tmp/|"); do
        extra="$extra"$'\n'"$f"
        grep -qF "$f: not removed: " "$dir.err" || unnamed="$unnamed ${f#"$base"/}"
    done
    extra=$(echo "$extra" | sed '/^$/d')
    if [ -n "$unnamed" ] && { [ "$killed" != SIGKILL ] || [ "$(echo "$extra" | wc -l)" -ne 1 ]; }; then
        fail "$case_name" "left behind and not named:$unnamed" "$dir"
        return
    fi
    if [ "$status" -eq 0 ]; then
        if ! cmp -s "$dir/cands" "$ref/cands" || ! cmp -s "$dir/cands.withdrawn" "$ref/cands.withdrawn"; then
            fail "$case_name" "status 0, but a file is the old one" "$dir"
            return
        fi
    elif [ "$killed" = no ] && [ ! -s "$dir.err" ]; then
        fail "$case_name" "status $status without a message" "$dir"
        return
    elif [ "$killed" != no ] && [ "$killed" != SIGKILL ]; then
        local new=no old=no
        cmp -s "$dir/cands" "$ref/cands" && cmp -s "$dir/cands.withdrawn" "$ref/cands.withdrawn" && new=yes
        cmp -s "$dir/cands" "$seed/cands" && cmp -s "$dir/cands.withdrawn" "$seed/cands.withdrawn" && old=yes
        told_truly "$case_name" "$dir" "$new" "$old" || return
    fi
    passed=$((passed + 1))
}

for program in add edit withdraw; do
    ref=$base/ref-$program
    if [ "$program" = edit ]; then
        keep_calls=("${edit_calls[@]}")
        signals=(SIGTERM)  # after SIGKILL nothing can remove the private text
    else
        keep_calls=("${add_calls[@]}")
        signals=(SIGTERM SIGKILL)
    fi
    run_keep "$program" "$ref" -e trace=none
    [ $? -eq 0 ] || { echo "fault-free $program failed"; cat "$ref.err"; exit 1; }
    cmp -s "$ref/cands" "$seed/cands" && { echo "the fault-free $program changed nothing"; exit 1; }
    run_keep "$program" "$base/count" -e trace="$(IFS=,; echo "${keep_calls[*]}")" -o "$base/trace"
    fail_each "$program" run_keep check_keep keep_calls "${signals[@]}"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
