# What the bench scripts share; sourced, not run.

# Whether the tool $1 is there. A missing tool leaves its figures out,
# unless CI=true: there it fails the script.
have() {
    if command -v "$1" >/dev/null 2>&1; then
        return 0
    fi
    if [ "${CI:-}" = true ]; then
        echo "$1 is not installed" >&2
        exit 1
    fi
    echo "($1 is not installed: its figures are left out)" >&2
    return 1
}
