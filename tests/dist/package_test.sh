#!/usr/bin/env bash
# The Debian package: its control fields, its dependencies (those dpkg-shlibdeps
# finds: every library the program needs comes from a package it depends on),
# its files, and a program that works once dpkg has installed it into a
# scratch root.
#   package_test.sh --build BUILD_DIR VERSION   makes the package with cpack first
#   package_test.sh PACKAGE.deb VERSION          checks a package already made
set -uo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if [ "$1" = "--build" ]; then
    build="$2"
    version="$3"
    if ! (cd "$build" && cpack -G DEB -B "$work/made") >"$work/cpack.log" 2>&1; then
        echo "FAIL: cpack -G DEB: $(cat "$work/cpack.log")"
        exit 1
    fi
    deb="$work/made/vorne_${version}_$(dpkg --print-architecture).deb"
else
    deb="$1"
    version="$2"
fi
failed=0
fail() {
    echo "FAIL: $*"
    failed=$((failed + 1))
}
[ -f "$deb" ] || { echo "FAIL: no package $deb"; exit 1; }
[ "$(basename "$deb")" = "vorne_${version}_$(dpkg --print-architecture).deb" ] || fail "the package is named $(basename "$deb")"

dpkg-deb -I "$deb" >"$work/info" || fail "dpkg-deb -I cannot read $deb"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vorne ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)', not games"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Description | wc -l)" -gt 3 ] || fail "the description has no long text: $(field Description)"
depends="$(field Depends)"
[ -n "$depends" ] || fail "the package depends on nothing"

dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/files" || fail "dpkg-deb -c cannot list $deb"
for file in ./usr/games/vorne ./usr/share/applications/vorne.desktop ./usr/share/man/man6/vorne.6.gz \
    ./usr/share/metainfo/vorne.metainfo.xml ./usr/share/doc/vorne/copyright ./usr/share/doc/vorne/changelog.gz \
    ./usr/share/icons/hicolor/{48x48,64x64,128x128,256x256}/apps/vorne.png; do
    grep -qx -- "$file" "$work/files" || fail "the package lacks $file"
done
outside="$(grep -v '^\./usr/' "$work/files" | grep -vx '\./')"
[ -z "$outside" ] && : || fail "the package has files outside /usr: $outside"

# Installed by dpkg into a root of its own, with its own empty database: the
# dependencies are this machine's libraries, which dpkg cannot know of there.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
force="--force-depends"
[ "$(id -u)" -ne 0 ] && force="$force,not-root"
if ! dpkg --root="$root" "$force" -i "$deb" >"$work/dpkg.log" 2>&1; then
    echo "FAIL: dpkg -i into $root: $(cat "$work/dpkg.log")"
    exit 1
fi
dpkg --root="$root" -s vorne 2>/dev/null | grep -qx 'Status: install ok installed' || fail "dpkg does not hold vorne installed"
program="$root/usr/games/vorne"
got="$(XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" "$program" --version 2>&1)"
[ "$got" = "vorne $version" ] || fail "the installed vorne --version says '$got', not 'vorne $version'"

# Every library the program is linked to belongs to a package named in Depends.
dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/(.*//; s/ //g' | sort -u >"$work/depends"
needed="$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')"
[ -n "$needed" ] || fail "readelf finds no libraries that $program needs"
for soname in $needed; do
    owners="$(dpkg -S "*/$soname" 2>/dev/null | sed 's/: .*//; s/, /\n/g' | sed 's/:.*//' | sort -u)"
    [ -n "$owners" ] || { fail "no package holds $soname, which the program needs"; continue; }
    [ -n "$(comm -12 <(echo "$owners") "$work/depends")" ] ||
        fail "the program needs $soname (from $(echo $owners)) but the package does not depend on it"
done

if ! LC_ALL=C man --warnings=w -l "$root/usr/share/man/man6/vorne.6.gz" >/dev/null 2>"$work/man.log" ||
    [ -s "$work/man.log" ]; then
    fail "the packaged manual page: $(cat "$work/man.log")"
fi

[ "$failed" -eq 0 ] && echo "package $(basename "$deb"): fields, dependencies ($depends) and files as expected; installs and runs"
exit "$failed"
