#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the program needs.
# Safe to run again: apt skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc
  qt6-translations-l10n
  libgl-dev libqt6svg6
  libsqlite3-dev sqlite3
  libzip-dev libsodium-dev libpq-dev zlib1g-dev
  libzint-dev libxlsxwriter-dev qt6-charts-dev libqt6opengl6-dev fonts-dejavu-core
  unixodbc-dev odbcinst tdsodbc libsqliteodbc odbc-postgresql
  nodejs
  poppler-utils zbar-tools python3-icalendar python3-openpyxl imagemagick
  clang libclang-rt-14-dev
  postgresql
  xvfb xauth xdg-utils
  dpkg-dev fakeroot file lintian appstream desktop-file-utils librsvg2-bin man-db
  bash-completion
  qpdf
  openssl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# npm comes with some builds of nodejs; Debian's own nodejs needs its npm package beside it.
command -v npm >/dev/null || missing+=(npm)

if [ ${#missing[@]} -ne 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The Transact-SQL grammar the statement tests read the SQL Server statements with, at the
# version tools/tsqlparse/package.json pins; its node_modules stay out of git.
root=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -f "$root/tools/tsqlparse/node_modules/node-sql-parser/package.json" ]; then
  (cd "$root/tools/tsqlparse" && npm install --no-audit --no-fund --no-save)
fi
