#!/usr/bin/env bash
# Runs the in-process tests of the interactive backend (controllers, dropped
# files, pause) in a virtual X display with SDL's dummy sound driver.
# Usage: interactive_under_xvfb.sh TEST_BINARY [GTEST OPTIONS]
set -euo pipefail
command -v xvfb-run >/dev/null || { echo "missing xvfb-run (tools/packages.txt installs it)"; exit 1; }
export SDL_AUDIODRIVER=dummy
# The display and session libraries keep caches for the life of the process;
# leaks of our own are checked by the headless tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"
# The window tests take turns at the display servers (see window_under_xvfb.sh).
exec flock /tmp/vorne-test-xvfb.lock xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
