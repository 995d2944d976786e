#!/usr/bin/env bash
# Static analysis of the program's sources; any finding fails.
# Needs the compile commands of the default build (cmake --preset default).
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== clang-tidy"
clang-tidy -p build --quiet src/*.cpp
echo "== cppcheck"
# useStlAlgorithm: a plain loop over a handful of items reads better than
# an algorithm with a lambda, and costs the same.
cppcheck --enable=warning,style,performance,portability --std=c++20 --inline-suppr \
    --suppress=useStlAlgorithm \
    --error-exitcode=1 -q -I src src
echo "lint: no findings"
