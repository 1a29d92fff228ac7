#!/usr/bin/env bash
# Builds the program (optimised) and runs it; any arguments go to vorne.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/tools/ensure_packages.sh"
build="$root/build/release"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target vorne >/dev/null
exec "$build/vorne" "$@"
