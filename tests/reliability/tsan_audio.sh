#!/usr/bin/env bash
# The audio path under ThreadSanitizer: builds the program with -fsanitize=thread
# (in its own build folder) and plays it interactively for SECONDS on SDL's
# dummy display and dummy sound card, whose playback thread pulls the queued
# buffers at the real rate while the program's audio thread fills them from the
# sample rings and the window thread runs the machine that writes the rings.
# Then SIGTERM ends it in order. Clean means: exit 0 and no report.
#   tsan_audio.sh SOURCE_DIR BUILD_DIR SECONDS
set -euo pipefail
source_dir="$1"
build="$2"
seconds="$3"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNE_SANITIZE=thread >/dev/null
fi
cmake --build "$build" --target vorne

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/config" "$scratch/data" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY
export TSAN_OPTIONS="halt_on_error=0 exitcode=66 second_deadlock_stack=1"

"$build/vorne" 2>"$scratch/stderr" &
pid=$!
sleep "$seconds"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
reports="$(grep -c 'WARNING: ThreadSanitizer' "$scratch/stderr" || true)"
echo "tsan_audio: played ${seconds} s, exit status ${status}, ${reports} ThreadSanitizer reports"
if [ "$status" -ne 0 ] || [ "$reports" -ne 0 ]; then
    cat "$scratch/stderr"
    exit 1
fi
value="$scratch/config/vorne/registry/Software/Kestrine/TOVA/Preferences/DATA"
if [ ! -f "$value" ]; then
    echo "tsan_audio: the preferences were not saved"
    exit 1
fi
