#!/usr/bin/env bash
# run.sh on a machine that still lacks packages: the installation speaks on
# standard error only, so `run.sh --help` leaves the program's help text alone
# on standard output. The package tools are stand-ins on PATH that answer
# "not installed" and print progress on standard output as apt does; the build
# is an up-to-date stand-in holding the real program.
#   run_sh_test.sh SOURCE_DIR VORNE_BINARY
set -uo pipefail
source_dir="$1"
vorne="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$scratch/root/tools" "$scratch/root/build/release" "$scratch/bin"
cp "$source_dir/run.sh" "$scratch/root/"
cp "$source_dir/tools/ensure_packages.sh" "$source_dir/tools/packages.txt" "$scratch/root/tools/"
touch "$scratch/root/build/release/build.ninja"
cp "$vorne" "$scratch/root/build/release/vorne"
cat >"$scratch/bin/dpkg-query" <<'STUB'
#!/bin/sh
echo "dpkg-query: no packages found matching $3" >&2
exit 1
STUB
cat >"$scratch/bin/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $1: Reading package lists... Done"
echo "apt-get $1: progress on stderr too" >&2
echo "$*" >>"$APT_LOG"
STUB
printf '#!/bin/sh\nexec "$@"\n' >"$scratch/bin/sudo"
printf '#!/bin/sh\nexit 0\n' >"$scratch/bin/cmake"
chmod +x "$scratch/bin/"*

failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

"$vorne" --help >"$scratch/expected" 2>/dev/null || fail "the program's --help ended with status $?"
status=0
APT_LOG="$scratch/apt.log" PATH="$scratch/bin:$PATH" "$scratch/root/run.sh" --help \
    >"$scratch/out" 2>"$scratch/err" </dev/null || status=$?
[ "$status" -eq 0 ] || fail "run.sh --help ended with status $status: $(cat "$scratch/err")"
[ -s "$scratch/expected" ] || fail "the program printed no help"
cmp -s "$scratch/expected" "$scratch/out" ||
    fail "standard output is not the help text alone:$(diff "$scratch/expected" "$scratch/out" | head -10)"
first="$(head -1 "$scratch/err")"
case "$first" in
"installing the build tools and libraries Vorne needs: cmake ninja-build "*) ;;
*) fail "the first line on standard error does not say what is installed and why: $first" ;;
esac
grep -q "Reading package lists" "$scratch/err" || fail "apt's progress is not on standard error"
grep -q "^install .*libsdl2-dev" "$scratch/apt.log" 2>/dev/null || fail "apt-get was not asked to install the packages"
[ "$failed" -eq 0 ] && echo "run.sh --help with packages to install: standard output holds the help alone"
exit "$failed"
