#!/usr/bin/env bash
# Runs the whole admission on the bundled example in a fresh scratch
# directory, answering the prompt with the candidate text file's name.
# The example files themselves are only read. Build first:
#   cmake --preset default && cmake --build --preset default
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${ADMISSION:-$here/../build/admission}
work=$(mktemp -d "${TMPDIR:-/tmp}/admission-example-XXXXXX")
cp "$here/Places.txt" "$here/candidates.txt" "$work/"
cd "$work"
echo "candidates.txt" | "$bin" cands
echo "== files left in $work:"
ls -l
