#!/usr/bin/env bash
# The manual pages render without a single warning and have their sections.
set -uo pipefail
if ! command -v groff >/dev/null; then
    if [ -n "${CI:-}" ]; then
        echo "FAIL: groff is not installed (CI is set, so this check may not be skipped)"
        exit 1
    fi
    echo "SKIP: groff is not installed"
    exit 77
fi
status=0
for page in "$@"; do
    out=$(groff -t -man -Tutf8 -ww -z "$page" 2>&1)
    for section in NAME SYNOPSIS DESCRIPTION FILES "EXIT STATUS" EXAMPLES; do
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
