#!/usr/bin/env bash
# Runs the fuzz targets for as long as asked: tools/fuzz.sh SECONDS [TARGET...]
# (all targets when none is named). Corpora grow in build/fuzz/tests/fuzz/corpus.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-600}"
shift || true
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
pids=()
for t in "${targets[@]}"; do
    corpus="$fuzz/tests/fuzz/corpus/$t"
    mkdir -p "$corpus"
    "$fuzz/tests/fuzz/vorne-fuzz-seeds" "$t" "$corpus"
    ( cd "$fuzz/tests/fuzz" && "./fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
        -print_final_stats=1 "$corpus" > "$fuzz/fuzz_$t.log" 2>&1; echo "$t: exit $?" ) &
    pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || true; done
for t in "${targets[@]}"; do
    echo "== $t"; grep -E '^#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|ERROR|SUMMARY' "$fuzz/fuzz_$t.log" || true
done
