#!/usr/bin/env bash
# The manual page renders without a warning, and its OPTIONS are exactly the
# options --help lists: one added to the program and not to the page (or left
# on the page after it went) fails here.   manual_test.sh VORNE_BINARY MANUAL_PAGE
set -uo pipefail
vorne="$1"
page="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
command -v man >/dev/null || { echo "missing man (tools/packages.txt installs man-db)"; exit 1; }

# The C locale renders plain ASCII, so option names compare as typed.
if ! LC_ALL=C MANWIDTH=80 man --warnings=w -l "$page" >"$work/page.txt" 2>"$work/warnings"; then
    echo "FAIL: man -l $page failed: $(cat "$work/warnings")"
    exit 1
fi
if [ -s "$work/warnings" ]; then
    echo "FAIL: man -l $page warns:"
    cat "$work/warnings"
    failed=$((failed + 1))
fi
grep -q '^NAME' "$work/page.txt" || { echo "FAIL: the rendered page has no NAME section"; failed=$((failed + 1)); }

if ! "$vorne" --help >"$work/help.txt" 2>&1; then
    echo "FAIL: $vorne --help: $(cat "$work/help.txt")"
    exit 1
fi
# An option line of --help starts with two spaces and a dash (its wrapped text
# is indented further); a tag of the manual's OPTIONS section with seven spaces.
grep -E '^  -' "$work/help.txt" | sed -E 's/^  //; s/  .*//' |
    grep -oE '(^|[ ,])--?[A-Za-z0-9][A-Za-z0-9-]*' | tr -d ' ,' | sort -u >"$work/help_options"
sed -n '/^OPTIONS/,/^[A-Z]/p' "$work/page.txt" | grep -E '^       -' |
    grep -oE '(^|[ ,])--?[A-Za-z0-9][A-Za-z0-9-]*' | tr -d ' ,' | sort -u >"$work/page_options"
if [ ! -s "$work/help_options" ]; then
    echo "FAIL: found no options in --help"
    failed=$((failed + 1))
fi
missing="$(comm -23 "$work/help_options" "$work/page_options")"
if [ -n "$missing" ]; then
    echo "FAIL: options of --help without an entry under OPTIONS in $page (made from dist/vorne.6.in):" $missing
    failed=$((failed + 1))
fi
stale="$(comm -13 "$work/help_options" "$work/page_options")"
if [ -n "$stale" ]; then
    echo "FAIL: options under OPTIONS in $page (made from dist/vorne.6.in) that --help does not list:" $stale
    failed=$((failed + 1))
fi
[ "$failed" -eq 0 ] && echo "manual page: renders cleanly, and lists the $(wc -l <"$work/help_options") options of --help"
exit "$failed"
