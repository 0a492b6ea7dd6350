# Sourced by the command-line test scripts: a private work folder, the
# background processes to end (append their ids to pids), and check(), which
# notes a difference and sets fail=1 without stopping the script.
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail=0
check() { # name expected actual
    if [ "$2" != "$3" ]; then
        printf 'FAIL %s\n  expected: [%s]\n  actual:   [%s]\n' "$1" "$2" "$3"
        fail=1
    fi
}
