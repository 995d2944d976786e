#!/usr/bin/env bash
# Tab completion as a person gets it: the programs and their completions
# installed by `cmake --install` into a fresh prefix, an interactive bash on a
# terminal (script) with bash-completion loaded, which finds each program's
# completion file by its name, and each line of the table below typed with a
# Tab; the line as Tab left it must be the one expected.
#   tests/completion.sh CMAKE BUILD_DIR PROGRAM...
# Exits 77 (skipped) where bash-completion or script is missing, unless CI is
# set: there a check that cannot run is a failure.
set -uo pipefail

cmake=$1
build=$(readlink -f "$2")
shift 2
programs=("$@")
bash_completion=/usr/share/bash-completion/bash_completion

. "$(dirname "$0")/skip.sh"
[ -f "$bash_completion" ] || skip "bash-completion is not installed"
command -v script >/dev/null || skip "script is not installed"

base=$(mktemp -d "${TMPDIR:-/tmp}/admission-completion-XXXXXX")
trap 'rm -rf "$base"' EXIT
failed=0

prefix=$base/prefix
if ! "$cmake" --install "$build" --prefix "$prefix" >"$base/install.log" 2>&1; then
    cat "$base/install.log"
    echo "FAIL: cmake --install"
    exit 1
fi
for program in "${programs[@]}"; do
    [ -f "$prefix/share/bash-completion/completions/$program" ] ||
        { echo "FAIL: cmake --install put no completion of $program"; failed=1; }
done

# Typed (Tab at its end) | the line after the Tab. A trailing blank is a
# completed word; files are those made below.
cases=(
    'admission-show --wh|admission-show --why '
    'admission-add --ne|admission-add --new '
    'admission --qu|admission --quiet '
    'admission-edit --pla|admission-edit --places '
    'admission-show --why ca|admission-show --why cands '
    'admission-show --places Pla|admission-show --places Places.txt '
    'admission-add cands bo|admission-add cands book.'
    'admission-add --xlsx cands bo|admission-add --xlsx cands book.xlsx '
    'admission-add cands --xlsx sh|admission-add cands --xlsx sheet.ods '
    'admission-add --xlsx ca|admission-add --xlsx cands '
    'admission-add --xlsx --scale 0,10 ca|admission-add --xlsx --scale 0,10 cands '
    'admission-add --xlsx cands --places Pla|admission-add --xlsx cands --places Places.txt '
    'admission-add --xlsx --places=Places.txt ca|admission-add --xlsx --places=Places.txt cands '
)
work=$base/work
mkdir -p "$work" "$base/home"
touch "$work/cands" "$work/Places.txt" "$work/book.xlsx" "$work/book.txt" "$work/sheet.ods" "$work/sheet.csv"
printf '%s\n' "PS1='\$ '" ". $bash_completion" >"$base/rc"

# Each line: typed text, Tab, then at its start (Ctrl-A) `echo "=` and at its
# end (Ctrl-E) `"`, so the shell prints the line as completed.
for row in "${cases[@]}"; do
    printf '%s\t\001echo "=\005"\n' "${row%%|*}"
done >"$base/keys"
printf 'exit\n' >>"$base/keys"
(cd "$work" && env -i HOME="$base/home" TERM=dumb INPUTRC=/dev/null PATH="$prefix/bin:/usr/bin:/bin" \
    XDG_DATA_DIRS="$prefix/share" BASH_COMPLETION_USER_DIR="$base/none" \
    timeout 60 script -qec "bash --rcfile $base/rc -i" /dev/null <"$base/keys") >"$base/screen" 2>&1
tr -d '\r' <"$base/screen" | sed -n 's/^=//p' >"$base/lines"

i=0
while IFS= read -r line || [ $i -lt ${#cases[@]} ]; do
    if [ $i -ge ${#cases[@]} ]; then
        echo "FAIL: more lines than cases: '$line'"
        failed=1
        continue
    fi
    row=${cases[i]}
    if [ "$line" = "${row#*|}" ]; then
        echo "ok: '${row%%|*}' + Tab: '$line'"
    else
        echo "FAIL: '${row%%|*}' + Tab gave '$line', not '${row#*|}'"
        failed=1
    fi
    i=$((i + 1))
done <"$base/lines"
if [ $failed -ne 0 ]; then
    echo "--- the terminal:"
    tr -d '\r' <"$base/screen"
fi
exit $failed
