#!/usr/bin/env bash
# The real interactive program in a virtual X display: its window must show the
# device screen scaled by a whole factor with square pixels, picture for picture
# what a headless run from about the same time shows; a second start must raise the
# first copy and exit 0 without a window of its own.
# Usage: window_under_xvfb.sh VORNE_BINARY [OPTION]   (runs itself again under xvfb-run)
# OPTION goes to the interactive start (--no-display-memory: the window-copy path;
# --smooth: a picture every frame, which the headless run then takes too).
set -euo pipefail
vorne="$1"
option="${2:-}"
if [ -z "${VORNE_UNDER_XVFB:-}" ]; then
    for tool in xvfb-run xwininfo import compare identify convert; do
        command -v "$tool" >/dev/null || { echo "missing $tool (tools/packages.txt installs it)"; exit 1; }
    done
    export VORNE_UNDER_XVFB=1
    # xvfb-run picks the first free display number, so servers started side by
    # side could pick the same one: the tests take turns through one lock.
    exec flock /tmp/vorne-test-xvfb.lock xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

work="$(mktemp -d)"
first=""
cleanup() {
    [ -n "$first" ] && kill "$first" 2>/dev/null && wait "$first" 2>/dev/null || true
    [ -n "${VORNE_KEEP:-}" ] && cp "$work"/*.png "$VORNE_KEEP"/ 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export SDL_AUDIODRIVER=dummy
# The display and session libraries keep caches for the life of the process;
# leaks of our own are checked by the headless runs.
interactive_asan="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"

# The window's title names the game the header names.
window_id() { xwininfo -root -tree | awk '/"VORNE - TOVA STARFALL"/ { print $1; exit }'; }
window_count() { xwininfo -root -tree | grep -c '"VORNE[^"]*"' || true; }

# The settings file asks for another scale: the command line wins.
mkdir -p "$work/config/vorne"
printf '[window]\nscale = 2\n' >"$work/config/vorne/vorne.ini"
ASAN_OPTIONS="$interactive_asan" "$vorne" --scale 3 $option &
first=$!
for _ in $(seq 1 100); do
    id="$(window_id)"
    [ -n "$id" ] && break
    sleep 0.1
done
[ -n "$id" ] || { echo "no window titled VORNE - TOVA STARFALL appeared"; xwininfo -root -tree | grep VORNE; exit 1; }

# The picture settles once the game is past its first frames.
sleep 3
# A capture can stall when the server is starved on a loaded machine; it is tried
# again rather than left to the test's whole time limit.
for _ in 1 2 3; do
    timeout 60 import -window "$id" "$work/window.png" && break
    rm -f "$work/window.png"
done
[ -s "$work/window.png" ] || { echo "the window could not be captured"; exit 1; }
size="$(identify -format '%wx%h' "$work/window.png")"
[ "$size" = "960x720" ] || { echo "window is $size, not the 320x240 screen times 3"; exit 1; }

# Square pixels: sampling one point per screen pixel and blowing it up again
# gives back the very same window.
convert "$work/window.png" -sample 320x240 "$work/screen.png"
convert "$work/screen.png" -sample 960x720 "$work/again.png"
differ="$(compare -metric AE "$work/window.png" "$work/again.png" null: 2>&1 || true)"
[ "$differ" = "0" ] || { echo "the window is not the screen scaled by whole pixels ($differ pixels differ)"; exit 1; }

# The game's title is animated and the real clock is not the headless one, so
# the window is held against the pictures of a headless run; one
# of its ticks must match it but for a few pixels. The fuzz allows for the display's
# own widening of 5- and 6-bit channels to 8 bits.
mkdir "$work/ticks"
ticks="--ticks 150"
[ "$option" = "--smooth" ] && ticks="--smooth --ticks 600"
XDG_CONFIG_HOME="$work/headless-config" "$vorne" --headless $ticks --screenshot "$work/ticks/%03d.png"
best=76800
for picture in "$work"/ticks/*.png; do
    differ="$(compare -fuzz 2% -metric AE "$work/screen.png" "$picture" null: 2>&1 || true)"
    [ "$differ" -lt "$best" ] && best="$differ"
    [ "$best" -lt 400 ] && break
done
[ "$best" -lt 400 ] || { echo "the window shows another picture than the headless run ($best of 76800 pixels differ)"; exit 1; }

# A second start finds the first, asks it to come forward, and leaves.
ASAN_OPTIONS="$interactive_asan" timeout 20 "$vorne"
[ "$(window_count)" = "1" ] || { echo "the second start made a window"; exit 1; }
kill -0 "$first" || { echo "the first copy is gone"; exit 1; }
[ ! -e "$work/config/vorne/registry/Software/Kestrine/TOVA/Preferences/DATA" ] ||
    { echo "preferences written while the first copy runs"; exit 1; }
echo "window under Xvfb: 1 passed, 0 failed"
