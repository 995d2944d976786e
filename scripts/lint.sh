#!/usr/bin/env bash
# Static analysis of the programs, their tests, fuzz targets and benchmarks;
# any finding fails.
# Needs the compile commands of the default build (cmake --preset default).
set -euo pipefail
cd "$(dirname "$0")/.."
tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
runner=$(command -v run-clang-tidy-14 || command -v run-clang-tidy)
echo "== clang-tidy ($tidy)"
"$runner" -clang-tidy-binary "$tidy" -p build -quiet -j "$(nproc)" "$PWD/(src|tests)/.*\.cpp" >lint-tidy.log 2>&1 ||
    { grep -E 'warning:|error:' lint-tidy.log; rm -f lint-tidy.log; exit 1; }
rm -f lint-tidy.log
echo "== cppcheck"
# useStlAlgorithm: a plain loop over a handful of items reads better than
# an algorithm with a lambda, and costs the same.
cppcheck --enable=warning,style,performance,portability --std=c++20 --inline-suppr \
    --suppress=useStlAlgorithm --library=googletest --error-exitcode=1 -q -I src src tests fuzz bench
echo "lint: no findings"
