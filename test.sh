#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test, then builds the fuzz targets (clang, libFuzzer) and runs each for a
# short bounded time as a regression.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/tools/ensure_packages.sh"
jobs="$(nproc)"

build="$root/build/asan"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNE_SANITIZE=address >/dev/null
fi
cmake --build "$build"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$build" --output-on-failure -j"$jobs" "$@"

fuzz="$root/build/fuzz"
if [ ! -f "$fuzz/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNE_FUZZ=ON >/dev/null
fi
cmake --build "$fuzz"
ctest --test-dir "$fuzz" --output-on-failure -j"$jobs"
