#!/usr/bin/env bash
# Runs the fuzz targets for as long as asked: tools/fuzz.sh SECONDS [TARGET...]
# (all targets when none is named). Corpora grow in build/fuzz/tests/fuzz/corpus.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
usage="usage: tools/fuzz.sh SECONDS [TARGET...] (targets: machine vdp sound resources prefs state; default all)"
seconds="${1:-600}"
shift || true
# libFuzzer reads a time it cannot parse as 0, that is as no limit at all.
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
    echo "tools/fuzz.sh: SECONDS must be a whole number above 0, not '$seconds'" >&2
    echo "$usage" >&2
    exit 2
fi
for t in "$@"; do
    if [ ! -f "$root/tests/fuzz/$t.cpp" ] || [ "$t" = seeds ]; then
        echo "tools/fuzz.sh: no fuzz target '$t'" >&2
        echo "$usage" >&2
        exit 2
    fi
done
"$root/tools/ensure_packages.sh"
fuzz="$root/build/fuzz"
if [ ! -f "$fuzz/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNE_FUZZ=ON >/dev/null
fi
cmake --build "$fuzz"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for t in "$fuzz"/tests/fuzz/fuzz_*; do targets+=("$(basename "$t" | sed 's/^fuzz_//')"); done
fi
echo "Fuzzing ${targets[*]} for $seconds s (logs in $fuzz/fuzz_TARGET.log)" >&2
pids=()
for t in "${targets[@]}"; do
    corpus="$fuzz/tests/fuzz/corpus/$t"
    mkdir -p "$corpus"
    "$fuzz/tests/fuzz/vorne-fuzz-seeds" "$t" "$corpus"
    ( cd "$fuzz/tests/fuzz" && "./fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
        -print_final_stats=1 "$corpus" > "$fuzz/fuzz_$t.log" 2>&1; status=$?; echo "$t: exit $status"; exit $status ) &
    pids+=($!)
done
# A target that found a fault (or could not run) makes the whole run fail.
failed=0
for p in "${pids[@]}"; do wait "$p" || failed=1; done
for t in "${targets[@]}"; do
    echo "== $t"; grep -E '^#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|ERROR|SUMMARY' "$fuzz/fuzz_$t.log" || true
done
exit "$failed"
