#!/usr/bin/env bash
# The Debian package as `cmake --build BUILD --target package` makes it: one
# admission_VERSION_ARCH.deb, VERSION being what the programs' --version says,
# holding exactly each program, its manual page gzipped and its completion,
# the copyright and the changelog; Depends naming the package of every shared
# library a program links; a two-line description; the programs run from an
# extracted copy; lintian finds no error.
#   tests/package.sh CMAKE BUILD_DIR SOURCE_DIR PROGRAM...
# Exits 77 (skipped) where a tool is missing, unless CI is set: there a check
# that cannot run is a failure.
set -uo pipefail

cmake=$1
build=$(readlink -f "$2")
source=$(readlink -f "$3")
shift 3
programs=("$@")

. "$(dirname "$0")/skip.sh"
for tool in dpkg-deb dpkg-shlibdeps lintian file objdump; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done

base=$(mktemp -d "${TMPDIR:-/tmp}/admission-package-XXXXXX")
trap 'rm -rf "$base"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

version=$("$build/admission" --version | sed -n 's/^admission //p')
[ -n "$version" ] || { echo "FAIL: no version from $build/admission --version"; exit 1; }
deb=$build/admission_${version}_$(dpkg --print-architecture).deb
touch "$base/before"
# The package target builds whatever is out of date first, which would
# relink the programs under the tests running beside this one.
if [ -f "$build/build.ninja" ] && ! "$cmake" --build "$build" -- -n 2>&1 | grep -q "no work to do"; then
    echo "FAIL: $build is out of date: build it before running the tests"
    exit 1
fi
if ! "$cmake" --build "$build" --target package >"$base/build.log" 2>&1; then
    cat "$base/build.log"
    echo "FAIL: the package target"
    exit 1
fi
[ "$deb" -nt "$base/before" ] || { cat "$base/build.log"; echo "FAIL: no new $deb"; exit 1; }
echo "made $deb"

# Exactly these files, nothing missing and nothing more.
for program in "${programs[@]}"; do
    echo "./usr/bin/$program"
    echo "./usr/share/man/man1/$program.1.gz"
    echo "./usr/share/bash-completion/completions/$program"
done >"$base/want"
printf '%s\n' ./usr/share/doc/admission/copyright ./usr/share/doc/admission/changelog.gz >>"$base/want"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >"$base/have"
sort -o "$base/want" "$base/want"
if ! diff "$base/want" "$base/have"; then
    fail "the contents (< missing, > not wanted)"
fi

[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version $(dpkg-deb -f "$deb" Version), not $version"
description=$(dpkg-deb -f "$deb" Description)
[ "$(printf '%s\n' "$description" | wc -l)" -eq 2 ] || fail "the description is not two lines: $description"

# Depends, told apart from what the programs link: the package of each
# library a program names, found where the dynamic linker finds it.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
owner() {
    local path
    for path in "$1" "$(readlink -f "$1")" "/usr$1"; do
        dpkg-query -S "$path" 2>/dev/null | sed -n '1s/[:,].*//p' | grep . && return
    done
}
for program in "${programs[@]}"; do
    for lib in $(objdump -p "$build/$program" | awk '$1 == "NEEDED" { print $2 }'); do
        path=$(ldd "$build/$program" | awk -v lib="$lib" '$1 == lib { print $3 }')
        package=$(owner "$path")
        if [ -z "$package" ]; then
            fail "$program: no package holds $lib ($path)"
        elif [[ ", $depends," != *", $package "* && ", $depends," != *", $package,"* ]]; then
            fail "$program links $lib of $package, which Depends does not name"
        fi
    done
done

# From an extracted copy: every program runs, every page and completion is
# the one of the tree, the changelog's last entry is this version.
root=$base/root
dpkg-deb -x "$deb" "$root"
for program in "${programs[@]}"; do
    out=$("$root/usr/bin/$program" --version 2>&1)
    [ "$out" = "$program $version" ] || fail "$program --version said: $out"
    zcat "$root/usr/share/man/man1/$program.1.gz" | cmp -s - "$source/man/$program.1" ||
        fail "$program.1.gz is not man/$program.1"
    cmp -s "$root/usr/share/bash-completion/completions/$program" "$build/completions/$program" ||
        fail "the completion of $program is not the build's"
done
zcat "$root/usr/share/doc/admission/changelog.gz" | head -1 | grep -q "^admission ($version) " ||
    fail "the changelog's last entry is not of version $version"

if ! lintian --fail-on error "$deb" >"$base/lintian" 2>&1; then
    cat "$base/lintian"
    fail "lintian found errors"
else
    echo "lintian: $(grep -c '^[EWI]:' "$base/lintian") tags, none an error"
fi

[ $failed -eq 0 ] && echo "ok: $deb"
exit $failed
