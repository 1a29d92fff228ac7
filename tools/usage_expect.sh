# Sourced by the command-line tests of the tools: expect STATUS TEXT ARGS...
# runs "$tool" ARGS and checks its exit status and, unless TEXT is empty, that
# its output (both streams) holds TEXT. Counts mismatches in $failed.
failed=0
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

expect() {
    local status="$1" text="$2"
    shift 2
    "$tool" "$@" >"$scratch/out" 2>&1
    local got=$?
    if [ "$got" -ne "$status" ] || { [ -n "$text" ] && ! grep -qF -- "$text" "$scratch/out"; }; then
        echo "FAIL: $(basename "$tool") $*: status $got (want $status), output: $(cat "$scratch/out")"
        failed=$((failed + 1))
    fi
}
