#!/usr/bin/env bash
# The manual pages render without a single warning and have their sections.
set -uo pipefail
. "$(dirname "$0")/skip.sh"
command -v groff >/dev/null || skip "groff is not installed"
status=0
for page in "$@"; do
    out=$(groff -t -man -Tutf8 -ww -z "$page" 2>&1)
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" EXAMPLES; do
        grep -q "^\.SH $section\$" "$page" || out+="no section $section"$'\n'
    done
    if [ -n "$out" ]; then
        echo "FAIL: $page"
        echo "$out"
        status=1
    else
        echo "ok: $page"
    fi
done
exit $status
