#!/usr/bin/env bash
# Checks the Debian package the way a user's machine meets it: lintian (errors fail), the
# desktop entry, the AppStream metadata and the manual page are validated; then the package is
# unpacked into a scratch root and the installed program prints its version and runs `check`
# on a new home, seeded from the installed share/tarnvik/.
# Usage: check-package.sh [PACKAGE.deb]   (default: build it with scripts/package.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" # lintian, the validators and the packaging tools
deb=${1:-}
if [ -z "$deb" ]; then
  deb=$(bash "$root/scripts/package.sh" | tail -n 1)
fi
deb=$(readlink -f "$deb")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

echo "== lintian"
# Errors fail; warnings are shown. Run as root here, so lintian must be told that is allowed.
lintian --allow-root --fail-on error --tag-display-limit 0 "$deb"

echo "== contents"
dpkg-deb -f "$deb" Package Version Depends Recommends
dpkg -x "$deb" "$scratch/root"
usr=$scratch/root/usr
for f in bin/kx share/applications/cz.tarnvik.Tarnvik.desktop \
         share/metainfo/cz.tarnvik.Tarnvik.metainfo.xml share/mime/packages/cz.tarnvik.Tarnvik.xml \
         share/icons/hicolor/scalable/apps/cz.tarnvik.Tarnvik.svg \
         share/icons/hicolor/48x48/apps/cz.tarnvik.Tarnvik.png \
         share/icons/hicolor/256x256/apps/cz.tarnvik.Tarnvik.png \
         share/man/man1/kx.1.gz share/bash-completion/completions/kx \
         share/tarnvik/sql/sqlite/kx.sql share/tarnvik/setup/lng/en.lng; do
  [ -f "$usr/$f" ] || fail "the package lacks /usr/$f"
done

echo "== desktop entry, metadata, manual page, completion"
desktop-file-validate "$usr/share/applications/cz.tarnvik.Tarnvik.desktop"
appstreamcli validate --no-net "$usr/share/metainfo/cz.tarnvik.Tarnvik.metainfo.xml"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$usr/share/man/man1/kx.1.gz" 2>&1 >/dev/null || true)
[ -z "$warnings" ] || fail "the manual page does not render cleanly: $warnings"
LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$usr/share/man/man1/kx.1.gz" | grep -q "export --csv" \
  || fail "the manual page lacks the export command"
completed=$(bash -c 'source /usr/share/bash-completion/bash_completion && source "$1" &&
  COMP_WORDS=(kx --home /tmp export --c) COMP_CWORD=4 COMP_LINE="kx --home /tmp export --c" &&
  COMP_POINT=${#COMP_LINE} && _kx && echo "${COMPREPLY[*]}"' \
  - "$usr/share/bash-completion/completions/kx")
[ "$completed" = "--csv" ] || fail "bash completes 'kx --home /tmp export --c' as '$completed'"

echo "== the installed program"
version=$("$usr/bin/kx" --version)
echo "kx --version: $version"
[ -n "$version" ] || fail "kx --version printed nothing"
home=$scratch/home
# A file only this unpacked installation holds shows that a new home is seeded from the
# share/tarnvik/ beside the program and not from the copies built into it.
echo "unpacked by check-package" >"$usr/share/tarnvik/setup/check-package.txt"
"$usr/bin/kx" --home "$home" check
cmp "$usr/share/tarnvik/setup/check-package.txt" "$home/setup/check-package.txt" \
  || fail "the new home was not seeded from the installed share/tarnvik/"
cmp "$usr/share/tarnvik/sql/sqlite/kx.sql" "$home/sql/sqlite/kx.sql"
[ -f "$home/data/kx1.sqlite" ] || fail "check made no database in the new home"
# Without --home an installed program keeps its home in the user's data folder, never beside
# itself, even when whoever runs it could write there.
env -u KX_HOME -u XDG_DATA_HOME HOME="$scratch/user" "$usr/bin/kx" check >/dev/null
[ -f "$scratch/user/.local/share/tarnvik/data/kx1.sqlite" ] \
  || fail "the installed program did not keep its home in ~/.local/share/tarnvik"
[ ! -e "$usr/bin/setup" ] && [ ! -e "$usr/bin/data" ] || fail "the installed program wrote into bin/"
echo "check-package: all good"
