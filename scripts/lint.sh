#!/usr/bin/env bash
# Static analysis of the program's sources; any finding fails.
# Needs the compile commands of the default build (cmake --preset default).
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== clang-tidy"
clang-tidy -p build --quiet src/*.cpp
echo "== cppcheck"
cppcheck --enable=warning,style,performance,portability --std=c++20 --inline-suppr \
    --error-exitcode=1 -q -I src src
echo "lint: no findings"
