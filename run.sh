#!/usr/bin/env bash
# Builds the program (optimised) and runs it; any arguments go to vorne.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/tools/ensure_packages.sh"
build="$root/build/release"
if [ ! -f "$build/build.ninja" ]; then
    echo "run.sh: building the program in $build (the first build takes a minute or so)" >&2
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
# The build's progress and any compiler message go to standard error, so that
# the program's own output stays alone on standard output; an up-to-date build
# says nothing.
if ! log="$(cmake --build "$build" --target vorne 2>&1)"; then
    echo "$log" >&2
    echo "run.sh: the build failed" >&2
    exit 1
fi
exec "$build/vorne" "$@"
