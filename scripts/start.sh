#!/usr/bin/env bash
# Installs what is needed, builds Harvio and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [[ -f ui/package.json ]]; then
  (cd ui && npm ci --no-audit --no-fund --loglevel=error)
fi
cmake --preset release
cmake --build --preset release -j "$(nproc)"
if [[ ! -x build/release/harvio ]]; then
  echo "Harvio's window is not built yet; the back end and its tests are." >&2
  exit 0
fi
exec build/release/harvio "$@"
