#!/usr/bin/env bash
# Installs what the program needs, builds it and starts it on the embedded database.
# Extra arguments go to the program (for example --home DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
exec "${KX_BUILD_DIR:-$root/build}/bin/kx" "$@"
