#!/usr/bin/env bash
# Builds the Debian package from this checkout: the optimised build (build/release,
# the one run.sh plays), cpack, then the package's own checks and lintian. Leaves
# build/package/vorne_VERSION_ARCH.deb, and beside it the picture that the
# metadata's screenshot describes, to be published at the address it names.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/ensure_packages.sh"
build="$root/build/release"
if [ ! -f "$build/build.ninja" ]; then
    echo "package.sh: configuring the optimised build in $build" >&2
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
# Only what the package holds: the program and the icons cut from its picture.
cmake --build "$build" --target vorne vorne_icons
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || { echo "package.sh: no project version in $build/CMakeCache.txt" >&2; exit 1; }
out="$root/build/package"
rm -rf "$out"
(cd "$build" && cpack -G DEB -B "$out")
deb="$out/vorne_${version}_$(dpkg --print-architecture).deb"
rm -rf "$out/_CPack_Packages"
cp "$build/dist/icon_scene.png" "$out/vorne-screenshot.png"

"$root/tests/dist/package_test.sh" "$deb" "$version"
echo "package.sh: lintian $deb" >&2
status=0
lintian --fail-on error "$deb" >"$out/lintian.txt" 2>&1 || status=$?
# It says on every run that root should not run it; the rest is worth reading.
grep -v 'running with root privileges is not recommended' "$out/lintian.txt" >&2 || true
if [ "$status" -ne 0 ]; then
    echo "package.sh: lintian finds errors in $deb (status $status)" >&2
    exit 1
fi
echo "package.sh: $deb"
