#!/usr/bin/env bash
# Builds the program and its Debian package (CPack) into build/package/ (or
# $KX_BUILD_DIR/package/) and prints the package's path on the last line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KX_BUILD_DIR:-$root/build}
source "$root/scripts/ccache.sh"
# Installing builds only what is installed (the program, not the tests), so the package
# does not wait for a full build.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=${KX_BUILD_TYPE:-RelWithDebInfo} \
  -DKX_PACKAGE=ON -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target kx desktopfiles
rm -rf "$build/package"
(cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)
ls "$build"/package/tarnvik_*.deb
