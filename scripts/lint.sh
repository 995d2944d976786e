#!/usr/bin/env bash
# Static analysis of the programs, their tests, fuzz targets and benchmarks;
# any finding fails.
# Needs the compile commands of the default build (cmake --preset default).
set -euo pipefail
cd "$(dirname "$0")/.."
# The analyzers of clang 14, the version the fuzz build compiles with; other
# versions find other things.
tidy=clang-tidy-14
runner=run-clang-tidy-14
format=clang-format-14
echo "== clang-format ($format)"
unformatted=$(for f in src/*.cpp src/*.hpp src/programs/*.cpp tests/*.cpp tests/*.hpp fuzz/*.cpp fuzz/*.hpp bench/*.cpp; do
    "$format" --style=file "$f" | cmp -s - "$f" || echo "$f"
done)
if [ -n "$unformatted" ]; then
    echo "not formatted as .clang-format says (run $format -i on them):" $unformatted
    exit 1
fi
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
