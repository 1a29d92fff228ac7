#!/usr/bin/env bash
# The optimised program under address-space limits from 25000 to 40000 KiB:
# each run either plays normally (status 0, nothing said, the preferences
# saved) or refuses to start with one failure message and status 1. It never
# aborts. A sanitizer build reserves far more address space than any of these
# limits, so the program comes from an optimised build beside this one.
#   low_memory.sh SOURCE_DIR RELEASE_BUILD_DIR
set -uo pipefail
source_dir="$1"
build="$2"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 1
fi
cmake --build "$build" --target vorne >/dev/null || { echo "the optimised program did not build"; exit 1; }
vorne="$build/vorne"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime"
value="$scratch/config/vorne/registry/Software/Kestrine/TOVA/Preferences/DATA"

# A start-up failure is one line; the machine's own start names the block it
# could not get and then the step that failed, one report in two lines.
one_report() {
    local said="$1"
    case "$(printf '%s\n' "$said" | wc -l)" in
    1) [[ "$said" == "vorne: "* || "$said" == "VORNE: DEBUG MESSAGE: Failed to initialize: "* ]] ;;
    2) [[ "$(head -1 <<<"$said")" == "VORNE: DEBUG MESSAGE: Failed to initialize: "* &&
          "$(tail -1 <<<"$said")" == "VORNE: DEBUG MESSAGE: FAILED: globals_init" ]] ;;
    *) false ;;
    esac
}

failed=0 normal=0 refused=0
for limit in $(seq 25000 500 40000); do
    rm -rf "$scratch/config"
    status=0
    (ulimit -v "$limit" && exec "$vorne" --headless --ticks 30) >"$scratch/out" 2>"$scratch/err" </dev/null || status=$?
    said="$(cat "$scratch/out" "$scratch/err")"
    if [ "$status" -eq 0 ] && [ -z "$said" ] && [ -f "$value" ]; then
        normal=$((normal + 1))
    elif [ "$status" -eq 1 ] && one_report "$said"; then
        refused=$((refused + 1))
    else
        echo "FAIL: under ulimit -v $limit: status $status, output:"
        echo "$said" | head -5
        failed=$((failed + 1))
    fi
done
echo "low memory: $normal normal runs, $refused refused starts with one message, $failed otherwise"
exit "$failed"
