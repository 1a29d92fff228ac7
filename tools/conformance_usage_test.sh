#!/usr/bin/env bash
# A conformance harness's command line: --help, an unknown option, a folder
# without vectors and a missing file each end with a clear word and a status
# (0 for --help, non-zero for the rest).   conformance_usage_test.sh BINARY
set -uo pipefail
tool="$1"
name="$(basename "$tool")"
source "$(dirname "${BASH_SOURCE[0]}")/usage_expect.sh"

expect 0 "usage: $name" --help
expect 2 "usage: $name"
expect 2 "$name: unknown option '-x'" -x
expect 2 "$name: no .json files in $scratch" "$scratch"
status=0
"$tool" "$scratch/none.json" >"$scratch/out" 2>&1 || status=$?
if [ "$status" -eq 0 ] || ! grep -qF "none.json: cannot" "$scratch/out"; then
    echo "FAIL: $name on a missing file: status $status, output: $(cat "$scratch/out")"
    failed=$((failed + 1))
fi
[ "$failed" -eq 0 ] && echo "$name usage: every case as expected"
exit "$failed"
