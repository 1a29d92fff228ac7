#!/usr/bin/env bash
# vorne-bench's command line: mistakes stop it at once with one line and exit
# status 2, --help shows every subcommand, and a picture it cannot write fails
# the run.   usage_test.sh VORNE_BENCH
set -uo pipefail
bench="$1"
tool="$bench"
source "$(dirname "${BASH_SOURCE[0]}")/../usage_expect.sh"

expect 2 "usage: vorne-bench SUBCOMMAND"
expect 2 "vorne-bench: unknown subcommand 'gpu'" gpu
expect 2 "vorne-bench psg: option --count needs a whole number above 0, not 'ten'" psg --count ten
expect 2 "vorne-bench psg: option --count needs a whole number above 0, not '-5'" psg --count -5
expect 2 "vorne-bench psg: option --count needs a whole number above 0, not '0'" psg --count 0
expect 2 "vorne-bench psg: option --count needs a value" psg --count
expect 2 "vorne-bench psg: unknown option '--picture' (try --help)" psg --picture x.png
expect 2 "vorne-bench soak: option --first needs a whole number, not 'x'" soak --first x
expect 2 "vorne-bench vdp: option --picture needs a value" vdp --picture ""
expect 1 "vorne-bench vdp: cannot write $scratch/none/v.png" vdp --count 1 --picture "$scratch/none/v.png"
expect 2 "vorne-bench headless: option --ticks needs a whole number, not 'many'" headless --ticks many
expect 2 "vorne-bench headless: unknown option '--fast' (try --help)" headless --smooth --fast
expect 0 "" psg --count 1000
expect 0 "" headless --ticks 4 --smooth
expect 0 "" system --count 2 --smooth

"$bench" --help >"$scratch/out" 2>&1 || { echo "FAIL: --help exits $?"; failed=$((failed + 1)); }
for word in m68k z80 vdp fm psg system soak state headless --count --picture --first --ticks --smooth; do
    grep -qF -- "$word" "$scratch/out" || { echo "FAIL: --help does not name $word"; failed=$((failed + 1)); }
done
[ "$failed" -eq 0 ] && echo "vorne-bench usage: every case as expected"
exit "$failed"
