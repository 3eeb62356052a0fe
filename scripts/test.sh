#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test through CTest.
# The database tests start their own throwaway PostgreSQL server; nothing else must be running.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
cd "${KX_BUILD_DIR:-$root/build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" "$@"
