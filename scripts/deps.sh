#!/usr/bin/env bash
# Installs what the build and the tests need, where it is missing (Debian):
# the compiler, CMake and Ninja, GoogleTest, and the tools the tests drive (strace
# for fault injection, groff for the manual pages, tidy and chromium for the
# results page, make and time, script from bsdutils for a terminal),
# libxlsxwriter to write workbooks, libzip and expat to read them, openpyxl
# for the tests that read them back and make them,
# LibreOffice Calc without its GUI for the tests that open them in a spreadsheet,
# dpkg-dev and file for the Debian package (CPack finds its dependencies with
# them), lintian to check it, bash-completion for the completions' test.
# Extra package names may be given: scripts/deps.sh clang-14 valgrind
set -euo pipefail

want=(cmake ninja-build g++ make pkgconf libxlsxwriter-dev libzip-dev libexpat1-dev python3-openpyxl libreoffice-calc-nogui libgtest-dev strace groff-base tidy chromium time bsdutils dpkg-dev file lintian bash-completion "$@")
missing=()
for pkg in "${want[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run as root or install them)" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q "${missing[@]}"
