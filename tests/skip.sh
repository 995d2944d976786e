# What the test scripts share; sourced, not run.

# Ends a check that cannot run here: skipped (status 77, as ctest is told),
# or failed where CI is set, since CI runs every check.
skip() {
    if [ -n "${CI:-}" ]; then
        echo "FAIL: $1 (CI is set, so this check may not be skipped)"
        exit 1
    fi
    echo "SKIP: $1"
    exit 77
}
