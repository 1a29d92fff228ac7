#!/usr/bin/env bash
# `cmake --install` into a fresh prefix gives a program that runs from there as
# it does from the build, with its menu entry, icons, manual page and metadata
# where a desktop looks for them, each passing its format's own checker.
#   install_test.sh BUILD_DIR VERSION
set -uo pipefail
build="$(cd "$1" && pwd)"
version="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=$((failed + 1))
}
for tool in desktop-file-validate appstreamcli identify; do
    command -v "$tool" >/dev/null || { echo "missing $tool (tools/packages.txt installs it)"; exit 1; }
done

prefix="$work/prefix"
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    echo "FAIL: cmake --install: $(cat "$work/install.log")"
    exit 1
fi
for file in bin/vorne share/applications/vorne.desktop share/man/man6/vorne.6 share/metainfo/vorne.metainfo.xml; do
    [ -f "$prefix/$file" ] || fail "nothing installed at $file"
done
[ -x "$prefix/bin/vorne" ] || fail "bin/vorne is not executable"

# Runs stay out of the user's home.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
got="$("$prefix/bin/vorne" --version 2>&1)"
[ "$got" = "vorne $version" ] || fail "installed vorne --version says '$got', not 'vorne $version'"

# The installed program carries the built-in game: its picture after 30 ticks
# is the one the program in the build draws.
mkdir "$work/installed" "$work/built"
(cd "$work/installed" && "$prefix/bin/vorne" --headless --ticks 30 --screenshot "$work/installed.png") ||
    fail "the installed program's headless run failed"
(cd "$work/built" && "$build/vorne" --headless --ticks 30 --screenshot "$work/built.png") ||
    fail "the built program's headless run failed"
cmp -s "$work/installed.png" "$work/built.png" || fail "the installed program draws another picture"
colours="$(identify -format '%wx%h %k' "$work/installed.png" 2>&1)"
# The title over the dusk sky has far more than a handful of colours; an empty
# or failed screen has one or two.
case "$colours" in
    "320x240 "*) [ "${colours#* }" -gt 16 ] || fail "the installed program's picture has only ${colours#* } colours" ;;
    *) fail "the installed program's picture is '$colours', not a 320x240 PNG" ;;
esac

desktop="$prefix/share/applications/vorne.desktop"
desktop-file-validate "$desktop" >"$work/out" 2>&1 || fail "desktop-file-validate: $(cat "$work/out")"
grep -qx 'Exec=vorne %f' "$desktop" || fail "the menu entry does not run 'vorne %f'"
grep -qx 'Icon=vorne' "$desktop" || fail "the menu entry does not show the icon 'vorne'"
for size in 48 64 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/vorne.png"
    got="$(identify -format '%wx%h' "$icon" 2>&1)"
    [ "$got" = "${size}x${size}" ] || fail "icon $icon is '$got', not ${size}x${size}"
done

metainfo="$prefix/share/metainfo/vorne.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$work/out" 2>&1 || fail "appstreamcli validate: $(cat "$work/out")"
grep -qF '<launchable type="desktop-id">vorne.desktop</launchable>' "$metainfo" ||
    fail "the metadata does not launch vorne.desktop"
grep -qF "<release version=\"$version\"" "$metainfo" || fail "the metadata's release is not $version"
grep -qF "\"vorne $version\"" "$prefix/share/man/man6/vorne.6" || fail "the manual page is not of version $version"

[ "$failed" -eq 0 ] && echo "installed into a prefix: program, menu entry, icons, manual page and metadata as expected"
exit "$failed"
